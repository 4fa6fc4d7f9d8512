#include "dialogs/EditGrid.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

#include "adapters/QtText.h"
#include "dialogs/GridFont.h"
#include "types/BaseLetters.h"

namespace {

bool IsLineBreakOrTab(QChar c) {
  return c == '\t' || c == '\r' || c == '\n';
}

QString WithoutBreaks(QString text) {
  for (auto& c : text) {
    if (IsLineBreakOrTab(c)) c = ' ';
  }
  return text;
}

// The text a line edit gives its cell: with a mask, what it shows with every unfilled position
// as a space (literals included), so an emptied date reads "    /  /  ".
std::string TextOf(const QLineEdit& editor, const TEditMask& mask, TListEncoding encoding) {
  if (editor.inputMask().isEmpty()) return CellFromQt(editor.text(), encoding);
  std::string text = CellFromQt(editor.displayText(), encoding);
  for (size_t i = 0; i < text.size() && i < mask.Length(); ++i) {
    if (!mask.IsLiteral(i) && text[i] == mask.Blank()) text[i] = ' ';
  }
  return text;
}

const char* kRefusedStyle = "QLineEdit { background-color: #ffd0d0; }";

}  // namespace

QString CellToQt(const std::string& cell, TListEncoding encoding) {
  if (encoding == TListEncoding::kUtf8)
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
  return QtText(cell);
}

std::string CellFromQt(const QString& text, TListEncoding encoding) {
  if (encoding == TListEncoding::kUtf8) return WithoutBreaks(text).toUtf8().toStdString();
  return TextBytes(WithoutBreaks(text));
}

// ---- TGridModel ---------------------------------------------------------------------------

TGridModel::TGridModel(TGridRows& rows, std::vector<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), columns_(std::move(columns)) {}

int TGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_.Count();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = ListRow(index.row());
  if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
    auto it = marked_.find({row, index.column()});
    if (it == marked_.end()) return {};
    if (role == Qt::ToolTipRole) return it->second;
    return QColor(0xff, 0xe4, 0xa0);  // amber: a warning, the row is written as it is
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return CellToQt(rows_.Cell(row, index.column()), rows_.Encoding());
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return columns_[section].header;
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  rows_.Cell(ListRow(index.row()), index.column()) = CellFromQt(value.toString(), rows_.Encoding());
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

void TGridModel::SetCellQuietly(int row, int column, const std::string& text) {
  if (row < 0 || row >= rows_.Count()) return;
  rows_.Cell(ListRow(row), column) = text;
}

int TGridModel::ViewRow(int listRow) const {
  if (order_.empty()) return listRow;
  const auto it = std::find(order_.begin(), order_.end(), listRow);
  return it == order_.end() ? listRow : static_cast<int>(it - order_.begin());
}

void TGridModel::AppendRow() {
  int row = rows_.Count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.Append();
  if (!order_.empty()) order_.push_back(row);
  endInsertRows();
}

void TGridModel::RemoveLastRow() {
  int row = rows_.Count() - 1;
  if (row < 1) return;  // the table never goes below one row
  if (!order_.empty() && order_.back() != row) {
    RemoveRow(row);
    return;
  }
  beginRemoveRows(QModelIndex(), row, row);
  rows_.RemoveLast();
  if (!order_.empty()) order_.pop_back();
  endRemoveRows();
}

void TGridModel::InsertRow(int row) {
  row = std::clamp(row, 0, rows_.Count());
  const int at = row < rows_.Count() ? ListRow(row) : rows_.Count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.Insert(at);
  if (!order_.empty()) {
    for (int& r : order_) r += r >= at ? 1 : 0;
    order_.insert(order_.begin() + row, at);
  }
  endInsertRows();
}

void TGridModel::RemoveRow(int row) {
  if (row < 0 || row >= rows_.Count()) return;
  if (rows_.Count() == 1) {  // the table never goes below one row
    rows_.Clear(row);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return;
  }
  const int at = ListRow(row);
  beginRemoveRows(QModelIndex(), row, row);
  rows_.Remove(at);
  if (!order_.empty()) {
    order_.erase(order_.begin() + row);
    for (int& r : order_) r -= r > at ? 1 : 0;
  }
  endRemoveRows();
}

void TGridModel::ApplySort() {
  order_.clear();
  if (sortColumn_ < 0) return;
  order_.resize(static_cast<size_t>(rows_.Count()));
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    const std::string& x = rows_.Cell(a, sortColumn_);
    const std::string& y = rows_.Cell(b, sortColumn_);
    return sortDescending_ ? y < x : x < y;
  });
}

void TGridModel::SortBy(int column, bool descending) {
  beginResetModel();
  sortColumn_ = column;
  sortDescending_ = descending;
  ApplySort();
  endResetModel();
}

void TGridModel::SortRows() {
  beginResetModel();
  if (sortColumn_ < 0) sortColumn_ = 0;
  ApplySort();
  rows_.Reorder(order_);
  order_.clear();
  endResetModel();
}

void TGridModel::SetMarkedCells(std::map<std::pair<int, int>, QString> marked) {
  if (marked == marked_) return;
  std::swap(marked_, marked);
  // Both the cells no longer marked and the ones now marked are drawn again.
  for (const auto* cells : {&marked, &marked_}) {
    for (const auto& [cell, tip] : *cells) {
      const int row = ViewRow(cell.first);
      emit dataChanged(index(row, cell.second), index(row, cell.second),
                       {Qt::BackgroundRole, Qt::ToolTipRole});
    }
  }
}

void TGridModel::Reload(const std::function<void()>& load) {
  beginResetModel();
  load();
  ApplySort();
  endResetModel();
}

// ---- TMaskDelegate --------------------------------------------------------------------------

TMaskDelegate::TMaskDelegate(TGridModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QWidget* TMaskDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  open_ = Open{editor, index, {}, TEditMask(model_.Column(index.column()).mask), false};
  auto* self = const_cast<TMaskDelegate*>(this);
  connect(editor, &QLineEdit::textEdited, self, [self, editor] {
    if (self->open_.widget == editor) self->TextEdited();
  });
  return editor;
}

void TMaskDelegate::setEditorData(QWidget* widget, const QModelIndex& index) const {
  auto* editor = qobject_cast<QLineEdit*>(widget);
  // The model tells the views of every committed change; the open editor is already loaded
  // and must keep what the operator is typing.
  if (!editor || editor != open_.widget || open_.loaded) return;
  open_.original = model_.CellText(index.row(), index.column());
  open_.loaded = true;
  const TEditMask& mask = open_.mask;
  bool masked = false;
  if (!mask.Empty() && mask.Fits(open_.original)) {
    editor->setInputMask(QString::fromLatin1(mask.QtInputMask().c_str()));
    editor->setText(CellToQt(open_.original, model_.Encoding()));
    masked = open_.original.empty() || TextOf(*editor, mask, model_.Encoding()) == open_.original;
    if (!masked) editor->setInputMask(QString());
  }
  if (!masked) editor->setText(CellToQt(open_.original, model_.Encoding()));
  editor->setModified(false);
  PlaceCursor();
}

void TMaskDelegate::PlaceCursor() const {
  QLineEdit* editor = Editor();
  if (!editor) return;
  // Nothing selected, the cursor after the text (at the first position of an emptied mask):
  // arriving at a cell changes nothing, and a key typed there adds to the text instead of
  // replacing it.
  editor->deselect();
  if (!editor->inputMask().isEmpty() && open_.original.empty()) {
    editor->setCursorPosition(0);
  } else {
    editor->end(false);
  }
}

void TMaskDelegate::setModelData(QWidget* widget, QAbstractItemModel*,
                                 const QModelIndex& index) const {
  auto* editor = qobject_cast<QLineEdit*>(widget);
  if (!editor || editor != open_.widget) return;
  std::string text = TextOf(*editor, open_.mask, model_.Encoding());
  if (onEditText) onEditText(index.column(), index.row(), text);
  if (Changed() && !Refused()) {
    model_.setData(index, CellToQt(text, model_.Encoding()), Qt::EditRole);
  } else {
    // Unchanged, or an entry that cannot stand: the cell keeps the text it had.
    model_.SetCellQuietly(index.row(), index.column(), open_.original);
  }
}

void TMaskDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  if (editor == open_.widget) open_ = Open{};
  QStyledItemDelegate::destroyEditor(editor, index);
}

std::string TMaskDelegate::EditorText() const {
  return Editor() ? TextOf(*Editor(), open_.mask, model_.Encoding()) : std::string();
}

bool TMaskDelegate::Changed() const {
  QLineEdit* editor = Editor();
  if (!editor || !editor->isModified()) return false;
  std::string text = TextOf(*editor, open_.mask, model_.Encoding());
  if (text == open_.original) return false;
  return !(open_.original.empty() && !open_.mask.Empty() && text == open_.mask.EmptiedText());
}

std::string TMaskDelegate::Problem() const {
  if (!Changed()) return {};
  const std::string text = EditorText();
  if (!open_.mask.Empty() && !open_.mask.Fills(text)) return "incomplete";
  const TGridColumn& column = model_.Column(open_.index.column());
  return column.check ? column.check(text) : std::string();
}

bool TMaskDelegate::Refused() const {
  return !Problem().empty();
}

void TMaskDelegate::Mark(bool refused) {
  QLineEdit* editor = Editor();
  if (!editor) return;
  editor->setProperty("refused", refused);
  if (!refused) {
    editor->setStyleSheet(QString());
    editor->setToolTip(QString());
    return;
  }
  const std::string why = Problem();
  QString tip = "Enter " + model_.Column(open_.index.column()).format +
                ", or press Esc to keep the previous text";
  if (why != "incomplete") tip = QtText(why) + ". " + tip;
  editor->setStyleSheet(kRefusedStyle);
  editor->setToolTip(tip);
  QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), tip, editor);
}

bool TMaskDelegate::CanLeave() {
  if (!Editor()) return true;
  bool refused = Refused();
  Mark(refused);
  return !refused;
}

bool TMaskDelegate::Finish() {
  QLineEdit* editor = Editor();
  if (!editor) return true;
  if (!CanLeave()) {
    editor->setFocus();
    return false;
  }
  emit commitData(editor);
  emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

void TMaskDelegate::Revert() {
  QLineEdit* editor = Editor();
  if (!editor) return;
  if (open_.index.isValid())
    model_.SetCellQuietly(open_.index.row(), open_.index.column(), open_.original);
  emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TMaskDelegate::TextEdited() {
  QLineEdit* editor = Editor();
  if (editor->inputMask().isEmpty()) {
    QString text = editor->text();
    if (std::any_of(text.begin(), text.end(), IsLineBreakOrTab)) {
      int cursor = editor->cursorPosition();
      editor->setText(WithoutBreaks(text));
      editor->setCursorPosition(cursor);
      editor->setModified(true);
    }
    // An entry emptied by the operator is a fresh one: from now on the mask guides it.
    if (editor->text().isEmpty() && !open_.mask.Empty()) {
      editor->setInputMask(QString::fromLatin1(open_.mask.QtInputMask().c_str()));
      editor->setCursorPosition(0);
      editor->setModified(true);
    }
  }
  std::string text = TextOf(*editor, open_.mask, model_.Encoding());
  if (editor->property("refused").toBool() && !Refused()) Mark(false);
  model_.SetCellQuietly(open_.index.row(), open_.index.column(), text);
  if (onEditText) onEditText(open_.index.column(), open_.index.row(), text);
}

bool TMaskDelegate::eventFilter(QObject* object, QEvent* event) {
  if (object != open_.widget.data() || !Editor())
    return QStyledItemDelegate::eventFilter(object, event);
  if (event->type() == QEvent::KeyPress) {
    if (onKey && onKey(static_cast<QKeyEvent*>(event))) return true;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Escape:
        Revert();
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        if (!CanLeave()) return true;
        break;
      default:
        break;
    }
  } else if (event->type() == QEvent::FocusOut) {
    // Focus gone to the editor's own menu, or elsewhere with an entry that cannot stand:
    // the editor stays open (marked) and keeps the entry.
    if (QApplication::activePopupWidget()) return false;
    if (!CanLeave()) return false;
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---- TEditGrid ----------------------------------------------------------------------------

TEditGrid::TEditGrid(TGridRows& rows, std::vector<TGridColumn> columns, QWidget* parent)
    : QTableView(parent) {
  std::vector<int> widths;
  for (const auto& c : columns) widths.push_back(c.width);
  model_ = new TGridModel(rows, std::move(columns), this);
  delegate_ = new TMaskDelegate(*model_, this);
  setModel(model_);
  setItemDelegate(delegate_);
  for (size_t i = 0; i < widths.size(); ++i) setColumnWidth(static_cast<int>(i), widths[i]);
  // The columns keep their widths; the titles get a font in which each shows whole.
  std::vector<TFitText> titles;
  for (int i = 0; i < model_->columnCount(); ++i)
    titles.push_back({model_->Column(i).header, HeaderTextRoom(*horizontalHeader(), widths[i])});
  horizontalHeader()->setFont(FittingFont(11, titles));
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(16);
  verticalHeader()->setDefaultSectionSize(16);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  setShowGrid(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  setTabKeyNavigation(true);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setToolTip(
      "Click a title to show the rows sorted by that column; the file keeps its order (Sort "
      "rows puts them in the order shown)");
  delegate_->onKey = [this](QKeyEvent* event) { return RowCommandKey(event) || EdgeTab(event); };
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(column); });
  setCurrentIndex(model_->index(0, 0));
}

bool TEditGrid::FinishEdit() {
  return delegate_->Finish();
}

void TEditGrid::FinishOrRevertEdit() {
  if (!delegate_->Finish()) delegate_->Revert();
}

void TEditGrid::Reload(const std::function<void()>& load) {
  QModelIndex current = currentIndex();
  // An editor opens again only where the official is: a list read again while the focus is
  // in the search box, or in another window, leaves the focus there.
  const bool here = HasFocusWithin();
  model_->Reload(load);
  int row = std::min(std::max(current.row(), 0), model_->rowCount() - 1);
  MoveCursor(model_->index(row, std::max(current.column(), 0)), !here);
}

bool TEditGrid::HasFocusWithin() const {
  const QWidget* focus = window() ? window()->focusWidget() : nullptr;
  return focus && (focus == this || isAncestorOf(focus));
}

void TEditGrid::MoveCursor(const QModelIndex& index, bool withoutEditor) {
  const bool quiet = quietMove_;
  quietMove_ = withoutEditor;
  setCurrentIndex(index);
  quietMove_ = quiet;
  scrollTo(index);
}

void TEditGrid::EditAtCursor() {
  setFocus(Qt::OtherFocusReason);
  if (!delegate_->Editor() && currentIndex().isValid()) edit(currentIndex());
}

bool TEditGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (quietMove_ && trigger == CurrentChanged) return false;
  // A key typed on a cell without an editor opens one and goes in after the text: as in an
  // open editor, it adds to the text and replaces nothing.
  const bool typed = trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress;
  if (!QTableView::edit(index, trigger, typed ? nullptr : event)) return false;
  // The view selects a line editor's whole text when it opens it; arriving at a cell
  // selects nothing.
  delegate_->PlaceCursor();
  if (typed && delegate_->Editor()) QCoreApplication::sendEvent(delegate_->Editor(), event);
  return true;
}

bool TEditGrid::InsertRowAtCursor() {
  if (!FinishEdit()) return false;
  const QModelIndex current = currentIndex();
  const int row = std::max(current.row(), 0);
  model_->InsertRow(row);
  // A new row is entered from its first column.
  setCurrentIndex(model_->index(row, 0));
  if (onRowsChanged) onRowsChanged();
  return true;
}

bool TEditGrid::DeleteRowAtCursor() {
  // The entry being typed goes with its row.
  delegate_->Revert();
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  model_->RemoveRow(current.row());
  const int row = std::min(current.row(), model_->rowCount() - 1);
  setCurrentIndex(model_->index(row, current.column()));
  if (onRowsChanged) onRowsChanged();
  return true;
}

bool TEditGrid::SortByColumn(int column) {
  if (column < 0 || column >= model_->columnCount() || !FinishEdit()) return false;
  sortedDescending_ = column == sortedColumn_ && !sortedDescending_;
  sortedColumn_ = column;
  const int keep = std::max(currentIndex().column(), 0);
  model_->SortBy(column, sortedDescending_);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setSortIndicator(
      column, sortedDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  setCurrentIndex(model_->index(0, keep));
  return true;
}

bool TEditGrid::SortRows() {
  if (!FinishEdit()) return false;
  const QModelIndex current = currentIndex();
  model_->SortRows();
  if (sortedColumn_ < 0) {
    sortedColumn_ = 0;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  }
  setCurrentIndex(model_->index(std::max(current.row(), 0), std::max(current.column(), 0)));
  if (onRowsChanged) onRowsChanged();
  return true;
}

namespace {

// A text as it is searched: its accented letters as their base letters ("Nunez" finds
// "Núñez", "Lucja" finds "Łucja"), letter case aside in the comparison.
QString Searched(const QString& text) {
  return QString::fromStdString(BaseLetters(text.toStdString()));
}

}  // namespace

TEditGrid::TFound TEditGrid::FindText(const QString& text, int fromRow) {
  if (text.isEmpty()) return TFound::kNone;
  const QString wanted = Searched(text);
  const int rows = model_->rowCount();
  for (int step = 0; step < rows; ++step) {
    const int row = (std::max(fromRow, 0) + step) % rows;
    for (int column = 0; column < model_->columnCount(); ++column) {
      const QString cell = Searched(model_->index(row, column).data().toString());
      if (cell.contains(wanted, Qt::CaseInsensitive)) {
        // The open editor is left as leaving its cell leaves it; one that cannot be left
        // keeps the cursor (and is marked), and the focus stays where it is.
        if (!delegate_->CanLeave()) return TFound::kBlocked;
        const bool here = HasFocusWithin();
        delegate_->Finish();
        MoveCursor(model_->index(row, column), !here);
        return TFound::kFound;
      }
    }
  }
  return TFound::kNone;
}

bool TEditGrid::EdgeTab(QKeyEvent* event) {
  const bool back = event->key() == Qt::Key_Backtab ||
                    (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
  if (!back && event->key() != Qt::Key_Tab) return false;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  const int lastRow = model_->rowCount() - 1;
  const int lastColumn = model_->columnCount() - 1;
  const bool edge = back ? current.row() == 0 && current.column() == 0
                         : current.row() == lastRow && current.column() == lastColumn;
  if (!edge) return false;
  event->accept();
  if (!FinishEdit()) return true;
  // Never round to the other end of the table, where the next keys would land in a row
  // nobody meant, and no row nobody asked for: the focus goes on to the buttons (back to
  // the search box). Down in the last row adds a row.
  setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);  // the chain starts here
  QAbstractScrollArea::focusNextPrevChild(!back);
  return true;
}

QModelIndex TEditGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  // Tab and Shift+Tab stop at the ends of the table (see EdgeTab) instead of wrapping.
  if (current.isValid() && action == MoveNext && current.row() == model_->rowCount() - 1 &&
      current.column() == model_->columnCount() - 1)
    return {};
  if (current.isValid() && action == MovePrevious && current.row() == 0 && current.column() == 0)
    return {};
  return QTableView::moveCursor(action, modifiers);
}

bool TEditGrid::RowCommandKey(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  if ((control && (key == Qt::Key_Plus || key == Qt::Key_Equal)) ||
      (key == Qt::Key_Insert && !(event->modifiers() & ~Qt::KeypadModifier))) {
    InsertRowAtCursor();
    return true;
  }
  if (control && key == Qt::Key_Minus) {
    DeleteRowAtCursor();
    return true;
  }
  return false;
}

void TEditGrid::keyPressEvent(QKeyEvent* event) {
  if (RowCommandKey(event) || EdgeTab(event)) return;
  TRowKey key = event->key() == Qt::Key_Down ? TRowKey::kDown
                : event->key() == Qt::Key_Up ? TRowKey::kUp
                                             : TRowKey::kOther;
  QModelIndex current = currentIndex();
  if (key != TRowKey::kOther && current.isValid()) {
    if (!delegate_->CanLeave()) return;
    // The rows as shown: Down in the last row shown adds a row, Up in it removes it when
    // it is blank, whichever row of the table it shows.
    struct TShown {
      struct {
        size_t count;
        size_t size() const { return count; }
      } rows;
      const TGridModel& model;
      bool IsBlankRow(size_t row) const { return model.RowIsBlank(static_cast<int>(row)); }
    } shown{{static_cast<size_t>(model_->rowCount())}, *model_};
    switch (RowKeyAction(shown, key, static_cast<size_t>(current.row()))) {
      case TRowAction::kAppendRow:
        // The new row is entered from its first column, whichever column Down was pressed
        // in: the serial number (the task number) comes first.
        model_->AppendRow();
        setCurrentIndex(model_->index(model_->rowCount() - 1, 0));
        event->accept();
        return;
      case TRowAction::kRemoveLastRow: {
        // The cursor goes to the same column of the new last row; the key has then done
        // what it would have done in the row that is gone.
        int column = current.column();
        model_->RemoveLastRow();
        setCurrentIndex(model_->index(model_->rowCount() - 1, column));
        event->accept();
        return;
      }
      case TRowAction::kNone:
        break;
    }
  }
  QTableView::keyPressEvent(event);
}

void TEditGrid::mousePressEvent(QMouseEvent* event) {
  QLineEdit* editor = delegate_->Editor();
  if (editor && indexAt(event->position().toPoint()) != delegate_->EditorIndex() &&
      !delegate_->CanLeave()) {
    editor->setFocus();
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}
