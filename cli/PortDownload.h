// One serial port of the desk without a window: the window's own download logic (TMainForm)
// with its own view, port and timers, from the port's opening to each download's result.
// `tarvelo-cli download` runs one of these for a single download; `tarvelo-cli desk` runs one
// per port, downloading logger after logger, all on the one event loop.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliView.h"
#include "cli/DownloadOptions.h"
#include "cli/DownloadResult.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "mainform/MainForm.h"
#include "proto/SerialPort.h"

struct TPortDownloadOptions {
  QString port;
  // The working folder: the lists are read there, the automatic and saved files and the
  // journal written there (empty: the current directory).
  std::filesystem::path folder;
  std::optional<std::string> task;  // saved after each whole download
  int timeoutSeconds = 60;
  bool quiet = false;
  bool verbose = false;
  // false: one download, and the port is done with (its first outcome, whatever it is, is the
  // result). true: logger after logger until Stop(); only downloads give results, and a port
  // that is not there, refuses or is lost is tried again for as long as it takes.
  bool continuous = false;
  // Put before every message of this port on standard error ("/dev/ttyUSB0: "), so that the
  // messages of several ports can be told apart.
  std::string label;
  // What the official can do next: after a download that is not whole and not tried again by
  // itself, and after a whole one.
  std::string nextTry;
  std::string nextSave;
};

// What a port's download runs on: its line and the logic's three timers, its own watch (every
// 100 ms), the clock, "once the event under way is over", and standard error. The program's
// are the serial port, Qt's timers and event loop (QtPortParts); a test gives fakes, and drives
// them itself.
struct TPortParts {
  ISerialPort& port;
  ITimer& modeTimer;
  ITimer& timeoutTimer;
  ITimer& reconnectTimer;
  ITimer& watch;
  std::function<int64_t()> nowMs;  // milliseconds from any fixed moment
  std::function<void(std::function<void()>)> later;
  // The last open failed because no device has the name (not plugged in yet), rather than
  // because the device refused.
  std::function<bool()> notFound;
  // Whatever was written leaves the port (a second at most).
  std::function<void()> drain;
  std::function<void(const std::string& line)> tell;  // one line of standard error, no newline
};

struct TQtPortParts;

class TPortDownload {
 public:
  // On the program's own serial port, timers and event loop.
  explicit TPortDownload(TPortDownloadOptions options);
  // On `parts`, which outlive it.
  TPortDownload(TPortDownloadOptions options, const TPortParts& parts);
  ~TPortDownload();
  TPortDownload(const TPortDownload&) = delete;
  TPortDownload& operator=(const TPortDownload&) = delete;

  // Continuous: each download's result, with the exit status `download` would give it.
  std::function<void(int status, const TDownloadResult&)> onResult;
  // Single: the outcome is known (Status()); the result is read after Flush and Close.
  std::function<void()> onDone;

  // Reads the lists of the working folder and opens the port (or starts waiting for it).
  void Start();
  // A signal: a transfer under way is cancelled as the operator's Cancel cancels it (the
  // cancel goes out at 4800 bit/s) and its result given with `status`; nothing more is done on
  // this port. Single: the result is given whatever had happened so far.
  void Stop(int status, const std::string& why);
  // The end: a transfer still under way is cancelled, nothing more is received, and whatever
  // was written to the port leaves.
  void Flush();
  // A cancel went out on the way out: the caller gives it time to cross the line before Close.
  bool CancelSent() const { return cancelled_; }
  // The port closes.
  void Close();
  bool Done() const { return finished_; }
  // Single: the exit status and the result of the download.
  int Status() const { return status_; }
  TDownloadResult Result() const;

 private:
  void Say(const std::string& text) const;
  void LoadLists();
  void OnText(TControl control, const std::string& text);
  void OnState(const TPortState& state);
  void PortGone(const std::string& port, const std::string& reason);
  void FlushStatus();
  void OnVerdict(TVerdict verdict, const std::string& text);
  void Complete();
  void EndOrWait(int status, const std::string& text);
  std::optional<std::string> AutomaticFile() const;
  bool AutomaticWriteFailed() const;
  int SaveTask();
  void Checked(const std::vector<TWarning>& warnings);
  void Watch();
  void ShowProgress(bool force);
  void ShowLastProgress();
  void CancelTransfer();
  void Warn(const std::string& text);
  void Listen();
  void Detach();
  // The outcome of the download: its result is given. Single: the port is done with.
  void Finish(int status, const std::string& warning = {});
  void NextDownload();
  void ForceDownload();

  TPortDownload(TPortDownloadOptions options, std::unique_ptr<TQtPortParts> own);
  // Milliseconds since Start.
  int64_t Elapsed() const { return parts_.nowMs() - startMs_; }
  // Told on standard error: `prefix`, the port's label, then `text`.
  void Tell(const std::string& prefix, const std::string& text) const;

  TPortDownloadOptions options_;
  TCliView view_;
  TLoggerList loggers_;
  TTaskList tasks_;
  // Declared before the logic, which unhooks itself from them when it goes.
  std::unique_ptr<TQtPortParts> own_;  // the program's own, when no parts were given
  TPortParts parts_;
  ISerialPort& port_;
  std::unique_ptr<TMainForm> logic_;
  std::function<void(size_t)> received_;  // the logic's own handler of arriving bytes

  int64_t startMs_ = 0;
  int64_t lastByteMs_ = 0;
  std::optional<int64_t> openedAtMs_;  // the port opened: the wait for a logger begins
  bool answered_ = false;              // a logger has identified itself
  bool underWay_ = false;              // a download has begun that has no result yet
  std::optional<int64_t> failedAtMs_;  // a download failed; the logic may try it again
  std::string failure_;                // the words of that failure
  int failureStatus_ = ceINCOMPLETE;
  std::optional<TTransferProgress> progress_;
  bool progressShown_ = true;  // the last progress has been told
  int64_t progressShownMs_ = -1;
  TDownloadState stateShown_ = stIDLE;
  std::string statusShown_;    // the status line as last told
  std::string statusPending_;  // set by the logic, told once the event that set it is over
  bool statusQueued_ = false;
  bool heldAfterAll_ = false;  // the logger heard after a quiet line was the one held
  std::string statusBeforeIdentifying_;
  bool connectedShown_ = false;  // the port was open when a status was last told
  bool forceOnArrival_ = false;  // the next logger heard after a quiet line is downloaded
  bool forcing_ = false;
  bool portGone_ = false;   // the port was lost or could not be opened since it was last open
  bool unplugged_ = false;  // the logger of a whole download was unplugged
  std::optional<TTransferEnd> end_;  // the last download's end, as the logic published it
  int trackPasses_ = 0;
  bool finished_ = false;
  int status_ = ceFAILURE;
  bool cancelled_ = false;   // a transfer was cancelled by this side
  bool completing_ = false;  // a whole download is being saved
  bool complete_ = false;
  std::optional<std::string> automatic_;
  std::optional<std::string> saved_;
  std::vector<std::string> checks_;       // the checks' warning names, each once
  std::vector<std::string> messages_;     // the checks' words and why the run fell short
  std::optional<TDownloadResult> final_;  // the result, once a one-off download finished
};

// The options of `port` as the command line gave them: its working folder, task, timeout and how
// much is told. The rest (continuous, label, what to do next) is the command's own.
TPortDownloadOptions PortOptionsFrom(const TDownloadOptions& options, const QString& port);

// Why the working folder cannot be used (not there, no folder, its files out of reach), in the
// system's words; empty when it can.
std::string FolderProblem(const std::filesystem::path& folder);

// Why the run ended on signal `number`.
std::string SignalWords(int number);
// Why the run ended when standard output could not be written.
inline constexpr const char* kOutputLostWords =
    "standard output was closed: the transfer was cancelled";

// The end of a run: each transfer still under way is cancelled, every cancel that went out is
// given the time to cross its line and be read, then the ports close.
void EndDownloads(const std::vector<TPortDownload*>& downloads);
