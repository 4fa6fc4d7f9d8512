// The simulator's pacing: a track transfer of 20,000 points at 38400 bit/s, timed by the
// receiving end from the first frame byte to the end marker, against the line-rate bound
// (frame bytes x 10 bits / 38400 bit/s). A ratio of 1 is a perfect line.
#include <benchmark/benchmark.h>

#if defined(TARVELO_SIM_PATH)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "proto/LineTiming.h"
#include "proto/Mlr.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace {

// Raw mode passes the binary frames through unaltered, without echo, line editing or newline
// translation. CLOCAL ignores the modem lines and CREAD turns the receiver on.
void SetSpeed(int fd, speed_t speed) {
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  tcsetattr(fd, TCSANOW, &tio);
}

// Starts the simulator, reads its port's path from the first line it prints, sends the track
// request at 4800 bit/s, then receives the transfer at 38400 bit/s and times it.
void BM_SimPacedTrack(benchmark::State& state) {
  const std::string points = std::to_string(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> args = {TARVELO_SIM_PATH, "--generate", points, "--idle-exit", "5"};
    // These point into the strings of args, which must live until the spawn; the list ends with a
    // null.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
      return state.SkipWithError("spawn");
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's writing end closed, a simulator that exits without printing a line ends
    // the read below instead of leaving it waiting.
    close(out[1]);
    // Read byte by byte up to the newline, so the path comes without it.
    std::string path;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') path += c;
    close(out[0]);

    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    SetSpeed(fd, B4800);
    const std::string_view req = MlrCommands[cmTRKREQ];
    if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size()))
      return state.SkipWithError("write");
    // TCSANOW changes the speed without waiting for output to drain, so the request gets time to
    // leave at 4800 bit/s first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetSpeed(fd, B38400);

    TMlrPacket parser;
    size_t bytes = 0, records = 0;
    bool started = false, ended = false;
    std::chrono::steady_clock::time_point first, last;
    char buf[4096];
    while (!ended) {
      pollfd p{fd, POLLIN, 0};
      // Five seconds of silence give up; ended stays false and the run is reported as incomplete.
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      const auto now = std::chrono::steady_clock::now();
      for (ssize_t i = 0; i < n && !ended; ++i) {
        const uint8_t b = static_cast<uint8_t>(buf[i]);
        // Bytes ahead of the first start byte are neither timed nor counted, so they do not enter
        // the bound.
        if (!started && b != MlrFrame::kStartByte) continue;
        if (!started) first = now;
        started = true;
        ++bytes;
        if (parser.ParseChar(b)) {
          records += parser.kind == pkTRKPOINT;
          ended = parser.kind == pkTRKEND;
        }
      }
      // Both times are taken when a read returns, so the last is that of the read that brought the
      // end marker.
      last = now;
    }
    close(fd);
    kill(pid, SIGTERM);
    // Collects the ended child, so that no zombie is left.
    waitpid(pid, nullptr, 0);
    if (!ended || records != static_cast<size_t>(state.range(0)))
      return state.SkipWithError("transfer incomplete");

    const double measured = std::chrono::duration<double>(last - first).count();
    // 38,400 bytes have a bound of 10 s; received in 10.5 s, they give a ratio of 1.05.
    const double bound = static_cast<double>(bytes) / kBinaryBytesPerSecond;
    state.SetIterationTime(measured);
    state.counters["ratio_to_line_rate"] = measured / bound;
    state.counters["bound_s"] = bound;
    state.counters["frame_bytes"] = static_cast<double>(bytes);
  }
}
// The records alone are 20,000 x 18 = 360,000 bytes, over 93 s of line time, hence a single
// iteration.
BENCHMARK(BM_SimPacedTrack)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

#endif
