/*
 * Reduces text to plain base letters, so that "Łódź" becomes "Lodz". The bytes are first decoded
 * into code points, as UTF-8 if the whole text is valid and otherwise one character per byte. Each
 * code point is then looked up in the tables: two are indexed by their distance from the start of
 * a range, the third is searched. A character without an entry is encoded again as UTF-8, so the
 * result is UTF-8 even where the input was not.
 */
#include "types/BaseLetters.h"

#include "types/Utf8.h"

namespace {

// U+00C0 to U+00FF in code order; "" for the two signs among them (× and ÷).
constexpr const char* kLatin1[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",
};

// Latin Extended-A, U+0100 to U+017F in code order: every one of them is a letter.
constexpr const char* kExtendedA[128] = {
    "A", "a", "A",  "a",  "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",  // 0100
    "D", "d", "E",  "e",  "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",  // 0110
    "G", "g", "G",  "g",  "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",  // 0120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",  // 0130
    "l", "L", "l",  "N",  "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",  // 0140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",  // 0150
    "S", "s", "T",  "t",  "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",  // 0160
    "U", "u", "U",  "u",  "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",  // 0170
};

// The letters of Latin Extended-B that European and Vietnamese names use.
struct TExtendedB {
  char32_t code;
  const char* base;
};
// Searched from the front by code, so the order is free, but of two entries with one code only the
// first would count.
constexpr TExtendedB kExtendedB[] = {
    {0x0180, "b"},  {0x0189, "D"},  {0x0197, "I"},  {0x01A0, "O"},  {0x01A1, "o"},  {0x01AF, "U"},
    {0x01B0, "u"},  {0x01B5, "Z"},  {0x01B6, "z"},  {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"},
    {0x01C7, "LJ"}, {0x01C8, "Lj"}, {0x01C9, "lj"}, {0x01CA, "NJ"}, {0x01CB, "Nj"}, {0x01CC, "nj"},
    {0x01CD, "A"},  {0x01CE, "a"},  {0x01CF, "I"},  {0x01D0, "i"},  {0x01D1, "O"},  {0x01D2, "o"},
    {0x01D3, "U"},  {0x01D4, "u"},  {0x01D5, "U"},  {0x01D6, "u"},  {0x01D7, "U"},  {0x01D8, "u"},
    {0x01D9, "U"},  {0x01DA, "u"},  {0x01DB, "U"},  {0x01DC, "u"},  {0x01E6, "G"},  {0x01E7, "g"},
    {0x01E8, "K"},  {0x01E9, "k"},  {0x01EA, "O"},  {0x01EB, "o"},  {0x01F4, "G"},  {0x01F5, "g"},
    {0x01FA, "A"},  {0x01FB, "a"},  {0x01FC, "AE"}, {0x01FD, "ae"}, {0x01FE, "O"},  {0x01FF, "o"},
    {0x0218, "S"},  {0x0219, "s"},  {0x021A, "T"},  {0x021B, "t"},
};

}  // namespace

std::u32string TextCharacters(std::string_view bytes) {
  std::u32string text;
  if (!IsUtf8(bytes)) {
    // The step through unsigned char matters where char is signed: byte E9 would otherwise widen
    // to FFFFFFE9 instead of 00E9.
    for (char c : bytes) text += static_cast<char32_t>(static_cast<unsigned char>(c));
    return text;
  }
  // No bounds are checked in this loop: it relies on IsUtf8 having accepted the text, so that each
  // lead byte is followed by all its continuation bytes.
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask 1F,
    // which leaves 3; the next byte adds 29, and (3 << 6) | 29 gives E9.
    char32_t code = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
    text += code;
    i += length;
  }
  return text;
}

// An empty result means "no entry", which covers ASCII letters as well as the two signs; the
// caller then keeps the character. The view points at string literals, so it stays valid for the
// whole run.
std::string_view BaseLetter(char32_t c) {
  if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) return kExtendedA[c - 0x100];
  for (const TExtendedB& letter : kExtendedB)
    if (letter.code == c) return letter.base;
  return {};
}

std::string Utf8Bytes(char32_t c) {
  // Surrogates and values past the last code point have no UTF-8 form, so they become the
  // replacement character U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string BaseLetters(std::string_view text) {
  std::string out;
  // Only a first guess at the size: a Latin-1 byte C6 grows to the two letters "AE".
  out.reserve(text.size());
  for (char32_t c : TextCharacters(text)) {
    const std::string_view base = BaseLetter(c);
    if (base.empty())
      out += Utf8Bytes(c);
    else
      out += base;
  }
  return out;
}
