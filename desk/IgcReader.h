// Reading IGC flight files of any logger, ours or another maker's, back into fixes on the
// program's time scale, so that the desk can check a flight and tell which task it covers
// from the files in the working folder alone. Standard library only; bytes stay bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/IgcBRecord.h"
#include "types/IgcDateRecord.h"

// "yyyy/mm/dd", the task list's way of writing a date.
std::string DateText(const TIgcDate& date);
// "hh:mm:ss" of a time as UTC.
std::string ClockText(int32_t t);

// One E record: its time of day and its three-letter code (what follows is not kept).
struct TIgcERecord {
  int32_t timeOfDay_s = 0;
  std::string code;
};

// One fix placed on the time scale.
struct TIgcFix {
  int32_t time = 0;  // seconds since 1970, UTC
  double latitude = 0.0;
  double longitude = 0.0;
  int32_t pressureAltitude_m = 0;
  int32_t gnssAltitude_m = 0;
  bool valid = true;  // B record flagged A
  // Stamped off the time line of the fixes around it (a clock's glitch): kept as the file has
  // it, left out of the day placement, the gaps and the window (types/DayPlacer.h).
  bool outOfLine = false;
};

// A fix stamped off the time line, by its place in the flight and in the file.
struct TOutOfLineFix {
  size_t fix = 0;     // index in TIgcFlight::fixes
  size_t line = 0;    // its line in the file
  bool early = true;  // stamped before the line, else after it
};

struct TIgcEvent {
  int32_t time = 0;
  std::string code;
};

struct TIgcFlight {
  std::string recorder;          // the A record after its letter; empty without one
  std::optional<TIgcDate> date;  // the flight date of the H record, the date of the first fix
  std::string pilot;             // the pilot record's text (HFPLT), as its bytes; may be empty
  std::string glider;            // the glider type record's text (HFGTY)
  std::string competitionId;     // the competition id record's text (HFCID), as its bytes
  std::string gliderId;          // the glider id record's text (HFGID), as its bytes
  std::vector<TIgcFix> fixes;    // in file order
  std::vector<TIgcEvent> events;
  // The lines of damaged B records, skipped (a file whose B records are mostly damaged is
  // refused instead).
  std::vector<size_t> damagedLines;
  // The fixes stamped off the time line, in file order (rmWHOLE only).
  std::vector<TOutOfLineFix> outOfLine;
  // What the download's own L record says is missing, when the file says its download did not
  // end whole (this program's automatic files and the saves made from them); empty otherwise.
  std::optional<std::string> incomplete;
  size_t lines = 0;               // lines read (all of them, unless only the ends were read)
  bool firstAndLastOnly = false;  // fixes holds only the first and the last fix of the file
};

struct TIgcError {
  size_t line = 0;  // 1 for the first line; 0 when the file could not be opened or read
  std::string message;
  // "line 12: ..." (or the message alone for line 0).
  std::string Text() const;
};

enum TIgcReadMode {
  rmWHOLE,           // every fix and event
  rmFIRST_AND_LAST,  // the header, the first and the last fix only
};

// One parse function per record type: the line without its line end in, the record out;
// false when the line is not a well-formed record of that type.
bool ParseARecord(std::string_view line, std::string& recorder);
// IsDateRecord and ParseDateRecord (types/IgcDateRecord.h) read the date record, and
// ParseBRecord (types/IgcBRecord.h) reads the B record, shared with the simulator.
// The text of a header record of the three-letter `code` ("PLT" the pilot, "GTY" the glider
// type), any source letter: what follows its colon ("HFPLTPILOTINCHARGE: Anna Example"), or
// the record after its code when it has no colon; blanks around it dropped. False for another
// record.
bool ParseHeaderText(std::string_view line, std::string_view code, std::string& text);
bool ParseERecord(std::string_view line, TIgcERecord& event);

// The flight in `bytes`; false with the line and the reason when a record is damaged (for B
// records: when most of them are; a few are skipped and named in damagedLines) or the bytes
// are not an IGC file. A damaged B record near the ends makes rmFIRST_AND_LAST read the whole
// file, so that its ends are those of the whole reading.
bool ReadIgc(std::string_view bytes, TIgcReadMode mode, TIgcFlight& flight, TIgcError& error);
// The largest IGC file read: a day of fixes every second with long extensions is some 20 MB,
// the million points of the longest track a logger holds some 40 MB.
inline constexpr uint64_t kMaxIgcFileBytes = 128 * 1024 * 1024;
// The same from a file. For rmFIRST_AND_LAST only the head and the tail of the file are read:
// the last fix of a long file is dated by the date records of its tail, or else by the first
// fix's day and the next; a date record between them (a memory of several days) is not seen,
// so a caller that may meet one reads the file whole.
// Only a regular file of at most kMaxIgcFileBytes is read; anything else under the name (a
// pipe, a folder, a device) is refused at once with line 0 and what it is.
bool ReadIgcFile(const std::filesystem::path& file, TIgcReadMode mode, TIgcFlight& flight,
                 TIgcError& error);
