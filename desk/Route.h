// A task's route, so that the desk can tell the pilot still standing at it whether the track
// made goal, when it ended the speed section and how far it got, before the scorer runs. A
// route lives in the working folder as routes/NN.xctsk (NN the task's number in tasks.tsv), in
// the open task format instruments and task boards exchange (JSON); it comes from such a file
// or from the scorer's competition file (XML). Reading either states what is wrong with its
// line or field; a route that cannot be read is never used. Standard library, nlohmann-json
// and pugixml only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/IgcDateRecord.h"

// The earth the distances are taken on: the WGS84 ellipsoid or the FAI sphere of 6371 km.
enum TEarthModel { emWGS84, emFAI_SPHERE, emCOUNT };
// "WGS84", "FAI_SPHERE": the file format's words, in TEarthModel order.
extern const char* const kEarthModelNames[emCOUNT];

enum TTurnpointRole { trTURNPOINT, trTAKEOFF, trSSS, trESS, trCOUNT };
// "", "TAKEOFF", "SSS", "ESS".
extern const char* const kTurnpointRoleNames[trCOUNT];

enum TGoalKind { gkCYLINDER, gkLINE, gkCOUNT };
// "CYLINDER", "LINE".
extern const char* const kGoalKindNames[gkCOUNT];

struct TRouteTurnpoint {
  std::string name;  // the waypoint's name, as its bytes
  double latitude = 0.0;
  double longitude = 0.0;
  double radius_m = 0.0;  // the cylinder's radius; half the goal line's length
  TTurnpointRole role = trTURNPOINT;
};

struct TRoute {
  TEarthModel earth = emWGS84;
  std::vector<TRouteTurnpoint> turnpoints;  // the takeoff first (when it has one), goal last
  size_t sss = 0;                           // the start of the speed section, an index
  size_t ess = 0;                           // its end, an index (goal's at most)
  bool race = true;                         // a race to goal (else elapsed time)
  bool exitStart = true;                    // the start is left (else entered)
  TGoalKind goal = gkCYLINDER;
  // The task's day (UTC); the times below lie on it or on the days after.
  std::optional<TIgcDate> date;
  std::vector<int32_t> gates;  // the start gates' openings (seconds since 1970), ascending
  std::optional<int32_t> takeoffOpen, takeoffClose, deadline;
  // The share of a radius a fix may lie outside a cylinder and still tag it.
  double tolerance = 0.001;
};

struct TRouteError {
  size_t line = 0;    // 1 for the first line; 0 when no line is concerned
  std::string field;  // "turnpoints[2].radius"; empty when none
  std::string message;
  // "line 12: turnpoints[2].radius: ..." (without the parts that are empty).
  std::string Text() const;
};

// A route of the open task format. `date` places its times of day ("02:45:00Z") when the file
// names no date of its own (its field "date", "2015-01-01"); without either, no times are
// used. False with the line or the field and why, when the file is not such a route.
bool ReadXctsk(std::string_view bytes, const std::optional<TIgcDate>& date, TRoute& route,
               TRouteError& error);
// The route as a file of that format, with its date.
std::string XctskText(const TRoute& route);

// One task of the scorer's competition file.
struct TCompetitionTask {
  int number = 0;    // its id
  std::string name;  // its name, as its bytes
  TRoute route;
  // The scorer's own figures when it has scored the task (km); see TCompetitionResult.
  std::optional<double> taskDistance_km;
};
// Every task of the file (FsTask), in file order; false with the line and why, when one of
// them cannot be read (then none is given).
bool ReadCompetitionTasks(std::string_view bytes, std::vector<TCompetitionTask>& tasks,
                          TRouteError& error);

// The file of a task's route in the working folder: routes/NN.xctsk.
std::filesystem::path RouteFile(const std::filesystem::path& dir, const std::string& task);
// "01" for task 1: the two digits of the task list's numbers.
std::string TaskNumberText(int number);

// The route written whole to routes/NN.xctsk in `dir` (the folder made when missing); false
// with why, and nothing under the name changed.
bool WriteRoute(const std::filesystem::path& dir, const std::string& task, const TRoute& route,
                std::string& error);

enum TRouteLoad { rlNONE, rlREAD, rlUNREADABLE };
// The route of `task` in `dir`, when the folder holds one (rlNONE: the task has no route and
// is checked as before). `date` is the task's date in the task list, for a file without one.
TRouteLoad LoadRoute(const std::filesystem::path& dir, const std::string& task,
                     const std::optional<TIgcDate>& date, TRoute& route, TRouteError& error);
