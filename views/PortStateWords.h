// The words of a port's state, built here and nowhere else: the tile's lines and the banner's
// headline and look are drawn from the typed state the port's logic publishes, never from the
// status line or the boxes, so rewording one changes no colour and no verdict.
#pragma once

#include <QString>
#include <QStringList>

#include "mainform/PortState.h"

// The lines of a port's tile below its name.
struct TPortStateLines {
  QString competitor;  // "042 Ann Pilot", "logger 123456" for one the list does not name
  QString progress;    // while a transfer runs: "track: 1,234 points, pass 2"
  QString words;       // where the port stands: "Unplugged – ready for the next pilot"
  // The words made shorter, each shorter than the one before, for a tile too narrow to hold
  // them whole ("Incomplete: 256 track points missing", "Incomplete"); empty when the words
  // are short already. The whole words stay in the tile's tooltip.
  QStringList shorter;
};

// `namesInUtf8`: the logger list's names are UTF-8 (else Latin-1, as every other text).
TPortStateLines PortStateLines(const TPortState& state, bool namesInUtf8 = false);

// "Round 2 of 3" while the second automatic round of a download runs; empty in the first.
QString RoundWords(const TPortState& state);

// What the last save did, in words ("Saved as 042_01.igc", "Incomplete, saved as ...");
// empty before any save.
QString SaveWords(const TPortState& state);

// 12,345: grouped the same way whatever the system's language.
QString Grouped(long long value);
