/*
 * Puts the editors' messages on screen as QMessageBox dialogs; each call blocks until the box is
 * answered, and the two that ask turn the pressed button into a plain result, with Cancel as the
 * default.
 */
#include "dialogs/DialogMessages.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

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
  // Enter on the untouched box, Esc and closing it all give false; only a deliberate OK gives
  // true.
  return QMessageBox::warning(parent_, Title(), Text(text), QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel) == QMessageBox::Ok;
}

void TMessageBoxes::Inform(const std::string& text) {
  QMessageBox::information(parent_, Title(), Text(text), QMessageBox::Ok);
}

void TMessageBoxes::Warn(const std::string& text) {
  QMessageBox::warning(parent_, Title(), Text(text), QMessageBox::Ok);
}

IDialogMessages::TChangedFile TMessageBoxes::ChangedOnDisk(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, Title(), Text(text), QMessageBox::NoButton, parent_);
  QPushButton* reload = box.addButton("&Reload", QMessageBox::DestructiveRole);
  QPushButton* merge = box.addButton("&Merge", QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Cancel);
  box.exec();
  // Custom buttons have no standard code to compare, so the pressed one is known by its pointer,
  // valid while `box` lives. Cancel, Esc and closing the box match neither and fall through to
  // keep editing.
  if (box.clickedButton() == reload) return TChangedFile::kReload;
  if (box.clickedButton() == merge) return TChangedFile::kMerge;
  return TChangedFile::kKeepEditing;
}
