// The download sequencer's table: seven states, nine events, an action and a next state each.
#pragma once

#include <array>
#include <cstdint>

enum TDownloadState : uint8_t {
  stIDLE,    // nothing asked of the logger yet (at start, after a cancel or unexpected data)
  stIDREQ,   // the identification request is out; waiting for the logger's answer
  stIDENT,   // a logger not held identified itself: the pilot events are requested
  stWPT,     // the pilot events are being received
  stWPTEND,  // the pilot events are in; the track is requested
  stTRK,     // the track is being received
  stDONE,    // the download has ended; the logger held is asked again from time to time
};

enum TDownloadEvent : uint8_t {
  evTIME,  // a time sentence ("GPZDA") arrived
  evID,    // a logger not held identified itself
  evIDNT,  // the logger held identified itself again
  evWPT,   // a pilot-event record arrived
  evWND,   // the end of the pilot events
  evTRK,   // a track record arrived
  evTND,   // the end of the track
  evCAN,   // the operator cancelled
  evTOUT,  // the timeout passed without an event
};

enum TDownloadAction : uint8_t {
  acNONE,    // nothing to do
  acREQID,   // send the identification request
  acUNEXP,   // an event the state does not expect: back to idle, nothing sent
  acCANCEL,  // send the cancel command, and close the frame parser
  acREQWPT,  // request the pilot events (fast mode soon, a new frame parser)
  acWPT,     // store the pilot-event record
  acREQTRK,  // request the track (fast mode soon, a new frame parser)
  acTRK,     // store the track record
  acDONE,    // the download is complete: its status and verdict
};

inline constexpr int kDownloadStates = 7;
inline constexpr int kDownloadEvents = 9;

extern const std::array<const char*, kDownloadEvents> EventNames;
// Printable names of the states, in value order, for traces and test messages.
extern const std::array<const char*, kDownloadStates> StateNames;
// Entry of (state, event) at state * 9 + event.
extern const std::array<uint8_t, kDownloadStates * kDownloadEvents> ActionTable;
extern const std::array<uint8_t, kDownloadStates * kDownloadEvents> NextStateTable;

// Moves `state` to the cell's next state and returns the cell's action.
TDownloadAction ProtoStep(TDownloadState& state, TDownloadEvent event);

// True while received bytes belong to the frame parser (stWPT, stTRK). Asked for every byte
// received, so it is inline.
inline bool BinaryExpected(TDownloadState state) {
  return state == stWPT || state == stTRK;
}
