// A timer on QTimer, ticking on the thread that owns it.
#pragma once

#include <QTimer>

#include "mainform/Interfaces.h"

class QtTimer : public ITimer {
 public:
  QtTimer();
  ~QtTimer() override;
  void SetInterval(std::chrono::milliseconds interval) override;
  std::chrono::milliseconds Interval() const override;
  // Enabling a running timer leaves it running as it was; the logic restarts one by
  // disabling it first.
  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

 private:
  QTimer timer_;
};
