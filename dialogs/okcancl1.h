// TOKBottomDlg: the plain OK/Cancel dialog the list editors derive from. It has no behaviour
// of its own; the derived dialogs connect the buttons.
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;

class TOKBottomDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TOKBottomDlg(QWidget* parent = nullptr);

  QFrame* Bevel1;
  QPushButton* OKBtn;      // the default button (Enter)
  QPushButton* CancelBtn;  // Esc stands for it (see reject)

 protected:
  // A fixed client area of `width` x `height`, placed at the centre of the screen.
  void SetClientSize(int width, int height);
};
