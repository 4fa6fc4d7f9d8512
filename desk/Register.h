// The register of a task: who has been downloaded, who has been saved, who is still missing.
// It is built from the working folder alone (the two lists and the IGC files in it), so it
// survives a restart and two desks sharing one folder see each other's work. It is a register
// of competitors: the rows of the logger list that give one competitor id (a competitor with
// two loggers) are one competitor, with the flights of every one of its loggers.
// A rescan costs what changed: an unchanged folder is not listed again, a listing looks only
// at the names (and, where the system gives it with the name, the file's serial number, which
// a file written anew under an old name changes) and rereads only the files new or changed by
// name, size or modification time, and the register of a task looks up each competitor's files
// instead of going through the folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desk/Checks.h"
#include "desk/DeskSettings.h"
#include "desk/RouteCheck.h"
#include "desk/TaskWindowLookup.h"
#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"

// The states as data: a new state is a new value before csCOUNT and its name in the table.
// Incomplete: every automatic file of its loggers in the window says that its download did not
// end whole, and nothing is saved.
enum TCompetitorState { csMISSING, csINCOMPLETE, csDOWNLOADED, csSAVED, csCOUNT };
// "missing", "incomplete", "downloaded", "saved", in TCompetitorState order.
extern const char* const kCompetitorStateNames[csCOUNT];

// One logger's automatic file that touches the task window, and how much of the window its
// fixes span.
struct TFlightCover {
  std::string file;    // the automatic file
  std::string serial;  // the logger list's serial number of its logger
  int32_t first = 0;   // its first and last fix inside the days that touch the window
  int32_t last = 0;
  int32_t covered_s = 0;  // seconds of the window between its fixes
  int32_t window_s = 0;   // the window's length; 0 when it has none
  // Whole percent of the window covered, rounded down (100 only when all of it).
  int Percent() const;
  // "0042: 10:02:00 to 17:30:00, 98 % of the window".
  std::string Text() const;
};

struct TRegisterEntry {
  std::string serial, id, names;     // the logger list's row (its first, for several loggers)
  std::vector<std::string> serials;  // every logger of the competitor, in list order
  TCompetitorState state = csMISSING;
  std::vector<std::string> saved;  // every saved version for the task, oldest first
  // The saved version the register counts, and why: the newest, unless it is a shorter copy
  // of an older one (a cut copy, a phone that stopped sending, less of the window covered):
  // "042T01V2_Anna_Example.igc is a shorter copy of it: its 2634 fixes are all in it, of 4386".
  // Empty when nothing is saved; the why is empty when one version is saved (the JSON then
  // names none).
  std::string counted, countedWhy;
  std::vector<std::string> automatic;  // automatic files of its loggers touching the window
  std::vector<TFlightCover> flights;   // the same files, each with its cover of the window
  // Automatic files of its loggers that do not touch the window (other days).
  std::vector<std::string> otherAutomatic;
  // What the newest of them lacks, in its own words, when it says its download did not end
  // whole (the state is then incomplete unless another one is whole or a file is saved).
  std::optional<std::string> incomplete;
  TFlightCheck check;     // of the newest saved file, against the task window
  std::string readError;  // the newest saved file could not be read: why ("line 9: ...")
  // The newest saved file came from an import: its A record is not that of the desk's own
  // logger files. The instrument's name (InstrumentName), "(no A record)" without one.
  std::string importedFrom;
  // Against the task's route, when it has one: the counted saved file; with nothing saved,
  // the newest whole automatic file touching the window (downloaded, not yet saved).
  std::optional<TRouteCheck> route;
  std::string routeFile;  // the file `route` is of
  // Why the automatic round did not save it, when a desk ran the round and said so.
  std::string notSavedReason;
  // Flights of more than one of its loggers touch the window: the official chooses.
  bool SeveralLoggers() const;
};

struct TUnlistedLogger {
  std::string serial;  // as it stands in the automatic file's name
  std::vector<std::string> automatic;
};

struct TRegisterCounts {
  int saved = 0;
  int downloaded = 0;
  int incomplete = 0;
  int missing = 0;
  // With a route: the competitors whose counted saved file was checked against it, and made
  // goal (a flight downloaded and not saved is not counted).
  int routeChecked = 0;
  int goal = 0;
};

struct TTaskRegister {
  TTaskWindow window;                       // the task, its texts and its window
  std::vector<TRegisterEntry> competitors;  // in the logger list's order, blank rows left out
  std::vector<TUnlistedLogger> unlisted;    // loggers seen in the window but not in the list
  TRegisterCounts counts;                   // each competitor once
  bool routed = false;                      // the task has a route that could be read
  std::string routeNote;  // its route file cannot be read: the file, its line or field, why
  // The logger list's encoding, which its ids and names keep (their bytes are the file's).
  TListEncoding listEncoding = TListEncoding::kUtf8;
};

// <serial>-YYYYMMDD-HHMMSS.igc, the automatic file of a download (or
// <serial>-YYYYMMDD-HHMMSS-N.igc, N from 2 to 999, when that name was taken): the serial as the
// name holds it and the transfer time. False for any other name.
bool ParseAutomaticName(std::string_view name, std::string& serial, int32_t& transferTime);
// The start of every saved file name of competitor `id` for `task`, up to and including "V".
std::string SavedNamePrefix(const std::string& id, const std::string& task);
// The serial number as the automatic file names of its logger hold it.
std::string AutomaticNameSerial(const std::string& serial);
// "Task 01: 37 saved, 3 downloaded, 72 missing", with ", 2 incomplete" after "downloaded" when
// there are any, and ", goal 33 of 37" when the task has a route.
std::string CountsText(const TTaskRegister& reg);
// The saved versions of competitor `id` for `task` in `folder`, oldest first: what the
// automatic round looks at before it saves (a listing of the folder, no file read).
std::vector<std::string> SavedVersions(const std::filesystem::path& folder, const std::string& id,
                                       const std::string& task);

class TDeskFolder {
 public:
  explicit TDeskFolder(std::filesystem::path folder);

  // Looks at the folder again: reloads a list file that changed and rereads the IGC files
  // that are new or changed (name, size or modification time); forgets those gone. True when
  // anything differs from the last scan. A folder whose own modification time has not moved
  // since a listing is not listed again, and a file known by name and serial number is not
  // looked at again; but every kFullListingEvery-th rescan lists the folder whatever its time
  // says (a share that keeps times badly), and each rescan looks at a kFullListingEvery-th of
  // the known files in turn, so that every file is looked at once in kFullListingEvery rescans
  // (a file rewritten in place) without any one rescan looking at them all.
  bool Rescan();
  static constexpr int kFullListingEvery = 10;

  const std::filesystem::path& Folder() const { return folder_; }
  const TLoggerList& Loggers() const { return loggers_; }
  const TCompetitorList& Competitors() const { return competitors_; }
  const TTaskList& Tasks() const { return tasks_; }
  const TDeskSettings& Settings() const { return settings_; }
  // The task numbers of the list, in its order, each once, blank ones left out.
  std::vector<std::string> TaskNumbers() const;
  // What could not be read at the last scan (a list file, the folder itself), in words.
  const std::vector<std::string>& Notes() const { return notes_; }
  // Whether a note of the last scan is of a list or the folder that could not be read; the
  // settings' notes only name a default used in place of a line, and the register stands.
  bool CannotRead() const { return !listNotes_.empty() || !folderNotes_.empty(); }
  // IGC files in the folder, and files read by the last Rescan and the Register calls since.
  size_t Files() const { return files_.size(); }
  size_t FilesRead() const { return filesRead_; }
  // Whether the last Rescan listed the folder.
  bool Listed() const { return listed_; }
  // A listing stops at the next file once `*stop` is true (the folder is going away).
  void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }

  // Whether the route file of `task` is not the one the last Register of it read (a route
  // imported, changed or removed since, which no rescan of the folder sees): one look at it.
  bool RouteOutdated(const std::string& task) const;

  // The register of `task` as the folder stood at the last Rescan. The newest saved file of
  // each competitor is read and checked once, and again only when it changes.
  TTaskRegister Register(const std::string& task);

 private:
  // The fixes of an automatic file on one day (or across one midnight), first and last.
  using TSpan = std::pair<int32_t, int32_t>;
  struct TFileEntry {
    uintmax_t size = 0;
    int64_t modified = 0;     // the modification time in the system's own ticks, only compared
    uint64_t fileSerial = 0;  // the system's serial number of the file (0: not known)
    uint64_t listing = 0;     // the last listing that saw it
    bool automatic = false;
    std::string serial;  // automatic files: the serial part of the name
    int32_t transferTime = 0;
    bool readOk = false;                    // automatic files: their fixes' days are known
    std::vector<TSpan> spans;               // automatic files: their fixes, a span a day
    std::optional<std::string> incomplete;  // automatic files: what the file says is missing
    // Saved files: the last check, and the window it was made for.
    bool checked = false;
    int32_t checkedFrom = 0, checkedTo = 0;
    bool checkedReadable = false;
    int32_t checkedMaxInterval_s = 0;
    TFlightCheck check;
    std::string readError;
    std::string importedFrom;          // see TRegisterEntry
    uint64_t routeVersion = 0;         // the route it was checked against (0: none)
    std::optional<TRouteCheck> route;  // against the task's route
  };
  using TFiles = std::map<std::string, TFileEntry, std::less<>>;
  struct TListStamp {
    bool present = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const TListStamp&) const = default;
  };

  TListStamp Stamp(const std::filesystem::path& file) const;
  bool List(std::vector<std::string>& notes);
  // The next share of the known files looked at again, from `lookedAgainFrom_` on.
  bool LookAgain();
  // A file of the listing: read when new or changed. False when it is no flight file.
  // `folderFd`: the open folder, where the system can look a name up in it (POSIX), or -1.
  bool Look(const std::string& name, bool& changed, int folderFd = -1);
  void Add(const std::string& name, TFileEntry entry);
  void Forget(TFiles::iterator file);
  void ReadAutomatic(const std::string& name, TFileEntry& entry);
  void CheckSaved(const std::string& name, TFileEntry& entry, const TTaskWindow& window);
  // An automatic file against the task's route (read whole once for each route version).
  void CheckAutomaticRoute(const std::string& name, TFileEntry& entry);
  // The register of the task built anew from the lists and every competitor's files.
  void Build(const std::string& task);
  // The competitors of the built register that a file of this name belongs to (as one of its
  // loggers' automatic files or as one of its saved versions), added to `rows`.
  void RowsOf(const std::string& name, std::set<size_t>& rows) const;
  // One competitor's files, state and check, from the folder as it stands.
  void Fill(TRegisterEntry& entry, const std::string& task, const TTaskWindow& window,
            int32_t window_s);
  void Unlisted(TTaskRegister& reg) const;

  std::filesystem::path folder_;
  TLoggerList loggers_;
  TCompetitorList competitors_;
  TTaskList tasks_;
  TListStamp loggersStamp_, competitorsStamp_, tasksStamp_, settingsStamp_;
  TDeskSettings settings_;  // the competition's, for the checks
  bool scanned_ = false;
  bool listed_ = false;
  int sinceListing_ = 0;
  uint64_t listings_ = 0;
  size_t stamped_ = 0;           // files seen by the listing in progress
  std::string lookedAgainFrom_;  // the name the next LookAgain starts at (files_ order)
  void Seen(TFileEntry& entry);
  // The folder's own time at the last listing, when it can be trusted to show a change.
  std::optional<std::filesystem::file_time_type> folderTime_;
  std::vector<std::string> notes_;
  std::vector<std::string> listNotes_;
  std::vector<std::string> settingsNotes_;
  std::vector<std::string> folderNotes_;
  TFiles files_;  // by name, so that a name prefix is a range
  // The same files by a hash of their names (the keys are files_'s own): a listing looks up
  // every name of the folder, and a tree of 20,000 names is a cache miss at every step.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string_view, TFiles::iterator, TNameHash, std::equal_to<>> byName_;
  TFiles::iterator Find(std::string_view name);
  // The automatic files by the serial part of their names.
  std::unordered_map<std::string, std::set<std::string>> automaticBySerial_;
  size_t filesRead_ = 0;
  // The register last built, kept so that a rescan costs what changed: the names of the files
  // added, changed or gone since then are its only rows built again. A list or settings file
  // that changed, or another task, builds the whole register again.
  struct TBuilt {
    std::string task;
    TTaskRegister reg;
    // The serial part of automatic names to the rows of its loggers' competitors.
    std::unordered_map<std::string, std::vector<size_t>> rowsBySerial;
    // The start of saved names (SavedNamePrefix) to its competitors' rows, and its lengths.
    std::unordered_map<std::string, std::vector<size_t>> rowsByPrefix;
    std::set<size_t> prefixLengths;
  };
  // The version of each competitor and task counted among several, by the start of their
  // names, with what it was chosen from (the versions' names, sizes and times, the window).
  struct TCounted {
    std::string from;
    std::string counted, why;
  };
  std::map<std::string, TCounted, std::less<>> counted_;
  void ChooseCounted(TRegisterEntry& entry, const std::string& prefix, const TTaskWindow& window);
  std::optional<TBuilt> built_;
  // The task's route, read again when its file changes; each reading a new version.
  struct TRouteState {
    std::string task;
    TListStamp stamp;
    std::shared_ptr<const TRouteGeometry> geometry;
    std::string note;
    uint64_t version = 0;
  };
  TRouteState route_;
  // True when the route of `task` is another than at the last call.
  bool RouteChanged(const std::string& task);
  bool listsChanged_ = true;
  std::set<std::string> changedNames_;
  const std::atomic<bool>* stop_ = nullptr;
};
