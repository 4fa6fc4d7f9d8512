// Tests that start from a flight or a state made by hand (a flight on screen, a transfer
// under way) set it up here; what they check they read through the logic's own queries.
#pragma once

#include <cstdint>
#include <utility>

#include "mainform/MainForm.h"
#include "support/SessionAccess.h"

struct TMainFormTestAccess {
  static TMlrLogData& Flight(TMainForm& form) { return form.LogData; }
  // The logger of the flight identified again against the logger list, as on its arrival.
  static void Identify(TMainForm& form) { form.IdentifyLogger(); }
  static void SetState(TMainForm& form, TDownloadState state) {
    TSessionTestAccess::SetState(form.session_, state);
  }
  static void SetManRange(TMainForm& form, int32_t from, int32_t to) {
    form.ManFromTime = from;
    form.ManToTime = to;
  }
  static void SetWindowTimes(TMainForm& form, int32_t from, int32_t to) {
    form.WindowFromTime = from;
    form.WindowToTime = to;
  }
  static std::pair<int32_t, int32_t> WindowTimes(const TMainForm& form) {
    return {form.WindowFromTime, form.WindowToTime};
  }
  static void SetHeldAgain(TMainForm& form, bool held) {
    TSessionTestAccess::SetHeldAgain(form.session_, held);
  }
};
