// The register of a task: who has been downloaded, who has been saved, who is still missing.
// It is built from the working folder alone (the two lists and the IGC files in it), so it
// survives a restart and two desks sharing one folder see each other's work. A rescan
// rereads only the files whose name, size or modification time changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/Checks.h"
#include "desk/TaskWindow.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"

// Incomplete: every automatic file of its logger in the window says that its download did not
// end whole, and nothing is saved.
enum TCompetitorState { csMISSING, csINCOMPLETE, csDOWNLOADED, csSAVED, csCOUNT };
// "missing", "incomplete", "downloaded", "saved", in TCompetitorState order.
extern const char* const kCompetitorStateNames[csCOUNT];

struct TRegisterEntry {
  std::string serial, id, names;  // the logger list's row
  TCompetitorState state = csMISSING;
  std::vector<std::string> saved;      // every saved version for the task, oldest first
  std::vector<std::string> automatic;  // automatic files of its logger touching the window
  // What the newest of them lacks, in its own words, when it says its download did not end
  // whole (the state is then incomplete unless another one is whole or a file is saved).
  std::optional<std::string> incomplete;
  TFlightCheck check;                  // of the newest saved file, against the task window
  std::string readError;  // the newest saved file could not be read: why ("line 9: ...")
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
};

struct TTaskRegister {
  TTaskWindow window;                       // the task, its texts and its window
  std::vector<TRegisterEntry> competitors;  // in the logger list's order, blank rows left out
  std::vector<TUnlistedLogger> unlisted;    // loggers seen in the window but not in the list
  TRegisterCounts counts;
  // The logger list's encoding, which its ids and names keep (their bytes are the file's).
  TListEncoding listEncoding = TListEncoding::kUtf8;
};

// <serial>-YYYYMMDD-HHMMSS.igc, the automatic file of a download (or <serial>-YYYYMMDD-HHMMSS-N.igc,
// N from 2 to 999, when that name was taken): the serial as the name holds it and the transfer
// time. False for any other name.
bool ParseAutomaticName(std::string_view name, std::string& serial, int32_t& transferTime);
// The start of every saved file name of competitor `id` for `task`, up to and including "V".
std::string SavedNamePrefix(const std::string& id, const std::string& task);
// The serial number as the automatic file names of its logger hold it.
std::string AutomaticNameSerial(const std::string& serial);
// "Task 01: 37 saved, 3 downloaded, 72 missing", with ", 2 incomplete" after "downloaded" when
// there are any.
std::string CountsText(const TTaskRegister& reg);

class TDeskFolder {
 public:
  explicit TDeskFolder(std::filesystem::path folder);

  // Looks at the folder again: reloads a list file that changed and rereads the IGC files
  // that are new or changed (name, size or modification time); forgets those gone. True when
  // anything differs from the last scan.
  bool Rescan();

  const std::filesystem::path& Folder() const { return folder_; }
  const TLoggerList& Loggers() const { return loggers_; }
  const TTaskList& Tasks() const { return tasks_; }
  // The task numbers of the list, in its order, each once, blank ones left out.
  std::vector<std::string> TaskNumbers() const;
  // What could not be read at the last scan (a list file, the folder itself), in words.
  const std::vector<std::string>& Notes() const { return notes_; }
  // IGC files in the folder, and files read by the last Rescan and the Register calls since.
  size_t Files() const { return files_.size(); }
  size_t FilesRead() const { return filesRead_; }

  // The register of `task` as the folder stood at the last Rescan. The newest saved file of
  // each competitor is read and checked once, and again only when it changes.
  TTaskRegister Register(const std::string& task);

 private:
  struct TFileEntry {
    uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool automatic = false;
    std::string serial;  // automatic files: the serial part of the name
    int32_t transferTime = 0;
    bool readOk = false;  // automatic files: the first and the last fix were read
    std::optional<std::string> incomplete;  // automatic files: what the file says is missing
    int32_t first = 0, last = 0;
    // Saved files: the last check, and the window it was made for.
    bool checked = false;
    int32_t checkedFrom = 0, checkedTo = 0;
    bool checkedReadable = false;
    TFlightCheck check;
    std::string readError;
  };
  struct TListStamp {
    bool present = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const TListStamp&) const = default;
  };

  TListStamp Stamp(const std::filesystem::path& file) const;
  void ReadAutomatic(const std::string& name, TFileEntry& entry);
  void CheckSaved(const std::string& name, TFileEntry& entry, const TTaskWindow& window);

  std::filesystem::path folder_;
  TLoggerList loggers_;
  TTaskList tasks_;
  TListStamp loggersStamp_, tasksStamp_;
  bool scanned_ = false;
  std::vector<std::string> notes_;
  std::vector<std::string> listNotes_;
  std::map<std::string, TFileEntry> files_;  // by name, so that a name prefix is a range
  size_t filesRead_ = 0;
};
