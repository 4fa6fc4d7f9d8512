// Reading and writing a task's route: the open task format (JSON) and the scorer's
// competition file (XML). Each reader names the line or the field it cannot take, and gives
// no route then.
#include "desk/Route.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <system_error>

#include "desk/IgcReader.h"
#include "types/Gpstime.h"
#include "types/RegularFile.h"
#include "types/Utf8.h"
#include "types/WholeFile.h"

// Turns a task's route into a TRoute and back, from JSON or XML text, and keeps one JSON file per
// task on disk. Both readers fill a fresh local object, run it through CheckRoute and hand it over
// only when everything held, so a caller never gets a half-read route. Failures travel as a false
// return with a TRouteError filled by Fail. JSON carries bare UTC times of day that PlaceTime sets
// on the task's date, while the XML carries full times with a zone, from which the date is
// derived. LoadRoute and WriteRoute wrap the JSON pair with file access.
const char* const kEarthModelNames[emCOUNT] = {"WGS84", "FAI_SPHERE"};
// Indexed by the role's enum value, as the tables beside it are by theirs, so the order here must
// follow the enums. A plain turnpoint has an empty name, and XctskText leaves its "type" member
// out.
const char* const kTurnpointRoleNames[trCOUNT] = {"", "TAKEOFF", "SSS", "ESS"};
const char* const kGoalKindNames[gkCOUNT] = {"CYLINDER", "LINE"};

std::string TRouteError::Text() const {
  std::string out;
  if (line > 0) out = "line " + std::to_string(line) + ": ";
  if (!field.empty()) out += field + ": ";
  return out + message;
}

// LoadRoute and WriteRoute both take their path from here, so a route is looked for where it was
// written: task "01" lies in routes/01.xctsk below `dir`.
std::filesystem::path RouteFile(const std::filesystem::path& dir, const std::string& task) {
  return dir / "routes" / (task + ".xctsk");
}

// Pads to at least two digits and never cuts: 1 gives "01", 12 gives "12", 123 gives "123".
std::string TaskNumberText(int number) {
  std::string text = std::to_string(number);
  return text.size() < 2 ? "0" + text : text;
}

namespace {

constexpr int32_t kDay_s = 86400;
// A cylinder larger than this is no turnpoint of a flying task (the FAI sphere's quarter).
constexpr double kMaxRadius_m = 1000000.0;

size_t LineAt(std::string_view bytes, size_t offset) {
  offset = std::min(offset, bytes.size());
  return 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + offset, '\n'));
}

// Returns false every time, so that a reader can record the error and leave in one statement.
// Without a line it stores 0, which also wipes the line of an earlier error.
bool Fail(TRouteError& error, std::string field, std::string message, size_t line = 0) {
  error.line = line;
  error.field = std::move(field);
  error.message = std::move(message);
  return false;
}

// "02:45:00Z" (the format's times are UTC): seconds of the day.
bool ParseTimeOfDay(const std::string& text, int32_t& seconds) {
  // The length is checked before the fixed positions are indexed. "02:45:00Z" gives 2 * 3600 + 45
  // * 60 = 9900; the Z may be missing, and ParseCompetitionTime relies on that. `seconds` is
  // written only on success.
  if (text.size() < 8 || text.size() > 9 || text[2] != ':' || text[5] != ':') return false;
  if (text.size() == 9 && text[8] != 'Z') return false;
  int fields[3];
  for (int i = 0; i < 3; ++i) {
    const char a = text[i * 3], b = text[i * 3 + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    fields[i] = (a - '0') * 10 + (b - '0');
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return false;
  seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
  return true;
}

TIgcDate UtcDate(int32_t t) {
  const TUtcFields f = UtcFields(t);
  return TIgcDate{f.year, f.month, f.day};
}

// JSON texts are UTF-8: a name of a single-byte code page is taken as Latin-1.
std::string JsonSafe(const std::string& bytes) {
  // The JSON library throws when it dumps a string that is not UTF-8, so XctskText passes names
  // through here first. Valid UTF-8 is returned unchanged and so is not encoded twice.
  if (IsUtf8(bytes)) return bytes;
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Latin-1 ends at 0xFF, so two bytes are enough: 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 |
      // 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string TimeOfDayText(int32_t t) {
  return ClockText(t) + "Z";
}

bool ParseDateField(const std::string& text, TIgcDate& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Checking each digit first means std::stoi below cannot throw, and no sign or blank slips
  // through as part of a number.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  date.year = std::stoi(text.substr(0, 4));
  date.month = std::stoi(text.substr(5, 2));
  date.day = std::stoi(text.substr(8, 2));
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  // The month's length is the distance between its first day and the first of the next month,
  // which takes care of leap years: for February 2024 it is 29, so the 29th passes and the 30th
  // does not. December needs the year moved on. `date` is already filled when this fails, so
  // callers must look at the result before using it.
  const int64_t first = DaysFromCivil(date.year, date.month, 1);
  const int64_t next = date.month == 12 ? DaysFromCivil(date.year + 1, 1, 1)
                                        : DaysFromCivil(date.year, date.month + 1, 1);
  return date.day <= next - first;
}

std::string DateFieldText(const TIgcDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// A time of day placed on the task's day, or on the day after when it would come before
// `after` (a task that runs over UTC midnight).
int32_t PlaceTime(int64_t dayStart, int32_t timeOfDay, std::optional<int32_t> after) {
  // With `after` at 22:00 (79200 s into the day), a time of 01:00 comes out at 3600 + 86400 =
  // 90000 s, the next day. A time equal to `after` stays where it is, and without `after` the
  // task's own day is used.
  int64_t t = dayStart + timeOfDay;
  while (after && t < *after) t += kDay_s;
  return static_cast<int32_t>(t);
}

// What the route's fields must hold whatever file it came from.
bool CheckRoute(const TRoute& route, const std::string& turnpointsField, TRouteError& error) {
  // Both readers end here, so a rule that holds for any route belongs in this function.
  // `turnpointsField` is the reader's own name for the list; the index put behind it counts from
  // 0, and ReadCompetitionTask rewrites that form for its users.
  if (route.turnpoints.size() < 2)
    return Fail(error, turnpointsField, "a route needs at least two turnpoints");
  for (size_t i = 0; i < route.turnpoints.size(); ++i) {
    const TRouteTurnpoint& tp = route.turnpoints[i];
    const std::string field = turnpointsField + "[" + std::to_string(i) + "]";
    // Written as "not within" rather than "below or above" because a NaN fails every comparison:
    // this way it is refused, the other way it would pass. The longitude and radius tests do the
    // same.
    if (!(tp.latitude >= -90.0 && tp.latitude <= 90.0))
      return Fail(error, field, "latitude " + std::to_string(tp.latitude) + " is not -90 to 90");
    if (!(tp.longitude >= -180.0 && tp.longitude <= 180.0))
      return Fail(error, field,
                  "longitude " + std::to_string(tp.longitude) + " is not -180 to 180");
    if (!(tp.radius_m > 0.0 && tp.radius_m <= kMaxRadius_m))
      return Fail(error, field,
                  "radius " + std::to_string(tp.radius_m) +
                      " m is not a cylinder (more than 0, at most 1000 km)");
  }
  // Together with the next test this bounds both indices: sss lies below ess, and ess below the
  // number of turnpoints.
  if (route.sss >= route.ess)
    return Fail(error, turnpointsField,
                "the start of the speed section does not come before its end");
  if (route.ess >= route.turnpoints.size())
    return Fail(error, turnpointsField, "the end of the speed section is not a turnpoint");
  // Strictly rising, so two gates at the same moment are refused as well.
  for (size_t i = 1; i < route.gates.size(); ++i)
    if (route.gates[i] <= route.gates[i - 1])
      return Fail(error, "", "the start gates are not in order of time");
  return true;
}

using nlohmann::json;

// A JSON null counts as absent, and so does any member asked of something that is not an object.
// The pointer looks into `object` and is good only while that lives unchanged.
const json* Member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// For required numbers: absence is an error here, unlike in TextOf. The error names the full path,
// such as "turnpoints[2].waypoint.lat".
bool NumberOf(const json& object, const char* name, const std::string& field, double& value,
              TRouteError& error) {
  const json* member = Member(object, name);
  if (!member) return Fail(error, field + "." + name, "missing");
  if (!member->is_number()) return Fail(error, field + "." + name, "not a number");
  value = member->get<double>();
  return true;
}

// For optional texts: when the member is absent this succeeds and leaves `value` as it was, so
// callers pass an empty string and take empty to mean "not given". The type is tested before get,
// which would throw on a mismatch, and ReadXctsk catches parse errors only.
bool TextOf(const json& object, const char* name, const std::string& field, std::string& value,
            TRouteError& error) {
  const json* member = Member(object, name);
  if (!member) return true;
  if (!member->is_string()) return Fail(error, field + "." + name, "not a text");
  value = member->get<std::string>();
  return true;
}

// An absent or empty time succeeds and leaves `timeOfDay` unset; a text that is present but
// malformed fails.
bool TimeOf(const json& object, const char* name, const std::string& field,
            std::optional<int32_t>& timeOfDay, TRouteError& error) {
  std::string text;
  if (!TextOf(object, name, field, text, error)) return false;
  if (text.empty()) return true;
  int32_t seconds = 0;
  if (!ParseTimeOfDay(text, seconds))
    return Fail(error, field + "." + name,
                "\"" + text + "\" is not a time of day (hh:mm:ssZ, 00:00:00Z to 23:59:59Z)");
  timeOfDay = seconds;
  return true;
}

bool ReadXctskJson(const json& doc, const std::optional<TIgcDate>& givenDate, TRoute& route,
                   TRouteError& error) {
  if (!doc.is_object()) return Fail(error, "", "not a task (a JSON object)");
  std::string text;
  if (!TextOf(doc, "earthModel", "", text, error)) return false;
  route.earth = emWGS84;
  if (!text.empty()) {
    const auto* end = kEarthModelNames + emCOUNT;
    const auto* it = std::find(kEarthModelNames, end, text);
    if (it == end)
      return Fail(error, "earthModel", "\"" + text + "\" is neither WGS84 nor FAI_SPHERE");
    // The position in the table is the enum value: "FAI_SPHERE" is found at 1 and becomes the
    // model numbered 1.
    route.earth = static_cast<TEarthModel>(it - kEarthModelNames);
  }
  // TextOf does not touch `text` when "date" is absent, so without this an earth model of "WGS84"
  // would be left over and be refused as a date.
  text.clear();
  if (!TextOf(doc, "date", "", text, error)) return false;
  if (!text.empty()) {
    TIgcDate date;
    if (!ParseDateField(text, date))
      return Fail(error, "date", "\"" + text + "\" is not a date (yyyy-mm-dd)");
    route.date = date;
  } else {
    // A date in the file wins over the caller's; `givenDate` only fills the gap, and may itself be
    // empty.
    route.date = givenDate;
  }

  const json* points = Member(doc, "turnpoints");
  if (!points || !points->is_array()) return Fail(error, "turnpoints", "missing, or not a list");
  bool haveSss = false, haveEss = false;
  for (size_t i = 0; i < points->size(); ++i) {
    const json& point = (*points)[i];
    const std::string field = "turnpoints[" + std::to_string(i) + "]";
    if (!point.is_object()) return Fail(error, field, "not a turnpoint (a JSON object)");
    TRouteTurnpoint tp;
    if (!NumberOf(point, "radius", field, tp.radius_m, error)) return false;
    const json* waypoint = Member(point, "waypoint");
    if (!waypoint || !waypoint->is_object()) return Fail(error, field + ".waypoint", "missing");
    if (!NumberOf(*waypoint, "lat", field + ".waypoint", tp.latitude, error) ||
        !NumberOf(*waypoint, "lon", field + ".waypoint", tp.longitude, error) ||
        !TextOf(*waypoint, "name", field + ".waypoint", tp.name, error))
      return false;
    std::string type;
    if (!TextOf(point, "type", field, type, error)) return false;
    // A takeoff is accepted only at index 0, and each end of the speed section only once. Whether
    // SSS comes before ESS is left to CheckRoute, because a missing mark gets its index only after
    // the loop.
    if (type == "TAKEOFF") {
      if (i != 0) return Fail(error, field + ".type", "the takeoff is not the first turnpoint");
      tp.role = trTAKEOFF;
    } else if (type == "SSS") {
      if (haveSss) return Fail(error, field + ".type", "a second start of the speed section");
      tp.role = trSSS;
      route.sss = i;
      haveSss = true;
    } else if (type == "ESS") {
      if (haveEss) return Fail(error, field + ".type", "a second end of the speed section");
      tp.role = trESS;
      route.ess = i;
      haveEss = true;
    } else if (!type.empty()) {
      return Fail(error, field + ".type", "\"" + type + "\" is none of TAKEOFF, SSS, ESS");
    }
    route.turnpoints.push_back(std::move(tp));
  }
  // CheckRoute would refuse an empty list too, but front() and size() - 1 just below need at least
  // one turnpoint before it runs.
  if (points->empty()) return Fail(error, "turnpoints", "a route needs at least two turnpoints");
  // Without marks the speed section runs from the first turnpoint after the takeoff to goal.
  if (!haveSss) route.sss = route.turnpoints.front().role == trTAKEOFF ? 1 : 0;
  if (!haveEss) route.ess = route.turnpoints.size() - 1;

  // Times are held as seconds of the day until the whole document is read, since placing one on a
  // day depends on the date and on the times before it.
  std::optional<int32_t> takeoffOpen, takeoffClose, deadline;
  std::vector<int32_t> gates;
  if (const json* takeoff = Member(doc, "takeoff")) {
    if (!TimeOf(*takeoff, "timeOpen", "takeoff", takeoffOpen, error) ||
        !TimeOf(*takeoff, "timeClose", "takeoff", takeoffClose, error))
      return false;
  }
  // Race and exit start are what holds when "sss", or its type or direction, is absent; only
  // ELAPSED-TIME and ENTER change them.
  route.race = true;
  route.exitStart = true;
  if (const json* sss = Member(doc, "sss")) {
    std::string type, direction;
    if (!TextOf(*sss, "type", "sss", type, error) ||
        !TextOf(*sss, "direction", "sss", direction, error))
      return false;
    if (type == "ELAPSED-TIME") {
      route.race = false;
    } else if (!type.empty() && type != "RACE") {
      return Fail(error, "sss.type", "\"" + type + "\" is neither RACE nor ELAPSED-TIME");
    }
    if (direction == "ENTER") {
      route.exitStart = false;
    } else if (!direction.empty() && direction != "EXIT") {
      return Fail(error, "sss.direction", "\"" + direction + "\" is neither ENTER nor EXIT");
    }
    if (const json* list = Member(*sss, "timeGates")) {
      if (!list->is_array()) return Fail(error, "sss.timeGates", "not a list");
      for (size_t i = 0; i < list->size(); ++i) {
        const std::string field = "sss.timeGates[" + std::to_string(i) + "]";
        int32_t seconds = 0;
        // is_string must come first: get on another type would throw past ReadXctsk.
        if (!(*list)[i].is_string() || !ParseTimeOfDay((*list)[i].get<std::string>(), seconds))
          return Fail(error, field, "not a time of day (hh:mm:ssZ, 00:00:00Z to 23:59:59Z)");
        gates.push_back(seconds);
      }
    }
  }
  route.goal = gkCYLINDER;
  if (const json* goal = Member(doc, "goal")) {
    std::string type;
    if (!TextOf(*goal, "type", "goal", type, error)) return false;
    if (type == "LINE") {
      route.goal = gkLINE;
    } else if (!type.empty() && type != "CYLINDER") {
      return Fail(error, "goal.type", "\"" + type + "\" is neither CYLINDER nor LINE");
    }
    if (!TimeOf(*goal, "deadline", "goal", deadline, error)) return false;
  }
  // Without a date from the file or the caller the times cannot be placed, so the route keeps none
  // of them, although their form has been checked above.
  if (route.date) {
    const int64_t day =
        DaysFromCivil(route.date->year, route.date->month, route.date->day) * kDay_s;
    std::optional<int32_t> last;
    // `last` carries the latest placed time on from takeoff opening through the gates to the
    // deadline. With an opening at 23:00, a gate at 00:30 and a deadline at 05:00, the gate and
    // the deadline both land on the next day.
    if (takeoffOpen) last = route.takeoffOpen = PlaceTime(day, *takeoffOpen, last);
    for (int32_t gate : gates) {
      route.gates.push_back(PlaceTime(day, gate, last));
      last = route.gates.back();
    }
    if (deadline) route.deadline = PlaceTime(day, *deadline, last);
    // Measured from the opening and not from `last`: the takeoff may close before the final gate,
    // and against `last` it would then be pushed a day too far.
    if (takeoffClose) route.takeoffClose = PlaceTime(day, *takeoffClose, route.takeoffOpen);
  }
  return CheckRoute(route, "turnpoints", error);
}

}  // namespace

bool ReadXctsk(std::string_view bytes, const std::optional<TIgcDate>& date, TRoute& route,
               TRouteError& error) {
  // Cleared first and assigned only at the end, so after a failure `route` is empty rather than
  // holding what it had before the call.
  route = TRoute();
  error = TRouteError();
  json doc;
  try {
    doc = json::parse(bytes.begin(), bytes.end());
  } catch (const json::parse_error& e) {
    // The parser's position counts bytes from 1, at the byte it could not take.
    const size_t at = e.byte > 0 ? e.byte - 1 : 0;
    std::string why = e.what();
    const size_t colon = why.rfind(": ");
    if (colon != std::string::npos) why = why.substr(colon + 2);
    return Fail(error, "", "not JSON: " + why, LineAt(bytes, at));
  }
  TRoute read;
  if (!ReadXctskJson(doc, date, read, error)) return false;
  route = std::move(read);
  return true;
}

// Writes what ReadXctsk reads. The library's default object keeps its keys sorted by name, so the
// order of the assignments here does not show in the file.
std::string XctskText(const TRoute& route) {
  json doc;
  doc["taskType"] = "CLASSIC";
  doc["version"] = 1;
  doc["earthModel"] = kEarthModelNames[route.earth];
  if (route.date) doc["date"] = DateFieldText(*route.date);
  json points = json::array();
  for (size_t i = 0; i < route.turnpoints.size(); ++i) {
    const TRouteTurnpoint& tp = route.turnpoints[i];
    json point;
    // The role comes from the indices, so that the file says what the route uses.
    const TTurnpointRole role = i == route.sss                   ? trSSS
                                : i == route.ess                 ? trESS
                                : tp.role == trTAKEOFF && i == 0 ? trTAKEOFF
                                                                 : trTURNPOINT;
    if (role != trTURNPOINT) point["type"] = kTurnpointRoleNames[role];
    point["radius"] = tp.radius_m;
    point["waypoint"] = {{"name", JsonSafe(tp.name)}, {"lat", tp.latitude}, {"lon", tp.longitude}};
    points.push_back(std::move(point));
  }
  doc["turnpoints"] = std::move(points);
  // "takeoff" appears only when it has a time to hold, while "sss" and "goal" are written for any
  // route and "timeGates" may be an empty list.
  if (route.takeoffOpen || route.takeoffClose) {
    json takeoff = json::object();
    if (route.takeoffOpen) takeoff["timeOpen"] = TimeOfDayText(*route.takeoffOpen);
    if (route.takeoffClose) takeoff["timeClose"] = TimeOfDayText(*route.takeoffClose);
    doc["takeoff"] = std::move(takeoff);
  }
  json sss = {{"type", route.race ? "RACE" : "ELAPSED-TIME"},
              {"direction", route.exitStart ? "EXIT" : "ENTER"}};
  json gates = json::array();
  for (int32_t gate : route.gates) gates.push_back(TimeOfDayText(gate));
  sss["timeGates"] = std::move(gates);
  doc["sss"] = std::move(sss);
  json goal = {{"type", kGoalKindNames[route.goal]}};
  if (route.deadline) goal["deadline"] = TimeOfDayText(*route.deadline);
  doc["goal"] = std::move(goal);
  return doc.dump(2) + "\n";
}

namespace {

// "2015-01-01T12:00:00+11:00" (or "Z", or no zone: UTC) on the time scale.
bool ParseCompetitionTime(const std::string& text, int32_t& t) {
  // The 19 characters up to the seconds are required, which also allows the fixed positions to be
  // indexed; what follows them is the zone.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return false;
  TIgcDate date;
  int32_t timeOfDay = 0;
  if (!ParseDateField(text.substr(0, 10), date) || !ParseTimeOfDay(text.substr(11, 8), timeOfDay))
    return false;
  int64_t offset_s = 0;
  const std::string zone = text.substr(19);
  if (!zone.empty() && zone != "Z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
    int32_t hm = 0;
    // The zone's hh:mm is read as a time of day by adding seconds. Local time is ahead of UTC for
    // "+", so the offset is subtracted: 12:00:00+11:00 is 43200 - 39600 = 3600, or 01:00 UTC. With
    // a large offset the result may fall on the neighbouring day.
    if (!ParseTimeOfDay(zone.substr(1, 5) + ":00", hm)) return false;
    offset_s = zone[0] == '+' ? hm : -hm;
  }
  const int64_t utc =
      DaysFromCivil(date.year, date.month, date.day) * kDay_s + timeOfDay - offset_s;
  // Tested in 64 bits before narrowing, as the time scale is held in an int32_t; `t` stays
  // untouched when the moment does not fit.
  if (utc < 0 || utc > INT32_MAX) return false;
  t = static_cast<int32_t>(utc);
  return true;
}

bool AttributeNumber(const pugi::xml_node& node, const char* name, const std::string& field,
                     size_t line, double& value, TRouteError& error) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return Fail(error, field + " " + name, "missing", line);
  const std::string text = attribute.value();
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so `end` must have reached the end of the
  // text: "12.5m" is refused. It also accepts "inf" and "nan", which isfinite turns away.
  if (text.empty() || *end != '\0' || !std::isfinite(value))
    return Fail(error, field + " " + name, "\"" + text + "\" is not a number", line);
  return true;
}

bool AttributeTime(const pugi::xml_node& node, const char* name, const std::string& field,
                   size_t line, std::optional<int32_t>& t, TRouteError& error) {
  // pugixml gives an empty value for a missing attribute, so missing and empty both mean "no time"
  // here; a caller that needs one checks `t` itself, as the start gates do.
  const std::string text = node.attribute(name).value();
  if (text.empty()) return true;
  int32_t value = 0;
  if (!ParseCompetitionTime(text, value))
    return Fail(error, field + " " + name,
                "\"" + text + "\" is not a time (yyyy-mm-ddThh:mm:ss+hh:mm)", line);
  t = value;
  return true;
}

double CentralAngleMetres(const TRouteTurnpoint& a, const TRouteTurnpoint& b) {
  // Only to tell whether the takeoff lies inside the start cylinder: a sphere will do.
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  const double s = std::sin(a.latitude * kDeg) * std::sin(b.latitude * kDeg) +
                   std::cos(a.latitude * kDeg) * std::cos(b.latitude * kDeg) *
                       std::cos((a.longitude - b.longitude) * kDeg);
  // Rounding can carry `s` a little past 1 for two points at the same place. acos would then give
  // NaN, which is not less than any radius, and a takeoff at the centre of the start cylinder
  // would count as outside it.
  return 6371000.0 * std::acos(std::clamp(s, -1.0, 1.0));
}

bool ReadCompetitionTask(std::string_view bytes, const pugi::xml_node& task, TCompetitionTask& out,
                         TRouteError& error) {
  const size_t taskLine =
      LineAt(bytes, static_cast<size_t>(std::max<ptrdiff_t>(0, task.offset_debug())));
  const std::string id = task.attribute("id").value();
  const std::string field = "FsTask " + (id.empty() ? std::string("?") : id);
  char* end = nullptr;
  const long number = std::strtol(id.c_str(), &end, 10);
  // The whole id must be a number, so "1a" fails. One too long for a long is clamped by strtol and
  // then fails the upper limit.
  if (id.empty() || *end != '\0' || number < 1 || number > 999)
    return Fail(error, field, "its id is no task number (1 to 999)", taskLine);
  out.number = static_cast<int>(number);
  out.name = task.attribute("name").value();
  const pugi::xml_node definition = task.child("FsTaskDefinition");
  if (!definition) return Fail(error, field, "no FsTaskDefinition", taskLine);
  const size_t defLine =
      LineAt(bytes, static_cast<size_t>(std::max<ptrdiff_t>(0, definition.offset_debug())));
  TRoute& route = out.route;
  // The competition file names no earth model: its distances are those of the FAI sphere.
  route.earth = emFAI_SPHERE;
  std::optional<int32_t> firstOpen, lastClose;
  size_t index = 0;
  for (const pugi::xml_node tp : definition.children("FsTurnpoint")) {
    const size_t line =
        LineAt(bytes, static_cast<size_t>(std::max<ptrdiff_t>(0, tp.offset_debug())));
    const std::string tpField = field + " FsTurnpoint " + std::to_string(index + 1);
    TRouteTurnpoint point;
    point.name = tp.attribute("id").value();
    if (!AttributeNumber(tp, "lat", tpField, line, point.latitude, error) ||
        !AttributeNumber(tp, "lon", tpField, line, point.longitude, error) ||
        !AttributeNumber(tp, "radius", tpField, line, point.radius_m, error))
      return false;
    std::optional<int32_t> open, close;
    if (!AttributeTime(tp, "open", tpField, line, open, error) ||
        !AttributeTime(tp, "close", tpField, line, close, error))
      return false;
    if (open && close && *close < *open)
      return Fail(error, tpField, "it closes before it opens", line);
    // Only the first turnpoint's opening is kept, as the takeoff's, whereas `lastClose` is
    // overwritten each time and ends as the last turnpoint's closing, the goal deadline. If the
    // last one has no closing, there is no deadline.
    if (index == 0) firstOpen = open;
    lastClose = close;
    route.turnpoints.push_back(std::move(point));
    ++index;
  }
  double ss = 0, es = 0;
  if (!AttributeNumber(definition, "ss", field + " FsTaskDefinition", defLine, ss, error) ||
      !AttributeNumber(definition, "es", field + " FsTaskDefinition", defLine, es, error))
    return false;
  const double count = static_cast<double>(route.turnpoints.size());
  // ss and es count turnpoints from 1 and the route's indices from 0: ss 2 and es 4 become 1 and
  // 3. Fractions are refused. A task without turnpoints has a count of 0 and always fails here,
  // before front() is used below.
  if (ss != std::floor(ss) || es != std::floor(es) || ss < 1 || es < 1 || ss > count || es > count)
    return Fail(error, field + " FsTaskDefinition ss/es",
                "not turnpoints of the task (1 to " + std::to_string(route.turnpoints.size()) + ")",
                defLine);
  route.sss = static_cast<size_t>(ss) - 1;
  route.ess = static_cast<size_t>(es) - 1;
  const std::string goal = definition.attribute("goal").value();
  if (goal == "LINE") {
    route.goal = gkLINE;
  } else if (goal == "CIRCLE" || goal.empty()) {
    route.goal = gkCYLINDER;
  } else {
    return Fail(error, field + " FsTaskDefinition goal",
                "\"" + goal + "\" is neither LINE nor CIRCLE", defLine);
  }
  // With ss 1 the first turnpoint is itself the start, so there is no takeoff to compare with and
  // exitStart keeps the default of TRoute.
  if (route.sss > 0) {
    route.turnpoints.front().role = trTAKEOFF;
    // Started by leaving the start cylinder when the takeoff lies inside it, else by entering.
    const TRouteTurnpoint& start = route.turnpoints[route.sss];
    route.exitStart = CentralAngleMetres(route.turnpoints.front(), start) < start.radius_m;
  }
  if (route.sss < route.turnpoints.size()) route.turnpoints[route.sss].role = trSSS;
  if (route.ess < route.turnpoints.size()) route.turnpoints[route.ess].role = trESS;
  for (const pugi::xml_node gate : definition.children("FsStartGate")) {
    const size_t line =
        LineAt(bytes, static_cast<size_t>(std::max<ptrdiff_t>(0, gate.offset_debug())));
    std::optional<int32_t> open;
    if (!AttributeTime(gate, "open", field + " FsStartGate", line, open, error)) return false;
    if (!open) return Fail(error, field + " FsStartGate open", "missing", line);
    route.gates.push_back(*open);
  }
  // The file may list its gates in any order. Sorting leaves equal ones side by side, where
  // CheckRoute finds and refuses them.
  std::sort(route.gates.begin(), route.gates.end());
  route.takeoffOpen = firstOpen;
  route.deadline = lastClose;
  const std::optional<int32_t> dayOf = firstOpen              ? firstOpen
                                       : !route.gates.empty() ? std::optional(route.gates.front())
                                                              : std::nullopt;
  // The date is the UTC one, matching the UTC times XctskText writes beside it: an opening at
  // 08:00+11:00 on 1 January is 21:00 UTC on 31 December, and that is the route's date.
  if (dayOf) route.date = UtcDate(*dayOf);
  if (route.takeoffOpen && route.deadline && *route.deadline < *route.takeoffOpen)
    return Fail(error, field, "goal closes before the takeoff opens", defLine);
  if (const pugi::xml_node params = task.child("FsTaskScoreParams")) {
    const std::string distance = params.attribute("task_distance").value();
    if (!distance.empty()) out.taskDistance_km = std::strtod(distance.c_str(), nullptr);
  }
  TRouteError check;
  if (!CheckRoute(route, field, check)) {
    check.line = defLine;
    // "FsTask 1[2]" reads better as the scorer numbers its turnpoints: from 1.
    const size_t open = check.field.find('[');
    if (open != std::string::npos) {
      // stoul stops at the closing bracket, so "FsTask 1[2]" gives 2 and becomes "FsTask 1
      // FsTurnpoint 3".
      const size_t n = std::stoul(check.field.substr(open + 1));
      check.field = check.field.substr(0, open) + " FsTurnpoint " + std::to_string(n + 1);
    }
    error = check;
    return false;
  }
  return true;
}

}  // namespace

// All or nothing: one bad task fails the whole file and leaves `tasks` empty, with the error
// naming that task.
bool ReadCompetitionTasks(std::string_view bytes, std::vector<TCompetitionTask>& tasks,
                          TRouteError& error) {
  tasks.clear();
  error = TRouteError();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
  if (!parsed)
    return Fail(error, "", std::string("not XML: ") + parsed.description(),
                LineAt(bytes, static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset))));
  const pugi::xml_node root = doc.child("Fs");
  if (!root) return Fail(error, "", "not a competition file (no Fs element)", 1);
  std::vector<TCompetitionTask> read;
  // In pugixml a child of a missing node is again an empty node, so the chain needs no tests; if a
  // level is absent the loop does not run and the file is reported as holding no task.
  for (const pugi::xml_node task :
       root.child("FsCompetition").child("FsTasks").children("FsTask")) {
    TCompetitionTask one;
    if (!ReadCompetitionTask(bytes, task, one, error)) return false;
    read.push_back(std::move(one));
  }
  if (read.empty()) return Fail(error, "FsTasks", "the file holds no task");
  tasks = std::move(read);
  return true;
}

TRouteLoad LoadRoute(const std::filesystem::path& dir, const std::string& task,
                     const std::optional<TIgcDate>& date, TRoute& route, TRouteError& error) {
  const std::filesystem::path file = RouteFile(dir, task);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone counts as present and
  // goes on to be read instead of passing for "no route". On rlNONE neither `route` nor `error` is
  // touched.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return rlNONE;
  std::string bytes, why;
  constexpr uint64_t kMaxRouteBytes = 4 * 1024 * 1024;
  if (!ReadRegularFile(file, kMaxRouteBytes, bytes, why)) {
    error = TRouteError{0, "", why};
    return rlUNREADABLE;
  }
  return ReadXctsk(bytes, date, route, error) ? rlREAD : rlUNREADABLE;
}

bool WriteRoute(const std::filesystem::path& dir, const std::string& task, const TRoute& route,
                std::string& error) {
  const std::filesystem::path file = RouteFile(dir, task);
  std::error_code ec;
  // Creates the "routes" level only, so `dir` must already exist. A directory that is already
  // there is no failure, and the second test lets an error pass when the directory exists all the
  // same.
  std::filesystem::create_directory(file.parent_path(), ec);
  if (ec && !std::filesystem::is_directory(file.parent_path())) {
    error = file.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::string why;
  if (!WriteWholeFile(file.string(), XctskText(route), TWholeFile::wfREPLACE, &why)) {
    error = file.string() + ": " + why;
    return false;
  }
  return true;
}
