// The main window's logic: start-up, the serial link, the download, the dispatch of received
// bytes, selection and saving. It talks to the window, the port and the timers only through
// the interfaces of Interfaces.h, so it runs without a display or a device.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desk/Checks.h"
#include "desk/Journal.h"
#include "desk/RouteCheck.h"
#include "logdata/Logdata.h"
#include "mainform/Interfaces.h"
#include "mainform/PortState.h"
#include "proto/LineTiming.h"
#include "proto/Mlr.h"
#include "proto/MlrFrame.h"
#include "proto/Mlrdlproto.h"
#include "proto/Nmea.h"
#include "session/DownloadSession.h"
#include "session/TransferFrames.h"

class TLoggerList;
class TTaskList;

// What became of a save of a selection, told to whoever asked for it (the window's click, the
// automatic round, the command line) without reading the status line.
enum class TSaveOutcome {
  soSAVED,            // the file is written
  soWRITE_FAILED,     // the file could not be written (`error` gives the system's words)
  soTRANSFERRING,     // a download is under way: nothing can be saved
  soNO_WINDOW,        // the task's window cannot be read
  soNOTHING_TO_SAVE,  // the range (or the task's window) holds no track point of the flight
  soINCOMPLETE,       // the flight is not whole and the save was not confirmed
  soWARNINGS,         // the range raises warnings and the save was not confirmed
  soNO_COMPETITOR,    // no competitor id was given
};

struct TSaveResult {
  TSaveOutcome outcome = TSaveOutcome::soNOTHING_TO_SAVE;
  bool ok = false;    // outcome == soSAVED
  std::string file;   // the file written, or the one that could not be
  std::string error;  // why nothing was saved, in words; empty when saved
  // The range of the flight the save took (UTC seconds of the day), when a range was chosen.
  int32_t first = 0;
  int32_t last = 0;
};

class TMainForm : private ISessionObserver {
 public:
  // The three timers: ModeTimer (fast mode 100 ms after a request), TimeoutTimer (1000 ms
  // after the last download event) and the link's reconnect check (once a second while a
  // device that vanished is away).
  TMainForm(IMainView& view, ISerialPort& port, ITimer& modeTimer, ITimer& timeoutTimer,
            ITimer& reconnectTimer);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // ---- Start-up, window, link -----------------------------------------------------------
  // Caption, PortNameChange, grid titles, then the working directory (skipped when the
  // program was started with arguments: the folder given by SetFolder is used as it is).
  void Create(bool hasArguments);
  // The folder chooser loop; returns when the folder chosen holds (or could create) both
  // competition files, and makes it the working folder. A choice that is no folder (and the
  // operator's cancel) keeps the working folder as it was, which is then judged. The process's
  // current directory is left alone.
  void SettleWorkingDirectory();
  // The working folder: the lists, the settings, the routes, the journal and the IGC files are
  // read and written there (empty: the process's current directory). Given before Create by
  // whoever runs the logic (the window the folder it starts in, the command line its --dir);
  // the IGC files then go through the real file system of that folder (SetFiles after it puts
  // another in its place), and the journal is its journal.tsv.
  void SetFolder(std::filesystem::path folder);
  const std::filesystem::path& Folder() const { return folder_; }
  void FormCloseQuery();
  // The program is to end now (a signal): a transfer under way is ended with the cancel, sent
  // at 4800 bit/s as the operator's Cancel sends it, so that the logger stops sending and
  // nothing partial is kept. True when a cancel went out (the caller lets it cross the line
  // before the port closes).
  bool CancelForExit();

  void PortNameChange();
  void SendCommand(const std::string& command, const char* caption);
  void ModeTimerTimer();
  void PortLost(const std::string& reason);
  void ReconnectTimerTimer();

  // ---- Download sequencing -------------------------------------------------------------
  void ApplyEvent(TDownloadEvent event, bool trace);
  void DoAction(TDownloadAction action);
  void ShowStatus();
  void ClearDownload();
  // The window's DownloadButton: Cancel while a transfer runs, Force otherwise.
  void DownloadButtonClick();
  void TimeoutTimerTimer();
  void UpdateSegmentRow();

  // ---- Dispatch and identification -----------------------------------------------------
  // The received bytes go to the download session, which tells what they were: a sentence
  // (HandleSentence), a frame's marker or error (HandlePacket), the logger's identity
  // (IdentifyLogger).
  void ComPortRxChar(size_t count);
  void HandleSentence(const TNmeaPacket& sentence);
  void HandlePacket(const TSessionEvent& packet);
  void IdentifyLogger();
  static constexpr int kArrivalQuietTicks = TDownloadSession::kArrivalQuietTicks;
  // Between the first bytes after a quiet line and the logger's identification: the previous
  // pilot's identity is off the screen and nothing can be saved.
  bool Identifying() const { return session_.Identifying(); }
  static constexpr int kStallTicks = TDownloadSession::kStallTicks;
  static constexpr int kMaxTries = TDownloadSession::kMaxTries;

  // ---- Selection and saving ------------------------------------------------------------
  void ShowManualSelection(int top, int bottom);
  TSaveResult SaveSelection(const std::string& task, int32_t first, int32_t last);
  // The window's two Save buttons (others save a task's window with SaveTask).
  TSaveResult ManSaveClick();
  TSaveResult TimeSaveClick();
  void UpdateTaskList(const std::vector<std::string>& tasks);
  void WindowTaskChange();
  void ShowTaskWindowSelection();
  void ButtonSNClick();
  void EditTasksButtonClick();
  void SegmentsGridSelectCell(int column, int row);
  void SegmentsGridMouseUp(int top, int bottom);
  // A new flight, a new logger or a forced download: no choice stands, both Save buttons off.
  void ClearSelection();
  // A download has completed: the rows chosen while it ran and the task chosen are worked out
  // on the whole flight, and their Save buttons follow.
  void ShowSelectionsOnNewFlight();
  // From the identification to the end of the track: nothing can be saved.
  bool Transferring() const;

  // ---- The desk: checks before saving, the automatic round --------------------------------
  // The warnings of what a save of `first` to `last` would write, against the window of
  // `task` in the task list.
  std::vector<TWarning> SaveWarnings(const std::string& task, int32_t first, int32_t last) const;
  // At the end of a download (whole or not): the automatic round, when it is on.
  void AutoSaveRound(bool whole);
  // At the end of a whole download, and when the task chosen changes after one: the flight
  // against the route of the task chosen, when
  // it has one (routes/NN.xctsk); shown, logged, and kept for the flight view.
  void CheckDownloadRoute();
  // The route of the last check and its result; nothing when none was made since the last
  // download began.
  const std::shared_ptr<const TRouteGeometry>& Route() const { return route_; }
  const std::optional<TRouteCheck>& LastRouteCheck() const { return routeCheck_; }
  // The route of `task` in the working folder, when it has one that can be read; a route file
  // that cannot be read is named in the log.
  std::shared_ptr<const TRouteGeometry> TaskRoute(const std::string& task);

  // The dialogs' lists, attached once the dialogs exist (they are created after this
  // window). Until then every lookup is absent.
  void SetLoggerList(const TLoggerList* list) { loggerList_ = list; }
  void SetTaskList(const TTaskList* list) { taskList_ = list; }

  // ---- What the peers of the logic ask (the command line, the views, the tests) ------------
  const TMlrLogData& Flight() const { return LogData; }
  TDownloadState State() const { return session_.State(); }
  // A transfer runs that a cancel would end (from the identification to the end of the track).
  bool CanCancel() const { return cancelOffered_; }
  // The logger held is downloaded again by itself at its next identification (see
  // TDownloadSession::HeldAgain).
  bool HeldAgain() const { return session_.HeldAgain(); }
  // How the last download ended.
  TDownloadEnd LastEnd() const { return session_.LastEnd(); }
  // Where the port's download stands, as last published to the view (ShowState).
  const TPortState& PortState() const { return state_; }

  // ---- What callers other than the window ask for -------------------------------------------
  // A whole download of the logger on the port at its next identification, whatever it holds;
  // nothing while a transfer runs (Cancel ends that).
  void Force();
  // The transfer under way ends with the cancel; nothing when none runs.
  void Cancel();
  // The task's window saved, as the official's Save on the Task window page saves it.
  TSaveResult SaveTask(const std::string& task);
  // The words after a download that is not whole and is not tried again by itself, and after a
  // whole one: what the official can do next where the logic runs.
  void SetNextSteps(std::string retryAdvice, std::string saveInvitation) {
    RetryAdvice = std::move(retryAdvice);
    SaveInvitation = std::move(saveInvitation);
  }

  // ---- The journal of the evening ----------------------------------------------------------
  // Each download's end and each save (or the automatic round's refusal) is appended here, in
  // the working folder (or the file given here); a journal that cannot be written is logged
  // and shown, and stops nothing.
  void SetJournalFile(std::filesystem::path file) { JournalFile = std::move(file); }

  // The status line as the logic last set it.
  const std::string& Status() const { return StatusText; }
  // The parser of the running transfer; nothing between transfers.
  const TMlrPacket* Parser() const { return session_.Parser(); }
  // The range of the rows chosen (UTC seconds of the day), and the chosen rows (0: none).
  int32_t ManFrom() const { return ManFromTime; }
  int32_t ManTo() const { return ManToTime; }
  int ManTop() const { return ManTopRow; }
  int ManBottom() const { return ManBottomRow; }
  // The window of the task chosen now, when it can be read.
  std::optional<std::pair<int32_t, int32_t>> TaskWindowTimes() const {
    if (!WindowKnown) return std::nullopt;
    return std::make_pair(WindowFromTime, WindowToTime);
  }
  // The pass of the running (or last) transfer, from 1.
  int TransferPass() const { return session_.Pass(); }
  bool AutoSaveOn() const { return AutoSave; }
  void SetAutoSave(bool on) { AutoSave = on; }
  // Seconds on a steady clock, for the elapsed time of the progress shown.
  void SetClock(std::function<double()> clock) { Clock = std::move(clock); }
  // What the flight's files are written with, and the clock of their names and L records.
  void SetFiles(std::shared_ptr<TIgcFileSystem> files) { LogData.files = std::move(files); }
  void SetNow(std::function<int64_t()> now) { LogData.now = std::move(now); }

  // A download is under way: from the identification of a new logger to its completion.
  static bool Downloading(TDownloadState state) { return TDownloadSession::Downloading(state); }

 private:
  // Setting up a flight or a state by hand, for tests only (tests/support/MainFormAccess.h).
  friend struct TMainFormTestAccess;

  std::filesystem::path folder_;
  std::filesystem::path JournalFile = kJournalFileName;
  std::shared_ptr<const TRouteGeometry> route_;
  std::optional<TRouteCheck> routeCheck_;

  // "Save automatically" on the register pane: a whole download of a listed logger whose task
  // window holds track points and raises no warning is saved at once, as TimeSave saves it.
  bool AutoSave = false;

  // ---- Module data -----------------------------------------------------------------------
  // The download: the parsers, the table's state, the frames and the flight being filled.
  TDownloadSession session_{*this};
  TMlrLogData& LogData = session_.Flight();
  const TLogSegment* CurrentSegment = nullptr;
  std::string StatusText;
  // The words that end a status after a download that is not whole and is not tried again by
  // itself, and those that follow a whole download: what the official can do next where the
  // logic runs (the window's button by default; the command line names its own).
  std::string RetryAdvice = "; press Force download to try again";
  std::string SaveInvitation = ". You may save track...";
  // Seconds on a steady clock, for the elapsed time of the progress shown.
  std::function<double()> Clock;

  // Selection state kept with its controls.
  int32_t ManFromTime = 0;
  int32_t ManToTime = 0;
  int32_t WindowFromTime = 0;
  int32_t WindowToTime = 0;
  // WindowFromTime and WindowToTime are the window of the task chosen now (false when no
  // task is chosen or its window cannot be read).
  bool WindowKnown = false;
  // The rows of SegmentsGrid chosen on the current flight (1 for the first segment); 0: none.
  int ManTopRow = 0;
  int ManBottomRow = 0;

  void ShowLinkOpen();
  void ShowLinkClosed();
  // The task window of the chosen task on the flight as it is; nothing when unreadable.
  std::optional<TWindowSegments> WorkOutTaskWindow();
  // The competitor a save goes under; nothing when the official called the save off.
  std::optional<TCompetitorEntry> SaveCompetitor();

  // What the session tells, turned into the window's texts, rows, log lines and verdicts.
  void OnSessionEvent(const TSessionEvent& event) override;
  void TransferEnded(const TTransferEnd& end);
  void CompleteDownload(const TTransferEnd& end);
  void AbandonDownload(const std::string& text);
  // A download that is not whole; `after` follows the words on trying again.
  // A download stopped in mid-transfer (a stall, a lost line, unexpected data, another
  // logger): what it read is kept as an incomplete flight when there is any.
  void StoppedInMidTransfer(const TTransferEnd& end, const std::string& text);
  void EndNotWhole(TVerdict verdict, const std::string& text,
                   const std::string& after = std::string());
  // The automatic file written: the log names it, and the status when its name was taken.
  std::string WrittenFileText(const TTransferEnd& end);
  void ShowTransferProgress();
  void DrawSegmentRow(int row, const TLogSegment& segment);
  void RedrawSegmentRows();
  // A logger talks after a quiet line: the previous pilot's identity leaves the screen until
  // the logger says who it is; the same logger brings it back.
  void LoggerArrived();
  void LoggerHeldAfterAll();

  // A download has ended with `verdict`: its line in the journal, with the automatic file
  // written (empty: none); then the route line of the flight checked against the route of
  // `routeTask`, when it was.
  void JournalDownload(TJournalVerdict verdict, const std::string& reason,
                       const std::string& file = std::string(), const TRouteCheck* route = nullptr,
                       const std::string& routeTask = std::string());
  // A save of task `task` (or the automatic round's refusal to save), then the route line of
  // the part saved, when it was checked against the task's route.
  void JournalSave(TJournalVerdict verdict, const std::string& task, int64_t points,
                   const std::string& reason, const std::string& file,
                   const TRouteCheck* route = nullptr);
  void AppendToJournal(TJournalEntry entry);
  // The fixes of the file a save of `first` to `last` writes, dated by its first.
  TIgcFlight SavedFlight(int32_t first, int32_t last) const;

  // Where the port stands, published at every change; the state the talk of a quiet line
  // put aside (the logger held may come back).
  TPortState state_;
  TPortState heldState_;
  void Publish();
  // The phase of the last download's end (waiting when there was none).
  TPortPhase PhaseOfEnd() const;
  // A save's outcome, kept with the port's state.
  void NoteSave(const std::string& task, TPortSaveKind kind, const std::string& file,
                const std::string& reason);

  double transferStart_ = 0;
  std::string abandonText_;  // the status of the download being abandoned
  // The idle status after a download that ended early (cancel, stall, lost port).
  std::string idleText_;
  std::vector<std::string> heldIdentity_;  // CompetNo, PilotNames, LoggerSN, LoggerType as shown
  bool resumeTimeout_ = false;             // the timeout ran when the port was lost
  bool autoRound_ = false;                 // the save under way is the automatic round's
  // The download button offers the cancel (its caption says so): a transfer runs.
  bool cancelOffered_ = false;
  void ShowDownloadButton(bool cancel);

  IMainView& view_;
  ISerialPort& port_;
  ITimer& modeTimer_;
  ITimer& timeoutTimer_;
  ITimer& reconnectTimer_;
  const TLoggerList* loggerList_ = nullptr;
  const TTaskList* taskList_ = nullptr;
  std::string rxBuffer_;    // reused by ComPortRxChar
  std::string recordLine_;  // reused for the log line of each pilot event and track point
};
