#include "desk/Import.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "desk/IgcReader.h"
#include "desk/Register.h"
#include "desk/Reports.h"
#include "logdata/IgcFileNames.h"
#include "logdata/IgcFileSystem.h"
#include "types/RegularFile.h"

namespace fs = std::filesystem;

const char* const kImportMatchNames[imCOUNT] = {"instrument", "pilot", "unknown"};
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

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words of a name, lower case, sorted: "Example, Anna" and "anna example" are one name.
// Pilot records and list rows separate words by blanks, commas, underscores or dots.
std::vector<std::string> NameWords(std::string_view names) {
  std::vector<std::string> words;
  std::string word;
  for (char c : names) {
    if (c == ' ' || c == '\t' || c == ',' || c == '_' || c == '.') {
      if (!word.empty()) words.push_back(Lower(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(Lower(word));
  std::sort(words.begin(), words.end());
  return words;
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

TImportCompetitor FindImportCompetitor(const TLoggerList& loggers, std::string_view instrument,
                                       std::string_view pilot) {
  TImportCompetitor found;
  const std::string wanted = Lower(Trimmed(instrument));
  if (!wanted.empty()) {
    for (const TLoggerList::Row& row : loggers.rows) {
      if (Lower(Trimmed(row[0])) != wanted) continue;
      found = {imINSTRUMENT, row[0], row[1], row[2]};
      return found;
    }
  }
  const std::vector<std::string> pilotWords = NameWords(pilot);
  if (pilotWords.empty()) return found;
  for (const TLoggerList::Row& row : loggers.rows) {
    if (TLoggerList::IsBlank(row) || NameWords(row[2]) != pilotWords) continue;
    if (found.match == imPILOT && found.id != row[1]) return {};  // two competitors: ask
    if (found.match != imPILOT) found = {imPILOT, row[0], row[1], row[2]};
  }
  return found;
}

TImportFlight ReadImport(const fs::path& file, const TTaskWindow& window,
                         const TLoggerList& loggers, const TCheckLimits& limits) {
  TImportFlight flight;
  flight.source = file.string();
  TIgcFlight igc;
  TIgcError error;
  // Read once, bounded: what is no regular file or too large is refused before a byte is
  // read, and the flight checked is the very bytes that are saved, so a file still being
  // copied onto the drive is not checked on one version and saved as another.
  std::string why;
  flight.readOk = ReadRegularFile(file, kMaxIgcFileBytes, flight.bytes, why);
  if (!flight.readOk) error = {0, why};
  if (flight.readOk) flight.readOk = ReadIgc(flight.bytes, rmWHOLE, igc, error);
  if (!flight.readOk) {
    flight.readError = error.Text();
    return flight;
  }
  flight.recorder = igc.recorder;
  flight.instrument = InstrumentName(igc.recorder);
  flight.pilot = igc.pilot;
  flight.check = CheckFlight(igc, window.readable ? &window : nullptr, limits);
  flight.competitor = FindImportCompetitor(loggers, flight.instrument, flight.pilot);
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
  if (Trimmed(competitor.id).empty()) {
    result.outcome = ioNOT_SAVED;
    result.reason = "no competitor id";
    return result;
  }
  // The same flight imported again (a file dropped twice, a drive offered again) is the
  // version already there.
  for (const std::string& name : SavedVersions(folder, competitor.id, window.task)) {
    std::error_code ec;
    if (fs::file_size(folder / name, ec) != flight.bytes.size() || ec) continue;
    std::string bytes, why;
    if (ReadRegularFile(folder / name, kMaxIgcFileBytes, bytes, why) && bytes == flight.bytes) {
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
  if (!result.reason.empty()) entry.reason += ": " + result.reason;
  if (result.outcome == ioSAVED) entry.files.push_back(result.file);
  return entry;
}

std::string ImportText(const TImportReport& report) {
  const TImportFlight& flight = report.flight;
  const TImportResult& result = report.result;
  // What comes from the file, its name and the lists as the journal writes it: a line break in
  // a name, an escape sequence in an A record neither breaks the line nor reaches the terminal.
  const auto shown = [](const std::string& bytes) { return JournalEscape(bytes); };
  std::string out = shown(flight.source) + ": ";
  if (result.outcome == ioSAVED) {
    out += "saved as " + shown(result.file);
  } else if (result.outcome == ioSAME) {
    out += "not saved again: " + shown(result.reason);
  } else {
    out += "not saved: " + shown(result.reason);
  }
  if (flight.readOk) {
    out += " (instrument " +
           (flight.instrument.empty() ? std::string("without A record") : shown(flight.instrument));
    if (!report.competitor.id.empty()) {
      out += ", competitor " + shown(report.competitor.id);
      if (!report.competitor.names.empty()) out += " " + shown(report.competitor.names);
      out += std::string(", found by ") + kImportMatchNames[report.competitor.match];
    }
    out += ")";
  }
  out += "\n";
  for (const TWarning& warning : flight.check.warnings)
    out += "  " + std::string(warning.Name()) + ": " + shown(warning.text) + "\n";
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
             ", \"match\": " + JsonString(kImportMatchNames[r.competitor.match]) + "}";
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
