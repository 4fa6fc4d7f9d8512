// tarvelo-cli ports: before a desk opens, the official (or the organiser's script) wants to
// know which serial port the logger's cable is on and whether this user may open it; a
// refused permission is the most common reason a new desk hears nothing.
#include <QFile>
#include <QHash>
#include <QSerialPortInfo>
#include <cstdio>
#include <string>

#include "adapters/QtSerialPort.h"
#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "desk/Reports.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The usage text comes in two halves because RunPorts puts the shared option lines from
// OptionsHelp("ports") between them; the blank lines at the end of this half and the start of the
// next set those lines apart.
const char kPortsHead[] =
    "Usage: tarvelo-cli ports [--format text|json]\n"
    "Lists the serial ports present (USB adapters first), each with whether this user may\n"
    "open it and, when not, what to do about it.\n"
    "\n";
const char kPortsTail[] =
    "\n"
    "Exit status: 0 the list was written (it may be empty); 2 the command line is wrong.\n";

// `reason` is filled only when `usable` is false; RunPorts relies on that and gives null for the
// reason of a usable port in JSON.
struct TPortAccess {
  bool usable = true;
  std::string reason;  // why not, and what to do
};

// Judges by file permissions alone and never opens the port, so a port that another program is
// holding can still count as usable. On Windows nothing is checked and the default, usable, is
// returned.
TPortAccess Access(const QString& port) {
  TPortAccess access;
#ifndef _WIN32
  const QByteArray path = QFile::encodeName(port);
  if (::access(path.constData(), R_OK | W_OK) == 0) return access;
  access.usable = false;
  struct stat info = {};
  // A device that went away after the ports were listed ends here; without this return the group
  // below would be read from an unfilled `info`.
  if (::stat(path.constData(), &info) != 0) {
    access.reason = "not there";
    return access;
  }
  // A group id with no entry in the group database gives null, and the bare number then stands in
  // for the name.
  const struct group* owner = ::getgrgid(info.st_gid);
  const std::string group = owner ? owner->gr_name : std::to_string(info.st_gid);
  access.reason = "permission denied: join the group \"" + group + "\" (sudo adduser $USER " +
                  group + "), then log in again";
#else
  (void)port;
#endif
  return access;
}

}  // namespace

int RunPorts(const QStringList& arguments) {
  const std::string usage = kPortsHead + OptionsHelp("ports") + kPortsTail;
  const TCliCommandLine line = ReadCommandLine(arguments, "ports", cwNONE);
  if (const auto end = HelpOrRefusal(line, usage)) return *end;
  const QString format = line.Value("--format", "text");
  if (format != QLatin1String("json") && format != QLatin1String("text"))
    return Refuse("tarvelo-cli ports: --format is text or json", usage);
  const bool json = format == QLatin1String("json");

  // Each description is stored under both the full location and the short name (on Linux
  // "/dev/ttyUSB0" and "ttyUSB0"), so the lookup below works with either form. A port found under
  // neither gets an empty description, which the text leaves out and the JSON gives as "".
  QHash<QString, QString> descriptions;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString description =
        info.description().isEmpty() ? info.manufacturer() : info.description();
    descriptions.insert(info.systemLocation(), description);
    descriptions.insert(info.portName(), description);
  }
  std::string out = json ? "[" : "";
  const QStringList ports = SerialPortsPresent();
  for (qsizetype i = 0; i < ports.size(); ++i) {
    const TPortAccess access = Access(ports[i]);
    const std::string port = ports[i].toLatin1().toStdString();
    const std::string description = descriptions.value(ports[i]).toLatin1().toStdString();
    if (json) {
      // The separator goes before each element but the first, so the array has no trailing comma.
      out += (i ? ", " : "") + std::string("{\"port\": ") + JsonString(port) +
             ", \"description\": " + JsonString(description) +
             ", \"usable\": " + (access.usable ? "true" : "false") +
             ", \"reason\": " + (access.usable ? "null" : JsonString(access.reason)) + "}";
    } else {
      out += ports[i].toLocal8Bit().toStdString();
      if (!description.empty())
        out += "  (" + descriptions.value(ports[i]).toLocal8Bit().toStdString() + ")";
      out += access.usable ? "  usable" : "  not usable: " + access.reason;
      out += '\n';
    }
  }
  if (json) out += "]\n";
  // No port is not a failure: the note goes to standard error, the text output stays empty, and
  // the status is still ceOK. In JSON the empty list is "[]", which needs no note.
  if (!json && ports.isEmpty()) std::fputs("tarvelo-cli: no serial port present\n", stderr);
  return WriteOut(json ? out : TerminalLines(out)) ? ceOK : ceSIGPIPE;
}
