/*
 * Finds IGC files that are ready to be taken and moves them out of the way afterwards. InboxFiles
 * lists the inbox with sizes and times; TInboxSettle::Look compares that list with its previous
 * look, adds what the inotify watch reported and returns the files that count as whole.
 * StillAsSeen tells whether one has changed since, and FileAway renames it into the done or
 * refused folder. Where WatchInbox gives null, settling rests on unchanged looks. Separately,
 * TSecurityRecords gathers which recorders sign their files, and the mount table and a bounded
 * search serve flights on drives.
 */
#include "desk/Inbox.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <system_error>

#include "types/RegularFile.h"
#include "types/Trim.h"
#include "types/WholeFile.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace fs = std::filesystem;

namespace {

// How many "name-N" a folder of filed files is searched for a free name.
constexpr int kMostSameNames = 10000;

bool EndsWith(const std::string& text, const std::string& ending) {
  // The size test has to come first: with a text shorter than the ending the subtraction would
  // wrap round to a huge position and compare would throw.
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string Lower(std::string text) {
  // Names may hold bytes above 127; tolower of a negative char is undefined, hence the cast to
  // unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A file a copy is still writing, under a name of its own (a browser's, a file manager's,
// an editor's), or a hidden one.
bool IsPartialName(const std::string& name) {
  const std::string lower = Lower(name);
  return lower.empty() || lower.front() == '.' || EndsWith(lower, ".part") ||
         EndsWith(lower, ".crdownload") || EndsWith(lower, ".tmp") || EndsWith(lower, "~");
}

bool Taken(const fs::path& path) {
  std::error_code ec;
  // A dangling link takes the name too.
  return fs::exists(fs::symlink_status(path, ec));
}

// `name`, or "stem-N.ext" for the first N from 2 on that is free in `folder` (with its
// reason file beside it when `withReason`).
std::optional<fs::path> FreeName(const fs::path& folder, const fs::path& name, bool withReason) {
  const std::string stem = name.stem().string(), ext = name.extension().string();
  // N runs to kMostSameNames, so a second "a.igc" becomes "a-2.igc" and a third "a-3.igc". A
  // candidate whose reason name is taken is passed over too, so that flight and reason always
  // share one N.
  for (int n = 1; n <= kMostSameNames; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? name.string() : stem + "-" + std::to_string(n) + ext);
    if (Taken(candidate)) continue;
    if (withReason && Taken(candidate.string() + kInboxReasonEnding)) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Returns "" when the inbox may be used, and also when it does not exist; otherwise the text to
// show. symlink_status looks at the name itself, so a link is recognised before anything behind it
// is touched.
std::string InboxRefusal(const fs::path& inbox) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(inbox, ec);
  if (ec || !fs::exists(status)) return "";
  const std::string advice =
      ": the desk does not follow it and takes no file from it; make inbox/ a folder of the "
      "working folder";
  if (fs::is_symlink(status)) {
    const fs::path target = fs::read_symlink(inbox, ec);
    return "inbox/ is a symbolic link" + (ec ? std::string() : " to " + target.string()) + advice;
  }
  if (!fs::is_directory(status)) return "inbox/ is no folder" + advice;
#ifndef _WIN32
  struct stat own {
  }, parent{};
  // A folder on the same file system as its parent has the same device number; a differing one
  // means something is mounted there. When either lstat fails nothing is concluded and the inbox
  // passes.
  if (::lstat(inbox.c_str(), &own) == 0 && ::lstat((inbox / "..").c_str(), &parent) == 0 &&
      own.st_dev != parent.st_dev)
    return "inbox/ is the mount of another file system" + advice;
#endif
  return "";
}

bool IsIgcName(const std::string& name) {
  return EndsWith(Lower(name), ".igc");
}

// An empty file, or one that cannot be opened, counts as ended; a failed read of its last byte
// does not. Look uses the answer to choose the shorter or the longer wait.
bool LastLineEnds(const fs::path& file) {
  TRegularFile in;
  std::string last;
  if (!in.Open(file, UINT64_MAX) || in.Size() == 0) return true;
  return in.ReadAt(in.Size() - 1, 1, last) && last == "\n";
}

// A folder that cannot be opened gives an empty list, and an error midway ends the list with what
// was found so far. `others` receives names that are no regular IGC file (folders and links among
// them), but not partial names or the desk's own two folders.
std::vector<TInboxEntry> InboxFiles(const fs::path& inbox, std::vector<std::string>* others) {
  std::vector<TInboxEntry> files;
  if (others) others->clear();
  std::error_code ec;
  for (fs::directory_iterator it(inbox, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (IsPartialName(name) || name == kInboxDoneName || name == kInboxRefusedName) continue;
    std::error_code statError;
    // Looked at as it is, not through a link: a link's target is no file of the inbox.
    const fs::file_status status = it->symlink_status(statError);
    // The file may vanish between the listing and any of these calls; it is then left out rather
    // than reported, and a later listing shows it if it returns.
    if (statError) continue;
    if (!fs::is_regular_file(status) || !IsIgcName(name)) {
      if (others) others->push_back(name);
      continue;
    }
    TInboxEntry entry;
    entry.file = path;
    entry.size_bytes = it->file_size(statError);
    if (statError) continue;
    entry.written = it->last_write_time(statError);
    if (statError) continue;
    files.push_back(entry);
  }
  // Directory order is unspecified; sorting by path makes the result the same for the same files.
  std::sort(files.begin(), files.end(),
            [](const TInboxEntry& a, const TInboxEntry& b) { return a.file < b.file; });
  if (others) std::sort(others->begin(), others->end());
  return files;
}

#ifdef __linux__
namespace {

// inotify on the inbox folder: written (created, modified) and closed after writing or moved
// in. The folder's own link is not followed.
class TInotifyWatch : public TInboxWatch {
 public:
  // Takes over the descriptor, which the destructor closes. It must be non-blocking, as Take reads
  // until nothing is left.
  explicit TInotifyWatch(int fd) : fd_(fd) {}
  ~TInotifyWatch() override { ::close(fd_); }
  bool Take(std::vector<TInboxEvent>& events) override {
    events.clear();
    bool whole = true;
    // The kernel packs event structures into this buffer, so it needs their alignment to be read
    // through a cast pointer.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;  // EAGAIN: nothing more
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        // Records vary in length: a fixed head, then `len` bytes of name padded with zeros. With a
        // head of 16 bytes and "a.igc" padded to 16, the next record begins 32 bytes on. The name
        // is read up to its first zero.
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        // Tested before the length, because the overflow event carries no name. A false result
        // means events were dropped, which Look is told through `lost`.
        if (event->mask & IN_Q_OVERFLOW) whole = false;
        if (event->len == 0) continue;
        const bool closed = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0;
        if (closed || (event->mask & (IN_CREATE | IN_MODIFY)))
          events.push_back({std::string(event->name), closed});
      }
    }
    return whole;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<TInboxWatch> WatchInbox(const fs::path& inbox) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  // IN_DONT_FOLLOW and IN_ONLYDIR make this fail for a link or a plain file. The descriptor is
  // closed by hand here, as no TInotifyWatch owns it yet.
  if (::inotify_add_watch(
          fd, inbox.c_str(),
          IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DONT_FOLLOW | IN_ONLYDIR) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TInotifyWatch>(fd);
}
#else
std::unique_ptr<TInboxWatch> WatchInbox(const fs::path&) {
  return nullptr;
}
#endif

std::vector<TInboxEntry> TInboxSettle::Look(const std::vector<TInboxEntry>& now,
                                            const std::vector<TInboxEvent>* events, bool lost) {
  // The last word of the watch on each name since the last look.
  std::map<std::string, TWritten> said;
  if (events) {
    // Later events overwrite earlier ones: created, modified, closed ends as closed, while closed
    // and then modified ends as still writing. A word on a name that `now` does not list is
    // forgotten after this look.
    for (const TInboxEvent& event : *events) said[event.name] = event.closed ? wrCLOSED : wrWRITING;
  }
  std::map<fs::path, TSeen> next;
  std::vector<TInboxEntry> ready;
  for (const TInboxEntry& entry : now) {
    TSeen seen;
    seen.entry = entry;
    seen.looks = 1;
    // The watch's word outlives a change of the file, but the count of looks and the taken mark do
    // not: a changed file starts again at one look and can be handed out a second time.
    if (const auto before = seen_.find(entry.file); before != seen_.end()) {
      seen.written = before->second.written;
      if (before->second.entry == entry) {
        seen.looks = before->second.looks + 1;
        seen.taken = before->second.taken;
      }
    }
    // With events lost, an earlier "writing" might wait for a close that was already dropped, so
    // the state falls back to counting looks. Words that did arrive in this round still apply,
    // which is why they are set afterwards.
    if (lost) seen.written = wrUNKNOWN;
    if (const auto word = said.find(entry.file.filename().string()); word != said.end())
      seen.written = word->second;
    // Seen written: whole once closed, however long it stood still before. Else by the time
    // it stood still, longer when its last line does not end.
    const bool whole =
        seen.written == wrCLOSED || (seen.written == wrUNKNOWN && seen.looks >= looks_ &&
                                     (seen.looks >= looksMidLine_ || LastLineEnds(entry.file)));
    if (!seen.taken && whole) {
      seen.taken = true;
      ready.push_back(entry);
    }
    next[entry.file] = seen;
  }
  // Replacing the whole map drops files that are gone, so the same name appearing later starts
  // afresh.
  seen_ = std::move(next);
  return ready;
}

namespace {

// The maker codes of the recorders with an IGC approval (each signs its files). The makers
// whose codes begin with X are not approved: their files may have a G record or none (of the
// real flights beside the project, 43 files of one vario make "XGD000" have none, the same
// make with its unit's serial in the A record always has one).
constexpr std::string_view kApprovedMakers[] = {
    "ACT", "CAM", "CNI", "DSX", "EWA", "FIL", "FLA", "FLY", "GCS", "IMI", "LGS", "LXN",
    "LXV", "NAV", "NKL", "NTE", "PES", "PFE", "PRT", "SCH", "SDI", "TRI", "WES", "ZAN"};

// How much of a file's ends is read for its A and G records.
constexpr size_t kEndBytes = 512;

}  // namespace

// Compares the first three characters, case included; a shorter or empty recorder matches nothing.
bool IsApprovedMaker(std::string_view recorder) {
  const std::string_view maker = recorder.substr(0, 3);
  return std::find(std::begin(kApprovedMakers), std::end(kApprovedMakers), maker) !=
         std::end(kApprovedMakers);
}

// The key is the whole trimmed A record, not its first six characters. Expected trims the same
// way, or its lookup would miss. A later file without a security record does not remove a
// recorder.
void TSecurityRecords::Learn(std::string_view recorder, bool security) {
  recorder = TrimControls(recorder);
  if (security && !recorder.empty()) signing_.emplace(recorder);
}

void TSecurityRecords::LearnFolder(const fs::path& folder, size_t maxFiles) {
  std::error_code ec;
  size_t looked = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code statError;
    if (!IsIgcName(name) || IsPartialName(name) || !it->is_regular_file(statError)) continue;
    // Counts IGC files, not other entries, and before opening them, so unreadable ones use up the
    // limit too.
    if (++looked > maxFiles) break;
    TRegularFile in;
    std::string head, tail;
    if (!in.Open(it->path(), UINT64_MAX) || !in.ReadAt(0, kEndBytes, head)) continue;
    // In a file of 2000 bytes the tail starts at 1488; up to 512 bytes it starts at 0 and overlaps
    // the head.
    const uint64_t from = in.Size() > kEndBytes ? in.Size() - kEndBytes : 0;
    if (!in.ReadAt(from, kEndBytes, tail)) continue;
    if (!head.starts_with('A')) continue;
    // For "AFLAB9D\r\n" the newline is at 8, so 7 characters from position 1 give "FLAB9D\r",
    // which Learn trims. Without a newline the count stays huge and substr takes the rest of the
    // head.
    const std::string_view first = std::string_view(head).substr(1, head.find('\n') - 1);
    Learn(first, tail.starts_with('G') || tail.find("\nG") != std::string::npos);
  }
}

// True for an approved maker, or for a recorder already seen with a security record, whatever its
// maker.
bool TSecurityRecords::Expected(std::string_view recorder) const {
  recorder = TrimControls(recorder);
  return IsApprovedMaker(recorder) || signing_.count(recorder) > 0;
}

// A file that is gone or cannot be looked at counts as changed.
bool StillAsSeen(const TInboxEntry& entry) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(entry.file, ec);
  if (ec || size != entry.size_bytes) return false;
  const fs::file_time_type written = fs::last_write_time(entry.file, ec);
  return !ec && written == entry.written;
}

TFiledAway FileAway(const fs::path& inbox, const fs::path& file, bool refused,
                    const std::string& reason) {
  TFiledAway away;
  const fs::path folder = inbox / (refused ? kInboxRefusedName : kInboxDoneName);
  std::error_code ec;
  // Nothing is moved through a link out of the inbox.
  if (fs::is_symlink(fs::symlink_status(folder, ec))) {
    away.error = folder.string() + " is a symbolic link: nothing is moved through it";
    return away;
  }
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    away.error = folder.string() + " cannot be made: " +
                 (ec ? ec.message() : std::string("a file of that name is in the way"));
    return away;
  }
  // rename replaces an existing file on POSIX systems, so a free name is chosen first; an earlier
  // flight of the same name is kept.
  const std::optional<fs::path> target = FreeName(folder, file.filename(), refused);
  if (!target) {
    away.error = "no free name for " + file.filename().string() + " in " + folder.string();
    return away;
  }
  // The reason is written before the move: if it fails, the flight stays in the inbox and can be
  // tried again, instead of lying among the refused without a word why.
  if (refused) {
    away.reasonFile = target->string() + kInboxReasonEnding;
    TWholeFile text;
    const bool written = text.Open(away.reasonFile.string(), TWholeFile::wfCREATE) &&
                         text.Write(reason) && text.Close();
    if (!written) {
      away.error = away.reasonFile.string() + " cannot be written: " + text.ErrorText();
      text.Drop();
      away.reasonFile.clear();
      return away;
    }
  }
  fs::rename(file, *target, ec);
  if (ec) {
    // The message is put together before the remove below, which overwrites `ec`. The reason file
    // goes because its flight did not follow it.
    away.error = file.string() + " cannot be moved to " + folder.string() + ": " + ec.message();
    if (!away.reasonFile.empty()) fs::remove(away.reasonFile, ec);
    away.reasonFile.clear();
    return away;
  }
  away.ok = true;
  away.file = *target;
  return away;
}

std::vector<TMount> ParseMountInfo(std::string_view text) {
  std::vector<TMount> mounts;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": the mount's id,
    // its parent's, the device, the root within it, then where it is mounted.
    std::vector<std::string_view> fields;
    // Stops at the fifth field, the mount point; empty pieces from doubled blanks are skipped.
    // Splitting at blanks works because the kernel writes a blank within a path as an octal
    // escape.
    while (!line.empty() && fields.size() < 5) {
      const size_t blank = line.find(' ');
      if (blank != 0) fields.push_back(line.substr(0, blank));
      line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    }
    if (fields.size() < 5 || fields[4].empty() || fields[4].front() != '/') continue;
    TMount mount;
    mount.id = std::string(fields[0]);
    const std::string_view path = fields[4];
    for (size_t i = 0; i < path.size(); ++i) {
      const auto octal = [](char c) { return c >= '0' && c <= '7'; };
      // "\040" gives 0*64 + 4*8 + 0 = 32, a blank, so "/media/USB\040DISK" becomes "/media/USB
      // DISK". A backslash without three octal digits after it is kept as it is.
      if (path[i] == '\\' && i + 3 < path.size() && octal(path[i + 1]) && octal(path[i + 2]) &&
          octal(path[i + 3])) {
        mount.path += static_cast<char>((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 +
                                        (path[i + 3] - '0'));
        i += 3;
      } else {
        mount.path += path[i];
      }
    }
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<TMount> SystemMounts() {
#ifdef __linux__
  std::string text, why;
  // A table that cannot be read gives no mounts, the same answer as on other systems. The mounts
  // hold copies of their strings, so they outlive `text`.
  if (!ReadRegularFile("/proc/self/mountinfo", 4 * 1024 * 1024, text, why)) return {};
  return ParseMountInfo(text);
#else
  return {};
#endif
}

std::vector<TDriveFlight> FindDriveFlights(const fs::path& root, int maxDepth, size_t maxEntries) {
  std::vector<TDriveFlight> flights;
  std::error_code ec;
  size_t looked = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Every entry counts towards the limit, folders and other files included, which bounds the
    // time spent on a large drive. What was found until then is still returned.
    if (++looked > maxEntries) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code statError;
    const bool folder = it->is_directory(statError) && !it->is_symlink(statError);
    if (folder) {
      // Entries directly in `root` have depth 0. With maxDepth 2, root/a/b/x.igc is found but a
      // folder root/a/b/c is not entered. The call must come before the loop's increment, which is
      // what descends.
      if ((!name.empty() && name.front() == '.') || it.depth() >= maxDepth)
        it.disable_recursion_pending();
      continue;
    }
    // front() is valid here, since a name that ends in ".igc" is not empty.
    if (!EndsWith(Lower(name), ".igc") || name.front() == '.') continue;
    if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
    TDriveFlight flight;
    flight.file = path;
    TIgcFlight igc;
    TIgcError error;
    // An unreadable flight is listed all the same, with the reader's error in place of date and
    // pilot.
    flight.readable = ReadIgcFile(path, rmFIRST_AND_LAST, igc, error);
    if (flight.readable) {
      flight.date = igc.date;
      flight.pilot = igc.pilot;
    } else {
      flight.readError = error.Text();
    }
    flights.push_back(std::move(flight));
  }
  std::sort(flights.begin(), flights.end(),
            [](const TDriveFlight& a, const TDriveFlight& b) { return a.file < b.file; });
  return flights;
}
