/*
 * Builds the list of serial ports from three sources: what the finder reports, the ports ticked at
 * the start, and those ticked since. Rescan merges them into rows, Show rebuilds the tree from
 * those rows, and Choice reads the result back from the tree. The tree's check marks are the only
 * record of what is ticked now, so they must be collected before the tree is cleared. A timer
 * repeats the rescan while the dialog is visible, and OK is refused while nothing would be
 * watched.
 */
#include "dialogs/QtPortsDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "adapters/QtText.h"

std::vector<TPortFound> SerialPortsFound() {
  std::vector<TPortFound> found;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    TPortFound port;
#ifdef Q_OS_WIN
    port.port = info.portName();
#else
    port.port = info.systemLocation();
#endif
    port.description = info.description().isEmpty() ? info.manufacturer() : info.description();
    // An id is stored only when the system reports one, so an unknown id stays distinct from an id
    // of 0.
    if (info.hasVendorIdentifier()) port.usbVendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier()) port.usbProductId = info.productIdentifier();
    found.push_back(port);
  }
  // When just one of the two is USB, that one goes first; otherwise the names are compared
  // character by character. So a USB COM7 comes before a built-in COM1, and COM10 comes before
  // COM7.
  std::stable_sort(found.begin(), found.end(), [](const TPortFound& a, const TPortFound& b) {
    const bool usbA = a.usbVendorId.has_value(), usbB = b.usbVendorId.has_value();
    return usbA != usbB ? usbA : a.port < b.port;
  });
  return found;
}

namespace {

enum TColumn { kPortColumn, kDescriptionColumn, kUsbColumn };
constexpr int kPortRole = Qt::UserRole;  // the port itself, without the "(not present)"

// Pads to four lowercase hex digits: 0x67B gives "067b".
QString Hex4(uint16_t id) {
  return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// "067b:2303"; "067b" when the product is not known; empty for a port that is not USB.
QString UsbIds(const TPortFound& port) {
  // Tests whether the id is known, not its value. A product id without a vendor id is left out.
  if (!port.usbVendorId) return {};
  QString ids = Hex4(*port.usbVendorId);
  if (port.usbProductId) ids += QLatin1Char(':') + Hex4(*port.usbProductId);
  return ids;
}

}  // namespace

QtPortsDialog::QtPortsDialog(QWidget* parent, const TPortsChoice& current, FindPortsFn find,
                             IDialogMessages* messages)
    : TOKBottomDlg(parent),
      find_(find ? std::move(find) : FindPortsFn(SerialPortsFound)),
      messages_(messages) {
  // messages_ is the pointer used everywhere; ownMessages_ is set only when the caller passed
  // none, and then frees the boxes with the dialog.
  if (!messages_) {
    ownMessages_ = std::make_unique<TMessageBoxes>(this);
    messages_ = ownMessages_.get();
  }
  setObjectName("PortsDialog");
  setWindowTitle("Ports");
  Caption = new QLabel("The ports the desk watches for loggers:", Bevel1);
  Caption->setObjectName("Caption");
  PortList = new QTreeWidget(Bevel1);
  PortList->setObjectName("PortList");
  PortList->setRootIsDecorated(false);
  PortList->setUniformRowHeights(true);
  PortList->setAllColumnsShowFocus(true);
  PortList->setHeaderLabels({"Port", "Description", "USB vendor:product"});
  PortList->header()->setStretchLastSection(false);
  PortList->header()->setSectionResizeMode(kPortColumn, QHeaderView::ResizeToContents);
  PortList->header()->setSectionResizeMode(kDescriptionColumn, QHeaderView::Stretch);
  PortList->header()->setSectionResizeMode(kUsbColumn, QHeaderView::ResizeToContents);
  Caption->setBuddy(PortList);
  EveryUsbBox = new QCheckBox("every USB serial port", Bevel1);
  EveryUsbBox->setObjectName("EveryUsbBox");
  EveryUsbBox->setToolTip("Every USB serial adapter, and each one plugged in later, is watched");
  EveryUsbBox->setChecked(current.everyUsb);
  // Set by hand because the box was given its state before the signal below was connected, so the
  // handler has not run for it.
  PortList->setEnabled(!current.everyUsb);
  connect(EveryUsbBox, &QCheckBox::toggled, PortList,
          [this](bool every) { PortList->setEnabled(!every); });

  Bevel1->setFrameStyle(QFrame::NoFrame);
  auto* frame = new QVBoxLayout(Bevel1);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(Caption);
  frame->addWidget(PortList, 1);
  frame->addWidget(EveryUsbBox);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(Bevel1, 1);
  layout->addLayout(buttons);
  // The size limits must come after this call, which fixes the client area; they are what lets the
  // dialog be resized again.
  SetClientSize(560, 320);  // at the centre of the screen; then the official may resize it
  setMinimumSize(420, 240);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  connect(OKBtn, &QPushButton::clicked, this, &QtPortsDialog::OKClicked);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  rescan_.setInterval(kRescanMs);
  connect(&rescan_, &QTimer::timeout, this, &QtPortsDialog::Rescan);

  // Must be filled before the first Rescan, which takes the starting ticks from here because the
  // tree is still empty.
  for (const std::string& port : current.ports) keep_.insert(QtText(port));
  Rescan();
  // The list has the keyboard first: space ticks the port under the cursor.
  PortList->setFocus();
  if (PortList->topLevelItemCount() > 0 && !PortList->currentItem())
    PortList->setCurrentItem(PortList->topLevelItem(0));
}

QtPortsDialog::~QtPortsDialog() = default;

std::optional<TPortsChoice> QtPortsDialog::Ask() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  // The widgets outlive exec(), so the ticks can still be read after the dialog has closed.
  return Choice();
}

// Reads the port from the item's data, since the shown text may carry the "(not present)" suffix.
// The set has no list order, which is why Choice walks the tree itself.
std::set<QString> QtPortsDialog::Ticked() const {
  std::set<QString> ticked;
  for (int i = 0; i < PortList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = PortList->topLevelItem(i);
    if (item->checkState(kPortColumn) == Qt::Checked)
      ticked.insert(item->data(kPortColumn, kPortRole).toString());
  }
  return ticked;
}

// Ticks count whether or not the list is greyed and whether or not the port is present, so an
// unplugged adapter stays chosen.
TPortsChoice QtPortsDialog::Choice() const {
  TPortsChoice choice;
  for (int i = 0; i < PortList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = PortList->topLevelItem(i);
    if (item->checkState(kPortColumn) == Qt::Checked)
      choice.ports.push_back(TextBytes(item->data(kPortColumn, kPortRole).toString()));
  }
  choice.everyUsb = EveryUsbBox->isChecked();
  return choice;
}

void QtPortsDialog::Rescan() {
  // The first time there is nothing to read in the tree; after that the tree decides, so a port
  // unticked since is not ticked again from keep_.
  const std::set<QString> ticked = listed_ ? Ticked() : keep_;
  // keep_ only grows. A port ticked at one rescan and unticked later still stays listed, unticked,
  // once its adapter is gone.
  keep_.insert(ticked.begin(), ticked.end());
  std::vector<TRow> rows;
  std::set<QString> present;
  for (const TPortFound& found : find_()) {
    // Ports without a name are skipped, and of two with the same name the first found wins, so
    // each present port has one row.
    if (found.port.isEmpty() || !present.insert(found.port).second) continue;
    rows.push_back({found.port, found.description, UsbIds(found), true});
  }
  // The ports kept though absent, in the order they were listed before, then the rest.
  std::set<QString> absent;
  for (const QString& port : keep_)
    if (!present.count(port)) absent.insert(port);
  // erase returns 1 only for a port still waiting for a row, so each absent port is added once and
  // in its former order. If A and B were listed and A is unplugged after being ticked, the rows
  // become B, A.
  for (const TRow& row : rows_) {
    if (absent.erase(row.port)) rows.push_back({row.port, {}, {}, false});
  }
  // What is left was not in the previous list, as with every absent port on the first run; these
  // follow in name order.
  for (const QString& port : absent) rows.push_back({port, {}, {}, false});
  // Nothing plugged in or out: the list stays as the official left it.
  if (listed_ && rows == rows_) return;
  Show(rows, ticked);
  listed_ = true;
}

void QtPortsDialog::Show(const std::vector<TRow>& rows, const std::set<QString>& ticked) {
  // The port's name is copied out because clear() deletes the items, and this pointer with them.
  const QTreeWidgetItem* current = PortList->currentItem();
  const QString currentPort =
      current ? current->data(kPortColumn, kPortRole).toString() : QString();
  PortList->clear();
  for (const TRow& row : rows) {
    auto* item = new QTreeWidgetItem(PortList);
    // The suffix goes into the shown text only; the bare name is stored beside it for Ticked and
    // Choice.
    item->setText(kPortColumn, row.present ? row.port : row.port + QLatin1String(kNotPresent));
    item->setData(kPortColumn, kPortRole, row.port);
    item->setText(kDescriptionColumn, row.description);
    item->setText(kUsbColumn, row.usb);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(kPortColumn, ticked.count(row.port) ? Qt::Checked : Qt::Unchecked);
    if (!row.present) item->setForeground(kPortColumn, palette().brush(QPalette::PlaceholderText));
    // The cursor is found again by port name, since row numbers shift as adapters come and go. If
    // its port has left the list, no row is made current here.
    if (row.port == currentPort) PortList->setCurrentItem(item);
  }
  // Kept for the next Rescan, which compares against it and takes the order of absent ports from
  // it.
  rows_ = rows;
}

void QtPortsDialog::OKClicked() {
  const TPortsChoice choice = Choice();
  // A ticked port that is absent is enough to pass. On refusal the dialog stays open with its
  // ticks unchanged.
  if (choice.ports.empty() && !choice.everyUsb) {
    messages_->Error(kNothingChosen);
    PortList->setFocus();
    return;
  }
  accept();
}

void QtPortsDialog::showEvent(QShowEvent* event) {
  TOKBottomDlg::showEvent(event);
  // The constructor has already listed the ports once, so the first timed rescan can wait a full
  // interval.
  rescan_.start();
}

void QtPortsDialog::hideEvent(QHideEvent* event) {
  rescan_.stop();
  TOKBottomDlg::hideEvent(event);
}
