// The main window's logic: start-up, the serial link, the download, the dispatch of received
// bytes, selection and saving. It talks to the window, the port and the timers only through
// the interfaces of Interfaces.h, so it runs without a display or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logdata/Logdata.h"
#include "mainform/Interfaces.h"
#include "proto/Mlr.h"
#include "proto/Mlrdlproto.h"
#include "proto/Nmea.h"

class TLoggerList;
class TTaskList;

class TMainForm {
 public:
  // The three timers: ModeTimer (fast mode 100 ms after a request), TimeoutTimer (1000 ms
  // after the last download event) and the link's reconnect check (once a second while a
  // device that vanished is away).
  TMainForm(IMainView& view, ISerialPort& port, ITimer& modeTimer, ITimer& timeoutTimer,
            ITimer& reconnectTimer);
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // ---- Start-up, window, link -----------------------------------------------------------
  // Caption, PortNameChange, grid titles, then the working directory (skipped when the
  // program was started with arguments).
  void Create(bool hasArguments);
  // The folder chooser loop; returns when the current directory holds (or could create)
  // both competition files.
  void SettleWorkingDirectory();
  void FormCloseQuery();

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
  void DownloadButtonClick();
  void TimeoutTimerTimer();
  void UpdateSegmentRow();

  // ---- Dispatch and identification -----------------------------------------------------
  void ComPortRxChar(size_t count);
  void HandleSentence();
  void HandlePacket();
  void IdentifyLogger();

  // ---- Selection and saving ------------------------------------------------------------
  void ShowManualSelection(int top, int bottom);
  void SaveSelection(const std::string& task, int32_t first, int32_t last);
  void ManSaveClick();
  void TimeSaveClick();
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

  // The dialogs' lists, attached once the dialogs exist (they are created after this
  // window). Until then every lookup is absent.
  void SetLoggerList(const TLoggerList* list) { loggerList_ = list; }
  void SetTaskList(const TTaskList* list) { taskList_ = list; }

  // ---- Module data -----------------------------------------------------------------------
  TMlrLogData LogData;
  TNmeaPacket nmeaPacket;
  TDownloadState DownloadState = stIDLE;
  const TLogSegment* CurrentSegment = nullptr;
  std::string StatusText;
  std::unique_ptr<TMlrPacket> MlrParser;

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

 private:
  void ShowLinkOpen();
  void ShowLinkClosed();
  // The task window of the chosen task on the flight as it is; nothing when unreadable.
  std::optional<TWindowSegments> WorkOutTaskWindow();
  // The competitor a save goes under; nothing when the official called the save off.
  std::optional<TCompetitorEntry> SaveCompetitor();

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
