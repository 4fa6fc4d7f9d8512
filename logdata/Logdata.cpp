#include "logdata/Logdata.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "types/Gpstime.h"
#include "types/Version.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// ---- Flight log -------------------------------------------------------------------------

namespace {

// Times wrap as 32-bit counts; the difference is taken the same way, without overflow.
int32_t Diff32(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

}  // namespace

void TMlrLogData::AddWayPoint(const MlrWayPoint& point) {
  wayPoints.push_back(point);
}

const TLogSegment& TMlrLogData::AddTrackPoint(const MlrTrackPoint& point) {
  const int32_t t = point.time;
  if (track.empty()) {
    current = TLogSegment{t, t, 0, 0, 1, 0};
  } else if (point.startFlag == 1 && Diff32(t, current.finish) > 5) {
    segments.push_back(current);
    const int32_t blind = Diff32(t, current.finish);
    current = TLogSegment{t, t, blind, 0, 1, 0};
  } else {
    current.finish = t;
    current.recorded = Diff32(t, current.start);
    ++current.points;
  }
  track.push_back(point);
  // Pilot events all arrive before the track; one is counted per point so that a burst of
  // them spreads over the following points rather than into one segment at once.
  if (nextWayPoint < wayPoints.size() && wayPoints[nextWayPoint].time <= t) {
    ++current.events;
    ++nextWayPoint;
  }
  return current;
}

void TMlrLogData::FinishTrack() {
  if (!track.empty()) segments.push_back(current);
}

void TMlrLogData::Clear() {
  wayPoints.clear();
  track.clear();
  segments.clear();
  nextWayPoint = 0;
  fileName.clear();
  serialNumber.clear();
  loggerType.clear();
  firmwareVersion.clear();
  pilotNames.clear();
  competitorId.clear();
  taskNumber.clear();
}

TWindowSegments TMlrLogData::FindWindowSegments(int32_t from, int32_t to) const {
  TWindowSegments found;
  auto segment = segments.begin();
  while (segment != segments.end() && segment->finish < from) ++segment;
  if (segment == segments.end()) return found;
  found.first = segment->start;
  for (; segment != segments.end() && segment->start <= to; ++segment) {
    found.points += segment->points;
    found.events += segment->events;
    found.last = segment->finish;
  }
  return found;
}

// ---- Record formatting ------------------------------------------------------------------

namespace {

// printf's "%0*d": at least `width` characters, zeros after the sign.
char* PutNumber(char* out, int64_t value, int width) {
  char digits[20];
  int count = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = '-';
  for (int length = count + (value < 0); length < width; ++length) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

std::string Number(int64_t value, int width) {
  char text[24];
  return std::string(text, PutNumber(text, value, width));
}

// Truncation toward zero that stays defined for values no logger sends (NaN, huge).
int32_t TruncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Integer part of fraction x 60000 for a fraction in [0, 1), from the exact product. Rounding
// the product to a double first can carry it up to the next whole number, so it is formed
// from the significand in 32-bit halves and shifted down, exactly, on every platform.
int32_t ThousandthsOfMinute(double fraction) {
  if (!(fraction > 0.0) || !(fraction < 1.0)) return 0;
  int exponent = 0;
  const double normalized = std::frexp(fraction, &exponent);  // in [0.5, 1)
  // fraction = significand * 2^(exponent - 53), the significand a 53-bit integer.
  const uint64_t significand = static_cast<uint64_t>(std::ldexp(normalized, 53));
  const int shift = 53 - exponent;  // at least 53, as fraction < 1
  constexpr uint64_t kFactor = 60000;
  const uint64_t high = (significand >> 32) * kFactor;         // below 2^37
  const uint64_t low = (significand & 0xFFFFFFFFu) * kFactor;  // below 2^48
  // product = high * 2^32 + low, held as a 128-bit number in two words.
  const uint64_t lowWord = (high << 32) + low;
  const uint64_t carry = lowWord < low ? 1 : 0;
  const uint64_t highWord = (high >> 32) + carry;
  uint64_t whole;
  if (shift >= 128) {
    whole = 0;
  } else if (shift >= 64) {
    whole = highWord >> (shift - 64);
  } else {
    whole = (lowWord >> shift) | (highWord << (64 - shift));
  }
  return static_cast<int32_t>(whole);
}

// Degrees and thousandths of a minute of the absolute angle.
char* PutAngle(char* out, double angle, int degreeWidth) {
  const double magnitude = std::fabs(angle);
  const int32_t degrees = TruncateToInt(magnitude);
  const double fraction = magnitude - std::trunc(magnitude);
  out = PutNumber(out, degrees, degreeWidth);
  return PutNumber(out, ThousandthsOfMinute(fraction), 5);
}

char* PutClock(char* out, int32_t time) {
  const TUtcFields utc = UtcFields(time);
  out = PutNumber(out, utc.hour, 2);
  out = PutNumber(out, utc.minute, 2);
  return PutNumber(out, utc.second, 2);
}

std::string DayMonthYear(int32_t time) {
  const TUtcFields utc = UtcFields(time);
  return Number(utc.day, 2) + Number(utc.month, 2) + Number(utc.year % 100, 2);
}

std::string HourMinuteSecond(int32_t time) {
  const TUtcFields utc = UtcFields(time);
  return Number(utc.hour, 2) + Number(utc.minute, 2) + Number(utc.second, 2);
}

// A string of the flight log as it may stand in a record: a control character would end the
// record early or start another, so each becomes a blank.
std::string RecordText(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return clean;
}

constexpr std::string_view kSecurityRecord = "G_THIS_WILL_BE_THE_SECURITY_RECORD...\r\n";

}  // namespace

void TMlrLogData::WriteLine(std::string_view text) {
  if (!files->Write(text.data(), text.size())) writeOk = false;
  if (!files->Write("\r\n", 2)) writeOk = false;
}

void TMlrLogData::WriteFix(const MlrPoint& point) {
  char* out = lineBuffer;
  *out++ = 'B';
  out = PutClock(out, point.time);
  out = PutAngle(out, point.latitude, 2);
  *out++ = point.latitude >= 0.0 ? 'N' : 'S';
  out = PutAngle(out, point.longitude, 3);
  *out++ = point.longitude >= 0.0 ? 'E' : 'W';
  *out++ = 'A';
  const int32_t altitude = TruncateToInt(point.altitude);
  out = PutNumber(out, altitude, 5);
  out = PutNumber(out, altitude, 5);
  WriteLine(std::string_view(lineBuffer, static_cast<size_t>(out - lineBuffer)));
}

void TMlrLogData::WriteEvent(const MlrPoint& event) {
  char* out = lineBuffer;
  *out++ = 'E';
  out = PutClock(out, event.time);
  for (char c : {'P', 'E', 'V'}) *out++ = c;
  WriteLine(std::string_view(lineBuffer, static_cast<size_t>(out - lineBuffer)));
}

bool TMlrLogData::WriteIgc(int32_t from, int32_t to) {
  writeOk = true;
  const std::string recorder = RecordText(loggerType) + "," + RecordText(serialNumber);
  WriteLine("AXXXXXX" + recorder);
  WriteLine("HFDTE" + DayMonthYear(from));
  WriteLine("HSPLTPILOT:" + RecordText(pilotNames));
  WriteLine("HFDTM100GPSDATUM:WGS84");
  WriteLine("HFRFWFIRMWAREVERSION:" + RecordText(firmwareVersion));
  WriteLine("HSRHWHARDWAREVERSION:UNKNOWN");
  WriteLine("HFFTYFRTYPE:" + recorder);
  WriteLine("HFPRS:NOTFITTED");
  WriteLine("HSDFSFILESPECIFICATION:BRELA,1.0");
  WriteLine("HPCIDCOMPETITIONID:" + RecordText(competitorId));
  WriteLine("LBRLSTSNDATATRANSFERSOFTWARENAME:TARVELO");
  WriteLine(std::string("LBRLSTSVDATATRANSFERSOFTWAREVERSION:") + kTarveloVersion);
  WriteLine("LBRLSTSDDATATRANSFERDATE:" + DayMonthYear(transferTime));
  WriteLine("LBRLSTSTDATATRANSFERTIME:" + HourMinuteSecond(transferTime));
  WriteLine("LBRLOTSKTASKNUMBER:" + RecordText(taskNumber));
  WriteLine("LBRLOPRSPRESSALTFILL:GNSSALT");
  WriteLine("LBRLSTZNTIMEZONEOFFSET:+0000");

  // The arrays are taken in stored order; the first entry at or after `from` starts each.
  auto atOrAfterFrom = [from](const MlrPoint& point) { return point.time >= from; };
  auto event = std::find_if(wayPoints.begin(), wayPoints.end(), atOrAfterFrom);
  auto fix = std::find_if(track.begin(), track.end(), atOrAfterFrom);
  for (; fix != track.end() && fix->time <= to; ++fix) {
    // An event carries its own fix, written right after it; an event at the same second as
    // a track point comes first.
    for (; event != wayPoints.end() && event->time <= fix->time; ++event) {
      WriteEvent(*event);
      WriteFix(*event);
    }
    WriteFix(*fix);
  }

  if (!files->Write(kSecurityRecord.data(), kSecurityRecord.size())) writeOk = false;
  return writeOk;
}

// ---- Files ------------------------------------------------------------------------------

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) c = '_';
  }
  if (safe.find_first_not_of('.') == std::string::npos) safe.insert(0, "_");
  return safe;
}

std::string TMlrLogData::SavedFileName(char version) const {
  std::string name = competitorId + "T" + taskNumber + "V" + version;
  if (!pilotNames.empty()) name += "_" + pilotNames;
  std::replace(name.begin(), name.end(), ' ', '_');
  return SafeFileName(name) + ".igc";
}

bool TMlrLogData::WriteDownloadIgc() {
  transferTime = static_cast<int32_t>(now());
  if (track.empty()) return false;
  const TUtcFields utc = UtcFields(transferTime);
  const std::string name = SafeFileName(serialNumber) + "-" + Number(utc.year, 4) +
                           Number(utc.month, 2) + Number(utc.day, 2) + "-" + Number(utc.hour, 2) +
                           Number(utc.minute, 2) + Number(utc.second, 2) + ".igc";
  if (!files->OpenTruncate(name)) return false;
  WriteIgc(track.front().time, track.back().time);
  if (!files->Close()) writeOk = false;
  return writeOk;
}

bool TMlrLogData::SaveIgc(int32_t from, int32_t to) {
  for (char version = '1';; version = version == '9' ? 'A' : static_cast<char>(version + 1)) {
    fileName = SavedFileName(version);
    if (!files->Exists(fileName)) {
      // A file may appear between the look and the creation; exclusive creation then
      // moves on to the next version rather than replace it.
      switch (files->OpenExclusive(fileName)) {
        case TIgcFileSystem::orOPENED:
          WriteIgc(from, to);
          if (!files->Close()) writeOk = false;
          return writeOk;
        case TIgcFileSystem::orFAILED:
          return false;
        case TIgcFileSystem::orEXISTS:
          break;
      }
    }
    if (version == 'Z') return false;
  }
}

int64_t SystemClockSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// ---- The real file system ---------------------------------------------------------------

namespace {

#ifdef _WIN32
int OpenFile(const std::string& name, int flags) {
  int fd = -1;
  if (_sopen_s(&fd, name.c_str(), flags | _O_WRONLY | _O_BINARY, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0)
    return -1;
  return fd;
}
constexpr int kCreateNew = _O_CREAT | _O_EXCL;
constexpr int kCreateOrEmpty = _O_CREAT | _O_TRUNC;
long WriteSome(int fd, const char* data, size_t size) {
  const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
  return _write(fd, data, chunk);
}
void CloseFile(int fd) {
  _close(fd);
}
#else
int OpenFile(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
constexpr int kCreateNew = O_CREAT | O_EXCL;
constexpr int kCreateOrEmpty = O_CREAT | O_TRUNC;
long WriteSome(int fd, const char* data, size_t size) {
  return static_cast<long>(::write(fd, data, size));
}
void CloseFile(int fd) {
  ::close(fd);
}
#endif

}  // namespace

TRealFileSystem::~TRealFileSystem() {
  if (fd_ >= 0) Close();
}

bool TRealFileSystem::Exists(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

TIgcFileSystem::TOpenResult TRealFileSystem::OpenExclusive(const std::string& name) {
  if (fd_ >= 0) Close();
  fd_ = OpenFile(name, kCreateNew);
  if (fd_ < 0) return errno == EEXIST ? orEXISTS : orFAILED;
  used_ = 0;
  return orOPENED;
}

bool TRealFileSystem::OpenTruncate(const std::string& name) {
  if (fd_ >= 0) Close();
  fd_ = OpenFile(name, kCreateOrEmpty);
  used_ = 0;
  return fd_ >= 0;
}

bool TRealFileSystem::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const long written = WriteSome(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool TRealFileSystem::Flush() {
  const size_t pending = used_;
  used_ = 0;  // bytes that could not be written are dropped, not offered again
  return WriteAll(buffer_.get(), pending);
}

bool TRealFileSystem::Write(const char* data, size_t size) {
  if (fd_ < 0) return false;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  bool ok = true;
  if (size > kBufferSize - used_) ok = Flush();
  if (size >= kBufferSize) return WriteAll(data, size) && ok;
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
  return ok;
}

bool TRealFileSystem::Close() {
  if (fd_ < 0) return false;
  const bool ok = Flush();
  CloseFile(fd_);
  fd_ = -1;
  return ok;
}
