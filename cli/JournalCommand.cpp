// tarvelo-cli journal: the journal of the evening, every download's end and every save of the
// desks working in a folder, as text or JSON.
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "desk/Journal.h"

namespace {

const char kJournalHelp[] =
    "Usage: tarvelo-cli journal [--dir D] [--format text|json]\n"
    "The journal of the working folder D (default: the current directory): each download's\n"
    "end and each save of every desk working in it, oldest first, from journal.tsv: the time\n"
    "(UTC), download or save, the port, the logger's serial number, the competitor, the task\n"
    "of a save, the track points, the verdict (complete, incomplete, failed, cancelled, saved,\n"
    "save failed, not saved), why, and the files written. A download, import or save checked\n"
    "against its task's route is followed by a route line: the task, the outcome as verdict\n"
    "(goal, ess, landed out, no start) and the check as why. A line that is not a journal\n"
    "entry is shown with its number and why. No journal.tsv yet: nothing downloaded or saved.\n"
    "\n"
    "Exit status: 0 done; 2 the command line is wrong; 6 the folder or journal.tsv cannot\n"
    "be read (it is a pipe, a device or larger than 64 MB, rather than a journal); 141\n"
    "standard output could not be written (its reader gone, as after '| head').\n";

}  // namespace

// The command line is settled before the folder is touched, so a wrong option ends the command
// without any file being read. Data goes to standard output through WriteOut and failures to
// standard error, which keeps piped output free of error text.
int JournalCommand(const QStringList& arguments) {
  const TCliCommandLine options = ReadCommandLine(arguments, "journal", cwTAKEN);
  if (const auto end = HelpOrRefusal(options, kJournalHelp)) return *end;
  const QString format = options.Value("--format", "text");
  if (format != "text" && format != "json")
    return Refuse("tarvelo-cli journal: --format is text or json", kJournalHelp);
  // The command takes no words; the first one is named in the refusal.
  if (!options.words.isEmpty())
    return Refuse("tarvelo-cli journal: unexpected argument " + DeskBytes(options.words.front()),
                  kJournalHelp);

  const std::filesystem::path folder(DeskBytes(options.Value("--dir", ".")));
  std::error_code ec;
  // False covers two cases: the look itself failed, and ec says why, or the path is something
  // other than a folder, and ec is clear. The message picks its reason accordingly.
  if (!std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "tarvelo-cli journal: can't read the folder %s: %s\n",
                 TerminalText(folder.string()).c_str(),
                 ec ? ec.message().c_str() : "it is not a folder");
    // The same status as for a journal that can't be read: 6 in the help, although nothing is
    // written here.
    return ceWRITE;
  }
  TJournalReader reader(folder / kJournalFileName);
  // Read once: a last line without its line end (cut by a full disk, or edited by hand) is
  // shown too.
  reader.Read(true);
  // Checked before the rows are looked at, otherwise a journal that failed to read could be told
  // as an empty one.
  if (!reader.Error().empty()) {
    std::fprintf(stderr, "tarvelo-cli journal: %s\n", TerminalText(reader.Error()).c_str());
    return ceWRITE;
  }
  bool written;
  // JSON is chosen before the test for no rows, so a script gets JournalJson's output for an empty
  // journal too, never the sentence meant for people.
  if (format == "json") {
    written = WriteOut(JournalJson(reader.Rows()));
  } else if (reader.Rows().empty()) {
    // No rows is a normal answer with status 0; Exists() only chooses the wording, between an
    // empty journal and none in the folder.
    written =
        WriteOut(std::string("Nothing downloaded or saved yet: ") +
                 (reader.Exists() ? "the journal is empty\n" : "no journal.tsv in the folder\n"));
  } else {
    written = WriteOut(TerminalLines(JournalText(reader.Rows())));
  }
  // Every branch above sets written, and a failed write gives 141 whichever form was asked for.
  return written ? ceOK : ceSIGPIPE;
}
