// The download as the window shows it: the download session's events turned into the status,
// the log lines, the segment rows, the verdicts and the journal; the sequencer's handlers feed
// the session.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "lists/ListEdit.h"
#include "lists/LoggerList.h"
#include "logdata/IgcFileNames.h"
#include "mainform/MainForm.h"
#include "mainform/SegmentColumns.h"
#include "proto/LineTiming.h"
#include "types/Gpstime.h"
#include "types/Trim.h"

namespace {

// ShowDownloadButton puts up one of these two captions. What a click does is decided by
// cancelOffered_, not by reading the caption back.
constexpr const char* kForceDownload = "Force download";
constexpr const char* kCancelDownload = "Cancel download";
constexpr const char* kUnknownId = "???";
// Made up of question marks alone because AutoSaveRound recognises a name box holding nothing but
// "?" as an unknown pilot and refuses to save by itself.
constexpr const char* kUnknownNames = "????????????";

constexpr const char* kNotConnected = " Logger not connected or logger's serial port inactive";
constexpr const char* kCancelled = " Download cancelled";
constexpr const char* kIdentifying = " Identifying the logger...";
// The stall's interval, named once in LineTiming.h, in the words of the status and the log.
const std::string kStallSeconds = std::to_string(kStallInterval.count());
const std::string kStalledText =
    " Download stopped: no data from the logger for " + kStallSeconds + " seconds";
const std::string kStalledLog =
    "No data from the logger for " + kStallSeconds + " s: transfer stopped";
constexpr const char* kUnexpectedText = " Download stopped: unexpected data from the logger";
constexpr const char* kAnotherText = " Download stopped: another logger answered";
constexpr const char* kConfirmText =
    "reading again to confirm: this logger does not number its frames";
constexpr const char* kAgain = "; it is downloaded again when it answers";

// Numbers are written with std::to_chars: it ignores the process locale (which the window
// toolkit sets from the environment), so the log always shows "." as the decimal separator.
void AppendInt(std::string& out, long long value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room and its error code is not checked. to_chars writes no terminating zero, hence the
  // append up to result.ptr.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendFixed(std::string& out, double value, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and the 6 decimals
  // used below that makes 317 characters.
  char text[400];  // room for any double in fixed notation
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) out.append(text, result.ptr);
}

// "time latitude longitude altitude" of a log line: "%ld", "0.000000" twice, "0.0".
void AppendFix(std::string& out, const MlrPoint& point) {
  // A fix at second 43200, latitude 47.5, longitude 19.25 and altitude 120 becomes "43200
  // 47.500000 19.250000 120.0".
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
  session_.Apply(event, trace);
}

void TMainForm::DoAction(TDownloadAction action) {
  session_.Do(action);
}

void TMainForm::ShowStatus() {
  const int passes = session_.Pass();
  const bool repeatPending = session_.RepeatPending();
  // Passes after the first read the damaged frames again.
  const bool again = repeatPending || passes > 1;
  std::string pass = " again (pass " + IntText(passes + (repeatPending ? 1 : 0)) + " of " +
                     IntText(TTransferFrames::kMaxPasses) + ")...";
  if (again && session_.AgainReason() == TTransferFrames::taCONFIRM)
    pass = ": " + std::string(kConfirmText) + " (pass " +
           IntText(passes + (repeatPending ? 1 : 0)) + " of " +
           IntText(TTransferFrames::kMaxPasses) + ")...";
  // Asked who it is before a further pass: the status is the pass's.
  const TDownloadState state = session_.State() == stIDREQ && session_.PassPendingFrom() != stIDLE
                                   ? session_.PassPendingFrom()
                                   : session_.State();
  switch (state) {
    case stIDLE:
      view_.SetText(TControl::InfoPanel, idleText_.empty() ? kNotConnected : idleText_);
      // Nothing runs to be cancelled: whatever ended the download, the button starts it again.
      ShowDownloadButton(false);
      break;
    case stIDREQ:
      break;
    case stIDENT:
      view_.SetText(TControl::InfoPanel, again && repeatPending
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
                    repeatPending ? " Requesting track" + pass : " Requesting track...");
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

// Empties the flight and what the window shows of it, for a forced download and for a new logger.
// IdentifyLogger has to run after it, or the identity just shown would be wiped.
void TMainForm::ClearDownload() {
  session_.ClearFlight();
  // With the held identity gone, a later LoggerHeldAfterAll finds nothing to put back and leaves
  // the boxes alone.
  heldIdentity_.clear();
  ClearSelection();
  // Row 0 holds the titles that Create wrote, so two rows mean the titles and one empty row.
  view_.SetGridRowCount(2);
  view_.ClearGridRow(1);
  for (TControl control :
       {TControl::CompetNo, TControl::PilotNames, TControl::LoggerType, TControl::LoggerSN,
        TControl::ManFrom, TControl::ManTo, TControl::ManPoints, TControl::ManEvents,
        TControl::TimePoints, TControl::TimeEvents}) {
    view_.SetText(control, std::string());
  }
}

// The flag and the caption change together here: CanCancel() and DownloadButtonClick read the
// flag, so setting the caption elsewhere would make the button do something other than it says.
void TMainForm::ShowDownloadButton(bool cancel) {
  cancelOffered_ = cancel;
  view_.SetText(TControl::DownloadButton, cancel ? kCancelDownload : kForceDownload);
}

void TMainForm::DownloadButtonClick() {
  cancelOffered_ ? Cancel() : Force();
}

void TMainForm::Force() {
  if (cancelOffered_) return;  // a transfer runs: the button offers its cancel
  // The next identification, of this logger too and whatever its serial number, starts a
  // whole download.
  ClearDownload();
  idleText_.clear();
  view_.ShowVerdict(TVerdict::vdNONE, std::string());
  state_ = TPortState();
  Publish();
  session_.Force();
}

void TMainForm::Cancel() {
  if (cancelOffered_) {
    session_.Cancel();
  } else if (Downloading(session_.State())) {
    // A transfer the button does not offer to cancel yet (its first request is out).
    ApplyEvent(evCAN, true);
  }
}

void TMainForm::TimeoutTimerTimer() {
  session_.Tick();
}

void TMainForm::DrawSegmentRow(int row, const TLogSegment& segment) {
  // The cells stand in the order of kSegmentColumns, whose titles Create writes in row 0, so a
  // column added or moved there must be added or moved here. Zero blind time and zero events give
  // an empty cell. The durations must not be negative, as the cast to unsigned would wrap them to
  // a huge value.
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
  // Closed segments take the rows from 1 on and the open one the row after them: with 3 closed
  // segments it is drawn in row 4, and the grid needs 5 rows because of the titles.
  const int row = static_cast<int>(LogData.segments.size()) + 1;
  view_.SetGridRowCount(row + 1);
  DrawSegmentRow(row, *CurrentSegment);
}

void TMainForm::RedrawSegmentRows() {
  const int closed = static_cast<int>(LogData.segments.size());
  // One row for the titles and one for the open segment, the latter kept even when there is
  // nothing to draw in it.
  view_.SetGridRowCount(closed + 2);
  for (int i = 0; i < closed; ++i) DrawSegmentRow(i + 1, LogData.segments[static_cast<size_t>(i)]);
  // Without a track point LogData.current has nothing to show, and the row that remains would keep
  // its old cells if it were not cleared.
  if (LogData.track.empty()) {
    view_.ClearGridRow(1);
  } else {
    DrawSegmentRow(closed + 1, LogData.current);
  }
}

// ---- What the session tells ---------------------------------------------------------------------

void TMainForm::OnSessionEvent(const TSessionEvent& event) {
  switch (event.kind) {
    case skSTOP_TIMEOUT:
      timeoutTimer_.SetEnabled(false);
      break;
    case skRESTART_TIMEOUT:
      timeoutTimer_.SetInterval(kTimeoutTimerInterval);
      timeoutTimer_.SetEnabled(true);
      break;
    case skSEND: {
      const char* caption = event.command == cmIDREQ    ? "Requesting ID"
                            : event.command == cmWPTREQ ? "Requesting WAYPOINTS"
                            : event.command == cmTRKREQ ? "Requesting TRACKS"
                                                        : "Requesting CANCEL";
      SendCommand(std::string(MlrCommands[event.command]), caption);
      break;
    }
    case skFAST_MODE_SOON:
      modeTimer_.SetInterval(kModeTimerInterval);
      modeTimer_.SetEnabled(true);
      break;
    case skFAST_MODE_OFF:
      modeTimer_.SetEnabled(false);
      break;
    case skTRACE_EVENT:
      view_.AppendLog(EventNames[event.event]);
      view_.AppendLog(IntText(event.state));
      break;
    case skTRACE_STATE:
      view_.AppendLog(IntText(event.state));
      break;
    case skSTATUS:
      ShowStatus();
      break;
    case skSENTENCE:
      HandleSentence(*event.sentence);
      break;
    case skSENTENCE_REJECTED:
      view_.AppendLog(event.sentence->sentence + "NMEA ERROR");
      break;
    case skLOGGER_ARRIVED:
      LoggerArrived();
      break;
    case skLOGGER_BACK:
      LoggerHeldAfterAll();
      break;
    case skNEW_LOGGER:
      idleText_.clear();
      view_.ShowVerdict(TVerdict::vdNONE, std::string());
      ClearDownload();
      // The download begins (another round of one that fell short, or a new one).
      state_ = TPortState();
      state_.phase = TPortPhase::ppDOWNLOADING;
      state_.round = session_.Round();
      Publish();
      break;
    case skIDENTIFIED:
      IdentifyLogger();
      break;
    case skTRANSFER_BEGUN:
      transferStart_ = Clock ? Clock() : 0.0;
      ShowTransferProgress();
      break;
    case skPROGRESS:
      ShowTransferProgress();
      break;
    case skMARKER:
    case skFRAME_ERROR:
      HandlePacket(event);
      break;
    case skPOINT_STORED: {
      const MlrTrackPoint& point = *event.point;
      std::string& line = recordLine_;
      line.assign("TrkPt: ");
      AppendInt(line, static_cast<uint32_t>(point.recordWord));
      line += ' ';
      AppendFix(line, point);
      line += ' ';
      if (point.startFlag) line += "START";
      view_.AppendLog(line);
      if (event.shown) {
        CurrentSegment = event.segment;
        UpdateSegmentRow();
      }
      break;
    }
    case skEVENT_STORED: {
      const MlrWayPoint& point = *event.wayPoint;
      std::string& line = recordLine_;
      line.assign("WayPt: ");
      line += point.name;
      line += ' ';
      AppendFix(line, point);
      view_.AppendLog(line);
      break;
    }
    case skNUMBERING_FAULTS:
      view_.AppendLog(IntText(event.count) + (event.count == 1 ? " frame" : " frames") +
                      " lost whole or sent twice, as the frame numbers show");
      break;
    case skREAD_AGAIN:
      switch (event.again) {
        case TTransferFrames::taFRAMES:
          view_.AppendLog("Reading again: " + IntText(event.count) +
                          (event.count == 1 ? " frame" : " frames") + " not yet read whole");
          break;
        case TTransferFrames::taCONFIRM:
          view_.AppendLog("Reading again to confirm: this logger does not number its frames");
          break;
        case TTransferFrames::taCHECK:
          view_.AppendLog(
              "Reading again: a fix jumps away and back, which a damaged frame can "
              "do that its checksum does not show");
          break;
      }
      break;
    case skFRAMES_UNREAD:
      view_.AppendLog(IntText(event.count) + (event.count == 1 ? " frame" : " frames") +
                      " could not be read in " + IntText(event.passes) + " passes");
      break;
    case skBEST_ROUND_KEPT:
      // The automatic file keeps the better flight, and the window shows what it holds.
      view_.AppendLog(
          "This download read no more than an earlier round: the flight of that "
          "round is kept");
      break;
    case skTRACK_REBUILT:
      CurrentSegment = nullptr;
      RedrawSegmentRows();
      break;
    case skFLIGHT_DROPPED:
      CurrentSegment = nullptr;
      RedrawSegmentRows();
      ClearSelection();
      break;
    case skSTALLED:
      view_.AppendLog(kStalledLog);
      break;
    case skTRANSFER_ENDED:
      TransferEnded(*event.end);
      break;
  }
}

void TMainForm::ShowTransferProgress() {
  const TDownloadState state = session_.State();
  if (!BinaryExpected(state)) return;
  TTransferProgress progress;
  progress.phase = state == stTRK ? TTransferProgress::tpTRACK : TTransferProgress::tpEVENTS;
  progress.pass = session_.Pass();
  progress.events = static_cast<int>(LogData.wayPoints.size());
  progress.points = static_cast<int>(LogData.track.size());
  if (session_.Pass() > 1) {
    // The records read so far in this pass.
    int& count = state == stTRK ? progress.points : progress.events;
    count = static_cast<int>(session_.RecordsThisPass());
  }
  progress.bytes = session_.TransferBytes();
  progress.damagedFrames = session_.DamagedFrames();
  progress.elapsedSeconds = Clock ? Clock() - transferStart_ : 0.0;
  view_.ShowProgress(progress);
  state_.phase = TPortPhase::ppDOWNLOADING;
  state_.round = session_.Round();
  state_.progress = progress;
  Publish();
}

// ---- The ends of a download
// ----------------------------------------------------------------------

std::string TMainForm::WrittenFileText(const TTransferEnd& end) {
  const std::string& name = end.file;
  const std::string& plain = end.plainFile;
  // An empty return means the file got its plain name and the status needs no extra words; the log
  // names the file either way.
  if (name == plain) {
    view_.AppendLog("Automatic file " + name + " written");
    return std::string();
  }
  // Another download's file has the name (a logger with the same serial number in the same
  // second, a clock set back): it is kept, and this flight's file is named here.
  view_.AppendLog("Automatic file " + name + " written (" + plain + " is another download's)");
  return " Automatic file " + name + " (" + plain + " is another download's)";
}

void TMainForm::TransferEnded(const TTransferEnd& end) {
  // A cancel or unexpected data outside a download ends none.
  const bool ended = end.ran || (end.how != deCANCELLED && end.how != deUNEXPECTED);
  if (ended) {
    state_.end = end;
    state_.heldAgain = end.heldAgain;
    state_.phase = PhaseOfEnd();
    Publish();  // before the verdict and the automatic round, which go by it
  }
  switch (end.how) {
    case deCOMPLETE:
    case deINCOMPLETE:
      CompleteDownload(end);
      break;
    case deCANCELLED:
      StatusText = idleText_ = kCancelled;
      if (end.ran) {
        view_.ShowVerdict(TVerdict::vdCANCELLED, kCancelled);
        JournalDownload(jvCANCELLED, LogData.incomplete);
      }
      break;
    case deUNEXPECTED:
      idleText_.clear();
      if (end.ran) StoppedInMidTransfer(end, kUnexpectedText);
      break;
    case deSTALLED:
      StoppedInMidTransfer(end, kStalledText);
      idleText_ = StatusText;
      break;
    case deABANDONED:
      StoppedInMidTransfer(end, abandonText_);
      idleText_ = StatusText;
      ShowDownloadButton(false);
      break;
    case deANOTHER:
      StoppedInMidTransfer(end, kAnotherText);
      idleText_ = StatusText;
      break;
  }
  if (ended) Publish();
}

void TMainForm::StoppedInMidTransfer(const TTransferEnd& end, const std::string& text) {
  if (!end.kept) {
    // Nothing of the track was read: there is no flight to keep.
    EndNotWhole(TVerdict::vdFAILED, text);
    JournalDownload(jvFAILED, StatusText);
    return;
  }
  // What was read stays on screen, and its automatic file says where it stopped.
  ShowSelectionsOnNewFlight();
  std::string fileText;
  std::string problem;
  if (end.written) {
    fileText = WrittenFileText(end);
  } else {
    problem = "; the automatic file couldn't be written";
    if (!end.writeError.empty()) problem += ": " + end.writeError;
    view_.AppendLog("Automatic file " + end.file + ":" + problem.substr(1));
  }
  const size_t points = LogData.track.size();
  EndNotWhole(TVerdict::vdINCOMPLETE,
              text + "; the " + IntText(static_cast<long long>(points)) +
                  (points == 1 ? " track point" : " track points") +
                  " read are kept as an incomplete flight" + problem,
              fileText.empty() ? "" : "." + fileText);
  JournalDownload(jvINCOMPLETE, StatusText, end.written ? end.file : "");
}

void TMainForm::CompleteDownload(const TTransferEnd& end) {
  const bool whole = end.how == deCOMPLETE;
  ShowSelectionsOnNewFlight();
  std::string fileProblem, fileText;
  if (end.written) {
    fileText = WrittenFileText(end);
  } else if (end.FileFailed()) {
    fileProblem = "the automatic file couldn't be written";
    if (!end.writeError.empty()) fileProblem += ": " + end.writeError;
    view_.AppendLog("Automatic file " + end.file + ": " + fileProblem);
  }
  if (!whole) {
    std::string text = " Download incomplete: " + MissingText(end.missing);
    if (!fileProblem.empty()) text += "; " + fileProblem;
    EndNotWhole(TVerdict::vdINCOMPLETE, text, fileText.empty() ? "" : "." + fileText);
    JournalDownload(jvINCOMPLETE, StatusText, end.written ? end.file : "");
  } else if (!fileProblem.empty()) {
    // A whole flight that could not be kept: downloading it again would not help.
    StatusText = " Download complete, but " + fileProblem;
    view_.ShowVerdict(TVerdict::vdFAILED, StatusText);
    JournalDownload(jvFAILED, StatusText);
  } else {
    StatusText = end.noTrack ? std::string(" Download complete: the logger holds no track")
                             : " Download complete" + SaveInvitation;
    // The file's own sentence after the invitation's, which may end without a full stop (the
    // command line's "...to save a task").
    if (!fileText.empty() && StatusText.back() != '.') StatusText += '.';
    StatusText += fileText;
    view_.ShowVerdict(TVerdict::vdCOMPLETE, StatusText);
    CheckDownloadRoute();
    JournalDownload(jvCOMPLETE, end.noTrack ? "the logger holds no track" : fileText,
                    end.written ? end.file : "", routeCheck_ ? &*routeCheck_ : nullptr,
                    view_.Text(TControl::WindowTask));
    AutoSaveRound(true);
    return;
  }
  AutoSaveRound(false);
}

void TMainForm::EndNotWhole(TVerdict verdict, const std::string& text, const std::string& after) {
  StatusText = text + (session_.HeldAgain() ? std::string(kAgain) : RetryAdvice) + after;
  view_.ShowVerdict(verdict, StatusText);
}

void TMainForm::AbandonDownload(const std::string& text) {
  // Must be set before Abandon(), which leads back to TransferEnded where this text is read.
  // PortLost shows the resulting StatusText right after this call returns.
  abandonText_ = text;
  session_.Abandon();
}

// ---- The journal ------------------------------------------------------------------------------

void TMainForm::AppendToJournal(TJournalEntry entry) {
  entry.time = JournalTime(LogData.now());
  entry.port = port_.Port();
  entry.serial = LogData.serialNumber;
  // The status texts begin with a blank for the status line; the journal has no need of it.
  entry.reason = TrimControls(entry.reason);
  std::string error;
  if (AppendJournal(JournalFile, entry, error)) return;
  const std::string text = "The journal was not written: " + error;
  view_.AppendLog(text);
  view_.ShowJournalProblem(text);
}

void TMainForm::JournalDownload(TJournalVerdict verdict, const std::string& reason,
                                const std::string& file, const TRouteCheck* route,
                                const std::string& routeTask) {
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
  AppendToJournal(entry);
  if (route)
    if (std::optional<TJournalEntry> line = RouteJournalEntry(entry, routeTask, *route))
      AppendToJournal(std::move(*line));
}

void TMainForm::JournalSave(TJournalVerdict verdict, const std::string& task, int64_t points,
                            const std::string& reason, const std::string& file,
                            const TRouteCheck* route) {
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
  AppendToJournal(entry);
  if (route)
    if (std::optional<TJournalEntry> line = RouteJournalEntry(entry, task, *route))
      AppendToJournal(std::move(*line));
}

// ---- Dispatch and identification ------------------------------------------------------------

void TMainForm::ComPortRxChar(size_t count) {
  const size_t got = port_.ReadStr(rxBuffer_, count);
  // The smaller of the two lengths is passed on, so the session never reads past the end of the
  // buffer, whatever count the port reports.
  session_.Receive(rxBuffer_.data(), std::min(got, rxBuffer_.size()));
}

void TMainForm::HandleSentence(const TNmeaPacket& sentence) {
  view_.AppendLog(sentence.sentence);
}

void TMainForm::HandlePacket(const TSessionEvent& packet) {
  if (packet.kind == skMARKER) {
    view_.AppendLog(packet.track ? "TRACK START" : "WAYPOINTS START");
  } else if (packet.kind == skFRAME_ERROR) {
    view_.AppendLog("evERR " + std::string(packet.text));
  }
}

void TMainForm::LoggerArrived() {
  // The previous pilot's flight is off the tile too until the logger says who it is.
  heldState_ = state_;
  state_ = TPortState();
  state_.phase = TPortPhase::ppIDENTIFYING;
  Publish();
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
  // The route check of the flight before is not this one's.
  route_.reset();
  routeCheck_.reset();
  view_.ShowRoute(routeCheck_);
}

void TMainForm::LoggerHeldAfterAll() {
  // The boxes and the status line as they were, whatever the official had typed there.
  const TControl shown[] = {TControl::CompetNo, TControl::PilotNames, TControl::LoggerSN,
                            TControl::LoggerType, TControl::InfoPanel};
  for (size_t i = 0; i < heldIdentity_.size() && i < std::size(shown); ++i)
    view_.SetText(shown[i], heldIdentity_[i]);
  heldIdentity_.clear();
  state_ = heldState_;
  view_.ShowIdentifying(false);
  Publish();
  ShowSelectionsOnNewFlight();  // the Save buttons as they were
}

void TMainForm::IdentifyLogger() {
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
  TPortLogger& logger = state_.logger;
  logger.serial = LogData.serialNumber;
  logger.type = LogData.loggerType;
  const std::optional<std::string> id =
      loggerList_ ? loggerList_->FindCompetitorId(held) : std::nullopt;
  logger.known = id.has_value();
  logger.id = id.value_or(std::string());
  logger.names =
      loggerList_ ? loggerList_->FindCompetitorNames(held).value_or(std::string()) : std::string();
  Publish();
}
