#include "window/QtStartup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "adapters/QtSerialPort.h"
#include "adapters/QtText.h"
#include "adapters/SignalPipe.h"
#include "dialogs/CompetitorDlg.h"
#include "dialogs/CompetitorsDlg.h"
#include "dialogs/SerialNumbersDlg.h"
#include "dialogs/TaskWindowsDlg.h"
#include "lists/CompetitorList.h"
#include "views/FlightView.h"
#include "views/QtPortTiles.h"
#include "window/QtImport.h"
#include "window/QtRoute.h"
#include "window/QtScreenshots.h"

const char kUsage[] =
    "Usage: tarvelo [options] [FILE.igc...]\n"
    "Downloads the track of a GPS flight logger on a serial port and saves the parts that\n"
    "belong to competition tasks as IGC files. IGC files of other instruments are saved for\n"
    "the task chosen when dropped on the window, chosen with File > Import..., copied into\n"
    "the folder inbox/ of the working directory, or found on a drive plugged in.\n"
    "\n"
    "Without arguments it first asks for the working directory, which holds tasks.tsv,\n"
    "loggers.tsv and the IGC files; with any argument the current directory is used as it is.\n"
    "An IGC file named is shown in the flight view and offered for import for the task\n"
    "chosen. An option it does not know is named on standard error and not used.\n"
    "\n"
    "  --port NAME        select this serial port (a device path such as /dev/ttyUSB0, or a\n"
    "                     pseudo-terminal), listed even when the system does not list it;\n"
    "                     given again, each port is watched and downloaded beside the others\n"
    "  --screenshot DIR   write PNG pictures of the windows into DIR and leave\n"
    "  --help             this text\n";

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine result;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    auto value = [&](QString& into) {
      const qsizetype equals = argument.indexOf(QLatin1Char('='));
      if (equals >= 0) {
        into = argument.mid(equals + 1);
      } else if (i + 1 < arguments.size()) {
        into = arguments[++i];
      } else {
        result.outcome = TCommandLine::kError;
        result.message = "tarvelo: " + argument.toStdString() + " needs a value";
        return false;
      }
      if (into.isEmpty()) {
        result.outcome = TCommandLine::kError;
        result.message = "tarvelo: " + argument.toStdString() + " needs a value";
        return false;
      }
      return true;
    };
    const QString name = argument.section(QLatin1Char('='), 0, 0);
    if (argument == "--help" || argument == "-h") {
      result.outcome = TCommandLine::kHelp;
      return result;
    } else if (name == "--port") {
      QString port;
      if (!value(port)) return result;
      if (result.options.port.isEmpty()) {
        result.options.port = port;
      } else if (port != result.options.port && !result.options.morePorts.contains(port)) {
        result.options.morePorts.append(port);  // a port named twice is watched once
      }
    } else if (name == "--screenshot") {
      if (!value(result.options.screenshotDir)) return result;
    } else if (argument.startsWith(QLatin1Char('-')) && argument != "-") {
      // Any argument skips the choice of folder and is otherwise not used: a launcher's flag
      // does not stop the program.
      result.notUsed.push_back("tarvelo: unknown option " + argument.toStdString() + ", not used");
    } else if (argument.endsWith(QLatin1String(".igc"), Qt::CaseInsensitive)) {
      result.options.files.append(QFileInfo(argument).absoluteFilePath());
    }
    // Any other argument is accepted and not used: it only skips the choice of folder.
  }
  return result;
}

TTarvelo::TTarvelo(const TStartOptions& options, std::unique_ptr<ISerialPort> port,
                   QtMainWindow::FolderChooser chooseFolder, IDialogMessages* messages) {
  window_ = std::make_unique<QtMainWindow>(
      options.port.isEmpty() ? DefaultPortName() : options.port, std::move(port));
  window_->chooseFolder = std::move(chooseFolder);
  window_->messages = messages;
  for (const QString& more : options.morePorts) window_->AddPort(more);
  window_->Desk().SetFolder(
      FilePath(options.folder.isEmpty() ? QDir::currentPath() : options.folder));
  window_->Create(options.hasArguments);

  // The editors read their files from the working folder just settled.
  const std::filesystem::path folder = window_->Desk().Folder();
  QtMainWindow* window = window_.get();
  tasks_ = std::make_unique<TTaskWindowsDlg>(
      window,
      [window](const std::vector<std::string>& tasks) { window->Desk().UpdateTaskList(tasks); },
      messages, folder);
  window_->Desk().SetTaskList(&tasks_->List());
  // The first fill of the task list came before its lookups were attached.
  window_->Desk().WindowTaskChange();
  loggers_ = std::make_unique<TSerialNumbersDlg>(window, messages, folder);
  window_->Desk().SetLoggerList(&loggers_->List());

  window_->AddRegisterPane(FileText(folder));
  // A save that raises warnings asks first, in the editors' message boxes.
  warningBoxes_ = std::make_unique<TMessageBoxes>(window);
  IDialogMessages* ask = messages ? messages : warningBoxes_.get();
  window_->confirmWarnings = [ask, window](const std::vector<std::string>& warnings) {
    std::string text = "The flight of " + window->FlightAskedAbout() + " raises warnings:\n";
    for (const std::string& warning : warnings) text += "\n- " + warning;
    return ask->Confirm(text + "\n\nSave it all the same?");
  };
  window_->confirmIncomplete = [ask, window](const std::string& missing,
                                             const std::vector<std::string>& warnings) {
    std::string text = "The flight of " + window->FlightAskedAbout() +
                       " is incomplete: its download did not end whole (" + missing +
                       "). The file will say so.";
    if (!warnings.empty()) text += "\n\nIt also raises warnings:\n";
    for (const std::string& warning : warnings) text += "\n- " + warning;
    return ask->Confirm(text + "\n\nSave the incomplete flight all the same?");
  };

  window_->showTaskWindows = [this] { tasks_->ShowDialog(); };
  window_->showSerialNumbers = [this] { loggers_->ShowDialog(); };
  window_->askCompetitor = [this, folder](const TCompetitorEntry& proposal) {
    // A listed id fills its names: competitors.tsv first, then the loggers' rows.
    const auto namesOf = [this, folder](const std::string& id) -> std::optional<std::string> {
      TCompetitorList competitors;
      competitors.LoadCompetitors(nullptr, folder / TCompetitorList::kFileName);
      const std::vector<TRosterEntry> roster = CompetitorRoster(competitors, loggers_->List());
      if (const TRosterEntry* entry = FindRosterId(roster, id)) return entry->names;
      return std::nullopt;
    };
    return AskCompetitor(window_.get(), proposal, loggers_->List().encoding, namesOf);
  };
  window_->namesInUtf8 = [this] { return loggers_->List().encoding == TListEncoding::kUtf8; };
  window_->PortTiles->namesInUtf8 = window_->namesInUtf8;
  window_->addLogger = [this](const TCompetitorEntry& entry) {
    return loggers_->AddLogger({entry.serialNumber, entry.id, entry.names});
  };
  importer_ =
      std::make_unique<QtImporter>(*window_, tasks_->List(), loggers_->List(), FileText(folder));
  routes_ = new QtRouteDesk(*window_, folder);
  if (messages) {
    // A scripted desk answers yes or no: yes takes the one candidate, and a choice between
    // several goes to the competitor prompt.
    importer_->chooseCompetitor = [messages](const QString& question, const QStringList& choices) {
      if (choices.size() != 1) return QtImporter::kSomeoneElse;
      return messages->Confirm(TextBytes(question)) ? 0 : QtImporter::kNobody;
    };
  }
  // Who flies, beside the other two lists: File > Competitors... after File > Import...
  competitors_ = std::make_unique<TCompetitorsDlg>(window_.get(), messages, folder);
  if (auto* fileMenu = qobject_cast<QMenu*>(importer_->ImportAction->parent())) {
    CompetitorsAction = fileMenu->addAction(QStringLiteral("&Competitors..."));
    CompetitorsAction->setObjectName(QStringLiteral("CompetitorsAction"));
    CompetitorsAction->setToolTip(
        QStringLiteral("Who flies: competitors.tsv, counted by the register and the imports"));
    QObject::connect(CompetitorsAction, &QAction::triggered, window_.get(),
                     [this] { competitors_->ShowDialog(); });
  }
}

void TTarvelo::OpenFiles(const QStringList& files) {
  QStringList readable;
  for (const QString& file : files) {
    const QFileInfo info(file);
    if (!info.isFile()) {
      window_->AppendLog("Import: " + TextBytes(file) + " given at start is not there");
      continue;
    }
    readable.append(info.absoluteFilePath());
  }
  if (readable.isEmpty()) return;
  // The first in the flight view, judged against the task's window when one is chosen.
  const std::optional<std::pair<int32_t, int32_t>> window = window_->Logic().TaskWindowTimes();
  window_->ShowFlightFile(
      readable.first(),
      window ? std::optional<TTimeRange>(TTimeRange{window->first, window->second}) : std::nullopt);
  offered_ += readable;
  OfferFiles();
  if (offered_.isEmpty()) return;
  // No task chosen yet: offered as soon as one is.
  window_->AppendLog(
      "Import: " + std::to_string(offered_.size()) +
      (offered_.size() == 1 ? " file given at start waits" : " files given at start wait") +
      " until a task is chosen on the Task window page");
  QObject::connect(window_->WindowTask, &QComboBox::currentTextChanged, window_.get(),
                   [this] { QTimer::singleShot(0, window_.get(), [this] { OfferFiles(); }); });
}

void TTarvelo::OfferFiles() {
  if (offered_.isEmpty()) return;
  // A task whose window can be read: the import would refuse the files for any other.
  if (!window_->Logic().TaskWindowTimes()) return;
  const std::string task = window_->Text(TControl::WindowTask);
  const QStringList files = std::exchange(offered_, {});
  QString names;
  for (const QString& file : files) names += "\n" + QFileInfo(file).fileName();
  const QString question = "Import for task " + QtText(task) +
                           ", as a file dropped on the "
                           "window?" +
                           names;
  const bool yes =
      offerImport ? offerImport(question)
                  : QMessageBox::question(window_.get(), QApplication::applicationDisplayName(),
                                          question) == QMessageBox::Yes;
  if (yes) importer_->Import(files, ogMENU);
}

TTarvelo::~TTarvelo() {
  importer_.reset();
  window_->showTaskWindows = nullptr;
  window_->showSerialNumbers = nullptr;
  window_->askCompetitor = nullptr;
  window_->addLogger = nullptr;
  window_->namesInUtf8 = nullptr;
  window_->PortTiles->namesInUtf8 = nullptr;
  window_->confirmWarnings = nullptr;
  window_->confirmIncomplete = nullptr;
  window_->Desk().SetTaskList(nullptr);
  window_->Desk().SetLoggerList(nullptr);
  competitors_.reset();
  loggers_.reset();
  tasks_.reset();
  window_.reset();
}

namespace {

// The cancel is given this long to cross the line and be read (16 bytes take 33 ms at
// 4800 bit/s) before the port closes.
constexpr int kCancelLingerMs = 300;

// SIGINT, SIGTERM or SIGHUP (a desktop's log-out, `kill`, a closed terminal): the program ends
// as the official's close ends it, after the transfer under way has been cancelled, so that
// the logger stops sending, nothing partial is written and the port is closed (a port left
// open leaves its lock file behind).
void EndOnSignal(QtMainWindow& window) {
  TPortDesk& desk = window.Desk();
  const bool cancelled = desk.CancelForExit();  // on every port
  for (size_t i = 0; i < desk.Count(); ++i) {
    ISerialPort& port = desk.Port(i);
    port.OnRxChar = nullptr;  // what the loggers still send is not read
    if (auto* serial = dynamic_cast<QtSerialPort*>(&port);
        serial && serial->Device().bytesToWrite() > 0)
      serial->Device().waitForBytesWritten(1000);
  }
  // A dialog open over the window (a question, the competitor prompt) is answered "no".
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (!modal->close()) break;
  }
  QTimer::singleShot(cancelled ? kCancelLingerMs : 0, &window, [&window] { window.close(); });
}

// The arguments without the toolkit's own options (which QApplication takes for itself), so
// that ours can be judged before the toolkit starts and needs a display.
QStringList WithoutToolkitOptions(int argc, char** argv) {
  static const char* const withValue[] = {"platform",
                                          "platformpluginpath",
                                          "platformtheme",
                                          "plugin",
                                          "qwindowgeometry",
                                          "qwindowicon",
                                          "qwindowtitle",
                                          "session",
                                          "style",
                                          "stylesheet",
                                          "display",
                                          "geometry",
                                          "name",
                                          "title",
                                          "visual",
                                          "ncols",
                                          "cmap",
                                          "qmljsdebugger"};
  static const char* const plain[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  QStringList arguments;
  for (int i = 1; i < argc; ++i) {
    const char* name = argv[i];
    if (name[0] == '-') name += (name[1] == '-') ? 2 : 1;
    const std::string option = std::string(name).substr(0, std::string(name).find('='));
    bool toolkit = false;
    if (argv[i][0] == '-' && std::strcmp(argv[i], "--port") != 0) {
      for (const char* known : withValue) {
        if (option == known) {
          toolkit = true;
          if (std::strchr(argv[i], '=') == nullptr && i + 1 < argc) ++i;
        }
      }
      for (const char* known : plain) toolkit = toolkit || option == known;
    }
    if (!toolkit) arguments << QString::fromLocal8Bit(argv[i]);
  }
  return arguments;
}

}  // namespace

int TarveloMain(int argc, char** argv) {
  // Help and unknown options are answered before the toolkit starts, so that they need no
  // display.
  {
    const TCommandLine early = ParseCommandLine(WithoutToolkitOptions(argc, argv));
    if (early.outcome == TCommandLine::kHelp) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (early.outcome == TCommandLine::kError) {
      std::fprintf(stderr, "%s\n\n%s", early.message.c_str(), kUsage);
      return 2;
    }
  }
  const bool hasArguments = argc > 1;
  TSignalPipe::IgnoreWriteSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvelo"));
  QApplication::setOrganizationName(
      QStringLiteral("Tarvelo"));  // where the editors remember their place
  // The windows were laid out for a small desktop font.
  QFont font = QApplication::font();
  font.setPixelSize(11);
  QApplication::setFont(font);

  TCommandLine commandLine = ParseCommandLine(QApplication::arguments().mid(1));
  if (commandLine.outcome == TCommandLine::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (commandLine.outcome == TCommandLine::kError) {
    std::fprintf(stderr, "%s\n\n%s", commandLine.message.c_str(), kUsage);
    return 2;
  }
  for (const std::string& line : commandLine.notUsed) std::fprintf(stderr, "%s\n", line.c_str());
  commandLine.options.hasArguments = hasArguments;

  int status = 0;
  try {
    // Caught from the start: the window opens its port and downloads while a start-up message
    // (a list that cannot be read) still waits for OK, and a signal then must not kill the
    // program with the transfer under way and the port's lock file left behind.
    TSignalPipe signalPipe;
    QtMainWindow* made = nullptr;
    QTimer answerStartupMessages;
    answerStartupMessages.setInterval(20);
    QObject::connect(&answerStartupMessages, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    signalPipe.onSignal = [&made, &status, &answerStartupMessages](int number) {
      if (status != 0) return;  // already ending
      status = TSignalPipe::ExitStatus(number);
      if (made) {
        EndOnSignal(*made);
      } else {
        // Still starting: each start-up message is answered, and the window ends as soon as
        // it is made.
        answerStartupMessages.start();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      }
    };
    TTarvelo tarvelo(commandLine.options);
    answerStartupMessages.stop();
    if (!commandLine.options.screenshotDir.isEmpty())
      return TakeScreenshots(tarvelo, commandLine.options.screenshotDir) ? 0 : 1;
    QtMainWindow& window = tarvelo.MainWindow();
    QObject::connect(&window, &QtMainWindow::Closed, &app, &QApplication::quit);
    made = &window;
    if (status != 0) {
      EndOnSignal(window);
    } else {
      window.show();
      tarvelo.OpenFiles(commandLine.options.files);
    }
    QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                          QString::fromLocal8Bit(error.what()));
  }
  // Ended by a signal: the shell's status of it (130, 143, 129); otherwise 0.
  return status;
}
