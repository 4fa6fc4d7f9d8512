/*
 * Connects the simulated logger to a serial device: Attend hands it the input, Put queues output,
 * and speed_, set first by Open, decides how input is read.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "proto/Mlr.h"
#include "sim/SimLine.h"

bool TSimDeviceLine::Open(FILE* err) {
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0 || !SimMakeRaw(fd_, kSentenceBitsPerSecond, false)) {
    std::fprintf(err, "tarvelo-sim: cannot open %s: %s\n", path_.c_str(), strerror(errno));
    return false;
  }
  speed_ = kSentenceBitsPerSecond;
  return true;
}

bool TSimDeviceLine::Attend(double now) {
  bool seen = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    // The descriptor is non-blocking, so an empty line gives -1 and ends the loop; end of file and
    // errors end it too.
    if (n <= 0) return seen;
    seen = true;
    if (speed_ == kSentenceBitsPerSecond) {
      logger_.Receive(std::string_view(buf, n), kSentenceBitsPerSecond, now);
    } else if (logger_.InTransfer()) {
      // At 38400 the app's cancel, sent at 4800, is only noise; a real line gives no more.
      Log(now, "rx noise during a transfer, taken as the cancel");
      logger_.Receive(MlrCommands[cmCANCEL], kSentenceBitsPerSecond, now);
    }
  }
}

void TSimDeviceLine::Put(const std::string& chunk, int speed, double /*now*/) {
  if (speed != speed_) {
    // Bytes already written must leave at the old speed; switching earlier would garble them.
    tcdrain(fd_);
    SimMakeRaw(fd_, speed, false);
    speed_ = speed;
  }
  pending_ += chunk;
}
