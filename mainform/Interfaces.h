// What the main window's logic needs of the window (the port and the timers:
// proto/SerialPort.h). The Qt classes implement these and hold no logic; tests implement them
// with fakes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desk/RouteCheck.h"
#include "proto/SerialPort.h"

struct TPortState;

// The main window's controls that the logic reads or writes.
enum class TControl {
  Caption,         // the window caption
  InfoPanel,       // the status line
  PortName,        // the serial port picked
  DownloadButton,  // "Force download" or "Cancel download"
  CompetNo,        // the competitor id (editable for a logger not in the list)
  PilotNames,      // the competitor's names (editable likewise)
  LoggerSN,        // the logger's serial number
  LoggerType,      // the logger's type
  ManTask,         // Manual Selection: the task number
  ManFrom,         // Manual Selection: the time of the first point chosen
  ManTo,           // Manual Selection: the time of the last point chosen
  ManPoints,       // Manual Selection: the track points chosen
  ManEvents,       // Manual Selection: the pilot events chosen
  ManSave,         // Manual Selection: its Save button
  WindowTask,      // Task window: the task chosen
  Date,            // Task window: the task's date
  TimeFrom,        // Task window: the window's start
  TimeTo,          // Task window: the window's end
  TimePoints,      // Task window: the track points in the window
  TimeEvents,      // Task window: the pilot events in the window
  TimeSave,        // Task window: its Save button
};

// How far a pilot-event or track transfer has come; shown while it runs.
struct TTransferProgress {
  enum TPhase { tpEVENTS, tpTRACK };
  TPhase phase = tpEVENTS;
  int pass = 1;               // 1 for the first reading, 2 and 3 for the readings again
  int events = 0;             // pilot events stored so far
  int points = 0;             // track points stored so far
  int64_t bytes = 0;          // bytes received in this transfer
  int damagedFrames = 0;      // frames of this pass that failed their checksum
  double elapsedSeconds = 0;  // since the request
};

// The outcome of a download, told across the desk.
enum class TVerdict {
  vdNONE,        // no download finished yet (or a new one has begun)
  vdCOMPLETE,    // the whole flight is stored and written: safe to unplug
  vdINCOMPLETE,  // part of the flight could not be read; the file holds what was verified
  vdFAILED,      // the download ended without a usable flight (stall, lost port, write error)
  vdCANCELLED,   // the operator cancelled
  vdNOTSAVED,    // the whole flight is stored and written, but Save automatically did not save
                 // it: the text says why
};

// Who carries a logger, as the official gives it before a save: the competitor id (three
// digits), the names, and whether the logger is to be added to the logger list.
struct TCompetitorEntry {
  std::string serialNumber;  // the logger's, shown, not edited
  std::string id;
  std::string names;
  bool addToList = true;
};

class IMainView {
 public:
  virtual ~IMainView() = default;

  // Texts are byte strings; the Qt layer converts with Latin-1.
  virtual void SetText(TControl control, const std::string& text) = 0;
  virtual std::string Text(TControl control) const = 0;
  // Appends one whole line to LogMemo.
  virtual void AppendLog(const std::string& line) = 0;

  // SegmentsGrid: row 0 holds the titles.
  virtual void SetGridRowCount(int rows) = 0;
  virtual void SetGridCell(int column, int row, const std::string& text) = 0;
  virtual void ClearGridRow(int row) = 0;

  // CompetNo, PilotNames: read-only with the button-face background, or editable and white.
  virtual void SetReadOnly(TControl control, bool readOnly) = 0;
  // ManSave, TimeSave.
  virtual void SetEnabled(TControl control, bool enabled) = 0;
  // ComLed1.
  virtual void SetLamp(bool lit) = 0;
  // WindowTask: replaces the items, keeps them in ascending order, leaves the text alone.
  virtual void SetItems(TControl control, const std::vector<std::string>& items) = 0;

  // The progress of the running transfer, often (the view draws it when it next paints), and
  // the verdict at its end with the words that explain it. Views that show neither ignore them.
  virtual void ShowProgress(const TTransferProgress& /*progress*/) {}
  virtual void ShowVerdict(TVerdict /*verdict*/, const std::string& /*text*/) {}
  // After a whole download, the flight against the route of the task chosen (nothing when the
  // task has none, or a new logger is being downloaded). Views that show none ignore it.
  virtual void ShowRoute(const std::optional<TRouteCheck>& /*check*/) {}

  // Asked before a save when the logger is not in the logger list or the competitor id is not
  // three digits: the official gives the id and names (`proposal` fills the boxes) and may add
  // the logger to the list in the same step. Nothing: the save is called off.
  virtual std::optional<TCompetitorEntry> AskCompetitor(const TCompetitorEntry& /*proposal*/) {
    return std::nullopt;
  }
  // Adds the logger with its competitor to the logger list (the editor's table) and to
  // loggers.tsv; false when the file could not be written. Views without the list add nothing.
  virtual bool AddLogger(const TCompetitorEntry& /*entry*/) { return false; }

  // Before a save whose range raises warnings (gaps, too few fixes, another date, ...): the
  // official sees them in words and answers whether to save all the same. Views that cannot
  // ask save.
  virtual bool ConfirmWarnings(const std::vector<std::string>& /*warnings*/) { return true; }
  // Before a save of a flight whose download did not end whole (cancelled, or frames that
  // could not be read): the official sees that it is incomplete, what is missing and the
  // warnings of the range, and answers whether to save it all the same. Views that cannot ask
  // save nothing.
  virtual bool ConfirmIncomplete(const std::string& /*missing*/,
                                 const std::vector<std::string>& /*warnings*/) {
    return false;
  }
  // The automatic round's outcome for the logger of a download: saved (the text names the
  // file) or not, and why; the register shows it beside the competitor.
  virtual void ShowAutoSave(const std::string& /*serial*/, const std::string& /*task*/,
                            bool /*saved*/, const std::string& /*text*/) {}
  // The port named cannot be opened, or was lost, for `reason` (the system's words); the view
  // shows it until the link opens (SetLamp(true)).
  virtual void ShowPortProblem(const std::string& /*port*/, const std::string& /*reason*/) {}
  // The outcome of a save of the selection (the status line has its text).
  virtual void ShowSaveResult(bool /*saved*/, const std::string& /*fileName*/) {}
  // A logger talks after the line was quiet while the previous one's flight is on screen:
  // its identity is being asked (true), or the talk came from the logger held after all
  // (false: its verdict is shown again).
  virtual void ShowIdentifying(bool /*identifying*/) {}

  // Where the port's download stands, at every change (the phase, the logger, the counts, the
  // automatic file, the saves): what the tiles, the banner and the command line draw from.
  virtual void ShowState(const TPortState& /*state*/) {}

  // The journal of the evening could not be appended to: why. The download or save goes on.
  virtual void ShowJournalProblem(const std::string& /*text*/) {}

  virtual void ShowTaskWindowsDialog() = 0;
  virtual void ShowSerialNumbersDialog() = 0;
  virtual std::string ApplicationTitle() const = 0;
  // Modal folder chooser; nothing when the operator cancels.
  virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                  const std::string& initial) = 0;
};
