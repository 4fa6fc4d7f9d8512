// Ports in the states an evening brings, for the tests of the tiles: a state of each phase,
// with or without its logger and competitor.
#pragma once

#include <string>
#include <vector>

#include "mainform/PortTile.h"

// A port's state: its phase and, when it is given, the logger and its competitor.
inline TPortState PortState(TPortPhase phase, const std::string& serial = "",
                            const std::string& id = "", const std::string& names = "") {
  TPortState state;
  state.phase = phase;
  state.logger.serial = serial;
  state.logger.type = "MLR";
  state.logger.known = !id.empty();
  state.logger.id = id;
  state.logger.names = names;
  return state;
}

inline TPortTile PortTileOf(const std::string& port, const TPortState& state) {
  TPortTile tile;
  tile.port = port;
  tile.state = state;
  tile.look = TileStateOf(state);
  return tile;
}

// The five ends and middles an evening brings, on /dev/ttyUSB0 to 4: round 2 of 3, whole,
// incomplete (the longest words), saved incomplete, unplugged after whole.
inline std::vector<TPortTile> FiveEveningPorts() {
  TPortState round2 = PortState(TPortPhase::ppDOWNLOADING, "SN12", "012", "Bob Sample");
  round2.round = 2;
  round2.progress.phase = TTransferProgress::tpTRACK;
  round2.progress.points = 1204;
  round2.progress.bytes = 40000;
  TPortState incomplete = PortState(TPortPhase::ppINCOMPLETE, "SN31", "031", "Carla Test");
  incomplete.end = TTransferEnd();
  incomplete.end->how = deINCOMPLETE;
  incomplete.end->missing.trackFrames = 1;
  incomplete.end->missing.trackPoints = 256;
  incomplete.heldAgain = false;
  TPortState saved = incomplete;
  saved.logger = PortState(TPortPhase::ppINCOMPLETE, "SN44", "044", "Dora Lang").logger;
  TPortSave save;
  save.task = "01";
  save.kind = TPortSaveKind::psSAVED_INCOMPLETE;
  save.file = "044T01V1_Dora_Lang.igc";
  saved.saves.push_back(save);
  return {
      PortTileOf("/dev/ttyUSB0", round2),
      PortTileOf("/dev/ttyUSB1", PortState(TPortPhase::ppWHOLE, "SN7", "007", "Anna Example")),
      PortTileOf("/dev/ttyUSB2", incomplete),
      PortTileOf("/dev/ttyUSB3", saved),
      PortTileOf("/dev/ttyUSB4", PortState(TPortPhase::ppUNPLUGGED, "SN50", "050", "Emil Rand")),
  };
}
