// The main window's controls keep their design room (716 × 485) beside the register and the
// flight view when the window is first shown, as far as the screen allows; on a small screen
// the docks give way; a layout remembered from an earlier run keeps its docks as they were.
// Run on the platform's own screen and again on a desk's 1280 × 1024 screen, a netbook's
// 1024 × 600 and a low wide one, 1280 × 600 (ctest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/PortStates.h"
#include "support/TempDir.h"
#include "views/QtPortTiles.h"
#include "views/RegisterModel.h"
#include "views/RegisterPane.h"
#include "window/QtImport.h"
#include "window/QtImportPane.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDesignWidth = 716;
constexpr int kDesignHeight = 485;

// The program as it starts in a working folder, the register pane added, nothing shown yet.
struct Started {
  explicit Started(const std::string& loggers = "123456\t042\tAnna Example\r\n",
                   const QStringList& morePorts = {}) {
    TempDir::Write(dir / "tasks.tsv", "01\t2004/07/15\t09:00:00\t17:30:00\r\n");
    TempDir::Write(dir / "loggers.tsv", loggers);
    in = std::make_unique<ScopedCurrentDir>(dir.path());
    TStartOptions options;
    options.hasArguments = true;
    options.port = "/dev/null";
    options.morePorts = morePorts;
    tarvelo = std::make_unique<TTarvelo>(options);
  }
  QtMainWindow& Window() { return tarvelo->MainWindow(); }
  void Show() {
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  }
  TempDir dir;
  std::unique_ptr<ScopedCurrentDir> in;
  std::unique_ptr<TTarvelo> tarvelo;
};

// The window whole on the screen it is shown on, and the controls at their design size in
// each direction unless the window already fills the screen that way.
void ExpectOnScreen(QtMainWindow& window) {
  const QSize room = window.screen()->availableGeometry().size();
  EXPECT_LE(window.width(), room.width());
  EXPECT_LE(window.height(), room.height());
  const QSize central = window.centralWidget()->size();
  if (window.width() < room.width() - 8) {
    EXPECT_GE(central.width(), kDesignWidth);
  }
  if (window.height() < room.height() - 8) {
    EXPECT_GE(central.height(), kDesignHeight);
  }
}

}  // namespace

TEST(WindowRoom, TheFirstShowMakesRoomForTheControlsBesideBothDocks) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Started program;
  QtMainWindow& window = program.Window();
  ASSERT_NE(window.RegisterDock, nullptr);
  program.Show();
  ASSERT_TRUE(window.FlightDock->isVisible());
  ASSERT_TRUE(window.RegisterDock->isVisible());
  const QSize room = window.screen()->availableGeometry().size();
  const QSize central = window.centralWidget()->size();
  SCOPED_TRACE(testing::Message() << "screen " << room.width() << "x" << room.height()
                                  << ", window " << window.width() << "x" << window.height()
                                  << ", controls " << central.width() << "x" << central.height());
  RecordProperty("controls",
                 std::to_string(central.width()) + "x" + std::to_string(central.height()));
  RecordProperty("flight_view_height", window.FlightDock->height());
  RecordProperty("screen", std::to_string(room.width()) + "x" + std::to_string(room.height()));
  RecordProperty("window", std::to_string(window.width()) + "x" + std::to_string(window.height()));
  EXPECT_EQ(window.minimumSize(), QSize(kDesignWidth, kDesignHeight));
  ExpectOnScreen(window);
  if (room.width() >= 1280 && room.height() >= 1024) {
    // A desk's screen: everything side by side, each at a size to read.
    EXPECT_GE(central.width(), kDesignWidth);
    EXPECT_GE(central.height(), kDesignHeight);
    EXPECT_EQ(window.dockWidgetArea(window.RegisterDock), Qt::RightDockWidgetArea);
    EXPECT_TRUE(window.tabifiedDockWidgets(window.RegisterDock).isEmpty());
    EXPECT_GE(window.RegisterDock->width(), 400) << "state, id, names and files in sight";
    EXPECT_GE(window.FlightDock->height(), 200) << "the barogram and the map readable";
  } else {
    // A smaller screen: the controls keep their width, the register beside them when there
    // is room for both docks (a laptop's 1366 × 768), or else going behind the flight view as
    // a tab; what height they lack, the flight view has given up down to its least.
    EXPECT_GE(central.width(), kDesignWidth);
    const bool tabbed = window.tabifiedDockWidgets(window.FlightDock).contains(window.RegisterDock);
    if (!tabbed) {
      EXPECT_EQ(window.dockWidgetArea(window.RegisterDock), Qt::RightDockWidgetArea);
      EXPECT_GE(central.height(), kDesignHeight);
      EXPECT_GE(window.RegisterDock->width(), 400) << "state, id, names and files in sight";
    }
    if (central.height() < kDesignHeight) {
      EXPECT_LE(window.FlightDock->height(), window.FlightDock->minimumSizeHint().height() + 8);
    }
  }
  EXPECT_EQ(window.LeftPanel->width(), 189);
}

TEST(WindowRoom, ARememberedLayoutKeepsItsDocks) {
  QSettings("Tarvelo", "Tarvelo").clear();
  int rememberedWidth = 0;
  {
    Started program;
    QtMainWindow& window = program.Window();
    program.Show();
    // The official moves the register to the left and narrows it; the program ends.
    window.addDockWidget(Qt::LeftDockWidgetArea, window.RegisterDock);
    window.resizeDocks({window.RegisterDock}, {250}, Qt::Horizontal);
    QApplication::processEvents();
    rememberedWidth = window.RegisterDock->width();
    window.close();
  }
  Started program;
  QtMainWindow& window = program.Window();
  program.Show();
  EXPECT_EQ(window.dockWidgetArea(window.RegisterDock), Qt::LeftDockWidgetArea);
  EXPECT_TRUE(window.tabifiedDockWidgets(window.RegisterDock).isEmpty());
  EXPECT_EQ(window.RegisterDock->width(), rememberedWidth);
  ExpectOnScreen(window);
  QSettings("Tarvelo", "Tarvelo").clear();
}

// What the window says never takes room from the docks: a long status text (a stall) and the
// prompt for an unknown logger's competitor leave the register its width and its columns.
TEST(WindowRoom, TheDocksKeepTheirWidthWhateverTheControlsShow) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Started program;
  QtMainWindow& window = program.Window();
  program.Show();
  QApplication::processEvents();
  const int registerWidth = window.RegisterDock->width();
  const int controlsWidth = window.centralWidget()->width();
  const std::string stall =
      " Download stopped: no data from the logger for 5 seconds; press Force download to try "
      "again";
  window.SetText(TControl::InfoPanel, stall);
  window.ShowVerdict(TVerdict::vdFAILED, stall);
  window.SetText(TControl::CompetNo, "???");
  window.SetText(TControl::PilotNames, "????????????");
  window.SetReadOnly(TControl::CompetNo, false);
  window.SetReadOnly(TControl::PilotNames, false);
  QApplication::processEvents();
  window.layout()->activate();
  EXPECT_EQ(window.RegisterDock->width(), registerWidth);
  EXPECT_EQ(window.centralWidget()->width(), controlsWidth);
  EXPECT_EQ(window.InfoPanel->text().toStdString(), stall);
  QSettings("Tarvelo", "Tarvelo").clear();
}

// The title names the working folder after what the logic puts there.
TEST(WindowRoom, TheTitleNamesTheWorkingFolder) {
  Started program;
  QtMainWindow& window = program.Window();
  const QString folder = QDir::toNativeSeparators(QDir::currentPath());
  EXPECT_TRUE(window.windowTitle().startsWith("Tarvelo")) << window.windowTitle().toStdString();
  EXPECT_TRUE(window.windowTitle().endsWith(" \u2013 " + folder))
      << window.windowTitle().toStdString();
  // What the logic reads back is its own caption.
  EXPECT_EQ(window.Text(TControl::Caption).find(folder.toStdString()), std::string::npos);
  window.SetText(TControl::Caption, "Tarvelo on port /dev/ttyUSB0");
  EXPECT_EQ(window.windowTitle(), "Tarvelo on port /dev/ttyUSB0 \u2013 " + folder);
  EXPECT_EQ(window.Text(TControl::Caption), "Tarvelo on port /dev/ttyUSB0");
}

// The register follows the logger on the desk: its row is scrolled into sight when the logger
// is identified, and stays in sight when the register is worked out again.
TEST(WindowRoom, TheRegisterShowsTheRowOfTheLoggerOnTheDesk) {
  QSettings("Tarvelo", "Tarvelo").clear();
  std::string loggers;
  for (int n = 1; n <= 120; ++n)
    loggers += std::to_string(100000 + n) + "\t" +
               (n < 10    ? "00"
                : n < 100 ? "0"
                          : "") +
               std::to_string(n) + "\tPilot " + std::to_string(n) + "\r\n";
  Started program(loggers);
  QtMainWindow& window = program.Window();
  program.Show();
  window.RegisterPane->SetTask("01");
  window.RegisterPane->Refresh();
  ASSERT_TRUE(window.RegisterPane->WaitForRegister());
  QApplication::processEvents();
  QTableView& table = *window.RegisterPane->Table;
  const auto rowInSight = [&](const QString& serial) {
    const QModelIndexList found =
        table.model()->match(table.model()->index(0, QtRegisterModel::rcSERIAL), Qt::DisplayRole,
                             serial, 1, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    const QRect row = table.visualRect(found.first());
    return row.top() >= 0 && row.bottom() < table.viewport()->height();
  };
  ASSERT_FALSE(rowInSight("100118")) << "the test needs a row out of sight first";
  const int columns = table.horizontalScrollBar()->value();
  window.SetText(TControl::LoggerSN, "100118");
  QApplication::processEvents();
  EXPECT_TRUE(rowInSight("100118"));
  // Only up or down: the state, id and names stay where the official had them.
  EXPECT_EQ(table.horizontalScrollBar()->value(), columns);
  // Sorted anew, or rebuilt: still in sight.
  table.sortByColumn(QtRegisterModel::rcID, Qt::DescendingOrder);
  QApplication::processEvents();
  table.sortByColumn(QtRegisterModel::rcID, Qt::AscendingOrder);
  QApplication::processEvents();
  EXPECT_TRUE(rowInSight("100118"));
  QSettings("Tarvelo", "Tarvelo").clear();
}

// On every screen, a netbook's 1024 × 600 included, the whole window is on the screen and the
// register, brought to the front of its dock, shows at least 8 competitors, the controls
// keeping their design room beside it.
TEST(WindowRoom, TheRegisterShowsEightRowsOnEveryScreen) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Started program;
  QtMainWindow& window = program.Window();
  program.Show();
  window.RegisterDock->raise();
  QApplication::processEvents();
  const QRect room = window.screen()->availableGeometry();
  SCOPED_TRACE(testing::Message() << "screen " << room.width() << "x" << room.height());
  EXPECT_TRUE(room.contains(window.frameGeometry()));
  // A desk's screen is 1024 px wide at the least (the window alone takes 716).
  if (room.width() < 1024) GTEST_SKIP() << "narrower than any desk's screen";
  ASSERT_TRUE(window.RegisterDock->isVisible());
  const QTableView& table = *window.RegisterPane->Table;
  ASSERT_TRUE(table.isVisible());
  EXPECT_GE(table.viewport()->height() / table.verticalHeader()->defaultSectionSize(), 8)
      << "the register's table is " << table.viewport()->height() << " px high";
  EXPECT_GE(window.centralWidget()->width(), kDesignWidth);
  EXPECT_GE(window.centralWidget()->height(), kDesignHeight);
  QSettings("Tarvelo", "Tarvelo").clear();
}

// A window that opens partly off the screen (placed there by the window manager, or framed
// taller than reckoned) is brought back whole onto it once it has been framed.
TEST(WindowRoom, AWindowOpenedPartlyOffTheScreenComesBackOntoIt) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Started program;
  QtMainWindow& window = program.Window();
  const QRect room = window.screen()->availableGeometry();
  window.move(room.right() - 300, room.bottom() - 200);
  program.Show();
  ASSERT_FALSE(room.contains(window.frameGeometry())) << "the test needs a window off the screen";
  EXPECT_TRUE(QTest::qWaitFor([&] { return room.contains(window.frameGeometry()); }, 5000))
      << window.frameGeometry().x() << "," << window.frameGeometry().y();
  EXPECT_GE(window.width(), window.minimumWidth());
  QSettings("Tarvelo", "Tarvelo").clear();
}

// Five ports in the five states of an evening, the window filling the screen: every tile's
// words are whole (wrapped, or made shorter where even that cannot hold them), and the tiles
// share the strip's width. With TARVELO_GUIDE_SHOTS set to a folder, the strip is pictured
// there (port-states-WIDTH.png).
TEST(WindowRoom, EveryTilesWordsAreWholeInAWindowAsWideAsTheScreen) {
  QSettings("Tarvelo", "Tarvelo").clear();
  const QStringList more = {"/dev/null/1", "/dev/null/2", "/dev/null/3", "/dev/null/4"};
  Started program("123456\t042\tAnna Example\r\n", more);
  QtMainWindow& window = program.Window();
  program.Show();
  const QRect room = window.screen()->availableGeometry();
  window.setGeometry(room);
  QApplication::processEvents();
  // The states are the test's from here on: the ports' own (none can be opened) no longer
  // reach the strip.
  window.Desk().onTilesChanged = nullptr;
  window.PortTiles->SetTiles(FiveEveningPorts());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.PortTiles->isVisible(); }, 5000));
  QApplication::processEvents();
  SCOPED_TRACE(testing::Message() << "window " << window.width() << "x" << window.height()
                                  << ", strip " << window.PortTiles->width());
  ASSERT_EQ(window.PortTiles->Count(), 5);
  const QWidget* viewport = window.PortTiles->Scroll->viewport();
  int tilesWidth = 0;
  for (int i = 0; i < 5; ++i) {
    const QtPortTileButton* tile = window.PortTiles->Tile(i);
    SCOPED_TRACE(tile->Shown().port.toStdString());
    const QFontMetrics plain(tile->font());
    QFont boldFont = tile->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    QStringList drawn;
    for (const QtPortTileButton::TLine& line : tile->Lines()) {
      EXPECT_FALSE(line.elided) << line.text.toStdString();
      EXPECT_LE((line.bold ? bold : plain).horizontalAdvance(line.text), tile->TextWidth())
          << line.text.toStdString();
      drawn << line.text;
    }
    // The words, whole or in one of their shorter forms, are the tile's last lines.
    const QtPortTileButton::TShown& shown = tile->Shown();
    const QStringList forms = QStringList{shown.words} + shown.shorter;
    EXPECT_TRUE(std::any_of(forms.begin(), forms.end(), [&](const QString& form) {
      return drawn.join(QLatin1Char(' ')).endsWith(form);
    })) << drawn.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tile->toolTip().contains(shown.words));
    tilesWidth += tile->width();
  }
  // They share the strip: it scrolls only where five at their least do not fit, and only the
  // room five at their broadest leave is empty.
  const int least = 5 * QtPortTileButton::kMinWidthPx + 4 * 6;
  EXPECT_EQ(window.PortTiles->Scroll->horizontalScrollBar()->isVisible(),
            viewport->width() < least);
  if (viewport->width() >= least) {
    EXPECT_GE(tilesWidth, std::min(viewport->width() - 4 * 6, 5 * QtPortTileButton::kMaxWidthPx));
  }

  if (const char* shots = std::getenv("TARVELO_GUIDE_SHOTS"); shots && *shots) {
    const QString file = QDir(QString::fromLocal8Bit(shots))
                             .filePath(QStringLiteral("port-states-%1.png").arg(window.width()));
    EXPECT_TRUE(window.PortTiles->grab().save(file, "PNG")) << file.toStdString();
  }
  QSettings("Tarvelo", "Tarvelo").clear();
}

namespace {

// Where the columns of `table` stand in its viewport: each section whole in sight, or brought
// whole into sight by the table's scroll bar, itself in the window's sight.
void ExpectColumnsReachable(const QTableView& table, const QWidget& window, bool inSight) {
  const QHeaderView& header = *table.horizontalHeader();
  const QScrollBar& bar = *table.horizontalScrollBar();
  const int seen = table.viewport()->width();
  for (int c = 0; c < header.count(); ++c) {
    if (header.isSectionHidden(c)) continue;
    SCOPED_TRACE(table.model()->headerData(c, Qt::Horizontal).toString().toStdString());
    const int left = header.sectionPosition(c);
    const int right = left + header.sectionSize(c);
    EXPECT_GE(header.sectionSize(c), 20);
    if (inSight) {
      EXPECT_LE(right, seen) << "the section ends at " << right << " of " << seen;
      continue;
    }
    // Within sight at some position of the bar: its start, or once scrolled to its end.
    const bool atStart = right <= seen;
    // The least scroll that shows it whole (or, broader than the view, from its start).
    const int scroll = std::min(right - seen, left);
    const bool byBar = bar.isVisible() && scroll <= bar.maximum();
    EXPECT_TRUE(atStart || byBar) << right << " of " << seen << ", the bar to " << bar.maximum();
  }
  if (bar.isVisible()) {
    // In sight, if only in part (beside a register narrower than its own controls, the pane
    // scrolls sideways too).
    const QRect barInWindow(bar.mapTo(&window, QPoint(0, 0)), bar.size());
    EXPECT_TRUE(window.rect().intersects(barInWindow)) << "the scroll bar out of the window";
    EXPECT_FALSE(bar.visibleRegion().isEmpty()) << "the scroll bar hidden";
  }
}

}  // namespace

// The docks' columns at the screen's size: the register's and the Imports' (its Competitor and
// Result) all in sight on a laptop's 1366 × 768 and wider, and reachable by the scroll bar on
// a netbook's 1024 × 600.
TEST(WindowRoom, TheDocksColumnsFitOrAreReachable) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Started program;
  QtMainWindow& window = program.Window();
  program.Show();
  const QRect room = window.screen()->availableGeometry();
  if (room.width() < 1024) GTEST_SKIP() << "narrower than any desk's screen";
  program.tarvelo->Importer().ShowImports();
  window.RegisterDock->raise();
  QApplication::processEvents();
  QTest::qWait(50);
  const bool wide = room.width() >= 1366;
  SCOPED_TRACE(testing::Message() << "screen " << room.width() << "x" << room.height());
  {
    SCOPED_TRACE("register");
    ExpectColumnsReachable(*window.RegisterPane->Table, window, false);
  }
  {
    SCOPED_TRACE("imports");
    ExpectColumnsReachable(*program.tarvelo->Importer().ImportPane, window, wide);
  }
  QSettings("Tarvelo", "Tarvelo").clear();
}
