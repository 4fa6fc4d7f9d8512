// The one trimming of texts read from the logger and the lists: leading and trailing bytes
// with codes 0 to 32 (blanks and control characters) go.
#pragma once

#include <string>
#include <string_view>

std::string TrimControls(const std::string& text);
// The same, as a view into `text`.
std::string_view TrimControls(std::string_view text);
