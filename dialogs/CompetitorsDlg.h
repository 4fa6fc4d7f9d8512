// TCompetitorsDlg: the editor of who flies (competitors.tsv), beside the logger list and task
// window editors and on their base: the same grid, OK, Cancel, merge with the file and marks.
// Shown modeless; hidden, never destroyed, until the program ends.
#pragma once

#include <string>
#include <vector>

#include "dialogs/EditGrid.h"
#include "dialogs/ListEditorDlg.h"
#include "lists/CompetitorList.h"

class TCompetitorsDlg : public TListEditorDlg {
  Q_OBJECT
 public:
  // Loads competitors.tsv from the working folder `folder` (empty: the current directory) at
  // once; a missing file is an empty list, said nowhere (a desk of loggers only has none).
  explicit TCompetitorsDlg(QWidget* parent, IDialogMessages* messages = nullptr,
                           std::filesystem::path folder = {});
  ~TCompetitorsDlg() override;

  const TCompetitorList& List() const { return list_; }
  void LoadCompetitors();
  bool SaveCompetitors();

  TEditGrid* CompetitorsGrid;

 protected:
  void LoadList() override { LoadCompetitors(); }
  bool SaveList() override { return SaveCompetitors(); }
  bool TableAsSaved() const override { return list_.rows == saved_; }
  std::vector<std::vector<size_t>> DuplicateKeys() const override { return list_.DuplicateKeys(); }
  std::string WarningsText() const override { return list_.WarningsText(); }
  std::string RefusedRowsText() const override { return list_.RefusedRowsText(); }
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const override {
    return list_.FirstRefusedCell();
  }
  const char* FileName() const override { return TCompetitorList::kFileName; }
  std::string MergeWithFile() override;

 private:
  TCompetitorList list_;
  std::vector<TCompetitorList::Row> saved_;  // the table as last read or written
  TRowsOf<TCompetitorList> rows_{list_};
};
