// The main window's port lamp.
#pragma once

#include <QSize>
#include <QWidget>

class QPaintEvent;

// ComLed1: a green lamp, lit while the port is open.
class QtComLed : public QWidget {
  Q_OBJECT
 public:
  explicit QtComLed(QWidget* parent = nullptr);
  void SetLit(bool lit);
  bool Lit() const { return lit_; }
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool lit_ = false;
};
