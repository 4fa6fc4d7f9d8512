// The message boxes of the list editors, behind an interface that tests can answer.
#pragma once

#include <string>

class QWidget;

class IDialogMessages {
 public:
  virtual ~IDialogMessages() = default;
  // An error box with the button OK.
  virtual void Error(const std::string& text) = 0;
  // A warning box with the buttons OK and Cancel; true when OK is pressed.
  virtual bool Confirm(const std::string& text) = 0;
  // An information box with the button OK (the editors' help).
  virtual void Inform(const std::string& text) = 0;
  // A warning box with the button OK: what was done is done, the text says what to look at.
  virtual void Warn(const std::string& text) { Inform(text); }

  // The list's file was changed on disk while the table holds unsaved edits: a warning box
  // with the buttons Reload (the file as it is now; the edits are lost), Merge (the edited
  // rows carried into the file as it is now) and Cancel (keep editing; nothing written).
  // Answers that do not know the question keep editing: nothing is written, nothing lost.
  enum class TChangedFile { kReload, kMerge, kKeepEditing };
  virtual TChangedFile ChangedOnDisk(const std::string& /*text*/) {
    return TChangedFile::kKeepEditing;
  }
};

// The real boxes (QMessageBox), modal over `parent`, titled with the application's name.
class TMessageBoxes : public IDialogMessages {
 public:
  explicit TMessageBoxes(QWidget* parent) : parent_(parent) {}
  void Error(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void Inform(const std::string& text) override;
  void Warn(const std::string& text) override;
  TChangedFile ChangedOnDisk(const std::string& text) override;

 private:
  QWidget* parent_;
};
