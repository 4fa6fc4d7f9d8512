/*
 * Turns the arguments of a command into option values and words, driven by a single table that
 * also supplies the options' help text. ReadCommandLine prints nothing: it leaves values, a
 * request for help or a refusal in a TCliCommandLine, and HelpOrRefusal turns the last two into
 * output and an exit status, so a command calls it before it uses the values. ArgumentText and
 * DeskBytes are a pair that carries bytes which are not UTF-8 through a QString and back, so that
 * such a file name still names the same file.
 */
#include "cli/CommandLine.h"

#include <cstdio>
#include <string_view>

#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "types/Utf8.h"

namespace {

// Commands are separated by single spaces, as Accepts splits them. Rows that use this list have no
// help text here, so OptionsHelp leaves them out.
constexpr char kFileCommands[] = "register check journal import route competitors";

}  // namespace

// An option may have several rows, one for each set of commands that words its help differently.
// Find takes the first row that fits, so a command should stand in just one row for each name. A
// null value name marks a flag, a null help text keeps the row out of OptionsHelp, and the row
// with a null name ends every loop over the table.
const TCliOption kCliOptions[] = {
    {"--port", nullptr, "PORT", "download",
     "the serial port: a device path such as /dev/ttyUSB0, or a\n"
     "pseudo-terminal; one that is not there yet (an adapter\n"
     "plugged in later) is tried every second, up to --timeout;\n"
     "given once (tarvelo-cli desk downloads on several ports)"},
    {"--port", nullptr, "PORT", "desk",
     "a serial port (a device path such as /dev/ttyUSB0, or a\n"
     "pseudo-terminal); give it once for each port. A port that is not\n"
     "there, cannot be opened or is lost is said so and tried every\n"
     "second; the other ports go on"},
    {"--dir", nullptr, "DIR", "download",
     "the working folder, which holds loggers.tsv, tasks.tsv and the IGC\n"
     "files (default: the current folder)"},
    {"--dir", nullptr, "DIR", "desk",
     "the working folder, which holds loggers.tsv, tasks.tsv and the IGC\n"
     "files (default: the current folder); the lists are read again for\n"
     "each download"},
    {"--dir", nullptr, "D", kFileCommands, nullptr},
    {"--task", nullptr, "N", "download",
     "also save task N's window as the Task window's Save does: the\n"
     "competitor from loggers.tsv, the window from tasks.tsv; refused for a\n"
     "logger not in the list and for a window without track points;\n"
     "saved whatever the checks raise (the window's Save asks first)"},
    {"--task", nullptr, "N", "desk",
     "also save task N's window after each whole download, as\n"
     "'download --task' does"},
    {"--task", nullptr, "N", "register check import route", nullptr},
    {"--timeout", nullptr, "S", "download",
     "seconds to wait for the port to appear, for a logger to answer,\n"
     "and for one that fell silent or failed to be read again\n"
     "(default 60)"},
    {"--timeout", nullptr, "S", "desk",
     "seconds to wait for a logger whose download fell short to be read\n"
     "again before its result is printed (default 60)"},
    {"--format", nullptr, "F", "download", "the result on standard output: text (default) or json"},
    {"--format", nullptr, "F", "desk",
     "the results on standard output: text (default; a blank line after\n"
     "each) or json (one object per line)"},
    {"--format", nullptr, "F", "ports",
     "text (default): one port a line; json: a list of\n"
     "{\"port\", \"description\", \"usable\", \"reason\"}"},
    {"--format", nullptr, "F", "register check journal import", nullptr},
    {"--max-interval", nullptr, "S", "check", nullptr},
    {"--competitor", nullptr, "ID", "import", nullptr},
    {"--confirm", nullptr, nullptr, "import", nullptr},
    {"--yes", nullptr, nullptr, "competitors", nullptr},
    {"--quiet", "-q", nullptr, "download desk", "no progress on standard error"},
    {"--verbose", nullptr, nullptr, "download",
     "the download's log lines on standard error as well"},
    {"--verbose", nullptr, nullptr, "desk", "the downloads' log lines on standard error as well"},
    {"--help", "-h", nullptr, "download desk ports", "this text"},
    {"--help", "-h", nullptr, kFileCommands, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // end of the table
};

namespace {

constexpr char kHelp[] = "--help";
// OptionsHelp cuts or pads each "  --name VALUE" to this width, so a longer one would lose its
// end.
constexpr size_t kHelpColumn = 18;  // where the help lines of the options begin

// Compares whole words, so "port" does not match "ports". For "desk" in "download desk ports" the
// first word is characters 0 to 7, the second 9 to 12, and the second matches.
bool Accepts(const TCliOption& option, std::string_view command) {
  const std::string_view commands = option.commands;
  for (size_t begin = 0; begin < commands.size();) {
    size_t end = commands.find(' ', begin);
    if (end == std::string_view::npos) end = commands.size();
    if (commands.substr(begin, end - begin) == command) return true;
    begin = end + 1;
  }
  return false;
}

// The option of `command` named `name` (or short-named, for a word of one dash), or none.
const TCliOption* Find(const QString& name, std::string_view command) {
  for (const TCliOption* option = kCliOptions; option->name; ++option) {
    if (!Accepts(*option, command)) continue;
    if (name == QLatin1String(option->name) ||
        (option->shortName && name == QLatin1String(option->shortName)))
      return option;
  }
  return nullptr;
}

}  // namespace

QString TCliCommandLine::Value(const QString& name, const QString& fallback) const {
  const auto found = values.find(name);
  // The last one given wins: "--task 1 --task 2" yields 2. The earlier values stay in `values` for
  // options that may be repeated, such as the ports of desk.
  return found == values.end() ? fallback : found->second.back();
}

// Reading stops at the first refusal or request for help, whichever comes first, so at most one of
// the two is set. Values read before that point stay in the result.
TCliCommandLine ReadCommandLine(const QStringList& arguments, const char* command,
                                TCliWords words) {
  TCliCommandLine line;
  const std::string prefix = std::string("tarvelo-cli ") + command + ": ";
  // A command without words names whatever it does not know an argument; one with words has
  // taken every other word as one of them, and names an unknown "--name" an option.
  const std::string unknown = words ? "unknown option " : "unknown argument ";
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // After "--" everything is a word, even if it begins with a dash, which lets a file be named
    // "--task".
    if (words && argument == QLatin1String("--")) {
      line.words.append(arguments.mid(i + 1));
      break;
    }
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const bool named = argument.startsWith(QLatin1String("--"));
    // Only a "--" argument is split at "=", so a file called "a=b.igc" stays whole.
    const QString name = named && equals >= 0 ? argument.left(equals) : argument;
    const TCliOption* option = Find(name, command);
    // A word with a single dash that is no short option, such as "-x", is also taken as a word
    // here.
    if (!option && words && !named) {
      line.words.push_back(argument);
      continue;
    }
    // A flag takes no value, not even after "=".
    if (!option || (!option->value && equals >= 0 && named)) {
      line.refused = prefix + unknown + DeskBytes(argument);
      return line;
    }
    if (QLatin1String(option->name) == QLatin1String(kHelp)) {
      line.help = true;
      return line;
    }
    QString value;
    if (option->value) {
      if (equals >= 0) {
        value = argument.mid(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, so a value may begin with a dash.
        // Advancing i keeps it from being read again as an option.
        value = arguments[++i];
      }
      // Catches an option at the end of the line, "--dir=" and an empty argument alike.
      if (value.isEmpty()) {
        line.refused = prefix + DeskBytes(QLatin1String(option->name)) + " needs a value";
        return line;
      }
    }
    // Filed under the long name, so "-q" is found as "--quiet". A flag gets an empty value, and
    // its presence is what counts.
    line.values[QLatin1String(option->name)].push_back(value);
  }
  return line;
}

std::string OptionsHelp(const char* command) {
  std::string help;
  for (const TCliOption* option = kCliOptions; option->name; ++option) {
    if (!option->help || !Accepts(*option, command)) continue;
    std::string head = std::string("  ") + option->name;
    if (option->value) head += std::string(" ") + option->value;
    head.resize(kHelpColumn, ' ');
    std::string_view lines = option->help;
    // With <= even an empty help text yields its one line with the option's name. After the last
    // line begin is size + 1, which ends the loop.
    for (size_t begin = 0; begin <= lines.size();) {
      size_t end = lines.find('\n', begin);
      if (end == std::string_view::npos) end = lines.size();
      help += (begin == 0 ? head : std::string(kHelpColumn, ' '));
      help += std::string(lines.substr(begin, end - begin)) + "\n";
      begin = end + 1;
    }
  }
  return help;
}

std::optional<int> HelpOrRefusal(const TCliCommandLine& line, const std::string& usage) {
  if (line.help) {
    std::fputs(usage.c_str(), stdout);
    return ceOK;
  }
  if (!line.refused.empty()) return Refuse(line.refused, usage);
  return std::nullopt;
}

// The message may quote an argument as it was typed, so it goes through TerminalText; the usage is
// the program's own text and is printed as it is.
int Refuse(const std::string& message, const std::string& usage) {
  std::fprintf(stderr, "%s\n\n%s", TerminalText(message).c_str(), usage.c_str());
  return ceUSAGE;
}

namespace {

constexpr char16_t kByteSurrogate = 0xDC00;  // U+DC80 to U+DCFF: the bytes 0x80 to 0xFF

}  // namespace

// Decodes valid UTF-8 sequences normally and maps each other byte to a lone low surrogate: 0xE9
// becomes U+DCE9. Valid UTF-8 never encodes a surrogate, so the two cannot be confused. Bytes
// below 0x80 are always valid, which keeps the mapped ones within U+DC80 to U+DCFF.
QString ArgumentText(const char* argument) {
  const std::string_view bytes(argument);
  QString text;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t length = c < 0x80 ? 1 : Utf8SequenceLength(bytes, i);
    if (length == 0) {
      text += QChar(static_cast<char16_t>(kByteSurrogate + c));
      ++i;
    } else {
      text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(length));
      i += length;
    }
  }
  return text;
}

std::string DeskBytes(const QString& text) {
  std::string bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // Pairs must be tried first, because the low half of a real pair can lie in the range kept for
    // bytes: U+1F480 is D83D DC80, and its second half would otherwise come out as the byte 0x80.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      bytes += text.mid(i, 2).toUtf8().toStdString();
      ++i;
    } else if (unit >= kByteSurrogate + 0x80 && unit <= kByteSurrogate + 0xFF) {
      bytes += static_cast<char>(unit - kByteSurrogate);
    } else {
      bytes += QString(QChar(unit)).toUtf8().toStdString();
    }
  }
  return bytes;
}
