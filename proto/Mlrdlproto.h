// The download sequencer's table: seven states, nine events, an action and a next state each.
#pragma once

#include <array>
#include <cstdint>

enum TDownloadState : uint8_t {
  stIDLE,
  stIDREQ,
  stIDENT,
  stWPT,
  stWPTEND,
  stTRK,
  stDONE,
};

enum TDownloadEvent : uint8_t {
  evTIME,
  evID,
  evIDNT,
  evWPT,
  evWND,
  evTRK,
  evTND,
  evCAN,
  evTOUT,
};

enum TDownloadAction : uint8_t {
  acNONE,
  acREQID,
  acUNEXP,
  acCANCEL,
  acREQWPT,
  acWPT,
  acREQTRK,
  acTRK,
  acDONE,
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
inline bool BinaryExpected(TDownloadState state) { return state == stWPT || state == stTRK; }
