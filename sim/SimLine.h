// The two transports of the simulated logger's line behind one interface: a pseudo-terminal
// whose other end the app opens as its serial port, and a real serial device. The link
// (SimLink.cpp) runs the logger on either: it paces what the logger sends and asks the line
// to carry it; the line feeds the logger what the app sent, at the speed it was sent at.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "sim/SimLogger.h"
#include "sim/SimWire.h"

class TSimLine {
 public:
  using TTranscript = std::function<void(const std::string&)>;

  TSimLine(TSimLogger& logger, TTranscript transcript)
      : logger_(logger), transcript_(std::move(transcript)) {}
  virtual ~TSimLine();
  TSimLine(const TSimLine&) = delete;
  TSimLine& operator=(const TSimLine&) = delete;

  // Opens the line (non-blocking); false with the reason written to `err`.
  virtual bool Open(FILE* err) = 0;
  // The path the app opens.
  virtual const std::string& Path() const = 0;
  // Once the path is announced.
  virtual void Start(double /*now*/) {}
  // Whether polling the line means anything now (a pseudo-terminal nobody holds open reports
  // a hang-up at once, so it is not polled then).
  virtual bool Pollable() const = 0;
  // After a wake-up: hands the logger what the app sent. True when the app was there.
  virtual bool Attend(double now) = 0;
  // One chunk the logger sends at `speed`, as it reaches the app.
  virtual void Put(const std::string& chunk, int speed, double now) = 0;
  // Whether bytes sent at `speed` now reach the app as garbage (it receives at another speed).
  virtual bool Garbles(int /*speed*/, double /*now*/) { return false; }
  // Before the line goes dead: lets the app read what it has not read yet.
  virtual void Drain() {}

  // Writes what the line holds; false when the other side has gone (what was held is lost).
  bool Flush();
  bool Holding() const { return !pending_.empty(); }
  int Fd() const { return fd_; }
  // One transcript line, stamped with `now`.
  void Log(double now, const std::string& text) const;

 protected:
  TSimLogger& logger_;
  int fd_ = -1;
  std::string pending_;  // bytes decided on, not yet taken by the line

 private:
  TTranscript transcript_;
};

// A new pseudo-terminal in packet mode. It watches the speeds the app sets on its end: bytes
// the logger sends at another speed than the app receives at arrive garbled, and a command
// reaches the logger with the speed the app sent it at.
class TSimPtyLine : public TSimLine {
 public:
  using TSimLine::TSimLine;

  bool Open(FILE* err) override;
  const std::string& Path() const override { return path_; }
  void Start(double now) override;
  bool Pollable() const override { return appOpen_; }
  bool Attend(double now) override;
  void Put(const std::string& chunk, int speed, double now) override;
  bool Garbles(int speed, double now) override;
  void Drain() override;

 private:
  struct TAppSpeed {
    int rx = 0;  // what the app receives at
    int tx = 0;  // what the app sends at
    bool operator==(const TAppSpeed&) const = default;
  };
  bool WatchSpeed(double now);
  // Watching while sending: a change seen here is one the line's next status report tells of.
  void WatchSpeedAside(double now);
  bool ReadAll(double now);

  std::string path_;
  TAppSpeed app_;
  // On the monotonic clock: when the line was last read empty, and when the app's last change of
  // its settings was first seen.
  double unreadSince_ = 0.0;
  double changeSeenAt_ = 0.0;
  int readSpeed_ = 0;           // the app's sending speed when the line was last read empty
  bool unseenChange_ = false;   // the line told of a change not seen, since it was read empty
  bool changeNoticed_ = false;  // a change seen while sending, not yet reported by the line
  bool appOpen_ = false;
  bool garbling_ = false;
  TSimGarbler garbler_;
};

// A real serial device. The line has one speed, the logger's: it is set to each chunk's
// speed before the chunk goes out. What arrives while it is at the sentence speed is a
// command; bytes received during a binary transfer (the app's cancel, sent at 4800, is only
// noise at 38400) end the transfer. A device has no hang-up to see.
class TSimDeviceLine : public TSimLine {
 public:
  TSimDeviceLine(TSimLogger& logger, TTranscript transcript, std::string path)
      : TSimLine(logger, std::move(transcript)), path_(std::move(path)) {}

  bool Open(FILE* err) override;
  const std::string& Path() const override { return path_; }
  bool Pollable() const override { return true; }
  bool Attend(double now) override;
  void Put(const std::string& chunk, int speed, double now) override;

 private:
  std::string path_;
  int speed_ = 0;
};

// Raw mode at `bitsPerSecond` (4800, 9600 or 38400; others give 9600); `extproc` makes every
// settings change of a pseudo-terminal's slave wake the master.
bool SimMakeRaw(int fd, int bitsPerSecond, bool extproc);
