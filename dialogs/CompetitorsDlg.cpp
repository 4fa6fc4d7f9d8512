/*
 * Sets up the window that edits the competitor list, on top of a list editor base. The constructor
 * gives the base the help text and the folder, builds a five-column grid over the rows, attaches
 * it and then loads the list. ReadFile takes the list from disk, or an empty one when there is no
 * file. The grid depends on the rows, so the destructor removes it while they still exist.
 */
#include "dialogs/CompetitorsDlg.h"

#include <filesystem>
#include <system_error>

namespace {

const char* kHelp =
    "One row per competitor: the competitor id (Comp #) as the saved files are named after it, "
    "the name or names, and the optional CIVL id, glider and nation. The register counts every "
    "competitor of this list and of the logger list; a file of another instrument is filed "
    "under the competitor its competition id, pilot, glider id, file name or unit name. "
    "tarvelo-cli competitors import fills the list from the scorer's competition file.\n\n"
    "Down in the last row adds a row; Up in an empty last row removes it. Insert row (Ctrl++) "
    "adds a blank row above the cursor, Delete row (Ctrl+-) removes the cursor's row.\n\n"
    "An id given twice is marked; OK writes the list all the same and says which rows share "
    "it. OK refuses a row without an id or with a placeholder (\"???\"), and names an id that "
    "is not three digits, written as it stands.\n\n"
    "OK writes the list to competitors.tsv in the working directory; when the file was changed "
    "under your edits, OK asks whether to reload it or to merge your edits into it.";

}  // namespace

TCompetitorsDlg::TCompetitorsDlg(QWidget* parent, IDialogMessages* messages,
                                 std::filesystem::path folder)
    : TListEditorOf(parent, messages, kHelp, kRight, std::move(folder)) {
  setWindowTitle("Competitors");
  CompetitorsGrid = new TEditGrid(rows_,
                                  {{"Comp #", 54, "", "the competitor id"},
                                   {"Comp Name(s)", 202, "", "any text"},
                                   {"CIVL id", 60, "", "any text"},
                                   {"Glider", 110, "", "any text"},
                                   {"Nation", 50, "", "any text"}},
                                  this);
  CompetitorsGrid->setObjectName("CompetitorsGrid");
  setObjectName("CompetitorsDlg");
  AttachGrid(CompetitorsGrid);
  LoadCompetitors();
}

// The grid goes first: it reads the rows, which are gone before the window's own teardown.
TCompetitorsDlg::~TCompetitorsDlg() {
  // Deleting a child widget also takes it off its parent's list of children, so Qt does not delete
  // the grid a second time.
  delete CompetitorsGrid;
}

void TCompetitorsDlg::ReadFile() {
  // With an error code passed, a failed lookup does not throw and counts as no file.
  std::error_code ec;
  if (std::filesystem::exists(ListFile(), ec)) {
    list_.LoadCompetitors(ErrorBox(), ListFile());
  } else {
    // A fresh list drops the rows of an earlier read, which would otherwise remain after the file
    // is gone.
    list_ = TCompetitorList{};
  }
}
