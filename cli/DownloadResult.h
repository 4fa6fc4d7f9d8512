// What `tarvelo-cli download` tells on standard output when it ends, and the two forms it is
// written in. The strings are the core's bytes (UTF-8 or Latin-1, as the lists and the logger
// give them); the renderers turn them into UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/TerminalText.h"  // the texts of the text form, and the commands' messages

struct TDownloadResult {
  std::optional<std::string> port;  // the port it came from, on a desk of several
  std::string serial;               // empty when no logger answered
  std::string type;
  std::optional<std::string> automatic;  // the automatic file written, when there is one
  std::optional<std::string> saved;      // the task's file saved with --task
  long events = 0;
  long points = 0;
  bool complete = false;  // the whole flight is in the automatic file
  int passes = 0;         // readings of the track (1 when it read clean the first time)
  // The checks' warning names ("gap", "too-few-fixes", ...) of the downloaded flight (against
  // the task's window with --task) and of the saved range, each name once.
  std::vector<std::string> warnings;
  std::vector<std::string> messages;  // those warnings and why the run fell short, in words
};

// {"serial": "0042", "type": ..., "automatic": "..." or null, "saved": ... or null,
//  "events": 6, "points": 3000, "complete": true, "passes": 1, "warnings": [],
//  "messages": []} and a newline; with a port, "port" comes first.
std::string DownloadResultJson(const TDownloadResult& result);
// One "name: value" line each, in the same order (a port first) ("warnings: gap, interval" or
// "warnings: -"), then one "message: ..." line per message.
std::string DownloadResultText(const TDownloadResult& result);
