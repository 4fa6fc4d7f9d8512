#include "desk/Register.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "logdata/IgcFileNames.h"
#include "types/Gpstime.h"

const char* const kCompetitorStateNames[csCOUNT] = {"missing", "incomplete", "downloaded",
                                                            "saved"};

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
bool IsIgcName(const std::string& name) {
  if (name.size() < 5 || name[0] == '.') return false;
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".igc";
}

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Version characters run 1 to 9, then A to Z: their byte order is their order.
bool IsVersion(char c) {
  return (c >= '1' && c <= '9') || (c >= 'A' && c <= 'Z');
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

std::string CountsText(const TTaskRegister& reg) {
  return "Task " + reg.window.task + ": " + std::to_string(reg.counts.saved) + " saved, " +
         std::to_string(reg.counts.downloaded) + " downloaded, " +
         (reg.counts.incomplete > 0 ? std::to_string(reg.counts.incomplete) + " incomplete, "
                                    : std::string()) +
         std::to_string(reg.counts.missing) + " missing";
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
  std::vector<std::string> notes;

  // The lists, reloaded when they changed. A missing list reads as an empty one.
  const TListStamp loggers = Stamp(folder_ / TLoggerList::kFileName);
  const TListStamp tasks = Stamp(folder_ / TTaskList::kFileName);
  if (changed || !(loggers == loggersStamp_) || !(tasks == tasksStamp_)) {
    listNotes_.clear();
    auto note = [this](const std::string& text) { listNotes_.push_back(text); };
    loggers_.LoadLoggers(note, folder_ / TLoggerList::kFileName);
    tasks_.LoadTasks(note, folder_ / TTaskList::kFileName);
    loggersStamp_ = loggers;
    tasksStamp_ = tasks;
    changed = true;
  }
  notes = listNotes_;

  // The IGC files: new and changed ones read, vanished ones forgotten.
  std::unordered_set<std::string> seen;
  std::error_code ec;
  fs::directory_iterator it(folder_, ec);
  if (ec) notes.push_back("The folder " + folder_.string() + " cannot be read");
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!IsIgcName(name)) continue;
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    const uintmax_t size = it->file_size(fileError);
    if (fileError) continue;  // gone since the listing
    const fs::file_time_type modified = it->last_write_time(fileError);
    if (fileError) continue;
    seen.insert(name);
    auto found = files_.find(name);
    if (found != files_.end() && found->second.size == size && found->second.modified == modified)
      continue;
    TFileEntry entry;
    entry.size = size;
    entry.modified = modified;
    entry.automatic = ParseAutomaticName(name, entry.serial, entry.transferTime);
    if (entry.automatic) ReadAutomatic(name, entry);
    files_[name] = std::move(entry);
    changed = true;
  }
  if (!ec) {
    for (auto file = files_.begin(); file != files_.end();) {
      if (seen.count(file->first) == 0) {
        file = files_.erase(file);
        changed = true;
      } else {
        ++file;
      }
    }
  }
  if (notes != notes_) changed = true;
  notes_ = std::move(notes);
  return changed;
}

void TDeskFolder::ReadAutomatic(const std::string& name, TFileEntry& entry) {
  ++filesRead_;
  TIgcFlight flight;
  TIgcError error;
  entry.readOk =
      ReadIgcFile(folder_ / name, rmFIRST_AND_LAST, flight, error) && !flight.fixes.empty();
  if (!entry.readOk) return;
  entry.first = flight.fixes.front().time;
  entry.last = flight.fixes.back().time;
  entry.incomplete = flight.incomplete;
  // Read from its ends only, the last fix has a time of day but no day: it is taken to be on
  // the first fix's day or the next. That holds for the flight of the day downloaded the same
  // day; when the download came on a later day (a logger that kept several days, a flight over
  // midnight, an old flight downloaded late) the days are known only from the fixes between,
  // and the whole file is read.
  if (entry.transferTime / kDay_s > entry.first / kDay_s &&
      ReadIgcFile(folder_ / name, rmWHOLE, flight, error) && !flight.fixes.empty()) {
    entry.last = flight.fixes.back().time;
  }
}

void TDeskFolder::CheckSaved(const std::string& name, TFileEntry& entry,
                             const TTaskWindow& window) {
  if (entry.checked && entry.checkedReadable == window.readable &&
      entry.checkedFrom == window.from && entry.checkedTo == window.to)
    return;
  ++filesRead_;
  TIgcFlight flight;
  TIgcError error;
  entry.checked = true;
  entry.checkedReadable = window.readable;
  entry.checkedFrom = window.from;
  entry.checkedTo = window.to;
  if (ReadIgcFile(folder_ / name, rmWHOLE, flight, error)) {
    entry.check = CheckFlight(flight, &window);
    entry.readError.clear();
  } else {
    entry.check = TFlightCheck{};
    entry.readError = error.Text();
  }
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

TTaskRegister TDeskFolder::Register(const std::string& task) {
  TTaskRegister reg;
  reg.window = FindTaskWindow(tasks_, task);
  reg.listEncoding = loggers_.encoding;
  const TTaskWindow& window = reg.window;

  // The automatic files that touch the window, by the serial part of their names.
  std::unordered_map<std::string, std::vector<const std::string*>> automatic;
  std::vector<std::string> serialOrder;
  for (const auto& [name, entry] : files_) {
    if (!entry.automatic || !entry.readOk || !window.Touches(entry.first, entry.last)) continue;
    auto& names = automatic[entry.serial];
    if (names.empty()) serialOrder.push_back(entry.serial);
    names.push_back(&name);
  }

  std::unordered_set<std::string> listed;
  for (const TLoggerList::Row& row : loggers_.rows) {
    if (IsBlank(row[0]) && IsBlank(row[1]) && IsBlank(row[2])) continue;
    TRegisterEntry entry;
    entry.serial = row[0];
    entry.id = row[1];
    entry.names = row[2];
    const std::string serial = AutomaticNameSerial(row[0]);
    listed.insert(serial);
    bool whole = false;
    if (auto found = automatic.find(serial); found != automatic.end()) {
      for (const std::string* name : found->second) {
        entry.automatic.push_back(*name);
        const TFileEntry& file = files_.at(*name);
        if (!file.incomplete) whole = true;
        entry.incomplete = file.incomplete;
      }
    }

    // Saved versions: the prefix, one version character, then the names or the extension.
    const std::string prefix = SavedNamePrefix(row[1], task);
    std::vector<std::pair<char, std::string>> versions;
    for (auto file = files_.lower_bound(prefix);
         file != files_.end() && file->first.compare(0, prefix.size(), prefix) == 0; ++file) {
      const std::string& name = file->first;
      if (file->second.automatic || name.size() < prefix.size() + 5) continue;
      const char version = name[prefix.size()];
      const std::string rest = name.substr(prefix.size() + 1);
      if (!IsVersion(version) || (rest != ".igc" && rest[0] != '_')) continue;
      versions.emplace_back(version, name);
    }
    std::sort(versions.begin(), versions.end());
    for (const auto& version : versions) entry.saved.push_back(version.second);

    if (!entry.saved.empty()) {
      entry.state = csSAVED;
      TFileEntry& newest = files_.at(entry.saved.back());
      CheckSaved(entry.saved.back(), newest, window);
      entry.check = newest.check;
      entry.readError = newest.readError;
      ++reg.counts.saved;
    } else if (whole) {
      entry.state = csDOWNLOADED;
      ++reg.counts.downloaded;
    } else if (!entry.automatic.empty()) {
      entry.state = csINCOMPLETE;
      ++reg.counts.incomplete;
    } else {
      ++reg.counts.missing;
    }
    reg.competitors.push_back(std::move(entry));
  }

  for (const std::string& serial : serialOrder) {
    if (listed.count(serial)) continue;
    TUnlistedLogger logger;
    logger.serial = serial;
    for (const std::string* name : automatic[serial]) logger.automatic.push_back(*name);
    reg.unlisted.push_back(std::move(logger));
  }
  return reg;
}
