// The one test of whether bytes are UTF-8, for the file names and the competition lists: both
// take a text as UTF-8 when it is, and as Latin-1 otherwise.
#pragma once

#include <cstddef>
#include <string_view>

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool IsUtf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0 when none
// begins there (an ASCII byte, a byte of a single-byte code page, a cut or overlong form).
size_t Utf8SequenceLength(std::string_view bytes, size_t at);
