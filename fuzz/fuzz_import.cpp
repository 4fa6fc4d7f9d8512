// The import of a flight from any instrument on any bytes, through a real file: no crash; the
// file read as the desk's reader reads it; the competitor found only by a listed instrument or
// by one competitor's names; a flight that may be saved saved byte for byte under its
// competitor's first free version, and found equal when imported again, a copy of it cut at a
// line end refused as a shorter copy; a refused one leaving no file; the report's JSON valid UTF-8
// and the journal's line read back as written. A first byte that no IGC file starts with may put
// one of a few headers in front (listed instruments, by pilot, unknown, the desk's own, with fixes
// in the task's window), so that most inputs reach the competitor and the save.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "desk/IgcReader.h"
#include "desk/Import.h"
#include "desk/Journal.h"
#include "desk/Reports.h"
#include "logdata/IgcFileNames.h"
#include "logdata/IgcFileSystem.h"
#include "support/ImportLoggers.h"
#include "types/Utf8.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

// A fix inside the task's window (10:00 to 17:30 on 2024/07/15).
constexpr std::string_view kFixes =
    "B1000004600000N00700000EA0050000500\r\nB1000054600010N00700010EA0050100501\r\n";

// Headers put in front by the first byte: listed by instrument; by pilot (the date's newer
// form); by the names of two competitors (LF line ends); unlisted and of another day; the
// desk's own recorder; listed in other letter case; the pilot of two loggers.
const std::string kHeaders[] = {
    "AFLAB9D001\r\nHFDTE150724\r\nHFPLTPILOTINCHARGE:Somebody Else\r\n" + std::string(kFixes),
    "AXGD000\r\nHFDTEDATE:150724,01\r\nHFPLTPILOT:bert example\r\n" + std::string(kFixes),
    "AXGD000\nHFDTE150724\nHFPLTPILOT:Dan Twin\nB1000004600000N00700000EA0050000500\n",
    "ALXN\r\nHFDTE140724\r\nHFPLTPILOT:Anna_Example.\r\n",
    "AXXXXXXMLR,0042\r\nHFDTE150724\r\n" + std::string(kFixes),
    "Axsx001\r\nHFDTE150724\r\n" + std::string(kFixes),
    "AXGD000\r\nHFDTE150724\r\nHFPLTPILOT:Carla Doe\r\n" + std::string(kFixes),
};

// Valid UTF-8 without raw control characters but the line ends between objects.
bool CleanUtf8(const std::string& s) {
  return IsUtf8(s) && std::none_of(s.begin(), s.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 && c != '\n';
         });
}

// One folder for the whole run, in memory where the system has such a folder (every save
// syncs its file and folder); removed at the end of the run.
struct TRunFolder {
  fs::path path;
  TRunFolder() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "fuzz-import-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TRunFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Folder() {
  static const TRunFolder folder;
  return folder.path;
}

size_t Entries(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The competitor filed is one of the lists, decided by signs that agree, never by a maker's
// default name alone; a file not filed names its question.
void CheckIdentity(const TImportLists& lists, const TIdentity& identity) {
  if (identity.verdict != ivFILED) {
    Require(identity.id.empty() && !identity.Question().empty());
    return;
  }
  Require(FindRosterId(lists.roster, identity.id) != nullptr && !identity.how.empty());
  std::set<TIdentitySource> sources;
  bool decisive = false;
  for (const TIdentitySign& sign : identity.signs) {
    Require(SameCompetitorId(sign.id, identity.id));
    sources.insert(sign.source);
    decisive |= sign.decisive;
  }
  Require(decisive || sources.size() >= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A first byte of 0x80 and more (no IGC file starts so) stands for a header, or none.
  std::string bytes;
  size_t skip = 0;
  if (size > 0 && data[0] >= 0x80) {
    skip = 1;
    if (static_cast<size_t>(data[0] % 8) < std::size(kHeaders)) bytes = kHeaders[data[0] % 8];
  }
  bytes.append(reinterpret_cast<const char*>(data) + skip, size - skip);

  static const TLoggerList loggers = ImportLoggers();
  static const TImportLists lists = ImportListsOf(TCompetitorList{}, loggers, Folder());
  static const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:30:00");
  Require(window.readable);

  const fs::path file = Folder() / "flight.igc";
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    Require(out != nullptr);
    Require(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    Require(std::fclose(out) == 0);
  }
  const TImportFlight flight = ReadImport(file, window, lists, kCheckLimits);

  // Read as the desk reads any IGC file.
  TIgcFlight igc;
  TIgcError error;
  Require(flight.readOk == ReadIgc(bytes, rmWHOLE, igc, error));
  if (!flight.readOk) {
    Require(flight.readError == error.Text() && !flight.readError.empty());
    Require(ImportRefusal(flight, window).starts_with("cannot be read: "));
  } else {
    Require(flight.bytes == bytes);
    Require(flight.recorder == igc.recorder && flight.pilot == igc.pilot);
    Require(flight.instrument == flight.recorder.substr(0, 6));
    Require(flight.check.fixes == igc.fixes.size());
    CheckIdentity(lists, flight.identity);
    Require((flight.competitor.match == imSIGNS) == (flight.identity.verdict == ivFILED));
  }
  // Any bytes as A record, pilot and competition id.
  const std::string_view raw(bytes);
  const size_t split = size > 1 ? std::min<size_t>(data[1] % 16, raw.size()) : 0;
  const size_t split2 = size > 2 ? std::min<size_t>(split + data[2] % 16, raw.size()) : split;
  TIdentityClues clues;
  clues.recorder = raw.substr(0, split);
  clues.pilot = raw.substr(split, split2 - split);
  clues.competitionId = raw.substr(split2);
  CheckIdentity(lists, Identify(clues, lists.roster, lists.loggers, {}));

  // The save, in a folder of its own.
  const fs::path saves = Folder() / "saves";
  fs::remove_all(saves);
  fs::create_directory(saves);
  TRealFileSystem files;
  const std::string refusal = ImportRefusal(flight, window);
  const TImportResult result = SaveImport(flight, flight.competitor, window, saves, files);
  if (!refusal.empty() || flight.competitor.id.empty()) {
    Require(result.outcome == (flight.readOk ? ioNOT_SAVED : ioUNREADABLE));
    Require(!result.reason.empty() && result.file.empty());
    Require(Entries(saves) == 0);
  } else {
    Require(result.outcome == ioSAVED && result.reason.empty());
    Require(result.file ==
            SavedFileName(flight.competitor.id, window.task, '1', flight.competitor.names));
    Require(Entries(saves) == 1 && fs::is_regular_file(saves / result.file));
    std::string saved;
    {
      std::FILE* in = std::fopen((saves / result.file).c_str(), "rb");
      Require(in != nullptr);
      char chunk[4096];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) saved.append(chunk, n);
      std::fclose(in);
    }
    Require(saved == bytes);
    const TImportResult again = SaveImport(flight, flight.competitor, window, saves, files);
    Require(again.outcome == ioSAME && again.file == result.file);
    Require(Entries(saves) == 1);

    // A copy cut at a line end (a copy that stopped, a phone that stopped sending) never
    // stands as a version beside the whole one by itself: its fixes are the first of the
    // whole, and a later fix of the whole is missing from it.
    const size_t at = size > 2 ? bytes.rfind('\n', data[2] * bytes.size() / 256) : bytes.npos;
    if (at != bytes.npos) {
      const fs::path cutFile = Folder() / "cut.igc";
      {
        std::FILE* out = std::fopen(cutFile.c_str(), "wb");
        Require(out != nullptr);
        Require(std::fwrite(bytes.data(), 1, at + 1, out) == at + 1);
        Require(std::fclose(out) == 0);
      }
      const TImportFlight cut = ReadImport(cutFile, window, lists, kCheckLimits);
      const auto latest = [](const std::vector<TIgcFix>& fixes) {
        int32_t t = INT32_MIN;
        for (const TIgcFix& f : fixes) t = std::max(t, f.time);
        return t;
      };
      if (cut.readOk && ImportRefusal(cut, window).empty() && !cut.fixes.empty() &&
          cut.fixes.size() < flight.fixes.size() &&
          std::equal(cut.fixes.begin(), cut.fixes.end(), flight.fixes.begin(),
                     [](const TIgcFix& a, const TIgcFix& b) {
                       return a.time == b.time && a.latitude == b.latitude &&
                              a.longitude == b.longitude &&
                              a.pressureAltitude_m == b.pressureAltitude_m &&
                              a.gnssAltitude_m == b.gnssAltitude_m;
                     }) &&
          latest(flight.fixes) > latest(cut.fixes)) {
        const TImportResult shorter = SaveImport(cut, flight.competitor, window, saves, files);
        Require(shorter.outcome == ioSHORTER && shorter.file == result.file);
        Require(shorter.reason.starts_with("a shorter copy of " + result.file));
        Require(Entries(saves) == 1);
        const TImportResult kept = SaveImport(cut, flight.competitor, window, saves, files, {true});
        Require(kept.outcome == ioSAVED && Entries(saves) == 2);
      }
    }
  }

  // What the official and the journal are told.
  const TImportReport report{flight, flight.competitor, result};
  const std::string text = ImportText(report);
  Require(text.starts_with(flight.source + ": ") && text.ends_with("\n"));
  Require(CleanUtf8(ImportJson({report})));
  const TJournalEntry entry =
      ImportJournalEntry(flight, flight.competitor, window.task, result, 1721066400);
  const std::string line = JournalLine(entry);
  Require(line.ends_with("\n") && std::count(line.begin(), line.end(), '\n') == 1);
  const TJournalRow row = ParseJournalLine(std::string_view(line).substr(0, line.size() - 1), 1);
  Require(row.ok);
  Require(row.entry.serial == entry.serial && row.entry.names == entry.names &&
          row.entry.reason == entry.reason && row.entry.files == entry.files &&
          row.entry.verdict == entry.verdict);
  return 0;
}
