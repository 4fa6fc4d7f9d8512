#include "mainform/PortView.h"

#include <utility>

namespace {

constexpr char kWaitingWords[] = "Waiting for a logger";
constexpr char kIdentifyingWords[] = "Identifying the logger";
constexpr char kDownloadingWords[] = "Downloading";
constexpr char kUnknownLoggerWords[] = "logger not in the list: give the competitor";

// The texts the official may type into while the port is shown: taken back from the window
// when another port is shown.
constexpr TControl kTypedControls[] = {TControl::CompetNo, TControl::PilotNames,
                                       TControl::ManTask, TControl::PortName};

// The status texts begin with a blank (the status line's margin); a tile has margins of its own.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

bool HasDigit(const std::string& text) {
  return text.find_first_of("0123456789") != std::string::npos;
}

}  // namespace

std::string TileProgressText(const TTransferProgress& progress) {
  std::string text = progress.phase == TTransferProgress::tpEVENTS
                         ? "pilot events: " + std::to_string(progress.events)
                         : "track: " + std::to_string(progress.points) + " points";
  if (progress.pass > 1) text += ", pass " + std::to_string(progress.pass);
  if (progress.damagedFrames > 0)
    text += ", " + std::to_string(progress.damagedFrames) + " damaged frames";
  return text;
}

TPortView::TPortView(std::string portName, const std::map<TControl, std::string>& initial,
                     IMainView& window)
    : window_(window), texts_(initial), grid_(2) {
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
  live.SetGridRowCount(gridRows_);
  for (size_t row = 0; row < grid_.size(); ++row)
    for (int column = 0; column < kSegmentColumnCount; ++column)
      live.SetGridCell(column, static_cast<int>(row), grid_[row][static_cast<size_t>(column)]);
  for (const std::string& line : log_) live.AppendLog(line);
  live.ShowVerdict(verdict_, verdictText_);
  live.ShowRoute(route_);
  switch (banner_) {
    case TBanner::bnVERDICT:
      break;
    case TBanner::bnPROGRESS:
      live.ShowProgress(progress_);
      break;
    case TBanner::bnPORTPROBLEM:
      break;  // below
    case TBanner::bnIDENTIFYING:
      live.ShowIdentifying(true);
      break;
    case TBanner::bnSAVEFAILED:
      live.ShowSaveResult(false, saveFailedFile_);
      break;
  }
  // A port that is away shows why whatever came after.
  if (portProblem_) live.ShowPortProblem(problemPort_, problemReason_);
}

void TPortView::UpdateTile(std::optional<TPortEvent> event) {
  TPortTile tile;
  tile.port = Text(TControl::PortName);
  if (route_) tile.route = RouteVerdictText(*route_);
  const std::string serial = Text(TControl::LoggerSN);
  const std::string id = Text(TControl::CompetNo);
  const std::string names = Text(TControl::PilotNames);
  const bool unknown = !serial.empty() && !readOnly_[TControl::CompetNo];
  if (!serial.empty()) {
    // An unknown logger shows "???" until the official types the competitor in.
    tile.competitor = HasDigit(id) ? (names.empty() || names.find_first_not_of('?') ==
                                                             std::string::npos
                                          ? id
                                          : id + " " + names)
                                   : "logger " + serial;
  }
  tile.verdict = verdict_;
  if (transferring_) tile.progress = TileProgressText(progress_);
  const auto set = [&tile](TTileState state, std::string words) {
    tile.state = state;
    tile.words = std::move(words);
  };
  if (portProblem_) {
    set(TTileState::tsATTENTION, "Port problem: " + problemReason_);
  } else if (identifying_) {
    set(TTileState::tsIDENTIFYING, kIdentifyingWords);
  } else if (transferring_) {
    set(TTileState::tsTRANSFERRING, kDownloadingWords);
  } else if (saveFailed_) {
    set(TTileState::tsATTENTION, Trimmed(Text(TControl::InfoPanel)));
  } else if (saved_) {
    set(TTileState::tsCOMPLETE, Trimmed(Text(TControl::InfoPanel)));
  } else {
    switch (verdict_) {
      case TVerdict::vdNONE:
        if (downloading && downloading())
          set(TTileState::tsTRANSFERRING, kDownloadingWords);
        else
          set(TTileState::tsWAITING, kWaitingWords);
        break;
      case TVerdict::vdCOMPLETE:
        if (unknown)
          set(TTileState::tsATTENTION, Trimmed(verdictText_) + "; " + kUnknownLoggerWords);
        else
          set(TTileState::tsCOMPLETE, Trimmed(verdictText_));
        break;
      case TVerdict::vdINCOMPLETE:
      case TVerdict::vdNOTSAVED:
        set(TTileState::tsATTENTION, Trimmed(verdictText_));
        break;
      case TVerdict::vdFAILED:
      case TVerdict::vdCANCELLED:
        set(TTileState::tsFAILED, Trimmed(verdictText_));
        break;
    }
  }
  tile.shown = live_ != nullptr;
  const bool changed = tile.port != tile_.port || tile.competitor != tile_.competitor ||
                       tile.progress != tile_.progress || tile.words != tile_.words ||
                       tile.state != tile_.state || tile.verdict != tile_.verdict ||
                       tile.shown != tile_.shown;
  tile_ = std::move(tile);
  if (changed && onTileChanged) onTileChanged();
  if (event && onEvent) onEvent(*event);
}

// ---- IMainView ----------------------------------------------------------------------------

void TPortView::SetText(TControl control, const std::string& text) {
  texts_[control] = text;
  if (live_) live_->SetText(control, text);
  switch (control) {
    case TControl::PortName:
    case TControl::CompetNo:
    case TControl::PilotNames:
    case TControl::LoggerSN:
    case TControl::InfoPanel:
      UpdateTile();
      break;
    default:
      break;
  }
}

std::string TPortView::Text(TControl control) const {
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
  grid_.resize(static_cast<size_t>(rows > 1 ? rows : 1));
  if (live_) live_->SetGridRowCount(rows);
}

void TPortView::SetGridCell(int column, int row, const std::string& text) {
  if (column >= 0 && column < kSegmentColumnCount && row >= 0 &&
      static_cast<size_t>(row) < grid_.size())
    grid_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
  if (live_) live_->SetGridCell(column, row, text);
}

void TPortView::ClearGridRow(int row) {
  if (row >= 0 && static_cast<size_t>(row) < grid_.size())
    grid_[static_cast<size_t>(row)] = TRow();
  if (live_) live_->ClearGridRow(row);
}

void TPortView::SetReadOnly(TControl control, bool readOnly) {
  readOnly_[control] = readOnly;
  if (live_) live_->SetReadOnly(control, readOnly);
  UpdateTile();
}

void TPortView::SetEnabled(TControl control, bool enabled) {
  enabled_[control] = enabled;
  if (live_) live_->SetEnabled(control, enabled);
}

void TPortView::SetLamp(bool lit) {
  lamp_ = lit;
  if (lit && portProblem_) {
    portProblem_ = false;
    if (banner_ == TBanner::bnPORTPROBLEM) banner_ = TBanner::bnVERDICT;
  }
  if (live_) live_->SetLamp(lit);
  UpdateTile();
}

void TPortView::SetItems(TControl control, const std::vector<std::string>& items) {
  items_[control] = items;
  if (live_) live_->SetItems(control, items);
}

void TPortView::ShowProgress(const TTransferProgress& progress) {
  progress_ = progress;
  banner_ = TBanner::bnPROGRESS;
  const bool begun = !transferring_;
  transferring_ = true;
  identifying_ = false;
  if (live_) live_->ShowProgress(progress);
  UpdateTile(begun ? std::optional<TPortEvent>(TPortEvent::peNEWLOGGER) : std::nullopt);
}

void TPortView::ShowVerdict(TVerdict verdict, const std::string& text) {
  verdict_ = verdict;
  verdictText_ = text;
  banner_ = TBanner::bnVERDICT;
  transferring_ = false;
  identifying_ = false;
  saved_ = false;
  saveFailed_ = false;
  if (live_) live_->ShowVerdict(verdict, text);
  // A verdict of none: a download begins (or a forced one waits for the logger's answer).
  UpdateTile(verdict == TVerdict::vdNONE ? TPortEvent::peNEWLOGGER : TPortEvent::peVERDICT);
}

void TPortView::ShowRoute(const std::optional<TRouteCheck>& check) {
  route_ = check;
  if (live_) live_->ShowRoute(check);
  UpdateTile();
}

void TPortView::ShowPortProblem(const std::string& port, const std::string& reason) {
  portProblem_ = true;
  problemPort_ = port;
  problemReason_ = reason;
  banner_ = TBanner::bnPORTPROBLEM;
  if (live_) live_->ShowPortProblem(port, reason);
  UpdateTile();
}

void TPortView::ShowSaveResult(bool saved, const std::string& fileName) {
  if (saved) {
    saved_ = true;
    saveFailed_ = false;
    if (banner_ == TBanner::bnSAVEFAILED) banner_ = TBanner::bnVERDICT;
  } else {
    saveFailed_ = true;
    saveFailedFile_ = fileName;
    banner_ = TBanner::bnSAVEFAILED;
  }
  if (live_) live_->ShowSaveResult(saved, fileName);
  UpdateTile();
}

void TPortView::ShowIdentifying(bool identifying) {
  identifying_ = identifying;
  if (identifying) {
    banner_ = TBanner::bnIDENTIFYING;
  } else if (banner_ == TBanner::bnIDENTIFYING) {
    banner_ = TBanner::bnVERDICT;
  }
  if (live_) live_->ShowIdentifying(identifying);
  UpdateTile(identifying ? std::optional<TPortEvent>(TPortEvent::peNEWLOGGER) : std::nullopt);
}

// The register and the journal are the desk's, whichever port is shown.
void TPortView::ShowAutoSave(const std::string& serial, bool saved, const std::string& text) {
  window_.ShowAutoSave(serial, saved, text);
}

void TPortView::ShowJournalProblem(const std::string& text) {
  window_.ShowJournalProblem(text);
}

std::optional<TCompetitorEntry> TPortView::AskCompetitor(const TCompetitorEntry& proposal) {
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
