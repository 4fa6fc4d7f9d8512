// The logger simulator as a QProcess, for the window's tests: the terminal's path read from its
// first line, the process stopped at the end. Header only: the Qt tests include it, the core
// tests do not link Qt.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef TARVELO_SIM_PATH
inline constexpr const char* kSimPath = TARVELO_SIM_PATH;
#else
inline constexpr const char* kSimPath = nullptr;
#endif

class Simulator {
 public:
  ~Simulator() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }
  // Starts it and reads the terminal's path from its first line.
  // `transcript`: where the simulator writes what it received and sent; none when empty.
  bool Start(const QStringList& arguments, const QString& transcript = {}) {
    QStringList all = arguments + QStringList{"--idle-exit", "20"};
    if (!transcript.isEmpty()) all += QStringList{"--transcript", transcript};
    process_.start(QString::fromLocal8Bit(kSimPath), all);
    if (!process_.waitForStarted(10000)) return false;
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) return false;
    }
    tty_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    return !tty_.isEmpty();
  }
  const QString& Tty() const { return tty_; }

 private:
  QProcess process_;
  QString tty_;
};
