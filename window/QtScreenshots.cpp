#include "window/QtScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "adapters/QtText.h"
#include "desk/Inbox.h"
#include "dialogs/DriveOfferDlg.h"
#include "dialogs/SerialNumbersDlg.h"
#include "dialogs/TaskWindowsDlg.h"
#include "views/RegisterPane.h"
#include "window/QtImport.h"
#include "window/QtStartup.h"

namespace {

bool Shoot(QWidget& widget, const QString& file) {
  widget.show();
  widget.raise();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const bool saved = widget.grab().save(file, "PNG");
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
               file.toLocal8Bit().constData());
  return saved;
}

// Windows as they stand on the screen together, taken from the screen itself (a display that
// cannot be read gives nothing, and no file).
bool ShootTogether(const std::vector<QWidget*>& widgets, const QString& file) {
  QRect area;
  for (QWidget* widget : widgets) {
    widget->show();
    widget->raise();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    area = area.united(widget->frameGeometry());
  }
  QScreen* screen = widgets.empty() ? nullptr : widgets.front()->screen();
  const QPixmap shot =
      screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()) : QPixmap();
  const bool saved = !shot.isNull() && shot.save(file, "PNG");
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
               file.toLocal8Bit().constData());
  return saved;
}

// The transfer banner in each of its looks, one under the other, at the width it has in the
// window without docks: the guide's table of verdicts in colour.
bool ShootVerdicts(const QString& file) {
  QWidget sheet;
  auto* column = new QVBoxLayout(&sheet);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(4);
  const auto add = [&] {
    auto* banner = new QtTransferBanner(&sheet);
    column->addWidget(banner);
    return banner;
  };
  TTransferProgress progress;
  progress.phase = TTransferProgress::tpTRACK;
  progress.points = 12345;
  progress.bytes = 222210;
  progress.elapsedSeconds = 59.3;
  add()->ShowProgress(progress);
  const std::pair<TVerdict, const char*> verdicts[] = {
      {TVerdict::vdCOMPLETE, " Download complete. You may save track..."},
      {TVerdict::vdNOTSAVED,
       " Download complete, not saved automatically: a fix every 5 s (every 1 s expected)"},
      {TVerdict::vdINCOMPLETE,
       " Download incomplete: 256 track points missing; it is downloaded again when it answers"},
      {TVerdict::vdFAILED,
       " Download stopped: no data from the logger for 5 seconds; it is downloaded again when it "
       "answers"},
      {TVerdict::vdCANCELLED, " Download cancelled"},
  };
  for (const auto& [verdict, text] : verdicts) add()->ShowVerdict(verdict, text);
  column->addStretch(1);
  sheet.resize(535, column->totalHeightForWidth(535));
  return Shoot(sheet, file);
}

// The question when a drive holding flights is plugged in, on flights of the task's day.
bool ShootDriveOffer(QWidget& window, const QString& file) {
  const char* const pilots[] = {"Femke Wolk", "Gino Ala", "Hana Vlek"};
  const char* const files[] = {"2004-07-15-XCT-ABC-01.igc", "2004-07-15-XCT-ABC-02.igc",
                               "2004-07-15-XCT-ABC-03.igc"};
  std::vector<TDriveFlight> flights;
  for (size_t i = 0; i < 3; ++i) {
    TDriveFlight flight;
    flight.file = std::filesystem::path("/media/desk/VARIO/Flights") / files[i];
    flight.date = TIgcDate{2004, 7, 15};
    flight.pilot = pilots[i];
    flight.readable = true;
    flights.push_back(flight);
  }
  TDriveOfferDlg offer(&window, QStringLiteral("VARIO"),
                       QStringLiteral("42 other IGC files on the drive, not of 2004/07/15 (task "
                                      "01), are not offered."),
                       flights);
  offer.setModal(false);
  return Shoot(offer, file);
}

// Runs the event loop until the download on the port has ended (`limitMs` at most), or until
// it is plain that none begins: no logger identified within `startMs`.
void WaitForDownload(QtMainWindow& window, int startMs, int limitMs) {
  QEventLoop loop;
  QTimer look;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    const TDownloadState state = window.Logic().State();
    const bool begun = state != stIDLE && state != stIDREQ;
    if (state == stDONE || (!begun && clock.elapsed() > startMs)) loop.quit();
  });
  look.start(100);
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

bool TakeScreenshots(TTarvelo& tarvelo, const QString& dir) {
  QDir().mkpath(dir);
  const QDir into(dir);
  QtMainWindow& window = tarvelo.MainWindow();
  QtImporter& importer = tarvelo.Importer();
  // No question waits for an answer while the pictures are taken: a file of the inbox whose
  // competitor the list does not give is refused.
  importer.chooseCompetitor = [](const QString&, const QStringList&) {
    return QtImporter::kNobody;
  };
  window.askCompetitor = [](const TCompetitorEntry&) { return std::nullopt; };
  const bool inboxFiles =
      !InboxFiles(QFile::encodeName(importer.InboxPath()).toStdString()).empty();
  // The window as it opens on this screen, with the download of the logger on the port (if
  // one answers) and the first task of the list chosen.
  if (window.Port().Connected()) WaitForDownload(window, 10000, 300000);
  if (window.WindowTask->count() > 0) {
    window.WindowTask->setEditText(window.WindowTask->itemText(0));
    window.Logic().WindowTaskChange();
  }
  if (window.RegisterPane) {
    window.RegisterPane->Refresh();
    window.RegisterPane->WaitForRegister();
  }
  window.show();
  if (window.RegisterDock) window.RegisterDock->raise();  // in front of a shared dock
  bool ok = Shoot(window, into.filePath("opened.png"));
  const QSize opened = window.size();
  // The window as designed first, without its docks; the docks after.
  window.FlightDock->hide();
  if (window.RegisterDock) window.RegisterDock->hide();
  window.resize(window.minimumSize());
  ok = Shoot(window, into.filePath("main-window.png")) && ok;
  tarvelo.TaskWindows().ShowDialog();
  ok = Shoot(tarvelo.TaskWindows(), into.filePath("task-windows.png")) && ok;
  tarvelo.TaskWindows().hide();
  tarvelo.SerialNumbers().ShowDialog();
  ok = Shoot(tarvelo.SerialNumbers(), into.filePath("logger-list.png")) && ok;
  tarvelo.SerialNumbers().hide();
  // Both editors as they open: side by side, sized to the screen.
  ok = ShootTogether({&tarvelo.TaskWindows(), &tarvelo.SerialNumbers()},
                     into.filePath("editors.png")) &&
       ok;
  tarvelo.TaskWindows().hide();
  tarvelo.SerialNumbers().hide();
  ok = ShootVerdicts(into.filePath("verdicts.png")) && ok;

  // With a logger on the port, the flight view once its download has ended: the first task
  // of the list and the second segment chosen, so that both show.
  if (window.Port().Connected()) {
    WaitForDownload(window, 10000, 300000);
    if (window.WindowTask->count() > 0) {
      window.WindowTask->setEditText(window.WindowTask->itemText(0));
      window.Logic().WindowTaskChange();
    }
    if (window.SegmentsGrid->rowCount() >= 2) {
      window.SegmentsGrid->selectRow(1);
      window.Logic().SegmentsGridMouseUp(2, 2);
    }
  }
  window.FlightDock->show();
  window.resize(window.minimumWidth(), opened.height());
  ok = Shoot(window, into.filePath("flight-view.png")) && ok;
  window.FlightDock->hide();
  if (window.RegisterDock && !tarvelo.TaskWindows().List().TaskNumbers().empty()) {
    window.WindowTask->setEditText(QtText(tarvelo.TaskWindows().List().TaskNumbers().front()));
    window.Logic().WindowTaskChange();
    window.ShowRegisterBeside(QSize(1600, 760));
    window.RegisterPane->Refresh();
    window.RegisterPane->WaitForRegister();
    ok = Shoot(window, into.filePath("register.png")) && ok;
    window.RegisterPane->MissingOnly->setChecked(true);
    window.RegisterPane->Table->scrollToTop();
    ok = Shoot(window, into.filePath("register-missing.png")) && ok;
    window.RegisterPane->MissingOnly->setChecked(false);
  }

  // Files of other instruments: the offer of a drive's flights, and the window once the files
  // copied into inbox/ have been taken.
  ok = ShootDriveOffer(window, into.filePath("drive-offer.png")) && ok;
  if (inboxFiles) {
    importer.LookAtInbox();
    importer.LookAtInbox();  // found unchanged: whole
    QElapsedTimer clock;
    clock.start();
    while (!importer.Idle() && clock.elapsed() < 60000) QApplication::processEvents();
    window.FlightDock->hide();
    if (window.RegisterDock) {
      window.ShowRegisterBeside(QSize(1400, 760));
      window.RegisterPane->Refresh();
      window.RegisterPane->WaitForRegister();
    }
    importer.ShowImports();
    window.resizeDocks({importer.ImportDock}, {150}, Qt::Vertical);
    ok = Shoot(window, into.filePath("imports.png")) && ok;
  }
  return ok;
}
