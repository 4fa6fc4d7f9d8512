// What the benchmarks of the real window (offscreen) share: the program started on a working
// folder as the desk starts it, the turns of its event loop measured one by one, and the
// program's entry that runs them.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

// A working folder (a fresh temporary one, or `folder`), also the current directory for the
// object's lifetime (for a window made without the program, which starts in it).
class TBenchFolder {
 public:
  explicit TBenchFolder(const QString& folder = QString())
      : temporary_(folder.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr),
        folder_(temporary_ ? temporary_->path() : folder) {
    QDir::setCurrent(folder_);
  }
  ~TBenchFolder() { QDir::setCurrent(old_); }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;

  const QString& Folder() const { return folder_; }
  // `name` in the working folder.
  std::string Path(const char* name) const {
    return QDir(folder_).filePath(QString::fromLatin1(name)).toStdString();
  }
  void Write(const char* name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

 private:
  QString old_ = QDir::currentPath();
  std::unique_ptr<QTemporaryDir> temporary_;
  QString folder_;
};

// The program started on a working folder with `port` as a desk starts it with arguments (no
// folder asked for), its main window shown at `width` x `height`.
class TBenchDesk : public TBenchFolder {
 public:
  explicit TBenchDesk(const QString& port, const QString& folder = QString(), int width = 1366,
                      int height = 768)
      : TBenchFolder(folder) {
    TStartOptions options;
    options.hasArguments = true;
    options.port = port;
    options.folder = Folder();
    tarvelo_ = std::make_unique<TTarvelo>(options);
    Window().resize(width, height);
    Window().show();
  }
  ~TBenchDesk() { Close(); }

  TTarvelo& Program() { return *tarvelo_; }
  QtMainWindow& Window() { return tarvelo_->MainWindow(); }
  // The program ended (its files closed, its work under way finished) before the object ends.
  void Close() { tarvelo_.reset(); }

 private:
  std::unique_ptr<TTarvelo> tarvelo_;
};

// Times in milliseconds as the benchmark's counters `prefix`_longest_ms, _p99_ms and _mean_ms.
inline void ReportTimes(benchmark::State& state, const std::string& prefix,
                        std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (const double one : ms) sum += one;
  const auto rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(ms.size())));
  state.counters[prefix + "_longest_ms"] = ms.empty() ? 0 : ms.back();
  state.counters[prefix + "_p99_ms"] = ms.empty() ? 0 : ms[std::max<size_t>(rank, 1) - 1];
  state.counters[prefix + "_mean_ms"] = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
}

// The turns of the event loop, each timed, in groups (a group for each piece of work done,
// such as a file imported): the longest turn of each group, and over the groups the longest,
// the 99th percentile and the mean of them. Each in the time that passed and in the time the
// window's thread ran (on a loaded machine the rest of a turn is the wait for a core).
class TTurns {
 public:
  // One turn of the event loop, timed.
  void Turn() {
    QElapsedTimer turn;
    turn.start();
    const double cpu = ThreadMs();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    longest_ = std::max(longest_, static_cast<double>(turn.nsecsElapsed()) / 1e6);
    longestRan_ = std::max(longestRan_, ThreadMs() - cpu);
    ++turns_;
  }
  // The turns since the last group make one.
  void EndGroup() {
    groups_.push_back(longest_);
    ran_.push_back(longestRan_);
    longest_ = longestRan_ = 0;
  }
  double Longest() const {
    return groups_.empty() ? 0 : *std::max_element(groups_.begin(), groups_.end());
  }
  // The figures as the benchmark's counters (ReportTimes), named `prefix`_longest_ms ... and
  // `prefix`_ran_longest_ms ... of the time the thread ran, the longest against `goal_ms`, and
  // the number of turns and groups.
  void Report(benchmark::State& state, const std::string& prefix, double goal_ms) const {
    ReportTimes(state, prefix, groups_);
    ReportTimes(state, prefix + "_ran", ran_);
    state.counters[prefix + "_of_goal"] = Longest() / goal_ms;
    state.counters[prefix + "s"] = static_cast<double>(turns_);
    state.counters[prefix + "_groups"] = static_cast<double>(groups_.size());
  }

 private:
  static double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }

  std::vector<double> groups_, ran_;
  double longest_ = 0, longestRan_ = 0;
  size_t turns_ = 0;
};

// The entry of a benchmark of the window: offscreen unless a platform is named.
inline int GuiBenchMain(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
