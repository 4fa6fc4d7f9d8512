#include "cli/DownloadOptions.h"

#include <QFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The same device under two names (a link and its target) would be two downloads fighting
// over one line.
bool SameDevice(const QString& a, const QString& b) {
  // Equal names match without asking the system, so a port given twice is caught even while its
  // adapter is not plugged in.
  if (a == b) return true;
#ifndef _WIN32
  // Devices are no regular files, which std::filesystem::equivalent refuses to compare.
  struct stat sa = {}, sb = {};
  // stat follows links, so a link and its target give the same device and inode numbers. When
  // either name does not exist yet, the two count as different.
  return stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
#else
  return false;
#endif
}

std::string PortsOf(const QStringList& given, bool manyPorts, std::vector<QString>& ports) {
  for (const QString& value : given) {
    // One download is one logger: a second port would be left alone without a word.
    if (!manyPorts && !ports.empty())
      return "--port is given once (tarvelo-cli desk downloads on several ports)";
    for (const QString& port : ports) {
      if (SameDevice(port, value))
        return "--port " + DeskBytes(value) + " is given twice" +
               (port == value ? "" : " (as " + DeskBytes(port) + ")");
    }
    ports.push_back(value);
  }
  return {};
}

std::string Refusal(const TCliCommandLine& line, bool manyPorts, TDownloadOptions& options) {
  if (line.Has("--port")) {
    const std::string refused = PortsOf(line.values.at("--port"), manyPorts, options.ports);
    if (!refused.empty()) return refused;
  }
  options.dir = line.Value("--dir");
  // Task numbers are the list's bytes, Latin-1 like every text of the core.
  if (line.Has("--task")) options.task = line.Value("--task").toLatin1().toStdString();
  if (line.Has("--timeout")) {
    const QString value = line.Value("--timeout");
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (!ok || seconds < 1 || seconds > 24 * 3600)
      return "--timeout takes whole seconds from 1 to 86400, not '" + DeskBytes(value) + "'";
    options.timeoutSeconds = seconds;
  }
  const QString format = line.Value("--format", "text");
  if (format != QLatin1String("json") && format != QLatin1String("text"))
    return "--format is text or json, not '" + DeskBytes(format) + "'";
  options.json = format == QLatin1String("json");
  options.quiet = line.Has("--quiet");
  options.verbose = line.Has("--verbose");
  if (options.ports.empty()) return "--port is needed";
  return {};
}

}  // namespace

std::string DownloadOptionsOf(const TCliCommandLine& line, const char* command, bool manyPorts,
                              TDownloadOptions& options) {
  const std::string refused = Refusal(line, manyPorts, options);
  return refused.empty() ? refused : std::string("tarvelo-cli ") + command + ": " + refused;
}
