// LogMemo: the serial dialog of the download desk, kept whole line by line. The lines are held
// compactly (TLogLines) and only the lines in sight are drawn, so a pane full of a day's
// downloads costs its text and no more, and a new line costs the same however full it is.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>

#include "window/LogLines.h"

class QtLogPane : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Keeps the newest `capacity` lines.
  explicit QtLogPane(size_t capacity, QWidget* parent = nullptr);

  // Queues one whole line; the queued lines are shown together at the next turn of the event
  // loop (a download logs a line per record).
  void Append(std::string_view line);
  // Shows the queued lines now. The pane follows the newest line unless the official has
  // scrolled up to read an older one, which then stays in sight.
  void Flush();
  // Forgets every line (another port's log is to be shown).
  void Clear();

  // Every line kept, the queued ones included (they are shown first).
  QStringList Lines();
  int LineCount() const { return static_cast<int>(lines_.Size()); }
  // The lines selected, oldest first, one a line: what Copy puts on the clipboard.
  QString SelectedText() const;
  void SelectAll();
  void CopySelection() const;
  // The number (TLogLines::First() based) of the line drawn at the top.
  uint64_t TopLine() const { return top_; }
  bool FollowsNewest() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int LineHeight() const;
  int VisibleLines() const;
  // The number of the line at viewport height `y`, clamped to the lines kept.
  std::optional<uint64_t> LineAt(int y) const;
  // The selected lines [first, last] among those kept.
  std::optional<std::pair<uint64_t, uint64_t>> Selection() const;
  void UpdateScrollBars(bool follow);

  TLogLines lines_;
  TLogLines queued_;
  bool flushQueued_ = false;
  uint64_t top_ = 0;
  // The selection runs from the line pressed to the line the pointer went to.
  std::optional<uint64_t> anchor_;
  std::optional<uint64_t> cursor_;
};
