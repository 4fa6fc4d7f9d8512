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
#include <vector>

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

// "HFDTE" ddmmyy: the flight date header, and the date record written before the fixes of a
// later day that their times of day alone would place on the wrong day.
std::string DateRecord(int32_t time);

// A record to be written, as far as the day it is read on goes: its time and whether it is a
// fix (an event moves no day).
struct TIgcTimedRecord {
  int32_t time = 0;
  bool fix = true;
};

// The indexes of the records (in the order written) that need a date record before them, so
// that a reader placing the times of day on days (types/DayPlacer) puts every record on its
// own day: a gap of a day or more, a later day's fix later in the day than the one before, a
// clock that went back. The header dates the first record from `headerDate`. A flight that
// simply runs over midnight needs none.
std::vector<size_t> DateRecordPositions(const std::vector<TIgcTimedRecord>& records,
                                        int32_t headerDate);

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
