#include "desk/Import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include "desk/IgcReader.h"
#include "desk/Register.h"
#include "desk/Reports.h"
#include "logdata/IgcFileNames.h"
#include "logdata/IgcFileSystem.h"
#include "types/RegularFile.h"
#include "types/Trim.h"

namespace fs = std::filesystem;

const char* const kImportMatchNames[imCOUNT] = {"signs", "confirmed", "given", "unknown"};
const char* const kImportOutcomeNames[ioCOUNT] = {
    "saved", "same", "unreadable", "not saved", "write failed", "shorter", "changed"};

namespace {

constexpr size_t kInstrumentNameLength = 6;
// The A record of the desk's own files: the general maker code and serial, then the logger.
constexpr std::string_view kDeskRecorderPrefix = "XXXXXX";

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

// A fix as a key: two copies of one flight hold the same fixes, whatever else differs.
using TFixKey = std::tuple<int32_t, double, double, int32_t, int32_t>;

std::vector<TFixKey> FixKeys(const std::vector<TIgcFix>& fixes) {
  std::vector<TFixKey> keys;
  keys.reserve(fixes.size());
  for (const TIgcFix& f : fixes)
    keys.emplace_back(f.time, f.latitude, f.longitude, f.pressureAltitude_m, f.gnssAltitude_m);
  // A track is in time order already, but for a glitch or two.
  if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

int Percent(int32_t part, int32_t whole) {
  return whole <= 0 ? 0 : static_cast<int>(int64_t{part} * 100 / whole);
}

// A time covered as h:mm:ss.
std::string CoverTime(int32_t seconds) {
  char text[24];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// IsShorterCopy on the fixes as keys: sorted by time first, so that the first and the last key
// hold the first and the last time.
bool IsShorterKeys(const std::vector<TFixKey>& mine, const std::vector<TFixKey>& theirs,
                   const TTaskWindow& window, std::string& why) {
  why.clear();
  if (mine.size() < theirs.size() &&
      std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end())) {
    why = "its " + std::to_string(mine.size()) + " fixes are all in it, of " +
          std::to_string(theirs.size());
    return true;
  }
  if (!window.readable || mine.empty() || theirs.empty()) return false;
  const int32_t length = window.to - window.from;
  const int32_t mineCover =
      WindowCover(std::get<0>(mine.front()), std::get<0>(mine.back()), window);
  const int32_t theirCover =
      WindowCover(std::get<0>(theirs.front()), std::get<0>(theirs.back()), window);
  if (mineCover >= theirCover) return false;
  const int minePercent = Percent(mineCover, length), theirPercent = Percent(theirCover, length);
  // Percents that round alike would read as no difference: the times covered say it then.
  if (minePercent == theirPercent)
    why = "it covers " + CoverTime(mineCover) + " of the task's window, that one " +
          CoverTime(theirCover);
  else
    why = "it covers " + std::to_string(minePercent) + " % of the task's window, that one " +
          std::to_string(theirPercent) + " %";
  return true;
}

// A saved version as the comparisons need it: whether it reads as a flight, and its fixes as
// keys.
struct TVersionKeys {
  bool readable = false;
  std::vector<TFixKey> keys;
};

TVersionKeys VersionKeysOf(std::string_view saved) {
  TVersionKeys version;
  TIgcFlight flight;
  TIgcError error;
  // A version that cannot be read holds nothing a flight could be short of.
  version.readable = ReadIgc(saved, rmWHOLE, flight, error);
  if (version.readable) version.keys = FixKeys(flight.fixes);
  return version;
}

// The versions read in this run, by their very bytes: every later file of a competitor is
// compared with each of its versions, and a version's bytes read again are looked up here
// instead of parsed again (an evening's versions would otherwise be parsed once for every file
// after them). Found only by bytes equal to the last byte, so that what is used is what the
// version holds now. Bounded; the oldest go first. Shared by every save of the process.
class TVersionMemory {
 public:
  std::shared_ptr<const TVersionKeys> Find(std::string_view bytes) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = versions_.find(bytes);
    return found == versions_.end() ? nullptr : found->second;
  }
  void Keep(std::string_view bytes, std::shared_ptr<const TVersionKeys> version) {
    const size_t cost = bytes.size() + version->keys.size() * sizeof(TFixKey);
    if (cost > kMostBytes) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    auto [at, added] = versions_.try_emplace(std::string(bytes), std::move(version));
    if (!added) return;
    order_.push_back(at->first);
    used_ += cost;
    while (used_ > kMostBytes && !order_.empty()) {
      const auto oldest = versions_.find(order_.front());
      if (oldest != versions_.end()) {
        used_ -= oldest->first.size() + oldest->second->keys.size() * sizeof(TFixKey);
        versions_.erase(oldest);
      }
      order_.pop_front();
    }
  }

 private:
  static constexpr size_t kMostBytes = 64 * 1024 * 1024;
  std::mutex mutex_;
  // Looked up by the bytes as read, without a copy of them.
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
  };
  std::unordered_map<std::string, std::shared_ptr<const TVersionKeys>, THash, std::equal_to<>>
      versions_;
  std::deque<std::string_view> order_;  // the keys of versions_, oldest first
  size_t used_ = 0;
};

TVersionMemory& VersionMemory() {
  static TVersionMemory memory;
  return memory;
}

std::shared_ptr<const TVersionKeys> RememberedVersion(std::string_view saved) {
  if (auto known = VersionMemory().Find(saved)) return known;
  auto version = std::make_shared<const TVersionKeys>(VersionKeysOf(saved));
  VersionMemory().Keep(saved, version);
  return version;
}

// CompareWithVersion with the flight's keys made once for all its versions.
TVersionRelation CompareKeysWithVersion(const TImportFlight& flight,
                                        const std::vector<TFixKey>& keys, std::string_view saved,
                                        const TTaskWindow& window, std::string& why) {
  why.clear();
  if (saved == flight.bytes) return vrSAME;
  const std::shared_ptr<const TVersionKeys> version = RememberedVersion(saved);
  if (!version->readable) return vrOTHER;
  return IsShorterKeys(keys, version->keys, window, why) ? vrSHORTER : vrOTHER;
}

// A lock left by a process that died holding it is taken over after this long: a save holds
// it well under a second.
constexpr auto kStaleLock = std::chrono::seconds(60);
constexpr auto kLockLook = std::chrono::milliseconds(20);

// The lock of one competitor and task, held while it lives.
class TImportLock {
 public:
  TImportLock(const fs::path& file, int wait_ms) : file_(file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      if (TryCreate()) return;
      if (!error_.empty()) return;
      std::error_code ec;
      const auto written = fs::last_write_time(file_, ec);
      if (!ec && fs::file_time_type::clock::now() - written > kStaleLock) {
        fs::remove(file_, ec);
        continue;
      }
      if (std::chrono::steady_clock::now() >= until) {
        error_ = "another save of this competitor and task holds " + file_.filename().string() +
                 "; try again (a lock left for more than a minute is taken over)";
        return;
      }
      std::this_thread::sleep_for(kLockLook);
    }
  }
  ~TImportLock() {
    if (held_) {
      std::error_code ec;
      fs::remove(file_, ec);
    }
  }
  TImportLock(const TImportLock&) = delete;
  TImportLock& operator=(const TImportLock&) = delete;
  bool Held() const { return held_; }
  const std::string& Error() const { return error_; }

 private:
  bool TryCreate() {
#ifndef _WIN32
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return held_ = true;
    }
    if (errno != EEXIST) error_ = file_.string() + " cannot be made: " + std::strerror(errno);
    return false;
#else
    std::FILE* out = _wfopen(file_.c_str(), L"wx");
    if (out) {
      std::fclose(out);
      return held_ = true;
    }
    if (!fs::exists(file_)) error_ = file_.string() + " cannot be made";
    return false;
#endif
  }

  fs::path file_;
  bool held_ = false;
  std::string error_;
};

}  // namespace

TFileStamp StampOf(const fs::path& file) {
  TFileStamp stamp;
#ifndef _WIN32
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return stamp;
  stamp.known = true;
  stamp.size = static_cast<uintmax_t>(info.st_size);
  stamp.modified_ns = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
#else
  std::error_code ec;
  stamp.size = fs::file_size(file, ec);
  if (ec) return stamp;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return stamp;
  stamp.known = true;
  stamp.modified_ns = written.time_since_epoch().count();
#endif
  return stamp;
}

bool HasSecurityRecord(std::string_view bytes) {
  // A G is rare elsewhere in a file (fixes hold digits and a few other letters): each is looked
  // at for a line start, at the speed of the search for a byte.
  for (size_t at = bytes.find('G'); at != bytes.npos; at = bytes.find('G', at + 1))
    if (at == 0 || bytes[at - 1] == '\n') return true;
  return false;
}

int32_t WindowCover(int32_t first, int32_t last, const TTaskWindow& window) {
  if (!window.readable) return 0;
  const int32_t from = std::max(first, window.from), to = std::min(last, window.to);
  return to > from ? to - from : 0;
}

bool IsShorterCopy(const std::vector<TIgcFix>& copy, const std::vector<TIgcFix>& of,
                   const TTaskWindow& window, std::string& why) {
  return IsShorterKeys(FixKeys(copy), FixKeys(of), window, why);
}

TVersionRelation CompareWithVersion(const TImportFlight& flight, std::string_view saved,
                                    const TTaskWindow& window, std::string& why) {
  return CompareKeysWithVersion(flight, FixKeys(flight.fixes), saved, window, why);
}

std::string ImportLockName(const std::string& id, const std::string& task) {
  std::string prefix = SavedNamePrefix(id, task);
  // The prefix ends in the "V" of the version.
  if (!prefix.empty()) prefix.pop_back();
  return "." + prefix + ".lock";
}

// A recorder shorter than six characters is kept whole, and an empty one gives an empty name,
// which FindImportCompetitor takes as no instrument to look for.
std::string InstrumentName(std::string_view recorder) {
  return std::string(recorder.substr(0, std::min(recorder.size(), kInstrumentNameLength)));
}

// A recorder shorter than the prefix yields a shorter piece, which compares unequal, so no length
// check is needed.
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
  given.id = std::string(TrimBlanks(id));
  given.names = std::string(names);
  if (const TRosterEntry* entry = FindRosterId(lists.roster, id)) {
    given.id = entry->id;
    if (TrimBlanks(given.names).empty()) given.names = entry->names;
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

TImportFlight ReadImportFile(const fs::path& file, const TTaskWindow& window,
                             const TCheckLimits& limits, const TRouteGeometry* route) {
  TImportFlight flight;
  flight.source = file.string();
  TIgcFlight igc;
  TIgcError error;
  // Read once, and checked and saved from the very bytes read. The reader refuses what is no
  // regular file or too large before reading a byte. A file whose stamp moved during the read
  // (a copy onto the drive still under way, a file put in its place) is not taken on this
  // reading.
  flight.stamp = StampOf(file);
  std::string why;
  flight.readOk = ReadRegularFile(file, kMaxIgcFileBytes, flight.bytes, why);
  if (!flight.readOk) {
    error = {0, "the file " + why};
  } else if (StampOf(file) != flight.stamp || !flight.stamp.known ||
             flight.stamp.size != flight.bytes.size()) {
    flight.readOk = false;
    flight.changed = true;
    error = {0, "the file changed while it was read"};
  }
  if (flight.readOk) flight.readOk = ReadIgc(flight.bytes, rmWHOLE, igc, error);
  if (!flight.readOk) {
    flight.readError = error.Text();
    return flight;
  }
  flight.recorder = igc.recorder;
  flight.instrument = InstrumentName(igc.recorder);
  flight.pilot = igc.pilot;
  flight.check = CheckFlight(igc, window.readable ? &window : nullptr, limits);
  if (route) flight.route = CheckFlightRoute(igc, *route);
  flight.clues.recorder = igc.recorder;
  flight.clues.pilot = igc.pilot;
  flight.clues.competitionId = igc.competitionId;
  flight.clues.gliderId = igc.gliderId;
  flight.clues.fileName = file.filename().string();
  flight.fixes = std::move(igc.fixes);
  flight.fixesOfBytes = true;
  flight.security = HasSecurityRecord(flight.bytes);
  return flight;
}

void IdentifyImport(TImportFlight& flight, const TImportLists& lists) {
  if (!flight.readOk) return;
  flight.identity = Identify(flight.clues, lists.roster, lists.loggers, lists.filed);
  flight.competitor = FindImportCompetitor(lists, flight.identity, flight.recorder);
}

TImportFlight ReadImport(const fs::path& file, const TTaskWindow& window, const TImportLists& lists,
                         const TCheckLimits& limits, const TRouteGeometry* route) {
  TImportFlight flight = ReadImportFile(file, window, limits, route);
  IdentifyImport(flight, lists);
  return flight;
}

// ---- Many files at once --------------------------------------------------------------------

namespace {

// The cores this process may run on.
size_t UsableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<size_t>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// What a flight read ahead holds in memory.
size_t HeldBytes(const TImportFlight& flight) {
  return flight.bytes.size() + flight.fixes.size() * sizeof(TIgcFix);
}

}  // namespace

TImportReadAhead::TImportReadAhead(std::vector<fs::path> files, const TTaskWindow& window,
                                   const TCheckLimits& limits, size_t threads,
                                   std::shared_ptr<const TRouteGeometry> route)
    : files_(std::move(files)),
      window_(window),
      limits_(limits),
      route_(std::move(route)),
      flights_(files_.size()),
      given_(files_.size(), false),
      again_(files_.size(), false) {
  if (threads == 0) threads = std::min(UsableCores(), kMostThreads);
  threads_ = std::min(threads, files_.size());
  for (size_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

TImportReadAhead::~TImportReadAhead() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TImportReadAhead::Work() {
  for (;;) {
    size_t i = 0;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      // No further ahead of the caller than a few files a thread, and within a bound of
      // memory (a batch of day-long flights of a fix a second): the file the caller waits for
      // is always read.
      room_.wait(hold, [&] {
        return stopping_ || next_ >= files_.size() || next_ <= taken_ ||
               (next_ < taken_ + kAheadPerThread * threads_ && held_ < kMostHeldBytes);
      });
      if (stopping_ || next_ >= files_.size()) return;
      i = next_++;
    }
    std::optional<TImportFlight> flight;
    try {
      flight = ReadImportFile(files_[i], window_, limits_, route_.get());
    } catch (...) {
      // Read again by the caller, whose reading fails as it always did (out of memory).
    }
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (flight) {
        held_ += HeldBytes(*flight);
        flights_[i] = std::move(flight);
      } else {
        again_[i] = true;
      }
    }
    ready_.notify_all();
  }
}

TImportFlight TImportReadAhead::Take(size_t i) {
  std::optional<TImportFlight> flight;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    if (i >= files_.size()) return TImportFlight{};
    if (threads_ > 0 && !given_[i]) {
      given_[i] = true;
      // The files before it are passed by: the threads may read as far ahead of it.
      taken_ = std::max(taken_, i);
      room_.notify_all();
      ready_.wait(hold, [&] { return flights_[i].has_value() || again_[i]; });
      flight.swap(flights_[i]);
      if (flight) held_ -= HeldBytes(*flight);
      taken_ = std::max(taken_, i + 1);
    }
  }
  room_.notify_all();
  return flight ? std::move(*flight) : ReadImportFile(files_[i], window_, limits_, route_.get());
}

// An empty text means the flight may be saved. The order matters: the check's warnings count only
// once the file was read and the window is known to be readable. Just the two kinds below refuse a
// flight; other warnings are reported and do not hinder the save.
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
                         const TTaskWindow& window, const fs::path& folder, TIgcFileSystem& files,
                         const TSaveImportOptions& options) {
  TImportResult result;
  result.reason = ImportRefusal(flight, window);
  if (!result.reason.empty()) {
    result.outcome = flight.changed ? ioCHANGED : flight.readOk ? ioNOT_SAVED : ioUNREADABLE;
    return result;
  }
  if (IsPlaceholderId(competitor.id)) {
    result.outcome = ioNOT_SAVED;
    result.reason = "no competitor id";
    return result;
  }
  const auto changed = [&] { return flight.stamp.known && StampOf(flight.source) != flight.stamp; };
  const auto changedResult = [&] {
    TImportResult moved;
    moved.outcome = ioCHANGED;
    moved.reason = "the file changed after it was read: it is taken once it is still";
    return moved;
  };
  // The comparison and the choice of the version are one step across desks and processes:
  // eight imports of one file at once make one version.
  const TImportLock lock(folder / ImportLockName(competitor.id, window.task), options.lockWait_ms);
  if (!lock.Held()) {
    result.outcome = ioWRITE_FAILED;
    result.reason = lock.Error();
    return result;
  }
  // The same flight imported again (a file dropped twice, a drive offered again, the same
  // fixes exported twice) is the version already there; a cut copy, or one that covers less of
  // the window, does not hide the version it falls short of.
  std::optional<std::vector<TFixKey>> keys;  // made once, if there is a version
  for (const std::string& name : SavedVersions(folder, competitor.id, window.task)) {
    std::string saved, why;
    if (!ReadRegularFile(folder / name, kMaxIgcFileBytes, saved, why)) continue;
    if (!keys) keys = FixKeys(flight.fixes);
    const TVersionRelation relation = CompareKeysWithVersion(flight, *keys, saved, window, why);
    if (relation == vrSAME) {
      result.outcome = ioSAME;
      result.file = name;
      result.reason = "equal to " + name + ", saved before";
      return result;
    }
    if (relation == vrSHORTER && !options.keepShorter) {
      result.outcome = ioSHORTER;
      result.file = name;
      result.reason = "a shorter copy of " + name + ": " + why;
      return result;
    }
  }
  if (changed()) return changedResult();
  // The names are written in `folder`; the result gives the file's own name.
  std::string name, path;
  bool movedDuringWrite = false;
  const auto pathOf = [&](int n) {
    name = SavedFileName(competitor.id, window.task, FileVersion(n), competitor.names);
    return (folder / name).string();
  };
  // Looked at again once every byte is written and before the file takes its name: a file
  // that changed meanwhile leaves nothing.
  const auto write = [&] {
    if (!files.Write(flight.bytes.data(), flight.bytes.size())) return false;
    movedDuringWrite = changed();
    return !movedDuringWrite;
  };
  const TFreeNameOutcome outcome = WriteUnderFreeName(files, kFileVersions, pathOf, write, path);
  if (movedDuringWrite) return changedResult();
  if (outcome == fnALL_TAKEN) {
    result.outcome = ioWRITE_FAILED;
    result.reason = "every version from 1 to Z of task " + window.task + " is taken";
    return result;
  }
  result.file = name;
  if (outcome == fnWRITTEN) {
    result.outcome = ioSAVED;
    result.reason.clear();
    // The next file of the competitor is compared with this version: its keys are the flight's.
    if (flight.fixesOfBytes)
      VersionMemory().Keep(
          flight.bytes, std::make_shared<const TVersionKeys>(
                            TVersionKeys{true, keys ? std::move(*keys) : FixKeys(flight.fixes)}));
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
  // How the competitor was known: "(by competition id 45 and pilot name)".
  if (!competitor.how.empty()) entry.reason += " (" + competitor.how + ")";
  if (result.outcome == ioSAVED) entry.files.push_back(result.file);
  return entry;
}

bool AppendImportJournal(const fs::path& journal, const TImportFlight& flight,
                         const TImportCompetitor& competitor, const std::string& task,
                         const TImportResult& result, int64_t utcSeconds, std::string& error) {
  const TJournalEntry entry = ImportJournalEntry(flight, competitor, task, result, utcSeconds);
  if (!AppendJournal(journal, entry, error)) return false;
  if (!flight.route) return true;
  std::optional<TJournalEntry> line = RouteJournalEntry(entry, task, *flight.route);
  if (!line) return true;
  if (line->files.empty()) line->files.push_back(flight.source);
  return AppendJournal(journal, *line, error);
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
      if (!report.competitor.how.empty()) out += ", " + shown(report.competitor.how);
    }
    out += ")";
  }
  out += "\n";
  for (const TWarning& warning : flight.check.warnings)
    out += "  " + std::string(warning.Name()) + ": " + shown(warning.text) + "\n";
  if (result.outcome == ioSAVED && !IdWarning(report.competitor.id).empty())
    out += "  warning: " + shown(IdWarning(report.competitor.id)) + "\n";
  if (flight.route) out += "  route: " + shown(RouteCheckText(*flight.route)) + "\n";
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
    out += ", \"outcome\": " + JsonString(kImportOutcomeNames[r.result.outcome]) + ", \"saved\": " +
           (r.result.outcome == ioSAVED || r.result.outcome == ioSAME ? JsonString(r.result.file)
                                                                      : "null") +
           ", \"warnings\": " + JsonList(r.flight.check.WarningNames()) +
           ", \"messages\": " + JsonList(messages) + ", \"reason\": " + orNull(r.result.reason) +
           ", \"route\": " + (r.flight.route ? RouteCheckJson(*r.flight.route) : "null") + "}";
  }
  return out + "]\n";
}
