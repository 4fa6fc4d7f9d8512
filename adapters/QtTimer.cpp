/*
 * Wraps a repeating QTimer; each tick tests OnTimer afresh, so the callback may be set or cleared
 * between ticks, and an empty one is skipped.
 */
#include "adapters/QtTimer.h"

QtTimer::QtTimer() {
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    if (OnTimer) OnTimer();
  });
}

QtTimer::~QtTimer() {
  timer_.stop();
}

void QtTimer::SetInterval(std::chrono::milliseconds interval) {
  timer_.setInterval(interval);
}

std::chrono::milliseconds QtTimer::Interval() const {
  return timer_.intervalAsDuration();
}

void QtTimer::SetEnabled(bool enabled) {
  if (!enabled)
    timer_.stop();
  else if (!timer_.isActive())
    timer_.start();
}

bool QtTimer::Enabled() const {
  return timer_.isActive();
}
