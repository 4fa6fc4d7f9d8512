// The log pane: its compact store keeps exactly the newest lines whatever their lengths and
// however they come and go; the pane follows the newest line unless the official has scrolled
// up, keeps the line read in sight while older ones are forgotten, and copies the lines
// selected.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <deque>
#include <random>
#include <string>

#include "window/LogLines.h"
#include "window/QtLogPane.h"

namespace {

// Every line the store holds, oldest first.
std::deque<std::string> Held(const TLogLines& lines) {
  std::deque<std::string> held;
  for (size_t i = 0; i < lines.Size(); ++i) held.emplace_back(lines.Line(i));
  return held;
}

TEST(LogLines, KeepsExactlyTheNewestLines) {
  struct Case {
    const char* legend;
    size_t capacity;
    int appended;
    size_t size;    // lines held afterwards
    int firstHeld;  // the number of the oldest held, "line N"
  };
  const Case cases[] = {
      {"fewer lines than room", 5, 3, 3, 0},
      {"exactly full", 5, 5, 5, 0},
      {"one over: the oldest goes", 5, 6, 5, 1},
      {"many times over", 5, 1003, 5, 998},
      {"room for one", 1, 4, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TLogLines lines(c.capacity);
    for (int i = 0; i < c.appended; ++i) lines.Append("line " + std::to_string(i));
    ASSERT_EQ(lines.Size(), c.size);
    EXPECT_EQ(lines.First(), static_cast<uint64_t>(c.firstHeld));
    EXPECT_EQ(lines.Appended(), static_cast<uint64_t>(c.appended));
    for (size_t i = 0; i < lines.Size(); ++i)
      EXPECT_EQ(lines.Line(i), "line " + std::to_string(c.firstHeld + static_cast<int>(i)));
    EXPECT_EQ(lines.Line(lines.Size()), "");  // past the newest: nothing
  }
}

// Lines of every length (empty ones, long ones, every byte value) appended and forgotten in
// random amounts, against a plain list of strings: the one buffer and its offsets never lose,
// mix or cut a line, also across the cuts of forgotten bytes.
TEST(LogLines, MatchesAPlainListThroughAppendsAndDrops) {
  std::mt19937 random(12345);
  TLogLines lines(300);
  std::deque<std::string> expected;
  size_t longest = 0;
  for (int round = 0; round < 3000; ++round) {
    if (random() % 10 == 0) {
      const size_t drop = random() % 50;
      lines.DropOldest(drop);
      for (size_t i = 0; i < drop && !expected.empty(); ++i) expected.pop_front();
    } else {
      std::string line(random() % 4 == 0 ? 0 : random() % 200, '\0');
      for (char& b : line) b = static_cast<char>(random() % 256);
      lines.Append(line);
      expected.push_back(line);
      if (expected.size() > 300) expected.pop_front();
    }
    if (expected.empty()) longest = 0;
    for (const std::string& line : expected) longest = std::max(longest, line.size());
    ASSERT_EQ(Held(lines), expected) << "round " << round;
  }
  EXPECT_GE(lines.LongestLine(), longest);
  lines.Clear();
  EXPECT_TRUE(lines.Empty());
  EXPECT_EQ(lines.LongestLine(), 0u);
  lines.Append("after");
  EXPECT_EQ(Held(lines), std::deque<std::string>({"after"}));
}

// A pane of 40 visible lines or so, shown offscreen.
class LogPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane.resize(400, 300);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  }
  void Append(int count) {
    for (int i = 0; i < count; ++i) pane.Append("line " + std::to_string(next++));
    pane.Flush();
  }
  QScrollBar& Bar() { return *pane.verticalScrollBar(); }
  // The number of the line at the top, as "line N" says.
  int TopNumber() { return static_cast<int>(pane.TopLine()); }

  QtLogPane pane{1000};
  int next = 0;
};

TEST_F(LogPaneTest, FollowsTheNewestLineUnlessScrolledUp) {
  Append(500);
  ASSERT_GT(Bar().maximum(), 0);
  EXPECT_EQ(Bar().value(), Bar().maximum());
  const int visible = 500 - TopNumber();
  EXPECT_GT(visible, 5);
  Append(10);
  EXPECT_EQ(Bar().value(), Bar().maximum());
  EXPECT_EQ(TopNumber(), 510 - visible);  // the newest line at the bottom

  // Scrolled up to line 100: it stays at the top while lines come, also once the pane is full
  // and older lines are forgotten above it.
  Bar().setValue(100);
  EXPECT_EQ(TopNumber(), 100);
  Append(300);
  EXPECT_EQ(TopNumber(), 100);
  Append(400);                  // 1,210 lines: the oldest 210 are forgotten
  EXPECT_EQ(TopNumber(), 210);  // the line read went; the oldest kept is shown
  EXPECT_LT(Bar().value(), Bar().maximum());

  // Back at the bottom, it follows again.
  Bar().setValue(Bar().maximum());
  Append(5);
  EXPECT_EQ(Bar().value(), Bar().maximum());
  EXPECT_EQ(TopNumber(), next - visible);
}

TEST_F(LogPaneTest, LinesQueuedUntilTheNextTurnOfTheEventLoop) {
  pane.Append("one");
  pane.Append("two");
  EXPECT_EQ(pane.LineCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.LineCount(), 2);
  EXPECT_EQ(pane.Lines(), QStringList({"one", "two"}));
}

TEST_F(LogPaneTest, SelectedLinesAreCopied) {
  Append(500);
  Bar().setValue(20);
  const int height = pane.fontMetrics().lineSpacing();
  const auto row = [&](int r) { return QPoint(10, r * height + height / 2); };
  // A click on the third line in sight, a shift-click on the sixth.
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, row(2));
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::ShiftModifier, row(5));
  EXPECT_EQ(pane.SelectedText(), "line 22\nline 23\nline 24\nline 25");
  QApplication::clipboard()->clear();
  QTest::keySequence(&pane, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "line 22\nline 23\nline 24\nline 25");

  // A drag from the first line in sight to the second.
  QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, row(0));
  QMouseEvent move(QEvent::MouseMove, row(1), pane.viewport()->mapToGlobal(row(1)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane.viewport(), &move);
  QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, row(1));
  EXPECT_EQ(pane.SelectedText(), "line 20\nline 21");

  QTest::keySequence(&pane, QKeySequence::SelectAll);
  const QStringList all = pane.SelectedText().split('\n');
  ASSERT_EQ(all.size(), 500);
  EXPECT_EQ(all.front(), "line 0");
  EXPECT_EQ(all.back(), "line 499");

  // Lines selected and then forgotten are no longer copied.
  Append(1000);
  EXPECT_TRUE(pane.SelectedText().isEmpty());
}

}  // namespace
