// The one flight log held in memory, its segments, and the IGC writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "types/LogTypes.h"

// Segments that a time window touches.
struct TWindowSegments {
  int32_t first = 0;
  int32_t last = 0;
  int32_t points = 0;
  int32_t events = 0;
};

// Where the IGC files go: one output file at a time, names relative to the working directory.
// Tests put their own in place to see every write or to make one fail.
class TIgcFileSystem {
 public:
  enum TOpenResult { orOPENED, orEXISTS, orFAILED };

  virtual ~TIgcFileSystem() = default;
  // True when a file of that name can be opened for reading.
  virtual bool Exists(const std::string& name) = 0;
  // Creates a new file; never opens or replaces one that is already there (orEXISTS).
  virtual TOpenResult OpenExclusive(const std::string& name) = 0;
  // Creates the file or empties an existing one.
  virtual bool OpenTruncate(const std::string& name) = 0;
  // False when the bytes could not be written (or, if the file is buffered, when the bytes
  // held back before them could not).
  virtual bool Write(const char* data, size_t size) = 0;
  // Closes the open file; false when bytes still held back could not be written.
  virtual bool Close() = 0;
};

// The real file system, with its own output buffer so that the many short records of a long
// track cost few system calls.
class TRealFileSystem : public TIgcFileSystem {
 public:
  TRealFileSystem() = default;
  ~TRealFileSystem() override;
  TRealFileSystem(const TRealFileSystem&) = delete;
  TRealFileSystem& operator=(const TRealFileSystem&) = delete;

  bool Exists(const std::string& name) override;
  TOpenResult OpenExclusive(const std::string& name) override;
  bool OpenTruncate(const std::string& name) override;
  bool Write(const char* data, size_t size) override;
  bool Close() override;

 private:
  bool Flush();
  bool WriteAll(const char* data, size_t size);

  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC from the system clock.
int64_t SystemClockSeconds();

// The name with every character that some file system refuses or reads as a path
// (/ \ : * ? " < > |, control characters) turned into "_"; a name of dots alone gets a
// leading "_". Other bytes stay as they are.
std::string SafeFileName(std::string_view name);

class TMlrLogData {
 public:
  std::vector<MlrWayPoint> wayPoints;
  std::vector<MlrTrackPoint> track;
  std::vector<TLogSegment> segments;  // closed segments, in time order
  TLogSegment current;                // the segment being built
  uint32_t nextWayPoint = 0;

  // Text of the B or E record being written; the longest record fits with room to spare.
  char lineBuffer[80] = {};

  int32_t transferTime = 0;
  bool writeOk = false;
  std::string fileName;
  std::string serialNumber;
  std::string loggerType;
  std::string firmwareVersion;
  std::string pilotNames;
  std::string competitorId;
  std::string taskNumber;

  // The clock read for the transfer time and the file system written to.
  std::function<int64_t()> now = SystemClockSeconds;
  std::shared_ptr<TIgcFileSystem> files = std::make_shared<TRealFileSystem>();

  void AddWayPoint(const MlrWayPoint& point);
  const TLogSegment& AddTrackPoint(const MlrTrackPoint& point);
  void FinishTrack();
  void Clear();
  TWindowSegments FindWindowSegments(int32_t from, int32_t to) const;

  // The automatic file of the whole flight; false when nothing could be written, and when
  // the flight has no track point (no file is then written).
  bool WriteDownloadIgc();
  // A chosen range under the competitor's name with the next free version; `fileName` names
  // the file tried. False also when every version from 1 to Z is taken.
  bool SaveIgc(int32_t from, int32_t to);

  // Header, the fixes and events from `from` to `to`, and the G record, into the open file.
  // Returns `writeOk`.
  bool WriteIgc(int32_t from, int32_t to);
  // One record and its CR LF.
  void WriteLine(std::string_view text);

 private:
  void WriteFix(const MlrPoint& point);
  void WriteEvent(const MlrPoint& event);
  std::string SavedFileName(char version) const;
};
