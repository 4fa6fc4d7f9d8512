// The download: the sequencer's actions and status, the dispatch of received bytes and the
// identification of the logger.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "lists/ListEdit.h"
#include "logdata/IgcFileNames.h"
#include "lists/LoggerList.h"
#include "mainform/MainForm.h"
#include "mainform/SegmentColumns.h"
#include "proto/LineTiming.h"
#include "types/Gpstime.h"

namespace {

constexpr const char* kForceDownload = "Force download";
constexpr const char* kCancelDownload = "Cancel download";
constexpr const char* kUnknownId = "???";
constexpr const char* kUnknownNames = "????????????";

constexpr const char* kNotConnected = " Logger not connected or logger's serial port inactive";
constexpr const char* kCancelled = " Download cancelled";
constexpr const char* kIdentifying = " Identifying the logger...";
constexpr const char* kStalledText = " Download stopped: no data from the logger for 5 seconds";
constexpr const char* kUnexpectedText = " Download stopped: unexpected data from the logger";
constexpr const char* kAgain = "; it is downloaded again when it answers";

// Numbers are written with std::to_chars: it ignores the process locale (which the window
// toolkit sets from the environment), so the log always shows "." as the decimal separator.
void AppendInt(std::string& out, long long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendFixed(std::string& out, double value, int decimals) {
  char text[400];  // room for any double in fixed notation
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) out.append(text, result.ptr);
}

// "time latitude longitude altitude" of a log line: "%ld", "0.000000" twice, "0.0".
void AppendFix(std::string& out, const MlrPoint& point) {
  AppendInt(out, point.time);
  out += ' ';
  AppendFixed(out, point.latitude, 6);
  out += ' ';
  AppendFixed(out, point.longitude, 6);
  out += ' ';
  AppendFixed(out, point.altitude, 1);
}

std::string IntText(long long value) {
  std::string text;
  AppendInt(text, value);
  return text;
}

}  // namespace

// ---- Download sequencing ---------------------------------------------------------------------

void TMainForm::ApplyEvent(TDownloadEvent event, bool trace) {
  timeoutTimer_.SetEnabled(false);
  if (trace) {
    view_.AppendLog(EventNames[event]);
    view_.AppendLog(IntText(DownloadState));
  }
  const TDownloadState before = DownloadState;
  const TDownloadAction action = ProtoStep(DownloadState, event);
  DoAction(action);
  if (trace) view_.AppendLog(IntText(DownloadState));
  if (event == evCAN) {
    // The operator's word: this logger waits for Force download (or another logger).
    StatusText = idleText_ = kCancelled;
    DownloadHeldAgain = false;
    failedTries_ = 0;
    if (Downloading(before)) {
      // What was read before the cancel stays on screen as an incomplete flight of its own
      // transfer: a save of it says so, in its file too.
      LogData.incomplete = "cancelled after " + IntText(static_cast<long long>(LogData.track.size())) +
                           " track points; the rest of the flight was not read";
      LogData.transferTime = static_cast<int32_t>(LogData.now());
      view_.ShowVerdict(TVerdict::vdCANCELLED, kCancelled);
      JournalDownload(jvCANCELLED, LogData.incomplete);
    }
  } else if (action == acUNEXP) {
    idleText_.clear();
    if (Downloading(before)) {
      // Within 100 ms of a request the line would otherwise still switch to the fast speed.
      modeTimer_.SetEnabled(false);
      DropPartialFlight();
      EndNotWhole(TVerdict::vdFAILED, kUnexpectedText, true);
      JournalDownload(jvFAILED, StatusText);
    }
  }
  ShowStatus();
}

void TMainForm::DoAction(TDownloadAction action) {
  switch (action) {
    case acNONE:
    case acUNEXP:
      break;
    case acREQID:
      SendCommand(std::string(MlrCommands[cmIDREQ]), "Requesting ID");
      break;
    case acDONE:
      CompleteDownload();
      [[fallthrough]];
    case acCANCEL:
      SendCommand(std::string(MlrCommands[cmCANCEL]), "Requesting CANCEL");
      MlrParser.reset();
      modeTimer_.SetEnabled(false);
      repeatPending_ = false;
      break;
    case acREQWPT:
      SendCommand(std::string(MlrCommands[cmWPTREQ]), "Requesting WAYPOINTS");
      modeTimer_.SetInterval(kModeTimerInterval);
      modeTimer_.SetEnabled(true);
      MlrParser = std::make_unique<TMlrPacket>();
      BeginTransfer();
      break;
    case acREQTRK:
      SendCommand(std::string(MlrCommands[cmTRKREQ]), "Requesting TRACKS");
      modeTimer_.SetInterval(kModeTimerInterval);
      modeTimer_.SetEnabled(true);
      MlrParser = std::make_unique<TMlrPacket>();
      BeginTransfer();
      break;
    case acWPT: {
      // The pilot event of a verified frame.
      if (!wayPointToStore_) break;
      const MlrWayPoint& point = *wayPointToStore_;
      // Shown at once in the first pass; later passes keep their frames beside the flight.
      if (Frames.Pass() == 1) LogData.AddWayPoint(point);
      std::string& line = recordLine_;
      line.assign("WayPt: ");
      line += point.name;
      line += ' ';
      AppendFix(line, point);
      view_.AppendLog(line);
      break;
    }
    case acTRK: {
      // The track point of a verified frame. Frames read again in a later pass wait beside
      // the flight until the end of that pass puts them in their place.
      if (!trackPointToStore_) break;
      const MlrTrackPoint& point = *trackPointToStore_;
      std::string& line = recordLine_;
      line.assign("TrkPt: ");
      AppendInt(line, static_cast<uint32_t>(point.recordWord));
      line += ' ';
      AppendFix(line, point);
      line += ' ';
      if (point.startFlag) line += "START";
      view_.AppendLog(line);
      if (Frames.Pass() == 1) {
        CurrentSegment = &LogData.AddTrackPoint(point);
        UpdateSegmentRow();
      }
      break;
    }
  }
  // Measured from the last applied event: ApplyEvent stopped it first.
  timeoutTimer_.SetInterval(kTimeoutTimerInterval);
  timeoutTimer_.SetEnabled(true);
}

void TMainForm::ShowStatus() {
  // Passes after the first read the damaged frames again.
  const bool again = repeatPending_ || Frames.Pass() > 1;
  const std::string pass = " again (pass " + IntText(Frames.Pass() + (repeatPending_ ? 1 : 0)) +
                           " of " + IntText(TTransferFrames::kMaxPasses) + ")...";
  switch (DownloadState) {
    case stIDLE:
      view_.SetText(TControl::InfoPanel, idleText_.empty() ? kNotConnected : idleText_);
      // Nothing runs to be cancelled: whatever ended the download, the button starts it again.
      ShowDownloadButton(false);
      break;
    case stIDREQ:
      break;
    case stIDENT:
      view_.SetText(TControl::InfoPanel, again && repeatPending_
                                             ? " Requesting pilot events" + pass
                                             : " Logger identified. Requesting pilot events...");
      ShowDownloadButton(true);
      break;
    case stWPT:
      view_.SetText(TControl::InfoPanel,
                    again ? " Downloading pilot events" + pass : " Downloading pilot events...");
      break;
    case stWPTEND:
      view_.SetText(TControl::InfoPanel,
                    repeatPending_ ? " Requesting track" + pass : " Requesting track...");
      break;
    case stTRK:
      view_.SetText(TControl::InfoPanel,
                    again ? " Downloading track" + pass : " Downloading track...");
      break;
    case stDONE:
      view_.SetText(TControl::InfoPanel, StatusText);
      ShowDownloadButton(false);
      break;
  }
}

void TMainForm::ClearDownload() {
  identifying_ = false;
  heldIdentity_.clear();
  LogData.Clear();
  ClearSelection();
  view_.SetGridRowCount(2);
  view_.ClearGridRow(1);
  for (TControl control :
       {TControl::CompetNo, TControl::PilotNames, TControl::LoggerType, TControl::LoggerSN,
        TControl::ManFrom, TControl::ManTo, TControl::ManPoints, TControl::ManEvents,
        TControl::TimePoints, TControl::TimeEvents}) {
    view_.SetText(control, std::string());
  }
}

void TMainForm::ShowDownloadButton(bool cancel) {
  cancelOffered_ = cancel;
  view_.SetText(TControl::DownloadButton, cancel ? kCancelDownload : kForceDownload);
}

void TMainForm::DownloadButtonClick() {
  if (!cancelOffered_) {
    // The next identification, of this logger too and whatever its serial number, starts a
    // whole download.
    ClearDownload();
    DownloadHeldAgain = true;
    failedTries_ = 0;
    idleText_.clear();
    view_.ShowVerdict(TVerdict::vdNONE, std::string());
    DoAction(acCANCEL);
  } else {
    ApplyEvent(evCAN, true);
  }
}

void TMainForm::TimeoutTimerTimer() {
  quietTicks_ = heardSinceTick_ ? 0 : quietTicks_ + 1;
  heardSinceTick_ = false;
  // What was heard was not a logger after all: the previous pilot's identity comes back.
  if (identifying_ && quietTicks_ >= kArrivalQuietTicks) LoggerHeldAfterAll();
  const bool inTransfer = BinaryExpected(DownloadState) && MlrParser;
  ApplyEvent(evTOUT, true);
  if (!inTransfer || !BinaryExpected(DownloadState) || !MlrParser) return;
  // Each byte of a frame restarts the timer: a tick in a transfer is a second without one.
  // Bytes hunted over between frames (the logger's sentences after an end marker that did not
  // verify) are no sign of a transfer going on.
  ++silentTicks_;
  if (silentTicks_ >= kStallTicks) {
    Stalled();
  } else {
    ShowTransferProgress();
  }
}

void TMainForm::DrawSegmentRow(int row, const TLogSegment& segment) {
  const std::string cells[kSegmentColumnCount] = {
      IntText(row),
      DateTimeText(segment.start),
      DateTimeText(segment.finish),
      segment.blind == 0 ? std::string() : DurationText(static_cast<uint32_t>(segment.blind)),
      DurationText(static_cast<uint32_t>(segment.recorded)),
      IntText(segment.points),
      segment.events == 0 ? std::string() : IntText(segment.events),
  };
  for (int column = 0; column < kSegmentColumnCount; ++column)
    view_.SetGridCell(column, row, cells[column]);
}

void TMainForm::UpdateSegmentRow() {
  if (!CurrentSegment) return;
  const int row = static_cast<int>(LogData.segments.size()) + 1;
  view_.SetGridRowCount(row + 1);
  DrawSegmentRow(row, *CurrentSegment);
}

void TMainForm::RedrawSegmentRows() {
  const int closed = static_cast<int>(LogData.segments.size());
  view_.SetGridRowCount(closed + 2);
  for (int i = 0; i < closed; ++i) DrawSegmentRow(i + 1, LogData.segments[static_cast<size_t>(i)]);
  if (LogData.track.empty()) {
    view_.ClearGridRow(1);
  } else {
    DrawSegmentRow(closed + 1, LogData.current);
  }
}

// ---- The frames of a transfer ------------------------------------------------------------------

void TMainForm::BeginTransfer() {
  if (repeatPending_) {
    repeatPending_ = false;
    Frames.BeginPass();
  } else {
    Frames.Reset();
    if (DownloadState == stWPT) {
      // The first request of a download: nothing of it is missing yet.
      missingEventFrames_ = missingTrackFrames_ = 0;
      missingEvents_ = missingTrackPoints_ = 0;
    }
  }
  frameOpen_ = false;
  frameHeaderSize_ = 0;
  silentTicks_ = 0;
  transferBytes_ = 0;
  transferStart_ = Clock ? Clock() : 0.0;
  ShowTransferProgress();
}

void TMainForm::ShowTransferProgress() {
  if (!BinaryExpected(DownloadState)) return;
  TTransferProgress progress;
  progress.phase =
      DownloadState == stTRK ? TTransferProgress::tpTRACK : TTransferProgress::tpEVENTS;
  progress.pass = Frames.Pass();
  progress.events = static_cast<int>(LogData.wayPoints.size());
  progress.points = static_cast<int>(LogData.track.size());
  if (Frames.Pass() > 1) {
    // The records read so far in this pass.
    int& count = DownloadState == stTRK ? progress.points : progress.events;
    count = static_cast<int>(Frames.RecordsThisPass());
  }
  progress.bytes = transferBytes_;
  progress.damagedFrames = Frames.DamagedFrames();
  progress.elapsedSeconds = Clock ? Clock() - transferStart_ : 0.0;
  view_.ShowProgress(progress);
}

void TMainForm::ParseFrameByte(uint8_t b) {
  ++transferBytes_;
  FeedFrameByte(b);
}

void TMainForm::FeedFrameByte(uint8_t b) {
  TMlrPacket& parser = *MlrParser;
  const int32_t before = parser.state;
  const bool packet = parser.ParseChar(b);
  if ((before != msSTART || parser.state != msSTART) && !timeoutRestarted_) {
    // A byte of a frame: the logger is sending. Once for the bytes that arrived together.
    silentTicks_ = 0;
    timeoutTimer_.SetEnabled(false);
    timeoutTimer_.SetInterval(kTimeoutTimerInterval);
    timeoutTimer_.SetEnabled(true);
    timeoutRestarted_ = true;
  }
  if (before == msSTART && parser.state == msSEQ) {
    // A frame begins: whatever an unfinished one left is not kept.
    frameOpen_ = true;
    frameMarker_ = -1;
    frameTrack_.clear();
    frameEvents_.clear();
    frameRaw_.clear();
    frameHeaderSize_ = 0;
  }
  const bool inHeader = before >= msSTART && before <= msCONTENT;
  if (frameOpen_ && inHeader && frameHeaderSize_ < sizeof frameHeader_)
    frameHeader_[frameHeaderSize_++] = b;
  if (packet && parser.kind == pkERROR && frameOpen_ && before >= msPROTO &&
      before <= msCONTENT) {
    // A protocol letter, mode or content byte no frame has: the start byte was line noise,
    // not a damaged frame. The bytes after it may begin a frame of their own.
    frameOpen_ = false;
    HandlePacket();
    uint8_t after[sizeof frameHeader_];
    const size_t count = frameHeaderSize_ - 1;
    std::copy(frameHeader_ + 1, frameHeader_ + frameHeaderSize_, after);
    frameHeaderSize_ = 0;
    for (size_t i = 0; i < count && MlrParser && BinaryExpected(DownloadState); ++i)
      FeedFrameByte(after[i]);
    return;
  }
  if (packet) {
    HandlePacket();
  } else if (before == msSUMLO && parser.state == msCR) {
    FrameVerified();
  }
}

void TMainForm::FrameFailed() {
  if (!frameOpen_) return;  // the trailer of a frame already verified
  frameOpen_ = false;
  frameTrack_.clear();
  frameEvents_.clear();
  Frames.AddDamaged();
  ShowTransferProgress();
}

void TMainForm::FrameVerified() {
  if (!frameOpen_) return;
  frameOpen_ = false;
  TTransferFrames::TFrame frame;
  frame.sequence = MlrParser->sequence;
  switch (frameMarker_) {
    case pkTRKSTART:
    case pkWPTSTART:
      view_.AppendLog(frameMarker_ == pkTRKSTART ? "TRACK START" : "WAYPOINTS START");
      frame.kind = TTransferFrames::fkSTART;
      Frames.AddVerified(std::move(frame));
      break;
    case pkTRKEND:
    case pkWPTEND:
      frame.kind = TTransferFrames::fkEND;
      Frames.AddVerified(std::move(frame));
      EndOfTransfer(frameMarker_ == pkTRKEND);
      return;  // the parser may be gone
    default: {
      frame.raw = frameRaw_;
      frame.track = frameTrack_;
      frame.events = frameEvents_;
      // The frame just before it once more: its records are in already.
      if (!Frames.AddVerified(std::move(frame))) break;
      // Each record through the table; a record it does not expect ends the transfer there.
      for (const MlrTrackPoint& point : frameTrack_) {
        trackPointToStore_ = &point;
        ApplyEvent(evTRK, false);
        if (!BinaryExpected(DownloadState) || !MlrParser) break;
      }
      trackPointToStore_ = nullptr;
      for (const MlrWayPoint& point : frameEvents_) {
        if (!BinaryExpected(DownloadState) || !MlrParser) break;
        wayPointToStore_ = &point;
        ApplyEvent(evWPT, false);
      }
      wayPointToStore_ = nullptr;
      break;
    }
  }
  ShowTransferProgress();
}

void TMainForm::EndOfTransfer(bool trackTransfer) {
  const TDownloadEvent end = trackTransfer ? evTND : evWND;
  if (DownloadState != (trackTransfer ? stTRK : stWPT)) {
    ApplyEvent(end, true);  // the end of the other kind of transfer: the table says unexpected
    return;
  }
  const TTransferFrames::TVerdict verdict = Frames.EndPass();
  if (Frames.NumberingFaults() > 0) {
    const int faults = Frames.NumberingFaults();
    view_.AppendLog(IntText(faults) + (faults == 1 ? " frame" : " frames") +
                    " lost whole or sent twice, as the frame numbers show");
  }
  if (verdict == TTransferFrames::tvAGAIN) {
    RepeatTransfer(trackTransfer);
    return;
  }
  // The flight is made again of the frames taken unless it is what the first pass showed.
  if (!Frames.FlightAsShown()) PutTakenFramesInPlace(trackTransfer);
  const int missing = Frames.MissingFrames();
  if (missing > 0) {
    view_.AppendLog(IntText(missing) + (missing == 1 ? " frame" : " frames") +
                    " could not be read in " + IntText(Frames.Pass()) + " passes");
  }
  if (trackTransfer) {
    missingTrackFrames_ = missing;
    missingTrackPoints_ = Frames.MissingRecords();
  } else {
    missingEventFrames_ = missing;
    missingEvents_ = Frames.MissingRecords();
  }
  ApplyEvent(end, true);
}

void TMainForm::RepeatTransfer(bool trackTransfer) {
  const int missing = Frames.MissingFrames();
  view_.AppendLog("Reading again: " + IntText(missing) + (missing == 1 ? " frame" : " frames") +
                  " not yet read whole");
  DoAction(acCANCEL);
  // Back to the state before the request: its next time sentence or timeout asks again.
  DownloadState = trackTransfer ? stWPTEND : stIDENT;
  repeatPending_ = true;
  ShowStatus();
}

void TMainForm::PutTakenFramesInPlace(bool trackTransfer) {
  const std::vector<const TTransferFrames::TFrame*> flight = Frames.Flight();
  if (!trackTransfer) {
    LogData.wayPoints.clear();
    for (const TTransferFrames::TFrame* frame : flight)
      LogData.wayPoints.insert(LogData.wayPoints.end(), frame->events.begin(),
                               frame->events.end());
    return;
  }
  // The segments are worked out again from the first point.
  LogData.ClearTrack();
  CurrentSegment = nullptr;
  for (const TTransferFrames::TFrame* frame : flight)
    for (const MlrTrackPoint& point : frame->track) CurrentSegment = &LogData.AddTrackPoint(point);
  RedrawSegmentRows();
}

// ---- The ends of a download
// ----------------------------------------------------------------------

std::string TMainForm::MissingText() const {
  std::string text;
  const auto part = [&text](int frames, const std::optional<int64_t>& records, const char* what) {
    if (frames == 0) return;
    if (!text.empty()) text += ", ";
    if (records && *records > 0) {
      text += IntText(*records) + " " + what + " missing";
    } else {
      text += std::string(what) + " missing from " + IntText(frames) +
              (frames == 1 ? " damaged frame" : " damaged frames");
    }
  };
  part(missingEventFrames_, missingEvents_, "pilot events");
  part(missingTrackFrames_, missingTrackPoints_, "track points");
  return text;
}

void TMainForm::KeepBestFlight() {
  const int missing = missingEventFrames_ + missingTrackFrames_;
  const size_t records = LogData.track.size() + LogData.wayPoints.size();
  if (bestRound_) {
    const int bestMissing = bestRound_->missingEventFrames + bestRound_->missingTrackFrames;
    const size_t bestRecords = bestRound_->track.size() + bestRound_->events.size();
    if (missing > bestMissing || (missing == bestMissing && records <= bestRecords)) {
      // The automatic file keeps the better flight, and the window shows what it holds.
      view_.AppendLog("This download read no more than an earlier round: the flight of that "
                      "round is kept");
      LogData.ClearTrack();
      LogData.wayPoints = bestRound_->events;
      CurrentSegment = nullptr;
      for (const MlrTrackPoint& point : bestRound_->track)
        CurrentSegment = &LogData.AddTrackPoint(point);
      RedrawSegmentRows();
      LogData.FinishTrack();
      missingEventFrames_ = bestRound_->missingEventFrames;
      missingTrackFrames_ = bestRound_->missingTrackFrames;
      missingEvents_ = bestRound_->missingEvents;
      missingTrackPoints_ = bestRound_->missingTrackPoints;
      return;
    }
  }
  bestRound_ = TRoundFlight{LogData.wayPoints,  LogData.track,  missingEventFrames_,
                            missingTrackFrames_, missingEvents_, missingTrackPoints_};
}

std::string TMainForm::WrittenFileText() {
  const std::string& name = LogData.downloadFileName;
  const std::string plain = DownloadFileName(LogData.serialNumber, LogData.transferTime);
  if (name == plain) {
    view_.AppendLog("Automatic file " + name + " written");
    return std::string();
  }
  // Another download's file has the name (a logger with the same serial number in the same
  // second, a clock set back): it is kept, and this flight's file is named here.
  view_.AppendLog("Automatic file " + name + " written (" + plain + " is another download's)");
  return " Automatic file " + name + " (" + plain + " is another download's)";
}

void TMainForm::CompleteDownload() {
  LogData.FinishTrack();
  const bool whole = missingEventFrames_ == 0 && missingTrackFrames_ == 0;
  if (whole) {
    bestRound_.reset();
  } else {
    KeepBestFlight();
  }
  // The automatic file (and any save) of a flight that is not whole says what it lacks.
  LogData.incomplete = whole ? std::string() : MissingText();
  const bool written = LogData.WriteDownloadIgc();
  const bool noTrack = LogData.track.empty();
  ShowSelectionsOnNewFlight();
  std::string fileProblem, fileText;
  if (written) {
    fileText = WrittenFileText();
  } else if (!noTrack) {
    fileProblem = "the automatic file couldn't be written";
    const std::string reason = LogData.files ? LogData.files->ErrorText() : std::string();
    if (!reason.empty()) fileProblem += ": " + reason;
    view_.AppendLog("Automatic file " + LogData.downloadFileName + ": " + fileProblem);
  }
  if (!whole) {
    std::string text = " Download incomplete: " + MissingText();
    if (!fileProblem.empty()) text += "; " + fileProblem;
    EndNotWhole(TVerdict::vdINCOMPLETE, text, true, fileText.empty() ? "" : "." + fileText);
    JournalDownload(jvINCOMPLETE, StatusText, written ? LogData.downloadFileName : "");
  } else if (!fileProblem.empty()) {
    // A whole flight that could not be kept: downloading it again would not help.
    StatusText = " Download complete, but " + fileProblem;
    DownloadHeldAgain = false;
    failedTries_ = 0;
    view_.ShowVerdict(TVerdict::vdFAILED, StatusText);
    JournalDownload(jvFAILED, StatusText);
  } else {
    StatusText = (noTrack ? std::string(" Download complete: the logger holds no track")
                          : " Download complete" + SaveInvitation) +
                 fileText;
    DownloadHeldAgain = false;
    failedTries_ = 0;
    view_.ShowVerdict(TVerdict::vdCOMPLETE, StatusText);
    JournalDownload(jvCOMPLETE, noTrack ? "the logger holds no track" : fileText,
                    written ? LogData.downloadFileName : "");
    AutoSaveRound(true);
    return;
  }
  AutoSaveRound(false);
}

void TMainForm::DropPartialFlight() {
  // What a transfer that did not end read is no flight: not shown, not saved.
  LogData.ClearTrack();
  LogData.wayPoints.clear();
  CurrentSegment = nullptr;
  RedrawSegmentRows();
  ClearSelection();
}

void TMainForm::EndNotWhole(TVerdict verdict, const std::string& text, bool countsAsTry,
                            const std::string& after) {
  if (countsAsTry) ++failedTries_;
  DownloadHeldAgain = !countsAsTry || failedTries_ < kMaxTries;
  StatusText = text + (DownloadHeldAgain ? std::string(kAgain) : RetryAdvice) + after;
  view_.ShowVerdict(verdict, StatusText);
}

void TMainForm::Stalled() {
  view_.AppendLog("No data from the logger for 5 s: transfer stopped");
  DoAction(acCANCEL);
  DownloadState = stIDLE;
  DropPartialFlight();
  EndNotWhole(TVerdict::vdFAILED, kStalledText, true);
  JournalDownload(jvFAILED, StatusText);
  idleText_ = StatusText;
  ShowStatus();
}

void TMainForm::AbandonDownload(const std::string& text) {
  MlrParser.reset();
  repeatPending_ = false;
  modeTimer_.SetEnabled(false);
  DownloadState = stIDLE;
  DropPartialFlight();
  EndNotWhole(TVerdict::vdFAILED, text, false);
  JournalDownload(jvFAILED, StatusText);
  idleText_ = StatusText;
  ShowDownloadButton(false);
}

// ---- The journal ------------------------------------------------------------------------------

void TMainForm::AppendToJournal(TJournalEntry entry) {
  entry.time = JournalTime(LogData.now());
  entry.port = port_.Port();
  entry.serial = LogData.serialNumber;
  // The status texts begin with a blank for the status line; the journal has no need of it.
  if (!entry.reason.empty() && entry.reason.front() == ' ') entry.reason.erase(0, 1);
  std::string error;
  if (AppendJournal(JournalFile, entry, error)) return;
  const std::string text = "The journal was not written: " + error;
  view_.AppendLog(text);
  view_.ShowJournalProblem(text);
}

void TMainForm::JournalDownload(TJournalVerdict verdict, const std::string& reason,
                                const std::string& file) {
  TJournalEntry entry;
  entry.what = kJournalKindNames[jkDOWNLOAD];
  // The competitor as the logger list gives it (the boxes may hold placeholders).
  if (loggerList_) {
    entry.id = loggerList_->FindCompetitorId(LogData.serialNumber).value_or(std::string());
    entry.names = loggerList_->FindCompetitorNames(LogData.serialNumber).value_or(std::string());
  }
  entry.points = static_cast<int64_t>(LogData.track.size());
  entry.verdict = kJournalVerdictNames[verdict];
  entry.reason = reason;
  if (!file.empty()) entry.files.push_back(file);
  AppendToJournal(std::move(entry));
}

void TMainForm::JournalSave(TJournalVerdict verdict, const std::string& task, int64_t points,
                            const std::string& reason, const std::string& file) {
  TJournalEntry entry;
  entry.what = kJournalKindNames[jkSAVE];
  entry.id = LogData.competitorId;
  entry.names = LogData.pilotNames;
  if (verdict == jvNOTSAVED && loggerList_) {
    // Nothing saved: the competitor as the list gives it.
    entry.id = loggerList_->FindCompetitorId(LogData.serialNumber).value_or(std::string());
    entry.names = loggerList_->FindCompetitorNames(LogData.serialNumber).value_or(std::string());
  }
  entry.task = task;
  entry.points = points;
  entry.verdict = kJournalVerdictNames[verdict];
  entry.reason = reason;
  if (!file.empty()) entry.files.push_back(file);
  AppendToJournal(std::move(entry));
}

// ---- Dispatch and identification ------------------------------------------------------------

void TMainForm::ComPortRxChar(size_t count) {
  const size_t got = port_.ReadStr(rxBuffer_, count);
  const size_t read = std::min(got, rxBuffer_.size());
  timeoutRestarted_ = false;
  if (read > 0) {
    if (quietTicks_ >= kArrivalQuietTicks) LoggerArrived();
    quietTicks_ = 0;
    heardSinceTick_ = true;
  }
  for (size_t i = 0; i < read; ++i) {
    const auto b = static_cast<uint8_t>(rxBuffer_[i]);
    // Asked again for every byte: a packet or sentence handled here may change the state or
    // replace the parser, and the rest of the batch follows the new state.
    if (BinaryExpected(DownloadState)) {
      if (MlrParser) ParseFrameByte(b);
    } else {
      const int before = nmeaPacket.state;
      if (nmeaPacket.ParseChar(b)) {
        HandleSentence();
      } else if (nmeaPacket.state == nsERROR && before != nsERROR) {
        // The framer signals only accepted sentences; a rejected one is reported once, on the
        // byte that rejected it.
        view_.AppendLog(nmeaPacket.sentence + "NMEA ERROR");
      }
    }
  }
}

void TMainForm::HandleSentence() {
  view_.AppendLog(nmeaPacket.sentence);
  if (nmeaPacket.identifier == "GPZDA") {
    ApplyEvent(evTIME, true);
  } else if (nmeaPacket.identifier == "PMLR" && nmeaPacket.Field(0) == "IDGPS") {
    IdentifyLogger();
  }
}

void TMainForm::HandlePacket() {
  if (!MlrParser) return;
  // Records and markers wait for their frame's checksum (FrameVerified); an error ends the
  // frame, and nothing of it is kept.
  TMlrPacket& parser = *MlrParser;
  switch (parser.kind) {
    case pkTRKSTART:
    case pkTRKEND:
    case pkWPTSTART:
    case pkWPTEND:
      frameMarker_ = parser.kind;
      break;
    case pkTRKPOINT:
      frameRaw_.append(reinterpret_cast<const char*>(parser.data), MlrFrame::kTrackRecordSize);
      frameTrack_.push_back(parser.DecodeTrackPoint());
      break;
    case pkWPT:
      frameRaw_.append(reinterpret_cast<const char*>(parser.data), MlrFrame::kWayPointRecordSize);
      frameEvents_.push_back(parser.DecodeWayPoint());
      break;
    case pkERROR: {
      const uint8_t* data = parser.data;
      const uint8_t* end = std::find(data, data + sizeof parser.data, 0);
      view_.AppendLog("evERR " + std::string(reinterpret_cast<const char*>(data),
                                             static_cast<size_t>(end - data)));
      FrameFailed();
      break;
    }
    default:
      break;
  }
}

void TMainForm::LoggerArrived() {
  if (identifying_ || Downloading(DownloadState) || LogData.serialNumber.empty()) return;
  identifying_ = true;
  heldIdentity_.clear();
  for (TControl control :
       {TControl::CompetNo, TControl::PilotNames, TControl::LoggerSN, TControl::LoggerType}) {
    heldIdentity_.push_back(view_.Text(control));
    view_.SetText(control, std::string());
  }
  heldIdentity_.push_back(view_.Text(TControl::InfoPanel));
  view_.SetEnabled(TControl::ManSave, false);
  view_.SetEnabled(TControl::TimeSave, false);
  view_.SetText(TControl::InfoPanel, kIdentifying);
  view_.ShowIdentifying(true);
}

void TMainForm::LoggerHeldAfterAll() {
  if (!identifying_) return;
  identifying_ = false;
  // The boxes and the status line as they were, whatever the official had typed there.
  const TControl shown[] = {TControl::CompetNo, TControl::PilotNames, TControl::LoggerSN,
                            TControl::LoggerType, TControl::InfoPanel};
  for (size_t i = 0; i < heldIdentity_.size() && i < std::size(shown); ++i)
    view_.SetText(shown[i], heldIdentity_[i]);
  heldIdentity_.clear();
  view_.ShowIdentifying(false);
  ShowSelectionsOnNewFlight();  // the Save buttons as they were
}

void TMainForm::IdentifyLogger() {
  const std::string& serial = nmeaPacket.Field(4);
  // The logger held, plugged in again (or heard again after a quiet line).
  if (identifying_ && serial == LogData.serialNumber) LoggerHeldAfterAll();
  identifying_ = false;
  // Byte for byte: a serial number differing only in letter case is another logger.
  const bool known = serial == LogData.serialNumber && !DownloadHeldAgain;
  // Only the answer to a request (stIDREQ) identifies. A logger asked twice (by a time sentence
  // and by the timeout) answers twice, the second answer coming late on a loaded line; acted on
  // outside stIDREQ it would use up a Force download without downloading, or make its logger
  // the one held, which the next answer would find downloaded already.
  if (known || DownloadState != stIDREQ) {
    ApplyEvent(known ? evIDNT : evID, true);
    return;
  }
  if (serial != LogData.serialNumber) failedTries_ = 0;  // another logger: tries of its own
  if (failedTries_ == 0) {
    // A new download, not another round of one that fell short: a file of its own.
    LogData.NewDownload();
    bestRound_.reset();
  }
  DownloadHeldAgain = false;
  idleText_.clear();
  view_.ShowVerdict(TVerdict::vdNONE, std::string());
  ClearDownload();
  LogData.serialNumber = serial;
  LogData.loggerType =
      "MLR " + TrimControls(nmeaPacket.Field(2)) + " " + TrimControls(nmeaPacket.Field(6));
  LogData.firmwareVersion = TrimControls(nmeaPacket.Field(5));
  view_.SetText(TControl::LoggerSN, LogData.serialNumber);
  view_.SetText(TControl::LoggerType, LogData.loggerType);

  // A logger not in the list: the operator may type the competitor in.
  const auto show = [this](TControl control, const std::optional<std::string>& found,
                           const char* unknown) {
    view_.SetText(control, found ? *found : std::string(unknown));
    view_.SetReadOnly(control, found.has_value());
  };
  const std::string& held = LogData.serialNumber;
  show(TControl::CompetNo, loggerList_ ? loggerList_->FindCompetitorId(held) : std::nullopt,
       kUnknownId);
  show(TControl::PilotNames, loggerList_ ? loggerList_->FindCompetitorNames(held) : std::nullopt,
       kUnknownNames);
  ApplyEvent(evID, true);
}
