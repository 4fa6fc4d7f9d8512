// Taking a flight from any instrument: an IGC file copied from a vario's drive, mailed from a
// phone app or written by another maker's download program. The file is read and checked as
// every flight at the desk, its competitor found by the instrument's name or the pilot's,
// and saved under the competitor's name for the task byte for byte as the instrument wrote
// it (its security record stays valid for the scorer). Standard library only; bytes stay
// bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desk/Checks.h"
#include "desk/Identify.h"
#include "desk/IgcReader.h"
#include "desk/Journal.h"
#include "desk/RouteCheck.h"
#include "desk/TaskWindowLookup.h"
#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"

class TIgcFileSystem;

// The instrument's name: the first six characters of the A record after its "A" (maker code
// and serial, "FLAB9D"), or all of them when it is shorter; empty without an A record.
std::string InstrumentName(std::string_view recorder);
// True when the A record is one this desk's own logger files carry (what the desk writes for
// a download); an import brings any other.
bool IsDeskRecorder(std::string_view recorder);

// How the competitor of a file was taken. States as data: the name table follows.
enum TImportMatch {
  imSIGNS,      // the file's signs agree (desk/Identify.h): filed without a question
  imCONFIRMED,  // the official confirmed or chose a candidate
  imGIVEN,      // the official gave the id (the prompt, --competitor)
  imUNKNOWN,    // none yet: the official is asked, or the file is not saved
  imCOUNT
};
// "signs", "confirmed", "given", "unknown", in TImportMatch order.
extern const char* const kImportMatchNames[imCOUNT];

struct TImportCompetitor {
  TImportMatch match = imUNKNOWN;
  std::string serial, id, names;  // the competitor's id and names; the instrument
  std::string how;  // "by competition id 45 and pilot name", "confirmed by the official"
};

// What the desk knows of who flies, for the identification of a file: both lists and the
// instruments filed before (instruments.tsv of the working folder).
struct TImportLists {
  std::vector<TRosterEntry> roster;
  TLoggerList loggers;
  std::vector<TInstrumentRecord> filed;
};
TImportLists ImportListsOf(const TCompetitorList& competitors, const TLoggerList& loggers,
                           const std::filesystem::path& folder);

// The competitor of `flight` as its signs decide it (Identify): filed, or unknown with the
// question in flight.identity.
TImportCompetitor FindImportCompetitor(const TImportLists& lists, const TIdentity& identity,
                                       std::string_view recorder);
// The official's word: a listed competitor takes the list's form of the id ("45" is 045 when
// the list holds 045) and its names when `names` is empty.
TImportCompetitor GivenCompetitor(const TImportLists& lists, std::string_view id,
                                  std::string_view names, TImportMatch match,
                                  std::string_view recorder);

// What became of one file. States as data: the name table follows.
enum TImportOutcome {
  ioSAVED,       // saved as a new version
  ioSAME,        // equal byte for byte to a saved version: no new one
  ioUNREADABLE,  // not a flight that can be read
  ioNOT_SAVED,   // not saved: no competitor, no task, no fix in the window, another date
  ioWRITE_FAILED,
  ioSHORTER,  // not saved by itself: a shorter copy of a saved version (the official may say yes)
  ioCHANGED,  // the file changed while it was read or saved: taken again once it is still
  ioCOUNT
};
// "saved", "same", "unreadable", "not saved", "write failed", "shorter", "changed", in
// TImportOutcome order.
extern const char* const kImportOutcomeNames[ioCOUNT];

// What tells a file's state on the disk: a copy that went on, or a file put in its place,
// changes one of them. `known` false when the file could not be looked at.
struct TFileStamp {
  bool known = false;
  uintmax_t size = 0;
  int64_t modified_ns = 0;
  uint64_t device = 0, inode = 0;
  bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const std::filesystem::path& file);

// A file read and checked, its competitor looked up: what the caller shows before it saves.
struct TImportFlight {
  std::string source;  // the file as given
  std::string bytes;   // every byte of it
  bool readOk = false;
  std::string readError;         // "line 9: ..." when it could not be read
  std::string recorder;          // the A record after its letter
  std::string instrument;        // InstrumentName of it
  std::string pilot;             // HFPLT as its bytes
  TFlightCheck check;            // against the task when there is one
  TIdentity identity;            // who flew it, as the file's signs say
  TImportCompetitor competitor;  // filed by the signs; unknown when the official is asked
  std::vector<TIgcFix> fixes;    // as read, to be compared with the versions saved before
  // Against the route of the task, when it has one (another date or no fix in the task's
  // hours included: then it says so).
  std::optional<TRouteCheck> route;
  bool security = false;  // the file holds a security record (G record)
  // The file as it was read; unchanged from before the read to after it (`changed` false),
  // and looked at again around the save's write.
  TFileStamp stamp;
  bool changed = false;
  TIdentityClues clues;  // what the file says of who flew it
  // `fixes` are what the reading of `bytes` gives (ReadImportFile made it): a save may keep
  // them as its version's for the files after it.
  bool fixesOfBytes = false;
};

// True when `bytes` hold a security record (a line starting with G): the last record an
// instrument that signs its files writes, so a copy cut short has none.
bool HasSecurityRecord(std::string_view bytes);

// Reads and checks `file` against `window` (no date or window check when it is not readable)
// and against `route` when the task has one, and decides its competitor from `lists`. The file is
// read once, bounded (kMaxIgcFileBytes, regular files only); a file whose stamp differs after the
// read from before it is `changed` and not read (a copy under way).
TImportFlight ReadImport(const std::filesystem::path& file, const TTaskWindow& window,
                         const TImportLists& lists, const TCheckLimits& limits,
                         const TRouteGeometry* route = nullptr);
// ReadImport in two steps: the file read and checked, then its competitor decided from
// `lists` (a readable flight only). The first needs no list, so that it can run ahead.
TImportFlight ReadImportFile(const std::filesystem::path& file, const TTaskWindow& window,
                             const TCheckLimits& limits, const TRouteGeometry* route = nullptr);
void IdentifyImport(TImportFlight& flight, const TImportLists& lists);

// The files of a batch read and checked ahead of their saves, on threads of their own (one a
// core, a few at most), no more than a few files a thread and 256 MB ahead of the caller. Each file
// is taken once, in any order; its competitor is then decided by the caller (IdentifyImport), with
// the lists that the saves of the files before it have grown. A file changed between its reading
// and its save is found so by the save, as any file is.
class TImportReadAhead {
 public:
  // `threads` 0: one a core this process may run on, at most kMostThreads. Each flight is
  // checked against `route` too, when given.
  TImportReadAhead(std::vector<std::filesystem::path> files, const TTaskWindow& window,
                   const TCheckLimits& limits, size_t threads = 0,
                   std::shared_ptr<const TRouteGeometry> route = nullptr);
  ~TImportReadAhead();
  TImportReadAhead(const TImportReadAhead&) = delete;
  TImportReadAhead& operator=(const TImportReadAhead&) = delete;
  // ReadImportFile of file `i`, waiting for it when it is not read yet (read here when it was
  // taken before).
  TImportFlight Take(size_t i);

  static constexpr size_t kMostThreads = 4;

 private:
  static constexpr size_t kAheadPerThread = 4;
  static constexpr size_t kMostHeldBytes = 256 * 1024 * 1024;
  void Work();

  const std::vector<std::filesystem::path> files_;
  const TTaskWindow window_;
  const TCheckLimits limits_;
  const std::shared_ptr<const TRouteGeometry> route_;
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::vector<std::optional<TImportFlight>> flights_;
  std::vector<bool> given_;  // taken by the caller
  std::vector<bool> again_;  // its reading failed on the thread: the caller reads it
  size_t held_ = 0;          // the bytes of the flights read and not taken
  size_t next_ = 0;          // the next file a thread reads
  size_t taken_ = 0;         // the files before it are taken (or passed by)
  bool stopping_ = false;
  size_t threads_ = 0;
  std::vector<std::thread> workers_;
};
// Remembers in `folder`'s instruments.tsv that the flight's instrument was filed for
// `competitor`, for the next file of that unit. False with the reason in `error`.
bool RememberImport(const std::filesystem::path& folder, const TImportFlight& flight,
                    const TImportCompetitor& competitor, int64_t utcSeconds, std::string& error);

struct TImportResult {
  TImportOutcome outcome = ioNOT_SAVED;
  // The saved file (ioSAVED), the saved version it equals (ioSAME) or is a shorter copy of
  // (ioSHORTER).
  std::string file;
  std::string reason;  // why it was not saved, in words; empty when saved
};

// Why the flight may not be saved for the task: not read, no readable task, another date, no
// fix in the window; "" when it may.
std::string ImportRefusal(const TImportFlight& flight, const TTaskWindow& window);

// How a saved version stands beside a new flight of the same competitor and task.
enum TVersionRelation {
  vrOTHER,    // neither holds the other
  vrSAME,     // equal byte for byte
  vrSHORTER,  // the new flight's fixes are a strict part of the version's, or it covers less
              // of the task's window
  vrCOUNT
};
// Seconds of the window [from, to] between the first and the last of the times (0 when they
// miss it or there is no window).
int32_t WindowCover(int32_t first, int32_t last, const TTaskWindow& window);
// True when the fixes of `copy` are a strict part of those of `of` (the same time, place and
// altitudes), or when they cover less of the task's window; `why` says it in words.
bool IsShorterCopy(const std::vector<TIgcFix>& copy, const std::vector<TIgcFix>& of,
                   const TTaskWindow& window, std::string& why);
// How `saved` (a version's bytes) stands beside `flight`; `why` says it in words for
// vrSHORTER ("its 2634 fixes are all in it, of 4386", "it covers 60 % of the task's window,
// that one 100 %").
TVersionRelation CompareWithVersion(const TImportFlight& flight, std::string_view saved,
                                    const TTaskWindow& window, std::string& why);

struct TSaveImportOptions {
  // The official said yes to a shorter copy: it is saved as a new version all the same.
  bool keepShorter = false;
  // How long a save waits for another desk's save of the same competitor and task.
  int lockWait_ms = 10000;
};

// The lock a save of `id` for `task` takes in `folder` while it compares and chooses the
// version: a hidden file, created exclusively, so that desks and processes on one folder
// compare and choose one after the other.
std::string ImportLockName(const std::string& id, const std::string& task);

// Saves the flight for `window`'s task under `competitor` (its id and names: the caller's
// choice, which may be the one found or the official's) in `folder`. Under the lock of that
// competitor and task, the saved versions are compared: one equal makes no new version
// (ioSAME), one the flight is a shorter copy of makes none either unless `keepShorter`
// (ioSHORTER); else the next free version is written whole or not at all, never over another
// file. A source whose stamp moved since it was read, before or after the write, is not
// saved (ioCHANGED) and nothing is left under the name.
// `files` writes the names relative to the current directory (folder / name is given).
TImportResult SaveImport(const TImportFlight& flight, const TImportCompetitor& competitor,
                         const TTaskWindow& window, const std::filesystem::path& folder,
                         TIgcFileSystem& files, const TSaveImportOptions& options = {});

// The journal's line of an import: a save of the task's file, its port "import", its serial
// the instrument's name, its reason naming the file imported (and why it was not saved).
inline constexpr const char* kImportJournalPort = "import";
TJournalEntry ImportJournalEntry(const TImportFlight& flight, const TImportCompetitor& competitor,
                                 const std::string& task, const TImportResult& result,
                                 int64_t utcSeconds);

// The import's line (ImportJournalEntry) appended to `journal`, then, when the flight was
// checked against the task's route, its route line (the file saved, else the file imported).
// False with the reason in `error` when a line could not be written.
bool AppendImportJournal(const std::filesystem::path& journal, const TImportFlight& flight,
                         const TImportCompetitor& competitor, const std::string& task,
                         const TImportResult& result, int64_t utcSeconds, std::string& error);

// One file's import for the reports: the flight read, the competitor taken, what became of it.
struct TImportReport {
  TImportFlight flight;  // its bytes may be dropped once saved
  TImportCompetitor competitor;
  TImportResult result;
};
// "FILE: saved as 007T01V1_Anna_Example.igc (instrument FLAB9D, competitor 007 Anna
// Example, by competition id 7 and pilot name)", then each warning on a line of its own; or
// "FILE: not saved: " and why. Each text from the file, its name or the lists with its control
// bytes escaped as the journal escapes them ("\x1B"); the bytes are the file's (the command
// line turns Latin-1 into its terminal's UTF-8).
std::string ImportText(const TImportReport& report);
// A JSON array, one object a file: file, instrument, pilot, competitor (id, names, serial,
// match, how; null when none), identity (verdict, question, candidates: id, names, listed,
// signs), outcome, saved, warnings, messages, reason.
std::string ImportJson(const std::vector<TImportReport>& reports);
