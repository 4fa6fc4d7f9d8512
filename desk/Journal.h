// The journal of the evening: every download's end and every save, one line each, appended to
// journal.tsv in the working folder. Several desks sharing one folder append to one journal:
// each line goes to the file in one write() of the whole line on a file opened for appending,
// so lines never split or interleave (on a local file system; a network share may not keep
// appends whole). A field's tab, line break, backslash or other control byte is written as an
// escape, so a line is always one line of exactly kJournalFields fields. Bytes stay bytes: ids
// and names keep the logger list's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kJournalFileName = "journal.tsv";
// A journal of years of evenings is a few MB; a larger file under the name is not read.
inline constexpr uint64_t kMaxJournalBytes = 64 * 1024 * 1024;

// What a line records: a download's end or a save (the official's or the automatic round's),
// or the route check of the flight the line before it downloaded, imported or saved. A route
// line has the same fields as every line, so that a desk of an older version, which takes any
// word of this field as it stands, reads it as one more entry: the task checked, the flight's
// points, the outcome in the verdict field ("goal", "ess", "landed out", "no start"), the
// check in words in the reason field, the flight's file in the files field.
enum TJournalKind { jkDOWNLOAD, jkSAVE, jkROUTE, jkCOUNT };
// "download", "save", "route", in TJournalKind order.
extern const char* const kJournalKindNames[jkCOUNT];

// How it ended. A line of another desk's newer version may hold a word not in this table; it is
// shown as it stands.
enum TJournalVerdict {
  jvCOMPLETE,         // the whole flight downloaded and its automatic file written
  jvINCOMPLETE,       // part of the flight could not be read; the file holds what was verified
  jvFAILED,           // no usable flight: a stall, a lost port, unexpected data, a file not written
  jvCANCELLED,        // the official cancelled the download
  jvSAVED,            // a task's part saved to its file
  jvSAVEFAILED,       // the task's file could not be written
  jvNOTSAVED,         // the automatic round did not save the download: the reason says why
  jvSAVEDINCOMPLETE,  // a task's part saved from a flight that is not whole, as confirmed
  jvCOUNT
};
// "complete", "incomplete", "failed", "cancelled", "saved", "save failed", "not saved".
extern const char* const kJournalVerdictNames[jvCOUNT];

struct TJournalEntry {
  std::string time;  // UTC, "2024-07-15T18:00:00Z"
  std::string what;  // a kJournalKindNames word
  std::string port, serial;
  std::string id, names;           // the competitor, when known
  std::string task;                // saves: the task
  int64_t points = 0;              // track points of the flight downloaded, or of the part saved
  std::string verdict;             // a kJournalVerdictNames word
  std::string reason;              // why it is not complete, in the desk's words
  std::vector<std::string> files;  // the files written
};

// The fields of a line, in order; the journal's first line names them.
inline constexpr size_t kJournalFields = 11;
// "time\twhat\tport\tserial\tid\tnames\ttask\tpoints\tverdict\treason\tfiles\n".
std::string JournalHeader();
// "2024-07-15T18:00:00Z".
std::string JournalTime(int64_t utcSeconds);

// A field as the journal holds it: backslash, tab, line feed and carriage return as "\\",
// "\t", "\n", "\r", any other byte below 0x20 and 0x7f as "\xHH"; other bytes as they are.
std::string JournalEscape(std::string_view field);
// The field back; nothing when it holds an escape that JournalEscape never writes.
std::optional<std::string> JournalUnescape(std::string_view field);
// One whole line, ending in "\n". Files are separated by ", " (a comma within a name escaped).
std::string JournalLine(const TJournalEntry& entry);

// One line of the file as read: an entry, or a line that is not one (damaged, or written by
// something else), kept with its bytes and why it was refused.
struct TJournalRow {
  size_t line = 0;  // its line number in the file, from 1
  bool ok = false;
  TJournalEntry entry;
  std::string raw;    // ok false: the line's bytes, without its line end
  std::string error;  // ok false: "5 fields, 11 expected"
};
// The row of one line (without its "\n"; a "\r" before it is taken away).
TJournalRow ParseJournalLine(std::string_view line, size_t lineNumber);

// Appends the entry to `file` (created with its header line when absent or empty) in one
// write(). False with the system's reason in `error` when it could not be written whole, or
// when the name is no regular file (a pipe, a device: never waited for, never written into);
// the caller goes on (a journal that cannot be written never stops a download or a save).
bool AppendJournal(const std::filesystem::path& file, const TJournalEntry& entry,
                   std::string& error);

// `line` (a whole line, its "\n" included) appended to `file` in one write() on a file opened
// for appending, after `header` when the file is absent or empty: lines of several desks never
// split or interleave. A write cut short (a full disk) is ended with a line break so that the
// next desk's line starts a line of its own. False with the reason in `error`.
bool AppendWholeLine(const std::filesystem::path& file, std::string_view header,
                     const std::string& line, std::string& error);

// Reads a journal as it grows: each Read takes only the bytes appended since the last one
// (thousands of lines are read once, not at every look). A file that became shorter or whose
// beginning changed (replaced, rotated) is read again from its start.
class TJournalReader {
 public:
  explicit TJournalReader(std::filesystem::path file) : file_(std::move(file)) {}

  struct TUpdate {
    bool restarted = false;  // the rows read before are gone: Rows() is the file anew
    size_t added = 0;        // rows appended to Rows() by this Read
  };
  // A line not yet ended by "\n" is left for the next Read (its writer is not done), unless
  // `takeUnended`: a one-off reading takes it as the last line.
  TUpdate Read(bool takeUnended = false);
  // The rows read so far, in file order (header lines left out).
  const std::vector<TJournalRow>& Rows() const { return rows_; }
  // Why the last Read could not read the file; empty when it could, or when there is no file
  // (nothing downloaded yet). Only a regular file of at most kMaxJournalBytes is read: a pipe
  // or a device under the name is named at once, never waited for or read without end.
  const std::string& Error() const { return error_; }
  bool Exists() const { return exists_; }

 private:
  void Restart();

  std::filesystem::path file_;
  std::vector<TJournalRow> rows_;
  uint64_t offset_ = 0;  // bytes taken: up to the end of the last whole line read
  size_t lines_ = 0;
  std::string start_;  // the file's first bytes, to tell when it is another file
  std::string error_;
  bool exists_ = false;
};

// The rows as text: one line each, columns aligned by display width, the reason indented on a
// line of its own; a damaged line with its number and why.
std::string JournalText(const std::vector<TJournalRow>& rows);
// The rows as a JSON array, one object a line.
std::string JournalJson(const std::vector<TJournalRow>& rows);
