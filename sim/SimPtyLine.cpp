#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "sim/SimLine.h"
#include "sim/SimLink.h"

bool TSimPtyLine::Open(FILE* err) {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
    std::fprintf(err, "tarvelo-sim: cannot open a pseudo-terminal: %s\n", strerror(errno));
    return false;
  }
  const char* name = ptsname(fd_);
  if (!name) {
    std::fprintf(err, "tarvelo-sim: no pseudo-terminal name: %s\n", strerror(errno));
    return false;
  }
  path_ = name;
  // A speed no logger uses, so an app that never sets its speed hears only garbage.
  if (!SimMakeRaw(fd_, 9600, true)) {
    std::fprintf(err, "tarvelo-sim: cannot set the pseudo-terminal: %s\n", strerror(errno));
    return false;
  }
  // Opened and closed once, the slave reads as hung up until the app opens it; a slave never
  // opened would look open.
  const int slave = open(name, O_RDWR | O_NOCTTY);
  if (slave >= 0) close(slave);
#ifdef TIOCPKT
  int one = 1;
  ioctl(fd_, TIOCPKT, &one);
#endif
  return true;
}

// On Linux the master reads the slave's settings. True when they changed.
bool TSimPtyLine::WatchSpeed(double now) {
  termios tio{};
  TAppSpeed s;
  if (tcgetattr(fd_, &tio) == 0) {
    s.tx = SimBaudOf(cfgetospeed(&tio));
    s.rx = SimBaudOf(cfgetispeed(&tio));
    if (s.rx == 0) s.rx = s.tx;
  }
  if (s == app_) return false;
  app_ = s;
  changeSeenAt_ = SimMonotonicNow();
  Log(now, "app speed rx " + std::to_string(s.rx) + " tx " + std::to_string(s.tx));
  return true;
}

void TSimPtyLine::Start(double now) {
  WatchSpeed(now);
  unreadSince_ = SimMonotonicNow();
  readSpeed_ = app_.tx;
}

void TSimPtyLine::WatchSpeedAside(double now) {
  if (WatchSpeed(now)) changeNoticed_ = true;
}

bool TSimPtyLine::Attend(double now) {
  pollfd q{fd_, POLLIN, 0};
  poll(&q, 1, 0);
  const bool open = !(q.revents & POLLHUP);
  if (open != appOpen_) {
    appOpen_ = open;
    Log(now, open ? "app opened the line" : "app closed the line");
    if (!open) pending_.clear();
  }
  if (open && !ReadAll(now)) appOpen_ = false;
  return open;
}

// False when the other side has gone.
//
// A real line carries each byte at the speed set when it was written; a pseudo-terminal keeps no
// such record, and the speed read here is the one in force now. While this side is not running
// (a loaded machine), the app may write a command at 4800 and switch to 38400 for the answer
// 100 ms later, and both are seen at once: the settings change is even read before the bytes
// written ahead of it. So bytes read after a change the line had not yet seen when it was last
// read empty are taken as sent at the sentence speed when they could have been: when the new
// speed is that speed (the app set it, then wrote), or the time from that last empty read to
// the change's first sight is long enough for them to go out whole at that speed. The speed seen
// before says nothing then: a pseudo-terminal tells only that its settings changed, so an app
// that opened the line, set 4800, wrote and set 38400 while this side was not running is seen
// going from the speed it found to 38400, and one that sent its cancel and next request at 4800
// between two settings at 38400 is seen not changing at all (only the line's report of a change
// not seen while sending tells of it). Otherwise the bytes were sent at the speed in force now.
// Times come from the clock at each read, not from `now`, which is older by however long this
// side was held up since it woke.
bool TSimPtyLine::ReadAll(double now) {
  char buf[4096];
  for (;;) {
    const double readAt = SimMonotonicNow();
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      unreadSince_ = readAt;
      readSpeed_ = app_.tx;
      unseenChange_ = false;
      return true;
    }
    if (n == 0) return false;
    // Packet mode: a data packet starts with 0, any other first byte is a status change.
    const bool changed = WatchSpeed(now);
    if (buf[0] != 0) {
#ifdef TIOCPKT_IOCTL
      if (!(buf[0] & TIOCPKT_IOCTL)) continue;  // a flush or flow control, not the settings
#endif
      if (!changed && !changeNoticed_) {
        unseenChange_ = true;
        changeSeenAt_ = readAt;
      }
      changeNoticed_ = false;
      continue;
    }
    if (n <= 1) continue;
    const std::string_view bytes(buf + 1, static_cast<size_t>(n - 1));
    int sentAt = app_.tx;
    if ((readSpeed_ != app_.tx || unseenChange_) && app_.tx != kSentenceBitsPerSecond &&
        changeSeenAt_ - unreadSince_ >=
            static_cast<double>(bytes.size() * kBitsPerByte) / kSentenceBitsPerSecond) {
      sentAt = kSentenceBitsPerSecond;
      Log(now, "line unread across a speed change: " + std::to_string(bytes.size()) +
                   " bytes taken as sent at " + std::to_string(sentAt));
    }
    logger_.Receive(bytes, sentAt, now);
  }
}

bool TSimPtyLine::Garbles(int speed, double now) {
  WatchSpeedAside(now);
  return appOpen_ && app_.rx != speed;
}

void TSimPtyLine::Put(const std::string& chunk, int speed, double now) {
  if (!appOpen_) return;  // nobody listens: the bytes are lost, as on a real line
  WatchSpeedAside(now);
  const bool garble = app_.rx != speed;
  if (garble != garbling_) {
    garbling_ = garble;
    Log(now, garble ? "garbled: sending at " + std::to_string(speed) + ", app receives at " +
                          std::to_string(app_.rx)
                    : "speeds agree at " + std::to_string(speed));
  }
  if (garble) {
    std::string g;
    garbler_.Garble(chunk, speed, app_.rx, g);
    pending_ += g;
  } else {
    pending_ += chunk;
  }
}

// Closing the master throws away what the app has not read yet; a real line would have
// delivered it before going dead.
void TSimPtyLine::Drain() {
  if (!appOpen_) return;
  const int slave = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return;
  // Written bytes reach the slave's queue a moment later, so an empty queue counts only once it
  // has stayed empty for a while.
  double emptySince = SimMonotonicNow();
  for (const double end = SimMonotonicNow() + 2.0;
       SimMonotonicNow() < end && SimMonotonicNow() - emptySince < 0.1;) {
    int waiting = 0;
    if (ioctl(slave, FIONREAD, &waiting) != 0) break;
    if (waiting > 0) emptySince = SimMonotonicNow();
    const timespec ts{0, 5'000'000};
    nanosleep(&ts, nullptr);
  }
  close(slave);
}
