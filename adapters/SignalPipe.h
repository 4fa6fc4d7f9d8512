// Ctrl+C, `kill` and a closed terminal must not end a program in the middle of a write or of a
// transfer: a signal handler may do almost nothing safely. Here the handler only writes the
// signal's number into a pipe; the event loop reads it between two events, when nothing is
// half-done, and hands it on. POSIX only; elsewhere the object does nothing and the system's
// default stays.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class TSignalPipe : public QObject {
  Q_OBJECT
 public:
  // Catches SIGINT, SIGTERM and SIGHUP for the lifetime of the object.
  TSignalPipe();
  ~TSignalPipe() override;
  TSignalPipe(const TSignalPipe&) = delete;
  TSignalPipe& operator=(const TSignalPipe&) = delete;

  // Called on the thread of the event loop with the signal's number.
  std::function<void(int)> onSignal;

  // A write beyond the file-size limit (SIGXFSZ) and a write into a pipe whose reader has gone
  // (SIGPIPE) fail with their error (EFBIG, EPIPE) instead of ending the program: a save then
  // fails as on a full disk (its temporary file removed, the journal saying so), and a closed
  // standard output is told to the command, which cancels what is under way. For the whole
  // process, once, before anything is written.
  static void IgnoreWriteSignals();

  // The exit status of a program that ends on `number`, as a shell reports a program that the
  // signal ended: 128 + the number (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
  static int ExitStatus(int number) { return 128 + number; }

 private:
  void Read();

  std::unique_ptr<QSocketNotifier> notifier_;
};
