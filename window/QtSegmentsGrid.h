// The main window's table of flight segments.
#pragma once

#include <QTableWidget>

class QMouseEvent;

// SegmentsGrid: reports the selection once the mouse button is released.
class QtSegmentsGrid : public QTableWidget {
  Q_OBJECT
 public:
  using QTableWidget::QTableWidget;

 signals:
  void MouseReleased();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
