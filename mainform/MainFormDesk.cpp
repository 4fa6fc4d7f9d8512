// The desk in the main window's logic: the checks of what a save would write, shown before it
// is written, and the automatic round, which saves a whole download by itself when nothing in
// it needs the official's eye and otherwise says why it did not. The round saves a competitor's
// first whole flight of a task; a later one (the competitor's second logger, or the same
// logger again) is left to the official, who keeps the better of the two.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desk/Checks.h"
#include "desk/DeskSettings.h"
#include "desk/IgcReader.h"
#include "desk/Register.h"
#include "desk/Route.h"
#include "desk/RouteCheck.h"
#include "desk/TaskWindowLookup.h"
#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "mainform/MainForm.h"
#include "types/Gpstime.h"

namespace {

TIgcFix FixOf(const MlrPoint& point) {
  TIgcFix fix;
  fix.time = point.time;
  fix.latitude = point.latitude;
  fix.longitude = point.longitude;
  // Whole metres, cut toward zero, as the B record holds them.
  fix.pressureAltitude_m = fix.gnssAltitude_m = static_cast<int32_t>(point.altitude);
  return fix;
}

}  // namespace

TIgcFlight TMainForm::SavedFlight(int32_t first, int32_t last) const {
  // The fixes of the file as the writer writes them: from the first fix at or after `first`
  // to `last`, each pilot event's own fix before the track point of its second.
  TIgcFlight flight;
  auto atOrAfter = [first](const MlrPoint& point) { return point.time >= first; };
  auto event = std::find_if(LogData.wayPoints.begin(), LogData.wayPoints.end(), atOrAfter);
  for (auto fix = std::find_if(LogData.track.begin(), LogData.track.end(), atOrAfter);
       fix != LogData.track.end() && fix->time <= last; ++fix) {
    for (; event != LogData.wayPoints.end() && event->time <= fix->time; ++event)
      flight.fixes.push_back(FixOf(*event));
    flight.fixes.push_back(FixOf(*fix));
  }
  // The file is dated by the start of its range.
  const TUtcFields utc = UtcFields(first);
  flight.date = TIgcDate{utc.year, utc.month, utc.day};
  return flight;
}

std::vector<TWarning> TMainForm::SaveWarnings(const std::string& task, int32_t first,
                                              int32_t last) const {
  const TIgcFlight flight = SavedFlight(first, last);
  // The competition's settings, read again for each check: another desk on the folder may
  // have changed them.
  std::vector<std::string> notes;
  const TCheckLimits limits = CheckLimitsOf(LoadDeskSettings(folder_, notes));
  for (const std::string& note : notes) view_.AppendLog(note);
  if (!taskList_) return CheckFlight(flight, nullptr, limits).warnings;
  const TTaskWindow window = FindTaskWindow(*taskList_, task);
  return CheckFlight(flight, &window, limits).warnings;
}

std::shared_ptr<const TRouteGeometry> TMainForm::TaskRoute(const std::string& task) {
  std::optional<TIgcDate> date;
  if (taskList_) {
    const TTaskWindow window = FindTaskWindow(*taskList_, task);
    if (window.readable) date = window.date;
  }
  std::string note;
  std::shared_ptr<const TRouteGeometry> route = LoadTaskRoute(folder_, task, date, note);
  if (!note.empty()) view_.AppendLog(note);
  return route;
}

void TMainForm::CheckDownloadRoute() {
  route_.reset();
  routeCheck_.reset();
  const std::string task = view_.Text(TControl::WindowTask);
  if (!LogData.track.empty()) route_ = TaskRoute(task);
  if (route_) {
    TIgcFlight flight;
    flight.fixes.reserve(LogData.track.size());
    for (const MlrPoint& point : LogData.track) flight.fixes.push_back(FixOf(point));
    routeCheck_ = CheckFlightRoute(flight, *route_);
    view_.AppendLog("Route of task " + task + ": " + RouteCheckText(*routeCheck_));
  }
  view_.ShowRoute(routeCheck_);
  state_.route = routeCheck_;
  Publish();
}

void TMainForm::AutoSaveRound(bool whole) {
  if (!AutoSave) return;
  const std::string serial = LogData.serialNumber;
  const std::string task = view_.Text(TControl::WindowTask);
  bool tried = false;  // a save was tried: its own journal line says how it went
  const auto notSaved = [&](const std::string& why) {
    const std::string text = "not saved automatically: " + why;
    if (!tried) JournalSave(jvNOTSAVED, task, 0, why, std::string());
    view_.AppendLog("Logger " + serial + " " + text);
    view_.ShowAutoSave(serial, task, false, text);
    if (!tried) {
      autoRound_ = true;
      NoteSave(task, TPortSaveKind::psNOT_SAVED, std::string(), why);
      autoRound_ = false;
    }
    // A whole flight that waits for the official looks different from one that was saved,
    // and the status line says why, as it names the file of one that was.
    if (!whole) return;
    StatusText = " Download complete, " + text;
    view_.SetText(TControl::InfoPanel, StatusText);
    view_.ShowVerdict(TVerdict::vdNOTSAVED, StatusText);
  };
  if (!whole) return notSaved("the download is incomplete, or its file could not be written");
  if (LogData.track.empty()) return notSaved("the logger holds no track");
  if (!loggerList_ || !loggerList_->FindCompetitorId(serial))
    return notSaved("the logger is not in the logger list");
  // The competitor as the logger list gives it, not as the boxes show it; the one rule of
  // every save: only a placeholder id names nobody.
  const std::string id = loggerList_->FindCompetitorId(serial).value_or(std::string());
  if (IsPlaceholderId(id)) return notSaved("the logger list gives no competitor id");
  const std::optional<TWindowSegments> window = WorkOutTaskWindow();
  if (!window) return notSaved("no task chosen, or its window cannot be read");
  if (window->points <= 0) return notSaved("the window of task " + task + " holds no track point");
  const std::vector<TWarning> warnings = SaveWarnings(task, window->first, window->last);
  if (!warnings.empty()) {
    std::string words;
    for (const TWarning& warning : warnings) words += (words.empty() ? "" : "; ") + warning.text;
    return notSaved(words);
  }
  if (const std::vector<std::string> saved =
          SavedVersions(folder_.empty() ? std::filesystem::path(".") : folder_, id, task);
      !saved.empty()) {
    std::string words = id + " is already saved for task " + task + " (" + saved.back() +
                        "): press Save to keep this flight instead";
    if (taskList_) {
      // Its cover of the window, beside the register's cover of the flights downloaded.
      const TTaskWindow task_window = FindTaskWindow(*taskList_, task);
      const int64_t window_s = int64_t{task_window.to} - task_window.from;
      const int64_t covered_s = std::min<int64_t>(window->last, task_window.to) -
                                std::max<int64_t>(window->first, task_window.from);
      if (task_window.readable && window_s > 0 && covered_s >= 0) {
        words += ", it covers " + std::to_string(covered_s * 100 / window_s) + " % of the window";
      }
    }
    return notSaved(words);
  }

  autoRound_ = true;
  tried = true;
  const bool saved = SaveSelection(task, window->first, window->last).ok;
  autoRound_ = false;
  if (!saved) return notSaved(LogData.fileName + " couldn't be saved");
  // The status line says " <name> saved" as after a click; the verdict tells to unplug.
  view_.ShowVerdict(TVerdict::vdCOMPLETE, " Saved as " + LogData.fileName + ": unplug the logger");
  view_.AppendLog("Logger " + serial + " saved automatically as " + LogData.fileName);
  view_.ShowAutoSave(serial, task, true, "saved automatically as " + LogData.fileName);
}
