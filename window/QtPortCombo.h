// The main window's list of serial ports.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <functional>

#include "adapters/QtSerialPort.h"

// PortName: the serial ports present, listed anew each time the list drops down. The port
// selected stays listed, and so do the ports named on the command line that the system does
// not list (pseudo-terminals).
class QtPortCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit QtPortCombo(QWidget* parent = nullptr);
  void AddExtraPort(const QString& name);
  // Lists the ports present, keeps the selection; no change signal is sent.
  void Refresh();
  void showPopup() override;

  // Where the ports present come from; tests replace it.
  std::function<QStringList()> portsPresent = SerialPortsPresent;

 private:
  QStringList extra_;
};
