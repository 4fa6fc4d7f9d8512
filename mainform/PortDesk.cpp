/*
 * Runs several ports side by side behind one window. Each port's view reports back through
 * callbacks set in AddPort: an event leaves a port's position in wanted_ and signals onShowWanted,
 * and ShowWanted later moves the window there if ViewFree allows it. Both shown_ and wanted_ are
 * positions in ports_, so removing a port must correct them. Task, lists, automatic round and
 * folder are also kept in the desk, so that a port added after Create starts with the same
 * settings as the others.
 */
#include "mainform/PortDesk.h"

#include <utility>

namespace {

constexpr TControl kAllControls[] = {
    TControl::Caption,   TControl::InfoPanel,  TControl::PortName,   TControl::DownloadButton,
    TControl::CompetNo,  TControl::PilotNames, TControl::LoggerSN,   TControl::LoggerType,
    TControl::ManTask,   TControl::ManFrom,    TControl::ManTo,      TControl::ManPoints,
    TControl::ManEvents, TControl::ManSave,    TControl::WindowTask, TControl::Date,
    TControl::TimeFrom,  TControl::TimeTo,     TControl::TimePoints, TControl::TimeEvents,
    TControl::TimeSave,
};

}  // namespace

// The controls' texts are copied before any port is bound, so a port added later starts from these
// and not from what the shown port has since put in the window.
TPortDesk::TPortDesk(IMainView& window, PartsMaker makeParts)
    : window_(window), makeParts_(std::move(makeParts)) {
  for (TControl control : kAllControls) initial_[control] = window_.Text(control);
  task_ = initial_[TControl::WindowTask];
}

// Clearing here matters because task_ and other members declared after ports_ would otherwise be
// destroyed first, while the views' callbacks can still reach them.
TPortDesk::~TPortDesk() {
  // Each logic goes before its view and its port (member order within a port).
  ports_.clear();
}

size_t TPortDesk::AddPort(const std::string& portName) {
  auto entry = std::make_unique<TPort>();
  entry->name = portName;
  entry->parts = makeParts_(portName);
  entry->view = std::make_unique<TPortView>(portName, initial_, window_);
  TPortView* view = entry->view.get();
  // The callbacks are in place before the logic is built on this view. Until the entry is in
  // ports_, IndexOf finds no match and returns the count, which Event ignores.
  view->sharedTask = [this] { return task_; };
  view->onTileChanged = [this] {
    if (onTilesChanged) onTilesChanged();
  };
  view->onEvent = [this, view](TPortEvent event) { Event(IndexOf(view), event); };
  view->onModal = [this](int delta) { modal_ += delta; };
  TPortParts& parts = entry->parts;
  entry->form = std::make_unique<TMainForm>(*view, *parts.port, *parts.modeTimer,
                                            *parts.timeoutTimer, *parts.reconnectTimer);
  TMainForm* form = entry->form.get();
  form->SetTaskList(taskList_);
  form->SetLoggerList(loggerList_);
  form->SetAutoSave(autoSave_);
  form->SetFolder(folder_);
  const bool first = ports_.empty();
  ports_.push_back(std::move(entry));
  const size_t index = ports_.size() - 1;
  if (first) {
    shown_ = index;
    view->Bind(window_, false);  // the window shows its first state already
  }
  // After Create, the newcomer has to catch up by itself: the folder is already settled, hence
  // true, and then it gets the task numbers and the current task.
  if (created_) {
    form->Create(true);
    form->UpdateTaskList(tasks_);
    form->WindowTaskChange();
  }
  if (onTilesChanged) onTilesChanged();
  return index;
}

void TPortDesk::Create(bool hasArguments) {
  created_ = true;
  for (size_t i = 0; i < ports_.size(); ++i) {
    TMainForm& form = *ports_[i]->form;
    // From the second port on, folder_ holds what the first port settled, which may differ from
    // the folder given to this port in AddPort.
    if (i > 0 && form.Folder() != folder_) form.SetFolder(folder_);
    form.Create(i == 0 ? hasArguments : true);
    if (i == 0) folder_ = form.Folder();  // as the first port settled it
  }
}

void TPortDesk::SetFolder(const std::filesystem::path& folder) {
  folder_ = folder;
  for (auto& port : ports_) port->form->SetFolder(folder_);
}

std::string TPortDesk::PortNameChange() {
  TPort& shown = *ports_.at(shown_);
  const std::string chosen = window_.Text(TControl::PortName);
  // Finding the shown port itself is no conflict: picking its own device again goes through as a
  // change.
  if (const std::optional<size_t> other = Find(chosen); other && *other != shown_) {
    // Two logics on one device would each read half of what the logger sends.
    window_.SetText(TControl::PortName, shown.name);
    return chosen + " is watched already (its own tile): pick it there";
  }
  shown.name = chosen;
  shown.view->SetPortName(chosen);
  shown.form->PortNameChange();
  return std::string();
}

std::string TPortDesk::WhyNotRemove(size_t index) const {
  if (index >= ports_.size()) return "there is no such port";
  if (ports_.size() == 1) return "the desk watches one port at least";
  const TPort& port = *ports_[index];
  if (TMainForm::Downloading(port.form->State()))
    return "a download runs on " + port.name + ": cancel it first, or let it end";
  return std::string();
}

bool TPortDesk::RemovePort(size_t index) {
  if (!WhyNotRemove(index).empty()) return false;
  // The window leaves the port before it is destroyed. WhyNotRemove has made sure of at least two
  // ports, so position 1 exists when 0 goes.
  if (index == shown_) Show(index == 0 ? 1 : 0);
  ports_[index]->form->FormCloseQuery();
  ports_.erase(ports_.begin() + static_cast<std::ptrdiff_t>(index));
  // Positions above the erased one move down. With port 2 shown and port 0 removed, shown_ becomes
  // 1; with port 0 shown and removed, Show(1) ran first and shown_ returns to 0.
  if (shown_ > index) --shown_;
  // A pending position could now mean another port, or none, so the request is dropped.
  wanted_.reset();
  if (onTilesChanged) onTilesChanged();
  return true;
}

std::optional<size_t> TPortDesk::Find(const std::string& portName) const {
  for (size_t i = 0; i < ports_.size(); ++i)
    if (ports_[i]->name == portName) return i;
  return std::nullopt;
}

std::vector<TPortTile> TPortDesk::Tiles() const {
  std::vector<TPortTile> tiles;
  tiles.reserve(ports_.size());
  for (const auto& port : ports_) tiles.push_back(port->view->Tile());
  return tiles;
}

size_t TPortDesk::IndexOf(const TPortView* view) const {
  for (size_t i = 0; i < ports_.size(); ++i)
    if (ports_[i]->view.get() == view) return i;
  return ports_.size();
}

// onBeforeShow runs while shown_ still names the old port, and onShown once the new one is bound.
// Any pending request is dropped by the move, even one for a third port.
void TPortDesk::Show(size_t index) {
  if (index >= ports_.size() || index == shown_) return;
  if (onBeforeShow) onBeforeShow();
  ports_[shown_]->view->Unbind();
  shown_ = index;
  wanted_.reset();
  ports_[shown_]->view->Bind(window_);
  if (onShown) onShown(index);
  if (onTilesChanged) onTilesChanged();
}

bool TPortDesk::ViewFree() const {
  if (saving_ || modal_ > 0 || (windowBusy && windowBusy())) return false;
  const TPort& shown = *ports_.at(shown_);
  if (shown.form->ManTop() != 0) return false;  // rows chosen
  switch (shown.view->Tile().look) {
    case TTileState::tsWAITING:
    case TTileState::tsCOMPLETE:
    case TTileState::tsFAILED:
    case TTileState::tsREADY:
    case TTileState::tsSAVED_INCOMPLETE:
      return true;
    case TTileState::tsIDENTIFYING:
    case TTileState::tsTRANSFERRING:
    case TTileState::tsATTENTION:
      return false;
  }
  return false;
}

void TPortDesk::Event(size_t index, TPortEvent event) {
  if (index >= ports_.size()) return;
  if (event == TPortEvent::peUNPLUGGED) {
    // The shown port's pilot is done: on to the next port that needs the official, if any;
    // otherwise the view stays where the official left it.
    if (index != shown_) return;
    // The lowest position wins: with port 1 unplugged and ports 0 and 2 both needing the official,
    // port 0 is asked for.
    for (size_t i = 0; i < ports_.size(); ++i) {
      if (i != shown_ && NeedsOfficial(ports_[i]->view->Tile().state)) {
        wanted_ = i;
        if (onShowWanted) onShowWanted();
        return;
      }
    }
    return;
  }
  if (index == shown_) return;
  wanted_ = index;
  if (onShowWanted) onShowWanted();
}

bool TPortDesk::ShowWanted() {
  const std::optional<size_t> wanted = wanted_;
  // A request is used up by one try, even when refused; it is not repeated once the view becomes
  // free.
  wanted_.reset();
  // Not now: the tile stands out, and the official clicks it when ready.
  if (!wanted || *wanted >= ports_.size() || *wanted == shown_ || !ViewFree()) return false;
  Show(*wanted);
  return true;
}

void TPortDesk::WindowTaskChange() {
  // Stored before any logic runs, since the views hand out task_ through sharedTask.
  task_ = window_.Text(TControl::WindowTask);
  // The shown port first: its window is the one the official sees.
  ports_.at(shown_)->form->WindowTaskChange();
  for (size_t i = 0; i < ports_.size(); ++i)
    if (i != shown_) ports_[i]->form->WindowTaskChange();
}

void TPortDesk::UpdateTaskList(const std::vector<std::string>& tasks) {
  tasks_ = tasks;
  for (const auto& port : ports_) port->form->UpdateTaskList(tasks);
}

void TPortDesk::SetTaskList(const TTaskList* list) {
  taskList_ = list;
  for (const auto& port : ports_) port->form->SetTaskList(list);
}

void TPortDesk::SetLoggerList(const TLoggerList* list) {
  loggerList_ = list;
  for (const auto& port : ports_) port->form->SetLoggerList(list);
}

void TPortDesk::SetAutoSave(bool on) {
  autoSave_ = on;
  for (const auto& port : ports_) port->form->SetAutoSave(on);
}

TSaveResult TPortDesk::ManSaveClick() {
  // Keeps ViewFree false during the save, so a ShowWanted arriving meanwhile cannot move the
  // window to another port.
  saving_ = true;
  TSaveResult result = ports_.at(shown_)->form->ManSaveClick();
  saving_ = false;
  return result;
}

TSaveResult TPortDesk::TimeSaveClick() {
  saving_ = true;
  TSaveResult result = ports_.at(shown_)->form->TimeSaveClick();
  saving_ = false;
  return result;
}

void TPortDesk::FormCloseQuery() {
  for (const auto& port : ports_) port->form->FormCloseQuery();
}

bool TPortDesk::CancelForExit() {
  bool cancelled = false;
  // The call stands left of || on purpose: the other way round, the first cancel would
  // short-circuit the rest and leave their transfers running.
  for (const auto& port : ports_) cancelled = port->form->CancelForExit() || cancelled;
  return cancelled;
}
