// tarvelo-cli register: who has been saved, downloaded or is still missing for a task, from
// the working folder alone, as text, CSV for the scorer or JSON.
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "desk/Register.h"
#include "desk/Reports.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"

namespace {

const char kRegisterHelp[] =
    "Usage: tarvelo-cli register [--dir D] [--task N] [--format text|csv|json]\n"
    "The register of task N (of every task when --task is left out), built from the working\n"
    "folder D (default: the current directory): for each competitor of loggers.tsv, saved\n"
    "(with the warnings of the newest saved file), downloaded (an automatic file of its\n"
    "logger touches the task window) or missing; the loggers seen that are not in the list;\n"
    "the counts. Rows of loggers.tsv with one competitor id are one competitor with several\n"
    "loggers, counted once, with each flight's cover of the task window.\n"
    "When the task has a route (routes/NN.xctsk, see tarvelo-cli route), the newest saved file\n"
    "of each competitor is checked against it: goal, the end of the speed section (ESS) and\n"
    "the distance flown, and the counts end with \"goal 33 of 52\" (of those checked).\n"
    "\n"
    "Exit status: 0 done; 2 the command line is wrong or the task is not in tasks.tsv;\n"
    "6 the folder, loggers.tsv or tasks.tsv cannot be read (a line of settings.tsv that\n"
    "cannot be used is named, and its default used); 141 standard output could not be\n"
    "written (its reader gone, as after '| head').\n";

}  // namespace

int RegisterCommand(const QStringList& arguments) {
  const TCliCommandLine options = ReadCommandLine(arguments, "register", cwTAKEN);
  if (const auto end = HelpOrRefusal(options, kRegisterHelp)) return *end;
  const QString format = options.Value("--format", "text");
  if (format != "text" && format != "csv" && format != "json")
    return Refuse("tarvelo-cli register: --format is text, csv or json", kRegisterHelp);
  if (!options.words.isEmpty())
    return Refuse("tarvelo-cli register: unexpected argument " + DeskBytes(options.words.front()),
                  kRegisterHelp);

  TDeskFolder folder(std::filesystem::path(DeskBytes(options.Value("--dir", "."))));
  folder.Rescan();
  for (const std::string& note : folder.Notes())
    std::fprintf(stderr, "tarvelo-cli register: %s\n", TerminalText(note).c_str());
  // A settings line that cannot be used leaves its default in its place, as in every command.
  if (folder.CannotRead()) return ceWRITE;
  std::vector<std::string> tasks = folder.TaskNumbers();
  const bool one = options.Has("--task");
  if (one) {
    const std::string task = DeskBytes(options.Value("--task"));
    if (!folder.Tasks().FindTaskDate(task)) {
      std::fprintf(stderr, "tarvelo-cli register: task %s is not in %s\n",
                   TerminalText(task).c_str(), TTaskList::kFileName);
      return ceUSAGE;
    }
    tasks = {task};
  }

  std::vector<TTaskRegister> registers;
  bool routed = false;  // a task has a route: the CSV has its columns for every task
  for (const std::string& task : tasks) {
    registers.push_back(folder.Register(task));
    routed |= registers.back().routed;
  }
  // The text for a terminal; the CSV and the JSON as they are (the CSV keeps the list's bytes
  // for the scorer's program, the JSON is UTF-8 with its controls escaped).
  bool written = true;
  const auto Write = [&written](const std::string& bytes) {
    if (written) written = WriteOut(bytes);
  };
  if (format == "csv") Write(RegisterCsvHeader(routed));
  if (format == "json" && !one) Write("[");
  for (size_t i = 0; i < registers.size(); ++i) {
    const TTaskRegister& reg = registers[i];
    if (format == "text") {
      Write(TerminalLines((i > 0 ? "\n" : "") + RegisterText(reg)));
    } else if (format == "csv") {
      Write(RegisterCsvRows(reg, routed));
    } else {
      Write((i > 0 ? ", " : "") + RegisterJson(reg));
    }
  }
  if (format == "json") Write(one ? "\n" : "]\n");
  return written ? ceOK : ceSIGPIPE;
}
