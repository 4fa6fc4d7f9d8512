// The small stand-ins the window's tests share: a message box that says yes and keeps the
// errors it was shown, and the core's Latin-1 bytes of a widget's text.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"

// Answers every question with yes, shows nothing, and keeps the errors in turn.
class TRecordedMessages : public IDialogMessages {
 public:
  void Error(const std::string& text) override { errors.push_back(text); }
  bool Confirm(const std::string&) override { return true; }
  void Inform(const std::string&) override {}
  std::vector<std::string> errors;
};

// A widget's text as the core's bytes.
inline std::string Latin1Bytes(const QString& text) {
  return text.toLatin1().toStdString();
}
