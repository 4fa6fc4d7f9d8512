#include "adapters/QtSerialPort.h"

#include <QMetaObject>
#include <QSerialPortInfo>
#include <algorithm>

#include "adapters/QtText.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
  connect(&port_, &QSerialPort::readyRead, this, [this] {
    if (OnRxChar) OnRxChar(static_cast<size_t>(port_.bytesAvailable()));
  });
  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::OnError);
}

QtSerialPort::~QtSerialPort() {
  OnRxChar = nullptr;
  OnLost = nullptr;
  port_.close();
}

bool QtSerialPort::Connected() const {
  return port_.isOpen();
}

bool QtSerialPort::Open() {
  if (port_.isOpen()) return true;
  port_.setPortName(QtText(name_));
  port_.setBaudRate(baud_);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  lostPending_ = false;
  if (!port_.open(QIODevice::ReadWrite)) {
    notFound_ = port_.error() == QSerialPort::DeviceNotFoundError;
    error_ = name_.empty() ? std::string("no port selected")
                           : OpenFailureText(port_.error(), port_.errorString());
    port_.clearError();
    return false;
  }
  // DTR and RTS stay inactive, as on a line opened with them disabled (the system raises them
  // when it opens a port). A line without modem lines (a pseudo-terminal) refuses these
  // requests, which is no failure of the port.
  port_.setDataTerminalReady(false);
  port_.setRequestToSend(false);
  port_.clearError();
  notFound_ = false;
  return true;
}

void QtSerialPort::Close() {
  lostPending_ = false;
  port_.close();
  port_.clearError();
}

void QtSerialPort::SetPort(const std::string& name) {
  name_ = name;
}

std::string QtSerialPort::Port() const {
  return name_;
}

bool QtSerialPort::SetBaudRate(int bitsPerSecond) {
  baud_ = bitsPerSecond;
  if (!port_.isOpen()) return true;  // applied by the next Open
  if (port_.setBaudRate(bitsPerSecond)) return true;
  error_ = TextBytes(port_.errorString());
  return false;
}

bool QtSerialPort::Write(const char* data, size_t count) {
  if (!port_.isOpen()) {
    error_ = "port not open";
    return false;
  }
  const qint64 written = port_.write(data, static_cast<qint64>(count));
  if (written != static_cast<qint64>(count)) {
    error_ = TextBytes(port_.errorString());
    return false;
  }
  // Hand the bytes to the system now, not at the next turn of the event loop: a speed set
  // after this call must not apply to them.
  port_.flush();
  return true;
}

size_t QtSerialPort::ReadStr(std::string& text, size_t count) {
  const QByteArray bytes = port_.read(static_cast<qint64>(count));
  text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return text.size();
}

std::string QtSerialPort::ErrorText() const {
  return error_;
}

void QtSerialPort::OnError(QSerialPort::SerialPortError error) {
  // A device pulled out reports a resource error; a line hung up at the other end (the master
  // of a pseudo-terminal closed) reports read errors, and keeps reporting them for as long as
  // it stays open. Either way the line is gone.
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
  if (!port_.isOpen() || lostPending_) return;
  // A read that finds nothing though the line said it had bytes is an error too (a read error,
  // or a resource error when the system said "try again", after which the port stops
  // reading): another program holding the same line took them first (root opens a line held
  // exclusively). That line is still there, and is no loss; a hung-up or vanished one says so
  // when asked. The port reads on.
  if (!HungUp()) {
    port_.clearError();
    port_.setReadBufferSize(port_.readBufferSize());
    return;
  }
  lostPending_ = true;
  const std::string reason = error == QSerialPort::ResourceError
                                 ? TextBytes(port_.errorString())
                                 : std::string("the line was hung up");
  // Not from inside QSerialPort's own notification: the logic closes the port.
  QMetaObject::invokeMethod(
      this,
      [this, reason] {
        if (!lostPending_) return;
        lostPending_ = false;
        if (OnLost) OnLost(reason);
      },
      Qt::QueuedConnection);
}

bool QtSerialPort::HungUp() {
#ifdef Q_OS_UNIX
  pollfd line{static_cast<int>(port_.handle()), POLLIN, 0};
  if (poll(&line, 1, 0) < 0) return true;
  return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
  return true;
#endif
}

std::string OpenFailureText(QSerialPort::SerialPortError error, const QString& reason) {
  std::string text = TextBytes(reason);
#ifdef Q_OS_LINUX
  if (error == QSerialPort::PermissionError && reason.contains(QStringLiteral("ermission")))
    text += " (the user must belong to the group that owns the device, usually \"dialout\")";
#else
  (void)error;
#endif
  return text;
}

namespace {

bool IsUsbAdapter(const QString& name) {
  return name.contains(QStringLiteral("ttyUSB")) || name.contains(QStringLiteral("ttyACM")) ||
         name.contains(QStringLiteral("cu.usb"));
}

}  // namespace

QStringList SerialPortsPresent() {
  QStringList usb, other;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
    const QString name = info.portName();
#else
    const QString name = info.systemLocation();
#endif
    (IsUsbAdapter(name) ? usb : other).append(name);
  }
  usb.sort();
  other.sort();
  return usb + other;
}

QString DefaultPortName() {
#ifdef Q_OS_WIN
  return QStringLiteral("COM3");
#else
  const QStringList ports = SerialPortsPresent();
  return ports.isEmpty() ? QStringLiteral("/dev/ttyUSB0") : ports.first();
#endif
}
