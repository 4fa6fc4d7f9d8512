// Reading IGC files of any logger. The record rules are those of the IGC flight recorder
// format; each tolerance of real-world files is written where it is handled.
#include "desk/IgcReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "logdata/IgcRecords.h"
#include "types/DayPlacer.h"
#include "types/Gpstime.h"
#include "types/RegularFile.h"
#include "types/Trim.h"

namespace {

constexpr int32_t kDay_s = kDaySeconds;
// The days of the fixes are those of types/DayPlacer: a flight over UTC midnight and a memory
// of several days go on to the next day, a glitch of a few fixes stamped early does not. The
// writer puts a date record wherever that placement would misplace one of its fixes.
// The ends alone (rmFIRST_AND_LAST, no date record between): a last fix more than this much
// earlier in the day than the first is on the next day.
constexpr int32_t kMidnightBackStep_s = kNextDayStepBack_s;
// Head and tail read by the first-and-last mode; smaller files are read whole.
constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kTailBytes = 16 * 1024;

bool TimeOfDay(std::string_view text, size_t first, int32_t& seconds) {
  return IgcTimeOfDay(text, first, seconds);
}

// Lines ended by CR LF, LF or CR alone, counted from 1. Tolerance: a lone CR ends a record
// (files of old Mac programs, a record cut by a stray CR) but, in a file with LF line ends,
// starts no new line number, so that a line named is the line an editor shows; a file of lone
// CRs alone is numbered at its CRs.
class TLines {
 public:
  // `whole`: the whole file, whose line ends decide how lines are numbered.
  TLines(std::string_view bytes, std::string_view whole)
      : bytes_(bytes), numberAtCr_(whole.find('\n') == std::string_view::npos) {
    // Tolerance: a UTF-8 byte order mark before the first record (files saved by editors).
    if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }
  explicit TLines(std::string_view bytes) : TLines(bytes, bytes) {}
  bool Next(std::string_view& line) {
    if (pos_ >= bytes_.size()) return false;
    const size_t end = LineEnd(pos_);
    line = bytes_.substr(pos_, end - pos_);
    number_ = next_;
    if (end < bytes_.size() && bytes_[end] == '\r' && end + 1 < bytes_.size() &&
        bytes_[end + 1] == '\n') {
      pos_ = end + 2;
      ++next_;
    } else {
      if (end < bytes_.size() && (bytes_[end] == '\n' || numberAtCr_)) ++next_;
      pos_ = end < bytes_.size() ? end + 1 : end;
    }
    return true;
  }
  // The number of the line last returned (0 before the first).
  size_t Number() const { return number_; }
  // The number of the line that starts at Position().
  size_t NextNumber() const { return next_; }
  size_t Position() const { return pos_; }

 private:
  // Where the line from `from` ends: its CR or LF, or the end of the bytes. Eight bytes are
  // looked at a time while none of them is below 14 (CR and LF are 13 and 10, and the
  // characters of a record are printable): a word with such a byte has one below 14 exactly
  // when this finds one, as the subtraction then borrows nothing into a higher byte.
  size_t LineEnd(size_t from) const {
    const char* at = bytes_.data() + from;
    const char* const end = bytes_.data() + bytes_.size();
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    for (;;) {
      while (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if (((word - kOnes * 14) & ~word & kHighs) != 0) break;
        at += 8;
      }
      const char* const stop = std::min(end, at + 8);
      for (; at < stop; ++at) {
        if (*at == '\n' || *at == '\r') return static_cast<size_t>(at - bytes_.data());
      }
      if (at == end) return bytes_.size();
    }
  }

  std::string_view bytes_;
  bool numberAtCr_;
  size_t pos_ = 0;
  size_t number_ = 0;
  size_t next_ = 1;
};

// The number of the line that starts at `start`.
size_t LineNumberAt(std::string_view bytes, size_t start) {
  TLines lines(bytes);
  std::string_view line;
  while (lines.Position() < start && lines.Next(line)) {
  }
  return lines.NextNumber();
}

// Where the last date record at or after `from` starts, or npos.
size_t LastDateRecord(std::string_view bytes, size_t from) {
  size_t found = bytes.npos;
  for (size_t at = bytes.find("DTE", from); at != bytes.npos; at = bytes.find("DTE", at + 1)) {
    if (at < from + 2) continue;
    const size_t start = at - 2;
    if (bytes[start] != 'H' || (start > 0 && bytes[start - 1] != '\n' && bytes[start - 1] != '\r'))
      continue;
    found = start;
  }
  return found;
}

int64_t DayNumber(const TIgcDate& date) {
  return DaysFromCivil(date.year, static_cast<unsigned>(date.month),
                       static_cast<unsigned>(date.day));
}

bool Fail(TIgcError& error, size_t line, std::string message) {
  error.line = line;
  error.message = std::move(message);
  return false;
}

// The fix of a B record, placed on the time scale once the file is read.
TIgcFix FixOf(const TIgcBRecord& b) {
  TIgcFix fix;
  fix.latitude = b.latitude;
  fix.longitude = b.longitude;
  fix.pressureAltitude_m = b.pressureAltitude_m;
  fix.gnssAltitude_m = b.gnssAltitude_m;
  fix.valid = b.validity == 'A';
  return fix;
}

// Puts every fix and event on the time scale: the day placer's days counted from the flight
// date, each fix out of the time line marked and named by its line.
bool PlaceOnDate(TIgcFlight& flight, const std::vector<TDayStamp>& stamps,
                 const std::vector<TPlacedStamp>& placed, const std::vector<size_t>& fixLines,
                 size_t dateLine, TIgcError& error) {
  int64_t base = 0;
  // Tolerance: a file without a date record keeps its times on 1970-01-01; the checks then
  // name the missing date.
  if (flight.date) base = DaysFromCivil(flight.date->year, flight.date->month, flight.date->day);
  base *= kDay_s;
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  size_t fix = 0, event = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const int64_t time = base + placed[i].time;
    if (time < 0 || time > kMost) {
      // Beyond the time scale: a date record of another century, or a flight date itself.
      if (placed[i].time < -kMost || placed[i].time > kMost || !flight.date)
        return Fail(error, dateLine,
                    "the fixes' dates lie outside the times this program can hold");
      return Fail(error, dateLine,
                  "the flight date " + DateText(*flight.date) +
                      " lies outside the times this program can hold");
    }
    if (!stamps[i].fix) {
      flight.events[event++].time = static_cast<int32_t>(time);
      continue;
    }
    TIgcFix& f = flight.fixes[fix];
    f.time = static_cast<int32_t>(time);
    if (placed[i].line != lpON_LINE) {
      f.outOfLine = true;
      flight.outOfLine.push_back({fix, fixLines[fix], placed[i].line == lpEARLY});
    }
    ++fix;
  }
  return true;
}

// The records up to and including the first B record (the whole file in rmWHOLE).
struct TReadState {
  TIgcFlight& flight;
  TIgcError& error;
  TDayPlacer days;
  std::vector<size_t> fixLines;  // the line of each fix
  size_t dateLine = 0;
  bool seenRecord = false;
  size_t bRecords = 0;  // damaged ones included
};

// Tolerance: a damaged B record (a logger's write cut short, a damaged extension) is skipped
// and named, so that one odd line does not cost the whole flight; a file whose B records are
// mostly damaged is no flight to trust, and is refused with its first damaged line.
bool FewDamaged(const TReadState& state) {
  const size_t damaged = state.flight.damagedLines.size();
  if (damaged * 2 <= state.bRecords) return true;
  std::string message = "damaged B record (fix)";
  if (state.bRecords > 1) {
    message += "; " + std::to_string(damaged) + " of the " + std::to_string(state.bRecords) +
               " B records are damaged";
  }
  return Fail(state.error, state.flight.damagedLines.front(), std::move(message));
}

// One line of the file; false with `error` set when it is damaged.
bool ReadLine(TReadState& state, std::string_view line, size_t number) {
  if (line.empty()) return true;  // Tolerance: blank lines (some editors add one at the end).
  if (!state.seenRecord) {
    state.seenRecord = true;
    std::string recorder;
    if (ParseARecord(line, recorder)) {
      state.flight.recorder = std::move(recorder);
      return true;
    }
    // Tolerance: a file that begins with its header records and has no A record (files
    // anonymised by removing the recorder's name) is still a flight, of no named recorder.
    if (line[0] != 'H')
      return Fail(state.error, number, "not an IGC file: the first record is not an A record");
  }
  switch (line[0]) {
    case 'B': {
      ++state.bRecords;
      TIgcBRecord b;
      if (!ParseBRecord(line, b)) {
        state.flight.damagedLines.push_back(number);  // see FewDamaged
        return true;
      }
      state.flight.fixes.push_back(FixOf(b));
      state.fixLines.push_back(number);
      state.days.Fix(b.timeOfDay_s);
      return true;
    }
    case 'E': {
      TIgcERecord e;
      if (!ParseERecord(line, e)) return Fail(state.error, number, "damaged E record (event)");
      state.flight.events.push_back({0, std::move(e.code)});
      state.days.Event(e.timeOfDay_s);
      return true;
    }
    case 'H': {
      if (!IsDateRecord(line)) {
        // The first pilot and glider records name them; a repeated header does not.
        if (state.flight.pilot.empty()) ParseHeaderText(line, "PLT", state.flight.pilot);
        if (state.flight.glider.empty()) ParseHeaderText(line, "GTY", state.flight.glider);
        if (state.flight.competitionId.empty())
          ParseHeaderText(line, "CID", state.flight.competitionId);
        if (state.flight.gliderId.empty()) ParseHeaderText(line, "GID", state.flight.gliderId);
        return true;
      }
      TIgcDate date;
      if (!ParseDateRecord(line, date)) return Fail(state.error, number, "damaged date record");
      // A date record dates the records after it: the header's the first fix, a later one
      // (instruments that hold many days write one before each day) the fixes of its day.
      // Tolerance: a date record after fixes with none before them dates the flight.
      if (!state.flight.date || (state.flight.fixes.empty() && state.flight.events.empty())) {
        state.flight.date = date;
        state.dateLine = number;
      } else {
        state.days.Date(DayNumber(date) - DayNumber(*state.flight.date));
      }
      return true;
    }
    case 'L':
      // The one L record the desk reads: a download that did not end whole says so.
      if (line.starts_with(kIgcIncompletePrefix) && !state.flight.incomplete)
        state.flight.incomplete = std::string(line.substr(kIgcIncompletePrefix.size()));
      return true;
    default:
      // Every other record (C, D, F, G, I, J, K, other L and H) and lines that are no record
      // at all carry nothing the desk needs.
      return true;
  }
}

// The shortest line of a fix, its line end included: no file holds more fixes than its size
// over this.
constexpr size_t kShortestFixLine = 36;

bool ReadWhole(std::string_view bytes, TIgcFlight& flight, TIgcError& error) {
  TReadState state{flight, error, {}, {}, 0, false, 0};
  // Room for every fix the file can hold, so that the fixes of a long flight are never copied
  // as they grow.
  const size_t most = bytes.size() / kShortestFixLine + 1;
  flight.fixes.reserve(most);
  state.fixLines.reserve(most);
  state.days.Reserve(most);
  TLines lines(bytes);
  std::string_view line;
  while (lines.Next(line)) {
    if (!ReadLine(state, line, lines.Number())) return false;
  }
  flight.lines = lines.Number();
  if (!state.seenRecord) return Fail(error, 1, "not an IGC file: it holds no record");
  if (!FewDamaged(state)) return false;
  return PlaceOnDate(flight, state.days.Stamps(), state.days.Place(), state.fixLines,
                     state.dateLine, error);
}

// False with `needWhole` set when a damaged B record stands before the first fix or after the
// last one: which fixes are the ends, and whether the file is readable at all, then takes
// the whole file.
bool ReadFirstAndLast(std::string_view bytes, TIgcFlight& flight, TIgcError& error,
                      bool& needWhole) {
  needWhole = false;
  flight.firstAndLastOnly = true;
  TReadState state{flight, error, {}, {}, 0, false, 0};
  TLines lines(bytes);
  std::string_view line;
  // The header and the first fix.
  while (flight.fixes.empty() && lines.Next(line)) {
    if (!ReadLine(state, line, lines.Number())) return false;
  }
  if (!state.seenRecord) return Fail(error, 1, "not an IGC file: it holds no record");
  if (!flight.damagedLines.empty()) return !(needWhole = true);
  const size_t afterFirst = lines.Position();
  // Tolerance: a date record after the first fix still dates the flight.
  while (!flight.date && lines.Next(line)) {
    if (IsDateRecord(line) && !ReadLine(state, line, lines.Number())) return false;
  }
  // The head placed; the last fix is added to it.
  std::vector<TDayStamp> stamps = state.days.Stamps();
  std::vector<TPlacedStamp> placed = state.days.Place();
  auto addLast = [&](const TIgcBRecord& b, int64_t time) {
    flight.fixes.push_back(FixOf(b));
    state.fixLines.push_back(0);
    stamps.push_back({b.timeOfDay_s, true});
    placed.push_back({time, lpON_LINE});
  };
  // A date record after the first fix (a memory of several days) dates the fixes after it:
  // the last fix is then placed from the last such record on.
  const size_t lastDate =
      flight.date && !flight.fixes.empty() ? LastDateRecord(bytes, lines.Position()) : bytes.npos;
  if (lastDate != bytes.npos) {
    TDayPlacer days;
    TLines tail(bytes.substr(lastDate), bytes);
    const size_t lineBefore = LineNumberAt(bytes, lastDate) - 1;
    std::optional<TIgcBRecord> last;
    while (tail.Next(line)) {
      const size_t number = lineBefore + tail.Number();
      if (IsDateRecord(line)) {
        TIgcDate date;
        if (!ParseDateRecord(line, date)) return Fail(error, number, "damaged date record");
        days.Date(DayNumber(date) - DayNumber(*flight.date));
      } else if (!line.empty() && line[0] == 'B') {
        TIgcBRecord b;
        // A damaged fix may be the last: the whole reading tells.
        if (!ParseBRecord(line, b)) return !(needWhole = true);
        last = b;
        days.Fix(b.timeOfDay_s);
      } else if (!line.empty() && line[0] == 'E') {
        TIgcERecord e;
        if (!ParseERecord(line, e)) return Fail(error, number, "damaged E record (event)");
        days.Event(e.timeOfDay_s);
      }
    }
    // No fix after the last date record: the fixes before it are dated by the records
    // between, which only the whole reading sees.
    if (!last) return !(needWhole = true);
    const std::vector<TPlacedStamp> tailPlaced = days.Place();
    const std::vector<TDayStamp>& tailStamps = days.Stamps();
    size_t lastFix = tailStamps.size() - 1;
    while (!tailStamps[lastFix].fix) --lastFix;
    addLast(*last, tailPlaced[lastFix].time);
    flight.lines = 0;
    return PlaceOnDate(flight, stamps, placed, state.fixLines, lineBefore + 1, error);
  }
  // The last fix, looked for from the end.
  if (!flight.fixes.empty()) {
    size_t end = bytes.size();
    while (end > afterFirst) {
      size_t lineEnd = end;
      while (lineEnd > afterFirst && (bytes[lineEnd - 1] == '\n' || bytes[lineEnd - 1] == '\r'))
        --lineEnd;
      size_t start = lineEnd;
      while (start > afterFirst && bytes[start - 1] != '\n' && bytes[start - 1] != '\r') --start;
      const std::string_view last = bytes.substr(start, lineEnd - start);
      if (!last.empty() && last[0] == 'B') {
        TIgcBRecord b;
        if (!ParseBRecord(last, b)) return !(needWhole = true);
        // Without the fixes between, a last fix earlier in the day than the first is on the
        // next day.
        size_t firstFix = 0;
        while (!stamps[firstFix].fix) ++firstFix;
        const int64_t first = placed[firstFix].time;
        int64_t time = first - first % kDay_s + b.timeOfDay_s;
        if (time + kMidnightBackStep_s < first) time += kDay_s;
        addLast(b, time);
        break;
      }
      end = start;
    }
  }
  flight.lines = 0;
  return PlaceOnDate(flight, stamps, placed, state.fixLines, state.dateLine, error);
}

// The whole reading cut to its first and last fix.
bool ReadEndsOfWhole(std::string_view bytes, TIgcFlight& flight, TIgcError& error) {
  flight = TIgcFlight{};
  if (!ReadWhole(bytes, flight, error)) return false;
  if (flight.fixes.size() > 2) flight.fixes.erase(flight.fixes.begin() + 1, flight.fixes.end() - 1);
  flight.outOfLine.clear();  // never an end: a run out of line has fixes on both sides
  flight.events.clear();
  flight.lines = 0;
  flight.firstAndLastOnly = true;
  return true;
}

}  // namespace

std::string DateText(const TIgcDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", date.year, date.month, date.day);
  return text;
}

std::string ClockText(int32_t t) {
  const TUtcFields utc = UtcFields(t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", utc.hour, utc.minute, utc.second);
  return text;
}

std::string TIgcError::Text() const {
  return line == 0 ? message : "line " + std::to_string(line) + ": " + message;
}

bool ParseARecord(std::string_view line, std::string& recorder) {
  // Tolerance: the manufacturer and serial parts are not checked (loggers write spaces and
  // lower-case letters in them); a lone "A" is refused.
  if (line.size() < 2 || line[0] != 'A') return false;
  recorder = std::string(line.substr(1));
  return true;
}

bool ParseHeaderText(std::string_view line, std::string_view code, std::string& text) {
  if (line.size() < 5 || line[0] != 'H' || line.substr(2, 3) != code) return false;
  const size_t colon = line.find(':');
  std::string_view value = line.substr(colon == std::string_view::npos ? 5 : colon + 1);
  // Tolerance: blanks around the text ("HFPLTPILOT: Anonymous", padded fixed-width fields).
  text = std::string(TrimControls(value));
  return true;
}

bool ParseERecord(std::string_view line, TIgcERecord& event) {
  // E hhmmss CCC text. Tolerance: an event without its three-letter code is still an event.
  if (line.size() < 7 || line[0] != 'E') return false;
  if (!TimeOfDay(line, 1, event.timeOfDay_s)) return false;
  event.code = std::string(line.substr(7, 3));
  return true;
}

bool ReadIgc(std::string_view bytes, TIgcReadMode mode, TIgcFlight& flight, TIgcError& error) {
  flight = TIgcFlight{};
  error = TIgcError{};
  if (mode == rmWHOLE) return ReadWhole(bytes, flight, error);
  bool needWhole = false;
  if (ReadFirstAndLast(bytes, flight, error, needWhole)) return true;
  if (!needWhole) return false;
  error = TIgcError{};
  return ReadEndsOfWhole(bytes, flight, error);
}

bool ReadIgcFile(const std::filesystem::path& file, TIgcReadMode mode, TIgcFlight& flight,
                 TIgcError& error) {
  flight = TIgcFlight{};
  error = TIgcError{};
  // Only a regular file within the limit is read: a pipe, a folder or a device named .igc is
  // refused at once, before anything waits or reads without end.
  TRegularFile in;
  if (!in.Open(file, kMaxIgcFileBytes)) return Fail(error, 0, in.Why());
  const uint64_t size = in.Size();
  std::string bytes;
  if (mode == rmFIRST_AND_LAST && size > 4 * (kHeadBytes + kTailBytes)) {
    // The head up to its last whole line and the tail from its first whole line: enough for
    // the header, the first and the last fix of any ordinary file. Whatever they do not
    // settle (a header longer than the head, a damaged record) is read again from the whole
    // file, so that a damaged record is named by its line.
    std::string head, tail;
    if (in.ReadAt(0, kHeadBytes, head) && in.ReadAt(size - kTailBytes, kTailBytes, tail) &&
        head.size() == kHeadBytes && tail.size() == kTailBytes) {
      const size_t headEnd = head.find_last_of("\r\n");
      const size_t tailStart = tail.find_first_of("\r\n");
      if (headEnd != std::string::npos && tailStart != std::string::npos) {
        head.resize(headEnd + 1);
        bytes = head + tail.substr(tailStart);
        bool needWhole = false;
        if (ReadFirstAndLast(bytes, flight, error, needWhole) && flight.date &&
            flight.fixes.size() == 2)
          return true;
      }
    }
    flight = TIgcFlight{};
    error = TIgcError{};
  }
  if (!in.ReadAll(bytes)) return Fail(error, 0, in.Why());
  return ReadIgc(bytes, mode, flight, error);
}
