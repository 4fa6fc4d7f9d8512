// Choosing the part of the flight that belongs to a task, by segment rows or by the task's
// time window, and saving it; the task list of the main window; opening the two editors.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desk/RouteCheck.h"
#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "lists/TaskWindowTimes.h"
#include "mainform/MainForm.h"
#include "types/Gpstime.h"
#include "types/Trim.h"

namespace {

constexpr const char* kNothingToSave = " Nothing saved: the choice holds no track point";
constexpr const char* kNoCompetitor = " Nothing saved: no competitor id given";
constexpr const char* kWarningsDeclined = " Nothing saved: the flight's warnings were not accepted";
constexpr const char* kIncompleteDeclined = " Nothing saved: the flight is incomplete";

}  // namespace

bool TMainForm::Transferring() const {
  return session_.Identifying() || Downloading(session_.State());
}

void TMainForm::ClearSelection() {
  ManTopRow = ManBottomRow = 0;
  ManFromTime = ManToTime = 0;
  view_.SetEnabled(TControl::ManSave, false);
  view_.SetEnabled(TControl::TimeSave, false);
}

void TMainForm::ShowSelectionsOnNewFlight() {
  if (ManTopRow > 0) ShowManualSelection(ManTopRow, ManBottomRow);
  ShowTaskWindowSelection();
}

void TMainForm::ShowManualSelection(int top, int bottom) {
  const int n = static_cast<int>(LogData.segments.size());
  // While the track arrives, the row of the segment still being recorded stands for the last
  // closed one. Once the track has ended (a cancelled download keeps its last segment open)
  // a row beyond the closed segments is no choice of anything that can be saved.
  if (session_.State() == stTRK) {
    if (std::min(top, n) < 1 || std::min(bottom, n) < 1) return;
  } else if (top > n || bottom > n) {
    ManTopRow = ManBottomRow = 0;
    for (TControl control :
         {TControl::ManFrom, TControl::ManTo, TControl::ManPoints, TControl::ManEvents}) {
      view_.SetText(control, std::string());
    }
    view_.SetEnabled(TControl::ManSave, false);
    return;
  }
  if (top < 1 || bottom < 1) return;
  ManTopRow = top;
  ManBottomRow = bottom;
  top = std::min(top, n);
  bottom = std::min(bottom, n);

  ManFromTime = LogData.segments[top - 1].start;
  ManToTime = LogData.segments[bottom - 1].finish;
  int64_t points = 0;
  int64_t events = 0;
  for (int r = top; r <= bottom; ++r) {
    points += LogData.segments[r - 1].points;
    events += LogData.segments[r - 1].events;
  }
  view_.SetText(TControl::ManFrom, DateTimeText(ManFromTime));
  view_.SetText(TControl::ManTo, DateTimeText(ManToTime));
  view_.SetText(TControl::ManPoints, std::to_string(points));
  view_.SetText(TControl::ManEvents, std::to_string(events));
  view_.SetEnabled(TControl::ManSave, points > 0 && !Transferring());
}

std::optional<TCompetitorEntry> TMainForm::SaveCompetitor() {
  // A listed logger's competitor is the list's; an unknown one's is what the official typed.
  const bool typed = !state_.logger.known;
  TCompetitorEntry entry{LogData.serialNumber,
                         typed ? view_.Text(TControl::CompetNo) : state_.logger.id,
                         typed ? view_.Text(TControl::PilotNames) : state_.logger.names, false};
  const bool listed = loggerList_ && loggerList_->FindCompetitorId(entry.serialNumber);
  const bool unknown = loggerList_ && !listed;
  const bool placeholderNames =
      !entry.names.empty() && entry.names.find_first_not_of('?') == std::string::npos;
  // The one rule of every save: the id as the list holds it; only a placeholder ("???",
  // blank) names nobody.
  const auto warned = [this](const TCompetitorEntry& taken) {
    if (const std::string warning = SavedIdWarning(taken.id); !warning.empty())
      view_.AppendLog(warning);
    if (TrimControls(taken.names).empty())
      view_.AppendLog("Warning: competitor " + taken.id +
                      " has no names; the file is named without them");
    return taken;
  };
  if (!unknown && !IsPlaceholderId(entry.id) && !placeholderNames) return warned(entry);

  // A placeholder never names a file: the official gives the competitor, and an unknown
  // logger can join the list in the same step.
  if (IsPlaceholderId(entry.id)) entry.id.clear();
  if (placeholderNames) entry.names.clear();
  entry.addToList = unknown;
  std::optional<TCompetitorEntry> given = view_.AskCompetitor(entry);
  if (!given || IsPlaceholderId(given->id)) return std::nullopt;
  given->serialNumber = entry.serialNumber;
  given->addToList = given->addToList && unknown;
  view_.SetText(TControl::CompetNo, given->id);
  view_.SetText(TControl::PilotNames, given->names);
  if (given->addToList) {
    if (view_.AddLogger(*given)) {
      view_.SetReadOnly(TControl::CompetNo, true);
      view_.SetReadOnly(TControl::PilotNames, true);
      view_.AppendLog("Logger " + given->serialNumber + " added to loggers.tsv");
    } else {
      view_.AppendLog("Logger " + given->serialNumber + " couldn't be added to loggers.tsv");
    }
  }
  return warned(*given);
}

namespace {

// A save that wrote nothing: its outcome and the words of the status line without its blank.
TSaveResult NotSaved(TSaveOutcome outcome, const std::string& status) {
  TSaveResult result;
  result.outcome = outcome;
  result.error = TrimControls(status);
  return result;
}

}  // namespace

TSaveResult TMainForm::SaveSelection(const std::string& task, int32_t first, int32_t last) {
  // Only a whole flight on screen is saved, and only a range that holds a fix.
  if (Transferring()) return NotSaved(TSaveOutcome::soTRANSFERRING, "a download is under way");
  if (LogData.FindWindowSegments(first, last).points <= 0) {
    StatusText = kNothingToSave;
    view_.SetText(TControl::InfoPanel, StatusText);
    TSaveResult result = NotSaved(TSaveOutcome::soNOTHING_TO_SAVE, StatusText);
    NoteSave(task, TPortSaveKind::psNOT_SAVED, std::string(), result.error);
    return result;
  }
  // What the file would raise is shown before it is written (the automatic round saves only
  // what raises nothing). A flight that is not whole is saved only when the official has seen
  // that it is incomplete and said so, in one answer with its warnings.
  const bool incomplete = !LogData.incomplete.empty();
  if (incomplete && autoRound_)
    return NotSaved(TSaveOutcome::soINCOMPLETE, "the flight is incomplete");
  if (!autoRound_) {
    std::vector<std::string> words;
    for (const TWarning& warning : SaveWarnings(task, first, last)) words.push_back(warning.text);
    if (incomplete && !view_.ConfirmIncomplete(LogData.incomplete, words)) {
      StatusText = kIncompleteDeclined;
      view_.SetText(TControl::InfoPanel, StatusText);
      return NotSaved(TSaveOutcome::soINCOMPLETE, StatusText);
    }
    if (!incomplete && !words.empty() && !view_.ConfirmWarnings(words)) {
      StatusText = kWarningsDeclined;
      view_.SetText(TControl::InfoPanel, StatusText);
      return NotSaved(TSaveOutcome::soWARNINGS, StatusText);
    }
  }
  const std::optional<TCompetitorEntry> competitor = SaveCompetitor();
  if (!competitor) {
    StatusText = kNoCompetitor;
    view_.SetText(TControl::InfoPanel, StatusText);
    return NotSaved(TSaveOutcome::soNO_COMPETITOR, StatusText);
  }
  LogData.taskNumber = task;
  LogData.competitorId = competitor->id;
  LogData.pilotNames = competitor->names;
  const bool saved = LogData.SaveIgc(first, last);
  StatusText = " " + LogData.fileName + (saved ? " saved" : " couldn't be saved");
  view_.SetText(TControl::InfoPanel, StatusText);
  view_.ShowSaveResult(saved, LogData.fileName);
  // The competitor the file went under, as the official gave it, for the views.
  if (!state_.logger.known) {
    state_.logger.id = competitor->id;
    state_.logger.names = competitor->names;
    state_.logger.known = loggerList_ && loggerList_->FindCompetitorId(LogData.serialNumber);
  }
  TSaveResult result;
  result.outcome = saved ? TSaveOutcome::soSAVED : TSaveOutcome::soWRITE_FAILED;
  result.ok = saved;
  result.file = LogData.fileName;
  result.first = first;
  result.last = last;
  const int64_t points = LogData.FindWindowSegments(first, last).points;
  if (!saved) {
    const std::string reason = LogData.files ? LogData.files->ErrorText() : std::string();
    result.error = reason.empty() ? "every version from 1 to Z is taken or a write failed" : reason;
    view_.AppendLog("Can't save " + LogData.fileName + ": " + result.error);
    JournalSave(jvSAVEFAILED, task, points, LogData.fileName + ": " + result.error, std::string());
    NoteSave(task, TPortSaveKind::psFAILED, LogData.fileName, result.error);
  } else {
    // The part saved against the task's route, for the journal.
    std::optional<TRouteCheck> route;
    if (const std::shared_ptr<const TRouteGeometry> geometry = TaskRoute(task))
      route = CheckFlightRoute(SavedFlight(first, last), *geometry);
    JournalSave(incomplete ? jvSAVEDINCOMPLETE : jvSAVED, task, points,
                autoRound_ ? "saved automatically" : "", LogData.fileName,
                route ? &*route : nullptr);
    NoteSave(task, incomplete ? TPortSaveKind::psSAVED_INCOMPLETE : TPortSaveKind::psSAVED,
             LogData.fileName, std::string());
  }
  return result;
}

TSaveResult TMainForm::ManSaveClick() {
  // The rows chosen on this flight, worked out again: what the page shows is what is saved.
  if (Transferring()) return NotSaved(TSaveOutcome::soTRANSFERRING, "a download is under way");
  if (ManTopRow < 1) return NotSaved(TSaveOutcome::soNOTHING_TO_SAVE, "no rows are chosen");
  ShowManualSelection(ManTopRow, ManBottomRow);
  if (ManTopRow < 1)
    return NotSaved(TSaveOutcome::soNOTHING_TO_SAVE, "the rows chosen hold no closed segment");
  return SaveSelection(view_.Text(TControl::ManTask), ManFromTime, ManToTime);
}

TSaveResult TMainForm::TimeSaveClick() {
  // The task's window as the task list holds it now (the open editor included), on the
  // flight as it is now; the page shows it before the save.
  if (Transferring()) return NotSaved(TSaveOutcome::soTRANSFERRING, "a download is under way");
  WindowTaskChange();
  const std::optional<TWindowSegments> window = WorkOutTaskWindow();
  if (!window) return NotSaved(TSaveOutcome::soNO_WINDOW, "the task's window cannot be read");
  if (window->points <= 0) {
    TSaveResult result =
        NotSaved(TSaveOutcome::soNOTHING_TO_SAVE, "the task's window holds no track point");
    result.first = WindowFromTime;
    result.last = WindowToTime;
    return result;
  }
  return SaveSelection(view_.Text(TControl::WindowTask), window->first, window->last);
}

void TMainForm::UpdateTaskList(const std::vector<std::string>& tasks) {
  const std::string noted = view_.Text(TControl::WindowTask);
  // Ascending byte order, duplicates and empty numbers kept, whatever the view does.
  std::vector<std::string> items = tasks;
  std::stable_sort(items.begin(), items.end());
  view_.SetItems(TControl::WindowTask, items);
  if (std::find(tasks.begin(), tasks.end(), noted) == tasks.end()) {
    view_.SetText(TControl::WindowTask, "--");
  }
  WindowTaskChange();
}

void TMainForm::WindowTaskChange() {
  const std::string task = view_.Text(TControl::WindowTask);
  std::optional<std::string> date, start, finish;
  if (taskList_) {
    date = taskList_->FindTaskDate(task);
    start = taskList_->FindTaskStart(task);
    finish = taskList_->FindTaskFinish(task);
  }
  view_.SetText(TControl::Date, date.value_or(std::string()));
  view_.SetText(TControl::TimeFrom, start.value_or(std::string()));
  view_.SetText(TControl::TimeTo, finish.value_or(std::string()));
  ShowTaskWindowSelection();
  // The flight held, whole, against the route of the task now chosen.
  if (state_.Whole() && !Transferring()) CheckDownloadRoute();
}

std::optional<TWindowSegments> TMainForm::WorkOutTaskWindow() {
  // A date or time that is not real (month 13, 25:99:99) is no window, as it was never meant.
  const std::optional<TTaskWindowTimes> window = ReadTaskWindow(
      view_.Text(TControl::Date), view_.Text(TControl::TimeFrom), view_.Text(TControl::TimeTo));
  WindowKnown = window.has_value();
  if (!window) return std::nullopt;
  WindowFromTime = window->from;
  WindowToTime = window->to;
  return LogData.FindWindowSegments(WindowFromTime, WindowToTime);
}

void TMainForm::ShowTaskWindowSelection() {
  // An unreadable window leaves the one last worked out as it was.
  const std::optional<TWindowSegments> window = WorkOutTaskWindow();
  if (!window) {
    view_.SetText(TControl::TimePoints, "Window?");
    view_.SetText(TControl::TimeEvents, "Window?");
    view_.SetEnabled(TControl::TimeSave, false);
    return;
  }
  view_.SetText(TControl::TimePoints, std::to_string(window->points));
  view_.SetText(TControl::TimeEvents, std::to_string(window->events));
  view_.SetEnabled(TControl::TimeSave, window->points > 0 && !Transferring());
}

void TMainForm::ButtonSNClick() {
  view_.ShowSerialNumbersDialog();
}

void TMainForm::EditTasksButtonClick() {
  view_.ShowTaskWindowsDialog();
}

void TMainForm::SegmentsGridSelectCell(int /*column*/, int row) {
  ShowManualSelection(row, row);
}

void TMainForm::SegmentsGridMouseUp(int top, int bottom) {
  ShowManualSelection(top, bottom);
}
