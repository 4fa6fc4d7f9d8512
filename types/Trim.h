// The one trimming of texts read from the logger, the lists and other programs' files: leading
// and trailing bytes with codes 0 to 32 (blanks and control characters) go.
#pragma once

#include <string>
#include <string_view>

// A copy: kept in a std::string, never in a view, which would outlive it.
std::string TrimControls(const std::string& text);
// The same, as a view into `text`.
std::string_view TrimControls(std::string_view text);

// Leading and trailing blanks and tabs alone, as a view into `text`: what the official types
// (a setting, a competitor id given) keeps its other bytes.
std::string_view TrimBlanks(std::string_view text);
