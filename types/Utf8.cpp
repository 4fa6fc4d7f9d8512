/*
 * Decodes one sequence per round, its length taken from the lead byte, and stops at the first
 * fault; empty input passes.
 */
#include "types/Utf8.h"

#include <cstddef>
#include <cstdint>

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    size_t length = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    // Strips the length marker: for length 2, 0x7F >> 2 leaves 0x1F.
    uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // Least code point per length: C0 80 decodes to 0, below 0x80, so it is overlong.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if ((length > 1 && code < kLeast[length]) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}
