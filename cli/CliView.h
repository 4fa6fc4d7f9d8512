// The main window's logic needs a window to talk to; on the command line there is none. This
// view keeps every text and state the logic sets, answers what it reads back, and hands the
// progress and the verdict of a download to whoever runs it. No widgets.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainform/Interfaces.h"

class TCliView : public IMainView {
 public:
  TCliView();

  // Called for every line the logic appends to its log (nothing when unset).
  std::function<void(const std::string&)> onLog;
  std::function<void(const TTransferProgress&)> onProgress;
  std::function<void(TVerdict, const std::string&)> onVerdict;
  // Called when the journal could not be appended to (the download goes on).
  std::function<void(const std::string&)> onJournalProblem;
  // Called after every change of a control's text.
  std::function<void(TControl, const std::string&)> onText;
  // The port cannot be opened, or was lost: its name and why (the logic tries it again).
  std::function<void(const std::string&, const std::string&)> onPortProblem;
  // A logger talks after a quiet line (true), or it was the one held after all (false: the
  // status line has its old text again).
  std::function<void(bool)> onIdentifying;
  // Where the port's download stands, at every change.
  std::function<void(const TPortState&)> onState;

  bool Enabled(TControl control) const;
  const std::vector<std::string>& Items(TControl control) const;

  // ---- IMainView --------------------------------------------------------------------------
  void SetText(TControl control, const std::string& text) override;
  std::string Text(TControl control) const override;
  void AppendLog(const std::string& line) override;
  void SetGridRowCount(int) override {}
  void SetGridCell(int, int, const std::string&) override {}
  void ClearGridRow(int) override {}
  void SetReadOnly(TControl, bool) override {}
  void SetEnabled(TControl control, bool enabled) override;
  void SetLamp(bool) override {}
  void SetItems(TControl control, const std::vector<std::string>& items) override;
  void ShowProgress(const TTransferProgress& progress) override;
  void ShowVerdict(TVerdict verdict, const std::string& text) override;
  void ShowJournalProblem(const std::string& text) override {
    if (onJournalProblem) onJournalProblem(text);
  }
  void ShowPortProblem(const std::string& port, const std::string& reason) override {
    if (onPortProblem) onPortProblem(port, reason);
  }
  void ShowIdentifying(bool identifying) override {
    if (onIdentifying) onIdentifying(identifying);
  }
  void ShowState(const TPortState& state) override {
    if (onState) onState(state);
  }
  // Nobody is there to ask: the save is called off, and the question is kept for the reason.
  std::optional<TCompetitorEntry> AskCompetitor(const TCompetitorEntry& proposal) override {
    competitorAsked = proposal;
    return std::nullopt;
  }
  std::optional<TCompetitorEntry> competitorAsked;

  void ShowTaskWindowsDialog() override {}
  void ShowSerialNumbersDialog() override {}
  std::string ApplicationTitle() const override { return "Tarvelo"; }
  // The working directory is given on the command line; nothing is ever asked.
  std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  static constexpr size_t kControls = static_cast<size_t>(TControl::TimeSave) + 1;
  std::array<std::string, kControls> texts_;
  std::array<bool, kControls> enabled_{};
  std::array<std::vector<std::string>, kControls> items_;
};
