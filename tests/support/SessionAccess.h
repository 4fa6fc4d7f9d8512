// Tests that start a download session in a state made by hand (a transfer under way, a logger
// held) set it up here; what they check they read through the session's own queries.
#pragma once

#include "session/DownloadSession.h"

struct TSessionTestAccess {
  static void SetState(TDownloadSession& session, TDownloadState state) { session.state_ = state; }
  static void SetHeldAgain(TDownloadSession& session, bool held) { session.heldAgain_ = held; }
};
