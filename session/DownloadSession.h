// One logger's download on one port, without a window: the bytes received, the timeout's ticks,
// the official's cancel and Force download go in; what became of them comes out as typed
// events, in the order they happen, to one observer, and as queries.
//
// The session owns the sentence framer and the frame parser, runs the download table
// (proto/Mlrdlproto), reads the frames of each transfer over its passes (TTransferFrames),
// keeps the best round of a download that falls short, counts the quiet and stalled ticks, and
// fills the flight and writes its automatic file. It says nothing in words: the texts, the rows
// and the log lines are the observer's (the window's logic, the command line, a test). It holds
// no global or static state, so several ports run several sessions on one loop.
//
// Everything happens inside the call that fed it (Receive, Tick, Cancel, Force, Abandon): each
// event is handed over, and acted on by the observer, before the session goes on. The observer
// may query the session and call ClearFlight from an event. A line lost while a command is
// written (Abandon from skSEND) ends the download there; the action under way finishes its own
// work, and the bytes that follow go by the state Abandon left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/Logdata.h"
#include "proto/LineTiming.h"
#include "proto/Mlr.h"
#include "proto/MlrFrame.h"
#include "proto/Mlrdlproto.h"
#include "proto/Nmea.h"
#include "session/TransferFrames.h"

// What the frames of a download could not read, for the flight's file and the verdict.
struct TMissing {
  int eventFrames = 0;
  int trackFrames = 0;
  std::optional<int64_t> events;       // pilot events in those frames, where known
  std::optional<int64_t> trackPoints;  // track points in those frames, where known
  bool None() const { return eventFrames == 0 && trackFrames == 0; }
};

// The flight's own words on what it lacks ("12 track points missing", "pilot events missing
// from 1 damaged frame"): written into its file and shown with the verdict. Empty when whole.
std::string MissingText(const TMissing& missing);

// A fix among `points` that jumps away and comes back (faster than any aircraft, or out of
// the order of the times around it): the mark of two errors that cancel in a frame's checksum.
bool JumpsAndReturns(const std::vector<MlrTrackPoint>& points);

// How a download ended.
enum TDownloadEnd : uint8_t {
  deCOMPLETE,    // the end of the track: the flight is whole (its file may still have failed)
  deINCOMPLETE,  // the end of the track, but frames could not be read in every pass
  deCANCELLED,   // the official's cancel
  deUNEXPECTED,  // the logger sent what the table does not expect
  deSTALLED,     // no frame byte for kStallInterval in a transfer
  deABANDONED,   // the port was lost or another one chosen
  deANOTHER,     // another logger answered before a pass read again: its download follows
};
inline constexpr const char* kDownloadEndNames[] = {
    "complete", "incomplete", "cancelled", "unexpected", "stalled", "abandoned", "another logger"};

struct TTransferEnd {
  TDownloadEnd how = deCOMPLETE;
  // A download was under way (from the identification to the end of the track); a cancel or
  // unexpected data outside one ends nothing.
  bool ran = false;
  TMissing missing;  // deCOMPLETE, deINCOMPLETE
  // deCOMPLETE, deINCOMPLETE, and a download stopped in mid-transfer (deUNEXPECTED,
  // deSTALLED, deABANDONED, deANOTHER) that had read a track point: the automatic file,
  // written whole or not at all; the latter is marked incomplete by what stopped it.
  bool written = false;
  bool kept = false;       // a download stopped in mid-transfer kept what it read: `file` tried
  std::string stopped;     // then its words ("stopped after 2000 track points: the logger
                           // fell silent")
  bool noTrack = false;    // the logger holds no track
  std::string file;        // the automatic file's name (taken, or tried)
  std::string plainFile;   // the name it has when no other download took it first
  std::string writeError;  // the system's words when it could not be written
  // The logger is downloaded again by itself at its next identification.
  bool heldAgain = false;
  bool FileFailed() const { return !written && !noTrack; }
};

enum TSessionEventKind : uint8_t {
  // Requests to the line and its timers.
  skSTOP_TIMEOUT,     // the timeout stops: an event is being applied
  skRESTART_TIMEOUT,  // the timeout measures again from now
  skSEND,             // `command` is to be written at the sentence speed
  skFAST_MODE_SOON,   // the line goes to the fast speed after kModeTimerInterval
  skFAST_MODE_OFF,    // no switch to the fast speed is due
  // The table.
  skTRACE_EVENT,  // `event` is applied in `state` (traced events only)
  skTRACE_STATE,  // the state after a traced event: `state`
  skSTATUS,       // the state (or the pass) changed: the status is to be shown
  // What the logger said.
  skSENTENCE,           // an accepted sentence, before it is acted on: `sentence`
  skSENTENCE_REJECTED,  // a sentence the framer refused, on the byte that refused it
  skLOGGER_ARRIVED,     // bytes after a quiet line: the held logger's identity leaves the screen
  skLOGGER_BACK,        // it was the logger held after all: its identity comes back
  skNEW_LOGGER,         // a logger to be downloaded answered: the last download is to be blanked
  skIDENTIFIED,         // its identity is in the flight (serial number, type, firmware)
  // The transfers.
  skTRANSFER_BEGUN,    // a request went out: a pass of a transfer begins
  skPROGRESS,          // bytes, frames or records of the transfer moved on
  skMARKER,            // a start marker verified: `track` says of which transfer
  skFRAME_ERROR,       // the parser refused a frame: `text`
  skPOINT_STORED,      // a verified track record: `point`, its `segment` when `shown`
  skEVENT_STORED,      // a verified pilot-event record: `wayPoint`
  skNUMBERING_FAULTS,  // `count` frames lost whole or sent twice, as the numbers show
  skREAD_AGAIN,        // the transfer is asked again, for `again`: `count` frames not yet read
                       // whole (TTransferFrames::taFRAMES)
  skFRAMES_UNREAD,     // `count` frames could not be read in `passes` passes
  skBEST_ROUND_KEPT,   // this round read no more than an earlier one: that one's flight is back
  skTRACK_REBUILT,     // the flight's track was made again after its first `count` points:
                       // every segment row anew
  skFLIGHT_DROPPED,    // what an unfinished transfer read is no flight: track and events gone
  skSTALLED,           // no frame byte for kStallInterval: the transfer is stopped
  skTRANSFER_ENDED,    // the download ended: `end`
};
extern const char* const kSessionEventNames[];

struct TSessionEvent {
  TSessionEventKind kind = skSTATUS;
  TDownloadEvent event = evTIME;
  TDownloadState state = stIDLE;
  TMlrCommand command = cmIDREQ;
  bool track = false;
  bool shown = false;  // skPOINT_STORED, skEVENT_STORED: stored in the flight now (pass 1)
  TTransferFrames::TAgain again = TTransferFrames::taFRAMES;  // skREAD_AGAIN
  int count = 0;
  int passes = 0;
  std::string_view text;
  const TNmeaPacket* sentence = nullptr;
  const MlrTrackPoint* point = nullptr;
  const MlrWayPoint* wayPoint = nullptr;
  const TLogSegment* segment = nullptr;
  const TTransferEnd* end = nullptr;
};

class ISessionObserver {
 public:
  virtual ~ISessionObserver() = default;
  virtual void OnSessionEvent(const TSessionEvent& event) = 0;
};

class TDownloadSession {
 public:
  // Timeout ticks without a byte received before bytes that come are taken for a logger newly
  // plugged in (the one on the desk answers every request within a second).
  static constexpr int kArrivalQuietTicks = 2;
  // No frame byte for kStallInterval (that many timeout ticks) while a transfer runs: the
  // transfer is stopped. A frame of 256 track records takes 1.2 s at the line rate.
  static constexpr int kStallTicks = kStallInterval / kTimeoutTimerInterval;
  // Consecutive downloads of one logger that end without the whole flight before the logger
  // waits for Force download.
  static constexpr int kMaxTries = 3;

  explicit TDownloadSession(ISessionObserver& observer) : observer_(observer) {}
  TDownloadSession(const TDownloadSession&) = delete;
  TDownloadSession& operator=(const TDownloadSession&) = delete;

  // ---- In ------------------------------------------------------------------------------------
  // Bytes the port received, in order.
  void Receive(const char* bytes, size_t count);
  // The timeout ticked (no event applied for kTimeoutTimerInterval).
  void Tick();
  // One event through the table, its action and its status; `trace` for every event but the
  // records'.
  void Apply(TDownloadEvent event, bool trace) { Step(event, trace, TRecord()); }
  // One action of the table. The records' actions store nothing here: a record is stored by
  // the action its own frame's verification applies.
  void Do(TDownloadAction action) { DoAction(action, TRecord()); }
  // The official's cancel of a running transfer.
  void Cancel() { Apply(evCAN, true); }
  // Force download: the next identification, of this logger too, starts a whole download.
  // The caller has blanked the last download (ClearFlight); the cancel goes out.
  void Force();
  // The line is gone (lost, or another port chosen): a download under way ends, and the logger
  // is downloaded again when it answers.
  void Abandon();
  // The flight emptied, its identity included.
  void ClearFlight();

  // ---- Queries ---------------------------------------------------------------------------------
  TDownloadState State() const { return state_; }
  const TMlrLogData& Flight() const { return flight_; }
  // The flight for the saves of its selection (competitor, task, file names).
  TMlrLogData& Flight() { return flight_; }
  // The parser of the running transfer; nothing between transfers.
  const TMlrPacket* Parser() const { return parserOpen_ ? &parser_ : nullptr; }
  // The pass of the running (or last) transfer in this round, from 1.
  int Pass() const { return frames_->Pass(); }
  // Why the pass pending or under way reads the transfer again.
  TTransferFrames::TAgain AgainReason() const { return frames_->Again(); }
  // The next request is a further pass of the same transfer.
  bool RepeatPending() const { return repeatPending_; }
  // The state a further pass is asked from once the logger says who it is again (stIDENT for
  // the pilot events, stWPTEND for the track); stIDLE when none is awaited.
  TDownloadState PassPendingFrom() const { return passFrom_; }
  int DamagedFrames() const { return frames_->DamagedFrames(); }
  int64_t RecordsThisPass() const { return frames_->RecordsThisPass(); }
  int64_t TransferBytes() const { return transferBytes_; }
  // The logger held is downloaded again at its next identification: at start-up, after Force
  // download, and after a download that ended without the whole flight (a stall, a lost port,
  // unexpected data, damaged frames) fewer than kMaxTries times in a row. False while a
  // download runs and after a whole one or a cancel.
  bool HeldAgain() const { return heldAgain_; }
  // How the last download ended (deCOMPLETE before any).
  TDownloadEnd LastEnd() const { return lastEnd_; }
  // The automatic round of the logger's download under way (or last ended), from 1 to
  // kMaxTries: the downloads of it that fell short in a row, plus one.
  int Round() const { return failedTries_ + 1; }
  // Between the first bytes after a quiet line and the logger's identification.
  bool Identifying() const { return identifying_; }
  // A download is under way: from the identification of a new logger to its completion.
  static bool Downloading(TDownloadState state) {
    return state == stIDENT || state == stWPT || state == stWPTEND || state == stTRK;
  }

 private:
  friend struct TSessionTestAccess;

  // The verified record an evTRK or evWPT brings to its action.
  struct TRecord {
    const MlrTrackPoint* point = nullptr;
    const MlrWayPoint* wayPoint = nullptr;
  };
  void Step(TDownloadEvent event, bool trace, const TRecord& record);
  void DoAction(TDownloadAction action, const TRecord& record);

  void Emit(const TSessionEvent& event) { observer_.OnSessionEvent(event); }
  void Emit(TSessionEventKind kind) {
    TSessionEvent event;
    event.kind = kind;
    Emit(event);
  }
  void RestartTimeout() { Emit(skRESTART_TIMEOUT); }
  void Send(TMlrCommand command);

  // Dispatch and identification.
  void SentenceByte(uint8_t b);
  void HandleSentence();
  void IdentifyLogger();
  void LoggerArrived();
  void LoggerHeldAfterAll();

  // The frames of a transfer.
  void BeginTransfer();
  void FrameByte(uint8_t b);
  void HandlePacket();
  void FrameVerified();
  void FrameFailed();
  void EndOfTransfer(bool trackTransfer);
  void RepeatTransfer(bool trackTransfer);
  // The answer to the identification asked before a further pass.
  void IdentifiedBeforePass(const std::string& serial);
  // No answer to the identifications asked before a further pass: the logger fell silent.
  bool IdentityUnanswered();
  void AnotherLogger();
  void PutTakenFramesInPlace(bool trackTransfer);
  void StoreTrackPoint(const MlrTrackPoint& point);
  void StoreWayPoint(const MlrWayPoint& point);

  // The ends of a download.
  void CompleteDownload();
  void KeepBestFlight();
  // A download stopped in mid-transfer: what it verified is its flight, written to its
  // automatic file as stopped after so many points, for `why`.
  void KeepPartialFlight(TTransferEnd& end, const char* why);
  void Stalled();
  // A download that is not whole: counted as a try when `countsAsTry`.
  void CountTry(bool countsAsTry);
  void Ended(TTransferEnd end);

  ISessionObserver& observer_;

  TMlrLogData flight_;
  TNmeaPacket nmea_;
  TDownloadState state_ = stIDLE;
  // The frame parser of the transfer under way: opened afresh by each request and closed by
  // the cancel, never freed while a frame is being handled.
  TMlrPacket parser_;
  bool parserOpen_ = false;
  bool heldAgain_ = true;
  int failedTries_ = 0;
  bool repeatPending_ = false;
  // The state a further pass is asked from once the logger identified again (stIDENT or
  // stWPTEND); stIDLE when no identification before a pass is awaited.
  TDownloadState passFrom_ = stIDLE;
  int idAsks_ = 0;  // identifications asked since then
  // The automatic file of a download stopped in mid-transfer stays its file for the rounds
  // after it (a whole one replaces it).
  bool keepFile_ = false;
  TDownloadEnd lastEnd_ = deCOMPLETE;
  // The frames of every pass and round of this download, by transfer.
  TTransferFrames eventFrames_, trackFrames_;
  TTransferFrames* frames_ = &eventFrames_;

  // The frame being read: its records and its marker wait here for its checksum.
  bool frameOpen_ = false;
  int frameMarker_ = -1;  // kind of the frame's marker packet, -1 for none
  std::vector<MlrTrackPoint> frameTrack_;
  std::vector<MlrWayPoint> frameEvents_;
  std::string frameRaw_;  // its record bytes
  // The bytes of its header so far: read again from the second one when the header cannot be
  // a frame's (a stray start byte).
  uint8_t frameHeader_[MlrFrame::kHeaderSize] = {};
  size_t frameHeaderSize_ = 0;

  int silentTicks_ = 0;            // timeout ticks since the last byte of a frame
  bool timeoutRestarted_ = false;  // by a byte of a frame of the bytes being read
  int64_t transferBytes_ = 0;
  int quietTicks_ = 0;  // timeout ticks in a row without a byte received
  bool heardSinceTick_ = false;
  bool identifying_ = false;

  // What the finished transfers of this download could not read.
  TMissing missing_;
  // The best flight of the incomplete rounds of this download.
  struct TRoundFlight {
    std::vector<MlrWayPoint> events;
    std::vector<MlrTrackPoint> track;
    TMissing missing;
  };
  std::optional<TRoundFlight> bestRound_;
};
