// The one flight log held in memory: the pilot events and track points of a download, the
// track's division into segments, the logger's and the competitor's strings, and the writer
// of its IGC files (records in IgcRecords.h, names in IgcFileNames.h, the output file in
// IgcFileSystem.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/IgcFileSystem.h"
#include "logdata/IgcRecords.h"
#include "types/LogTypes.h"

// Segments that a time window touches.
struct TWindowSegments {
  int32_t first = 0;
  int32_t last = 0;
  int32_t points = 0;
  int32_t events = 0;
};

// A point that starts a recording more than this long after the segment's last point begins a
// new segment; a shorter pause stays in the segment.
inline constexpr int32_t kSegmentSplitGap_s = 5;

// Seconds since 1970-01-01 00:00:00 UTC from the system clock.
int64_t SystemClockSeconds();

class TMlrLogData {
 public:
  std::vector<MlrWayPoint> wayPoints;
  std::vector<MlrTrackPoint> track;
  std::vector<TLogSegment> segments;  // closed segments, in time order
  TLogSegment current;                // the segment being built

  int32_t transferTime = 0;  // moment of the download's automatic file; in every file's L records
  std::string fileName;      // the file the last save tried
  std::string downloadFileName;  // the automatic file last tried (or written); empty when none was
  // What the flight lacks, in words ("24400 track points missing"), when its download did not
  // end whole: every file of it, automatic or saved, says so in an L record. Empty for a whole
  // flight.
  std::string incomplete;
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
  // Empties the track and its segments and counts no pilot event into a segment yet, keeping
  // the pilot events and the strings: for a track put together again in another order.
  void ClearTrack();
  TWindowSegments FindWindowSegments(int32_t from, int32_t to) const;

  // Index in `wayPoints` of the first pilot event not yet counted into a segment.
  uint32_t NextWayPoint() const { return nextWayPoint_; }

  // The automatic file of the whole flight: every track point in the order stored, whatever
  // their times. False when it could not be written whole (`files->ErrorText()` says why),
  // and when the flight has no track point (no file is then written). With the real file
  // system a file that could not be written whole leaves nothing under its name.
  // One download has one automatic file: the first write of a download takes the transfer
  // time and a name no file has (the plain name, else "-2", "-3", ... before ".igc": a file of
  // that name is another download's, of a logger with the same serial number or a clock set
  // back, and is never replaced); each later write of the same download (a round that read
  // more of the flight) replaces that file under the same name and transfer time.
  bool WriteDownloadIgc();
  // The next automatic file belongs to a new download.
  void NewDownload() { downloadFile_.clear(); }
  // The file this download wrote; empty until it has one.
  const std::string& DownloadFile() const { return downloadFile_; }
  // A chosen range under the competitor's name with the next free version; `fileName` names
  // the file tried. False also when every version from 1 to Z is taken. A failed save leaves
  // no file, so its version stays free for the next save.
  bool SaveIgc(int32_t from, int32_t to);

  // Header, the fixes and events from `from` to `to`, and the G record, into the open file.
  // Returns `WriteOk()`.
  bool WriteIgc(int32_t from, int32_t to);
  // One record and its CR LF.
  void WriteLine(std::string_view text);
  // False once a write of the file under way (or of the last one) has failed.
  bool WriteOk() const { return writeOk_; }

 private:
  void WriteFix(const MlrPoint& point);
  void WriteEvent(const MlrPoint& event);
  bool WriteIgcRange(int32_t from, int32_t to, bool wholeTrack);

  uint32_t nextWayPoint_ = 0;
  std::string downloadFile_;            // the automatic file this download wrote
  char lineBuffer_[kIgcLineSize] = {};  // the B or E record being written
  bool writeOk_ = false;
};
