// The desk's other ways in for flights of any instrument: the `inbox/` folder of the working
// folder, where a file copied from a phone or a drive is taken once it is whole and then
// filed away (`done/`, or `refused/` with a text saying why), and the IGC files found on a
// drive just plugged in (a vario), offered to the official with their dates and pilots.
// Standard library only; bytes stay bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desk/IgcReader.h"

inline constexpr const char* kInboxFolderName = "inbox";
inline constexpr const char* kInboxDoneName = "done";
inline constexpr const char* kInboxRefusedName = "refused";
// The reason of a refused file stands in a file of its name and this ending.
inline constexpr const char* kInboxReasonEnding = ".txt";

// Why no file of `inbox` (the working folder's inbox/) is taken: it is a symbolic link (to
// ".", a documents folder, "/": the desk would move the files of its target), or the mount of
// another file system. "" when it is a folder of the working folder's own, or not there.
std::string InboxRefusal(const std::filesystem::path& inbox);

// A file of the inbox as it was seen: its size and time of last write, which tell whether a
// copy is still under way.
struct TInboxEntry {
  std::filesystem::path file;
  uintmax_t size_bytes = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const TInboxEntry&) const = default;
};

// True when the last byte of `file` ends a line (or the file is empty): a copy that paused
// mid-line is not whole.
bool LastLineEnds(const std::filesystem::path& file);

// True for a name the inbox takes: one that ends in ".igc", in any letter case.
bool IsIgcName(const std::string& name);

// The IGC files directly in `inbox`, by name: regular files only (no link, so nothing outside
// the inbox is ever taken or moved), named ".igc" in any case, neither hidden (a name that
// begins with a dot: what copying programs write first) nor the partial files of a download or
// a copy (".part", ".crdownload", ".tmp", "~" at the end). The folders done/ and refused/ and
// anything in them are not looked at. The names of the other entries that are no such partial
// or hidden file (a note, a photo, a link, a folder) go to `others`, by name: they stay.
std::vector<TInboxEntry> InboxFiles(const std::filesystem::path& inbox,
                                    std::vector<std::string>* others = nullptr);

// What the system said of an inbox file since the last look: written to (`closed` false), or
// closed after writing or moved in whole (`closed` true).
struct TInboxEvent {
  std::string name;
  bool closed = false;
};

// The system's word on the inbox's files as they are written (Linux: inotify's close after
// writing), behind an interface so that other systems go by a steady size and time.
class TInboxWatch {
 public:
  virtual ~TInboxWatch() = default;
  // The events since the last call, in their order; false when some were lost (the files
  // are then judged by a steady size and time until their next event).
  virtual bool Take(std::vector<TInboxEvent>& events) = 0;
};
// The watch of `inbox` on this system; none where the system gives none (or it cannot be set).
std::unique_ptr<TInboxWatch> WatchInbox(const std::filesystem::path& inbox);

// Tells which inbox files are whole. A file the watch saw written is ready once it saw it
// closed (or moved in), and not before, however long the writer pauses. Any other file (there
// before the watch, no watch on this system) is ready once it has been seen unchanged (the
// same size and time of last write) at `looksUnchanged` looks in a row, or
// `looksUnchangedMidLine` when its last line does not end. A file is handed out once for a
// state: one that could not be filed away is not taken again until it changes.
class TInboxSettle {
 public:
  explicit TInboxSettle(int looksUnchanged = 2, int looksUnchangedMidLine = 6)
      : looks_(looksUnchanged), looksMidLine_(looksUnchangedMidLine) {}
  // The files of this look that are ready, by name; files gone are forgotten. `events`: the
  // watch's since the last look (null: no watch); `lost`: the watch lost some.
  std::vector<TInboxEntry> Look(const std::vector<TInboxEntry>& now,
                                const std::vector<TInboxEvent>* events = nullptr,
                                bool lost = false);
  // `file` is looked at anew: taken again once it is seen whole.
  void Forget(const std::filesystem::path& file) { seen_.erase(file); }

 private:
  enum TWritten { wrUNKNOWN, wrWRITING, wrCLOSED };
  struct TSeen {
    TInboxEntry entry;
    int looks = 0;       // seen unchanged this many times in a row
    bool taken = false;  // handed out in this state
    TWritten written = wrUNKNOWN;
  };
  int looks_, looksMidLine_;
  std::map<std::filesystem::path, TSeen> seen_;
};

// Which instruments sign their files with a security record (a G record, written last): the
// makers of approved recorders, and each instrument (by its whole A record) whose earlier
// files had one. A file of such an instrument without one may be a copy still under way.
class TSecurityRecords {
 public:
  // What a file of `recorder` (its A record after the letter) showed.
  void Learn(std::string_view recorder, bool security);
  // What the IGC files of `folder` (not its folders) show at their ends, up to `maxFiles` of
  // them: each read for its first and last few hundred bytes.
  void LearnFolder(const std::filesystem::path& folder, size_t maxFiles = 5000);
  // A file of `recorder` is expected to end in a security record.
  bool Expected(std::string_view recorder) const;

 private:
  std::set<std::string, std::less<>> signing_;  // whole A records, blanks around them dropped
};
// Why a file of an instrument that signs its files is not saved without its security record.
inline constexpr const char* kNoSecurityRecord = "no security record: the copy may be unfinished";
// The maker code of `recorder` (its first three characters) is one of an approved recorder.
bool IsApprovedMaker(std::string_view recorder);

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

// A file system mounted, from the system's mount table (Linux: /proc/self/mountinfo).
struct TMount {
  std::string id;    // the table's own number of the mount: a new mount on a folder differs
  std::string path;  // where it is mounted
};
// The mounts of the table's text, in its order; lines that are not mounts are passed over.
// The escapes of blanks and other bytes in the paths ("\040") are read.
std::vector<TMount> ParseMountInfo(std::string_view text);
// The system's mounts now; none where the system has no such table (or it cannot be read).
std::vector<TMount> SystemMounts();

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
