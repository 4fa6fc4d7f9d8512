// What one port's logic shows, kept while another port's logger is in the window: every control
// text, read-only and enabled flag, the lamp, the lists, the segments table, the newest log
// lines, the progress and the verdict. While the port is the one shown, each call also goes on
// to the window (the view is bound); when it is shown again, what was kept is put back into the
// window. Questions and dialogs (the competitor, warnings, an incomplete flight, a folder, the
// editors) always go to the window. The view also fills the port's tile from what its logic
// tells it.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mainform/Interfaces.h"
#include "mainform/PortTile.h"
#include "mainform/SegmentColumns.h"

// What a port's logic told its view that may call for the official's eyes on that port.
enum class TPortEvent {
  peNEWLOGGER,  // a logger is being identified, or its download has begun
  peVERDICT,    // a download ended (whole or not), or the automatic round decided
  peUNPLUGGED,  // the logger of a whole download was unplugged: the port needs nothing more
};

class TPortView : public IMainView {
 public:
  // `initial`: the texts the window's controls have before any logic ran (what a port shows
  // before its own logic sets them); `window`: where questions and dialogs go.
  TPortView(std::string portName, const std::map<TControl, std::string>& initial,
            IMainView& window);

  // Shows what was kept in `live` (unless `replay` is false: the window shows it already) and
  // from now on passes every call on to it.
  void Bind(IMainView& live, bool replay = true);
  // The texts the official may have typed are taken back from the window; calls stop going
  // to it.
  void Unbind();
  // The device the port watches now (the desk's name for it): the tile's title.
  void SetPortName(std::string name);

  // The task of the desk (WindowTask), shared by every port: what an unbound port reads.
  std::function<std::string()> sharedTask;
  // The tile changed, and an event that may want the port shown.
  std::function<void()> onTileChanged;
  std::function<void(TPortEvent)> onEvent;
  // A question or dialog is open over the window (counted across every port's view).
  std::function<void(int delta)> onModal;

  const TPortTile& Tile() const { return tile_; }
  // The log lines kept for showing the port again: the newest ones.
  static constexpr size_t kLogLinesKept = 5000;

  // ---- IMainView ------------------------------------------------------------------------
  void SetText(TControl control, const std::string& text) override;
  std::string Text(TControl control) const override;
  void AppendLog(const std::string& line) override;
  void SetGridRowCount(int rows) override;
  void SetGridCell(int column, int row, const std::string& text) override;
  void ClearGridRow(int row) override;
  void SetReadOnly(TControl control, bool readOnly) override;
  void SetEnabled(TControl control, bool enabled) override;
  void SetLamp(bool lit) override;
  void SetItems(TControl control, const std::vector<std::string>& items) override;
  void ShowProgress(const TTransferProgress& progress) override;
  void ShowVerdict(TVerdict verdict, const std::string& text) override;
  void ShowRoute(const std::optional<TRouteCheck>& check) override;
  std::optional<TCompetitorEntry> AskCompetitor(const TCompetitorEntry& proposal) override;
  bool AddLogger(const TCompetitorEntry& entry) override;
  bool ConfirmWarnings(const std::vector<std::string>& warnings) override;
  bool ConfirmIncomplete(const std::string& missing,
                         const std::vector<std::string>& warnings) override;
  void ShowAutoSave(const std::string& serial, const std::string& task, bool saved,
                    const std::string& text) override;
  void ShowPortProblem(const std::string& port, const std::string& reason) override;
  void ShowSaveResult(bool saved, const std::string& fileName) override;
  void ShowIdentifying(bool identifying) override;
  void ShowJournalProblem(const std::string& text) override;
  void ShowState(const TPortState& state) override;
  void ShowTaskWindowsDialog() override;
  void ShowSerialNumbersDialog() override;
  std::string ApplicationTitle() const override;
  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& initial) override;

 private:
  using TRow = std::array<std::string, kSegmentColumnCount>;

  void Replay(IMainView& live) const;
  void UpdateTile();
  // A modal question: counted while it is open.
  template <typename F>
  auto Asking(F&& ask) -> decltype(ask()) {
    if (onModal) onModal(+1);
    struct TDone {
      const std::function<void(int)>& onModal;
      ~TDone() {
        if (onModal) onModal(-1);
      }
    } done{onModal};
    return ask();
  }

  IMainView& window_;
  IMainView* live_ = nullptr;

  std::map<TControl, std::string> texts_;
  std::map<TControl, bool> readOnly_;
  std::map<TControl, bool> enabled_;
  std::map<TControl, std::vector<std::string>> items_;
  bool lamp_ = false;
  int gridRows_ = 2;  // row 0: the titles
  std::vector<TRow> grid_;
  std::deque<std::string> log_;

  // The verdict's words and the port's problem, for the status line's reason when shown again.
  TVerdict verdict_ = TVerdict::vdNONE;
  std::string verdictText_;
  std::optional<TRouteCheck> route_;  // the last route check, for the view shown again
  bool portProblem_ = false;
  std::string problemPort_, problemReason_;

  // What the logic published last: the tile and the banner are drawn from it.
  TPortState state_;
  std::string portName_;
  TPortTile tile_;
};
