// The download: the sequencer's actions and status, the dispatch of received bytes and the
// identification of the logger.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "lists/ListEdit.h"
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
  const TDownloadAction action = ProtoStep(DownloadState, event);
  DoAction(action);
  if (trace) view_.AppendLog(IntText(DownloadState));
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
    case acDONE: {
      LogData.FinishTrack();
      LogData.WriteDownloadIgc();  // a failure is not reported here
      ShowSelectionsOnNewFlight();
      const int32_t errors = MlrParser ? MlrParser->errorCount : 0;
      StatusText = " Download complete";
      if (errors > 0) {
        StatusText += " (";
        AppendInt(StatusText, errors);
        StatusText += " errors)";
      } else {
        StatusText += ". You may save track...";
      }
    }
      [[fallthrough]];
    case acCANCEL:
      SendCommand(std::string(MlrCommands[cmCANCEL]), "Requesting CANCEL");
      MlrParser.reset();
      break;
    case acREQWPT:
      SendCommand(std::string(MlrCommands[cmWPTREQ]), "Requesting WAYPOINTS");
      modeTimer_.SetInterval(kModeTimerInterval);
      modeTimer_.SetEnabled(true);
      MlrParser = std::make_unique<TMlrPacket>();
      break;
    case acREQTRK:
      SendCommand(std::string(MlrCommands[cmTRKREQ]), "Requesting TRACKS");
      modeTimer_.SetInterval(kModeTimerInterval);
      modeTimer_.SetEnabled(true);
      MlrParser = std::make_unique<TMlrPacket>();
      break;
    case acWPT: {
      if (!MlrParser) break;
      const MlrWayPoint& point = MlrParser->DecodeWayPoint();
      LogData.AddWayPoint(point);
      std::string& line = recordLine_;
      line.assign("WayPt: ");
      line += point.name;
      line += ' ';
      AppendFix(line, point);
      view_.AppendLog(line);
      break;
    }
    case acTRK: {
      if (!MlrParser) break;
      const MlrTrackPoint& point = MlrParser->DecodeTrackPoint();
      std::string& line = recordLine_;
      line.assign("TrkPt: ");
      AppendInt(line, static_cast<uint32_t>(point.recordWord));
      line += ' ';
      AppendFix(line, point);
      line += ' ';
      if (point.startFlag) line += "START";
      view_.AppendLog(line);
      CurrentSegment = &LogData.AddTrackPoint(point);
      UpdateSegmentRow();
      break;
    }
  }
  // Measured from the last applied event: ApplyEvent stopped it first.
  timeoutTimer_.SetInterval(kTimeoutTimerInterval);
  timeoutTimer_.SetEnabled(true);
}

void TMainForm::ShowStatus() {
  switch (DownloadState) {
    case stIDLE:
      view_.SetText(TControl::InfoPanel, " Logger not connected or logger's serial port inactive");
      break;
    case stIDREQ:
      break;
    case stIDENT:
      view_.SetText(TControl::InfoPanel, " Logger identified. Requesting pilot events...");
      view_.SetText(TControl::DownloadButton, kCancelDownload);
      break;
    case stWPT:
      view_.SetText(TControl::InfoPanel, " Downloading pilot events...");
      break;
    case stWPTEND:
      view_.SetText(TControl::InfoPanel, " Requesting track...");
      break;
    case stTRK:
      view_.SetText(TControl::InfoPanel, " Downloading track...");
      break;
    case stDONE:
      view_.SetText(TControl::InfoPanel, StatusText);
      view_.SetText(TControl::DownloadButton, kForceDownload);
      break;
  }
}

void TMainForm::ClearDownload() {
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

void TMainForm::DownloadButtonClick() {
  if (view_.Text(TControl::DownloadButton) == kForceDownload) {
    // The serial number held is forgotten, so the next identification, of this logger too,
    // starts a whole download.
    ClearDownload();
    DoAction(acCANCEL);
  } else {
    ApplyEvent(evCAN, true);
  }
}

void TMainForm::TimeoutTimerTimer() {
  ApplyEvent(evTOUT, true);
}

void TMainForm::UpdateSegmentRow() {
  if (!CurrentSegment) return;
  const TLogSegment& segment = *CurrentSegment;
  const int row = static_cast<int>(LogData.segments.size()) + 1;
  view_.SetGridRowCount(row + 1);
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

// ---- Dispatch and identification ------------------------------------------------------------

void TMainForm::ComPortRxChar(size_t count) {
  const size_t got = port_.ReadStr(rxBuffer_, count);
  const size_t read = std::min(got, rxBuffer_.size());
  for (size_t i = 0; i < read; ++i) {
    const auto b = static_cast<uint8_t>(rxBuffer_[i]);
    // Asked again for every byte: a packet or sentence handled here may change the state or
    // replace the parser, and the rest of the batch follows the new state.
    if (BinaryExpected(DownloadState)) {
      if (MlrParser && MlrParser->ParseChar(b)) HandlePacket();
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
  // The event may destroy the parser: nothing here touches it after the event.
  switch (MlrParser->kind) {
    case pkTRKSTART:
      view_.AppendLog("TRACK START");
      break;
    case pkTRKPOINT:
      ApplyEvent(evTRK, false);
      break;
    case pkTRKEND:
      ApplyEvent(evTND, true);
      break;
    case pkWPTSTART:
      view_.AppendLog("WAYPOINTS START");
      break;
    case pkWPT:
      ApplyEvent(evWPT, false);
      break;
    case pkWPTEND:
      ApplyEvent(evWND, true);
      break;
    case pkERROR: {
      const uint8_t* data = MlrParser->data;
      const uint8_t* end = std::find(data, data + sizeof MlrParser->data, 0);
      view_.AppendLog("evERR " + std::string(reinterpret_cast<const char*>(data),
                                             static_cast<size_t>(end - data)));
      break;
    }
    default:
      break;
  }
}

void TMainForm::IdentifyLogger() {
  const std::string& serial = nmeaPacket.Field(4);
  // Byte for byte: a serial number differing only in letter case is another logger.
  if (serial == LogData.serialNumber) {
    ApplyEvent(evIDNT, true);
    return;
  }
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
