// The reading of an IGC file's date record (HFDTE), with the tolerances of the files real
// loggers write, shared by the desk's reader and the simulator: a date one refuses, the other
// refuses too.
#pragma once

#include <string_view>

struct TIgcDate {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  bool operator==(const TIgcDate&) const = default;
};

// An H record of the date, from any source ("HFDTE...", "HPDTE...", "HODTE...").
bool IsDateRecord(std::string_view line);
// "HFDTEddmmyy" or "HFDTEDATE:ddmmyy,nn"; false when the line is no date record or its date
// cannot be a day (a month 13, 31 April).
bool ParseDateRecord(std::string_view line, TIgcDate& date);
