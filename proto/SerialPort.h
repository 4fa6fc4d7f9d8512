// What the logic needs of a serial port and of its timers. The Qt layer implements them on
// QSerialPort and QTimer; tests implement them with fakes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

class ISerialPort {
 public:
  virtual ~ISerialPort() = default;

  virtual bool Connected() const = 0;
  // Opens under the current name and settings; false (and ErrorText) when it cannot.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual void SetPort(const std::string& name) = 0;
  virtual std::string Port() const = 0;
  // Applied at once when open, kept for the next Open otherwise; false when it fails.
  virtual bool SetBaudRate(int bitsPerSecond) = 0;
  // False when the port is closed or the write fails.
  virtual bool Write(const char* data, size_t count) = 0;
  // Reads up to `count` received bytes into `text` (replacing it); returns how many.
  virtual size_t ReadStr(std::string& text, size_t count) = 0;
  // Why the last Open or operation failed, in the system's words.
  virtual std::string ErrorText() const = 0;

  // Installed by the logic. Called on the main thread with the number of bytes waiting.
  std::function<void(size_t)> OnRxChar;
  // Called on the main thread when the open device has gone (unplugged), with the reason.
  std::function<void(const std::string&)> OnLost;
};

// A timer of the logic (the mode switch, the timeout, the reconnect check): it calls OnTimer
// every interval while enabled.
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void SetInterval(std::chrono::milliseconds interval) = 0;
  virtual std::chrono::milliseconds Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;

  // Installed by the logic.
  std::function<void()> OnTimer;
};
