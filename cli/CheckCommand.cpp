// tarvelo-cli check: the checks of IGC files of any logger, and with a task also its date
// and its window, as text or JSON.
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "desk/Checks.h"
#include "desk/DeskSettings.h"
#include "desk/IgcReader.h"
#include "desk/Reports.h"
#include "desk/Route.h"
#include "desk/RouteCheck.h"
#include "desk/TaskWindowLookup.h"
#include "lists/TaskList.h"
#include "lists/TaskWindowTimes.h"

namespace {

const char kCheckHelp[] =
    "Usage: tarvelo-cli check FILE... [--dir D] [--task N] [--max-interval S]\n"
    "                         [--format text|json]\n"
    "The checks of each IGC file: gaps of more than 50 s, fewer than 50 fixes, a typical fix\n"
    "interval longer than the competition's maximum, altitudes outside -600 to 10000 m, a fix\n"
    "thrown off its track faster than 100 m/s, fixes flagged invalid, a file that says its\n"
    "download did not end whole (incomplete), fixes stamped off the time line of the fixes\n"
    "around them (a clock's glitch) or going back in time by more than 2 s, 10 or more\n"
    "fixes in a row with one time, damaged fix records skipped.\n"
    "With --task, also the flight date against the task's date and a fix inside the task\n"
    "window, from tasks.tsv in D (default: the current directory); and when the task has a\n"
    "route (routes/NN.xctsk in D, see tarvelo-cli route), the flight against it: the start\n"
    "and its gate, the turnpoints tagged, the end of the speed section, goal and the distance\n"
    "flown (times UTC). A flight on another date is not checked against the route; a route\n"
    "that cannot be read is named with its line or field and not used.\n"
    "The maximum interval is --max-interval S (whole seconds, 1 to 3600), else the\n"
    "max-interval of settings.tsv in D, else 10 s.\n"
    "\n"
    "A window's hours of 24 and more are on the following days (30:00:00 is 06:00 the next\n"
    "day); the flight date matches when a fix lies on the task's date or inside its window.\n"
    "\n"
    "Exit status: 0 no file raised a warning; 5 a file raised one; 2 the command line is\n"
    "wrong, the task is not in tasks.tsv or its window cannot be read; 6 a flight (or\n"
    "tasks.tsv) cannot be read: it is not there, it is a folder, a pipe or a device rather\n"
    "than a file, it is larger than 128 MB (8 MB for tasks.tsv), it is no IGC file, or its\n"
    "records are damaged (the message names the line); 141 standard output could not be\n"
    "written (its reader gone, as after '| head').\n";

}  // namespace

// Settles everything that concerns all the files before it opens the first one: command line,
// limits, task window, route. A wrong option or an unusable task therefore ends the command with
// nothing on standard output. Only then is each file read, checked and reported in turn, and the
// exit status is chosen from what the loop saw.
int CheckCommand(const QStringList& arguments) {
  const TCliCommandLine options = ReadCommandLine(arguments, "check", cwTAKEN);
  if (const auto end = HelpOrRefusal(options, kCheckHelp)) return *end;
  const QString format = options.Value("--format", "text");
  if (format != "text" && format != "json")
    return Refuse("tarvelo-cli check: --format is text or json", kCheckHelp);
  if (options.words.isEmpty()) return Refuse("tarvelo-cli check: no FILE given", kCheckHelp);
  // 0 stands for "not given on the command line": the help allows 1 to 3600, so a parsed value
  // cannot be mistaken for it.
  int32_t maxInterval_s = 0;
  if (options.Has("--max-interval") &&
      !ParseMaxInterval(DeskBytes(options.Value("--max-interval")), maxInterval_s)) {
    return Refuse("tarvelo-cli check: --max-interval is whole seconds from 1 to " +
                      std::to_string(TDeskSettings::kMaxMaxInterval_s),
                  kCheckHelp);
  }

  const std::filesystem::path dir(DeskBytes(options.Value("--dir", ".")));
  TDeskSettings settings;
  // An interval on the command line replaces the settings file altogether: settings.tsv is not
  // even loaded, so its notes are not printed either.
  if (maxInterval_s > 0) {
    settings.maxInterval_s = maxInterval_s;
  } else {
    std::vector<std::string> notes;
    settings = LoadDeskSettings(dir, notes);
    // Notes go to standard error, which keeps standard output parseable with --format json.
    for (const std::string& note : notes)
      std::fprintf(stderr, "tarvelo-cli check: %s\n", TerminalText(note).c_str());
  }
  const TCheckLimits limits = CheckLimitsOf(settings);

  TTaskWindow window;
  const bool withTask = options.Has("--task");
  if (withTask) {
    TTaskList tasks;
    std::optional<std::string> cantRead;
    // The callback is how a failure to load gets here: cantRead stays empty unless LoadTasks
    // reports a message, and that message then ends the command.
    tasks.LoadTasks([&](const std::string& message) { cantRead = message; },
                    dir / TTaskList::kFileName);
    if (cantRead) {
      std::fprintf(stderr, "tarvelo-cli check: %s\n", TerminalText(*cantRead).c_str());
      // For this command ceWRITE also means that something could not be read, so a tasks.tsv that
      // fails to load gives 6, while a task that is not in it gives 2.
      return ceWRITE;
    }
    const std::string task = DeskBytes(options.Value("--task"));
    window = FindTaskWindow(tasks, task);
    if (!window.found) {
      std::fprintf(stderr, "tarvelo-cli check: task %s is not in %s\n", TerminalText(task).c_str(),
                   TTaskList::kFileName);
      return ceUSAGE;
    }
    if (!window.readable) {
      // A task check without its window would pass every file: no file is checked.
      std::string why = WindowText(window.dateText, window.startText, window.finishText);
      // rfind with position 0 tests only whether the text starts with the prefix. The prefix is 11
      // characters long, so "No window: X" becomes " (X)"; the number 11 must follow any change to
      // that wording.
      if (why.rfind("No window: ", 0) == 0) {
        why = " (" + why.substr(11) + ")";
      } else {
        why = " (its date or times are not on the time scale)";
      }
      std::fprintf(stderr,
                   "tarvelo-cli check: the window of task %s in %s cannot be read%s; nothing "
                   "was checked\n",
                   TerminalText(task).c_str(), TTaskList::kFileName, TerminalText(why).c_str());
      return ceUSAGE;
    }
  }

  // The task's route, when it has one: a route that cannot be read is named and not used.
  std::unique_ptr<TRouteGeometry> route;
  // A null route means that no flight is checked against one, whether the task has none or it
  // could not be read. The geometry is built once here and shared by all the files.
  if (withTask) {
    TRoute read;
    TRouteError routeError;
    switch (LoadRoute(dir, window.task, window.date, read, routeError)) {
      case rlREAD:
        route = std::make_unique<TRouteGeometry>(std::move(read));
        break;
      // An unreadable route is only a message: the other checks still run and the exit status does
      // not change.
      case rlUNREADABLE:
        std::fprintf(stderr, "tarvelo-cli check: %s: %s; the route is not used\n",
                     RouteFile(dir, window.task).string().c_str(), routeError.Text().c_str());
        break;
      case rlNONE:
        break;
    }
  }

  std::vector<TFileCheck> files;
  // These add up over all the files, since one bad file does not stop the ones after it from being
  // checked.
  bool unreadable = false, warned = false, outputLost = false;
  for (const QString& name : options.words) {
    TFileCheck file;
    file.file = DeskBytes(name);
    TIgcFlight flight;
    TIgcError readError;
    file.readOk = ReadIgcFile(std::filesystem::path(file.file), rmWHOLE, flight, readError);
    if (file.readOk) {
      file.check = CheckFlight(flight, withTask ? &window : nullptr, limits);
      if (route) file.route = CheckFlightRoute(flight, *route);
      // Only the warnings of CheckFlight count towards status 5. What the route check finds is
      // stored in file.route and does not set this flag.
      warned |= !file.check.warnings.empty();
    } else {
      file.readError = readError.Text();
      unreadable = true;
    }
    // Text is written as each file is done, so a long list shows results early. After the first
    // failed write nothing more is printed, though the remaining files are still read. This must
    // stay ahead of the move below, which empties `file`.
    if (format == "text" && !outputLost) outputLost = !WriteOut(TerminalLines(CheckText(file)));
    files.push_back(std::move(file));
  }
  // JSON is one document over all the files, so it can be written only after the loop.
  if (format == "json") outputLost = !WriteOut(CheckJson(files) + "\n");
  if (outputLost) return ceSIGPIPE;
  // The order sets which status wins: lost output first, then an unreadable file, then a warning.
  // With one unreadable file and one that raised a warning the result is 6, not 5.
  return unreadable ? ceWRITE : warned ? ceINCOMPLETE : ceOK;
}
