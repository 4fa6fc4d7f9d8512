// tarvelo-cli route: a task's route into the working folder (from the scorer's competition
// file or a task file of the open format), and a route shown with its distances.
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "desk/Route.h"
#include "desk/RouteGeometry.h"
#include "desk/TaskWindowLookup.h"
#include "lists/TaskList.h"
#include "types/RegularFile.h"
#include "types/Trim.h"

namespace {

const char kRouteHelp[] =
    "Usage: tarvelo-cli route import FILE [--task NN] [--dir D]\n"
    "       tarvelo-cli route show NN [--dir D]\n"
    "import: the routes of FILE into routes/NN.xctsk of the working folder D (default: the\n"
    "current directory), each written whole. FILE is the scorer's competition file (XML: every\n"
    "task, or task NN alone with --task) or a task file of the open format (.xctsk, JSON; --task\n"
    "names its task). A task file without a date of its own takes its task's date in\n"
    "tasks.tsv. Prints each route written.\n"
    "show: the turnpoints of task NN's route, its optimised task distance and the distance of\n"
    "its speed section.\n"
    "The check of a flight (tarvelo-cli check --task NN) uses the task's route when it has one.\n"
    "\n"
    "Exit status: 0 done; 2 the command line is wrong (or the task is not in FILE); 5 FILE or\n"
    "the route cannot be read (its line or field and why are named); 6 a route could not be\n"
    "written.\n";

// 64 MiB, the limit handed to ReadRegularFile, because Import holds the whole of FILE in memory
// before it parses it.
constexpr uint64_t kMaxRouteInputBytes = 64 * 1024 * 1024;

// Returns what Refuse gives, so that a caller can end with `return Usage(...)`; `why` follows the
// command's name.
int Usage(const std::string& why) {
  return Refuse("tarvelo-cli route: " + why, kRouteHelp);
}

// Gives the date to fall back on for a route that has none. One message from LoadTasks is enough
// to give up the whole list, even if the task's own line was read. No date is not an error here:
// both callers pass the empty value on to the route's reader.
std::optional<TIgcDate> TaskDate(const std::filesystem::path& dir, const std::string& task) {
  TTaskList tasks;
  bool failed = false;
  tasks.LoadTasks([&](const std::string&) { failed = true; }, dir / TTaskList::kFileName);
  if (failed) return std::nullopt;
  const TTaskWindow window = FindTaskWindow(tasks, task);
  if (!window.readable) return std::nullopt;
  return window.date;
}

// Metres in, kilometres to the metre out: 85300 gives "85.300 km".
std::string Km(double m) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f km", m / 1000.0);
  return text;
}

// One line for both actions, with the date at the end only when the route has one.
// kEarthModelNames is indexed by `route.earth`, so its order has to follow that enumeration.
std::string Summary(const TRoute& route) {
  const TRouteGeometry geo(route);
  std::string out = std::to_string(route.turnpoints.size()) + " turnpoints, goal " +
                    (route.goal == gkLINE ? "line" : "cylinder") + ", " +
                    kEarthModelNames[route.earth] + ", task " + Km(geo.TaskDistance_m());
  if (route.date) out += ", " + DateText(*route.date);
  return out;
}

// Tells the two formats apart by content, so the file's extension plays no part. A UTF-8 byte
// order mark is stepped over first, since it would otherwise hide the '<'. Empty input is not XML
// and goes on to the task file reader.
bool IsXml(const std::string& bytes) {
  const size_t mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return TrimControls(std::string_view(bytes).substr(mark)).starts_with('<');
}

// Works in two stages: all the routes wanted are parsed into `routes`, and only then is the first
// one written. A file that fails to parse therefore changes nothing in the folder, as its message
// says.
int Import(const std::string& file, const std::optional<std::string>& task,
           const std::filesystem::path& dir) {
  std::string bytes, why;
  if (!ReadRegularFile(std::filesystem::path(file), kMaxRouteInputBytes, bytes, why)) {
    std::fprintf(stderr, "tarvelo-cli route: %s %s\n", TerminalText(file).c_str(),
                 TerminalText(why).c_str());
    return ceINCOMPLETE;
  }
  std::vector<std::pair<std::string, TRoute>> routes;
  TRouteError error;
  if (IsXml(bytes)) {
    std::vector<TCompetitionTask> tasks;
    if (!ReadCompetitionTasks(bytes, tasks, error)) {
      std::fprintf(stderr, "tarvelo-cli route: %s: %s; no route was written\n",
                   TerminalText(file).c_str(), TerminalText(error.Text()).c_str());
      return ceINCOMPLETE;
    }
    for (TCompetitionTask& one : tasks) {
      const std::string number = TaskNumberText(one.number);
      // The number is accepted in either spelling, as TaskNumberText writes it or as a plain
      // decimal, so "--task 3" finds task 3 even if the former pads it. The route is stored under
      // TaskNumberText's form in both cases.
      if (task && *task != number && *task != std::to_string(one.number)) continue;
      routes.push_back({number, std::move(one.route)});
    }
    if (routes.empty()) return Usage("task " + task.value_or("") + " is not in " + file);
  } else {
    // The task has to be named here because it decides which file the route is written to and
    // which line of tasks.tsv can supply a date.
    if (!task) return Usage("a task file needs --task NN, the task it is the route of");
    TRoute route;
    if (!ReadXctsk(bytes, TaskDate(dir, *task), route, error)) {
      std::fprintf(stderr, "tarvelo-cli route: %s: %s; no route was written\n",
                   TerminalText(file).c_str(), TerminalText(error.Text()).c_str());
      return ceINCOMPLETE;
    }
    routes.push_back({*task, std::move(route)});
  }
  // The first failed write ends the run, and the routes written before it stay. Each line is
  // printed after its write has succeeded, so the lines on standard output name just the routes
  // that were written.
  for (const auto& [number, route] : routes) {
    std::string writeError;
    if (!WriteRoute(dir, number, route, writeError)) {
      std::fprintf(stderr, "tarvelo-cli route: %s\n", TerminalText(writeError).c_str());
      return ceWRITE;
    }
    std::printf("%s: task %s, %s\n", TerminalText(RouteFile(dir, number).string()).c_str(),
                TerminalText(number).c_str(), Summary(route).c_str());
  }
  // The results of printf are not looked at, and its output may still be buffered; the flush
  // brings out a write error, such as a reader that has gone, in time for the exit status.
  return std::fflush(stdout) == 0 ? ceOK : ceSIGPIPE;
}

// A route that does not exist and one that cannot be read give the same status and differ in their
// message. The geometry is built only after rlREAD, when `route` has been filled.
int Show(const std::string& task, const std::filesystem::path& dir) {
  TRoute route;
  TRouteError error;
  switch (LoadRoute(dir, task, TaskDate(dir, task), route, error)) {
    case rlNONE:
      std::fprintf(stderr, "tarvelo-cli route: task %s has no route (%s)\n", task.c_str(),
                   RouteFile(dir, task).string().c_str());
      return ceINCOMPLETE;
    case rlUNREADABLE:
      std::fprintf(stderr, "tarvelo-cli route: %s: %s\n",
                   TerminalText(RouteFile(dir, task).string()).c_str(),
                   TerminalText(error.Text()).c_str());
      return ceINCOMPLETE;
    case rlREAD:
      break;
  }
  const TRouteGeometry geo(route);
  std::printf("task %s: %s\n", TerminalText(task).c_str(), Summary(route).c_str());
  for (size_t i = 0; i < route.turnpoints.size(); ++i) {
    const TRouteTurnpoint& tp = route.turnpoints[i];
    // The first match wins, so the order matters. The start comes before everything else, and the
    // last turnpoint is "goal" even when it is also the ESS. With 5 turnpoints and `ess` 3, index
    // 3 shows "ESS" and index 4 "goal"; with `ess` 4, index 4 shows "goal" and the line below adds
    // ", ESS". A takeoff that is also the start shows "start".
    const char* role = i == route.sss                     ? "start"
                       : i + 1 == route.turnpoints.size() ? "goal"
                       : i == route.ess                   ? "ESS"
                       : tp.role == trTAKEOFF             ? "takeoff"
                                                          : "";
    std::string extra;
    // `exitStart` tells whether the start cylinder is crossed outwards or inwards.
    if (i == route.sss) extra = route.exitStart ? " (exit)" : " (enter)";
    if (i == route.ess && i + 1 == route.turnpoints.size()) extra = ", ESS";
    // A turnpoint's name as the terminal shows it: Latin-1 in UTF-8, no control byte.
    std::printf("%3zu  %-10s %10.5f %11.5f %8.0f m  %s%s\n", i + 1, TerminalText(tp.name).c_str(),
                tp.latitude, tp.longitude, tp.radius_m, role, extra.c_str());
  }
  // Gates and deadline are optional parts of a route, and their lines are left out when it has
  // none.
  if (!route.gates.empty()) {
    std::printf("gates:");
    for (int32_t gate : route.gates) std::printf(" %s", ClockText(gate).c_str());
    std::printf(" (UTC)\n");
  }
  if (route.deadline) std::printf("deadline: %s (UTC)\n", ClockText(*route.deadline).c_str());
  std::printf("task distance: %s (optimised)\nspeed section: %s\n",
              Km(geo.TaskDistance_m()).c_str(), Km(geo.SpeedSectionDistance_m()).c_str());
  return std::fflush(stdout) == 0 ? ceOK : ceSIGPIPE;
}

}  // namespace

// Options are read first and the action is dispatched on the first word. Import and Show return
// the exit status themselves, and each refusal goes through Usage.
int RouteCommand(const QStringList& arguments) {
  const TCliCommandLine options = ReadCommandLine(arguments, "route", cwTAKEN);
  if (const auto end = HelpOrRefusal(options, kRouteHelp)) return *end;
  const std::filesystem::path dir(DeskBytes(options.Value("--dir", ".")));
  // value(0) gives an empty string when there are no words, where operator[] would be out of
  // range; the last line turns that into the question "import or show?".
  const QString action = options.words.value(0);
  if (action == "import") {
    // The action itself counts as a word, so 2 means the action and one operand.
    if (options.words.size() != 2) return Usage("import takes one FILE");
    // Left empty, this means every task of a competition file; Import refuses a task file without
    // it.
    std::optional<std::string> task;
    if (options.Has("--task")) task = DeskBytes(options.Value("--task"));
    return Import(DeskBytes(options.words[1]), task, dir);
  }
  if (action == "show") {
    if (options.words.size() != 2) return Usage("show takes one task number");
    return Show(DeskBytes(options.words[1]), dir);
  }
  return Usage(action.isEmpty() ? "import or show?" : "no action '" + DeskBytes(action) + "'");
}
