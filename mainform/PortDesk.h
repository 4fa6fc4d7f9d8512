// The desk watching several ports: one logic a port (its own port, timers, download, automatic
// file and verdict), each with a view that keeps what it shows (TPortView). One port at a time
// is shown in the window; the others go on downloading and fill their tiles. The task chosen
// in the window (WindowTask) is the desk's, the same for every port; so are the lists, the
// automatic round and the journal's folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainform/Interfaces.h"
#include "mainform/MainForm.h"
#include "mainform/PortTile.h"
#include "mainform/PortView.h"

class TLoggerList;
class TTaskList;

// What a port needs beside its logic: the port and its three timers.
struct TPortParts {
  std::unique_ptr<ISerialPort> port;
  std::unique_ptr<ITimer> modeTimer, timeoutTimer, reconnectTimer;
};

class TPortDesk {
 public:
  using PartsMaker = std::function<TPortParts(const std::string& portName)>;

  // `window`: the window the shown port is drawn in and every question goes to; its controls'
  // texts as they are now are what a port shows before its logic sets them.
  TPortDesk(IMainView& window, PartsMaker makeParts);
  ~TPortDesk();
  TPortDesk(const TPortDesk&) = delete;
  TPortDesk& operator=(const TPortDesk&) = delete;

  // A port more. The first one is shown. Once the desk is created, its logic starts at once
  // (TMainForm::Create: the port opened); before, Create starts it.
  size_t AddPort(const std::string& portName);
  // Starts the logic of every port added: only the first may settle the working directory
  // (`hasArguments` false), the others find it settled.
  void Create(bool hasArguments);
  // The working folder of every port (TMainForm::SetFolder), given before Create: the one the
  // first port's folder chooser starts from, and the one used as it is with arguments.
  void SetFolder(const std::filesystem::path& folder);
  // The working folder, as Create settled it.
  const std::filesystem::path& Folder() const { return folder_; }
  // The official picked another device for the shown port in the port box. A device another
  // port watches already is not taken twice: the box goes back to the shown port's device and
  // the words say why (empty when the port was changed).
  std::string PortNameChange();
  // Why a port cannot be taken away now (a download runs on it, or it is the last one); empty
  // when it can.
  std::string WhyNotRemove(size_t index) const;
  // Takes the port away (its logic closes the port); false, and nothing changes, when
  // WhyNotRemove says why not.
  bool RemovePort(size_t index);

  size_t Count() const { return ports_.size(); }
  size_t Shown() const { return shown_; }
  std::optional<size_t> Find(const std::string& portName) const;
  const std::string& PortName(size_t index) const { return ports_.at(index)->name; }
  TMainForm& Logic(size_t index) { return *ports_.at(index)->form; }
  TMainForm& ShownLogic() { return Logic(shown_); }
  ISerialPort& Port(size_t index) { return *ports_.at(index)->parts.port; }
  TPortParts& Parts(size_t index) { return ports_.at(index)->parts; }
  const TPortView& View(size_t index) const { return *ports_.at(index)->view; }

  // The tiles, in the order of the ports; the shown one is marked.
  std::vector<TPortTile> Tiles() const;

  // Shows the port's logger in the window: what the official typed on the port shown before
  // is kept with it, and the new one's controls, table, log and verdict come back. The task
  // chosen stays.
  void Show(size_t index);

  // Whether the view may move by itself to another port now: no rows are chosen, no question
  // is open, no save runs, and the port shown has nothing under way or waiting for the
  // official.
  bool ViewFree() const;
  // The port a new logger or verdict asked to be shown; shown now when the view is free.
  // Returns whether the view moved.
  bool ShowWanted();

  // ---- What the window's controls do, for every port or the shown one ---------------------
  void WindowTaskChange();  // the desk's task changed: every port works out its window
  void UpdateTaskList(const std::vector<std::string>& tasks);
  void SetTaskList(const TTaskList* list);
  void SetLoggerList(const TLoggerList* list);
  void SetAutoSave(bool on);
  TSaveResult ManSaveClick();
  TSaveResult TimeSaveClick();
  void FormCloseQuery();
  // Every port's transfer under way is cancelled; true when a cancel went out on any.
  bool CancelForExit();

  // The tiles changed (the window draws them again).
  std::function<void()> onTilesChanged;
  // A port asks to be shown (a new logger, a verdict) and the view is not on it: the window
  // calls ShowWanted at its next turn (not from inside the port's logic).
  std::function<void()> onShowWanted;
  // Before the window shows another port: whatever the window keeps of the shown one (its
  // log pane, the reason beneath the status) goes.
  std::function<void()> onBeforeShow;
  // After: the window follows the new port (flight view, register row).
  std::function<void(size_t index)> onShown;
  // A question or dialog of the window is open (besides those the logic asks through the
  // views, which the desk counts itself).
  std::function<bool()> windowBusy;

 private:
  struct TPort {
    std::string name;
    TPortParts parts;
    std::unique_ptr<TPortView> view;
    std::unique_ptr<TMainForm> form;
  };
  void Event(size_t index, TPortEvent event);
  size_t IndexOf(const TPortView* view) const;

  IMainView& window_;
  PartsMaker makeParts_;
  std::map<TControl, std::string> initial_;
  std::vector<std::unique_ptr<TPort>> ports_;
  size_t shown_ = 0;
  std::optional<size_t> wanted_;
  std::string task_;                // the desk's task, as the window last had it
  std::vector<std::string> tasks_;  // the task list's numbers, for a port added later
  int modal_ = 0;                   // questions of the logic open over the window
  bool saving_ = false;
  bool created_ = false;
  const TTaskList* taskList_ = nullptr;
  const TLoggerList* loggerList_ = nullptr;
  bool autoSave_ = false;
  std::filesystem::path folder_;  // every port's working folder
};
