#include "desk/Register.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "desk/IgcReader.h"
#include "desk/Import.h"
#include "logdata/IgcFileNames.h"
#include "types/DayPlacer.h"
#include "types/Gpstime.h"
#include "types/IgcBRecord.h"
#include "types/RegularFile.h"
#include "types/Trim.h"

const char* const kCompetitorStateNames[csCOUNT] = {"missing", "incomplete", "downloaded", "saved"};

namespace fs = std::filesystem;

namespace {

constexpr int32_t kDay_s = 86400;
// "-YYYYMMDD-HHMMSS.igc" after the serial number.
constexpr size_t kAutomaticSuffix = 20;

bool Number(std::string_view text, size_t first, size_t count, int64_t& value) {
  value = 0;
  for (size_t i = first; i < first + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// A flight's file ends in .igc. A hidden file is none of the writer's (its names never start
// with a dot); that is also how a file still being written looks (.<name>.<random>.tmp).
bool IsIgcName(std::string_view name) {
  if (name.size() < 5 || name[0] == '.') return false;
  const std::string_view extension = name.substr(name.size() - 4);
  return extension[0] == '.' && std::tolower(static_cast<unsigned char>(extension[1])) == 'i' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'g' &&
         std::tolower(static_cast<unsigned char>(extension[3])) == 'c';
}

bool IsBlank(const std::string& text) {
  return TrimControls(text).empty();
}

// Version characters run 1 to 9, then A to Z: their byte order is their order.
bool IsVersion(char c) {
  return (c >= '1' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A saved file of the competitor and task whose names start with `prefix`: one version
// character, then the names or the extension.
bool IsSavedVersion(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size() + 1);
  return IsVersion(name[prefix.size()]) && (rest == ".igc" || rest[0] == '_');
}

// A folder time this close to the listing may still move within the same tick of the file
// system's clock: such a time does not tell that nothing changed since.
constexpr auto kFolderTimeSettled = std::chrono::seconds(2);

// The days of an automatic file's fixes from its time column alone: the date record dates the
// fixes after it, wherever it stands, and otherwise the days are those of the reader's day
// placer (types/DayPlacer.h). One span a day, each from its first to its last fix on the time
// line. Tolerance of a logger's memory of several days: its ends alone cannot tell on which
// day the last fix lies, and the fixes themselves (positions, altitudes) are not needed to
// know.
std::vector<std::pair<int32_t, int32_t>> DaySpans(std::string_view bytes) {
  TDayPlacer days;
  bool dated = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == 'H') {
      TIgcDate date;
      if (!IsDateRecord(line) || !ParseDateRecord(line, date)) continue;
      days.Date(DaysFromCivil(date.year, static_cast<unsigned>(date.month),
                              static_cast<unsigned>(date.day)));
      dated = true;
      continue;
    }
    int32_t timeOfDay = 0;
    if (line[0] != 'B' || !dated || !IgcTimeOfDay(line, 1, timeOfDay)) continue;
    days.Fix(timeOfDay);
  }
  std::vector<std::pair<int32_t, int32_t>> spans;
  int64_t day = std::numeric_limits<int64_t>::min();
  for (const TPlacedStamp& fix : days.Place()) {
    if (fix.line != lpON_LINE) continue;
    const auto time = static_cast<int32_t>(fix.time);
    const int64_t placedDay = (fix.time >= 0 ? fix.time : fix.time - (kDay_s - 1)) / kDay_s;
    if (placedDay != day) {
      spans.emplace_back(time, time);
      day = placedDay;
    } else {
      spans.back().first = std::min(spans.back().first, time);
      spans.back().second = std::max(spans.back().second, time);
    }
  }
  return spans;
}

void CountRoute(const TRegisterEntry& entry, TRegisterCounts& counts) {
  if (entry.state != csSAVED || !entry.route || entry.route->verdict != rvCHECKED) return;
  ++counts.routeChecked;
  counts.goal += entry.route->goal;
}

void Count(TCompetitorState state, TRegisterCounts& counts) {
  switch (state) {
    case csSAVED:
      ++counts.saved;
      break;
    case csDOWNLOADED:
      ++counts.downloaded;
      break;
    case csINCOMPLETE:
      ++counts.incomplete;
      break;
    case csMISSING:
    case csCOUNT:
      ++counts.missing;
      break;
  }
}

std::string Percent(int value) {
  return std::to_string(value) + " %";
}

}  // namespace

bool ParseAutomaticName(std::string_view name, std::string& serial, int32_t& transferTime) {
  // A name that another download's file had: "-N" before ".igc", N from 2 to 999 as written.
  if (name.ends_with(".igc")) {
    const std::string_view stem = name.substr(0, name.size() - 4);
    const size_t dash = stem.rfind('-');
    if (dash != std::string_view::npos && stem.size() - dash >= 2 && stem.size() - dash <= 4 &&
        stem[dash + 1] != '0') {
      int64_t copy = 0;
      if (Number(stem, dash + 1, stem.size() - dash - 1, copy) && copy >= 2 &&
          ParseAutomaticName(std::string(stem.substr(0, dash)) + ".igc", serial, transferTime))
        return true;
    }
  }
  if (name.size() <= kAutomaticSuffix) return false;
  const std::string_view suffix = name.substr(name.size() - kAutomaticSuffix);
  if (suffix[0] != '-' || suffix[9] != '-' || suffix.substr(16) != ".igc") return false;
  int64_t year, month, day, hour, minute, second;
  if (!Number(suffix, 1, 4, year) || !Number(suffix, 5, 2, month) || !Number(suffix, 7, 2, day) ||
      !Number(suffix, 10, 2, hour) || !Number(suffix, 12, 2, minute) ||
      !Number(suffix, 14, 2, second))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return false;
  serial = std::string(name.substr(0, name.size() - kAutomaticSuffix));
  transferTime = static_cast<int32_t>(UtcFromFields(year, month, day, hour, minute, second));
  return true;
}

std::string SavedNamePrefix(const std::string& id, const std::string& task) {
  // The writer's own name of version 1 without names, less its "1.igc".
  const std::string name = SavedFileName(id, task, '1', "");
  return name.substr(0, name.size() - 5);
}

std::string AutomaticNameSerial(const std::string& serial) {
  const std::string name = DownloadFileName(serial, 0);
  return name.substr(0, name.size() - kAutomaticSuffix);
}

std::vector<std::string> SavedVersions(const fs::path& folder, const std::string& id,
                                       const std::string& task) {
  const std::string prefix = SavedNamePrefix(id, task);
  std::vector<std::pair<char, std::string>> versions;
#if defined(__unix__) || defined(__APPLE__)
  // Every save lists the folder again (another desk may have saved meanwhile): the names are
  // looked at where the system leaves them, and only those of the competitor's versions are
  // copied, so that a folder of an evening's thousands of files is listed in microseconds.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* item = readdir(dir)) {
      const std::string_view name = item->d_name;
      if (!name.starts_with(prefix)) continue;
      std::string text(name);
      if (IsSavedVersion(text, prefix)) versions.emplace_back(text[prefix.size()], std::move(text));
    }
    closedir(dir);
  }
#else
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsSavedVersion(name, prefix)) versions.emplace_back(name[prefix.size()], std::move(name));
  }
#endif
  std::sort(versions.begin(), versions.end());
  std::vector<std::string> names;
  for (auto& version : versions) names.push_back(std::move(version.second));
  return names;
}

int TFlightCover::Percent() const {
  if (window_s <= 0) return 0;
  return static_cast<int>(int64_t{covered_s} * 100 / window_s);
}

std::string TFlightCover::Text() const {
  std::string text = serial + ": " + ClockText(first) + " to " + ClockText(last);
  if (window_s > 0) text += ", " + ::Percent(Percent()) + " of the window";
  return text;
}

bool TRegisterEntry::SeveralLoggers() const {
  for (const TFlightCover& flight : flights) {
    if (flight.serial != flights.front().serial) return true;
  }
  return false;
}

std::string CountsText(const TTaskRegister& reg) {
  return "Task " + reg.window.task + ": " + std::to_string(reg.counts.saved) + " saved, " +
         std::to_string(reg.counts.downloaded) + " downloaded, " +
         (reg.counts.incomplete > 0 ? std::to_string(reg.counts.incomplete) + " incomplete, "
                                    : std::string()) +
         std::to_string(reg.counts.missing) + " missing" +
         (reg.routed ? ", goal " + std::to_string(reg.counts.goal) + " of " +
                           std::to_string(reg.counts.routeChecked)
                     : std::string());
}

TDeskFolder::TDeskFolder(fs::path folder) : folder_(std::move(folder)) {}

TDeskFolder::TListStamp TDeskFolder::Stamp(const fs::path& file) const {
  TListStamp stamp;
  std::error_code ec;
  stamp.size = fs::file_size(file, ec);
  if (ec) return stamp;
  stamp.modified = fs::last_write_time(file, ec);
  stamp.present = !ec;
  return stamp;
}

bool TDeskFolder::Rescan() {
  bool changed = !scanned_;
  scanned_ = true;
  filesRead_ = 0;
  listed_ = false;

  // The lists, reloaded when they changed. A missing list reads as an empty one.
  const TListStamp loggers = Stamp(folder_ / TLoggerList::kFileName);
  const TListStamp competitors = Stamp(folder_ / TCompetitorList::kFileName);
  const TListStamp tasks = Stamp(folder_ / TTaskList::kFileName);
  const TListStamp settings = Stamp(folder_ / TDeskSettings::kFileName);
  if (changed || !(loggers == loggersStamp_) || !(competitors == competitorsStamp_) ||
      !(tasks == tasksStamp_) || !(settings == settingsStamp_)) {
    listNotes_.clear();
    listsChanged_ = true;
    auto note = [this](const std::string& text) { listNotes_.push_back(text); };
    loggers_.LoadLoggers(note, folder_ / TLoggerList::kFileName);
    // competitors.tsv is optional: a desk of loggers only has none, and says nothing of it.
    competitors_ = TCompetitorList{};
    if (competitors.present)
      competitors_.LoadCompetitors(note, folder_ / TCompetitorList::kFileName);
    tasks_.LoadTasks(note, folder_ / TTaskList::kFileName);
    settingsNotes_.clear();
    settings_ = LoadDeskSettings(folder_, settingsNotes_);
    loggersStamp_ = loggers;
    competitorsStamp_ = competitors;
    tasksStamp_ = tasks;
    settingsStamp_ = settings;
    changed = true;
  }

  // The IGC files, listed again only when the folder's time moved (a file added, removed or
  // renamed in it), or at every kFullListingEvery-th rescan.
  std::error_code ec;
  const fs::file_time_type folderTime = fs::last_write_time(folder_, ec);
  const bool same = !ec && folderTime_ && *folderTime_ == folderTime;
  const bool everyTime = ++sinceListing_ >= kFullListingEvery;
  if (!same || everyTime) {
    if (everyTime) sinceListing_ = 0;
    std::vector<std::string> folderNotes;
    changed = List(folderNotes) || changed;
    folderNotes_ = std::move(folderNotes);
    folderTime_.reset();
    if (!ec && fs::file_time_type::clock::now() - folderTime > kFolderTimeSettled)
      folderTime_ = folderTime;
  }
  changed = LookAgain() || changed;

  std::vector<std::string> notes = listNotes_;
  notes.insert(notes.end(), settingsNotes_.begin(), settingsNotes_.end());
  notes.insert(notes.end(), folderNotes_.begin(), folderNotes_.end());
  if (notes != notes_) changed = true;
  notes_ = std::move(notes);
  return changed;
}

bool TDeskFolder::Look(const std::string& name, bool& changed, int folderFd) {
  uintmax_t size = 0;
  int64_t modified = 0;
#if defined(__unix__) || defined(__APPLE__)
  // One look at the file by its name in the open folder: the listing that looks at every
  // file of 20,000 pays for one system call each, not three with the whole path.
  if (folderFd >= 0) {
    struct stat status;
    if (fstatat(folderFd, name.c_str(), &status, 0) != 0) return false;  // gone since the listing
    if (!S_ISREG(status.st_mode)) return false;
    size = static_cast<uintmax_t>(status.st_size);
#if defined(__APPLE__)
    const timespec& time = status.st_mtimespec;
#else
    const timespec& time = status.st_mtim;
#endif
    modified = int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
  }
#endif
  if (folderFd < 0) {
    std::error_code fileError;
    const fs::directory_entry file(folder_ / name, fileError);
    if (fileError || !file.is_regular_file(fileError)) return false;
    size = file.file_size(fileError);
    if (fileError) return false;  // gone since the listing
    const fs::file_time_type time = file.last_write_time(fileError);
    if (fileError) return false;
    modified = static_cast<int64_t>(time.time_since_epoch().count());
  }
  auto found = Find(name);
  if (found != files_.end() && found->second.size == size && found->second.modified == modified) {
    Seen(found->second);
    return true;
  }
  TFileEntry entry;
  entry.size = size;
  entry.modified = modified;
  Seen(entry);
  entry.automatic = ParseAutomaticName(name, entry.serial, entry.transferTime);
  if (entry.automatic) ReadAutomatic(name, entry);
  if (found != files_.end()) Forget(found);
  Add(name, std::move(entry));
  changed = true;
  return true;
}

bool TDeskFolder::LookAgain() {
  if (files_.empty()) return false;
  // A share of the files in name order, wrapping round at the end.
  const size_t share = (files_.size() + kFullListingEvery - 1) / kFullListingEvery;
  std::vector<std::string> names;
  names.reserve(share);
  auto file = files_.lower_bound(lookedAgainFrom_);
  while (names.size() < share && names.size() < files_.size()) {
    if (file == files_.end()) file = files_.begin();
    names.push_back(file->first);
    ++file;
  }
  lookedAgainFrom_ = file == files_.end() ? std::string() : file->first;
  bool changed = false;
  int folderFd = -1;
#if defined(__unix__) || defined(__APPLE__)
  folderFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  for (const std::string& name : names) {
    if (stop_ && *stop_) break;
    // A known file looked at again: what has gone or is no file any more is forgotten.
    if (Look(name, changed, folderFd)) continue;
    auto gone = Find(name);
    if (gone != files_.end()) {
      Forget(gone);
      changed = true;
    }
  }
#if defined(__unix__) || defined(__APPLE__)
  if (folderFd >= 0) close(folderFd);
#endif
  return changed;
}

bool TDeskFolder::List(std::vector<std::string>& notes) {
  listed_ = true;
  ++listings_;
  stamped_ = 0;
  bool changed = false;
  bool whole = false;  // the listing went to its end
#if defined(__unix__) || defined(__APPLE__)
  // The names with the files' serial numbers as the folder holds them, without a look at
  // each file: a known file of the same serial number is the same file.
  if (DIR* dir = opendir(folder_.c_str())) {
    whole = true;
    while (const dirent* item = readdir(dir)) {
      if (stop_ && *stop_) {
        whole = false;
        break;
      }
      const std::string_view name = item->d_name;
      if (!IsIgcName(name)) continue;
      const auto fileSerial = static_cast<uint64_t>(item->d_ino);
      auto found = Find(name);
      if (found != files_.end() && fileSerial != 0 && found->second.fileSerial == fileSerial) {
        Seen(found->second);
        continue;
      }
      const std::string text(name);
      if (Look(text, changed, dirfd(dir))) Find(text)->second.fileSerial = fileSerial;
    }
    closedir(dir);
  } else {
    notes.push_back("The folder " + folder_.string() + " cannot be read");
  }
#else
  // Every file is looked at: the names come without serial numbers.
  std::error_code ec;
  fs::directory_iterator it(folder_, ec);
  if (ec) notes.push_back("The folder " + folder_.string() + " cannot be read");
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (stop_ && *stop_) break;
    const std::string name = it->path().filename().string();
    if (IsIgcName(name)) Look(name, changed);
  }
  whole = !ec && !(stop_ && *stop_);
#endif
  // Files not seen by a whole listing are gone (none when it saw as many as are known).
  if (whole && stamped_ != files_.size()) {
    for (auto file = files_.begin(); file != files_.end();) {
      auto next = std::next(file);
      if (file->second.listing != listings_) {
        Forget(file);
        changed = true;
      }
      file = next;
    }
  }
  return changed;
}

void TDeskFolder::Seen(TFileEntry& entry) {
  if (entry.listing == listings_) return;  // a name given twice by one listing
  entry.listing = listings_;
  ++stamped_;
}

void TDeskFolder::Add(const std::string& name, TFileEntry entry) {
  if (built_) changedNames_.insert(name);
  if (entry.automatic) automaticBySerial_[entry.serial].insert(name);
  auto [file, added] = files_.insert_or_assign(name, std::move(entry));
  if (added) byName_.emplace(file->first, file);
}

TDeskFolder::TFiles::iterator TDeskFolder::Find(std::string_view name) {
  auto found = byName_.find(name);
  return found == byName_.end() ? files_.end() : found->second;
}

void TDeskFolder::Forget(TFiles::iterator file) {
  if (built_) changedNames_.insert(file->first);
  if (file->second.automatic) {
    auto found = automaticBySerial_.find(file->second.serial);
    if (found != automaticBySerial_.end()) {
      found->second.erase(file->first);
      if (found->second.empty()) automaticBySerial_.erase(found);
    }
  }
  byName_.erase(std::string_view(file->first));
  files_.erase(file);
}

void TDeskFolder::ReadAutomatic(const std::string& name, TFileEntry& entry) {
  ++filesRead_;
  TIgcFlight flight;
  TIgcError error;
  entry.readOk =
      ReadIgcFile(folder_ / name, rmFIRST_AND_LAST, flight, error) && !flight.fixes.empty();
  if (!entry.readOk) return;
  entry.spans = {{flight.fixes.front().time, flight.fixes.back().time}};
  entry.incomplete = flight.incomplete;
  // Read from its ends only, the last fix has a time of day but no day: it is taken to be on
  // the first fix's day or the next. That holds for the flight of the day downloaded the same
  // day. When the download came on a later day (a logger that kept several days, an old flight
  // downloaded late) the days are known only from the fixes between: their times are looked
  // at, not the fixes themselves.
  if (entry.transferTime / kDay_s <= entry.spans.front().first / kDay_s) return;
  std::string bytes, why;
  if (!ReadRegularFile(folder_ / name, kMaxIgcFileBytes, bytes, why)) return;  // the ends stand
  std::vector<TSpan> spans = DaySpans(bytes);
  if (spans.empty()) return;  // what the ends said stands
  entry.spans = std::move(spans);
}

void TDeskFolder::CheckSaved(const std::string& name, TFileEntry& entry,
                             const TTaskWindow& window) {
  if (entry.checked && entry.checkedReadable == window.readable &&
      entry.checkedFrom == window.from && entry.checkedTo == window.to &&
      entry.checkedMaxInterval_s == settings_.maxInterval_s && entry.routeVersion == route_.version)
    return;
  ++filesRead_;
  TIgcFlight flight;
  TIgcError error;
  entry.checked = true;
  entry.checkedReadable = window.readable;
  entry.checkedFrom = window.from;
  entry.checkedTo = window.to;
  entry.checkedMaxInterval_s = settings_.maxInterval_s;
  entry.routeVersion = route_.version;
  entry.route.reset();
  if (ReadIgcFile(folder_ / name, rmWHOLE, flight, error)) {
    entry.check = CheckFlight(flight, &window, CheckLimitsOf(settings_));
    if (route_.geometry) entry.route = CheckFlightRoute(flight, *route_.geometry);
    entry.readError.clear();
    entry.importedFrom.clear();
    if (!IsDeskRecorder(flight.recorder))
      entry.importedFrom =
          flight.recorder.empty() ? "(no A record)" : InstrumentName(flight.recorder);
  } else {
    entry.check = TFlightCheck{};
    entry.readError = error.Text();
    entry.importedFrom.clear();
  }
}

void TDeskFolder::CheckAutomaticRoute(const std::string& name, TFileEntry& entry) {
  if (entry.routeVersion == route_.version) return;
  ++filesRead_;
  entry.routeVersion = route_.version;
  entry.route.reset();
  TIgcFlight flight;
  TIgcError error;
  if (ReadIgcFile(folder_ / name, rmWHOLE, flight, error))
    entry.route = CheckFlightRoute(flight, *route_.geometry);
}

std::vector<std::string> TDeskFolder::TaskNumbers() const {
  std::vector<std::string> numbers;
  for (const TTaskList::Row& row : tasks_.rows) {
    if (IsBlank(row[0])) continue;
    if (std::find(numbers.begin(), numbers.end(), row[0]) == numbers.end())
      numbers.push_back(row[0]);
  }
  return numbers;
}

bool TDeskFolder::RouteOutdated(const std::string& task) const {
  return route_.version == 0 || route_.task != task ||
         !(Stamp(RouteFile(folder_, task)) == route_.stamp);
}

bool TDeskFolder::RouteChanged(const std::string& task) {
  const TListStamp stamp = Stamp(RouteFile(folder_, task));
  if (!listsChanged_ && route_.version > 0 && route_.task == task && route_.stamp == stamp)
    return false;
  route_.task = task;
  route_.stamp = stamp;
  route_.geometry.reset();
  route_.note.clear();
  ++route_.version;
  const TTaskWindow window = FindTaskWindow(tasks_, task);
  TRoute route;
  TRouteError error;
  switch (LoadRoute(folder_, task, window.readable ? std::optional(window.date) : std::nullopt,
                    route, error)) {
    case rlREAD:
      route_.geometry = std::make_shared<const TRouteGeometry>(std::move(route));
      break;
    case rlUNREADABLE:
      route_.note = (fs::path("routes") / (task + ".xctsk")).string() + ": " + error.Text();
      break;
    case rlNONE:
      break;
  }
  return true;
}

TTaskRegister TDeskFolder::Register(const std::string& task) {
  const bool routeChanged = RouteChanged(task);
  // More changed names than rows: building it all is no dearer.
  if (!built_ || listsChanged_ || routeChanged || built_->task != task ||
      changedNames_.size() > built_->reg.competitors.size()) {
    Build(task);
  } else if (!changedNames_.empty()) {
    std::set<size_t> rows;
    for (const std::string& name : changedNames_) RowsOf(name, rows);
    TTaskRegister& reg = built_->reg;
    const TTaskWindow& window = reg.window;
    const int32_t window_s =
        window.readable && window.to > window.from ? window.to - window.from : 0;
    for (size_t row : rows) Fill(reg.competitors[row], task, window, window_s);
    reg.counts = TRegisterCounts{};
    for (const TRegisterEntry& entry : reg.competitors) {
      Count(entry.state, reg.counts);
      CountRoute(entry, reg.counts);
    }
    Unlisted(reg);
  }
  changedNames_.clear();
  listsChanged_ = false;
  return built_->reg;
}

void TDeskFolder::RowsOf(const std::string& name, std::set<size_t>& rows) const {
  std::string serial;
  int32_t transferTime = 0;
  if (ParseAutomaticName(name, serial, transferTime)) {
    auto found = built_->rowsBySerial.find(serial);
    if (found != built_->rowsBySerial.end())
      rows.insert(found->second.begin(), found->second.end());
  }
  for (size_t length : built_->prefixLengths) {
    if (name.size() < length) break;
    auto found = built_->rowsByPrefix.find(name.substr(0, length));
    if (found != built_->rowsByPrefix.end())
      rows.insert(found->second.begin(), found->second.end());
  }
}

void TDeskFolder::Build(const std::string& task) {
  built_.emplace();
  built_->task = task;
  TTaskRegister& reg = built_->reg;
  reg.window = FindTaskWindow(tasks_, task);
  reg.listEncoding = loggers_.encoding;
  reg.routed = route_.geometry != nullptr;
  reg.routeNote = route_.note;
  const TTaskWindow& window = reg.window;
  const int32_t window_s = window.readable && window.to > window.from ? window.to - window.from : 0;

  // One competitor per id: the rows that give the same id are its loggers. A row without an
  // id is a competitor of its own.
  std::unordered_map<std::string, size_t> byId;
  for (const TLoggerList::Row& row : loggers_.rows) {
    if (IsBlank(row[0]) && IsBlank(row[1]) && IsBlank(row[2])) continue;
    auto found = IsBlank(row[1]) ? byId.end() : byId.find(row[1]);
    if (found == byId.end()) {
      if (!IsBlank(row[1])) byId.emplace(row[1], reg.competitors.size());
      TRegisterEntry entry;
      entry.serial = row[0];
      entry.id = row[1];
      entry.names = row[2];
      reg.competitors.push_back(std::move(entry));
      found = byId.end();
    }
    TRegisterEntry& entry =
        found == byId.end() ? reg.competitors.back() : reg.competitors[found->second];
    if (std::find(entry.serials.begin(), entry.serials.end(), row[0]) == entry.serials.end())
      entry.serials.push_back(row[0]);
  }
  // Every competitor of competitors.tsv counts too, those without a logger of this desk (they
  // fly a vario) after the loggers' rows; its names are the competitor's own where both lists
  // hold the id.
  for (const TCompetitorList::Row& row : competitors_.rows) {
    const std::string& id = row[TCompetitorList::ccID];
    if (IsPlaceholderId(id)) continue;
    const auto known =
        std::find_if(reg.competitors.begin(), reg.competitors.end(),
                     [&](const TRegisterEntry& e) { return SameCompetitorId(e.id, id); });
    if (known != reg.competitors.end()) {
      if (!IsBlank(row[TCompetitorList::ccNAMES])) known->names = row[TCompetitorList::ccNAMES];
      continue;
    }
    TRegisterEntry entry;
    entry.id = id;
    entry.names = row[TCompetitorList::ccNAMES];
    byId.emplace(id, reg.competitors.size());
    reg.competitors.push_back(std::move(entry));
  }

  for (size_t row = 0; row < reg.competitors.size(); ++row) {
    TRegisterEntry& entry = reg.competitors[row];
    for (const std::string& serial : entry.serials)
      built_->rowsBySerial[AutomaticNameSerial(serial)].push_back(row);
    const std::string prefix = SavedNamePrefix(entry.id, task);
    built_->prefixLengths.insert(prefix.size());
    built_->rowsByPrefix[prefix].push_back(row);
    Fill(entry, task, window, window_s);
    Count(entry.state, reg.counts);
    CountRoute(entry, reg.counts);
  }
  Unlisted(reg);
}

void TDeskFolder::Fill(TRegisterEntry& entry, const std::string& task, const TTaskWindow& window,
                       int32_t window_s) {
  entry.state = csMISSING;
  entry.saved.clear();
  entry.automatic.clear();
  entry.flights.clear();
  entry.otherAutomatic.clear();
  entry.incomplete.reset();
  entry.check = TFlightCheck{};
  entry.readError.clear();
  entry.importedFrom.clear();
  entry.route.reset();
  entry.routeFile.clear();
  // Its loggers' automatic files, in the order of their downloads.
  std::vector<std::pair<int32_t, TFlightCover>> touching;
  for (const std::string& serial : entry.serials) {
    auto found = automaticBySerial_.find(AutomaticNameSerial(serial));
    if (found == automaticBySerial_.end()) continue;
    for (const std::string& name : found->second) {
      const TFileEntry& file = files_.at(name);
      TFlightCover cover;
      cover.file = name;
      cover.serial = serial;
      cover.window_s = window_s;
      bool touches = false;
      for (const TSpan& span : file.readOk ? file.spans : std::vector<TSpan>{}) {
        if (!window.Touches(span.first, span.second)) continue;
        cover.first = touches ? std::min(cover.first, span.first) : span.first;
        cover.last = touches ? std::max(cover.last, span.second) : span.second;
        touches = true;
        if (window_s > 0)
          cover.covered_s +=
              std::max(0, std::min(span.second, window.to) - std::max(span.first, window.from));
      }
      if (touches) {
        touching.emplace_back(file.transferTime, std::move(cover));
      } else {
        entry.otherAutomatic.push_back(name);
      }
    }
  }
  std::stable_sort(touching.begin(), touching.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.file < b.second.file;
  });
  bool whole = false;
  for (auto& flight : touching) {
    const TFileEntry& file = files_.at(flight.second.file);
    if (!file.incomplete) whole = true;
    entry.incomplete = file.incomplete;  // the newest one's
    entry.automatic.push_back(flight.second.file);
    entry.flights.push_back(std::move(flight.second));
  }
  std::sort(entry.otherAutomatic.begin(), entry.otherAutomatic.end());

  // Saved versions: the prefix, one version character, then the names or the extension.
  const std::string prefix = SavedNamePrefix(entry.id, task);
  std::vector<std::pair<char, std::string>> versions;
  for (auto file = files_.lower_bound(prefix);
       file != files_.end() && file->first.compare(0, prefix.size(), prefix) == 0; ++file) {
    if (file->second.automatic || !IsSavedVersion(file->first, prefix)) continue;
    versions.emplace_back(file->first[prefix.size()], file->first);
  }
  std::sort(versions.begin(), versions.end());
  for (const auto& version : versions) entry.saved.push_back(version.second);

  if (!entry.saved.empty()) {
    entry.state = csSAVED;
    ChooseCounted(entry, prefix, window);
    TFileEntry& counted = files_.at(entry.counted);
    CheckSaved(entry.counted, counted, window);
    entry.check = counted.check;
    entry.readError = counted.readError;
    entry.importedFrom = counted.importedFrom;
    entry.route = counted.route;
    if (entry.route) entry.routeFile = entry.counted;
  } else if (whole) {
    entry.state = csDOWNLOADED;
    // The pilot still at the desk: the newest whole download against the route.
    if (route_.geometry) {
      for (auto name = entry.automatic.rbegin(); name != entry.automatic.rend(); ++name) {
        TFileEntry& file = files_.at(*name);
        if (file.incomplete) continue;
        CheckAutomaticRoute(*name, file);
        entry.route = file.route;
        if (entry.route) entry.routeFile = *name;
        break;
      }
    }
  } else if (!entry.automatic.empty()) {
    entry.state = csINCOMPLETE;
  }
}

void TDeskFolder::ChooseCounted(TRegisterEntry& entry, const std::string& prefix,
                                const TTaskWindow& window) {
  entry.counted = entry.saved.back();
  entry.countedWhy.clear();
  if (entry.saved.size() == 1) return;
  // Chosen again only when a version or the window changed: the versions are read whole.
  std::string from = std::to_string(window.from) + " " + std::to_string(window.to);
  for (const std::string& name : entry.saved) {
    const TFileEntry& file = files_.at(name);
    from += "\n" + name + " " + std::to_string(file.size) + " " + std::to_string(file.modified);
  }
  auto cached = counted_.find(prefix);
  if (cached != counted_.end() && cached->second.from == from) {
    entry.counted = cached->second.counted;
    entry.countedWhy = cached->second.why;
    return;
  }
  // The newest counts unless it falls short of an older one; then that one, unless it falls
  // short of one older still. A cut V2 never counts over a whole V1.
  // Only a copy imported falls short so: a part of its flight the desk saved was the
  // official's choice of fixes.
  std::vector<std::vector<TIgcFix>> fixes(entry.saved.size());
  std::vector<bool> read(entry.saved.size(), false), imported(entry.saved.size(), false);
  for (size_t i = 0; i < entry.saved.size(); ++i) {
    TIgcFlight flight;
    TIgcError error;
    ++filesRead_;
    read[i] = ReadIgcFile(folder_ / entry.saved[i], rmWHOLE, flight, error);
    imported[i] = read[i] && !IsDeskRecorder(flight.recorder);
    fixes[i] = std::move(flight.fixes);
  }
  size_t counted = entry.saved.size() - 1;
  std::string why = "the newest of " + std::to_string(entry.saved.size()) + " versions";
  for (size_t older = counted; older-- > 0;) {
    std::string shortBy;
    if (!read[older] || !imported[counted] ||
        !IsShorterCopy(fixes[counted], fixes[older], window, shortBy))
      continue;
    why = entry.saved[counted] + " is a shorter copy of it: " + shortBy;
    counted = older;
  }
  entry.counted = entry.saved[counted];
  entry.countedWhy = why;
  counted_[prefix] = {std::move(from), entry.counted, entry.countedWhy};
}

void TDeskFolder::Unlisted(TTaskRegister& reg) const {
  const TTaskWindow& window = reg.window;
  // Loggers not in the list, in the order of their first file touching the window.
  std::vector<std::pair<std::string, TUnlistedLogger>> unlisted;
  for (const auto& [serial, names] : automaticBySerial_) {
    if (built_->rowsBySerial.count(serial)) continue;
    TUnlistedLogger logger;
    logger.serial = serial;
    for (const std::string& name : names) {
      const TFileEntry& file = files_.at(name);
      if (!file.readOk) continue;
      for (const TSpan& span : file.spans) {
        if (!window.Touches(span.first, span.second)) continue;
        logger.automatic.push_back(name);
        break;
      }
    }
    if (logger.automatic.empty()) continue;
    std::string first = logger.automatic.front();
    unlisted.emplace_back(std::move(first), std::move(logger));
  }
  std::sort(unlisted.begin(), unlisted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  reg.unlisted.clear();
  for (auto& logger : unlisted) reg.unlisted.push_back(std::move(logger.second));
}
