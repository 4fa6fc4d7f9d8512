/*
 * Holds the state of a window's controls in memory, so that code written for a window can run
 * without one. Texts, items and enabled flags are kept for reading back, while log lines, progress
 * and verdicts are only passed on. A callback that is not set is skipped, and what it would have
 * received is dropped.
 */
#include "cli/CliView.h"

namespace {

// The control's value is the array index, so each control needs a value inside the arrays.
size_t Index(TControl control) {
  return static_cast<size_t>(control);
}

}  // namespace

TCliView::TCliView() {
  // The controls' texts as the window starts with them.
  texts_[Index(TControl::InfoPanel)] = " Logger not connected or serial port inactive";
  texts_[Index(TControl::DownloadButton)] = "Force download";
  texts_[Index(TControl::ManTask)] = "01";
  texts_[Index(TControl::WindowTask)] = "--";
  enabled_.fill(true);
}

bool TCliView::Enabled(TControl control) const {
  return enabled_[Index(control)];
}

const std::vector<std::string>& TCliView::Items(TControl control) const {
  return items_[Index(control)];
}

// Stored before the callback runs, so a callback that asks for Text gets the new one.
void TCliView::SetText(TControl control, const std::string& text) {
  texts_[Index(control)] = text;
  if (onText) onText(control, text);
}

std::string TCliView::Text(TControl control) const {
  return texts_[Index(control)];
}

void TCliView::AppendLog(const std::string& line) {
  if (onLog) onLog(line);
}

void TCliView::SetEnabled(TControl control, bool enabled) {
  enabled_[Index(control)] = enabled;
}

void TCliView::SetItems(TControl control, const std::vector<std::string>& items) {
  items_[Index(control)] = items;
}

void TCliView::ShowProgress(const TTransferProgress& progress) {
  if (onProgress) onProgress(progress);
}

void TCliView::ShowVerdict(TVerdict verdict, const std::string& text) {
  if (onVerdict) onVerdict(verdict, text);
}
