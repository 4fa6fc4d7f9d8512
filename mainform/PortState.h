// Where one port's download stands, as data: the phase, the logger, the counts, the automatic
// file and the saves. The window logic keeps it and hands it to its view at every change; the
// tiles, the banner, the register's notes, the journal and the command line's results are all
// drawn from it, so no view has to read a caption, a box or a status text back to learn what
// happened. The words for it are built at the edge (PortStateWords.h), never here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mainform/Interfaces.h"
#include "session/DownloadSession.h"

// The phase of a port. The names: kPortPhaseNames.
enum class TPortPhase {
  ppWAITING,       // the port is open and no logger talks
  ppIDENTIFYING,   // a logger talks; who it is is being asked
  ppDOWNLOADING,   // pilot events or track are being read (`round`, `progress.pass`)
  ppWHOLE,         // the whole flight is stored and its automatic file written
  ppINCOMPLETE,    // part of the flight could not be read; the file holds what was verified
  ppFAILED,        // the download ended without a usable flight (stall, lost port, write error)
  ppCANCELLED,     // the official cancelled the download
  ppUNPLUGGED,     // the logger's port went away after a whole download: the normal end
  ppPORT_PROBLEM,  // the port cannot be opened, or was lost otherwise: `problem` says why
};

inline constexpr const char* kPortPhaseNames[] = {
    "waiting", "identifying", "downloading", "whole",        "incomplete",
    "failed",  "cancelled",   "unplugged",   "port-problem",
};

// The logger on the port, as it identified itself and as the logger list knows it.
struct TPortLogger {
  std::string serial;  // empty until the logger identified itself
  std::string type;
  bool known = false;  // the logger list names its competitor: `id` and `names` are the list's
  std::string id;
  std::string names;
};

// What became of one save of the flight on the port. The names: kPortSaveKindNames.
enum class TPortSaveKind {
  psSAVED,             // the task's file is written from a whole flight
  psSAVED_INCOMPLETE,  // written from a flight that is not whole, as the official confirmed
  psNOT_SAVED,         // nothing written: `reason` says why (the automatic round, a refusal)
  psFAILED,            // the task's file could not be written: `reason` gives the system's words
};

inline constexpr const char* kPortSaveKindNames[] = {"saved", "saved-incomplete", "not-saved",
                                                     "failed"};

struct TPortSave {
  std::string task;
  TPortSaveKind kind = TPortSaveKind::psNOT_SAVED;
  bool automatic = false;  // the automatic round's, not the official's
  std::string file;        // written, or tried
  std::string reason;      // psNOT_SAVED, psFAILED
};

struct TPortState {
  TPortPhase phase = TPortPhase::ppWAITING;
  // ppDOWNLOADING: the automatic round of the download (1 to TDownloadSession::kMaxTries) and
  // the counts of the pass under way (its `pass` from 1).
  int round = 1;
  static constexpr int kRounds = TDownloadSession::kMaxTries;
  TTransferProgress progress;
  // ppPORT_PROBLEM, ppUNPLUGGED: the system's words.
  std::string problem;
  TPortLogger logger;
  // The end of the last download, with its automatic file (`written`, `file`, `writeError`);
  // nothing before the first end and from a new logger's identification on.
  std::optional<TTransferEnd> end;
  // The logger is downloaded again by itself when it answers next (an end that fell short).
  bool heldAgain = false;
  // The saves of the flight on the port, oldest first; the last is the one to show.
  std::vector<TPortSave> saves;
  // The whole flight against the route of the task chosen, when it has one; nothing from a
  // new logger's identification on.
  std::optional<TRouteCheck> route;

  const TPortSave* LastSave() const { return saves.empty() ? nullptr : &saves.back(); }
  // The flight on the port is whole (the phase may have gone on to unplugged or a port problem).
  bool Whole() const { return end && end->how == deCOMPLETE && end->written; }
};

const char* PortPhaseName(TPortPhase phase);
const char* PortSaveKindName(TPortSaveKind kind);

// Where a port stands for the official, worked out from its state alone: whether it needs the
// official (incomplete, failed, a whole flight not saved for an unknown logger, a port problem,
// a save that failed or was refused).
bool NeedsOfficial(const TPortState& state);
