#include "proto/Mlrdlproto.h"

const std::array<const char*, kDownloadEvents> EventNames = {
    "evTIME", "evID", "evIDNT", "evWPT", "evWND", "evTRK", "evTND", "evCAN", "evTOUT",
};

// clang-format off
// One row per state, one column per event, both in the enumerators' order:
// evTIME   evID      evIDNT    evWPT     evWND     evTRK     evTND     evCAN     evTOUT
const std::array<uint8_t, kDownloadStates * kDownloadEvents> ActionTable = {
  // stIDLE
  acREQID,  acUNEXP,  acUNEXP,  acUNEXP,  acUNEXP,  acUNEXP,  acUNEXP,  acCANCEL, acREQID,
  // stIDREQ
  acREQID,  acCANCEL, acCANCEL, acUNEXP,  acUNEXP,  acUNEXP,  acUNEXP,  acCANCEL, acREQID,
  // stIDENT
  acREQWPT, acNONE,   acNONE,   acUNEXP,  acUNEXP,  acUNEXP,  acUNEXP,  acCANCEL, acREQWPT,
  // stWPT
  acNONE,   acUNEXP,  acUNEXP,  acWPT,    acCANCEL, acUNEXP,  acUNEXP,  acCANCEL, acNONE,
  // stWPTEND
  acREQTRK, acUNEXP,  acUNEXP,  acUNEXP,  acCANCEL, acUNEXP,  acUNEXP,  acCANCEL, acREQTRK,
  // stTRK
  acNONE,   acUNEXP,  acUNEXP,  acUNEXP,  acUNEXP,  acTRK,    acDONE,   acCANCEL, acNONE,
  // stDONE
  acREQID,  acCANCEL, acCANCEL, acCANCEL, acCANCEL, acCANCEL, acCANCEL, acCANCEL, acREQID,
};

const std::array<uint8_t, kDownloadStates * kDownloadEvents> NextStateTable = {
  // stIDLE
  stIDREQ,  stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDREQ,
  // stIDREQ
  stIDREQ,  stIDENT,  stDONE,   stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDREQ,
  // stIDENT
  stWPT,    stIDENT,  stIDENT,  stIDLE,   stIDLE,   stIDLE,   stIDLE,   stIDLE,   stWPT,
  // stWPT
  stWPT,    stIDLE,   stIDLE,   stWPT,    stWPTEND, stIDLE,   stIDLE,   stIDLE,   stWPT,
  // stWPTEND
  stTRK,    stIDLE,   stIDLE,   stIDLE,   stWPTEND, stIDLE,   stIDLE,   stIDLE,   stTRK,
  // stTRK
  stTRK,    stIDLE,   stIDLE,   stIDLE,   stIDLE,   stTRK,    stDONE,   stIDLE,   stTRK,
  // stDONE
  stIDREQ,  stDONE,   stDONE,   stDONE,   stDONE,   stDONE,   stDONE,   stIDLE,   stIDREQ,
};
// clang-format on

const std::array<const char*, kDownloadStates> StateNames = {
    "stIDLE", "stIDREQ", "stIDENT", "stWPT", "stWPTEND", "stTRK", "stDONE",
};

TDownloadAction ProtoStep(TDownloadState& state, TDownloadEvent event) {
  // Values from outside the enumerations (a corrupted byte) must not index past the tables:
  // they leave the state alone and do nothing.
  if (state >= kDownloadStates || event >= kDownloadEvents) return acNONE;
  const int cell = state * kDownloadEvents + event;
  state = static_cast<TDownloadState>(NextStateTable[cell]);
  return static_cast<TDownloadAction>(ActionTable[cell]);
}
