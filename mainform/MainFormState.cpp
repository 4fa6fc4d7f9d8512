// The port's state as data: kept by the logic beside what it shows, and handed to the view at
// every change, so that the tiles, the banner and the command line never read a text back.
#include <utility>

#include "mainform/MainForm.h"

void TMainForm::Publish() {
  view_.ShowState(state_);
}

TPortPhase TMainForm::PhaseOfEnd() const {
  if (!state_.end) return TPortPhase::ppWAITING;
  switch (state_.end->how) {
    case deCOMPLETE:
      return state_.end->FileFailed() ? TPortPhase::ppFAILED : TPortPhase::ppWHOLE;
    case deINCOMPLETE:
      return TPortPhase::ppINCOMPLETE;
    case deCANCELLED:
      return TPortPhase::ppCANCELLED;
    case deUNEXPECTED:
    case deSTALLED:
    case deABANDONED:
    case deANOTHER:
      // Stopped in mid-track: what was read is an incomplete flight, when there is any.
      return state_.end->kept ? TPortPhase::ppINCOMPLETE : TPortPhase::ppFAILED;
  }
  return TPortPhase::ppFAILED;
}

void TMainForm::NoteSave(const std::string& task, TPortSaveKind kind, const std::string& file,
                         const std::string& reason) {
  TPortSave save;
  save.task = task;
  save.kind = kind;
  save.automatic = autoRound_;
  save.file = file;
  save.reason = reason;
  state_.saves.push_back(std::move(save));
  Publish();
}

void TMainForm::Force() {
  if (!cancelOffered_) DownloadButtonClick();
}

void TMainForm::Cancel() {
  if (cancelOffered_) {
    DownloadButtonClick();
  } else if (Downloading(session_.State())) {
    // A transfer the button does not offer to cancel yet (its first request is out).
    ApplyEvent(evCAN, true);
  }
}

TSaveResult TMainForm::SaveTask(const std::string& task) {
  view_.SetText(TControl::WindowTask, task);
  WindowTaskChange();
  return TimeSaveClick();
}
