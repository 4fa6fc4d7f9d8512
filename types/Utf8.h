// The one test of whether bytes are UTF-8, for the file names and the competition lists: both
// take a text as UTF-8 when it is, and as Latin-1 otherwise.
#pragma once

#include <string_view>

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool IsUtf8(std::string_view bytes);
