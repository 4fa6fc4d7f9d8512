// The logger simulator as a QProcess, for the window's tests: the terminal's path read from its
// first line, the process stopped at the end. Header only: the Qt tests include it, the core
// tests do not link Qt.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
  //
  // The app is given a link of this simulator's own (the one in `arguments`, or one in a
  // folder of its own), not the terminal: when the simulator ends, its terminal's number is
  // soon given to another program's, and an app still trying the old path every second would
  // open that one, steal its bytes and talk to a logger of another test. The link goes with
  // the simulator.
  bool Start(const QStringList& arguments, const QString& transcript = {}) {
    QStringList all = arguments + QStringList{"--idle-exit", "20"};
    if (!transcript.isEmpty()) all += QStringList{"--transcript", transcript};
    const qsizetype given = arguments.indexOf(QStringLiteral("--link"));
    if (given >= 0 && given + 1 < arguments.size()) {
      tty_ = arguments[given + 1];
    } else {
      if (!linkDir_.isValid()) return false;
      tty_ = linkDir_.filePath(QStringLiteral("ttySIM"));
      all += QStringList{"--link", tty_};
    }
    process_.start(QString::fromLocal8Bit(kSimPath), all);
    if (!process_.waitForStarted(10000)) return false;
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) return false;
    }
    return !QString::fromLocal8Bit(process_.readLine()).trimmed().isEmpty();
  }
  // The path the app opens: a link to the simulator's terminal, gone when the simulator ends.
  const QString& Tty() const { return tty_; }

 private:
  QTemporaryDir linkDir_;
  QProcess process_;
  QString tty_;
};
