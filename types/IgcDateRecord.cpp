#include "types/IgcDateRecord.h"

#include <cstddef>
#include <cstdint>

#include "types/Gpstime.h"
#include "types/IgcBRecord.h"

bool IsDateRecord(std::string_view line) {
  return line.size() >= 5 && line[0] == 'H' && line.substr(2, 3) == "DTE";
}

bool ParseDateRecord(std::string_view line, TIgcDate& date) {
  if (!IsDateRecord(line)) return false;
  size_t at = 5;
  // The newer form "HFDTEDATE:ddmmyy,nn"; tolerance: a colon alone ("HFDTE:ddmmyy").
  if (line.substr(at, 4) == "DATE") at += 4;
  if (at < line.size() && line[at] == ':') ++at;
  // Tolerance: blanks after the colon ("HFDTEDATE: 030418"), as some writers put them.
  while (at < line.size() && line[at] == ' ') ++at;
  int32_t d = 0, m = 0, y = 0;
  if (!IgcDigits(line, at, 2, d) || !IgcDigits(line, at + 2, 2, m) ||
      !IgcDigits(line, at + 4, 2, y))
    return false;
  // What follows the six digits (",01", the flight of the day) is not needed.
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  // Two-digit years: 80 to 99 are the 1900s (the GPS epoch is 1980), the rest the 2000s.
  date.year = y >= 80 ? 1900 + y : 2000 + y;
  date.month = m;
  date.day = d;
  // A day the month does not have (31 April) is refused.
  const int64_t days = DaysFromCivil(date.year, static_cast<unsigned>(m), static_cast<unsigned>(d));
  const TUtcFields back = UtcFields(days * 86400);
  return back.day == d && back.month == m;
}
