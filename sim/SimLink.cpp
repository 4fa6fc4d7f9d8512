#include "sim/SimLink.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "proto/Mlr.h"

namespace {

volatile sig_atomic_t gStop = 0;
void OnSignal(int) {
  gStop = 1;
}

// Bytes handed to the line at a time when pacing: about 4 ms at 38400 bit/s, so the stream
// comes out smooth and a cancel stops it within a few bytes.
constexpr size_t kPacedChunk = 16;
constexpr size_t kFastChunk = 4096;
// Being this late on the schedule is caught up; more (the line was idle) restarts it.
constexpr double kCatchUp = 0.02;
// Longest sleep, so the idle time and a gone slave are noticed promptly.
constexpr double kMaxWait = 0.05;

speed_t SpeedConstant(int baud) {
  switch (baud) {
    case kSentenceBitsPerSecond:
      return B4800;
    case 9600:
      return B9600;
    case kBinaryBitsPerSecond:
      return B38400;
    default:
      return B9600;
  }
}

bool MakeRaw(int fd, int baud, bool extproc) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
#ifdef EXTPROC
  // On a pseudo-terminal in packet mode this makes every termios change of the slave wake the
  // master, so the speed the app sets is seen before its next byte.
  if (extproc) tio.c_lflag |= EXTPROC;
#else
  (void)extproc;
#endif
  cfsetispeed(&tio, SpeedConstant(baud));
  cfsetospeed(&tio, SpeedConstant(baud));
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

struct TAppSpeed {
  int rx = 0;  // what the app receives at
  int tx = 0;  // what the app sends at
  bool operator==(const TAppSpeed&) const = default;
};

// On Linux the master reads the slave's settings.
TAppSpeed ReadAppSpeed(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return {};
  TAppSpeed s;
  s.tx = SimBaudOf(cfgetospeed(&tio));
  s.rx = SimBaudOf(cfgetispeed(&tio));
  if (s.rx == 0) s.rx = s.tx;
  return s;
}

timespec Timespec(double seconds) {
  seconds = std::max(0.0, seconds);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  return ts;
}

class TLink {
 public:
  TLink(TSimLogger& logger, const TSimLinkOptions& options,
        std::function<void(const std::string&)> transcript, FILE* err)
      : logger_(logger), options_(options), transcript_(std::move(transcript)), err_(err) {}
  ~TLink() {
    if (fd_ >= 0) close(fd_);
    if (linked_) unlink(options_.link.c_str());
  }

  bool Open(FILE* out);
  int Run();

 private:
  double Now() const { return SimMonotonicNow() - t0_; }
  void Log(double now, const std::string& text) {
    if (!transcript_) return;
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", now);
    transcript_(time + text);
  }
  void WatchSpeed(double now);
  bool ReadAll(double now);
  void Send(double now);
  bool Flush();
  void WaitUntilRead();

  TSimLogger& logger_;
  const TSimLinkOptions& options_;
  std::function<void(const std::string&)> transcript_;
  FILE* err_;
  int fd_ = -1;
  bool pty_ = true;
  bool linked_ = false;
  std::string slavePath_;
  double t0_ = 0.0;

  TAppSpeed app_;
  bool garbling_ = false;
  int deviceSpeed_ = 0;
  bool slaveOpen_ = false;
  double lastSeen_ = 0.0;  // last time the other side was there
  double lineFreeAt_ = 0.0;
  std::string pending_;  // bytes decided on, not yet taken by the pty
  std::string chunk_;
  TSimGarbler garbler_;
};

bool TLink::Open(FILE* out) {
  t0_ = SimMonotonicNow();
  std::string path;
  if (options_.device.empty()) {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
      std::fprintf(err_, "tarvelo-sim: cannot open a pseudo-terminal: %s\n", strerror(errno));
      return false;
    }
    const char* name = ptsname(fd_);
    if (!name) {
      std::fprintf(err_, "tarvelo-sim: no pseudo-terminal name: %s\n", strerror(errno));
      return false;
    }
    path = name;
    slavePath_ = path;
    // A speed no logger uses, so an app that never sets its speed hears only garbage.
    if (!MakeRaw(fd_, 9600, true)) {
      std::fprintf(err_, "tarvelo-sim: cannot set the pseudo-terminal: %s\n", strerror(errno));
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
  } else {
    pty_ = false;
    path = options_.device;
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || !MakeRaw(fd_, kSentenceBitsPerSecond, false)) {
      std::fprintf(err_, "tarvelo-sim: cannot open %s: %s\n", path.c_str(), strerror(errno));
      return false;
    }
    deviceSpeed_ = kSentenceBitsPerSecond;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);

  if (!options_.link.empty()) {
    struct stat st;
    if (lstat(options_.link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        std::fprintf(err_, "tarvelo-sim: %s exists and is not a link\n", options_.link.c_str());
        return false;
      }
      unlink(options_.link.c_str());
    }
    if (symlink(path.c_str(), options_.link.c_str()) != 0) {
      std::fprintf(err_, "tarvelo-sim: cannot link %s: %s\n", options_.link.c_str(),
                   strerror(errno));
      return false;
    }
    linked_ = true;
  }
  std::fprintf(out, "%s\n", path.c_str());
  std::fflush(out);
  if (pty_) WatchSpeed(0.0);
  return true;
}

void TLink::WatchSpeed(double now) {
  if (!pty_) return;
  const TAppSpeed s = ReadAppSpeed(fd_);
  if (s == app_) return;
  app_ = s;
  Log(now, "app speed rx " + std::to_string(s.rx) + " tx " + std::to_string(s.tx));
}

// False when the other side has gone.
bool TLink::ReadAll(double now) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return !pty_;
    if (!pty_) {
      lastSeen_ = now;
      if (deviceSpeed_ == kSentenceBitsPerSecond) {
        logger_.Receive(std::string_view(buf, n), kSentenceBitsPerSecond, now);
      } else if (logger_.InTransfer()) {
        // At 38400 the app's cancel, sent at 4800, is only noise; a real line gives no more.
        Log(now, "rx noise during a transfer, taken as the cancel");
        logger_.Receive(MlrCommands[cmCANCEL], kSentenceBitsPerSecond, now);
      }
      continue;
    }
    // Packet mode: a data packet starts with 0, any other first byte is a status change.
    WatchSpeed(now);
    if (buf[0] == 0 && n > 1) logger_.Receive(std::string_view(buf + 1, n - 1), app_.tx, now);
  }
}

// False when the other side has gone.
bool TLink::Flush() {
  while (!pending_.empty()) {
    const ssize_t n = write(fd_, pending_.data(), pending_.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
      pending_.clear();
      return false;
    }
    pending_.erase(0, static_cast<size_t>(n));
  }
  return true;
}

void TLink::Send(double now) {
  chunk_.clear();
  const int speed = logger_.Pull(now, options_.pace ? kPacedChunk : kFastChunk, chunk_);
  if (speed == 0) return;
  if (options_.pace) {
    const double start = lineFreeAt_ >= now - kCatchUp ? lineFreeAt_ : now;
    lineFreeAt_ = start + static_cast<double>(chunk_.size() * kBitsPerByte) / speed;
  }
  if (pty_ && !slaveOpen_) return;  // nobody listens: the bytes are lost, as on a real line
  if (!pty_) {
    if (speed != deviceSpeed_) {
      tcdrain(fd_);
      MakeRaw(fd_, speed, false);
      deviceSpeed_ = speed;
    }
    pending_ += chunk_;
    return;
  }
  WatchSpeed(now);
  const bool garble = app_.rx != speed;
  if (garble != garbling_) {
    garbling_ = garble;
    Log(now, garble ? "garbled: sending at " + std::to_string(speed) + ", app receives at " +
                          std::to_string(app_.rx)
                    : "speeds agree at " + std::to_string(speed));
  }
  if (garble) {
    std::string g;
    garbler_.Garble(chunk_, speed, app_.rx, g);
    pending_ += g;
  } else {
    pending_ += chunk_;
  }
}

// Closing the master throws away what the app has not read yet; a real line would have
// delivered it before going dead.
void TLink::WaitUntilRead() {
  if (!pty_ || !slaveOpen_) return;
  const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return;
  // Written bytes reach the slave's queue a moment later, so an empty queue counts only once it
  // has stayed empty for a while.
  double emptySince = Now();
  for (const double end = Now() + 2.0; Now() < end && Now() - emptySince < 0.1;) {
    int waiting = 0;
    if (ioctl(slave, FIONREAD, &waiting) != 0) break;
    if (waiting > 0) emptySince = Now();
    const timespec ts = Timespec(0.005);
    nanosleep(&ts, nullptr);
  }
  close(slave);
}

int TLink::Run() {
  sigset_t block, waitMask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGHUP);

  for (;;) {
    double now = Now();
    double wait = kMaxWait;
    if (pending_.empty()) {
      double due = logger_.NextDue(now);
      if (options_.pace) due = std::max(due, lineFreeAt_);
      wait = std::min(wait, due - now);
    }
    if (logger_.HungUp() && pending_.empty()) {
      // Let the last bytes finish on the line before the line goes dead.
      if (options_.pace && lineFreeAt_ > now) {
        const timespec ts = Timespec(lineFreeAt_ - now);
        nanosleep(&ts, nullptr);
      }
      WaitUntilRead();
      Log(Now(), "hang up");
      return 0;
    }

    pollfd p{fd_, static_cast<short>(POLLIN | POLLPRI | (pending_.empty() ? 0 : POLLOUT)), 0};
    const timespec ts = Timespec(wait);
    // While no one holds the slave open, the master reports POLLHUP at once: sleep instead.
    const int r = ppoll(&p, pty_ && !slaveOpen_ ? 0 : 1, &ts, &waitMask);
    if (gStop) return 0;
    now = Now();
    if (r < 0 && errno != EINTR) {
      std::fprintf(err_, "tarvelo-sim: poll: %s\n", strerror(errno));
      return 1;
    }

    if (pty_) {
      pollfd q{fd_, POLLIN, 0};
      poll(&q, 1, 0);
      const bool open = !(q.revents & POLLHUP);
      if (open != slaveOpen_) {
        slaveOpen_ = open;
        Log(now, open ? "app opened the line" : "app closed the line");
        if (!open) pending_.clear();
      }
      if (open) {
        lastSeen_ = now;
        if (!ReadAll(now)) slaveOpen_ = false;
      }
    } else {
      ReadAll(now);
      // A device has no hang-up to see; an app that is there asks something every second.
    }
    if (options_.idleExit > 0 && now - lastSeen_ > options_.idleExit) {
      Log(now, "idle exit");
      return 0;
    }

    if (!Flush()) continue;
    if (pending_.empty() && (!options_.pace || now >= lineFreeAt_ - 1e-4)) {
      Send(now);
      Flush();
    }
  }
}

}  // namespace

double SimMonotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int SimBaudOf(unsigned speed) {
  switch (speed) {
    case B0:
      return 0;
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

int RunSimLink(TSimLogger& logger, const TSimLinkOptions& options,
               std::function<void(const std::string&)> transcript, FILE* out, FILE* err) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TLink link(logger, options, std::move(transcript), err);
  if (!link.Open(out)) return 1;
  return link.Run();
}
