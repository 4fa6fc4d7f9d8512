// Names written with the marks of many languages ("Núñez", "Łucja Żółkiewska", "Kovač") must
// still give a file name every system takes, and must still be found and compared by an
// official who types them without the marks. This is the one table of the base letters of
// accented Latin letters, and the one reading of a text's characters from its bytes: UTF-8
// when the bytes are UTF-8, Latin-1 otherwise, as the lists and the IGC files are read.
// Standard library only.
#pragma once

#include <string>
#include <string_view>

// The characters of `bytes`: UTF-8 code points when the bytes are well-formed UTF-8, else one
// Latin-1 character a byte.
std::u32string TextCharacters(std::string_view bytes);

// The ASCII base letters of a Latin letter with marks or a ligature of Latin-1, Latin
// Extended-A and the common letters of Latin Extended-B ("e" for é, "L" for Ł, "ss" for ß,
// "ae" for æ, "d" for đ, "S" for Ș); "" for every other character, ASCII included.
std::string_view BaseLetter(char32_t c);

// `text` (UTF-8 or Latin-1, as TextCharacters reads it) as UTF-8 with every letter that has
// base letters replaced by them; every other character is kept.
std::string BaseLetters(std::string_view text);

// `c` as UTF-8 bytes (a code point beyond U+10FFFF or a surrogate as U+FFFD).
std::string Utf8Bytes(char32_t c);
