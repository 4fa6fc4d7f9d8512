// tarvelo-cli: the download desk without a window, on the same core as the window.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iterator>

#include "adapters/SignalPipe.h"
#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "types/Version.h"

// The commands, each in its own file.
int RegisterCommand(const QStringList& arguments);     // RegisterCommand.cpp
int CheckCommand(const QStringList& arguments);        // CheckCommand.cpp
int JournalCommand(const QStringList& arguments);      // JournalCommand.cpp
int ImportCommand(const QStringList& arguments);       // ImportCommand.cpp
int RouteCommand(const QStringList& arguments);        // RouteCommand.cpp
int CompetitorsCommand(const QStringList& arguments);  // CompetitorsCommand.cpp

namespace {

// Each command's file adds its entry here.
constexpr TCliCommand kCommands[] = {
    {"download", "download the logger on a port and write its automatic IGC file", RunDownload},
    {"desk", "download every logger plugged in on any of several ports, until interrupted",
     RunDeskCommand},
    {"ports", "the serial ports present, and whether this user may open them", RunPorts},
    {"register", "who is saved, downloaded or missing for a task, from the working folder",
     RegisterCommand},
    {"check", "the checks of IGC files, with a task also its date and window", CheckCommand},
    {"journal", "every download and save of the desks in the working folder, oldest first",
     JournalCommand},
    {"import", "IGC files of any instrument saved for a task under their competitors' names",
     ImportCommand},
    {"route", "a task's route from the scorer's file or a task file, or shown with its distances",
     RouteCommand},
    {"competitors", "who flies: competitors.tsv, filled from the scorer's competition file",
     CompetitorsCommand},
    {nullptr, nullptr, nullptr},  // end of the table
};

// The caller picks the stream: stdout when help was asked for, stderr when the command is missing.
// The list is read from kCommands, so a new entry shows up here by itself.
void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: tarvelo-cli COMMAND [options]\n"
               "The download desk of flying competitions without a window.\n\n"
               "Commands:\n");
  for (const TCliCommand& command : kCommands) {
    // The closing entry has a null name and must not reach "%s". Names are padded to twelve
    // columns; a longer one would push its summary out of line.
    if (command.name) std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
  }
  std::fprintf(out,
               "\n'tarvelo-cli COMMAND --help' describes a command and its exit statuses.\n"
               "  --version  the program's version\n"
               "  --help     this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Done before anything is written: WriteOut can return false for a reader that has gone only if
  // the process outlives the signal such a write raises.
  TSignalPipe::IgnoreWriteSignals();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tarvelo-cli"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kTarveloVersion));
  // The arguments as the system gave them: a file name need not be UTF-8.
  QStringList arguments;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) arguments.push_back(ArgumentText(argv[i]));
  if (arguments.isEmpty()) {
    PrintUsage(stderr);
    return ceUSAGE;
  }
  // Needs the check for an empty list above. Taking the name off leaves the command only its own
  // arguments.
  const QString name = arguments.takeFirst();
  // Looked at in first place only: in "check --help" the option goes on to CheckCommand.
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
    PrintUsage(stdout);
    return ceOK;
  }
  if (name == QLatin1String("--version")) {
    std::printf("tarvelo-cli %s\n", kTarveloVersion);
    return ceOK;
  }
  for (const TCliCommand& command : kCommands) {
    // Without the null test an empty argument ("") would equal the closing entry's null name, and
    // its null function would be called. The command's return value becomes the exit status.
    if (command.name && name == QLatin1String(command.name)) return command.run(arguments);
  }
  // The name is whatever was typed, so it is escaped before it is echoed. The temporary string
  // lives until fprintf returns, which keeps its c_str() valid.
  std::fprintf(stderr, "tarvelo-cli: unknown command '%s' (see tarvelo-cli --help)\n",
               TerminalText(DeskBytes(name)).c_str());
  return ceUSAGE;
}
