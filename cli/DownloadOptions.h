// The options that `tarvelo-cli download` and `tarvelo-cli desk` share, from their command line
// (CommandLine.h) as the values they stand for.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

struct TDownloadOptions {
  std::vector<QString> ports;  // one for download, one or more for desk
  QString dir;
  std::optional<std::string> task;
  int timeoutSeconds = 60;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
};

// Why the values of the command line were refused, with the command's name; empty when they
// were not. `manyPorts`: --port may be given more than once, each time for another device.
std::string DownloadOptionsOf(const TCliCommandLine& line, const char* command, bool manyPorts,
                              TDownloadOptions& options);
