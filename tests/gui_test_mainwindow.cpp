// The main window's widgets offscreen, with the real serial port on a pseudo-terminal made
// here: controls and their initial state, the link's texts, what reaches the line at which
// speed, a device that vanishes and comes back, the start-up order and the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/CompetitorsDlg.h"
#include "dialogs/DialogMessages.h"
#include "dialogs/SerialNumbersDlg.h"
#include "dialogs/TaskWindowsDlg.h"
#include "support/Frames.h"
#include "support/MainFormAccess.h"
#include "support/QtFakes.h"
#include "support/TempDir.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace fs = std::filesystem;

namespace {

// Both sentences are arrays, not pointers, so `sizeof kCancel - 1` is the count of bytes that must
// reach the line: the array takes 19 bytes, of which 18 remain without the closing NUL, CR LF
// included. Turning them into `const char*` would still compile and make every such Read ask for
// the size of a pointer less one.
const char kIdRequest[] = "$PMLR,26,01,01,0339\r\n";
const char kCancel[] = "$PMLR,06,00,02A9\r\n";

// A pseudo-terminal whose slave the window opens by its path. The line starts raw at 9600
// bit/s, a speed the program never sets, so every speed seen on the master was set by it.
// The slave is not kept open here: once the master closes, its device is gone.
class Pty {
 public:
  // A constructor has no return value to report a failed openpty with, so it just leaves early and
  // the user must ask Ok() before anything else, as SetUp does.
  Pty() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    path_ = name;
    termios line{};
    tcgetattr(slave, &line);
    // Raw mode switches off echo, the translation of CR and LF and the gathering of input into
    // lines. Without it the bytes read on either side could differ from those written, and the
    // comparisons byte by byte would fail. This call and the two speed calls change the struct
    // alone; tcsetattr then applies them together.
    cfmakeraw(&line);
    cfsetispeed(&line, B9600);
    cfsetospeed(&line, B9600);
    tcsetattr(slave, TCSANOW, &line);
    close(slave);
    // Drain reads until nothing is left, which on a blocking descriptor would wait forever. The
    // flags are read first so that O_NONBLOCK is added to those already set.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() { CloseMaster(); }
  // The descriptor has one owner: a copy would close the same number a second time.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& Path() const { return path_; }
  // May be called repeatedly: the reset to -1 keeps the destructor from closing the number again
  // after a test has done so, when it may already belong to another open file. Ok() is false from
  // then on.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // The speed the slave's side has set, as the master sees it on Linux.
  int Speed() const {
    // Gives -1 when the attributes can't be read and 0 for a speed not listed here, so a failed
    // comparison shows which of the two happened. Plain numbers are returned because the B
    // constants need not equal the speeds they name.
    termios line{};
    if (tcgetattr(master_, &line) != 0) return -1;
    switch (cfgetospeed(&line)) {
      case B4800:
        return 4800;
      case B9600:
        return 9600;
      case B38400:
        return 38400;
      default:
        return 0;
    }
  }
  void SetSpeed(speed_t speed) {
    // The present attributes are fetched first and written back with the new speed, so raw mode
    // survives the change.
    termios line{};
    tcgetattr(master_, &line);
    cfsetispeed(&line, speed);
    cfsetospeed(&line, speed);
    tcsetattr(master_, TCSANOW, &line);
  }

  // What the program wrote, up to `count` bytes; waits at most a few seconds for them.
  std::string Read(size_t count) {
    // Ends as soon as `count` bytes are there or after 50 rounds of at most 100 ms, 5 seconds in
    // all; a round that brings nothing counts too. On a timeout the bytes so far are returned, so
    // the caller's comparison fails instead of the test hanging. Qt's event loop doesn't run in
    // here: output that waited for its next turn would not arrive.
    std::string bytes;
    for (int round = 0; round < 50 && bytes.size() < count; ++round) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      // Never takes more than was asked for: with 18 wanted and 10 already read, at most 8 are
      // read. Surplus output stays in the terminal, where a following Drain can reveal it.
      const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }
  // Whatever is waiting right now.
  std::string Drain() {
    // Doesn't wait: with the master non-blocking, read returns -1 once nothing is pending and the
    // loop ends. This serves both to discard earlier output before an action and to show that
    // nothing more was written after one.
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  // The `!` uses the result, since a cast to void alone doesn't silence the compiler's warning
  // about an ignored return value. A short write would go unnoticed here; the test waiting for the
  // sentence would then time out.
  void Write(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

 private:
  int master_ = -1;
  std::string path_;
};

// Decodes the bytes as UTF-8, which suits the paths and sentences used here.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Texts of the application as the program sets them.
class MainWindowTest : public ::testing::Test {
 protected:
  // The name is set before a test builds its window, as the expected titles "Tarvelo" and "Tarvelo
  // on port ..." depend on it. A fatal failure in SetUp makes the framework skip the test body, so
  // no test runs without a terminal.
  void SetUp() override {
    QApplication::setApplicationName("Tarvelo");
    ASSERT_TRUE(pty.Ok());
  }
  // As a member of the fixture the terminal outlives the window, a local of the test body. The
  // port is thus gone before the master closes, unless a test closes the master itself.
  Pty pty;
};

// ---- Controls ------------------------------------------------------------------------------

TEST_F(MainWindowTest, EveryControlWithItsKindTextAndHint) {
  // Create is not called here, so these are the texts before any port is opened: InfoPanel still
  // says that the logger is not connected, where an opened port makes it " Serial port open".
  QtMainWindow window(Q(pty.Path()));
  // A null `text` means that the text is not compared. `hint` is compared for every row, and an
  // empty one demands that the widget has no tooltip.
  struct Control {
    const char* name;
    const char* kind;
    const char* text;  // label, button, group title, edit or combo text
    const char* hint;
  };
  const Control controls[] = {
      {"InfoPanel", "QLabel", " Logger not connected or serial port inactive", ""},
      {"LeftPanel", "QWidget", nullptr, ""},
      {"CommGroup", "QGroupBox", "Communication", ""},
      {"Label1", "QLabel", "Serial port", ""},
      {"PortName", "QComboBox", nullptr, "Selected COM port"},
      {"ComLed1", "QtComLed", nullptr, "Port is open when led is lit"},
      {"DownloadButton", "QPushButton", "Force download",
       "Download process is fully automatic. You can Force a repetition or Cancel the process"},
      {"CompetGroup", "QGroupBox", "Identification", ""},
      {"CompetNo", "QLineEdit", "",
       "Competitor Id (tree digits). Editable when logger number not in list."},
      {"ButtonSN", "QPushButton", "Edit",
       "Edit logger list (Serial Number - Competitor Id - Competitor Names)"},
      {"PilotNames", "QLineEdit", "",
       "Competitor name(s). Editable when logger number not in list."},
      {"LoggerSN", "QLineEdit", "", "Logger serial number"},
      {"LoggerType", "QLineEdit", "", "Logger type"},
      {"SelectionControl", "QTabWidget", nullptr, ""},
      {"TabMan", "QWidget", nullptr, ""},
      {"TabTask", "QWidget", nullptr, ""},
      {"ManTask", "QComboBox", "01", "Task number (two digits)"},
      {"ManFrom", "QLineEdit", "",
       "Time of first track point selected in the track segments table"},
      {"ManTo", "QLineEdit", "", "Time of last track point selected in the track segments table"},
      {"ManPoints", "QLineEdit", "", "Number of track points selected for download"},
      {"ManEvents", "QLineEdit", "", "Number of pilot events selected for download"},
      {"ManSave", "QPushButton", "Save", "Save current manual selection to IGC file"},
      {"WindowTask", "QComboBox", "--", "Task number (select one)"},
      {"EditTasksButton", "QPushButton", "Edit",
       "Edit task windows (Task no., Date, Start time, End time)"},
      {"Date", "QLineEdit", "", "Task date"},
      {"TimeFrom", "QLineEdit", "", "Task window start"},
      {"TimeTo", "QLineEdit", "", "Task window end"},
      {"TimePoints", "QLineEdit", "", "Number of track points selected for download"},
      {"TimeEvents", "QLineEdit", "", "Number of pilot events selected for download"},
      {"TimeSave", "QPushButton", "Save", "Save current track selection to IGC file"},
      {"RightPanel", "QWidget", nullptr, ""},
      {"SegmentsGrid", "QTableWidget", nullptr, ""},  // its hint is not shown
      {"Splitter1", "QSplitter", nullptr, ""},        // nor this one
      {"LogMemo", "QtLogPane", "", "Serial dialog window. Minimize it for your comfort."},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    // Widgets are found by object name, so the name given to each is part of what is tested.
    // `inherits` also accepts a class derived from the one listed.
    auto* widget = window.findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
    EXPECT_EQ(widget->toolTip(), c.hint);
    if (!c.text) continue;
    // Each kind of widget keeps its text in a different property. A cast to the wrong kind gives
    // null, so the one that fits supplies the text; a kind missing from these lines would leave it
    // empty and fail against a non-empty expectation.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) text = combo->currentText();
    if (auto* memo = qobject_cast<QtLogPane*>(widget)) text = memo->Lines().join('\n');
    EXPECT_EQ(text, c.text);
  }

  // Every edit is read-only on the button face.
  for (QLineEdit* edit :
       {window.CompetNo, window.PilotNames, window.LoggerSN, window.LoggerType, window.ManFrom,
        window.ManTo, window.ManPoints, window.ManEvents, window.Date, window.TimeFrom,
        window.TimeTo, window.TimePoints, window.TimeEvents}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    EXPECT_TRUE(edit->isReadOnly());
    // Base is the colour a line edit paints behind its text; with the Button colour there, a field
    // that can't be edited looks different from one that can.
    EXPECT_EQ(edit->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Button));
  }
}

TEST_F(MainWindowTest, InitialStateAndSizes) {
  QtMainWindow window(Q(pty.Path()));
  EXPECT_EQ(window.minimumSize(), QSize(716, 485));
  // Qt holds a resize to the minimum size, so asking for 500 by 300 must give 716 by 485.
  window.resize(500, 300);
  EXPECT_EQ(window.size(), QSize(716, 485));

  EXPECT_EQ(window.InfoPanel->height(), 33);
  EXPECT_EQ(window.InfoPanel->font().pixelSize(), 24);
  EXPECT_TRUE(window.InfoPanel->font().bold());
  EXPECT_EQ(window.LeftPanel->width(), 189);

  EXPECT_FALSE(window.PortName->isEditable());
  EXPECT_EQ(window.PortName->currentText(), Q(pty.Path()));  // listed though the system does not
  EXPECT_FALSE(window.ComLed1->Lit());

  EXPECT_EQ(window.SelectionControl->currentWidget(), window.TabTask);
  EXPECT_EQ(window.SelectionControl->tabText(window.SelectionControl->indexOf(window.TabMan)),
            "Manual Selection");
  EXPECT_EQ(window.SelectionControl->tabText(window.SelectionControl->indexOf(window.TabTask)),
            "Task window");
  EXPECT_FALSE(window.ManSave->isEnabled());
  EXPECT_TRUE(window.TimeSave->isEnabled());

  ASSERT_TRUE(window.ManTask->isEditable());
  ASSERT_EQ(window.ManTask->count(), 99);
  // Index 0 holds "01" and index 98 holds "99": the number is the index plus one, padded to two
  // digits.
  for (int i = 0; i < 99; ++i)
    EXPECT_EQ(window.ManTask->itemText(i), QString::asprintf("%02d", i + 1));
  EXPECT_TRUE(window.WindowTask->isEditable());
  EXPECT_EQ(window.WindowTask->count(), 0);

  QtSegmentsGrid& grid = *window.SegmentsGrid;
  EXPECT_EQ(grid.columnCount(), 7);
  EXPECT_EQ(grid.rowCount(), 1);  // two rows with the titles
  const int widths[] = {30, 120, 116, 60, 58, 49, 46};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(grid.columnWidth(c), widths[c]) << c;
  EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 16);
  EXPECT_EQ(grid.rowHeight(0), 16);
  EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ContiguousSelection);
  EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
  EXPECT_TRUE(grid.showGrid());

  EXPECT_EQ(window.Splitter1->orientation(), Qt::Vertical);
  EXPECT_EQ(window.Splitter1->handleWidth(), 5);
  // This also settles which entry of sizes() belongs to the log pane in the next check: index 1,
  // the lower part of the vertical splitter.
  EXPECT_EQ(window.Splitter1->widget(1), window.LogMemo);
  EXPECT_EQ(window.Splitter1->sizes().value(1), 0);  // the log pane starts collapsed
  // Nothing typed goes into the log pane.
  QTest::keyClicks(window.LogMemo, "typed");
  EXPECT_EQ(window.LogMemo->LineCount(), 0);
  EXPECT_EQ(window.LogMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  // Building the window starts none of its timers. The intervals are nevertheless set already, so
  // enabling one is enough to run it.
  EXPECT_FALSE(window.ModeTimer().Enabled());
  EXPECT_EQ(window.ModeTimer().Interval(), std::chrono::milliseconds(100));
  EXPECT_FALSE(window.TimeoutTimer().Enabled());
  EXPECT_EQ(window.TimeoutTimer().Interval(), std::chrono::milliseconds(1000));
  EXPECT_FALSE(window.ReconnectTimer().Enabled());
}

// A day of downloads logs a line per point: the pane keeps the newest 200,000 lines, in order,
// whether they come in small batches or in one piece larger than the pane.
TEST_F(MainWindowTest, LogPaneKeepsTheNewestLines) {
  QtMainWindow window(Q(pty.Path()));
  constexpr int kKept = 200000;
  int next = 0;
  // `next` is captured by reference and runs on across batches, so each line has a number of its
  // own. FlushLog brings the queued lines into the pane at once, without a turn of the event loop.
  const auto append = [&](int count) {
    for (int i = 0; i < count; ++i) window.AppendLog("line " + std::to_string(next++));
    window.FlushLog();
  };
  // The pane holds at most kKept lines, at least most of them, and exactly the newest ones.
  const auto expectNewest = [&] {
    const QStringList lines = window.LogLines();
    ASSERT_LE(lines.size(), kKept);
    ASSERT_GE(lines.size(), kKept * 8 / 10);  // old lines go in blocks, never the whole pane
    for (qsizetype i = 0; i < lines.size(); ++i)
      ASSERT_EQ(lines[i].toStdString(), "line " + std::to_string(next - lines.size() + i)) << i;
  };
  for (int batch = 0; batch < 30; ++batch) append(7001);  // 210,030 lines in all
  expectNewest();
  append(kKept + 5);  // one batch larger than the pane
  expectNewest();
}

// A whole date and time, the widest text of the Start and Finish columns, and every title show
// unclipped: the text, the grid line and the cell's margins on both sides fit the column.
TEST_F(MainWindowTest, DateTimesAndTitlesFitTheirColumns) {
  QtMainWindow window(Q(pty.Path()));
  QtSegmentsGrid& grid = *window.SegmentsGrid;
  const QFontMetrics cells(grid.font());
  // One pixel for the grid line, then on both sides the style's focus margin plus one. With a
  // margin of 2 that is 1 + 2 * 3 = 7, leaving 113 pixels for text in the Start column of 120 and
  // 109 in the Finish column of 116. The margin is asked of the style because it differs between
  // styles.
  const int cellMargins =
      1 + 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
  for (int column : {1, 2}) {
    EXPECT_LE(cells.horizontalAdvance("2024/03/08  09:53:12") + cellMargins,
              grid.columnWidth(column))
        << column;
  }
  const QHeaderView& header = *grid.horizontalHeader();
  // The header may have a font of its own, so the titles are measured with that one and not with
  // the font of the cells.
  const QFontMetrics titles(header.font());
  const int titleMargins =
      2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  const char* names[] = {"Sgm", "Start", "Finish", "Blind", "Recorded", "Points", "Events"};
  for (int column = 0; column < 7; ++column) {
    EXPECT_LE(titles.horizontalAdvance(names[column]) + titleMargins, grid.columnWidth(column))
        << names[column];
  }
}

// ---- What the logic asks of the window ----------------------------------------------------

TEST_F(MainWindowTest, TextsRoundTripEveryByte) {
  QtMainWindow window(Q(pty.Path()));
  // 253 different bytes: 1 to 255 without LF and CR. Together they are not valid UTF-8, so a
  // conversion that simply decoded UTF-8 would replace some and lose them. Text must be the exact
  // inverse of SetText for every control tried.
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    if (b != '\n' && b != '\r') bytes += static_cast<char>(b);
  for (TControl control : {TControl::Caption, TControl::InfoPanel, TControl::DownloadButton,
                           TControl::CompetNo, TControl::ManTask, TControl::WindowTask}) {
    window.SetText(control, bytes);
    EXPECT_EQ(window.Text(control), bytes) << static_cast<int>(control);
  }
  // A lone E9 byte is not valid UTF-8 and shows as the character with that code, U+00E9. The
  // start-up test with PilotNames covers the other case, where valid UTF-8 is shown as such.
  window.AppendLog("caf\xE9");
  EXPECT_EQ(window.LogLines(), QStringList({QString::fromUtf8("caf\u00e9")}));
}

TEST_F(MainWindowTest, LogLinesArriveTogetherAtTheNextTurnOfTheEventLoop) {
  QtMainWindow window(Q(pty.Path()));
  window.AppendLog("one");
  window.AppendLog("two");
  window.AppendLog("three");
  // The pane's own LineCount is asked here, since other tests find their lines through LogLines()
  // straight after an action, without a turn of the loop in between. It must be 0 until the loop
  // has run.
  EXPECT_EQ(window.LogMemo->LineCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.LogMemo->LineCount(), 3);
  EXPECT_EQ(window.LogLines(), QStringList({"one", "two", "three"}));
  // A second round after the first delivery: the queue must arrange for its delivery again and not
  // show the earlier lines twice.
  window.AppendLog("four");
  QCoreApplication::processEvents();
  EXPECT_EQ(window.LogMemo->LineCount(), 4);
}

TEST_F(MainWindowTest, GridRowsCellsAndTitles) {
  QtMainWindow window(Q(pty.Path()));
  QtSegmentsGrid& grid = *window.SegmentsGrid;
  // The window's grid calls take the column first and count the titles as row 0, whereas the table
  // takes the row first and keeps its titles apart. Window row r is therefore table row r - 1:
  // cell (5, 3) is item(2, 5), and a row count of 4 gives 3 table rows.
  window.SetGridCell(1, 0, "Start");
  EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Start");
  window.SetGridRowCount(4);
  EXPECT_EQ(grid.rowCount(), 3);
  window.SetGridCell(5, 3, "120");
  window.SetGridCell(5, 3, "121");  // rewritten in place
  ASSERT_NE(grid.item(2, 5), nullptr);
  EXPECT_EQ(grid.item(2, 5)->text(), "121");
  window.ClearGridRow(3);
  // Clearing a row empties its cells but leaves the items in place; the pointer used here would be
  // null otherwise.
  EXPECT_EQ(grid.item(2, 5)->text(), "");
  window.SetGridRowCount(2);
  EXPECT_EQ(grid.rowCount(), 1);
  // Row 5 would be table row 4, while one row exists. The call must neither add rows nor fail.
  window.SetGridCell(1, 5, "beyond the rows");  // ignored
  EXPECT_EQ(grid.rowCount(), 1);
}

// Counts and durations are right-aligned, titles over them too, so that their digits line up;
// the date and time columns read from the left.
TEST_F(MainWindowTest, NumbersInTheSegmentsTableAreRightAligned) {
  QtMainWindow window(Q(pty.Path()));
  QtSegmentsGrid& grid = *window.SegmentsGrid;
  window.SetGridRowCount(3);
  const char* cells[] = {
      "12", "2024/03/08  09:53:12", "2024/03/08  10:53:12", " 0:01:05", " 1:00:00", "1800", "3"};
  const bool right[] = {true, false, false, true, true, true, true};
  for (int column = 0; column < 7; ++column) {
    SCOPED_TRACE(column);
    window.SetGridCell(column, 2, cells[column]);
    ASSERT_NE(grid.item(1, column), nullptr);
    const Qt::Alignment shown = Qt::Alignment(grid.item(1, column)->textAlignment());
    EXPECT_EQ(shown.testFlag(Qt::AlignRight), right[column]);
    const Qt::Alignment title = Qt::Alignment(grid.horizontalHeaderItem(column)->textAlignment());
    EXPECT_EQ(title.testFlag(Qt::AlignRight), right[column]);
  }
}

// The log pane, collapsed at start, opens and closes from the View menu or its key.
TEST_F(MainWindowTest, TheLogPaneIsInTheViewMenuWithAKey) {
  QtMainWindow window(Q(pty.Path()));
  // The window has to be shown first: the splitter gives its parts their real heights when it is
  // laid out, and key shortcuts need a visible window.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(window.ViewMenu->actions().contains(window.LogPaneAction));
  EXPECT_EQ(window.LogPaneAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  EXPECT_EQ(window.LogMemo->height(), 0);
  EXPECT_FALSE(window.LogPaneAction->isChecked());
  QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
  // Lets pending layout work finish before heights are read. With a splitter 400 pixels high, the
  // opened pane must have at least 100 and the table must keep at least 200.
  QApplication::processEvents();
  EXPECT_TRUE(window.LogPaneAction->isChecked());
  EXPECT_GE(window.LogMemo->height(), window.Splitter1->height() / 4);
  EXPECT_GE(window.SegmentsGrid->height(), window.Splitter1->height() / 2);
  window.LogPaneAction->trigger();
  QApplication::processEvents();
  EXPECT_EQ(window.LogMemo->height(), 0);
  EXPECT_FALSE(window.LogPaneAction->isChecked());
}

TEST_F(MainWindowTest, ReadOnlyEnabledLampItems) {
  QtMainWindow window(Q(pty.Path()));
  // The edits start read-only, so the change to editable comes first; the background has to follow
  // in both directions.
  window.SetReadOnly(TControl::CompetNo, false);
  EXPECT_FALSE(window.CompetNo->isReadOnly());
  EXPECT_EQ(window.CompetNo->palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::Base));
  window.SetReadOnly(TControl::CompetNo, true);
  EXPECT_EQ(window.CompetNo->palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::Button));

  window.SetEnabled(TControl::TimeSave, false);
  EXPECT_FALSE(window.TimeSave->isEnabled());
  window.SetLamp(true);
  EXPECT_TRUE(window.ComLed1->Lit());

  // The list is shown sorted and duplicates are kept: 03, 01, 02, 01 becomes 01, 01, 02, 03.
  // Filling it must not select an entry, so the text stays "--".
  window.SetItems(TControl::WindowTask, {"03", "01", "02", "01"});
  QStringList items;
  for (int i = 0; i < window.WindowTask->count(); ++i) items << window.WindowTask->itemText(i);
  EXPECT_EQ(items, QStringList({"01", "01", "02", "03"}));
  EXPECT_EQ(window.WindowTask->currentText(), "--");
  window.SetText(TControl::WindowTask, "02");
  // What stands in the edit survives a new list even when the list lacks it: "02" remains although
  // "05" is the one entry.
  window.SetItems(TControl::WindowTask, {"05"});
  EXPECT_EQ(window.WindowTask->currentText(), "02");
}

// ---- The operator's actions reach the logic -----------------------------------------------

TEST_F(MainWindowTest, ControlsReachTheirHandlers) {
  TempDir tmp;
  ScopedCurrentDir in(tmp.path());
  QtMainWindow window(Q(pty.Path()));
  int taskDialogs = 0, loggerDialogs = 0;
  window.showTaskWindows = [&] { ++taskDialogs; };
  window.showSerialNumbers = [&] { ++loggerDialogs; };
  window.Create(true);
  window.show();
  pty.Drain();

  QTest::mouseClick(window.ButtonSN, Qt::LeftButton);
  QTest::mouseClick(window.EditTasksButton, Qt::LeftButton);
  EXPECT_EQ(loggerDialogs, 1);
  EXPECT_EQ(taskDialogs, 1);

  QTest::mouseClick(window.DownloadButton, Qt::LeftButton);  // "Force download": cancel
  EXPECT_EQ(pty.Read(sizeof kCancel - 1), kCancel);

  // Typing a task number recounts the window: none is known, so it cannot be read.
  QTest::keyClicks(window.WindowTask->lineEdit(), "7");
  EXPECT_EQ(window.TimePoints->text(), "Window?");
  EXPECT_FALSE(window.TimeSave->isEnabled());

  // Rows: a click shows the row entered, a range shows once the button is released.
  TMainFormTestAccess::Flight(window.Logic()).segments = {{1000, 1100, 0, 100, 10, 1},
                                                          {1200, 1300, 100, 100, 20, 2}};
  window.SetGridRowCount(3);
  QtSegmentsGrid& grid = *window.SegmentsGrid;
  const QPoint row1 = grid.visualRect(grid.model()->index(0, 2)).center();
  const QPoint row2 = grid.visualRect(grid.model()->index(1, 2)).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, row2);
  EXPECT_EQ(window.ManPoints->text(), "20");
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, row1);
  EXPECT_EQ(window.ManPoints->text(), "30");
  EXPECT_EQ(window.ManEvents->text(), "3");
  EXPECT_TRUE(window.ManSave->isEnabled());

  const QString before = window.InfoPanel->text();
  window.SetText(TControl::CompetNo, "042");  // as an identified logger gives it
  QTest::mouseClick(window.ManSave, Qt::LeftButton);
  EXPECT_NE(window.InfoPanel->text(), before);
  EXPECT_TRUE(window.InfoPanel->text().endsWith(" saved"))
      << window.InfoPanel->text().toStdString();
}

TEST_F(MainWindowTest, PortListIsRefreshedWhenItDropsDownAndKeepsTheSelection) {
  QtMainWindow window(Q(pty.Path()));
  window.Create(true);
  // A fixed list replaces the machine's real ports, so the result doesn't depend on what is
  // plugged in. The selected terminal is not in it and must be added at the end, or dropping the
  // list down would change the selection.
  window.PortName->portsPresent = [] { return QStringList({"/dev/ttyUSB3", "/dev/ttyS0"}); };
  window.show();
  window.PortName->showPopup();
  window.PortName->hidePopup();
  QStringList items;
  for (int i = 0; i < window.PortName->count(); ++i) items << window.PortName->itemText(i);
  EXPECT_EQ(items, QStringList({"/dev/ttyUSB3", "/dev/ttyS0", Q(pty.Path())}));
  EXPECT_EQ(window.PortName->currentText(), Q(pty.Path()));
  EXPECT_TRUE(window.Port().Connected());  // refreshing is no change of port
}

// ---- The link on a pseudo-terminal --------------------------------------------------------

TEST_F(MainWindowTest, PortOpensOnThePseudoTerminalAndFailsOnAMissingOne) {
  QtMainWindow window(Q(pty.Path()));
  window.Create(true);
  EXPECT_TRUE(window.Port().Connected());
  EXPECT_TRUE(window.ComLed1->Lit());
  EXPECT_EQ(window.InfoPanel->text(), " Serial port open");
  EXPECT_EQ(window.windowTitle(), Q("Tarvelo on port " + pty.Path()));
  // The terminal started at 9600, so 4800 shows that opening the port already sets the speed,
  // before any command is sent.
  EXPECT_EQ(pty.Speed(), 4800);
  EXPECT_EQ(window.SegmentsGrid->horizontalHeaderItem(4)->text(), "Recorded");
  EXPECT_TRUE(window.LogLines().isEmpty());

  TempDir tmp;
  // A name inside a freshly made folder, so that nothing can exist under it.
  const QString missing = Q((tmp / "no-such-port").string());
  window.PortName->addItem(missing);
  window.PortName->setCurrentIndex(window.PortName->count() - 1);
  // Qt emits `activated` when the user picks an entry, not when code sets the index, so the test
  // emits it. The same holds for setCurrentText further down.
  emit window.PortName->activated(window.PortName->currentIndex());
  EXPECT_FALSE(window.Port().Connected());
  EXPECT_FALSE(window.ComLed1->Lit());
  EXPECT_EQ(window.InfoPanel->text(), " Can't open selected port");
  EXPECT_EQ(window.windowTitle(), "Tarvelo");
  const QStringList log = window.LogLines();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith("Can't open port " + missing + ": ")) << log[0].toStdString();
  // The line must go on after the colon: some reason has to be given, though its wording is left
  // to the system.
  EXPECT_GT(log[0].size(), QString("Can't open port " + missing + ": ").size());
  // Not there yet: it is tried every second, and the line beneath the status says so.
  EXPECT_TRUE(window.ReconnectTimer().Enabled());
  EXPECT_TRUE(window.StatusReason->text().contains("waiting for it, tried again every second"))
      << window.StatusReason->text().toStdString();

  // Back to the terminal: the same port picked again is reopened.
  window.PortName->setCurrentText(Q(pty.Path()));
  emit window.PortName->activated(window.PortName->currentIndex());
  EXPECT_TRUE(window.Port().Connected());
  emit window.PortName->activated(window.PortName->currentIndex());
  EXPECT_TRUE(window.Port().Connected());
  EXPECT_EQ(window.InfoPanel->text(), " Serial port open");
}

TEST_F(MainWindowTest, CommandsGoOutAt4800AndFastModeIs38400) {
  QtMainWindow window(Q(pty.Path()));
  window.Create(true);
  pty.SetSpeed(B9600);  // so that only the command's own speed setting can show 4800

  window.Logic().SendCommand(kIdRequest, "Requesting ID");
  EXPECT_EQ(window.LogLines(), QStringList({"Requesting ID"}));
  EXPECT_EQ(pty.Speed(), 4800);
  EXPECT_EQ(pty.Read(sizeof kIdRequest - 1), kIdRequest);

  // The timer is enabled and its handler called by hand, which saves the wait for the interval and
  // shows that the handler switches the timer off: a change of speed happens once per start.
  window.ModeTimer().SetEnabled(true);
  window.Logic().ModeTimerTimer();
  EXPECT_FALSE(window.ModeTimer().Enabled());
  EXPECT_EQ(pty.Speed(), 38400);
  EXPECT_EQ(window.LogLines().last(), "Change to MLR fast mode");

  // A null legend sends the command without logging it, so the log still has its two lines at the
  // end. The command must also bring the line back from 38400 to 4800 by itself.
  window.Logic().SendCommand(kCancel, nullptr);
  EXPECT_EQ(pty.Speed(), 4800);
  EXPECT_EQ(pty.Read(sizeof kCancel - 1), kCancel);
  // Read stopped after the expected bytes, so an empty Drain shows that the command was not
  // followed by anything else.
  EXPECT_EQ(pty.Drain(), "");
  EXPECT_EQ(window.LogLines().size(), 2);
}

TEST_F(MainWindowTest, ReceivedBytesReachTheLogic) {
  QtMainWindow window(Q(pty.Path()));
  window.Create(true);
  const std::string sentence = Sentence("GPTXT,01,01,02,hello");
  pty.Write(sentence);
  const std::string logged = sentence.substr(0, sentence.size() - 2);  // without CR LF
  // Waiting this way runs the event loop, which the port needs to notice the bytes. The line is
  // searched for among all those logged, so others may stand beside it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.LogLines().contains(Q(logged)); }));
}

TEST_F(MainWindowTest, ClosingTheWindowClosesThePort) {
  QtMainWindow window(Q(pty.Path()));
  window.Create(true);
  window.show();
  // The spy is connected before the close, or it would miss the signal. The port must be closed
  // while the window object still exists, not just by its destructor.
  QSignalSpy closed(&window, &QtMainWindow::Closed);
  ASSERT_TRUE(window.Port().Connected());
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.Port().Connected());
  EXPECT_EQ(closed.count(), 1);
}

// The port is named by a symbolic link, as a udev rule names an adapter. Closing the master
// makes the line hang up under the open port; a new terminal behind the same link is the
// adapter plugged in again.
TEST_F(MainWindowTest, VanishedDeviceIsReopenedWhenItIsBack) {
  TempDir tmp;
  const fs::path link = tmp / "logger";
  fs::create_symlink(pty.Path(), link);
  QtMainWindow window(Q(link.string()));
  window.Create(true);
  ASSERT_TRUE(window.Port().Connected());

  pty.CloseMaster();
  // The hang-up is noticed through the event loop, so the test waits for the state to change and
  // doesn't check it at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Port().Connected(); }));
  EXPECT_FALSE(window.ComLed1->Lit());
  EXPECT_EQ(window.InfoPanel->text(), " Can't open selected port");
  EXPECT_EQ(window.windowTitle(), "Tarvelo");
  EXPECT_EQ(window.LogLines(),
            QStringList({Q("Serial port " + link.string() + " lost: " + "the line was hung up")}));
  EXPECT_TRUE(window.ReconnectTimer().Enabled());

  // The device is gone: its old name may soon be another terminal's (pseudo-terminal numbers
  // are reused at once by whatever opens the next one), so the link points nowhere meanwhile.
  fs::remove(link);
  // The handler is called directly, so the test needn't wait a second for each attempt. A failed
  // attempt must leave the timer enabled, as no further one would come otherwise.
  window.Logic().ReconnectTimerTimer();  // still away
  EXPECT_FALSE(window.Port().Connected());
  EXPECT_TRUE(window.ReconnectTimer().Enabled());

  Pty back;
  ASSERT_TRUE(back.Ok());
  fs::create_symlink(back.Path(), link);
  window.Logic().ReconnectTimerTimer();
  EXPECT_TRUE(window.Port().Connected());
  EXPECT_TRUE(window.ComLed1->Lit());
  EXPECT_FALSE(window.ReconnectTimer().Enabled());
  EXPECT_EQ(window.InfoPanel->text(), " Serial port open");
  EXPECT_EQ(window.windowTitle(), Q("Tarvelo on port " + link.string()));
  // Still the one line about the loss: neither the attempt that failed nor the one that succeeded
  // adds to the log, which would otherwise grow by a line a second while a device is away.
  EXPECT_EQ(window.LogLines().size(), 1);

  // The new terminal started at 9600 like the first, so this shows that the reopened port both
  // writes to the new device and sets its speed.
  window.Logic().SendCommand(kIdRequest, "Requesting ID");
  EXPECT_EQ(back.Read(sizeof kIdRequest - 1), kIdRequest);
  EXPECT_EQ(back.Speed(), 4800);
}

// Another program holds the same line and reads it too (root opens a line held exclusively):
// whatever it takes first, the window finds nothing to read where the line said there was
// something. The line is still there: that is no loss of the port.
TEST_F(MainWindowTest, AnotherReaderOfTheLineIsNoLossOfThePort) {
  // Opened before the window holds the line for itself.
  const int other = open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char buffer[64];
    while (!stop) {
      pollfd ready{other, POLLIN, 0};
      if (poll(&ready, 1, 20) > 0) (void)!read(other, buffer, sizeof buffer);
    }
  });
  QtMainWindow window(Q(pty.Path()));
  window.Create(true);
  ASSERT_TRUE(window.Port().Connected());
  const auto unread = [&] {
    int waiting = 0;
    ioctl(other, FIONREAD, &waiting);
    return waiting;
  };
  for (int i = 0; i < 300 && window.Port().Connected(); ++i) {
    pty.Write(Sentence("GPTXT,01,01,02,line " + std::to_string(i)));
    // Taken by one of the two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return unread() == 0; }, 10000));
  }
  stop = true;
  reader.join();
  close(other);
  // And it goes on reading.
  const std::string last = Sentence("GPTXT,01,01,02,the last");
  pty.Write(last);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window.LogLines().contains(Q(last.substr(0, last.size() - 2))); }, 10000));
  EXPECT_TRUE(window.Port().Connected());
  EXPECT_FALSE(window.ReconnectTimer().Enabled());
  EXPECT_FALSE(window.LogLines().join("\n").contains("lost"))
      << window.LogLines().join("\n").toStdString();
}

TEST(OpenFailureText, NamesTheGroupOnlyForARefusedPermission) {
  struct Case {
    QSerialPort::SerialPortError error;
    const char* reason;
    bool hint;
  };
  // The first two rows have the same error code and differ in the reason alone: a busy device is
  // also reported as PermissionError, but joining a group would not help there, so the code by
  // itself can't decide on the hint.
  const Case cases[] = {
      {QSerialPort::PermissionError, "Permission denied", true},
      {QSerialPort::PermissionError, "Device or resource busy", false},
      {QSerialPort::DeviceNotFoundError, "No such file or directory", false},
  };
  for (const Case& c : cases) {
    const std::string text = OpenFailureText(c.error, c.reason);
    // Searching backwards from position 0 can match at the very start alone, so this means "begins
    // with the reason".
    EXPECT_EQ(text.rfind(c.reason, 0), 0u) << text;
#ifdef Q_OS_LINUX
    EXPECT_EQ(text.find("\"dialout\"") != std::string::npos, c.hint) << text;
#endif
  }
}

// ---- Start-up --------------------------------------------------------------------------------

using RecordedMessages = TRecordedMessages;

TEST_F(MainWindowTest, EditorsReadTheirFilesFromTheFolderSettledFirst) {
  // Two folders, so that the origin of the data is plain: the lists exist in `chosen` alone while
  // the program starts in `start`. An editor that read its file before the folder was settled
  // would find nothing.
  TempDir start, chosen;
  TempDir::Write(chosen / "tasks.tsv", "05\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TempDir::Write(chosen / "loggers.tsv", "123456\t042\tAnna\r\n654321\t043\tZo\xC3\xAB\r\n");
  ScopedCurrentDir in(start.path());
  std::vector<std::string> titles;
  RecordedMessages messages;
  TStartOptions options;
  options.port = Q(pty.Path());
  TTarvelo tarvelo(
      options, nullptr,
      [&](const std::string& title, const std::string&) -> std::optional<std::string> {
        titles.push_back(title);
        return chosen.path().string();
      },
      &messages);
  // Comparing the whole list also shows that the question is asked exactly once.
  EXPECT_EQ(titles, std::vector<std::string>({"Please, select a directory to store downloaded "
                                              "tracks"}));
  EXPECT_TRUE(messages.errors.empty());
  QtMainWindow& window = tarvelo.MainWindow();
  ASSERT_EQ(window.WindowTask->count(), 1);
  EXPECT_EQ(window.WindowTask->itemText(0), "05");
  EXPECT_EQ(window.WindowTask->currentText(), "--");
  // The task is in the list but not selected: "--" names no window, so no points can be counted.
  EXPECT_EQ(window.TimePoints->text(), "Window?");
  EXPECT_EQ(tarvelo.SerialNumbers().List().FindCompetitorId("123456"), "042");
  EXPECT_TRUE(window.Port().Connected());
  // A UTF-8 list's names show as UTF-8 in the main window and come back as the same bytes.
  window.SetText(TControl::PilotNames, "Zo\xC3\xAB");
  EXPECT_EQ(window.PilotNames->text(), QString::fromUtf8("Zoë"));
  // The two bytes C3 AB were shown as one character and must become two again; returning the
  // single byte EB would spoil the name for whatever reads it as UTF-8.
  EXPECT_EQ(window.Text(TControl::PilotNames), "Zo\xC3\xAB");

  window.show();
  // The editor already exists and has read its list, but it stays hidden until its button is
  // clicked. Unlike in the test of the handlers, the real dialogs are connected here.
  EXPECT_FALSE(tarvelo.SerialNumbers().isVisible());
  QTest::mouseClick(window.ButtonSN, Qt::LeftButton);
  EXPECT_TRUE(tarvelo.SerialNumbers().isVisible());
  QTest::mouseClick(window.EditTasksButton, Qt::LeftButton);
  EXPECT_TRUE(tarvelo.TaskWindows().isVisible());
}

// The working folder is passed to every part of the window, and the process stays where it was
// started: the folder chosen, or the one given with arguments, is where the lists, the routes
// and the title come from.
TEST_F(MainWindowTest, EveryPartOfTheWindowWorksInTheFolderItWasGiven) {
  const struct {
    const char* legend;
    bool hasArguments;  // the folder is given as the start folder; else chosen
  } cases[] = {{"chosen", false}, {"given with arguments", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir start, folder;
    TempDir::Write(folder / "tasks.tsv", "05\t2004/07/15\t10:00:00\t17:30:00\r\n");
    TempDir::Write(folder / "loggers.tsv", "123456\t042\tAnna\r\n");
    TempDir::Write(folder / "competitors.tsv", "042\tAnna\r\n045\tBen\r\n");
    fs::create_directory(folder / "routes");
    TempDir::Write(folder / "routes" / "05.xctsk", "not a task");
    ScopedCurrentDir in(start.path());
    RecordedMessages messages;
    TStartOptions options;
    options.port = Q(pty.Path());
    options.hasArguments = c.hasArguments;
    if (c.hasArguments) options.folder = Q(folder.path().string());
    TTarvelo tarvelo(
        options, nullptr,
        [&](const std::string&, const std::string&) -> std::optional<std::string> {
          return folder.path().string();
        },
        &messages);
    EXPECT_TRUE(messages.errors.empty());
    QtMainWindow& window = tarvelo.MainWindow();
    EXPECT_EQ(tarvelo.SerialNumbers().List().FindCompetitorId("123456"), "042");
    EXPECT_EQ(tarvelo.Competitors().List().rows.size(), 2u);
    ASSERT_EQ(window.WindowTask->findText("05"), 0);
    window.WindowTask->setCurrentIndex(0);
    EXPECT_EQ(window.TaskRoute->text(), "route unreadable");
    EXPECT_TRUE(window.windowTitle().endsWith(Q(folder.path().string())))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(fs::equivalent(tarvelo.MainWindow().Desk().Folder(), folder.path()));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), start.path()));
    EXPECT_EQ(TempDir::Names(start.path()), std::vector<std::string>{});
  }
}

TEST_F(MainWindowTest, WithArgumentsNothingIsAskedAndNoFileMade) {
  TempDir start;
  ScopedCurrentDir in(start.path());
  RecordedMessages messages;
  TStartOptions options;
  options.hasArguments = true;
  options.port = Q(pty.Path());
  int asked = 0;
  // The answer given here would be a cancelled choice, but the count is what matters: with
  // hasArguments set the callback must not be called, and the current folder is used as it is.
  TTarvelo tarvelo(
      options, nullptr,
      [&](const std::string&, const std::string&) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
      },
      &messages);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(fs::exists(start / "tasks.tsv"));
  EXPECT_FALSE(fs::exists(start / "loggers.tsv"));
  EXPECT_EQ(messages.errors.size(), 2u);  // each editor says it could not read its file
}

TEST(CommandLine, Options) {
  struct Case {
    const char* legend;
    QStringList arguments;
    TCommandLine::Outcome outcome;
    QString port;
    QString screenshot;
    QStringList files;
    std::vector<std::string> notUsed;
  };
  const QString here = QDir::currentPath();
  const Case cases[] = {
      {"none", {}, TCommandLine::kRun, "", "", {}, {}},
      {"a plain argument", {"x"}, TCommandLine::kRun, "", "", {}, {}},
      {"port", {"--port", "/dev/pts/7"}, TCommandLine::kRun, "/dev/pts/7", "", {}, {}},
      {"port=", {"--port=/dev/ttyUSB1"}, TCommandLine::kRun, "/dev/ttyUSB1", "", {}, {}},
      {"screenshot", {"--screenshot", "out", "y"}, TCommandLine::kRun, "", "out", {}, {}},
      {"help", {"--port", "p", "--help"}, TCommandLine::kHelp, "", "", {}, {}},
      {"an unknown option is named and the window starts",
       {"--colour", "-x"},
       TCommandLine::kRun,
       "",
       "",
       {},
       {"tarvelo: unknown option --colour, not used", "tarvelo: unknown option -x, not used"}},
      {"IGC files, any case, made absolute",
       {"a.igc", "/tmp/B.IGC", "notes.txt"},
       TCommandLine::kRun,
       "",
       "",
       {here + "/a.igc", "/tmp/B.IGC"},
       {}},
      {"port without a name", {"--port"}, TCommandLine::kError, "", "", {}, {}},
      {"empty port", {"--port="}, TCommandLine::kError, "", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.outcome, c.outcome);
    if (c.outcome != TCommandLine::kRun) continue;
    EXPECT_EQ(parsed.options.port, c.port);
    EXPECT_EQ(parsed.options.screenshotDir, c.screenshot);
    EXPECT_EQ(parsed.options.files, c.files);
    EXPECT_EQ(parsed.notUsed, c.notUsed);
  }
}

TEST(CommandLine, ProgramExitCodes) {
  struct Case {
    QStringList arguments;
    int code;
    const char* output;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tarvelo"},
      {{"--port"}, 2, "tarvelo: --port needs a value"},
      {{"-style", "fusion", "--port="}, 2, "tarvelo: --port= needs a value"},
  };
  // Without any display: answering these must not need the window system.
  QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
  noDisplay.remove("QT_QPA_PLATFORM");
  noDisplay.remove("DISPLAY");
  noDisplay.remove("WAYLAND_DISPLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(noDisplay);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TARVELO_APP_PATH, c.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.code);
    EXPECT_TRUE(program.readAll().contains(c.output));
  }
}

// A launcher's flag does not stop the program: the option is named on standard error and the
// window runs on the current directory, until it is ended.
TEST(CommandLine, AnUnknownOptionIsNamedAndTheWindowStarts) {
  TempDir dir;
  TempDir::Write(dir / "tasks.tsv", "");
  TempDir::Write(dir / "loggers.tsv", "");
  QProcess program;
  QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(offscreen);
  program.setWorkingDirectory(Q(dir.path().string()));
  program.start(TARVELO_APP_PATH, {"--colour", "--port", "/dev/null"});
  ASSERT_TRUE(program.waitForStarted(10000));
  QByteArray err;
  const QByteArray named = "tarvelo: unknown option --colour, not used\n";
  for (int i = 0; i < 100 && !err.contains(named); ++i) {
    program.waitForReadyRead(100);
    err += program.readAllStandardError();
  }
  EXPECT_TRUE(err.contains(named)) << err.toStdString();
  EXPECT_FALSE(program.waitForFinished(1500)) << "the window runs";
  EXPECT_EQ(program.state(), QProcess::Running);
  program.terminate();  // SIGTERM: the program ends as a close ends it
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 143);
}

}  // namespace
