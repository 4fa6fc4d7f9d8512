// The check of a flight against its task's route, as the scorer will find it: the start
// taken (the crossing of the start cylinder in the task's direction, and its gate), each
// turnpoint tagged in order with its time, the end of the speed section, goal, and the
// distance flown, for the pilot still at the desk. Standard library and GeographicLib only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desk/IgcReader.h"
#include "desk/Journal.h"
#include "desk/RouteGeometry.h"

enum TRouteVerdict {
  rvCHECKED,     // the flight was checked against the route
  rvOTHER_DATE,  // its fixes lie on another day than the task's: not checked
  rvNO_FIXES,    // it has no fix
  rvCOUNT
};
// "checked", "other-date", "no-fixes".
extern const char* const kRouteVerdictNames[rvCOUNT];

struct TRouteTag {
  size_t turnpoint = 0;  // an index of the route
  int32_t time = 0;      // the crossing of its edge, interpolated to the second
};

struct TRouteCheck {
  TRouteVerdict verdict = rvNO_FIXES;
  double task_m = 0.0;           // the optimised task distance
  size_t turnpoints = 0;         // of the route
  std::optional<int32_t> start;  // the start taken
  std::optional<int32_t> gate;   // its gate: the last that opened before it, or the first
  bool early = false;            // started before the first gate opened
  std::vector<TRouteTag> tags;   // every turnpoint tagged, in order (the takeoff and start too)
  std::optional<int32_t> ess;    // the end of the speed section
  std::optional<int32_t> goalTime;
  bool goal = false;
  double distance_m = 0.0;  // flown along the route: the task distance for goal
  size_t bestFix = 0;       // the fix the distance was taken from
  // Goal not made: the first turnpoint not tagged, and how far outside its cylinder (or short
  // of or beside its line) the flight came closest after the turnpoint before.
  std::optional<size_t> missed;
  double missedBy_m = 0.0;

  size_t Tagged() const { return tags.size(); }
};

// The flight against the route. Only fixes from the takeoff's opening to goal's deadline
// count, when the route gives them. A flight none of whose fixes lies on the route's date, nor
// between its takeoff's opening and its deadline, is not checked (rvOTHER_DATE).
TRouteCheck CheckFlightRoute(const TIgcFlight& flight, const TRouteGeometry& route);

// "Goal 06:01:42 – 135.04 km", "ESS 06:01:42 – 130.11 km",
// "Turnpoint 3 missed: closest 120 m outside – 48.56 km", "No start taken – 2.91 km",
// "Not on the task's date: ...".
std::string RouteVerdictText(const TRouteCheck& check);
// The verdict with the start, its gate, the turnpoints tagged and the end of the speed
// section: "Goal 06:01:42 – 135.04 km; start 03:01:59 (gate 03:00:00), 5 of 5 turnpoints,
// ESS 06:01:42, task 135.04 km".
std::string RouteCheckText(const TRouteCheck& check);
// The route check as a JSON object: {"task_km": 135.042, "start": "2015/01/01 03:01:59", ...}.
std::string RouteCheckJson(const TRouteCheck& check);
// The route of `task` in the working folder `dir`, ready to check flights against (`date` the
// task's date in the task list, for a route file without one). Nothing when the task has no
// route, or when its file cannot be read: then `note` names the file, its line or field and
// why ("routes/01.xctsk: line 3: ...; the route is not used"), else it is emptied.
std::shared_ptr<const TRouteGeometry> LoadTaskRoute(const std::filesystem::path& dir,
                                                    const std::string& task,
                                                    const std::optional<TIgcDate>& date,
                                                    std::string& note);

// How a flight checked against its route ended, in a word: the journal's verdict of it.
enum TRouteOutcome {
  roGOAL,        // goal made
  roESS,         // the speed section ended, goal missed
  roLANDED_OUT,  // started, and came down before the end of the speed section
  roNO_START,    // no start taken
  roCOUNT
};
// "goal", "ess", "landed out", "no start", in TRouteOutcome order.
extern const char* const kRouteOutcomeNames[roCOUNT];
TRouteOutcome RouteOutcome(const TRouteCheck& check);

// The journal's route line of a flight checked against the route of `task`, after the line
// `of` that downloaded, imported or saved it: its port, serial, competitor, points and files,
// the outcome as its verdict and RouteCheckText as its reason. Nothing for a flight that was
// not checked (another date, no fix in the task's hours).
std::optional<TJournalEntry> RouteJournalEntry(const TJournalEntry& of, const std::string& task,
                                               const TRouteCheck& check);

// "yyyy/mm/dd hh:mm:ss" UTC, one blank between date and time.
std::string MomentText(int32_t t);
