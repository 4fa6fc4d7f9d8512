/*
 * Trims both ends of a text in one shared loop, given a test for blanks; a text of blanks alone
 * comes out empty.
 */
#include "types/Trim.h"

namespace {

template <typename Blank>
std::string_view Trimmed(std::string_view text, Blank blank) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
  // Without the cast, bytes from 128 up would be negative where char is signed, and accented
  // letters would be trimmed.
  return Trimmed(text, [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string_view TrimBlanks(std::string_view text) {
  return Trimmed(text, [](char c) { return c == ' ' || c == '\t'; });
}

std::string TrimControls(const std::string& text) {
  return std::string(TrimControls(std::string_view(text)));
}
