#include "cli/PortDownload.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "adapters/QtSerialPort.h"
#include "adapters/QtTimer.h"
#include "cli/CommandLine.h"
#include "desk/Checks.h"
#include "lists/CompetitorList.h"
#include "logdata/Logdata.h"
#include "types/Trim.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace {

bool FileThere(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

// Beyond the timeout, before a transfer that the logic has not ended is given up.
constexpr int64_t kBackstopMs = 10000;
// How often the transfer's progress is told, at most.
constexpr int64_t kProgressEveryMs = 1000;
constexpr int kWatchEveryMs = 100;
// How long a cancel sent on the way out is given to cross its line before the port closes.
constexpr int kCancelLingerMs = 300;

// The logic's status texts start with a blank, for the status line.
std::string Words(const std::string& status) {
  return TrimControls(status);
}

bool InTransfer(TDownloadState state) {
  return state == stIDENT || state == stWPT || state == stWPTEND || state == stTRK;
}

}  // namespace

// The program's own: the serial port, Qt's timers, its clock and its event loop.
struct TQtPortParts {
  QtSerialPort port;
  QtTimer modeTimer, timeoutTimer, reconnectTimer, watch;
  QElapsedTimer clock;

  TQtPortParts() { clock.start(); }
  TPortParts Parts() {
    return TPortParts{
        port,
        modeTimer,
        timeoutTimer,
        reconnectTimer,
        watch,
        [this] { return clock.elapsed(); },
        // Dropped once the port has gone.
        [this](std::function<void()> call) { QTimer::singleShot(0, &port, std::move(call)); },
        [this] { return port.NotFound(); },
        [this] {
          if (port.Device().bytesToWrite() > 0) port.Device().waitForBytesWritten(1000);
        },
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
    };
  }
};

TPortDownload::TPortDownload(TPortDownloadOptions options)
    : TPortDownload(std::move(options), std::make_unique<TQtPortParts>()) {}

TPortDownload::TPortDownload(TPortDownloadOptions options, const TPortParts& parts)
    : options_(std::move(options)), parts_(parts), port_(parts_.port) {}

TPortDownload::TPortDownload(TPortDownloadOptions options, std::unique_ptr<TQtPortParts> own)
    : options_(std::move(options)),
      own_(std::move(own)),
      parts_(own_->Parts()),
      port_(parts_.port) {}

TPortDownload::~TPortDownload() = default;

void TPortDownload::Tell(const std::string& prefix, const std::string& text) const {
  parts_.tell(prefix + TerminalText(options_.label) + TerminalText(text));
}

void TPortDownload::Say(const std::string& text) const {
  if (!options_.quiet) Tell("tarvelo-cli: ", text);
}

void TPortDownload::LoadLists() {
  // Missing lists are no error: every logger is then unknown and every task too, which only
  // --task minds. A list that is there but cannot be read is worth a word.
  const auto load = [this](const std::filesystem::path& file, auto&& read) {
    // Whatever else stops a look at the name (a loop of symbolic links) is for the list's
    // reader to tell.
    std::error_code ec;
    if (std::filesystem::status(file, ec).type() == std::filesystem::file_type::not_found) return;
    read(file, [this](const std::string& message) { Say(message); });
  };
  load(options_.folder / TLoggerList::kFileName,
       [this](const auto& file, auto&& report) { loggers_.LoadLoggers(report, file); });
  load(options_.folder / TTaskList::kFileName,
       [this](const auto& file, auto&& report) { tasks_.LoadTasks(report, file); });
}

void TPortDownload::Start() {
  startMs_ = parts_.nowMs();
  LoadLists();

  view_.SetText(TControl::PortName, QFile::encodeName(options_.port).toStdString());
  view_.onText = [this](TControl control, const std::string& text) { OnText(control, text); };
  view_.onVerdict = [this](TVerdict verdict, const std::string& text) { OnVerdict(verdict, text); };
  // Worth a word whatever --quiet says; the flight itself is not touched by it.
  view_.onJournalProblem = [this](const std::string& text) { Warn(text); };
  view_.onProgress = [this](const TTransferProgress& progress) {
    // The pilot events' last count is told before the track's first.
    if (progress_ && progress_->phase != progress.phase) ShowLastProgress();
    progress_ = progress;
    progressShown_ = false;
    if (progress.phase == TTransferProgress::tpTRACK) trackPasses_ = progress.pass;
  };
  view_.onIdentifying = [this](bool identifying) {
    // The logger heard after a quiet line is the one held: the status it gets back is no news.
    if (identifying) {
      statusBeforeIdentifying_ = statusShown_;
      if (forceOnArrival_) parts_.later([this] { ForceDownload(); });
    } else {
      heldAfterAll_ = true;
    }
  };
  view_.onState = [this](const TPortState& state) { OnState(state); };
  if (options_.continuous) {
    // A port of the desk that cannot be opened or is lost is tried again every second by the
    // logic; it is told once each time it goes, whatever --quiet says.
    view_.onPortProblem = [this](const std::string& port, const std::string& reason) {
      PortGone(port, reason);
    };
  }
  if (options_.verbose) {
    view_.onLog = [this](const std::string& line) { Tell("log: ", line); };
  }

  logic_ = std::make_unique<TMainForm>(view_, port_, parts_.modeTimer, parts_.timeoutTimer,
                                       parts_.reconnectTimer);
  logic_->SetFolder(options_.folder);
  logic_->SetNextSteps(options_.nextTry, options_.nextSave);
  // Every arrival of bytes counts as a sign of life, whatever the logic makes of it.
  received_ = port_.OnRxChar;
  Listen();

  logic_->Create(true);
  // The start-up order of the window: the task list is filled, then its lookups attached,
  // then the logger list.
  logic_->UpdateTaskList(tasks_.TaskNumbers());
  logic_->SetTaskList(&tasks_);
  logic_->WindowTaskChange();
  logic_->SetLoggerList(&loggers_);

  if (!options_.continuous) {
    // A port that is not there yet (the adapter plugged in after the command was given) is
    // tried every second, up to the timeout; one that is there but refuses (permissions,
    // another program holding it) is the answer at once.
    if (!port_.Connected() && !parts_.notFound()) {
      Finish(cePORT, "can't open port " + port_.Port() + ": " + port_.ErrorText());
      return;
    }
    if (!port_.Connected())
      Say("port " + port_.Port() + " is not there yet: waiting for it, tried every second for " +
          std::to_string(options_.timeoutSeconds) + " s");
  }
  parts_.watch.OnTimer = [this] { Watch(); };
  parts_.watch.SetInterval(std::chrono::milliseconds(kWatchEveryMs));
  parts_.watch.SetEnabled(true);
}

void TPortDownload::Listen() {
  port_.OnRxChar = [this](size_t count) {
    lastByteMs_ = Elapsed();
    if (received_) received_(count);
  };
}

void TPortDownload::PortGone(const std::string& port, const std::string& reason) {
  // The logger on it is gone: whatever answers once it is back was plugged in anew.
  portGone_ = true;
  parts_.tell("tarvelo-cli: " + TerminalText(options_.label) + "port " + TerminalText(port) + ": " +
              TerminalText(reason));
}

void TPortDownload::OnState(const TPortState& state) {
  // A logger that gives no serial number has identified itself all the same: its type is
  // never empty.
  if (!state.logger.serial.empty() || !state.logger.type.empty()) answered_ = true;
  // The logger of a whole download unplugged: the normal end of its turn, told as a loss of
  // the port (the logic shows no port problem for it).
  const bool unplugged = state.phase == TPortPhase::ppUNPLUGGED;
  if (options_.continuous && unplugged && !unplugged_) PortGone(port_.Port(), state.problem);
  unplugged_ = unplugged;
  end_ = state.end;
}

void TPortDownload::OnText(TControl control, const std::string& text) {
  if (control != TControl::InfoPanel) return;
  // The logic may set the status line several times in one event (the port lost: the line
  // closed, then the download abandoned); what it says once the event is over is told.
  statusPending_ = text;
  if (statusQueued_) return;
  statusQueued_ = true;
  parts_.later([this] { FlushStatus(); });
}

void TPortDownload::FlushStatus() {
  statusQueued_ = false;
  const bool held = heldAfterAll_;
  heldAfterAll_ = false;
  // Told when it changes, until the outcome has been told.
  if (finished_ || statusPending_ == statusShown_) return;
  statusShown_ = statusPending_;
  if (held && statusPending_ == statusBeforeIdentifying_) return;  // told before
  // Between two downloads of a desk's port only the port's opening is news: what the logic
  // shows of the logger it holds was told with that logger's result.
  const bool opened = port_.Connected() && !connectedShown_;
  connectedShown_ = port_.Connected();
  if (options_.continuous && !underWay_ && !opened) return;
  // A port that is not open has its own words (waiting for it, lost and why), and the
  // verdict of a download it ended is told with the verdict.
  if (!port_.Connected()) return;
  if (!Words(statusPending_).empty()) Say(Words(statusPending_));
}

void TPortDownload::ForceDownload() {
  // A logger whose download fell short after the logic's last try waits for Force download,
  // which a desk without a window has not: plugging it in again (a logger heard after a quiet
  // line) stands for it. The button's own action: the next identification, of whatever
  // logger, starts a whole download.
  if (!forceOnArrival_ || finished_ || !logic_ || logic_->CanCancel() ||
      InTransfer(logic_->State()))
    return;
  forceOnArrival_ = false;
  forcing_ = true;
  logic_->Force();
  forcing_ = false;
}

void TPortDownload::OnVerdict(TVerdict verdict, const std::string& text) {
  if (verdict == TVerdict::vdNONE && forcing_) return;  // cleared for the download to come
  if (verdict == TVerdict::vdNONE) {
    // A download begins (a new logger, or another try of the one held).
    failedAtMs_.reset();
    if (options_.continuous && !underWay_) {
      // The lists as they are now: the official may have added a competitor or a task since.
      LoadLists();
      cancelled_ = false;
    }
    underWay_ = true;
    return;
  }
  // The verdict of a cancel made on the way out is not the outcome: the reason for it is.
  if (finished_ || cancelled_) return;
  ShowLastProgress();
  // Told now: the status line that goes with it is set after the verdict.
  if (text != statusShown_) {
    statusShown_ = text;
    Say(Words(text));
  }
  // What the logic set before the verdict in the same event is behind it.
  statusPending_ = statusShown_;
  switch (verdict) {
    case TVerdict::vdNONE:
    case TVerdict::vdNOTSAVED:
      // The window's automatic round; the task is saved here with --task.
      break;
    case TVerdict::vdCOMPLETE:
      // The save comes once the logic has finished the event that completed the download, as
      // the official's click does; meanwhile nothing more is received.
      completing_ = true;
      port_.OnRxChar = nullptr;
      parts_.later([this] { Complete(); });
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

void TPortDownload::EndOrWait(int status, const std::string& text) {
  // The window downloads the logger again at its next identification, a few times over: so
  // does this, for as long as a logger is waited for.
  // Another logger answered before a further pass: this logger's download ends here, with
  // what it read; the one plugged in instead is a download of its own.
  if (!logic_->HeldAgain() || logic_->LastEnd() == deANOTHER) {
    Finish(status, text);
    return;
  }
  failedAtMs_ = Elapsed();
  failure_ = text;
  failureStatus_ = status;
}

std::optional<std::string> TPortDownload::AutomaticFile() const {
  // As the download's end tells it, and there still.
  if (!end_ || !end_->written || end_->file.empty() || !FileThere(options_.folder / end_->file))
    return std::nullopt;
  return end_->file;
}

bool TPortDownload::AutomaticWriteFailed() const {
  return end_ && (end_->how == deCOMPLETE || end_->how == deINCOMPLETE) && end_->FileFailed();
}

void TPortDownload::Complete() {
  if (finished_ || !completing_) return;
  completing_ = false;
  automatic_ = AutomaticFile();
  if (end_ && end_->noTrack) {
    // Nothing recorded, nothing to write: the download is whole all the same.
    Warn("the logger holds no track: no automatic file");
  } else if (!automatic_) {
    Finish(ceWRITE, "the automatic file " + (end_ ? end_->file : std::string()) + " is not there");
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

int TPortDownload::SaveTask() {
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
  const TSaveResult result = logic_->SaveTask(task);
  const auto window = [&] {
    return "its window (" + tasks_.FindTaskDate(task).value_or(std::string()) + " " +
           tasks_.FindTaskStart(task).value_or(std::string()) + " to " +
           tasks_.FindTaskFinish(task).value_or(std::string()) + ")";
  };
  switch (result.outcome) {
    case TSaveOutcome::soSAVED:
      if (!FileThere(options_.folder / result.file)) {
        Warn("task " + task + " not saved: " + result.file + " is not there");
        return ceWRITE;
      }
      saved_ = result.file;
      Checked(logic_->SaveWarnings(task, result.first, result.last));
      // Named with the id as the list holds it, as every save is.
      if (const std::string warning = IdWarning(loggers_.FindCompetitorId(serial).value_or(""));
          !warning.empty()) {
        Say("warning: " + warning);
        messages_.push_back(warning);
      }
      return ceOK;
    case TSaveOutcome::soWRITE_FAILED:
      Warn("task " + task + " not saved: " + result.file + " couldn't be saved");
      return ceWRITE;
    case TSaveOutcome::soNO_WINDOW:
      Warn("task " + task + " not saved: " + window() + " cannot be read");
      return ceNOT_SAVED;
    case TSaveOutcome::soNO_COMPETITOR:
      Warn("task " + task + " not saved: the competitor of logger " + serial + " in " +
           TLoggerList::kFileName + " gives no competitor id");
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

void TPortDownload::Checked(const std::vector<TWarning>& warnings) {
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

void TPortDownload::Watch() {
  if (finished_) return;
  const int64_t now = Elapsed();
  const int64_t timeoutMs = int64_t{options_.timeoutSeconds} * 1000;
  const TDownloadState state = logic_->State();
  if (state == stWPT || state == stTRK) failedAtMs_.reset();  // tried again
  if (portGone_ && port_.Connected()) {
    portGone_ = false;
    if (forceOnArrival_) ForceDownload();
  }
  ShowProgress(state != stateShown_);
  stateShown_ = state;

  // The desk waits for its ports and loggers for as long as it runs; a single download waits
  // up to the timeout.
  if (!openedAtMs_) {
    if (port_.Connected()) {
      openedAtMs_ = now;
    } else {
      if (!options_.continuous && now >= timeoutMs)
        Finish(cePORT, "port " + port_.Port() + " did not appear within " +
                           std::to_string(options_.timeoutSeconds) + " s (" + port_.ErrorText() +
                           ")");
      return;
    }
  }
  if (!(options_.continuous ? underWay_ : answered_)) {
    if (!options_.continuous && now - *openedAtMs_ >= timeoutMs)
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

void TPortDownload::ShowProgress(bool force) {
  const TDownloadState state = logic_->State();
  if (options_.quiet || (state != stWPT && state != stTRK) || !progress_) return;
  // The progress of the phase under way only: the pilot events' last count is no track's.
  const bool track = state == stTRK;
  if ((progress_->phase == TTransferProgress::tpTRACK) != track) return;
  const int64_t now = Elapsed();
  if (!force && progressShownMs_ >= 0 && now - progressShownMs_ < kProgressEveryMs) return;
  progressShownMs_ = now;
  ShowLastProgress();
}

void TPortDownload::ShowLastProgress() {
  // At the end of a transfer too, so that the last line tells how far it came (a fast line
  // reads a whole track between two lines of progress).
  if (options_.quiet || !progress_ || progressShown_) return;
  progressShown_ = true;
  const bool track = progress_->phase == TTransferProgress::tpTRACK;
  char line[160];
  std::snprintf(line, sizeof line, "%s: %d %s, pass %d, %.1f s", track ? "track" : "pilot events",
                track ? progress_->points : progress_->events, track ? "points" : "events",
                progress_->pass, progress_->elapsedSeconds);
  Say(line);
}

void TPortDownload::CancelTransfer() {
  if (!logic_ || !InTransfer(logic_->State())) return;
  // As the operator's Cancel: the cancel command goes out at 4800 bit/s.
  cancelled_ = true;
  logic_->Cancel();
}

void TPortDownload::Stop(int status, const std::string& why) {
  if (finished_) return;
  // A download that has just come whole on a desk's port is whole: it is saved and told as
  // such, before the port stops.
  if (options_.continuous && completing_) Complete();
  CancelTransfer();
  // A desk's port gives a result for the download it was in the middle of only.
  if (!options_.continuous || underWay_) {
    Finish(status, why);
  }
  finished_ = true;
  Detach();
}

void TPortDownload::Finish(int status, const std::string& warning) {
  if (finished_) return;
  // What the event that ended the download set (the task saved) is told before its outcome.
  if (statusQueued_) FlushStatus();
  if (!warning.empty()) Warn(warning);
  if (!options_.continuous) {
    finished_ = true;
    status_ = status;
    // The result of this download: the logic may go on to the next logger's in the same call
    // (another logger answered).
    final_ = Result();
    Detach();
    if (onDone) onDone();
    return;
  }
  const TDownloadResult result = Result();
  // Fell short, and the logic will not try it again by itself: the next time it is plugged in.
  forceOnArrival_ = !complete_ && !logic_->HeldAgain();
  NextDownload();
  if (onResult) onResult(status, result);
}

void TPortDownload::NextDownload() {
  // The port listens for the next logger (or the same one, tried again).
  answered_ = false;
  underWay_ = false;
  failedAtMs_.reset();
  progress_.reset();
  progressShown_ = true;
  trackPasses_ = 0;
  completing_ = false;
  complete_ = false;
  automatic_.reset();
  saved_.reset();
  checks_.clear();
  messages_.clear();
  Listen();
}

void TPortDownload::Detach() {
  // Once the outcome is known nothing more is received, requested or written.
  parts_.watch.SetEnabled(false);
  port_.OnRxChar = nullptr;
  parts_.modeTimer.SetEnabled(false);
  parts_.timeoutTimer.SetEnabled(false);
  parts_.reconnectTimer.SetEnabled(false);
}

void TPortDownload::Flush() {
  parts_.watch.SetEnabled(false);
  if (logic_ && InTransfer(logic_->State())) CancelTransfer();
  Detach();
  // Whatever was written to the port leaves before it closes. A cancel is given the time to
  // cross the line and be read (16 bytes take 33 ms at 4800 bit/s) before the line is dropped.
  parts_.drain();
}

void TPortDownload::Close() {
  if (logic_) logic_->FormCloseQuery();
}

void TPortDownload::Warn(const std::string& text) {
  // Shown even with --quiet: it is the reason for the exit status (unless the status line
  // has just said it).
  if (options_.quiet || text != Words(statusShown_)) Tell("tarvelo-cli: ", text);
  messages_.push_back(text);
}

TDownloadResult TPortDownload::Result() const {
  if (final_) return *final_;
  TDownloadResult result;
  if (logic_ && (answered_ || underWay_)) {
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

TPortDownloadOptions PortOptionsFrom(const TDownloadOptions& options, const QString& port) {
  TPortDownloadOptions portOptions;
  portOptions.port = port;
  portOptions.task = options.task;
  portOptions.timeoutSeconds = options.timeoutSeconds;
  portOptions.quiet = options.quiet;
  portOptions.verbose = options.verbose;
  if (!options.dir.isEmpty()) portOptions.folder = std::filesystem::path(DeskBytes(options.dir));
  return portOptions;
}

std::string FolderProblem(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  if (ec) return ec.message();  // not there, through a file, a loop of links, not searchable
  if (!std::filesystem::is_directory(status))
    return std::make_error_code(std::errc::not_a_directory).message();
#ifndef _WIN32
  // Its files could not be reached (the folder may not be searched).
  if (::access(folder.c_str(), X_OK) != 0)
    return std::error_code(errno, std::generic_category()).message();
#endif
  return {};
}

std::string SignalWords(int number) {
#ifndef _WIN32
  if (number == SIGTERM) return "terminated: the transfer was cancelled";
  if (number == SIGHUP) return "hung up: the transfer was cancelled";
#endif
  (void)number;
  return "interrupted: the transfer was cancelled";
}

void EndDownloads(const std::vector<TPortDownload*>& downloads) {
  bool cancelSent = false;
  for (TPortDownload* download : downloads) {
    download->Flush();
    cancelSent = cancelSent || download->CancelSent();
  }
  if (cancelSent) {
    QEventLoop linger;
    QTimer::singleShot(kCancelLingerMs, &linger, &QEventLoop::quit);
    linger.exec();
  }
  for (TPortDownload* download : downloads) download->Close();
}
