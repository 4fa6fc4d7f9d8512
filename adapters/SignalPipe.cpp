/*
 * Turns signals into calls on the event loop: the handler writes the number into a pipe, a
 * notifier wakes on its read end, and Read drains it into onSignal. A handler is given no object,
 * so the pipe is global and only one object may exist at a time.
 */
#include "adapters/SignalPipe.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOld[std::size(kSignals)];

void OnSignal(int number) {
  // The interrupted code may be about to check errno, which write can change.
  const int saved = errno;
  const char byte = static_cast<char>(number);
  // A full pipe already holds a signal to act on.
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TSignalPipe::TSignalPipe() {
  if (pipe(gPipe) != 0) return;
  for (int fd : gPipe) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Non-blocking at both ends: a full pipe must not stall the handler, nor an empty one the loop
    // in Read.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TSignalPipe::Read);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &gOld[i]);
}

TSignalPipe::~TSignalPipe() {
  if (gPipe[0] < 0) return;
  // The old handlers return first, so that no signal writes into a closed descriptor.
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gOld[i], nullptr);
  notifier_.reset();
  for (int& fd : gPipe) {
    close(fd);
    fd = -1;
  }
}

void TSignalPipe::IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void TSignalPipe::Read() {
  char byte = 0;
  while (read(gPipe[0], &byte, 1) == 1) {
    if (onSignal) onSignal(static_cast<unsigned char>(byte));
  }
}

#else  // _WIN32

TSignalPipe::TSignalPipe() = default;
TSignalPipe::~TSignalPipe() = default;
void TSignalPipe::IgnoreWriteSignals() {}
void TSignalPipe::Read() {}

#endif
