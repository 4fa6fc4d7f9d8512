// What the desk shows of one port among several: a tile above the segments table. The logic
// of each port fills it; the window only draws it (the tile of the logger in the controls is
// marked), so the words and the state come from here and nowhere else.
#pragma once

#include <string>

#include "mainform/Interfaces.h"

// Where a port's download stands, for the tile's colour and for whether it asks for the
// official. The names: kTileStateNames.
enum class TTileState {
  tsWAITING,       // no logger on the port (or the port is not open): "Waiting for a logger"
  tsIDENTIFYING,   // a logger talks; who it is is being asked
  tsTRANSFERRING,  // pilot events or track are being read
  tsCOMPLETE,      // the whole flight is stored and written (and saved, when it was saved)
  tsATTENTION,     // the official is needed: incomplete, not saved, unknown logger, port lost
  tsFAILED,        // the download ended without a usable flight, or was cancelled
};

inline constexpr const char* kTileStateNames[] = {
    "waiting", "identifying", "transferring", "complete", "attention", "failed",
};

struct TPortTile {
  std::string port;        // the port's name as the official picked it
  std::string competitor;  // "007 Anna Example" once the logger is known; empty before
  std::string progress;    // how far the transfer has come, in words; empty when none runs
  std::string words;       // the verdict's words, or "Waiting for a logger"
  TTileState state = TTileState::tsWAITING;
  TVerdict verdict = TVerdict::vdNONE;
  bool shown = false;      // this port's logger is the one in the controls
  // After a whole download, the flight against the task's route: "Goal 06:01:42 – 135.04 km"
  // (UTF-8); empty when not checked.
  std::string route;
};
