/*
 * Turns the arguments of download and desk into one set of options, refusing at the first argument
 * that doesn't fit. Options read before a refusal stay in the caller's struct, so it is usable
 * only when the returned text is empty and help is not set. The flag for many ports decides
 * whether a second --port is refused outright or compared with the ports before it.
 */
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

}  // namespace

std::string ParseDownloadOptions(const QStringList& arguments, TDownloadOptions& options,
                                 bool& help, bool manyPorts) {
  help = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const QString name = argument.section(QLatin1Char('='), 0, 0);
    QString value;
    // Takes the text after the first equals sign, or else the next argument, moving i on so that
    // the main loop does not read the value as an option. An empty value, as in "--port=", is
    // refused like a missing one.
    const auto takeValue = [&]() -> bool {
      const qsizetype equals = argument.indexOf(QLatin1Char('='));
      if (equals >= 0) {
        value = argument.mid(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return false;
      }
      return !value.isEmpty();
    };
    const std::string shown = name.toLocal8Bit().toStdString();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      // Returns at once, so nothing after --help is checked and no port is needed.
      help = true;
      return {};
    } else if (argument == QLatin1String("--quiet") || argument == QLatin1String("-q")) {
      options.quiet = true;
    } else if (argument == QLatin1String("--verbose")) {
      options.verbose = true;
    } else if (name == QLatin1String("--port")) {
      if (!takeValue()) return shown + " needs a value";
      // One download is one logger: a second port would be left alone without a word.
      if (!manyPorts && !options.ports.empty())
        return "--port is given once (tarvelo-cli desk downloads on several ports)";
      for (const QString& port : options.ports) {
        if (SameDevice(port, value))
          return "--port " + value.toLocal8Bit().toStdString() + " is given twice" +
                 (port == value ? "" : " (as " + port.toLocal8Bit().toStdString() + ")");
      }
      options.ports.push_back(value);
    } else if (name == QLatin1String("--dir")) {
      if (!takeValue()) return shown + " needs a value";
      options.dir = value;
    } else if (name == QLatin1String("--task")) {
      if (!takeValue()) return shown + " needs a value";
      // Task numbers are the list's bytes, Latin-1 like every text of the core.
      options.task = value.toLatin1().toStdString();
    } else if (name == QLatin1String("--timeout")) {
      if (!takeValue()) return shown + " needs a value";
      bool ok = false;
      const int seconds = value.toInt(&ok);
      // toInt clears ok for text such as "90s" or "1.5" and for numbers too large for an int, so
      // the range is tested only on a real number.
      if (!ok || seconds < 1 || seconds > 24 * 3600)
        return "--timeout takes whole seconds from 1 to 86400, not '" +
               value.toLocal8Bit().toStdString() + "'";
      options.timeoutSeconds = seconds;
    } else if (name == QLatin1String("--format")) {
      if (!takeValue()) return shown + " needs a value";
      if (value == QLatin1String("json")) {
        options.json = true;
      } else if (value == QLatin1String("text")) {
        options.json = false;
      } else {
        return "--format is text or json, not '" + value.toLocal8Bit().toStdString() + "'";
      }
    } else {
      return "unknown argument " + argument.toLocal8Bit().toStdString();
    }
  }
  if (options.ports.empty()) return "--port is needed";
  return {};
}
