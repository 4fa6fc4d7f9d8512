// The serial port on QSerialPort: 8 data bits, no parity, one stop bit, no flow control, DTR
// and RTS held inactive. Everything happens on the thread that owns the object (the main one).
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <string>

#include "proto/LineTiming.h"
#include "proto/SerialPort.h"

class QtSerialPort : public QObject, public ISerialPort {
  Q_OBJECT
 public:
  explicit QtSerialPort(QObject* parent = nullptr);
  ~QtSerialPort() override;

  bool Connected() const override;
  bool Open() override;
  void Close() override;
  void SetPort(const std::string& name) override;
  std::string Port() const override;
  bool SetBaudRate(int bitsPerSecond) override;
  bool Write(const char* data, size_t count) override;
  size_t ReadStr(std::string& text, size_t count) override;
  std::string ErrorText() const override;

  // The last open failed because no device has the name (not plugged in yet), rather than
  // because the device refused (permissions, held by another program).
  bool NotFound() const { return notFound_; }
  QSerialPort& Device() { return port_; }

 private:
  void OnError(QSerialPort::SerialPortError error);
  // The open line has hung up (or failed), as the system tells it now.
  bool HungUp();

  QSerialPort port_;
  std::string name_;
  int baud_ = kSentenceBitsPerSecond;
  std::string error_;
  bool lostPending_ = false;
  bool notFound_ = false;
};

// The text of a failed open: the system's reason, with what to do about a refused permission.
std::string OpenFailureText(QSerialPort::SerialPortError error, const QString& reason);

// The serial ports present, as the names the port is opened with: the device paths on POSIX
// systems, the port names on Windows. USB adapters come first.
QStringList SerialPortsPresent();
// The port chosen at start-up: "COM3" on Windows, else the first port present, else
// "/dev/ttyUSB0".
QString DefaultPortName();
