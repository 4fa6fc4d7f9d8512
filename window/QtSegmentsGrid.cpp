#include "window/QtSegmentsGrid.h"

#include <QMouseEvent>

void QtSegmentsGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);  // the selection is complete after this
  emit MouseReleased();
}
