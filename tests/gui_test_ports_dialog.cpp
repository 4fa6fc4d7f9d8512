// The "Ports…" dialog offscreen, on a list of ports handed in: what it lists, the choice it
// returns on OK and nothing on Cancel, the refusal of no port at all, "every USB serial port"
// greying the list, ports ticked but gone kept and marked, and adapters plugged in and out
// while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "dialogs/QtPortsDialog.h"

namespace {

class FakeMessages : public IDialogMessages {
 public:
  std::vector<std::string> errors;
  void Error(const std::string& text) override { errors.push_back(text); }
  bool Confirm(const std::string&) override { return false; }
  void Inform(const std::string&) override {}
};

TPortFound Usb(const char* port, const char* description, uint16_t vendor, uint16_t product) {
  return {port, description, vendor, product};
}
TPortFound Plain(const char* port, const char* description = "") {
  return {port, description, std::nullopt, std::nullopt};
}

// The ports found, as the test sets them; the dialog asks for them when it will.
struct Ports {
  std::vector<TPortFound> found = {
      Usb("/dev/ttyUSB0", "USB-Serial Controller", 0x067b, 0x2303),
      Usb("/dev/ttyUSB1", "FT232R USB UART", 0x0403, 0x6001),
      {"/dev/ttyACM0", "", 0x1546, std::nullopt},
      Plain("/dev/ttyS0"),
  };
  int asked = 0;
  QtPortsDialog::FindPortsFn Fn() {
    return [this] {
      ++asked;
      return found;
    };
  }
};

// The rows as shown: the port column, the description, the USB ids, and the tick.
std::vector<std::vector<std::string>> Rows(const QtPortsDialog& dlg) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < dlg.PortList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = dlg.PortList->topLevelItem(i);
    rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                    item->text(2).toStdString(),
                    item->checkState(0) == Qt::Checked ? "ticked" : ""});
  }
  return rows;
}

void Tick(QtPortsDialog& dlg, int row, bool on) {
  dlg.PortList->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TEST(PortsDialog, ListsThePortsFoundAndReturnsTheTicksOnOK) {
  Ports ports;
  FakeMessages messages;
  QtPortsDialog dlg(nullptr, {{"/dev/ttyUSB1"}, false}, ports.Fn(), &messages);
  EXPECT_EQ(dlg.windowTitle(), "Ports");
  EXPECT_EQ(dlg.EveryUsbBox->text(), "every USB serial port");
  EXPECT_EQ(dlg.OKBtn->text(), "OK");
  EXPECT_EQ(dlg.CancelBtn->text(), "Cancel");
  EXPECT_TRUE(dlg.OKBtn->isDefault());
  using Row = std::vector<std::string>;
  EXPECT_EQ(Rows(dlg), (std::vector<Row>{
                           {"/dev/ttyUSB0", "USB-Serial Controller", "067b:2303", ""},
                           {"/dev/ttyUSB1", "FT232R USB UART", "0403:6001", "ticked"},
                           {"/dev/ttyACM0", "", "1546", ""},
                           {"/dev/ttyS0", "", "", ""},
                       }));
  EXPECT_TRUE(dlg.PortList->isEnabled());

  // The official ticks a second port from the keyboard (space on the row under the cursor):
  // both, in the list's order.
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.PortList->setCurrentItem(dlg.PortList->topLevelItem(3));
  QTest::keyClick(dlg.PortList, Qt::Key_Space);
  EXPECT_EQ(Rows(dlg)[3][3], "ticked");
  dlg.hide();
  std::optional<TPortsChoice> choice;
  QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(dlg.OKBtn, Qt::LeftButton); });
  choice = dlg.Ask();
  ASSERT_TRUE(choice);
  EXPECT_EQ(*choice, (TPortsChoice{{"/dev/ttyUSB1", "/dev/ttyS0"}, false}));
  EXPECT_TRUE(messages.errors.empty());

  // Cancel, and Esc, return nothing whatever was ticked.
  for (bool esc : {false, true}) {
    Tick(dlg, 0, true);
    QTimer::singleShot(0, &dlg, [&] {
      if (esc)
        QTest::keyClick(&dlg, Qt::Key_Escape);
      else
        QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(dlg.Ask()) << (esc ? "Esc" : "Cancel");
  }
}

TEST(PortsDialog, NoPortAtAllIsRefusedWithAClearMessage) {
  Ports ports;
  FakeMessages messages;
  QtPortsDialog dlg(nullptr, {}, ports.Fn(), &messages);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0],
            "No port is ticked. Tick the ports the loggers are plugged into, or \"every USB "
            "serial port\".");
  EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open for the official to tick one";
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // Enter (the default button) is refused the same way.
  QTest::keyClick(dlg.PortList, Qt::Key_Return);
  EXPECT_EQ(messages.errors.size(), 2u);
  EXPECT_TRUE(dlg.isVisible());
  // Ports ticked and then unticked again are no choice either.
  Tick(dlg, 1, true);
  Tick(dlg, 1, false);
  QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  EXPECT_EQ(messages.errors.size(), 3u);
  EXPECT_TRUE(dlg.isVisible());
  // One tick is enough.
  Tick(dlg, 2, true);
  QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  EXPECT_EQ(messages.errors.size(), 3u);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Choice(), (TPortsChoice{{"/dev/ttyACM0"}, false}));
}

TEST(PortsDialog, EveryUsbSerialPortGreysTheListAndIsAChoiceOfItsOwn) {
  Ports ports;
  ports.found = {Plain("/dev/ttyS0")};  // no USB adapter yet: it will be taken when it comes
  FakeMessages messages;
  QtPortsDialog dlg(nullptr, {}, ports.Fn(), &messages);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QTest::mouseClick(dlg.EveryUsbBox, Qt::LeftButton, {}, QPoint(8, dlg.EveryUsbBox->height() / 2));
  EXPECT_TRUE(dlg.EveryUsbBox->isChecked());
  EXPECT_FALSE(dlg.PortList->isEnabled());
  QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Choice(), (TPortsChoice{{}, true}));

  // Opened again on that choice with a tick kept from before: greyed, the tick still there,
  // and both given back; turned off again, the list is the official's once more.
  QtPortsDialog again(nullptr, {{"/dev/ttyS0"}, true}, ports.Fn(), &messages);
  EXPECT_TRUE(again.EveryUsbBox->isChecked());
  EXPECT_FALSE(again.PortList->isEnabled());
  EXPECT_EQ(again.Choice(), (TPortsChoice{{"/dev/ttyS0"}, true}));
  again.EveryUsbBox->setChecked(false);
  EXPECT_TRUE(again.PortList->isEnabled());
  EXPECT_EQ(again.Choice(), (TPortsChoice{{"/dev/ttyS0"}, false}));
}

TEST(PortsDialog, PortsTickedButGoneAreKeptAndMarked) {
  Ports ports;
  FakeMessages messages;
  // /dev/ttyUSB7 was chosen last time and is not plugged in now.
  QtPortsDialog dlg(nullptr, {{"/dev/ttyUSB7", "/dev/ttyUSB0"}, false}, ports.Fn(), &messages);
  using Row = std::vector<std::string>;
  ASSERT_EQ(Rows(dlg).size(), 5u);
  EXPECT_EQ(Rows(dlg)[4], (Row{"/dev/ttyUSB7 (not present)", "", "", "ticked"}));
  // The choice names the port, not the mark.
  EXPECT_EQ(dlg.Choice(), (TPortsChoice{{"/dev/ttyUSB0", "/dev/ttyUSB7"}, false}));

  // While the dialog is open: /dev/ttyUSB0 (ticked) and /dev/ttyUSB1 (not ticked) are unplugged,
  // /dev/ttyUSB7 comes back, and a new adapter appears.
  ports.found = {Usb("/dev/ttyUSB7", "CP2102 USB to UART", 0x10c4, 0xea60),
                 Usb("/dev/ttyUSB2", "CH340", 0x1a86, 0x7523), Plain("/dev/ttyS0")};
  dlg.Rescan();
  EXPECT_EQ(Rows(dlg), (std::vector<Row>{
                           {"/dev/ttyUSB7", "CP2102 USB to UART", "10c4:ea60", "ticked"},
                           {"/dev/ttyUSB2", "CH340", "1a86:7523", ""},
                           {"/dev/ttyS0", "", "", ""},
                           {"/dev/ttyUSB0 (not present)", "", "", "ticked"},
                       }));
  // Unticked while absent, it stays until the dialog closes, so that the tick can be undone.
  Tick(dlg, 3, false);
  dlg.Rescan();
  ASSERT_EQ(Rows(dlg).size(), 4u);
  EXPECT_EQ(Rows(dlg)[3], (Row{"/dev/ttyUSB0 (not present)", "", "", ""}));
  EXPECT_EQ(dlg.Choice(), (TPortsChoice{{"/dev/ttyUSB7"}, false}));
  // A port the system lists twice is one row.
  ports.found.push_back(ports.found[0]);
  dlg.Rescan();
  EXPECT_EQ(Rows(dlg).size(), 4u);
}

TEST(PortsDialog, FollowsAdaptersPluggedInWhileOpenAndLeavesTheListAloneOtherwise) {
  Ports ports;
  FakeMessages messages;
  QtPortsDialog dlg(nullptr, {}, ports.Fn(), &messages);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // The cursor on the third row, ticked: a look that finds nothing new keeps both.
  dlg.PortList->setCurrentItem(dlg.PortList->topLevelItem(2));
  Tick(dlg, 2, true);
  QTreeWidgetItem* before = dlg.PortList->topLevelItem(2);
  dlg.Rescan();
  EXPECT_EQ(dlg.PortList->topLevelItem(2), before) << "the list was built again for nothing";
  EXPECT_EQ(dlg.PortList->currentItem(), before);
  // An adapter plugged in appears by itself; the cursor and the tick stay on their port.
  ports.found.insert(ports.found.begin(), Usb("/dev/ttyUSB5", "CH340", 0x1a86, 0x7523));
  const int asked = ports.asked;
  for (int waited = 0; waited < 5000 && dlg.PortList->topLevelItemCount() < 5; waited += 20)
    QTest::qWait(20);
  ASSERT_EQ(dlg.PortList->topLevelItemCount(), 5);
  EXPECT_GT(ports.asked, asked);
  EXPECT_EQ(dlg.PortList->topLevelItem(0)->text(0), "/dev/ttyUSB5");
  EXPECT_EQ(dlg.PortList->currentItem()->text(0), "/dev/ttyACM0");
  EXPECT_EQ(dlg.Choice(), (TPortsChoice{{"/dev/ttyACM0"}, false}));
}

// With TARVELO_GUIDE_SHOTS set to a folder, the dialog is pictured there (ports-dialog.png).
TEST(PortsDialog, Picture) {
  const char* dir = std::getenv("TARVELO_GUIDE_SHOTS");
  if (!dir || !*dir) GTEST_SKIP() << "TARVELO_GUIDE_SHOTS names no folder";
  Ports ports;
  QtPortsDialog dlg(nullptr, {{"/dev/ttyUSB1", "/dev/ttyUSB3"}, false}, ports.Fn());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QApplication::processEvents();
  EXPECT_TRUE(dlg.grab().save(QString::fromLocal8Bit(dir) + "/ports-dialog.png"));
}
