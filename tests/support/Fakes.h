// Fakes of the window, the serial port and the timers, for the main window's logic.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mainform/Interfaces.h"
#include "mainform/SegmentColumns.h"
#include "proto/LineTiming.h"

// Records what the official would see.
class FakeView : public IMainView {
 public:
  std::map<TControl, std::string> texts;
  std::vector<std::string> log;
  int gridRows = 2;
  std::map<std::pair<int, int>, std::string> cells;  // (column, row)
  std::map<TControl, bool> readOnly;
  std::map<TControl, bool> enabled;
  bool lamp = false;
  std::map<TControl, std::vector<std::string>> items;
  int taskDialogShown = 0;
  int loggerDialogShown = 0;
  std::string title = "Tarvelo";
  // Answers of ChooseFolder, taken in turn; nothing (cancel) when they run out.
  std::vector<std::optional<std::string>> folderAnswers;
  std::vector<TTransferProgress> progress;                 // every ShowProgress, in order
  std::vector<std::pair<TVerdict, std::string>> verdicts;  // every ShowVerdict, in order
  std::vector<std::string> folderTitles;                   // the title of each ChooseFolder call
  std::vector<std::string> folderInitials;                 // and its initial folder
  // AskCompetitor: each proposal, and the answer given to all of them (nothing: called off).
  std::vector<TCompetitorEntry> competitorProposals;
  std::optional<TCompetitorEntry> competitorAnswer;
  // AddLogger: each entry added, and whether the list file takes it.
  std::vector<TCompetitorEntry> loggersAdded;
  bool addLoggerWorks = true;
  // ConfirmIncomplete: what is missing, each time it is asked, and the answer given.
  std::vector<std::string> incompleteQuestions;
  bool incompleteAnswer = false;

  void SetText(TControl c, const std::string& t) override { texts[c] = t; }
  std::string Text(TControl c) const override {
    auto it = texts.find(c);
    return it == texts.end() ? std::string() : it->second;
  }
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void SetGridRowCount(int rows) override { gridRows = rows; }
  void SetGridCell(int column, int row, const std::string& text) override {
    cells[{column, row}] = text;
  }
  void ClearGridRow(int row) override {
    for (int c = 0; c < kSegmentColumnCount; ++c) cells[{c, row}].clear();
  }
  std::string Cell(int column, int row) const {
    auto it = cells.find({column, row});
    return it == cells.end() ? std::string() : it->second;
  }
  void SetReadOnly(TControl c, bool ro) override { readOnly[c] = ro; }
  void SetEnabled(TControl c, bool e) override { enabled[c] = e; }
  void SetLamp(bool lit) override { lamp = lit; }
  void SetItems(TControl c, const std::vector<std::string>& list) override { items[c] = list; }
  void ShowProgress(const TTransferProgress& p) override { progress.push_back(p); }
  void ShowVerdict(TVerdict v, const std::string& text) override { verdicts.emplace_back(v, text); }
  std::optional<TCompetitorEntry> AskCompetitor(const TCompetitorEntry& proposal) override {
    competitorProposals.push_back(proposal);
    return competitorAnswer;
  }
  bool AddLogger(const TCompetitorEntry& entry) override {
    loggersAdded.push_back(entry);
    return addLoggerWorks;
  }
  bool ConfirmIncomplete(const std::string& missing, const std::vector<std::string>&) override {
    incompleteQuestions.push_back(missing);
    return incompleteAnswer;
  }
  void ShowTaskWindowsDialog() override { ++taskDialogShown; }
  void ShowSerialNumbersDialog() override { ++loggerDialogShown; }
  std::string ApplicationTitle() const override { return title; }
  std::optional<std::string> ChooseFolder(const std::string& t,
                                          const std::string& initial) override {
    folderTitles.push_back(t);
    folderInitials.push_back(initial);
    if (folderAnswers.empty()) return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.erase(folderAnswers.begin());
    return answer;
  }
};

// A port whose every operation can be made to fail: the Nth operation counted from 1 over
// Open, SetBaudRate, Write and ReadStr (0: none fails).
class FakePort : public ISerialPort {
 public:
  bool open = false;
  bool openFails = false;  // every Open fails
  std::string name;
  int baud = kSentenceBitsPerSecond;
  std::string written;                              // every byte written
  std::vector<std::pair<int, std::string>> writes;  // (speed, bytes) of each write
  std::string incoming;                             // bytes waiting to be read
  int failAt = 0;
  int operations = 0;
  std::string error = "No such device";

  bool Connected() const override { return open; }
  bool Open() override {
    if (Fails() || openFails) return false;
    open = true;
    return true;
  }
  void Close() override { open = false; }
  void SetPort(const std::string& n) override { name = n; }
  std::string Port() const override { return name; }
  bool SetBaudRate(int b) override {
    if (Fails()) return false;
    baud = b;
    return true;
  }
  bool Write(const char* data, size_t count) override {
    if (Fails() || !open) return false;
    written.append(data, count);
    writes.emplace_back(baud, std::string(data, count));
    return true;
  }
  size_t ReadStr(std::string& text, size_t count) override {
    if (Fails()) {
      text.clear();
      return 0;
    }
    const size_t n = std::min(count, incoming.size());
    text.assign(incoming, 0, n);
    incoming.erase(0, n);
    return n;
  }
  std::string ErrorText() const override { return error; }

  // Hands `bytes` to the logic as one arrival of characters.
  void Receive(const std::string& bytes) {
    incoming += bytes;
    if (OnRxChar) OnRxChar(incoming.size());
  }

 private:
  bool Fails() { return ++operations == failAt; }
};

// Ticks when the test says so.
class FakeTimer : public ITimer {
 public:
  std::chrono::milliseconds interval{0};
  bool enabled = false;
  void SetInterval(std::chrono::milliseconds i) override { interval = i; }
  std::chrono::milliseconds Interval() const override { return interval; }
  void SetEnabled(bool e) override { enabled = e; }
  bool Enabled() const override { return enabled; }
  // Fires once if enabled; returns whether it fired.
  bool Tick() {
    if (!enabled || !OnTimer) return false;
    OnTimer();
    return true;
  }
};
