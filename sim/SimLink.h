// The simulated logger's line: a pseudo-terminal whose other end the app opens as its serial
// port, or a real serial device. Paces what the logger sends at the line speed in force and
// watches the speed the app has set, so that a receiver at the wrong speed gets garbage and
// a command sent at the wrong speed is not understood.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "sim/SimLogger.h"

struct TSimLinkOptions {
  std::string device;     // a serial device; empty for a new pseudo-terminal
  std::string link;       // a symbolic link made to the pseudo-terminal, removed at the end
  bool pace = true;       // false: send as fast as the reader takes it
  double idleExit = 0.0;  // seconds without the other side before leaving; 0: never
  // After a hang-up: this many seconds away, then a new line behind the same link (the
  // logger plugged in again); below 0: the hang-up ends the run.
  double hangupReturn = -1.0;
};

// Opens the line, writes its path as the first line of `out`, and runs `logger` on it until
// SIGTERM/SIGINT/SIGHUP, the idle time, or the logger's hang-up. Returns the exit status;
// problems go to `err`.
int RunSimLink(TSimLogger& logger, const TSimLinkOptions& options,
               std::function<void(const std::string&)> transcript, FILE* out, FILE* err);

// Seconds on the monotonic clock.
double SimMonotonicNow();

// Bit rate of a termios speed constant; 0 when unknown.
int SimBaudOf(unsigned speed);
