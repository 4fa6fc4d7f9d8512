#include "logdata/Logdata.h"

#include <algorithm>
#include <chrono>

#include "logdata/IgcFileNames.h"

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
  } else if (point.startFlag == 1 && Diff32(t, current.finish) > kSegmentSplitGap_s) {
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
  if (nextWayPoint_ < wayPoints.size() && wayPoints[nextWayPoint_].time <= t) {
    ++current.events;
    ++nextWayPoint_;
  }
  return current;
}

void TMlrLogData::FinishTrack() {
  if (!track.empty()) segments.push_back(current);
}

void TMlrLogData::ClearTrack() {
  track.clear();
  segments.clear();
  nextWayPoint_ = 0;
}

void TMlrLogData::Clear() {
  wayPoints.clear();
  track.clear();
  segments.clear();
  nextWayPoint_ = 0;
  fileName.clear();
  serialNumber.clear();
  loggerType.clear();
  firmwareVersion.clear();
  pilotNames.clear();
  competitorId.clear();
  taskNumber.clear();
  incomplete.clear();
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

int64_t SystemClockSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// ---- IGC writer -------------------------------------------------------------------------

void TMlrLogData::WriteLine(std::string_view text) {
  if (!files->Write(text.data(), text.size())) writeOk_ = false;
  if (!files->Write("\r\n", 2)) writeOk_ = false;
}

void TMlrLogData::WriteFix(const MlrPoint& point) {
  WriteLine(FixRecord(point, lineBuffer_));
}

void TMlrLogData::WriteEvent(const MlrPoint& event) {
  WriteLine(EventRecord(event, lineBuffer_));
}

bool TMlrLogData::WriteIgc(int32_t from, int32_t to) {
  return WriteIgcRange(from, to, false);
}

bool TMlrLogData::WriteIgcRange(int32_t from, int32_t to, bool wholeTrack) {
  writeOk_ = true;
  const TIgcHeaderFields header{loggerType, serialNumber, firmwareVersion, pilotNames, competitorId,
                                taskNumber, from,         transferTime};
  for (const std::string& line : IgcHeaderLines(header)) WriteLine(line);
  if (!incomplete.empty()) WriteLine(IncompleteRecord(incomplete));

  // The arrays are taken in stored order; the first entry at or after `from` starts each. The
  // whole track goes on to its last point whatever the times (a damaged logger clock must not
  // cut the file short); a range ends at the first point after `to`.
  auto atOrAfterFrom = [from](const MlrPoint& point) { return point.time >= from; };
  auto event = std::find_if(wayPoints.begin(), wayPoints.end(), atOrAfterFrom);
  auto fix = wholeTrack ? track.begin() : std::find_if(track.begin(), track.end(), atOrAfterFrom);
  // The records in the order written: an event carries its own fix, written right after it,
  // and an event at the same second as a track point comes first.
  std::vector<const MlrPoint*> records;
  std::vector<TIgcTimedRecord> timed;
  for (; fix != track.end() && (wholeTrack || fix->time <= to); ++fix) {
    for (; event != wayPoints.end() && event->time <= fix->time; ++event) {
      records.push_back(&*event);
      timed.push_back({event->time, false});
      records.push_back(&*event);  // its fix
      timed.push_back({event->time, true});
    }
    records.push_back(&*fix);
    timed.push_back({fix->time, true});
  }
  // The header dates the file; a record that a reader of times of day would place on another
  // day (a memory of several days) gets a date record before it.
  const std::vector<size_t> dates = DateRecordPositions(timed, from);
  auto date = dates.begin();
  for (size_t i = 0; i < records.size(); ++i) {
    if (date != dates.end() && *date == i) {
      WriteLine(DateRecord(timed[i].time));
      ++date;
    }
    if (timed[i].fix) {
      WriteFix(*records[i]);
    } else {
      WriteEvent(*records[i]);
    }
  }

  if (!files->Write(kIgcSecurityRecord.data(), kIgcSecurityRecord.size())) writeOk_ = false;
  return writeOk_;
}

bool TMlrLogData::WriteDownloadIgc() {
  const bool again = !downloadFile_.empty();
  if (!again) transferTime = static_cast<int32_t>(now());
  downloadFileName.clear();
  if (track.empty()) return false;
  const auto write = [this] { return WriteIgcRange(track.front().time, track.back().time, true); };
  writeOk_ = false;
  if (again) {
    // The file of an earlier round of this download: the flight read now takes its place.
    downloadFileName = downloadFile_;
    if (!files->OpenTruncate(downloadFileName)) return false;
    const bool written = write();
    if (!files->Close() || !written) writeOk_ = false;
    return writeOk_;
  }
  // A name that is there (or appears while this file is written) is another download's.
  const auto nameOf = [this](int copy) {
    return DownloadFileName(serialNumber, transferTime, copy);
  };
  if (WriteUnderFreeName(*files, kMaxDownloadFileCopies, nameOf, write, downloadFileName) !=
      fnWRITTEN) {
    writeOk_ = false;
    return false;
  }
  downloadFile_ = downloadFileName;
  return true;
}

bool TMlrLogData::SaveIgc(int32_t from, int32_t to) {
  const auto nameOf = [this](int n) {
    return SavedFileName(competitorId, taskNumber, FileVersion(n), pilotNames);
  };
  const auto write = [this, from, to] { return WriteIgc(from, to); };
  switch (WriteUnderFreeName(*files, kFileVersions, nameOf, write, fileName)) {
    case fnWRITTEN:
      return true;
    case fnNOT_WRITTEN:
      writeOk_ = false;
      return false;
    case fnNOT_OPENED:
    case fnALL_TAKEN:
      return false;
  }
  return false;
}
