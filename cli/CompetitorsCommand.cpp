// tarvelo-cli competitors: who flies, in competitors.tsv of the working folder, filled from the
// scorer's competition file or a CSV of the entry list instead of typed in at the desk.
#include <unistd.h>

#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "desk/CompetitorImport.h"
#include "lists/CompetitorList.h"

namespace fs = std::filesystem;

namespace {

// The options are told of here in words and OptionsHelp isn't called, so an option changed in the
// table has to be changed here by hand. The exit statuses must likewise stay in step with what
// CompetitorsCommand returns.
const char kCompetitorsHelp[] =
    "Usage: tarvelo-cli competitors import FILE [--dir D] [--yes]\n"
    "       tarvelo-cli competitors [--dir D]\n"
    "competitors.tsv in the working folder D (default: the current directory) lists who flies:\n"
    "competitor id, names, and the optional CIVL id, glider and nation, one competitor a line,\n"
    "separated by tabs. The register counts every competitor of it and of loggers.tsv, and\n"
    "the import of another instrument's file finds its pilot there.\n"
    "'competitors import FILE' fills it from the scorer's competition file (XML: the\n"
    "FsParticipant entries of its FsCompetition: id, name, CIVLID, glider, nat_code_3166_a3)\n"
    "or from a CSV export of the entry list (a header naming the columns id, name, civl,\n"
    "glider, nation, in any order; or, without one, those columns in that order; commas,\n"
    "semicolons or tabs). Ids of digits take three (7 is 007). New competitors are added;\n"
    "a row of the list that the file gives otherwise is replaced only after a yes (asked on a\n"
    "terminal; --yes for a script), and each is named. The file is written whole, in UTF-8.\n"
    "Without 'import', the list is printed.\n"
    "\n"
    "Exit status: 0 done; 2 the command line is wrong; 5 FILE is no list of competitors;\n"
    "6 competitors.tsv cannot be read or written; 7 rows differ and were not replaced.\n";

// One row as a line for people: empty optional columns are left out, so a row with only id 007,
// names and a nation reads "007 NAMES, NATION", and a value's place doesn't tell its column.
std::string RowText(const TCompetitorList::Row& row) {
  std::string text = row[TCompetitorList::ccID] + " " + row[TCompetitorList::ccNAMES];
  for (size_t c = TCompetitorList::ccCIVL; c < TCompetitorList::ccCOUNT; ++c)
    if (!row[c].empty()) text += ", " + row[c];
  return text;
}

}  // namespace

// Reads the list first, then the file, merges them in memory, asks if rows differ, and only then
// writes, so every earlier return leaves competitors.tsv as it was.
int CompetitorsCommand(const QStringList& arguments) {
  const TCliCommandLine options = ReadCommandLine(arguments, "competitors", cwTAKEN);
  if (const auto end = HelpOrRefusal(options, kCompetitorsHelp)) return *end;
  const bool yes = options.Has("--yes");
  const QStringList& words = options.words;
  const bool import = !words.isEmpty() && words[0] == QLatin1String("import");
  if (!words.isEmpty() && !import)
    return Refuse("tarvelo-cli competitors: unknown action '" + DeskBytes(words[0]) + "'",
                  kCompetitorsHelp);
  // "import" is itself one of the words, so two words mean exactly one FILE.
  if (import && words.size() != 2)
    return Refuse("tarvelo-cli competitors import: give one FILE", kCompetitorsHelp);
  const fs::path dir(DeskBytes(options.Value("--dir", ".")));
  const fs::path listFile = dir / TCompetitorList::kFileName;
  TCompetitorList list;
  std::string cantRead;
  std::error_code ec;
  // A missing competitors.tsv is no error: the list stays empty and an import creates the file.
  if (fs::exists(listFile, ec))
    list.LoadCompetitors([&](const std::string& m) { cantRead = m; }, listFile);
  // A list that can't be read ends the command here, before an import could write over it.
  if (!cantRead.empty()) {
    std::fprintf(stderr, "tarvelo-cli competitors: %s\n", cantRead.c_str());
    return ceWRITE;
  }
  if (!import) {
    for (const TCompetitorList::Row& row : list.rows)
      if (!TCompetitorList::IsBlank(row)) std::printf("%s\n", RowText(row).c_str());
    return ceOK;
  }

  const TCompetitorFile read = ReadCompetitorFile(fs::path(DeskBytes(words[1])));
  if (!read.ok) {
    std::fprintf(stderr, "tarvelo-cli competitors import: %s: %s; nothing was changed\n",
                 DeskBytes(words[1]).c_str(), read.error.c_str());
    return ceINCOMPLETE;
  }
  const TCompetitorMerge merge = MergeCompetitors(list, read.rows);
  for (const auto& [before, after] : merge.differing)
    std::printf("differs: %s\n    file: %s\n", RowText(before).c_str(), RowText(after).c_str());
  // With nothing differing there is nothing to ask, and this counts as a yes, so the command ends
  // with success.
  bool replace = merge.differing.empty() || yes;
  // The question goes to standard error and the answer comes from standard input, so both must be
  // terminals; otherwise a script would wait for an answer. Standard output may be redirected.
  if (!replace && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "Replace %zu row%s of %s with the file's? [y/N] ", merge.differing.size(),
                 merge.differing.size() == 1 ? "" : "s", TCompetitorList::kFileName);
    std::string answer;
    // At end of input the answer stays empty, which is a no, as is anything but the three words
    // below.
    std::getline(std::cin, answer);
    replace = answer == "y" || answer == "Y" || answer == "yes";
  }
  TCompetitorList written;
  // A no still lets new competitors in: `kept` is saved when something was added, with the list's
  // own version of the rows that differ.
  written.rows = replace ? merge.rows : merge.kept;
  if (written.rows.empty()) written.rows.emplace_back();
  // The file is left untouched when the merge brings nothing: with 0 added and 2 differing rows
  // refused, an existing list isn't written again.
  if (merge.added > 0 || (replace && !merge.differing.empty()) || !fs::exists(listFile, ec)) {
    std::string cantWrite;
    if (!written.SaveCompetitors([&](const std::string& m) { cantWrite = m; }, listFile)) {
      std::fprintf(stderr, "tarvelo-cli competitors import: %s; nothing was changed\n",
                   cantWrite.c_str());
      return ceWRITE;
    }
  }
  // With 3 added, 5 unchanged and 2 refused, the line ends "3 added, 5 unchanged, 2 differ, not
  // replaced".
  std::printf("%s: %zu competitors in the %s: %zu added, %zu unchanged, %zu %s\n",
              TCompetitorList::kFileName, read.rows.size(), read.kind.c_str(), merge.added,
              merge.same, merge.differing.size(),
              merge.differing.empty() ? "replaced"
              : replace               ? "replaced"
                                      : "differ, not replaced");
  // Rows left unreplaced give a status of their own even when new competitors were saved above.
  if (!replace) {
    std::fprintf(stderr,
                 "tarvelo-cli competitors import: %zu row%s differ; give --yes to replace them\n",
                 merge.differing.size(), merge.differing.size() == 1 ? "" : "s");
    return ceNOT_SAVED;
  }
  // Output is buffered, so a full disk may show only at this flush; the list has been saved by
  // then.
  return std::fflush(stdout) == 0 ? ceOK : ceWRITE;
}
