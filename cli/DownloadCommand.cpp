// tarvelo-cli download: a scripted desk, a kiosk or a test rig downloads a logger without a
// window, and must be able to tell from the exit status alone whether the whole flight is
// safe. The download is the window's own: the same TMainForm with the same port and timer
// adapters, driven by a Qt Core event loop, with a view that keeps texts instead of drawing
// them. What the window shows in InfoPanel goes to standard error as the progress; the
// result goes to standard output.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "adapters/QtSerialPort.h"
#include "adapters/SignalPipe.h"
#include "adapters/QtTimer.h"
#include "cli/CliCommand.h"
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/DownloadResult.h"
#include "desk/Checks.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "logdata/Logdata.h"
#include "mainform/MainForm.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

const char kDownloadUsage[] =
    "Usage: tarvelo-cli download --port PORT [options]\n"
    "Downloads the logger on PORT as the window does (the same commands, line speeds, checks\n"
    "and readings again) and writes the whole flight to its automatic IGC file.\n"
    "\n"
    "  --port PORT     the serial port: a device path such as /dev/ttyUSB0, or a\n"
    "                  pseudo-terminal; one that is not there yet (an adapter\n"
    "                  plugged in later) is tried every second, up to --timeout\n"
    "  --dir DIR       the working folder, which holds loggers.tsv, tasks.tsv and the IGC\n"
    "                  files (default: the current folder)\n"
    "  --task N        also save task N's window as the Task window's Save does: the\n"
    "                  competitor from loggers.tsv, the window from tasks.tsv; refused for a\n"
    "                  logger not in the list and for a window without track points;\n"
    "                  saved whatever the checks raise (the window's Save asks first)\n"
    "  --timeout S     seconds to wait for the port to appear, for a logger to answer,\n"
    "                  and for one that fell silent or failed to be read again\n"
    "                  (default 60)\n"
    "  --format F      the result on standard output: text (default) or json\n"
    "  --quiet         no progress on standard error\n"
    "  --verbose       the download's log lines on standard error as well\n"
    "  --help          this text\n"
    "\n"
    "The result names the checks' warnings (gap, too-few-fixes, interval, ...) of the\n"
    "flight, against the task's window with --task, and of the range saved; they do not\n"
    "change the exit status. In JSON: \"warnings\" (the names) and \"messages\" (them in\n"
    "words, and why the run fell short).\n"
    "\n"
    "Exit status:\n"
    "  0    the whole flight was written (and saved, with --task)\n"
    "  2    the command line is wrong\n"
    "  3    the port cannot be opened (the message gives the system's reason), or\n"
    "       did not appear within the timeout\n"
    "  4    no logger answered within the timeout\n"
    "  5    the download is incomplete: the automatic file holds what was verified\n"
    "  6    a file could not be written\n"
    "  7    --task was given but nothing was saved (the message says why)\n"
    "  129  hung up (SIGHUP: the terminal or the SSH link closed): the transfer was\n"
    "       cancelled, nothing half-written\n"
    "  130  interrupted (SIGINT): the transfer was cancelled, nothing half-written\n"
    "  143  terminated (SIGTERM): the transfer was cancelled, nothing half-written\n";

struct TDownloadOptions {
  QString port;
  QString dir;
  std::optional<std::string> task;
  int timeoutSeconds = 60;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
};

// Why the command line was refused; empty when it was not. `help` is set for --help.
std::string ParseOptions(const QStringList& arguments, TDownloadOptions& options, bool& help) {
  help = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const QString name = argument.section(QLatin1Char('='), 0, 0);
    QString value;
    const auto takeValue = [&]() -> bool {
      const qsizetype equals = argument.indexOf(QLatin1Char('='));
      if (equals >= 0) {
        value = argument.mid(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return false;
      }
      return !value.isEmpty();
    };
    const std::string shown = name.toLocal8Bit().toStdString();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      help = true;
      return {};
    } else if (argument == QLatin1String("--quiet") || argument == QLatin1String("-q")) {
      options.quiet = true;
    } else if (argument == QLatin1String("--verbose")) {
      options.verbose = true;
    } else if (name == QLatin1String("--port")) {
      if (!takeValue()) return shown + " needs a value";
      options.port = value;
    } else if (name == QLatin1String("--dir")) {
      if (!takeValue()) return shown + " needs a value";
      options.dir = value;
    } else if (name == QLatin1String("--task")) {
      if (!takeValue()) return shown + " needs a value";
      // Task numbers are the list's bytes, Latin-1 like every text of the core.
      options.task = value.toLatin1().toStdString();
    } else if (name == QLatin1String("--timeout")) {
      if (!takeValue()) return shown + " needs a value";
      bool ok = false;
      const int seconds = value.toInt(&ok);
      if (!ok || seconds < 1 || seconds > 24 * 3600)
        return "--timeout takes whole seconds from 1 to 86400, not '" +
               value.toLocal8Bit().toStdString() + "'";
      options.timeoutSeconds = seconds;
    } else if (name == QLatin1String("--format")) {
      if (!takeValue()) return shown + " needs a value";
      if (value == QLatin1String("json")) {
        options.json = true;
      } else if (value == QLatin1String("text")) {
        options.json = false;
      } else {
        return "--format is text or json, not '" + value.toLocal8Bit().toStdString() + "'";
      }
    } else {
      return "unknown argument " + argument.toLocal8Bit().toStdString();
    }
  }
  if (options.port.isEmpty()) return "--port is needed";
  return {};
}

bool FileThere(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(name), ec);
}

constexpr int kCancelLingerMs = 300;
// Beyond the timeout, before a transfer that the logic has not ended is given up.
constexpr int64_t kBackstopMs = 10000;

// The logic's status texts start with a blank, for the status line.
std::string Words(const std::string& status) {
  return !status.empty() && status.front() == ' ' ? status.substr(1) : status;
}

// Why the run ended on signal `number`.
std::string SignalWords(int number) {
#ifndef _WIN32
  if (number == SIGTERM) return "terminated: the transfer was cancelled";
  if (number == SIGHUP) return "hung up: the transfer was cancelled";
#endif
  (void)number;
  return "interrupted: the transfer was cancelled";
}

bool InTransfer(TDownloadState state) {
  return state == stIDENT || state == stWPT || state == stWPTEND || state == stTRK;
}

// One download from the port's opening to the verdict, and its result.
class TDownloadRun {
 public:
  explicit TDownloadRun(const TDownloadOptions& options) : options_(options) {}

  int Run();

 private:
  void Say(const std::string& text);
  void LoadLists();
  void OnText(TControl control, const std::string& text);
  void OnVerdict(TVerdict verdict, const std::string& text);
  void Complete();
  void EndOrWait(int status, const std::string& text);
  std::optional<std::string> AutomaticFile() const;
  bool AutomaticWriteFailed() const;
  int SaveTask();
  void Checked(const std::vector<TWarning>& warnings);
  void Watch();
  void ShowProgress(bool force);
  void CancelTransfer();
  void Warn(const std::string& text);
  void Detach();
  void Finish(int status, const std::string& warning = {});
  TDownloadResult Result() const;
  void PrintResult() const;

  const TDownloadOptions& options_;
  TCliView view_;
  TLoggerList loggers_;
  TTaskList tasks_;
  // Declared before the logic, which unhooks itself from them when it goes.
  QtSerialPort port_;
  QtTimer modeTimer_;
  QtTimer timeoutTimer_;
  QtTimer reconnectTimer_;
  std::unique_ptr<TMainForm> logic_;

  QEventLoop loop_;
  QTimer watch_;
  QElapsedTimer clock_;
  int64_t lastByteMs_ = 0;
  std::optional<int64_t> openedAtMs_;  // the port opened: the wait for a logger begins
  bool answered_ = false;              // a logger has identified itself
  std::optional<int64_t> failedAtMs_;  // a download failed; the logic may try it again
  std::string failure_;                // the words of that failure
  int failureStatus_ = ceINCOMPLETE;
  std::optional<TTransferProgress> progress_;
  int64_t progressShownMs_ = -1;
  TDownloadState stateShown_ = stIDLE;
  std::string statusShown_;
  int trackPasses_ = 0;
  bool finished_ = false;
  bool cancelled_ = false;  // the transfer was cancelled on the way out
  int status_ = ceFAILURE;
  bool complete_ = false;
  std::optional<std::string> automatic_;
  std::optional<std::string> saved_;
  std::vector<std::string> checks_;    // the checks' warning names, each once
  std::vector<std::string> messages_;  // the checks' words and why the run fell short
};

void TDownloadRun::Say(const std::string& text) {
  if (!options_.quiet) std::fprintf(stderr, "tarvelo-cli: %s\n", TerminalText(text).c_str());
}

void TDownloadRun::LoadLists() {
  // Missing lists are no error: every logger is then unknown and every task too, which only
  // --task minds. A list that is there but cannot be read is worth a word.
  const auto load = [this](const char* file, auto&& read) {
    if (!std::filesystem::exists(std::filesystem::path(file))) return;
    read([this](const std::string& message) { Say(message); });
  };
  load(TLoggerList::kFileName, [this](auto&& report) { loggers_.LoadLoggers(report); });
  load(TTaskList::kFileName, [this](auto&& report) { tasks_.LoadTasks(report); });
}

int TDownloadRun::Run() {
  clock_.start();
  if (!options_.dir.isEmpty()) {
    // As the window started with an argument: the folder given is the working directory, and
    // nothing is asked.
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::path(QFile::encodeName(options_.dir).data()),
                                  ec);
    if (ec) {
      Finish(ceWRITE, "can't use the folder " + options_.dir.toLocal8Bit().toStdString() + ": " +
                          ec.message());
      PrintResult();
      return status_;
    }
  }
  LoadLists();

  view_.SetText(TControl::PortName, QFile::encodeName(options_.port).toStdString());
  view_.onText = [this](TControl control, const std::string& text) { OnText(control, text); };
  view_.onVerdict = [this](TVerdict verdict, const std::string& text) { OnVerdict(verdict, text); };
  // Worth a word whatever --quiet says; the flight itself is not touched by it.
  view_.onJournalProblem = [this](const std::string& text) { Warn(text); };
  view_.onProgress = [this](const TTransferProgress& progress) {
    progress_ = progress;
    if (progress.phase == TTransferProgress::tpTRACK) trackPasses_ = progress.pass;
  };
  if (options_.verbose) {
    view_.onLog = [](const std::string& line) {
      std::fprintf(stderr, "log: %s\n", TerminalText(line).c_str());
    };
  }

  logic_ = std::make_unique<TMainForm>(view_, port_, modeTimer_, timeoutTimer_, reconnectTimer_);
  // What the official can do next here: run the command again, give it a task.
  logic_->SetNextSteps("; run download again to try again",
                       options_.task ? "; saving task " + *options_.task
                                     : ". Run download again with --task N to save a task");
  // Every arrival of bytes counts as a sign of life, whatever the logic makes of it.
  auto received = port_.OnRxChar;
  port_.OnRxChar = [this, received](size_t count) {
    lastByteMs_ = clock_.elapsed();
    if (received) received(count);
  };

  TSignalPipe signalPipe;
  signalPipe.onSignal = [this](int number) {
    CancelTransfer();
    Finish(TSignalPipe::ExitStatus(number), SignalWords(number));
  };

  logic_->Create(true);
  // The start-up order of the window: the task list is filled, then its lookups attached,
  // then the logger list.
  logic_->UpdateTaskList(tasks_.TaskNumbers());
  logic_->SetTaskList(&tasks_);
  logic_->WindowTaskChange();
  logic_->SetLoggerList(&loggers_);

  // A port that is not there yet (the adapter plugged in after the command was given) is
  // tried every second, up to the timeout; one that is there but refuses (permissions, another
  // program holding it) is the answer at once.
  if (!port_.Connected() && !port_.NotFound()) {
    Finish(cePORT, "can't open port " + port_.Port() + ": " + port_.ErrorText());
  } else {
    if (!port_.Connected())
      Say("port " + port_.Port() + " is not there yet: waiting for it, tried every second for " +
          std::to_string(options_.timeoutSeconds) + " s");
    QObject::connect(&watch_, &QTimer::timeout, &watch_, [this] { Watch(); });
    watch_.start(100);
    if (!finished_) loop_.exec();
  }
  watch_.stop();
  if (InTransfer(logic_->State())) CancelTransfer();
  Detach();
  // Whatever was written to the port leaves before it closes. A cancel is given the time to
  // cross the line and be read (16 bytes take 33 ms at 4800 bit/s) before the line is dropped.
  if (port_.Device().bytesToWrite() > 0) port_.Device().waitForBytesWritten(1000);
  if (cancelled_) {
    QEventLoop linger;
    QTimer::singleShot(kCancelLingerMs, &linger, &QEventLoop::quit);
    linger.exec();
  }
  logic_->FormCloseQuery();

  PrintResult();
  logic_.reset();
  return status_;
}

void TDownloadRun::PrintResult() const {
  const TDownloadResult result = Result();
  const std::string out = options_.json ? DownloadResultJson(result) : DownloadResultText(result);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void TDownloadRun::OnText(TControl control, const std::string& text) {
  // A logger that gives no serial number has identified itself all the same: its type is
  // never empty.
  if ((control == TControl::LoggerSN || control == TControl::LoggerType) && !text.empty())
    answered_ = true;
  if (control != TControl::InfoPanel) return;
  // The logic sets the status after every event; it is told when it changes, until the outcome
  // has been told.
  if (text != statusShown_ && !finished_) {
    statusShown_ = text;
    std::string shown = text;
    if (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
    if (!shown.empty()) Say(shown);
  }
}

void TDownloadRun::OnVerdict(TVerdict verdict, const std::string& text) {
  // The verdict of a cancel made on the way out is not the outcome: the reason for it is.
  if (finished_ || cancelled_) return;
  // Told now: the status line that goes with it is set after the verdict.
  if (verdict != TVerdict::vdNONE && text != statusShown_) {
    statusShown_ = text;
    Say(Words(text));
  }
  switch (verdict) {
    case TVerdict::vdNONE:
      failedAtMs_.reset();
      break;
    case TVerdict::vdNOTSAVED:
      // The window's automatic round; the task is saved here with --task.
      break;
    case TVerdict::vdCOMPLETE:
      // The save comes once the logic has finished the event that completed the download, as
      // the official's click does; meanwhile nothing more is received.
      port_.OnRxChar = nullptr;
      QTimer::singleShot(0, &loop_, [this] { Complete(); });
      break;
    case TVerdict::vdINCOMPLETE:
      // The file holds what was verified.
      automatic_ = AutomaticFile();
      [[fallthrough]];
    case TVerdict::vdFAILED:
    case TVerdict::vdCANCELLED:
      if (AutomaticWriteFailed()) {
        automatic_.reset();
        Finish(ceWRITE, Words(text));
      } else {
        EndOrWait(ceINCOMPLETE, Words(text));
      }
      break;
  }
}

void TDownloadRun::EndOrWait(int status, const std::string& text) {
  // The window downloads the logger again at its next identification, a few times over: so
  // does this, for as long as a logger is waited for.
  if (!logic_->HeldAgain()) {
    Finish(status, text);
    return;
  }
  failedAtMs_ = clock_.elapsed();
  failure_ = text;
  failureStatus_ = status;
}

std::optional<std::string> TDownloadRun::AutomaticFile() const {
  const std::string& name = logic_->Flight().downloadFileName;
  if (name.empty() || !FileThere(name) || AutomaticWriteFailed()) return std::nullopt;
  return name;
}

bool TDownloadRun::AutomaticWriteFailed() const {
  const TMlrLogData& log = logic_->Flight();
  return !log.downloadFileName.empty() && !log.track.empty() && !log.WriteOk();
}

void TDownloadRun::Complete() {
  if (finished_) return;
  automatic_ = AutomaticFile();
  if (logic_->Flight().track.empty()) {
    // Nothing recorded, nothing to write: the download is whole all the same.
    Warn("the logger holds no track: no automatic file");
  } else if (!automatic_) {
    Finish(ceWRITE, "the automatic file " + logic_->Flight().downloadFileName + " is not there");
    return;
  }
  complete_ = true;
  failedAtMs_.reset();
  if (trackPasses_ == 0) trackPasses_ = 1;
  // The checks of the whole flight, against the task's window with --task (a task not in the
  // list checks the flight alone).
  const TMlrLogData& log = logic_->Flight();
  if (!log.track.empty()) {
    const auto [earliest, latest] =
        std::minmax_element(log.track.begin(), log.track.end(),
                            [](const MlrPoint& a, const MlrPoint& b) { return a.time < b.time; });
    Checked(
        logic_->SaveWarnings(options_.task.value_or(std::string()), earliest->time, latest->time));
  }
  Finish(options_.task ? SaveTask() : ceOK);
}

int TDownloadRun::SaveTask() {
  const std::string& task = *options_.task;
  const std::string& serial = logic_->Flight().serialNumber;
  if (!loggers_.FindCompetitorId(serial)) {
    Warn("task " + task + " not saved: logger " + serial + " is not in " + TLoggerList::kFileName);
    return ceNOT_SAVED;
  }
  if (!tasks_.FindTaskDate(task)) {
    Warn("task " + task + " not saved: it is not in " + TTaskList::kFileName);
    return ceNOT_SAVED;
  }
  // The official picks the task on the Task window page, then clicks its Save. The window's
  // Save asks before a range that raises warnings is written; here the official has asked for
  // the save on the command line, so it goes ahead (the view says yes) and the warnings of the
  // saved range are reported with the result.
  view_.SetText(TControl::WindowTask, task);
  logic_->WindowTaskChange();
  const TSaveResult result = logic_->TimeSaveClick();
  const auto window = [&] {
    return "its window (" + tasks_.FindTaskDate(task).value_or(std::string()) + " " +
           tasks_.FindTaskStart(task).value_or(std::string()) + " to " +
           tasks_.FindTaskFinish(task).value_or(std::string()) + ")";
  };
  switch (result.outcome) {
    case TSaveOutcome::soSAVED:
      if (!FileThere(result.file)) {
        Warn("task " + task + " not saved: " + result.file + " is not there");
        return ceWRITE;
      }
      saved_ = result.file;
      Checked(logic_->SaveWarnings(task, result.first, result.last));
      return ceOK;
    case TSaveOutcome::soWRITE_FAILED:
      Warn("task " + task + " not saved: " + result.file + " couldn't be saved");
      return ceWRITE;
    case TSaveOutcome::soNO_WINDOW:
      Warn("task " + task + " not saved: " + window() + " cannot be read");
      return ceNOT_SAVED;
    case TSaveOutcome::soNO_COMPETITOR:
      Warn("task " + task + " not saved: the competitor of logger " + serial + " in " +
           TLoggerList::kFileName + " needs a three-digit id and names");
      return ceNOT_SAVED;
    case TSaveOutcome::soNOTHING_TO_SAVE:
      Warn("task " + task + " not saved: " + window() + " holds no track point of this flight");
      return ceNOT_SAVED;
    case TSaveOutcome::soTRANSFERRING:
    case TSaveOutcome::soINCOMPLETE:
    case TSaveOutcome::soWARNINGS:
      break;
  }
  Warn("task " + task + " not saved: " + result.error);
  return ceNOT_SAVED;
}

void TDownloadRun::Checked(const std::vector<TWarning>& warnings) {
  for (const TWarning& warning : warnings) {
    if (std::find(checks_.begin(), checks_.end(), warning.Name()) == checks_.end())
      checks_.push_back(warning.Name());
    // Told as the window shows them before its Save; with --quiet only in the result.
    if (std::find(messages_.begin(), messages_.end(), warning.text) == messages_.end()) {
      Say("warning: " + warning.text);
      messages_.push_back(warning.text);
    }
  }
}

void TDownloadRun::Watch() {
  if (finished_) return;
  const int64_t now = clock_.elapsed();
  const int64_t timeoutMs = int64_t{options_.timeoutSeconds} * 1000;
  const TDownloadState state = logic_->State();
  if (state == stWPT || state == stTRK) failedAtMs_.reset();  // tried again
  ShowProgress(state != stateShown_);
  stateShown_ = state;

  if (!openedAtMs_) {
    if (port_.Connected()) {
      openedAtMs_ = now;
    } else {
      if (now >= timeoutMs)
        Finish(cePORT, "port " + port_.Port() + " did not appear within " +
                           std::to_string(options_.timeoutSeconds) + " s (" + port_.ErrorText() +
                           ")");
      return;
    }
  }
  if (!answered_) {
    if (now - *openedAtMs_ >= timeoutMs)
      Finish(ceNO_LOGGER, "no logger answered on " + port_.Port() + " within " +
                              std::to_string(options_.timeoutSeconds) + " s");
  } else if (failedAtMs_) {
    if (now - *failedAtMs_ >= timeoutMs) {
      Warn(failure_);
      Finish(failureStatus_, "the logger was not read again within " +
                                 std::to_string(options_.timeoutSeconds) + " s");
    }
  } else if ((state == stWPT || state == stTRK) && now - lastByteMs_ >= timeoutMs + kBackstopMs) {
    // A guard of its own against a transfer that never ends, longer than the logic's.
    CancelTransfer();
    Finish(ceINCOMPLETE, "the logger stopped sending for " +
                             std::to_string((timeoutMs + kBackstopMs) / 1000) + " s during the " +
                             (state == stWPT ? "pilot events" : "track"));
  }
}

void TDownloadRun::ShowProgress(bool force) {
  const TDownloadState state = logic_->State();
  if (options_.quiet || (state != stWPT && state != stTRK)) return;
  const int64_t now = clock_.elapsed();
  if (!force && progressShownMs_ >= 0 && now - progressShownMs_ < 1000) return;
  progressShownMs_ = now;
  const bool track = state == stTRK;
  char line[160];
  if (progress_) {
    std::snprintf(line, sizeof line, "%s: %d %s, pass %d, %.1f s", track ? "track" : "pilot events",
                  track ? progress_->points : progress_->events, track ? "points" : "events",
                  progress_->pass, progress_->elapsedSeconds);
  } else {
    std::snprintf(line, sizeof line, "%s: %zu %s, %.1f s", track ? "track" : "pilot events",
                  track ? logic_->Flight().track.size() : logic_->Flight().wayPoints.size(),
                  track ? "points" : "events", static_cast<double>(now) / 1000);
  }
  Say(line);
}

void TDownloadRun::CancelTransfer() {
  if (!logic_ || !InTransfer(logic_->State())) return;
  // As the operator's Cancel: the cancel command goes out at 4800 bit/s.
  cancelled_ = true;
  if (logic_->CanCancel()) {
    logic_->DownloadButtonClick();
  } else {
    logic_->ApplyEvent(evCAN, true);
  }
}

void TDownloadRun::Finish(int status, const std::string& warning) {
  if (finished_) return;
  finished_ = true;
  status_ = status;
  if (!warning.empty()) Warn(warning);
  Detach();
  loop_.exit(status);
}

void TDownloadRun::Detach() {
  // Once the outcome is known nothing more is received, requested or written.
  port_.OnRxChar = nullptr;
  modeTimer_.SetEnabled(false);
  timeoutTimer_.SetEnabled(false);
  reconnectTimer_.SetEnabled(false);
}

void TDownloadRun::Warn(const std::string& text) {
  // Shown even with --quiet: it is the reason for the exit status (unless the status line
  // has just said it).
  if (options_.quiet || text != Words(statusShown_))
    std::fprintf(stderr, "tarvelo-cli: %s\n", TerminalText(text).c_str());
  messages_.push_back(text);
}

TDownloadResult TDownloadRun::Result() const {
  TDownloadResult result;
  if (logic_ && answered_) {
    result.serial = logic_->Flight().serialNumber;
    result.type = logic_->Flight().loggerType;
    result.events = static_cast<long>(logic_->Flight().wayPoints.size());
    result.points = static_cast<long>(logic_->Flight().track.size());
  }
  result.automatic = automatic_;
  result.saved = saved_;
  result.complete = complete_;
  result.passes = trackPasses_;
  result.warnings = checks_;
  result.messages = messages_;
  return result;
}

}  // namespace

int RunDownload(const QStringList& arguments) {
  TDownloadOptions options;
  bool help = false;
  const std::string refused = ParseOptions(arguments, options, help);
  if (help) {
    std::fputs(kDownloadUsage, stdout);
    return ceOK;
  }
  if (!refused.empty()) {
    std::fprintf(stderr, "tarvelo-cli download: %s\n\n%s", refused.c_str(), kDownloadUsage);
    return ceUSAGE;
  }
  TDownloadRun run(options);
  return run.Run();
}
