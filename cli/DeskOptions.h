// The options of the desk's commands: "--name value" or "--name=value", and the arguments
// that are not options, in their order.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <string>

struct TDeskOptions {
  std::map<QString, QString> values;  // by option name, "--task"
  QStringList positional;
  std::string error;  // why the command line was refused; empty when it was not
  bool help = false;

  QString Value(const QString& name, const QString& fallback = QString()) const {
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
  }
  bool Has(const QString& name) const { return values.count(name) > 0; }
};

// `known`: the options that take a value. "--help" and "-h" set `help`.
TDeskOptions ParseDeskOptions(const QStringList& arguments, const QStringList& known,
                              const char* command);
// An argument as the system gave it, any bytes: UTF-8 read as such, and each other byte (a
// Latin-1 file name) kept as a lone surrogate U+DC80 to U+DCFF, so that no name is lost on its
// way through a QString.
QString ArgumentText(const char* argument);
// A path or text of the command line as the bytes the core works with: the bytes the system
// gave for an argument (ArgumentText), UTF-8 for any other text.
std::string DeskBytes(const QString& text);
