// The desk's other ways in for flights of any instrument: the `inbox/` folder of the working
// folder, where a file copied from a phone or a drive is taken once it is whole and then
// filed away (`done/`, or `refused/` with a text saying why), and the IGC files found on a
// drive just plugged in (a vario), offered to the official with their dates and pilots.
// Standard library only; bytes stay bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desk/IgcReader.h"

inline constexpr const char* kInboxFolderName = "inbox";
inline constexpr const char* kInboxDoneName = "done";
inline constexpr const char* kInboxRefusedName = "refused";
// The reason of a refused file stands in a file of its name and this ending.
inline constexpr const char* kInboxReasonEnding = ".txt";

// A file of the inbox as it was seen: its size and time of last write, which tell whether a
// copy is still under way.
struct TInboxEntry {
  std::filesystem::path file;
  uintmax_t size_bytes = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const TInboxEntry&) const = default;
};

// The files directly in `inbox`, by name: regular files only, neither hidden (a name that
// begins with a dot: what copying programs write first) nor the partial files of a download
// or a copy (".part", ".crdownload", ".tmp", "~" at the end). The folders done/ and refused/
// and anything in them are not looked at.
std::vector<TInboxEntry> InboxFiles(const std::filesystem::path& inbox);

// Tells which inbox files are whole: a file is ready once it has been seen unchanged (the same
// size and time of last write) at `looksUnchanged` looks in a row, and it is handed out once
// for that state: a file that could not be filed away is not taken again until it changes.
class TInboxSettle {
 public:
  explicit TInboxSettle(int looksUnchanged = 2) : looks_(looksUnchanged) {}
  // The files of this look that are ready, by name; files gone are forgotten.
  std::vector<TInboxEntry> Look(const std::vector<TInboxEntry>& now);
  // `file` is looked at anew: taken again once it is seen unchanged at enough looks.
  void Forget(const std::filesystem::path& file) { seen_.erase(file); }

 private:
  struct TSeen {
    TInboxEntry entry;
    int looks = 0;       // seen unchanged this many times in a row
    bool taken = false;  // handed out in this state
  };
  int looks_;
  std::map<std::filesystem::path, TSeen> seen_;
};

// True when `entry` still describes the file on disk: no copy went on after it was seen.
bool StillAsSeen(const TInboxEntry& entry);

// Where a file of the inbox went.
struct TFiledAway {
  bool ok = false;
  std::filesystem::path file;        // its new place
  std::filesystem::path reasonFile;  // refused: the text beside it
  std::string error;                 // why it could not be filed away, in words
};

// Moves `file` into `inbox`/done (refused: `inbox`/refused, with `reason` written whole into a
// file of its new name and ".txt" beside it), creating the folder when missing. A name taken
// there is never replaced: "name-2.igc", "name-3.igc" ... is used instead. When the file cannot
// be moved, no reason is left behind and the file stays where it was.
TFiledAway FileAway(const std::filesystem::path& inbox, const std::filesystem::path& file,
                    bool refused, const std::string& reason);

// An IGC file found on a drive: what the official sees before saying yes.
struct TDriveFlight {
  std::filesystem::path file;
  std::optional<TIgcDate> date;  // none when the file gives none (or cannot be read)
  std::string pilot;             // HFPLT as its bytes
  bool readable = false;
  std::string readError;  // "line 9: ..." when not readable
};

// The files with the ending ".igc" in any letter case on the volume at `root`, in it and in
// its folders down to `maxDepth` levels below it, by path; at most `maxEntries` names are
// looked at, so that a large drive does not hold the desk up. Folders that cannot be read
// and hidden ones are passed over; links are not followed.
std::vector<TDriveFlight> FindDriveFlights(const std::filesystem::path& root, int maxDepth = 4,
                                           size_t maxEntries = 20000);
