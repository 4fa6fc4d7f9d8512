// The options that `tarvelo-cli download` and `tarvelo-cli desk` share, read the one way.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

struct TDownloadOptions {
  std::vector<QString> ports;  // one for download, one or more for desk
  QString dir;
  std::optional<std::string> task;
  int timeoutSeconds = 60;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
};

// Why the command line was refused; empty when it was not. `help` is set for --help.
// `manyPorts`: --port may be given more than once, each time for another device.
std::string ParseDownloadOptions(const QStringList& arguments, TDownloadOptions& options,
                                 bool& help, bool manyPorts);
