#include "sim/SimLink.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "sim/SimLine.h"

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

timespec Timespec(double seconds) {
  seconds = std::max(0.0, seconds);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  return ts;
}

// Runs the logger on one line: paces what it sends at the line speed in force, passes on what
// the app sends, and ends on a signal, the idle time or the logger's hang-up.
class TLink {
 public:
  using TLineMaker = std::function<std::unique_ptr<TSimLine>()>;
  TLink(TSimLogger& logger, TLineMaker makeLine, const TSimLinkOptions& options)
      : logger_(logger),
        makeLine_(std::move(makeLine)),
        lineHeld_(makeLine_()),
        line_(lineHeld_.get()),
        options_(options) {}
  ~TLink() {
    if (linked_) unlink(options_.link.c_str());
  }

  bool Open(FILE* out, FILE* err);
  int Run(FILE* err);

 private:
  double Now() const { return SimMonotonicNow() - t0_; }
  // Bytes go out at the line's rate: always with pacing, and while the app hears garbage.
  bool Pacing() const { return options_.pace || garbling_; }
  void Send(double now);
  bool Link(FILE* err);
  bool ComeBack(FILE* err);

  TSimLogger& logger_;
  TLineMaker makeLine_;
  std::unique_ptr<TSimLine> lineHeld_;
  TSimLine* line_;
  const TSimLinkOptions& options_;
  bool linked_ = false;
  double t0_ = 0.0;
  double lastSeen_ = 0.0;  // last time the other side was there
  double lineFreeAt_ = 0.0;
  bool garbling_ = false;  // the last chunk reached the app at another speed than it receives at
  std::string chunk_;
};

bool TLink::Link(FILE* err) {
  const std::string& path = line_->Path();
  if (!options_.link.empty()) {
    struct stat st;
    if (lstat(options_.link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        std::fprintf(err, "tarvelo-sim: %s exists and is not a link\n", options_.link.c_str());
        return false;
      }
      unlink(options_.link.c_str());
    }
    if (symlink(path.c_str(), options_.link.c_str()) != 0) {
      std::fprintf(err, "tarvelo-sim: cannot link %s: %s\n", options_.link.c_str(),
                   strerror(errno));
      return false;
    }
    linked_ = true;
  }
  return true;
}

bool TLink::Open(FILE* out, FILE* err) {
  t0_ = SimMonotonicNow();
  if (!line_->Open(err)) return false;
  const int fd = line_->Fd();
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Watching before the path is shown: an app may open the line and set its speed at once.
  line_->Start(0.0);
  if (!Link(err)) return false;
  std::fprintf(out, "%s\n", line_->Path().c_str());
  std::fflush(out);
  return true;
}

// The logger unplugged for a while, then plugged in again: a new line behind the same link.
bool TLink::ComeBack(FILE* err) {
  // Unplugged: the path is gone (its old target may soon name another terminal), and the
  // app's end reads as hung up.
  if (linked_) unlink(options_.link.c_str());
  linked_ = false;
  lineHeld_.reset();
  line_ = nullptr;
  const timespec ts = Timespec(options_.hangupReturn);
  nanosleep(&ts, nullptr);
  lineHeld_ = makeLine_();
  line_ = lineHeld_.get();
  if (!line_->Open(err)) return false;
  const int fd = line_->Fd();
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  line_->Start(Now());
  if (!Link(err)) return false;
  line_->Log(Now(), "back behind " + (options_.link.empty() ? line_->Path() : options_.link));
  logger_.ComeBack();
  lineFreeAt_ = Now();
  return true;
}

// Without pacing the bytes go as fast as the app takes them, but not those the app hears at
// another speed: they take the line's time, as on a real line. An app late to switch to fast mode
// then loses the frames of the time it was late (and reads them again), not the whole transfer.
void TLink::Send(double now) {
  chunk_.clear();
  const int speed = logger_.Pull(now, kPacedChunk, chunk_);
  if (speed == 0) return;
  garbling_ = line_->Garbles(speed, now);
  if (!Pacing()) {
    // Heard at its speed: the rest of what is due goes at once.
    std::string more;
    const int moreSpeed = logger_.Pull(now, kFastChunk - kPacedChunk, more);
    if (moreSpeed == speed) {
      chunk_ += more;
    } else if (moreSpeed != 0) {
      line_->Put(chunk_, speed, now);
      chunk_ = std::move(more);
      line_->Put(chunk_, moreSpeed, now);
      return;
    }
  } else {
    const double start = lineFreeAt_ >= now - kCatchUp ? lineFreeAt_ : now;
    lineFreeAt_ = start + static_cast<double>(chunk_.size() * kBitsPerByte) / speed;
  }
  line_->Put(chunk_, speed, now);
}

int TLink::Run(FILE* err) {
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
    if (!line_->Holding()) {
      double due = logger_.NextDue(now);
      if (Pacing()) due = std::max(due, lineFreeAt_);
      wait = std::min(wait, due - now);
    }
    if (logger_.HungUp() && !line_->Holding()) {
      // Let the last bytes finish on the line before the line goes dead.
      if (Pacing() && lineFreeAt_ > now) {
        const timespec ts = Timespec(lineFreeAt_ - now);
        nanosleep(&ts, nullptr);
      }
      line_->Drain();
      line_->Log(Now(), "hang up");
      if (options_.hangupReturn < 0.0) return 0;
      if (!ComeBack(err)) return 1;
      continue;
    }

    pollfd p{line_->Fd(), static_cast<short>(POLLIN | POLLPRI | (line_->Holding() ? POLLOUT : 0)),
             0};
    const timespec ts = Timespec(wait);
    const int r = ppoll(&p, line_->Pollable() ? 1 : 0, &ts, &waitMask);
    if (gStop) return 0;
    now = Now();
    if (r < 0 && errno != EINTR) {
      std::fprintf(err, "tarvelo-sim: poll: %s\n", strerror(errno));
      return 1;
    }

    // A device has no hang-up to see; an app that is there asks something every second.
    if (line_->Attend(now)) lastSeen_ = now;
    if (options_.idleExit > 0 && now - lastSeen_ > options_.idleExit) {
      line_->Log(now, "idle exit");
      return 0;
    }

    if (!line_->Flush()) continue;
    if (!line_->Holding() && (!Pacing() || now >= lineFreeAt_ - 1e-4)) {
      Send(now);
      line_->Flush();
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

  auto makeLine = [&]() -> std::unique_ptr<TSimLine> {
    if (options.device.empty()) return std::make_unique<TSimPtyLine>(logger, transcript);
    return std::make_unique<TSimDeviceLine>(logger, transcript, options.device);
  };
  TLink link(logger, makeLine, options);
  if (!link.Open(out, err)) return 1;
  return link.Run(err);
}
