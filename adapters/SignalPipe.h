// Ctrl+C and `kill` must not end the program in the middle of a write: a signal handler may do
// almost nothing safely. Here the handler only writes the signal's number into a pipe; the
// event loop reads it between two events, when nothing is half-done, and hands it on.
// POSIX only; elsewhere the object does nothing and the system's default stays.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class TSignalPipe : public QObject {
  Q_OBJECT
 public:
  // Catches SIGINT and SIGTERM for the lifetime of the object.
  TSignalPipe();
  ~TSignalPipe() override;
  TSignalPipe(const TSignalPipe&) = delete;
  TSignalPipe& operator=(const TSignalPipe&) = delete;

  // Called on the thread of the event loop with the signal's number.
  std::function<void(int)> onSignal;

 private:
  void Read();

  std::unique_ptr<QSocketNotifier> notifier_;
};
