// The one trimming of texts read from the logger and the lists: leading and trailing bytes
// with codes 0 to 32 (blanks and control characters) go.
#pragma once

#include <string>

std::string TrimControls(const std::string& text);
