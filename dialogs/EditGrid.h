// The editable grid of the list editors: a table view over the dialog's own rows, a cell
// editor that takes the column's edit mask, and the hooks the dialogs need (the text the
// operator gives a cell, Down and Up before the grid moves its cursor).
#pragma once

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class QKeyEvent;
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lists/EditMask.h"
#include "lists/ListEdit.h"
#include "lists/TsvFile.h"

// The rows a grid shows and edits: the dialog's table itself, never a copy.
class TGridRows {
 public:
  virtual ~TGridRows() = default;
  virtual int Count() const = 0;
  virtual std::string& Cell(int row, int column) = 0;
  virtual void Append() = 0;
  virtual void RemoveLast() = 0;
  virtual void Insert(int row) = 0;  // a blank row before `row`
  virtual void Remove(int row) = 0;
  virtual void Clear(int row) = 0;  // the row made blank, its extra fields kept
  virtual bool IsBlank(int row) const = 0;
  // The rows put in the order `order` gives (order[i]: the row that becomes row i).
  virtual void Reorder(const std::vector<int>& order) = 0;
  // The encoding of the file the cells come from, which the widgets show and take them in.
  virtual TListEncoding Encoding() const = 0;
};

// The rows of one of the lists (TLoggerList, TTaskList).
template <class List>
class TRowsOf : public TGridRows {
 public:
  explicit TRowsOf(List& list) : list_(list) {}
  int Count() const override { return static_cast<int>(list_.rows.size()); }
  std::string& Cell(int row, int column) override { return list_.rows[row][column]; }
  void Append() override { list_.rows.emplace_back(); }
  void RemoveLast() override { list_.rows.pop_back(); }
  void Insert(int row) override {
    list_.rows.insert(list_.rows.begin() + row, typename List::Row{});
  }
  void Remove(int row) override { list_.rows.erase(list_.rows.begin() + row); }
  void Clear(int row) override {
    for (auto& cell : list_.rows[row]) cell.clear();
  }
  bool IsBlank(int row) const override { return list_.IsBlankRow(static_cast<size_t>(row)); }
  void Reorder(const std::vector<int>& order) override {
    std::vector<typename List::Row> rows;
    rows.reserve(order.size());
    for (int row : order) rows.push_back(std::move(list_.rows[static_cast<size_t>(row)]));
    list_.rows = std::move(rows);
  }
  TListEncoding Encoding() const override { return list_.encoding; }

 private:
  List& list_;
};

struct TGridColumn {
  QString header;
  int width;
  std::string mask;  // edit mask in the editors' notation; empty: any text
  QString format;    // named in the tool tip of an entry that does not fill the mask
  // Why an entry that fills the mask is still refused (a date that is not real); "" to take it.
  std::function<std::string(const std::string&)> check{};
};

// Cells are byte strings in their file's encoding: a UTF-8 file's cells are shown and taken
// as UTF-8, a single-byte file's through Latin-1 (every byte comes back as it was; a character
// beyond Latin-1 typed into such a file becomes '?'). Tabs and line ends become spaces: the
// file has no way to carry them.
QString CellToQt(const std::string& cell, TListEncoding encoding);
std::string CellFromQt(const QString& text, TListEncoding encoding);

// The rows as the grid shows them. A click on a column title sorts the view only: the table
// (and so the file) keeps the order its rows were read or added in, and SortRows sorts them
// when the official asks for it. Rows of the view are mapped to the table's
// wherever a cell is read or written; marked cells are named by the table's rows.
class TGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TGridModel(TGridRows& rows, std::vector<TGridColumn> columns, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  const TGridColumn& Column(int column) const { return columns_[column]; }
  const std::string& CellText(int row, int column) const {
    return rows_.Cell(ListRow(row), column);
  }
  TListEncoding Encoding() const { return rows_.Encoding(); }
  // Straight into the table without telling the views, so that an open editor keeps its
  // cursor while the table already holds what is being typed.
  void SetCellQuietly(int row, int column, const std::string& text);
  // Rows of the view (from 0): a new row at the end of the table and of the view; the view's
  // last row gone; a blank row before the view's row `row` (in the table too, before the row
  // it shows).
  void AppendRow();
  void RemoveLastRow();
  void InsertRow(int row);
  // The row goes; the last row of the table is made blank instead.
  void RemoveRow(int row);
  bool RowIsBlank(int row) const { return rows_.IsBlank(ListRow(row)); }
  // The view sorted by `column` (stable: rows of equal cells keep the table's order); the
  // table is not touched. Kept over reloads until the next click.
  void SortBy(int column, bool descending);
  // The table's rows sorted by the view's column (the first column when no title was
  // clicked): the view and the table then agree.
  void SortRows();
  // The table's row a view's row shows, and the other way round.
  int ListRow(int viewRow) const {
    return order_.empty() || viewRow < 0 || viewRow >= static_cast<int>(order_.size())
               ? viewRow
               : order_[static_cast<size_t>(viewRow)];
  }
  int ViewRow(int listRow) const;
  // Cells drawn marked in amber, with a tool tip saying why (rows that share a key, a value
  // carried over): (row of the table, column).
  void SetMarkedCells(std::map<std::pair<int, int>, QString> marked);
  // Runs `load`, which replaces the rows, as a reset of the model.
  void Reload(const std::function<void()>& load);

 private:
  // The view's order after SortBy; empty: the table's own.
  void ApplySort();

  TGridRows& rows_;
  std::vector<TGridColumn> columns_;
  std::map<std::pair<int, int>, QString> marked_;
  std::vector<int> order_;  // order_[view row]: the table's row; empty when unsorted
  int sortColumn_ = -1;
  bool sortDescending_ = false;
};

// The cell editor: a line edit with the column's mask. A cell text that the mask cannot show
// unchanged (one read from the file in another layout) is edited without the mask until the
// operator empties it. A changed entry that does not fill the mask cannot be left: the editor
// stays, marked, with a tool tip that names the format.
class TMaskDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TMaskDelegate(TGridModel& model, QObject* parent);

  // Every text the operator gives a cell editor: each change, and once more on leaving.
  std::function<void(int column, int row, const std::string& text)> onEditText;
  // Offered every key pressed in a cell editor first; true when it was taken.
  std::function<bool(QKeyEvent* event)> onKey;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

  // (A cast that checks: the editor may be in the middle of its destruction.)
  QLineEdit* Editor() const { return qobject_cast<QLineEdit*>(open_.widget.data()); }
  QModelIndex EditorIndex() const { return open_.index; }
  // The open editor's entry may be left. When it may not, the editor is marked and told why.
  bool CanLeave();
  // Commits and closes the open editor; false when its entry cannot be left.
  bool Finish();
  // Drops the open editor's entry: the cell gets back the text it had, the editor closes.
  void Revert();
  // The text the open editor gives its cell.
  std::string EditorText() const;
  // Nothing selected in the open editor, its cursor after the text.
  void PlaceCursor() const;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  struct Open {
    QPointer<QWidget> widget;
    QPersistentModelIndex index;
    std::string original;
    TEditMask mask;
    bool loaded = false;
  };
  void TextEdited();
  bool Changed() const;
  // Why the open editor's changed entry cannot stand: "incomplete" (the mask not filled), the
  // column's own reason, or "" when it can.
  std::string Problem() const;
  bool Refused() const;
  void Mark(bool refused);

  TGridModel& model_;
  mutable Open open_;
};

class TEditGrid : public QTableView {
  Q_OBJECT
 public:
  TEditGrid(TGridRows& rows, std::vector<TGridColumn> columns, QWidget* parent);

  TGridModel& Model() { return *model_; }
  TMaskDelegate& Delegate() { return *delegate_; }
  using QTableView::edit;

  // After rows were inserted, deleted or sorted.
  std::function<void()> onRowsChanged;

  // Leaves the open editor as leaving its cell does; false, with the editor marked, while it
  // holds a changed entry that does not fill its mask.
  bool FinishEdit();
  // FinishEdit, and when the entry cannot be left, drop it.
  void FinishOrRevertEdit();
  // Replaces the rows through `load` and puts the cursor back where it can be.
  void Reload(const std::function<void()>& load);
  // Row changes at the cursor, after the open editor has been left (false when it cannot be).
  bool InsertRowAtCursor();
  bool DeleteRowAtCursor();
  // Sorts the view by `column`, ascending, or descending when it is already sorted ascending
  // by it; the table keeps its order.
  bool SortByColumn(int column);
  // The table's rows sorted as the view is (SortRows of the model): the one change of the
  // file's order.
  bool SortRows();
  // The table's row of the cursor (-1: none).
  int ListRow(int viewRow) const { return model_->ListRow(viewRow); }
  // Moves the cursor to the first row from `fromRow` on (then from the top) with a cell that
  // holds `text`, letter case and accents aside ("Nunez" finds "Núñez"). The cell is not edited,
  // and while the focus is outside the grid (in the search box) no editor opens and the focus stays
  // there. kBlocked: the open editor holds an entry that cannot be left, and the cursor stays.
  enum class TFound { kFound, kNone, kBlocked };
  TFound FindText(const QString& text, int fromRow);
  // Moves the cursor to `index`; `withoutEditor`: the cell is only made current.
  void MoveCursor(const QModelIndex& index, bool withoutEditor);
  // The focus to the grid, with the cursor's cell open for editing.
  void EditAtCursor();
  // The focus is on the grid or its cell editor (within its window).
  bool HasFocusWithin() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  // Ctrl++ (Ctrl+=, Insert) inserts a row at the cursor, Ctrl+- deletes it; true when taken.
  bool RowCommandKey(QKeyEvent* event);
  // Tab in the last cell, Shift+Tab in the first: true when taken.
  bool EdgeTab(QKeyEvent* event);

  TGridModel* model_;
  TMaskDelegate* delegate_;
  int sortedColumn_ = -1;
  bool sortedDescending_ = false;
  bool quietMove_ = false;  // the cursor moves without opening an editor
};
