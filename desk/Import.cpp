#include "desk/Import.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "desk/Register.h"
#include "desk/Reports.h"
#include "logdata/IgcFileNames.h"
#include "logdata/IgcFileSystem.h"

namespace fs = std::filesystem;

const char* const kImportMatchNames[imCOUNT] = {"signs", "confirmed", "given", "unknown"};
const char* const kImportOutcomeNames[ioCOUNT] = {"saved", "same", "unreadable", "not saved",
                                                  "write failed"};

namespace {

constexpr size_t kInstrumentNameLength = 6;
// The A record of the desk's own files: the general maker code and serial, then the logger.
constexpr std::string_view kDeskRecorderPrefix = "XXXXXX";

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
  return text;
}

bool ReadWhole(const fs::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

}  // namespace

std::string InstrumentName(std::string_view recorder) {
  return std::string(recorder.substr(0, std::min(recorder.size(), kInstrumentNameLength)));
}

bool IsDeskRecorder(std::string_view recorder) {
  return recorder.substr(0, kDeskRecorderPrefix.size()) == kDeskRecorderPrefix;
}

TImportLists ImportListsOf(const TCompetitorList& competitors, const TLoggerList& loggers,
                           const fs::path& folder) {
  TImportLists lists;
  lists.roster = CompetitorRoster(competitors, loggers);
  lists.loggers = loggers;
  lists.filed = ReadInstruments(folder / kInstrumentsFileName);
  return lists;
}

TImportCompetitor FindImportCompetitor(const TImportLists& lists, const TIdentity& identity,
                                       std::string_view recorder) {
  TImportCompetitor found;
  found.serial = InstrumentName(recorder);
  if (identity.verdict != ivFILED) return found;
  found = GivenCompetitor(lists, identity.id, identity.names, imSIGNS, recorder);
  found.how = identity.how;
  return found;
}

TImportCompetitor GivenCompetitor(const TImportLists& lists, std::string_view id,
                                  std::string_view names, TImportMatch match,
                                  std::string_view recorder) {
  TImportCompetitor given;
  given.match = match;
  given.serial = InstrumentName(recorder);
  given.id = std::string(Trimmed(id));
  given.names = std::string(names);
  if (const TRosterEntry* entry = FindRosterId(lists.roster, id)) {
    given.id = entry->id;
    if (Trimmed(given.names).empty()) given.names = entry->names;
  }
  given.how = match == imCONFIRMED ? "confirmed by the official" : "given by the official";
  return given;
}

bool RememberImport(const fs::path& folder, const TImportFlight& flight,
                    const TImportCompetitor& competitor, int64_t utcSeconds, std::string& error) {
  error.clear();
  if (flight.recorder.empty() || IsPlaceholderId(competitor.id)) return true;
  return RememberInstrument(folder / kInstrumentsFileName, competitor.id, flight.recorder,
                            utcSeconds, error);
}

TImportFlight ReadImport(const fs::path& file, const TTaskWindow& window, const TImportLists& lists,
                         const TCheckLimits& limits) {
  TImportFlight flight;
  flight.source = file.string();
  TIgcFlight igc;
  TIgcError error;
  // The reader refuses what is no regular file or too large before reading a byte. The
  // flight checked is then read again from the very bytes that are saved: a file still being
  // copied onto the drive is not checked on one version and saved as another.
  flight.readOk = ReadIgcFile(file, rmWHOLE, igc, error);
  if (flight.readOk && !ReadWhole(file, flight.bytes)) {
    flight.readOk = false;
    error = {0, "the file could not be read again"};
  }
  if (flight.readOk) {
    igc = TIgcFlight{};
    flight.readOk = ReadIgc(flight.bytes, rmWHOLE, igc, error);
  }
  if (!flight.readOk) {
    flight.readError = error.Text();
    return flight;
  }
  flight.recorder = igc.recorder;
  flight.instrument = InstrumentName(igc.recorder);
  flight.pilot = igc.pilot;
  flight.check = CheckFlight(igc, window.readable ? &window : nullptr, limits);
  TIdentityClues clues;
  clues.recorder = igc.recorder;
  clues.pilot = igc.pilot;
  clues.competitionId = igc.competitionId;
  clues.gliderId = igc.gliderId;
  clues.fileName = file.filename().string();
  flight.identity = Identify(clues, lists.roster, lists.loggers, lists.filed);
  flight.competitor = FindImportCompetitor(lists, flight.identity, igc.recorder);
  return flight;
}

std::string ImportRefusal(const TImportFlight& flight, const TTaskWindow& window) {
  if (!flight.readOk) return "cannot be read: " + flight.readError;
  if (window.task.empty()) return "no task given";
  if (!window.found) return "task " + window.task + " is not in the task list";
  if (!window.readable) return "the window of task " + window.task + " cannot be read";
  for (const TWarning& warning : flight.check.warnings) {
    if (warning.kind == wkDATE_MISMATCH || warning.kind == wkWINDOW_NOT_COVERED)
      return std::string(warning.Name()) + ": " + warning.text;
  }
  return "";
}

TImportResult SaveImport(const TImportFlight& flight, const TImportCompetitor& competitor,
                         const TTaskWindow& window, const fs::path& folder,
                         TIgcFileSystem& files) {
  TImportResult result;
  result.reason = ImportRefusal(flight, window);
  if (!result.reason.empty()) {
    result.outcome = flight.readOk ? ioNOT_SAVED : ioUNREADABLE;
    return result;
  }
  if (IsPlaceholderId(competitor.id)) {
    result.outcome = ioNOT_SAVED;
    result.reason = "no competitor id";
    return result;
  }
  // The same flight imported again (a file dropped twice, a drive offered again) is the
  // version already there.
  for (const std::string& name : SavedVersions(folder, competitor.id, window.task)) {
    std::error_code ec;
    if (fs::file_size(folder / name, ec) != flight.bytes.size() || ec) continue;
    std::string bytes;
    if (ReadWhole(folder / name, bytes) && bytes == flight.bytes) {
      result.outcome = ioSAME;
      result.file = name;
      result.reason = "equal to " + name + ", saved before";
      return result;
    }
  }
  // The names are written in `folder`; the result gives the file's own name.
  std::string name, path;
  const auto pathOf = [&](int n) {
    name = SavedFileName(competitor.id, window.task, FileVersion(n), competitor.names);
    return (folder / name).string();
  };
  const auto write = [&] { return files.Write(flight.bytes.data(), flight.bytes.size()); };
  const TFreeNameOutcome outcome = WriteUnderFreeName(files, kFileVersions, pathOf, write, path);
  if (outcome == fnALL_TAKEN) {
    result.outcome = ioWRITE_FAILED;
    result.reason = "every version from 1 to Z of task " + window.task + " is taken";
    return result;
  }
  result.file = name;
  if (outcome == fnWRITTEN) {
    result.outcome = ioSAVED;
    result.reason.clear();
    return result;
  }
  result.outcome = ioWRITE_FAILED;
  result.reason = name + " could not be written: " + files.ErrorText();
  return result;
}

TJournalEntry ImportJournalEntry(const TImportFlight& flight, const TImportCompetitor& competitor,
                                 const std::string& task, const TImportResult& result,
                                 int64_t utcSeconds) {
  TJournalEntry entry;
  entry.time = JournalTime(utcSeconds);
  entry.what = kJournalKindNames[jkSAVE];
  entry.port = kImportJournalPort;
  entry.serial = flight.instrument;
  entry.id = competitor.id;
  entry.names = competitor.names;
  entry.task = task;
  entry.points = static_cast<int64_t>(flight.check.fixes);
  entry.verdict = kJournalVerdictNames[result.outcome == ioSAVED          ? jvSAVED
                                       : result.outcome == ioWRITE_FAILED ? jvSAVEFAILED
                                                                          : jvNOTSAVED];
  entry.reason = "imported from " + flight.source;
  if (!competitor.how.empty()) entry.reason += ", " + competitor.how;
  if (!result.reason.empty()) entry.reason += ": " + result.reason;
  if (result.outcome == ioSAVED) entry.files.push_back(result.file);
  return entry;
}

std::string ImportText(const TImportReport& report) {
  const TImportFlight& flight = report.flight;
  const TImportResult& result = report.result;
  std::string out = flight.source + ": ";
  if (result.outcome == ioSAVED) {
    out += "saved as " + result.file;
  } else if (result.outcome == ioSAME) {
    out += "not saved again: " + result.reason;
  } else {
    out += "not saved: " + result.reason;
  }
  if (flight.readOk) {
    out += " (instrument " + (flight.instrument.empty() ? std::string("without A record")
                                                        : flight.instrument);
    if (!report.competitor.id.empty()) {
      out += ", competitor " + report.competitor.id;
      if (!report.competitor.names.empty()) out += " " + report.competitor.names;
      if (!report.competitor.how.empty()) out += ", " + report.competitor.how;
    }
    out += ")";
  }
  out += "\n";
  for (const TWarning& warning : flight.check.warnings)
    out += "  " + std::string(warning.Name()) + ": " + warning.text + "\n";
  if (result.outcome == ioSAVED && !IdWarning(report.competitor.id).empty())
    out += "  warning: " + IdWarning(report.competitor.id) + "\n";
  return out;
}

std::string ImportJson(const std::vector<TImportReport>& reports) {
  std::string out = "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    const TImportReport& r = reports[i];
    std::vector<std::string> messages;
    for (const TWarning& warning : r.flight.check.warnings)
      messages.push_back(std::string(warning.Name()) + ": " + warning.text);
    const auto orNull = [](const std::string& text) {
      return text.empty() ? std::string("null") : JsonString(text);
    };
    if (i > 0) out += ",\n ";
    out += "{\"file\": " + JsonString(r.flight.source) +
           ", \"instrument\": " + (r.flight.readOk ? JsonString(r.flight.instrument) : "null") +
           ", \"pilot\": " + orNull(r.flight.pilot) + ", \"competitor\": ";
    if (r.competitor.id.empty()) {
      out += "null";
    } else {
      out += "{\"id\": " + JsonString(r.competitor.id) +
             ", \"names\": " + JsonString(r.competitor.names) +
             ", \"serial\": " + JsonString(r.competitor.serial) +
             ", \"match\": " + JsonString(kImportMatchNames[r.competitor.match]) +
             ", \"how\": " + JsonString(r.competitor.how) + "}";
    }
    const TIdentity& identity = r.flight.identity;
    out += ", \"identity\": ";
    if (!r.flight.readOk) {
      out += "null";
    } else {
      out += "{\"verdict\": " + JsonString(kIdentityVerdictNames[identity.verdict]) +
             ", \"question\": " + orNull(identity.Question()) + ", \"candidates\": [";
      for (size_t c = 0; c < identity.candidates.size(); ++c) {
        const TIdentityCandidate& candidate = identity.candidates[c];
        out += std::string(c > 0 ? ", " : "") + "{\"id\": " + JsonString(candidate.id) +
               ", \"names\": " + JsonString(candidate.names) +
               ", \"listed\": " + (candidate.listed ? "true" : "false") +
               ", \"signs\": " + JsonList(candidate.signs) + "}";
      }
      out += "], \"notes\": " + JsonList(identity.notes) + "}";
    }
    out += ", \"outcome\": " + JsonString(kImportOutcomeNames[r.result.outcome]) +
           ", \"saved\": " +
           (r.result.outcome == ioSAVED || r.result.outcome == ioSAME ? JsonString(r.result.file)
                                                                      : "null") +
           ", \"warnings\": " + JsonList(r.flight.check.WarningNames()) +
           ", \"messages\": " + JsonList(messages) + ", \"reason\": " + orNull(r.result.reason) +
           "}";
  }
  return out + "]\n";
}
