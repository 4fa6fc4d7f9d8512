#include "dialogs/DialogMessages.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "adapters/QtText.h"

namespace {

QString Title() {
  return QGuiApplication::applicationDisplayName();
}
// Message texts are byte strings like the cells.
QString Text(const std::string& text) {
  return QtText(text);
}

}  // namespace

void TMessageBoxes::Error(const std::string& text) {
  QMessageBox::critical(parent_, Title(), Text(text), QMessageBox::Ok);
}

bool TMessageBoxes::Confirm(const std::string& text) {
  return QMessageBox::warning(parent_, Title(), Text(text), QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel) == QMessageBox::Ok;
}

void TMessageBoxes::Inform(const std::string& text) {
  QMessageBox::information(parent_, Title(), Text(text), QMessageBox::Ok);
}
