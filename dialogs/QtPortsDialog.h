// The "Ports…" dialog: which serial ports the desk watches for loggers. It lists the ports
// found (name, description, USB vendor and product when known), any number ticked, and
// "every USB serial port" (the list greyed: every USB adapter is taken, those plugged in later
// too). Ports ticked that are not there now stay in the list, marked "(not present)", so that
// an adapter unplugged for a moment is not forgotten. The list follows the adapters plugged in
// and out while it is open. It only returns the choice; the window acts on it.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "dialogs/okcancl1.h"

class QCheckBox;
class QLabel;
class QTreeWidget;

// A serial port as the system lists it.
struct TPortFound {
  QString port;         // as the desk opens it: the device's path (the port's name on Windows)
  QString description;  // the system's words for it, or its maker when there are none
  std::optional<uint16_t> usbVendorId, usbProductId;  // a USB adapter's, when known
};

// The ports of this computer (QSerialPortInfo): USB adapters first, each group by name.
std::vector<TPortFound> SerialPortsFound();

// What the official chose. With `everyUsb` the desk watches every USB serial port, those
// plugged in later too, and nothing else; `ports` then holds the ticks as they stood (greyed),
// kept for when it is turned off again.
struct TPortsChoice {
  std::vector<std::string> ports;  // in the order of the list
  bool everyUsb = false;
  bool operator==(const TPortsChoice&) const = default;
};

class QtPortsDialog : public TOKBottomDlg {
  Q_OBJECT
 public:
  using FindPortsFn = std::function<std::vector<TPortFound>()>;

  // `current` is ticked as the dialog opens. `find` lists the ports (null: SerialPortsFound);
  // `messages` (kept, not owned) answers the refusal (null: the real message box).
  QtPortsDialog(QWidget* parent, const TPortsChoice& current, FindPortsFn find = nullptr,
                IDialogMessages* messages = nullptr);
  ~QtPortsDialog() override;

  // Shows the dialog modal: the choice on OK, nothing on Cancel (or Esc).
  std::optional<TPortsChoice> Ask();
  // The choice as the dialog stands.
  TPortsChoice Choice() const;
  // Lists the ports again (the dialog does so every kRescanMs while it is shown).
  void Rescan();

  QLabel* Caption;
  QTreeWidget* PortList;  // columns: port, description, USB vendor:product
  QCheckBox* EveryUsbBox;

  static constexpr int kRescanMs = 1000;
  static constexpr const char* kNotPresent = " (not present)";
  static constexpr const char* kNothingChosen =
      "No port is ticked. Tick the ports the loggers are plugged into, or \"every USB serial "
      "port\".";

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TRow {
    QString port, description, usb;
    bool present = true;
    bool operator==(const TRow&) const = default;
  };
  void Show(const std::vector<TRow>& rows, const std::set<QString>& ticked);
  std::set<QString> Ticked() const;
  void OKClicked();

  FindPortsFn find_;
  IDialogMessages* messages_;
  std::unique_ptr<IDialogMessages> ownMessages_;
  std::set<QString> keep_;  // ports kept in the list when absent: ticked at the start or since
  std::vector<TRow> rows_;  // as listed now
  bool listed_ = false;
  QTimer rescan_;
};
