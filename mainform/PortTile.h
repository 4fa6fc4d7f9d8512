// What the desk shows of one port among several: a tile above the segments table. The logic
// of each port fills it with its typed state; the window draws it (the tile of the logger in the
// controls is marked), its words built from that state where it is drawn.
#pragma once

#include <string>

#include "mainform/PortState.h"

// The colour of a port's tile, and whether it asks for the official. The names:
// kTileStateNames.
enum class TTileState {
  tsWAITING,           // no logger on the port (or the port is not open): "Waiting for a logger"
  tsIDENTIFYING,       // a logger talks; who it is is being asked
  tsTRANSFERRING,      // pilot events or track are being read
  tsCOMPLETE,          // the whole flight is stored and written (and saved, when it was saved)
  tsATTENTION,         // the official is needed: incomplete, not saved, unknown logger, port lost
  tsFAILED,            // the download ended without a usable flight, or was cancelled
  tsREADY,             // the logger of a whole download was unplugged: calm, the next pilot's turn
  tsSAVED_INCOMPLETE,  // a flight that is not whole, saved as the official confirmed: amber
};

inline constexpr const char* kTileStateNames[] = {
    "waiting",   "identifying", "transferring", "complete",
    "attention", "failed",      "ready",        "saved-incomplete",
};

// The tile's colour for a port's state.
TTileState TileStateOf(const TPortState& state);

struct TPortTile {
  std::string port;                         // the port's name as the official picked it
  TPortState state;                         // what the port's logic last published
  TTileState look = TTileState::tsWAITING;  // TileStateOf(state)
  bool shown = false;                       // this port's logger is the one in the controls
};
