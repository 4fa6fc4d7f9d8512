/*
 * Derives from a port's state its printable names, whether it needs the official, and its tile's
 * look. These are pure functions of their argument; TileStateOf relies on NeedsOfficial to judge a
 * whole flight.
 */
#include "mainform/PortState.h"

#include <iterator>

#include "mainform/PortTile.h"

// The names are looked up by enum value, so the build stops if a table's length no longer matches
// its enum. This counts on the last enumerator staying last; the order of the names is not
// checked.
static_assert(std::size(kPortPhaseNames) == static_cast<size_t>(TPortPhase::ppPORT_PROBLEM) + 1);
static_assert(std::size(kPortSaveKindNames) == static_cast<size_t>(TPortSaveKind::psFAILED) + 1);

const char* PortPhaseName(TPortPhase phase) {
  const auto i = static_cast<size_t>(phase);
  return i < std::size(kPortPhaseNames) ? kPortPhaseNames[i] : "unknown";
}

const char* PortSaveKindName(TPortSaveKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < std::size(kPortSaveKindNames) ? kPortSaveKindNames[i] : "unknown";
}

bool NeedsOfficial(const TPortState& state) {
  switch (state.phase) {
    case TPortPhase::ppWAITING:
    case TPortPhase::ppIDENTIFYING:
    case TPortPhase::ppDOWNLOADING:
    case TPortPhase::ppUNPLUGGED:
    case TPortPhase::ppCANCELLED:  // the official's own doing
      return false;
    case TPortPhase::ppINCOMPLETE: {
      // Saved all the same, as the official confirmed: dealt with.
      const TPortSave* save = state.LastSave();
      return !save || save->kind != TPortSaveKind::psSAVED_INCOMPLETE;
    }
    case TPortPhase::ppFAILED:
    case TPortPhase::ppPORT_PROBLEM:
      return true;
    case TPortPhase::ppWHOLE:
      break;
  }
  // The latest save decides: a failed save followed by a good one no longer needs the official,
  // while psNOT_SAVED does even for a known logger.
  if (const TPortSave* save = state.LastSave()) return save->kind != TPortSaveKind::psSAVED;
  // A whole flight of a logger the list does not know waits for its competitor.
  return !state.logger.known;
}

TTileState TileStateOf(const TPortState& state) {
  const TPortSave* save = state.LastSave();
  switch (state.phase) {
    case TPortPhase::ppWAITING:
      return TTileState::tsWAITING;
    case TPortPhase::ppIDENTIFYING:
      return TTileState::tsIDENTIFYING;
    case TPortPhase::ppDOWNLOADING:
      return TTileState::tsTRANSFERRING;
    case TPortPhase::ppUNPLUGGED:
      return TTileState::tsREADY;
    case TPortPhase::ppINCOMPLETE:
      return save && save->kind == TPortSaveKind::psSAVED_INCOMPLETE
                 ? TTileState::tsSAVED_INCOMPLETE
                 : TTileState::tsATTENTION;
    case TPortPhase::ppFAILED:
    // Shares the failed look although NeedsOfficial returns false for it, so the look alone does
    // not tell whether the official is needed.
    case TPortPhase::ppCANCELLED:
      return TTileState::tsFAILED;
    case TPortPhase::ppPORT_PROBLEM:
      return TTileState::tsATTENTION;
    case TPortPhase::ppWHOLE:
      return NeedsOfficial(state) ? TTileState::tsATTENTION : TTileState::tsCOMPLETE;
  }
  return TTileState::tsATTENTION;
}
