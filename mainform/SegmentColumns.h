// The segments table's columns in one place: the logic writes their titles into row 0 and the
// window sizes them from here, so the two cannot drift apart.
#pragma once

#include <array>

struct TSegmentColumn {
  const char* title;
  int widthPx;             // as the table opens; the operator may resize it
  const char* widestCell;  // the widest text the logic writes there, or null when the title is
  bool number;             // a count or a duration: right-aligned, so that the digits line up
};

// A whole date and time, as the Start and Finish columns show it.
inline constexpr const char kWidestDateTime[] = "2024/03/08  09:53:12";

inline constexpr std::array<TSegmentColumn, 7> kSegmentColumns = {{
    {"Sgm", 30, nullptr, true},
    {"Start", 120, kWidestDateTime, false},
    {"Finish", 116, kWidestDateTime, false},
    {"Blind", 60, nullptr, true},
    {"Recorded", 58, nullptr, true},
    {"Points", 49, nullptr, true},
    {"Events", 46, nullptr, true},
}};
inline constexpr int kSegmentColumnCount = static_cast<int>(kSegmentColumns.size());
