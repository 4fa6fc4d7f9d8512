/*
 * Draws a small round lamp, bright green when lit and dark green otherwise. SetLit stores the
 * state and requests a repaint only when it changes, and paintEvent picks the colours from it.
 */
#include "window/QtComLed.h"

#include <QPainter>
#include <QRadialGradient>

QtComLed::QtComLed(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
}

void QtComLed::SetLit(bool lit) {
  if (lit == lit_) return;
  lit_ = lit;
  update();
}

void QtComLed::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1.5 pixel inset leaves room for the outline's smoothed edge: 14 by 14 gives an 11 by 11
  // circle.
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  QRadialGradient light(box.center() - QPointF(2, 2), box.width() / 1.5);
  light.setColorAt(0, lit_ ? QColor(190, 255, 190) : QColor(70, 110, 70));
  light.setColorAt(1, lit_ ? QColor(0, 200, 0) : QColor(20, 60, 20));
  painter.setPen(QPen(QColor(40, 40, 40), 1));
  painter.setBrush(light);
  painter.drawEllipse(box);
}
