/*
 * Stands between one port's logic and the window: most setters first store what they are given,
 * then pass it to `live_` if a view is bound. Bind sends the stored values to that view through
 * Replay, and Unbind reads the typed texts back before letting go of it. Questions, dialogs and
 * desk-wide notices go to `window_` whether or not the port is shown. Changes of state, port name
 * or binding rebuild the tile, and ShowState also compares the old state with the new to raise at
 * most one event.
 */
#include "mainform/PortView.h"

#include <utility>

namespace {

// The texts the official may type into while the port is shown: taken back from the window
// when another port is shown.
constexpr TControl kTypedControls[] = {TControl::CompetNo, TControl::PilotNames, TControl::ManTask,
                                       TControl::PortName};

// ppUNPLUGGED does not count as ended, which leaves it to its own branch in ShowState.
bool Ended(TPortPhase phase) {
  switch (phase) {
    case TPortPhase::ppWHOLE:
    case TPortPhase::ppINCOMPLETE:
    case TPortPhase::ppFAILED:
    case TPortPhase::ppCANCELLED:
      return true;
    default:
      return false;
  }
}

bool Talking(TPortPhase phase) {
  return phase == TPortPhase::ppIDENTIFYING || phase == TPortPhase::ppDOWNLOADING;
}

}  // namespace

TPortView::TPortView(std::string portName, const std::map<TControl, std::string>& initial,
                     IMainView& window)
    : window_(window), texts_(initial), grid_(2), portName_(portName) {
  // `portName` is moved only here, after the initialiser list has copied it into `portName_`;
  // moving it earlier would leave one of the two without the name. This also replaces any PortName
  // text that came in `initial`.
  texts_[TControl::PortName] = std::move(portName);
  // The window's controls before any logic ran.
  readOnly_[TControl::CompetNo] = true;
  readOnly_[TControl::PilotNames] = true;
  enabled_[TControl::ManSave] = false;
  enabled_[TControl::TimeSave] = true;
  UpdateTile();
}

void TPortView::Bind(IMainView& live, bool replay) {
  live_ = &live;
  if (replay) Replay(live);
  UpdateTile();
}

// The texts are read while `live_` is still set, because what was typed by hand is not in `texts_`
// until now. The tile is rebuilt after the pointer is cleared, so that it reports the port as not
// shown. A second call does nothing.
void TPortView::Unbind() {
  if (!live_) return;
  for (TControl control : kTypedControls) texts_[control] = live_->Text(control);
  live_ = nullptr;
  UpdateTile();
}

void TPortView::Replay(IMainView& live) const {
  for (const auto& [control, text] : texts_)
    if (control != TControl::WindowTask) live.SetText(control, text);  // the desk's, shared
  for (const auto& [control, readOnly] : readOnly_) live.SetReadOnly(control, readOnly);
  for (const auto& [control, enabled] : enabled_) live.SetEnabled(control, enabled);
  for (const auto& [control, items] : items_) live.SetItems(control, items);
  live.SetLamp(lamp_);
  // The row count goes ahead of the cells, so that the live table has been sized before they are
  // written.
  live.SetGridRowCount(gridRows_);
  for (size_t row = 0; row < grid_.size(); ++row)
    for (int column = 0; column < kSegmentColumnCount; ++column)
      live.SetGridCell(column, static_cast<int>(row), grid_[row][static_cast<size_t>(column)]);
  for (const std::string& line : log_) live.AppendLog(line);
  live.ShowVerdict(verdict_, verdictText_);
  live.ShowRoute(route_);
  // A port that is away shows why beneath the status line.
  if (portProblem_) live.ShowPortProblem(problemPort_, problemReason_);
  live.ShowState(state_);
}

void TPortView::UpdateTile() {
  TPortTile tile;
  tile.port = portName_;
  tile.state = state_;
  tile.look = TileStateOf(state_);
  tile.shown = live_ != nullptr;
  // The new tile is in place before the callback runs, so a handler that calls Tile() reads the
  // new one.
  tile_ = std::move(tile);
  if (onTileChanged) onTileChanged();
}

// ---- IMainView ----------------------------------------------------------------------------

void TPortView::SetText(TControl control, const std::string& text) {
  texts_[control] = text;
  if (live_) live_->SetText(control, text);
}

void TPortView::SetPortName(std::string name) {
  portName_ = std::move(name);
  UpdateTile();
}

std::string TPortView::Text(TControl control) const {
  // While bound, the live view answers, since the official may have typed over the kept text.
  // Unbound, WindowTask comes from `sharedTask` when that is set, and a control with no kept text
  // gives an empty string.
  if (live_) return live_->Text(control);
  if (control == TControl::WindowTask && sharedTask) return sharedTask();
  const auto found = texts_.find(control);
  return found == texts_.end() ? std::string() : found->second;
}

void TPortView::AppendLog(const std::string& line) {
  log_.push_back(line);
  if (log_.size() > kLogLinesKept) log_.pop_front();
  if (live_) live_->AppendLog(line);
}

void TPortView::SetGridRowCount(int rows) {
  gridRows_ = rows;
  // At least one row stays, so the titles in row 0 outlive a count of 0, and a negative count
  // never reaches the cast to size_t, where it would become huge. Rows that remain keep their
  // texts; added ones start empty.
  grid_.resize(static_cast<size_t>(rows > 1 ? rows : 1));
  if (live_) live_->SetGridRowCount(rows);
}

void TPortView::SetGridCell(int column, int row, const std::string& text) {
  // A cell outside the kept table is not stored, but the call still reaches the live view.
  if (column >= 0 && column < kSegmentColumnCount && row >= 0 &&
      static_cast<size_t>(row) < grid_.size())
    grid_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
  if (live_) live_->SetGridCell(column, row, text);
}

void TPortView::ClearGridRow(int row) {
  if (row >= 0 && static_cast<size_t>(row) < grid_.size()) grid_[static_cast<size_t>(row)] = TRow();
  if (live_) live_->ClearGridRow(row);
}

void TPortView::SetReadOnly(TControl control, bool readOnly) {
  readOnly_[control] = readOnly;
  if (live_) live_->SetReadOnly(control, readOnly);
}

void TPortView::SetEnabled(TControl control, bool enabled) {
  enabled_[control] = enabled;
  if (live_) live_->SetEnabled(control, enabled);
}

void TPortView::SetLamp(bool lit) {
  lamp_ = lit;
  // A lit lamp ends the kept problem, so Replay no longer shows it; an unlit one leaves it
  // standing.
  if (lit) portProblem_ = false;
  if (live_) live_->SetLamp(lit);
}

void TPortView::SetItems(TControl control, const std::vector<std::string>& items) {
  items_[control] = items;
  if (live_) live_->SetItems(control, items);
}

void TPortView::ShowProgress(const TTransferProgress& progress) {
  // Nothing is stored here, so Replay has no progress call to repeat.
  if (live_) live_->ShowProgress(progress);
}

void TPortView::ShowVerdict(TVerdict verdict, const std::string& text) {
  verdict_ = verdict;
  verdictText_ = text;
  if (live_) live_->ShowVerdict(verdict, text);
}

void TPortView::ShowRoute(const std::optional<TRouteCheck>& check) {
  route_ = check;
  if (live_) live_->ShowRoute(check);
}

void TPortView::ShowPortProblem(const std::string& port, const std::string& reason) {
  portProblem_ = true;
  problemPort_ = port;
  problemReason_ = reason;
  if (live_) live_->ShowPortProblem(port, reason);
}

void TPortView::ShowSaveResult(bool saved, const std::string& fileName) {
  if (live_) live_->ShowSaveResult(saved, fileName);
}

void TPortView::ShowIdentifying(bool identifying) {
  if (live_) live_->ShowIdentifying(identifying);
}

void TPortView::ShowState(const TPortState& state) {
  // Both are taken before `state_` is overwritten; afterwards there would be nothing to compare
  // with.
  const TPortPhase was = state_.phase;
  const size_t savesWere = state_.saves.size();
  state_ = state;
  if (live_) live_->ShowState(state);
  UpdateTile();
  // Events come last, so a handler that binds or unbinds views finds the new state and tile
  // already in place.
  if (!onEvent) return;
  // A logger begins to talk, a download ends or a save is decided, the logger of a whole one
  // goes: each may want the port, or another, shown.
  if (Talking(state.phase) && !Talking(was)) {
    // Going from ppIDENTIFYING to ppDOWNLOADING raises nothing, since both count as talking.
    onEvent(TPortEvent::peNEWLOGGER);
  } else if ((Ended(state.phase) && state.phase != was) || state.saves.size() > savesWere) {
    // A save list growing from 1 to 2 raises this even if the phase stays ppWHOLE; the same phase
    // with no new save does not.
    onEvent(TPortEvent::peVERDICT);
  } else if (state.phase == TPortPhase::ppUNPLUGGED && was != TPortPhase::ppUNPLUGGED) {
    onEvent(TPortEvent::peUNPLUGGED);
  }
}

// The register and the journal are the desk's, whichever port is shown.
void TPortView::ShowAutoSave(const std::string& serial, const std::string& task, bool saved,
                             const std::string& text) {
  window_.ShowAutoSave(serial, task, saved, text);
}

void TPortView::ShowJournalProblem(const std::string& text) {
  window_.ShowJournalProblem(text);
}

std::optional<TCompetitorEntry> TPortView::AskCompetitor(const TCompetitorEntry& proposal) {
  // Asking reports +1 to `onModal` before the question and -1 from a destructor, so the count
  // comes back down even if the call throws.
  return Asking([&] { return window_.AskCompetitor(proposal); });
}

bool TPortView::AddLogger(const TCompetitorEntry& entry) {
  return window_.AddLogger(entry);
}

bool TPortView::ConfirmWarnings(const std::vector<std::string>& warnings) {
  return Asking([&] { return window_.ConfirmWarnings(warnings); });
}

bool TPortView::ConfirmIncomplete(const std::string& missing,
                                  const std::vector<std::string>& warnings) {
  return Asking([&] { return window_.ConfirmIncomplete(missing, warnings); });
}

void TPortView::ShowTaskWindowsDialog() {
  window_.ShowTaskWindowsDialog();
}

void TPortView::ShowSerialNumbersDialog() {
  window_.ShowSerialNumbersDialog();
}

std::string TPortView::ApplicationTitle() const {
  return window_.ApplicationTitle();
}

std::optional<std::string> TPortView::ChooseFolder(const std::string& title,
                                                   const std::string& initial) {
  return Asking([&] { return window_.ChooseFolder(title, initial); });
}
