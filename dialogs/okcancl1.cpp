/*
 * Places its children at fixed pixel positions, then fixes the window's size and centres it, which
 * derived dialogs can repeat for their own layout.
 */
#include "dialogs/okcancl1.h"

#include <QFrame>
#include <QPushButton>
#include <QScreen>

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Dialog");
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 297, 161);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(79, 180, 75, 25);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  // Leaves 79 pixels on the right, as on the left: 313 - (159 + 75).
  CancelBtn->setGeometry(159, 180, 75, 25);
  SetClientSize(313, 214);
}

void TOKBottomDlg::SetClientSize(int width, int height) {
  setFixedSize(width, height);
  // With no screen, the size is still fixed but the position stays.
  if (QScreen* s = screen()) {
    QRect area = s->availableGeometry();
    move(area.center() - QPoint(width / 2, height / 2));
  }
}
