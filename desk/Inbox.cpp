/*
 * Takes inbox files from first sight to their filed place, and lists the flights on a drive.
 * InboxFiles snapshots the folder, and TInboxSettle::Look compares each snapshot with the one
 * before to hand out the files that have stopped changing. StillAsSeen checks such an entry
 * against the disk again, and FileAway moves the file into a subfolder under a free name.
 * FindDriveFlights is separate: it walks a volume within limits and reads each flight it finds.
 * File system errors come back as skipped entries or error texts through error codes.
 */
#include "desk/Inbox.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "types/WholeFile.h"

namespace fs = std::filesystem;

namespace {

// How many "name-N" a folder of filed files is searched for a free name.
constexpr int kMostSameNames = 10000;

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so a byte above 127 must pass through
  // unsigned char first.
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
  // Only the last ending is split off, so a second "a.b.igc" becomes "a.b-2.igc" and keeps its
  // type.
  const std::string stem = name.stem().string(), ext = name.extension().string();
  for (int n = 1; n <= kMostSameNames; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? name.string() : stem + "-" + std::to_string(n) + ext);
    if (Taken(candidate)) continue;
    // A reason left behind without its flight blocks the name too: with only "a.igc.txt" there, a
    // refused "a.igc" becomes "a-2.igc".
    if (withReason && Taken(candidate.string() + kInboxReasonEnding)) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::vector<TInboxEntry> InboxFiles(const fs::path& inbox) {
  std::vector<TInboxEntry> files;
  std::error_code ec;
  // A missing or unreadable inbox sets ec and gives an empty list; an error midway keeps the
  // entries found so far.
  for (fs::directory_iterator it(inbox, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (IsPartialName(path.filename().string())) continue;
    // Kept apart from ec, which the loop tests: a file that vanishes between listing and asking
    // skips itself and does not end the scan.
    std::error_code statError;
    if (!it->is_regular_file(statError) || statError) continue;
    TInboxEntry entry;
    entry.file = path;
    entry.size_bytes = it->file_size(statError);
    if (statError) continue;
    entry.written = it->last_write_time(statError);
    if (statError) continue;
    files.push_back(entry);
  }
  std::sort(files.begin(), files.end(),
            [](const TInboxEntry& a, const TInboxEntry& b) { return a.file < b.file; });
  return files;
}

std::vector<TInboxEntry> TInboxSettle::Look(const std::vector<TInboxEntry>& now) {
  // Built afresh from this look alone, so a file that is gone, even for one look, starts counting
  // from 1 when it returns.
  std::map<fs::path, TSeen> next;
  std::vector<TInboxEntry> ready;
  for (const TInboxEntry& entry : now) {
    TSeen seen;
    seen.entry = entry;
    seen.looks = 1;
    // With looks_ at 2, a new file counts 1, unchanged at the next look it counts 2 and is handed
    // out, and after that the carried taken flag holds it back. A change of size or time resets
    // both.
    if (const auto before = seen_.find(entry.file);
        before != seen_.end() && before->second.entry == entry) {
      seen.looks = before->second.looks + 1;
      seen.taken = before->second.taken;
    }
    if (!seen.taken && seen.looks >= looks_) {
      seen.taken = true;
      ready.push_back(entry);
    }
    next[entry.file] = seen;
  }
  seen_ = std::move(next);
  return ready;
}

bool StillAsSeen(const TInboxEntry& entry) {
  std::error_code ec;
  // A file that is gone or cannot be asked sets ec and counts as changed.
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
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    away.error = folder.string() + " cannot be made: " +
                 (ec ? ec.message() : std::string("a file of that name is in the way"));
    return away;
  }
  const std::optional<fs::path> target = FreeName(folder, file.filename(), refused);
  if (!target) {
    away.error = "no free name for " + file.filename().string() + " in " + folder.string();
    return away;
  }
  // The reason is written before the move, so a refused file never arrives in its folder without
  // one.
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
  // A rename can replace an existing file on some platforms, hence the search for a free name
  // beforehand.
  fs::rename(file, *target, ec);
  if (ec) {
    away.error = file.string() + " cannot be moved to " + folder.string() + ": " + ec.message();
    // This reuses ec, so the message of the failed move has to be built first.
    if (!away.reasonFile.empty()) fs::remove(away.reasonFile, ec);
    away.reasonFile.clear();
    return away;
  }
  away.ok = true;
  away.file = *target;
  return away;
}

std::vector<TDriveFlight> FindDriveFlights(const fs::path& root, int maxDepth, size_t maxEntries) {
  std::vector<TDriveFlight> flights;
  std::error_code ec;
  size_t looked = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Folders and files of other kinds count towards the limit too; on reaching it, the flights
    // found so far are still returned.
    if (++looked > maxEntries) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code statError;
    // is_directory follows links, so a link to a folder needs the second test.
    const bool folder = it->is_directory(statError) && !it->is_symlink(statError);
    if (folder) {
      // Entries directly in the root have depth 0: with maxDepth 4, a folder at depth 3 is entered
      // and its files at depth 4 are seen, but a folder at depth 4 is not entered.
      if ((!name.empty() && name.front() == '.') || it.depth() >= maxDepth)
        it.disable_recursion_pending();
      continue;
    }
    if (!EndsWith(Lower(name), ".igc") || name.front() == '.') continue;
    if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
    TDriveFlight flight;
    flight.file = path;
    TIgcFlight igc;
    TIgcError error;
    // A flight that cannot be read stays in the list with its error, so the official sees it too.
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
