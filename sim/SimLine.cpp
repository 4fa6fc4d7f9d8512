#include "sim/SimLine.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t SpeedConstant(int bitsPerSecond) {
  switch (bitsPerSecond) {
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

}  // namespace

bool SimMakeRaw(int fd, int bitsPerSecond, bool extproc) {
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
  cfsetispeed(&tio, SpeedConstant(bitsPerSecond));
  cfsetospeed(&tio, SpeedConstant(bitsPerSecond));
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

TSimLine::~TSimLine() {
  if (fd_ >= 0) close(fd_);
}

void TSimLine::Log(double now, const std::string& text) const {
  if (!transcript_) return;
  char time[32];
  std::snprintf(time, sizeof time, "%.3f ", now);
  transcript_(time + text);
}

bool TSimLine::Flush() {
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
