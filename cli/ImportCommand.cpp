// tarvelo-cli import: IGC files of any instrument (a vario's drive, a phone app, another
// maker's download program) saved for a task under their competitors' names, byte for byte.
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "desk/Identify.h"
#include "desk/Import.h"
#include "desk/Inbox.h"
#include "desk/Journal.h"
#include "desk/Register.h"
#include "logdata/IgcFileSystem.h"

namespace fs = std::filesystem;

namespace {

const char kImportHelp[] =
    "Usage: tarvelo-cli import FILE... [--dir D] [--task N] [--confirm] [--competitor ID]\n"
    "                          [--format text|json]\n"
    "Saves IGC files of any instrument (a vario, a phone app, another logger) for task N in\n"
    "the working folder D (default: the current directory), each byte for byte as the\n"
    "instrument wrote it, under its competitor's name: <id>T<task>V<version>_<names>.igc,\n"
    "the next free version, written whole or not at all.\n"
    "Who flew it is decided from everything the file says, against competitors.tsv and\n"
    "loggers.tsv: the competition id (HFCID), the pilot (HFPLT: accents, letter case, word\n"
    "order and initials aside), the glider id (HFGID), the pilot id of the scorer's file\n"
    "names (NAME.YYYYMMDD-HHMMSS.CIVLID.ID.igc, NAME_ID.igc), the unit serial of the A record\n"
    "in loggers.tsv, and the units filed before (instruments.tsv). A file is saved without a\n"
    "question when two of them agree and none disagrees, or its unit is known. Six characters\n"
    "of an A record that every unit of a make writes (XGD000, XCSAAA) never decide.\n"
    "With one sign only, --confirm takes its competitor. When the signs name different\n"
    "competitors, nothing is saved: both are named, and --confirm does not take either.\n"
    "--competitor ID files the one FILE given for competitor ID (the id as the lists hold it;\n"
    "a warning when it is not three digits; \"???\" names nobody).\n"
    "A file of another date than the task's, or with no fix in the task's window (tasks.tsv),\n"
    "is not saved; a file equal byte for byte to a version already saved for that competitor\n"
    "and task makes no new version. A file whose fixes are all in a saved version, or that\n"
    "covers less of the task's window (a copy cut short, a phone that stopped sending), is\n"
    "not saved: \"a shorter copy of 042T01V1_...\". A file that changes while it is read or\n"
    "saved (a copy under way) is read again once it is still, for up to 10 s. A file without\n"
    "a security record (G record) whose instrument signs its files (an approved recorder's\n"
    "maker, or earlier files of the same A record in D had one) is not saved: \"no security\n"
    "record: the copy may be unfinished\"; copy the whole file again. The checks of the\n"
    "flight are shown as warnings, and its check against the task's route (routes/) when it\n"
    "has one; each import is written to journal.tsv with how its competitor was found.\n"
    "\n"
    "Exit status: 0 every file saved (or saved before); 2 the command line is wrong; 5 a file\n"
    "could not be read as a flight; 6 a file could not be written, or D is no folder; 7 a\n"
    "file was not saved (who flew it is not sure, or the signs disagree; no fix in the\n"
    "window, another date, no task, a shorter copy of a saved version, still changing, no\n"
    "security record). Of several, the first of 6, 5, 7. 141: standard output could not be\n"
    "written (its reader gone, as after '| head'); the files were imported all the same.\n";

constexpr char kConfirm[] = "--confirm";
constexpr char kCompetitor[] = "--competitor";
// A file that changes under the import is read again this often, for this long.
constexpr auto kChangedLook = std::chrono::milliseconds(500);
constexpr auto kChangedWait = std::chrono::seconds(10);

// The competitor a file is saved under without the official, or with --confirm; none, and
// `why`, when the official must say.
std::optional<TImportCompetitor> Taken(const TImportFlight& flight, const TImportLists& lists,
                                       bool confirm, std::string& why) {
  const TIdentity& identity = flight.identity;
  if (identity.verdict == ivFILED) return flight.competitor;
  // The one listed candidate of a file that names nobody else.
  const TIdentityCandidate* one = nullptr;
  size_t listed = 0;
  for (const TIdentityCandidate& candidate : identity.candidates) {
    if (candidate.listed && ++listed == 1) one = &candidate;
  }
  if (listed != 1) one = nullptr;
  if (identity.verdict == ivASK && confirm && one)
    return GivenCompetitor(lists, one->id, "", imCONFIRMED, flight.recorder);
  why = identity.Question();
  if (identity.verdict == ivDISAGREE) {
    why += ": give --competitor ID to file it";
  } else if (one) {
    why += ": give --confirm to take " + one->id + ", or --competitor ID";
  } else {
    why += ": give --competitor ID to file it";
  }
  return std::nullopt;
}

}  // namespace

int ImportCommand(const QStringList& arguments) {
  const TCliCommandLine options = ReadCommandLine(arguments, "import", cwTAKEN);
  if (const auto end = HelpOrRefusal(options, kImportHelp)) return *end;
  const bool confirm = options.Has(kConfirm);
  const QString format = options.Value("--format", "text");
  if (format != "text" && format != "json")
    return Refuse("tarvelo-cli import: --format is text or json", kImportHelp);
  if (options.words.isEmpty()) return Refuse("tarvelo-cli import: no FILE given", kImportHelp);
  const std::string givenId = DeskBytes(options.Value(kCompetitor, ""));
  if (options.Has(kCompetitor) && options.words.size() != 1)
    return Refuse("tarvelo-cli import: --competitor files one FILE", kImportHelp);
  if (options.Has(kCompetitor) && IsPlaceholderId(givenId))
    return Refuse("tarvelo-cli import: --competitor \"" + givenId + "\" names nobody", kImportHelp);

  const fs::path dir(DeskBytes(options.Value("--dir", ".")));
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "tarvelo-cli import: %s is no folder%s%s; nothing was imported\n",
                 TerminalText(dir.string()).c_str(), ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return ceWRITE;
  }
  TDeskFolder folder(dir);
  folder.Rescan();
  for (const std::string& note : folder.Notes())
    std::fprintf(stderr, "tarvelo-cli import: %s\n", TerminalText(note).c_str());
  TTaskWindow window;
  if (options.Has("--task"))
    window = FindTaskWindow(folder.Tasks(), DeskBytes(options.Value("--task")));
  const TCheckLimits limits = CheckLimitsOf(folder.Settings());
  // Each flight against the task's route too, when it has one.
  std::string routeNote;
  const std::shared_ptr<const TRouteGeometry> route = LoadTaskRoute(
      dir, window.task, window.readable ? std::optional(window.date) : std::nullopt, routeNote);
  if (!routeNote.empty())
    std::fprintf(stderr, "tarvelo-cli import: %s\n", TerminalText(routeNote).c_str());

  TImportLists lists = ImportListsOf(folder.Competitors(), folder.Loggers(), dir);
  // Which instruments sign their files: the approved makers, and what the folder's files show.
  TSecurityRecords signing;
  signing.LearnFolder(dir);
  TRealFileSystem files;
  std::vector<TImportReport> reports;
  bool unreadable = false, unwritten = false, notSaved = false, outputLost = false;
  std::vector<fs::path> paths;
  for (const QString& name : options.words) paths.emplace_back(DeskBytes(name));
  // The files are read and checked ahead while the ones before them are saved; each is
  // identified here, in order, from what the saves before it have filed.
  TImportReadAhead ahead(paths, window, limits, 0, route);
  for (size_t index = 0; index < paths.size(); ++index) {
    TImportReport report;
    TImportCompetitor taken;
    // A file still being written is waited for, never saved as it stands.
    const auto until = std::chrono::steady_clock::now() + kChangedWait;
    for (bool first = true;; first = false) {
      report = TImportReport{};
      taken = TImportCompetitor{};
      report.flight =
          first ? ahead.Take(index) : ReadImportFile(paths[index], window, limits, route.get());
      IdentifyImport(report.flight, lists);
      report.result.reason = ImportRefusal(report.flight, window);
      // A copy at rest that lacks the record its instrument writes last was cut short: the
      // file named is at rest, so nothing comes of waiting for the record.
      if (report.result.reason.empty() && report.flight.readOk && !report.flight.changed) {
        signing.Learn(report.flight.recorder, report.flight.security);
        if (!report.flight.security && signing.Expected(report.flight.recorder))
          report.result.reason = kNoSecurityRecord;
      }
      std::optional<TImportCompetitor> chosen;
      if (report.result.reason.empty()) {
        chosen = options.Has(kCompetitor)
                     ? GivenCompetitor(lists, givenId, "", imGIVEN, report.flight.recorder)
                     : Taken(report.flight, lists, confirm, report.result.reason);
      }
      // The competitor found is shown even when it waits for the official's word.
      report.competitor = report.flight.competitor;
      if (chosen) {
        taken = *chosen;
        report.competitor = taken;
        report.result = SaveImport(report.flight, taken, window, dir, files);
      } else {
        report.result.outcome = report.flight.changed  ? ioCHANGED
                                : report.flight.readOk ? ioNOT_SAVED
                                                       : ioUNREADABLE;
      }
      if (report.result.outcome != ioCHANGED || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(kChangedLook);
    }
    if (report.result.outcome == ioCHANGED)
      report.result.reason = "the file kept changing for 10 s: a copy still under way";
    if (report.result.outcome == ioSAVED || report.result.outcome == ioSAME) {
      // The unit is known for the next file of it, in this run and at every desk.
      std::string memoryError;
      if (!RememberImport(dir, report.flight, taken, static_cast<int64_t>(std::time(nullptr)),
                          memoryError))
        std::fprintf(stderr, "tarvelo-cli import: %s\n", TerminalText(memoryError).c_str());
      lists.filed.push_back({taken.id, report.flight.recorder});
    }
    unreadable |= report.result.outcome == ioUNREADABLE;
    unwritten |= report.result.outcome == ioWRITE_FAILED;
    notSaved |= report.result.outcome == ioNOT_SAVED || report.result.outcome == ioSHORTER ||
                report.result.outcome == ioCHANGED;

    std::string journalError;
    if (!AppendImportJournal(dir / kJournalFileName, report.flight, taken, window.task,
                             report.result, static_cast<int64_t>(std::time(nullptr)),
                             journalError)) {
      std::fprintf(stderr, "tarvelo-cli import: the journal was not written: %s\n",
                   TerminalText(journalError).c_str());
    }
    report.flight.bytes.clear();
    report.flight.bytes.shrink_to_fit();
    // Each file's line as it is done; once standard output is gone the files are still
    // imported, each with its journal line.
    if (format == "text" && !outputLost) outputLost = !WriteOut(TerminalLines(ImportText(report)));
    reports.push_back(std::move(report));
  }
  if (format == "json") outputLost = !WriteOut(ImportJson(reports));
  if (outputLost) return ceSIGPIPE;
  return unwritten ? ceWRITE : unreadable ? ceINCOMPLETE : notSaved ? ceNOT_SAVED : ceOK;
}
