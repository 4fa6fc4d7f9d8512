/*
 * Sorts a command's words into named values and positional words, and carries arbitrary bytes
 * through QString and back. ArgumentText turns the system's bytes into text and DeskBytes undoes
 * it, so the two must change together. The parser works on such text and uses DeskBytes to put
 * words back into its messages. A refusal comes back in `error`, with whatever was read before it.
 */
#include "cli/DeskOptions.h"

#include <string_view>

#include "types/Utf8.h"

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
    // A word with a single dash, such as "-x", also lands here.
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
      // Only the first '=' divides: "--task=a=b" gives "a=b".
      value = argument.section(QLatin1Char('='), 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    // Reached by "--task=" and by an option that ends the line.
    if (value.isEmpty()) {
      options.error = prefix + DeskBytes(name) + " needs a value";
      return options;
    }
    options.values[name] = value;
  }
  return options;
}

namespace {

constexpr char16_t kByteSurrogate = 0xDC00;  // U+DC80 to U+DCFF: the bytes 0x80 to 0xFF

}  // namespace

QString ArgumentText(const char* argument) {
  const std::string_view bytes(argument);
  QString text;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t length = c < 0x80 ? 1 : Utf8SequenceLength(bytes, i);
    if (length == 0) {
      // A lone Latin-1 byte 0xE9 becomes U+DCE9, and reading resumes at the very next byte.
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
    // Pairs must be tested first: U+1F480 is D83D DC80, whose second half would otherwise be taken
    // for a kept byte 0x80.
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
