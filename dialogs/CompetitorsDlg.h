// TCompetitorsDlg: the editor of who flies (competitors.tsv), beside the logger list and task
// window editors and on their base: the same grid, OK, Cancel, merge with the file and marks.
// Shown modeless; hidden, never destroyed, until the program ends.
#pragma once

#include "dialogs/EditGrid.h"
#include "dialogs/ListEditorDlg.h"
#include "lists/CompetitorList.h"

class TCompetitorsDlg : public TListEditorOf<TCompetitorList, &TCompetitorList::LoadCompetitors,
                                             &TCompetitorList::SaveCompetitors> {
  Q_OBJECT
 public:
  // Loads competitors.tsv from the working folder `folder` (empty: the current directory) at
  // once; a missing file is an empty list, said nowhere (a desk of loggers only has none).
  explicit TCompetitorsDlg(QWidget* parent, IDialogMessages* messages = nullptr,
                           std::filesystem::path folder = {});
  ~TCompetitorsDlg() override;

  void LoadCompetitors() { LoadFile(); }
  bool SaveCompetitors() { return SaveFile(); }

  TEditGrid* CompetitorsGrid;

 protected:
  void ReadFile() override;
};
