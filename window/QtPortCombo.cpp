/*
 * Rebuilds the list when it opens or a port is added: the ports present first, then extra names
 * and the current selection where not yet listed.
 */
#include "window/QtPortCombo.h"

#include <QSignalBlocker>
#include <algorithm>

QtPortCombo::QtPortCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(6);
}

void QtPortCombo::AddExtraPort(const QString& name) {
  if (!name.isEmpty() && !extra_.contains(name)) extra_.append(name);
  Refresh();
}

void QtPortCombo::Refresh() {
  // Must be read before clear(), which empties the current text.
  const QString selected = currentText();
  QStringList ports = portsPresent ? portsPresent() : QStringList();
  for (const QString& name : extra_)
    if (!ports.contains(name)) ports.append(name);
  if (!selected.isEmpty() && !ports.contains(selected)) ports.append(selected);
  const QSignalBlocker quiet(this);
  clear();
  addItems(ports);
  // With nothing selected, indexOf gives -1 and max raises it to 0, so the first port becomes
  // current while signals are still blocked.
  setCurrentIndex(std::max(0, static_cast<int>(ports.indexOf(selected))));
  if (selected.isEmpty() && ports.isEmpty()) setCurrentIndex(-1);
}

void QtPortCombo::showPopup() {
  Refresh();
  QComboBox::showPopup();
}
