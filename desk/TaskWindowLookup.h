// A task's date and time window with its texts, for the desk: read by the main window's own
// reading of a task list row (lists/TaskWindowTimes.h), so that the desk and the Task window page
// always agree on which fixes belong to a task. Hours of 24 and more are on the following
// days: a window may cross UTC midnight.
#pragma once

#include <cstdint>
#include <string>

#include "desk/IgcReader.h"

class TTaskList;

struct TTaskWindow {
  std::string task;                             // the task number as the list holds it
  std::string dateText, startText, finishText;  // the list's texts
  bool found = false;                           // the task is in the list
  bool readable = false;                        // its date and times could be read
  TIgcDate date;                                // the task's date (a window may run past it)
  int32_t from = 0;                             // the window, on the time scale
  int32_t to = 0;
  // The times [first, last] overlap the window.
  bool Touches(int32_t first, int32_t last) const {
    return readable && first <= to && last >= from;
  }
};

// Unreadable (readable false) when the main window cannot read it either, or when it gives a
// moment before 1970 or beyond the 32-bit time scale.
TTaskWindow TaskWindowOf(const std::string& task, const std::string& date, const std::string& start,
                         const std::string& finish);
// The window of `task` in the list (the first row of that number).
TTaskWindow FindTaskWindow(const TTaskList& list, const std::string& task);
