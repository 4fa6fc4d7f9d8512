/*
 * Turns bytes of uncertain encoding into UTF-8 whose control characters show as plain text, and
 * sends output to stdout. Both public converters run one loop, which differs for them only in
 * whether line feeds and tabs survive. Writing is separate and converts nothing.
 */
#include "cli/TerminalText.h"

#include <cstdint>
#include <cstdio>

#include "types/Utf8.h"

namespace {

void AppendEscape(std::string& out, uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[(code >> 4) & 15];
  out += kHex[code & 15];
}

std::string Converted(std::string_view bytes, bool keepLines) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if ((c < 0x20 || c == 0x7F) && !(keepLines && (c == '\n' || c == '\t'))) {
        AppendEscape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    } else if (const size_t length = Utf8SequenceLength(bytes, i)) {
      // U+0080 to U+009F are the C1 controls (U+009B starts an escape sequence).
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      if (c == 0xC2 && second < 0xA0) {
        // In this range the second byte equals the code point, so the pair C2 9B and a lone 9B
        // both come out as "\x9B".
        AppendEscape(out, second);
      } else {
        out.append(bytes.substr(i, length));
      }
      i += length;
    } else {
      // A byte of a single-byte code page (a Latin-1 name): its character, as UTF-8; its C1
      // controls escaped.
      if (c < 0xA0) {
        AppendEscape(out, c);
      } else {
        // 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view bytes) {
  return Converted(bytes, false);
}

std::string TerminalLines(std::string_view bytes) {
  return Converted(bytes, true);
}

bool WriteOut(std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  // The flush stands first so that it runs even after a short write.
  return std::fflush(stdout) == 0 && written;
}
