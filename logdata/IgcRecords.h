// The text of the IGC file's records, built from plain values: the header lines, the B record
// of a fix, the E record of a pilot event, the G record. Stateless; writing them out is the
// flight log's job (Logdata.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "types/LogTypes.h"

// Room for one B or E record without its line end; a B record is always 35 characters.
inline constexpr size_t kIgcLineSize = 80;
using TIgcLine = std::span<char, kIgcLineSize>;

// The closing G record, line end included; written as one piece.
inline constexpr std::string_view kIgcSecurityRecord = "G_THIS_WILL_BE_THE_SECURITY_RECORD...\r\n";

// What the header lines name: the logger's and the competitor's strings as the flight log
// holds them, the flight's date (the range's first second) and the moment of the transfer.
struct TIgcHeaderFields {
  std::string_view loggerType;
  std::string_view serialNumber;
  std::string_view firmwareVersion;
  std::string_view pilotNames;
  std::string_view competitorId;
  std::string_view taskNumber;
  int32_t flightDate = 0;    // seconds since 1970, UTC; only its date is written
  int32_t transferTime = 0;  // seconds since 1970, UTC
};

inline constexpr size_t kIgcHeaderLines = 17;

// The A, H and L records that open every file, in order, without line ends.
std::array<std::string, kIgcHeaderLines> IgcHeaderLines(const TIgcHeaderFields& fields);

// The L record of a flight whose download did not end whole, in the form of the other L
// records; what follows the prefix says what is missing, in words.
inline constexpr std::string_view kIgcIncompletePrefix = "LBRLSINCDOWNLOADINCOMPLETE:";
std::string IncompleteRecord(std::string_view missing);

// A reader that has only the time of day of each B record takes a step back in the time of
// day of more than this for the next day (a flight over UTC midnight); a smaller step back is
// a logger's glitch on the same day.
inline constexpr int32_t kIgcNextDayStepBack_s = 600;

// "HFDTE" ddmmyy: the flight date header, and the date record written before the fixes of a
// later day that their times of day alone would place on the wrong day.
std::string DateRecord(int32_t time);

// The days of the fixes as a reader of the file places them, record after record: from the
// date of the header, the next day when the time of day steps back by more than
// kIgcNextDayStepBack_s, and the date of a date record for the fix after it.
class TIgcDayPlacement {
 public:
  explicit TIgcDayPlacement(int32_t headerDate);
  // The next B record is of `time`: true when a date record must come before it, as a reader
  // would otherwise place it on another day (a gap of a day or more, a later day's fix later
  // in the day than the one before, a clock that went back). A flight that simply runs over
  // midnight needs none.
  bool NeedsDateRecord(int32_t time);

 private:
  int64_t day_;                 // the day of the last fix, days since 1970
  int32_t lastTimeOfDay_ = -1;  // of the last fix; -1 before the first
};

// "B" hhmmss, latitude ddmmmmm N/S, longitude dddmmmmm E/W, "A", altitude twice (5 digits,
// metres truncated): the record's text in `line`, 35 characters whatever the values.
std::string_view FixRecord(const MlrPoint& fix, TIgcLine line);

// "E" hhmmss "PEV": the record's text in `line`.
std::string_view EventRecord(const MlrPoint& event, TIgcLine line);

// A string of the flight log as it may stand in a record: a control character would end the
// record early or start another, so each becomes a blank.
std::string RecordText(std::string_view text);

// printf's "%0*d": at least `width` characters, zeros after the sign.
std::string ZeroPadded(int64_t value, int width);
