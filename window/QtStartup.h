// The program's start-up: the command line, then the three windows in their order.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/QtMainWindow.h"

class IDialogMessages;
class TSerialNumbersDlg;
class TCompetitorsDlg;
class QAction;
class TTaskWindowsDlg;
class QtImporter;
class QtRouteDesk;

struct TStartOptions {
  bool hasArguments = false;  // any argument at all: the working directory is not asked for
  QString port;               // --port: the port to select; empty: the default one
  QStringList morePorts;      // --port given again: ports watched beside the first
  QString screenshotDir;      // --screenshot: write pictures of the windows there and leave
  QStringList files;          // IGC files named (as a launcher passes them): shown and offered
  // The folder the program starts in: the working folder with arguments, where the folder
  // chooser starts without (empty: the current directory).
  QString folder;
};

struct TCommandLine {
  enum Outcome { kRun, kHelp, kError } outcome = kRun;
  TStartOptions options;
  std::string message;  // why the command line was refused
  // What was given and is not used, one line each for standard error ("tarvelo: unknown
  // option --colour, not used"): any argument only skips the choice of folder.
  std::vector<std::string> notUsed;
};

// `arguments` without the program's name (and without the toolkit's own options).
TCommandLine ParseCommandLine(const QStringList& arguments);
extern const char kUsage[];

// The three windows of the program, created in this order: the main window (its port opened
// and the working directory settled), the task windows editor (it reads tasks.tsv and fills
// the main window's task list), the logger list editor (it reads loggers.tsv). Each is given
// the working folder; the process's current directory is not changed. Nothing is shown yet.
class TTarvelo {
 public:
  // `port`: the serial port (null: a QtSerialPort); `chooseFolder`: replaces Qt's directory
  // dialog; `messages`: answers the editors' message boxes (null: real boxes).
  explicit TTarvelo(const TStartOptions& options, std::unique_ptr<ISerialPort> port = nullptr,
                    QtMainWindow::FolderChooser chooseFolder = {},
                    IDialogMessages* messages = nullptr);
  ~TTarvelo();
  TTarvelo(const TTarvelo&) = delete;
  TTarvelo& operator=(const TTarvelo&) = delete;

  QtMainWindow& MainWindow() { return *window_; }
  TTaskWindowsDlg& TaskWindows() { return *tasks_; }
  TSerialNumbersDlg& SerialNumbers() { return *loggers_; }
  TCompetitorsDlg& Competitors() { return *competitors_; }
  QAction* CompetitorsAction = nullptr;  // File > Competitors...
  // The ways in for files of other instruments (drop, File > Import..., inbox/, drives).
  QtImporter& Importer() { return *importer_; }
  QtRouteDesk& Routes() { return *routes_; }

  // IGC files given to the program (a file manager's "Open with"): the first is shown in the
  // flight view, and all are offered for import for the task chosen, at once when one is
  // chosen, else once one is.
  void OpenFiles(const QStringList& files);
  // The offer, replaced by tests: true imports them (null: a question box).
  std::function<bool(const QString& question)> offerImport;

 private:
  std::unique_ptr<QtMainWindow> window_;
  std::unique_ptr<TTaskWindowsDlg> tasks_;
  std::unique_ptr<TSerialNumbersDlg> loggers_;
  std::unique_ptr<TCompetitorsDlg> competitors_;
  std::unique_ptr<QtImporter> importer_;
  QtRouteDesk* routes_ = nullptr;                  // the window's child
  std::unique_ptr<IDialogMessages> warningBoxes_;  // the question before a save with warnings
  QStringList offered_;  // files given to the program, offered once a task is chosen

  void OfferFiles();
};

// The program: start-up, event loop, exit code.
int TarveloMain(int argc, char** argv);
