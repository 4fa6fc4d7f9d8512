#include "desk/TaskWindowLookup.h"

#include "lists/TaskList.h"
#include "lists/TaskWindowTimes.h"
#include "types/Gpstime.h"

TTaskWindow TaskWindowOf(const std::string& task, const std::string& date, const std::string& start,
                         const std::string& finish) {
  TTaskWindow window;
  window.task = task;
  window.found = true;
  window.dateText = date;
  window.startText = start;
  window.finishText = finish;
  // The main window's own reading, so that both always agree on a task's fixes.
  const std::optional<TTaskWindowTimes> times = ReadTaskWindow(date, start, finish);
  if (!times || times->from <= 0 || times->to <= 0) return window;
  window.readable = true;
  window.from = times->from;
  window.to = times->to;
  // The task's date as written, also for a window that starts after its midnight (24:00:00).
  const TUtcFields utc = UtcFields(times->date);
  window.date = TIgcDate{utc.year, utc.month, utc.day};
  return window;
}

TTaskWindow FindTaskWindow(const TTaskList& list, const std::string& task) {
  const auto date = list.FindTaskDate(task);
  if (!date) {
    TTaskWindow window;
    window.task = task;
    return window;
  }
  return TaskWindowOf(task, *date, list.FindTaskStart(task).value_or(""),
                      list.FindTaskFinish(task).value_or(""));
}
