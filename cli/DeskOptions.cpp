/*
 * Sorts a command line into option values, positional arguments and a help flag in one pass from
 * left to right. The first refusal ends the pass with the reason in the error, so callers must
 * look at that before they use the rest. An option given twice keeps its last value.
 */
#include "cli/DeskOptions.h"

TDeskOptions ParseDeskOptions(const QStringList& arguments, const QStringList& known,
                              const char* command) {
  TDeskOptions options;
  const std::string prefix = std::string("tarvelo-cli ") + command + ": ";
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      options.help = true;
      continue;
    }
    if (argument == QLatin1String("--")) {
      for (++i; i < arguments.size(); ++i) options.positional.push_back(arguments[i]);
      break;
    }
    // Only two dashes make an option: "-" or "-x" lands among the positional arguments.
    if (!argument.startsWith(QLatin1String("--"))) {
      options.positional.push_back(argument);
      continue;
    }
    const QString name = argument.section(QLatin1Char('='), 0, 0);
    if (!known.contains(name)) {
      options.error = prefix + "unknown option " + DeskBytes(argument);
      return options;
    }
    QString value;
    if (argument.contains(QLatin1Char('='))) {
      // Everything after the first equals sign is the value, so "--dir=a=b" gives "a=b".
      value = argument.section(QLatin1Char('='), 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (value.isEmpty()) {
      options.error = prefix + DeskBytes(name) + " needs a value";
      return options;
    }
    options.values[name] = value;
  }
  return options;
}

std::string DeskBytes(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
