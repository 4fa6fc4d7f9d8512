/*
 * Shows a bounded list of text lines, of which whole lines can be selected and copied. Append only
 * queues; Flush moves the queue into lines_, UpdateScrollBars then settles the ranges and top_,
 * and paintEvent draws downwards from top_. Lines go by running numbers from lines_.First() up to,
 * but not including, lines_.Appended(). So top_, anchor_ and cursor_ still name the same lines
 * when older ones are dropped, and a number less First() is the index for Line().
 */
#include "window/QtLogPane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "adapters/QtText.h"

namespace {
constexpr int kTextMarginPx = 3;
}

QtLogPane::QtLogPane(size_t capacity, QWidget* parent)
    : QAbstractScrollArea(parent), lines_(capacity), queued_(capacity) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(8);
}

void QtLogPane::Append(std::string_view line) {
  queued_.Append(line);
  // One timer serves a whole burst: lines that come before it fires just join the queue.
  if (flushQueued_) return;
  flushQueued_ = true;
  QTimer::singleShot(0, this, [this] { Flush(); });
}

void QtLogPane::Flush() {
  flushQueued_ = false;
  // A direct call, as from Lines(), leaves the timer pending; if nothing was queued since, its
  // turn ends here.
  if (queued_.Empty()) return;
  // Must be read before UpdateScrollBars raises the maximum, after which a bar at the end would no
  // longer count as being there.
  const bool follow = FollowsNewest();
  for (size_t i = 0; i < queued_.Size(); ++i) lines_.Append(queued_.Line(i));
  queued_.Clear();
  UpdateScrollBars(follow);
  viewport()->update();
}

QStringList QtLogPane::Lines() {
  Flush();
  QStringList all;
  all.reserve(static_cast<qsizetype>(lines_.Size()));
  for (size_t i = 0; i < lines_.Size(); ++i) all.append(QtText(lines_.Line(i)));
  return all;
}

bool QtLogPane::FollowsNewest() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// At least 1, because VisibleLines and LineAt divide by it.
int QtLogPane::LineHeight() const {
  return std::max(1, fontMetrics().lineSpacing());
}

int QtLogPane::VisibleLines() const {
  return std::max(1, viewport()->height() / LineHeight());
}

void QtLogPane::UpdateScrollBars(bool follow) {
  const int lines = static_cast<int>(lines_.Size());
  const int visible = VisibleLines();
  const int lastTop = std::max(0, lines - visible);
  // The line at the top stays in sight while older lines are forgotten above it.
  const uint64_t first = lines_.First();
  // With First() 100, 50 lines kept and 20 visible, lastTop is 30: following gives top 130 and bar
  // value 30. Not following, a top_ of 110 stays (value 10), while a forgotten 90 becomes 100
  // (value 0).
  uint64_t top = follow ? first + static_cast<uint64_t>(lastTop) : std::max(top_, first);
  top = std::min(top, first + static_cast<uint64_t>(lastTop));
  QScrollBar& vertical = *verticalScrollBar();
  {
    // Unblocked, a change of value here would reach scrollContentsBy, which would overwrite top_
    // halfway through the update.
    const QSignalBlocker quiet(vertical);
    vertical.setRange(0, lastTop);
    vertical.setPageStep(visible);
    vertical.setValue(static_cast<int>(top - first));
  }
  top_ = top;

  const int charWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
  // Reckons each character as wide as an M: a longest line of 80 at 7 pixels gives 560 + 6 = 566.
  const int widest = static_cast<int>(lines_.LongestLine()) * charWidth + 2 * kTextMarginPx;
  QScrollBar& horizontal = *horizontalScrollBar();
  horizontal.setRange(0, std::max(0, widest - viewport()->width()));
  horizontal.setPageStep(viewport()->width());
}

void QtLogPane::resizeEvent(QResizeEvent* event) {
  // Taken before the range changes, so that a pane at its end stays there at the new height.
  const bool follow = FollowsNewest();
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars(follow);
}

void QtLogPane::scrollContentsBy(int, int) {
  // Reverses the subtraction in UpdateScrollBars. A purely sideways scroll comes here too and gets
  // the same top_ again.
  top_ = lines_.First() + static_cast<uint64_t>(verticalScrollBar()->value());
  viewport()->update();
}

void QtLogPane::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QFontMetrics metrics = fontMetrics();
  const int height = LineHeight();
  const int x = kTextMarginPx - horizontalScrollBar()->value();
  const auto selection = Selection();
  const QPalette& colours = palette();
  const uint64_t first = lines_.First();
  // One row more than VisibleLines, for the line cut off at the foot: a height of 105 with lines
  // of 20 has 5 whole rows and a sixth in the last 5 pixels.
  for (int row = 0; row <= VisibleLines(); ++row) {
    const uint64_t number = top_ + static_cast<uint64_t>(row);
    if (number < first || number >= lines_.Appended()) break;
    const int y = row * height;
    const bool selected = selection && number >= selection->first && number <= selection->second;
    if (selected) painter.fillRect(0, y, viewport()->width(), height, colours.highlight());
    painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(x, y + metrics.ascent(),
                     QtText(lines_.Line(static_cast<size_t>(number - first))));
  }
}

std::optional<uint64_t> QtLogPane::LineAt(int y) const {
  if (lines_.Empty()) return std::nullopt;
  // Division rounds towards zero, so a y of -5 would give row 0; -1 stands for the line above
  // instead. The sums are signed so that top_ 0 with row -1 clamps to first and does not wrap
  // round.
  const int64_t row = y < 0 ? -1 : y / LineHeight();
  const int64_t number = static_cast<int64_t>(top_) + row;
  const int64_t first = static_cast<int64_t>(lines_.First());
  const int64_t last = static_cast<int64_t>(lines_.Appended()) - 1;
  return static_cast<uint64_t>(std::clamp(number, first, last));
}

std::optional<std::pair<uint64_t, uint64_t>> QtLogPane::Selection() const {
  if (!anchor_ || !cursor_ || lines_.Empty()) return std::nullopt;
  uint64_t from = std::min(*anchor_, *cursor_);
  const uint64_t to = std::max(*anchor_, *cursor_);
  if (to < lines_.First()) return std::nullopt;  // forgotten meanwhile
  // A selection partly forgotten shrinks to what is left: 3 to 8 with First() 5 becomes 5 to 8.
  from = std::max(from, lines_.First());
  return std::make_pair(from, to);
}

QString QtLogPane::SelectedText() const {
  const auto selection = Selection();
  if (!selection) return {};
  std::string text;
  for (uint64_t number = selection->first; number <= selection->second; ++number) {
    if (number > selection->first) text += '\n';
    text += lines_.Line(static_cast<size_t>(number - lines_.First()));
  }
  return QtText(text);
}

void QtLogPane::SelectAll() {
  // Brings the queued lines in first, so that they are selected too.
  Flush();
  if (lines_.Empty()) return;
  anchor_ = lines_.First();
  cursor_ = lines_.Appended() - 1;
  viewport()->update();
}

void QtLogPane::CopySelection() const {
  // With nothing selected, the clipboard keeps what it holds.
  if (Selection()) QApplication::clipboard()->setText(SelectedText());
}

void QtLogPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const auto line = LineAt(event->position().toPoint().y());
  if (!line) return;
  // Shift keeps the old anchor and so extends the selection; without an anchor, a Shift press
  // starts a new one.
  if (!(event->modifiers() & Qt::ShiftModifier) || !anchor_) anchor_ = line;
  cursor_ = line;
  viewport()->update();
}

void QtLogPane::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !anchor_) return;
  const int y = event->position().toPoint().y();
  // Dragging past an edge scrolls a line at a time.
  if (y < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (y >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The scroll above has already moved top_ through scrollContentsBy, so the clamped y finds the
  // line just brought into sight.
  cursor_ = LineAt(std::clamp(y, 0, std::max(0, viewport()->height() - 1)));
  viewport()->update();
}

void QtLogPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    event->accept();  // the selection is made on press and drag
  } else {
    QAbstractScrollArea::mouseReleaseEvent(event);
  }
}

void QtLogPane::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void QtLogPane::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("&Copy"), this, [this] { CopySelection(); });
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(Selection().has_value());
  QAction* all = menu.addAction(QStringLiteral("Select All"), this, [this] { SelectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!lines_.Empty());
  menu.exec(event->globalPos());
}

void QtLogPane::Clear() {
  lines_.Clear();
  queued_.Clear();
  anchor_.reset();
  cursor_.reset();
  // Comes after lines_ is emptied, so that the vertical range shrinks to 0 and top_ returns to
  // lines_.First().
  UpdateScrollBars(true);
  viewport()->update();
}
