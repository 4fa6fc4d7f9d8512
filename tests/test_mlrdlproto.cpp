/*
 * Puts the download sequencer through its whole grid of states and events and compares action and
 * next state with a table written by hand. ProtoStep and the raw arrays ActionTable and
 * NextStateTable are held against the same cells, so a difference between them shows. The name
 * lists turn numbers into text, and their order has to match the numeric values of the
 * enumerators.
 */
#include <gtest/gtest.h>

#include <string>

#include "proto/Mlrdlproto.h"

namespace {

// The sequencer's table as the download is meant to run, one row per state, one column per
// event (evTIME evID evIDNT evWPT evWND evTRK evTND evCAN evTOUT).
const char* const kTable[kDownloadStates][kDownloadEvents] = {
    // stIDLE
    {"acREQID -> stIDREQ", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE",
     "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acCANCEL -> stIDLE",
     "acREQID -> stIDREQ"},
    // stIDREQ
    {"acREQID -> stIDREQ", "acCANCEL -> stIDENT", "acCANCEL -> stDONE", "acUNEXP -> stIDLE",
     "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acCANCEL -> stIDLE",
     "acREQID -> stIDREQ"},
    // stIDENT
    {"acREQWPT -> stWPT", "acNONE -> stIDENT", "acNONE -> stIDENT", "acUNEXP -> stIDLE",
     "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acCANCEL -> stIDLE",
     "acREQWPT -> stWPT"},
    // stWPT
    {"acNONE -> stWPT", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acWPT -> stWPT",
     "acCANCEL -> stWPTEND", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acCANCEL -> stIDLE",
     "acNONE -> stWPT"},
    // stWPTEND
    {"acREQTRK -> stTRK", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE",
     "acCANCEL -> stWPTEND", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acCANCEL -> stIDLE",
     "acREQTRK -> stTRK"},
    // stTRK
    {"acNONE -> stTRK", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE", "acUNEXP -> stIDLE",
     "acUNEXP -> stIDLE", "acTRK -> stTRK", "acDONE -> stDONE", "acCANCEL -> stIDLE",
     "acNONE -> stTRK"},
    // stDONE
    {"acREQID -> stIDREQ", "acCANCEL -> stDONE", "acCANCEL -> stDONE", "acCANCEL -> stDONE",
     "acCANCEL -> stDONE", "acCANCEL -> stDONE", "acCANCEL -> stDONE", "acCANCEL -> stIDLE",
     "acREQID -> stIDREQ"},
};

// Names written here, not taken from the unit, so that a swapped enumerator shows.
const char* const kStates[] = {"stIDLE",   "stIDREQ", "stIDENT", "stWPT",
                               "stWPTEND", "stTRK",   "stDONE"};
// Indexed by the action's value. A new action needs an entry here and a higher limit in Cell.
const char* const kActions[] = {"acNONE", "acREQID",  "acUNEXP", "acCANCEL", "acREQWPT",
                                "acWPT",  "acREQTRK", "acTRK",   "acDONE"};
const char* const kEvents[] = {"evTIME", "evID",  "evIDNT", "evWPT", "evWND",
                               "evTRK",  "evTND", "evCAN",  "evTOUT"};

// Writes a pair in the format of kTable. A value outside the name lists gives a text that matches
// no cell, so the test fails without reading past the arrays.
std::string Cell(int action, int state) {
  if (action < 0 || action >= 9 || state < 0 || state >= kDownloadStates) return "out of range";
  return std::string(kActions[action]) + " -> " + kStates[state];
}

TEST(Mlrdlproto, EveryCellOfTheTable) {
  for (int s = 0; s < kDownloadStates; ++s) {
    for (int e = 0; e < kDownloadEvents; ++e) {
      SCOPED_TRACE(std::string(kStates[s]) + " " + kEvents[e]);
      // ProtoStep overwrites state with the next one, so each event starts from a new copy and s
      // keeps the row.
      TDownloadState state = static_cast<TDownloadState>(s);
      const TDownloadAction action = ProtoStep(state, static_cast<TDownloadEvent>(e));
      // For stWPT = 3 and evWND = 4 this is acCANCEL -> stWPTEND, found in the raw tables at 3 * 9
      // + 4 = 31.
      EXPECT_EQ(Cell(action, state), kTable[s][e]);
      // The raw tables hold the same cell at state * 9 + event.
      EXPECT_EQ(Cell(ActionTable[s * 9 + e], NextStateTable[s * 9 + e]), kTable[s][e]);
    }
  }
}

TEST(Mlrdlproto, EventNamesInValueOrder) {
  for (int e = 0; e < kDownloadEvents; ++e) EXPECT_STREQ(EventNames[e], kEvents[e]);
}

TEST(Mlrdlproto, BinaryExpectedOnlyWhileTransferring) {
  // In state order, true stands at 3 and 5: stWPT and stTRK, the states whose rows hold acWPT and
  // acTRK.
  const bool expected[kDownloadStates] = {false, false, false, true, false, true, false};
  for (int s = 0; s < kDownloadStates; ++s)
    EXPECT_EQ(BinaryExpected(static_cast<TDownloadState>(s)), expected[s]) << kStates[s];
}

}  // namespace
