// Every command of tarvelo-cli reads its words the one way, by one table of options: so an
// option means the same and is refused with the same words in every command, and each command's
// --help lists its options from the table that reads them. The words themselves come from the
// system as any bytes and go to the core as those bytes (ArgumentText, DeskBytes).
//
// "--name value" and "--name=value" give an option its value (the next word whatever it is);
// "--name", or its short form, sets a flag. The last value of an option given again counts
// (--port keeps them all). A command that takes other words (files, an action) takes each word
// that does not begin with "--", and every word after "--"; a command that takes none refuses
// any word that is not one of its options. "--help" and "-h" end the reading: the words before
// them are read, those after them are not.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

struct TCliOption {
  const char* name;       // "--port"
  const char* shortName;  // "-q", or nullptr
  const char* value;      // the value's name in the help ("PORT"); nullptr for a flag
  const char* commands;   // the commands that accept it, "download desk"
  const char* help;       // its lines in the command's --help; nullptr where the text of the
                          // command's --help tells of it in its own words
};

// Every option of every command, in the order of the commands' --help.
extern const TCliOption kCliOptions[];

// Whether a command takes words that are not options.
enum TCliWords : bool { cwNONE = false, cwTAKEN = true };

// A command's words as read by the table.
struct TCliCommandLine {
  std::map<QString, QStringList> values;  // each option given, with its values in their order
  QStringList words;                      // the words that are not options, in their order
  bool help = false;                      // --help or -h
  std::string refused;  // "tarvelo-cli register: unknown option --tsk"; empty when not refused

  // The option's last value, or `fallback` when it is not given.
  QString Value(const QString& name, const QString& fallback = QString()) const;
  bool Has(const QString& name) const { return values.count(name) > 0; }
};

TCliCommandLine ReadCommandLine(const QStringList& arguments, const char* command, TCliWords words);

// The options of `command` that the table tells of, as its --help lists them: a line each,
// continued under its first line.
std::string OptionsHelp(const char* command);

// --help answered with `usage` on standard output (ceOK), or the refusal on standard error
// with `usage` after it (ceUSAGE); none when the command goes on.
std::optional<int> HelpOrRefusal(const TCliCommandLine& line, const std::string& usage);
// A command line refused for what its values mean: `message` ("tarvelo-cli check: no FILE
// given"), a blank line and `usage` on standard error. Returns ceUSAGE.
int Refuse(const std::string& message, const std::string& usage);

// An argument as the system gave it, any bytes: UTF-8 read as such, and each other byte (a
// Latin-1 file name) kept as a lone surrogate U+DC80 to U+DCFF, so that no name is lost on its
// way through a QString.
QString ArgumentText(const char* argument);
// A path or text of the command line as the bytes the core works with: the bytes the system
// gave for an argument (ArgumentText), UTF-8 for any other text.
std::string DeskBytes(const QString& text);
