// tarvelo-cli import: IGC files of any instrument (a vario's drive, a phone app, another
// maker's download program) saved for a task under their competitors' names, byte for byte.
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/DeskOptions.h"
#include "cli/TerminalText.h"
#include "desk/Import.h"
#include "desk/Journal.h"
#include "desk/Register.h"
#include "logdata/IgcFileSystem.h"

namespace fs = std::filesystem;

namespace {

const char kImportHelp[] =
    "Usage: tarvelo-cli import FILE... [--dir D] [--task N] [--confirm] [--format text|json]\n"
    "Saves IGC files of any instrument (a vario, a phone app, another logger) for task N in\n"
    "the working folder D (default: the current directory), each byte for byte as the\n"
    "instrument wrote it, under its competitor's name: <id>T<task>V<version>_<names>.igc,\n"
    "the next free version, written whole or not at all.\n"
    "The instrument is named by the first six characters of the file's A record after the\n"
    "A (maker code and serial, e.g. FLAB9D); the competitor is the row of loggers.tsv whose\n"
    "serial number is that name. Otherwise the row whose names are the file's pilot (HFPLT),\n"
    "the same words in any order: that match is taken only with --confirm. A file of another\n"
    "date than the task's, or with no fix in the task's window (tasks.tsv), is not saved; a\n"
    "file equal byte for byte to a version already saved for that competitor and task makes\n"
    "no new version. A file whose fixes are all in a saved\n"
    "version, or that covers less of the task's window (a copy cut short, a phone that stopped\n"
    "sending), is not saved: \"a shorter copy of 042T01V1_...\". A file that changes while it\n"
    "is read or saved (a copy under way) is read again once it is still, for up to 10 s.\n"
    "The checks of the flight are shown as warnings; each import is written to journal.tsv.\n"
    "\n"
    "Exit status: 0 every file saved (or saved before); 2 the command line is wrong; 5 a file\n"
    "could not be read as a flight; 6 a file could not be written, or D is no folder; 7 a\n"
    "file was not saved (its instrument is not in loggers.tsv and no pilot match was taken,\n"
    "no fix in the window, another date, no task, a shorter copy of a saved version, still\n"
    "changing). Of several, the first of 6, 5, 7.\n";

constexpr char kConfirm[] = "--confirm";
// A file that changes under the import is read again this often, for this long.
constexpr auto kChangedLook = std::chrono::milliseconds(500);
constexpr auto kChangedWait = std::chrono::seconds(10);

// Why a file of `competitor` is not saved without the official; "" when it is.
std::string CompetitorRefusal(const TImportFlight& flight, bool confirm) {
  const TImportCompetitor& competitor = flight.competitor;
  const std::string instrument =
      flight.instrument.empty() ? std::string("without A record") : flight.instrument;
  if (competitor.match == imPILOT && !confirm) {
    return "instrument " + instrument + " is not in " + TLoggerList::kFileName + "; its pilot " +
           flight.pilot + " is competitor " + competitor.id + " " + competitor.names +
           ": give --confirm to take it, or add " + instrument + " to " + TLoggerList::kFileName;
  }
  if (competitor.match == imUNKNOWN) {
    return "instrument " + instrument + " is not in " + TLoggerList::kFileName +
           (flight.pilot.empty()
                ? std::string(" and the file names no pilot")
                : " and no competitor's names are its pilot's (" + flight.pilot + ")") +
           ": add " + instrument + " to " + TLoggerList::kFileName;
  }
  return "";
}

}  // namespace

int ImportCommand(const QStringList& given) {
  QStringList arguments;
  bool confirm = false;
  for (qsizetype i = 0; i < given.size(); ++i) {
    if (given[i] == QLatin1String("--")) {
      arguments.append(given.mid(i));
      break;
    }
    if (given[i] == QLatin1String(kConfirm)) {
      confirm = true;
    } else {
      arguments.push_back(given[i]);
    }
  }
  const TDeskOptions options =
      ParseDeskOptions(arguments, {"--dir", "--task", "--format"}, "import");
  if (options.help) {
    std::fputs(kImportHelp, stdout);
    return ceOK;
  }
  std::string error = options.error;
  const QString format = options.Value("--format", "text");
  if (error.empty() && format != "text" && format != "json")
    error = "tarvelo-cli import: --format is text or json";
  if (error.empty() && options.positional.isEmpty()) error = "tarvelo-cli import: no FILE given";
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), kImportHelp);
    return ceUSAGE;
  }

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

  TRealFileSystem files;
  std::vector<TImportReport> reports;
  bool unreadable = false, unwritten = false, notSaved = false, outputLost = false;
  for (const QString& name : options.positional) {
    TImportReport report;
    TImportCompetitor taken;
    // A file still being written is waited for, never saved as it stands.
    const auto until = std::chrono::steady_clock::now() + kChangedWait;
    for (;;) {
      report = TImportReport{};
      taken = TImportCompetitor{};
      report.flight = ReadImport(fs::path(DeskBytes(name)), window, folder.Loggers(), limits);
      report.result.reason = ImportRefusal(report.flight, window);
      if (report.result.reason.empty())
        report.result.reason = CompetitorRefusal(report.flight, confirm);
      // The competitor found is shown even when it waits for the official's word.
      report.competitor = report.flight.competitor;
      if (report.result.reason.empty()) {
        taken = report.competitor;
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
    unreadable |= report.result.outcome == ioUNREADABLE;
    unwritten |= report.result.outcome == ioWRITE_FAILED;
    notSaved |= report.result.outcome == ioNOT_SAVED || report.result.outcome == ioSHORTER ||
                report.result.outcome == ioCHANGED;

    std::string journalError;
    if (!AppendJournal(dir / kJournalFileName,
                       ImportJournalEntry(report.flight, taken, window.task, report.result,
                                          static_cast<int64_t>(std::time(nullptr))),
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
