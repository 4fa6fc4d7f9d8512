#include "dialogs/SerialNumbersDlg.h"

#include <QFrame>
#include <QPushButton>

namespace {

const char* kHelp =
    "One row per logger: its serial number as the logger reports it, the competitor's "
    "three-digit id (Comp #) and the competitor's name or names.\n\n"
    "Down in the last row adds a row; Up in an empty last row removes it. Insert row (Ctrl++) "
    "adds a blank row above the cursor, Delete row (Ctrl+-) removes the cursor's row. A click "
    "on a column title shows the rows sorted by it, and again the other way round; the file "
    "keeps the order of its rows. Sort rows sorts the rows themselves by the column last "
    "clicked (the first column when none was), and OK writes them so. Find moves the cursor to the "
    "next row holding the text as you type, letter case and accents aside (Nunez finds the "
    "name written with its accents) (Enter or F3: the next one, Esc: back to the table); it "
    "changes no "
    "cell. Tab moves along the row and on to the next row; from the last cell it goes on to "
    "the buttons. A new row is entered from its first column. Arriving at a cell selects "
    "nothing: what you type is added where the cursor is.\n\n"
    "A serial number given twice is marked; OK writes the list all the same and says which "
    "rows share it (the first of them is the one an identification uses). OK also names rows "
    "without a serial number or competitor id, a serial number holding a blank, and an id "
    "that is not three digits, and writes them as they stand.\n\n"
    "OK writes the list to loggers.tsv in the working directory. Each time the editor is "
    "shown, and whenever the file is changed on disk while nothing is edited here, the list "
    "is read again; when the file was changed under your edits, OK asks whether to reload "
    "it (your edits are lost) or to merge your edits into it. Cancel offers to discard "
    "the changes and read the file again. The list is used at the next identification of a "
    "logger, saved or not.";

}  // namespace

TSerialNumbersDlg::TSerialNumbersDlg(QWidget* parent, IDialogMessages* messages,
                                     std::filesystem::path folder)
    : TListEditorOf(parent, messages, kHelp, kRight, std::move(folder)) {
  setWindowTitle("Serial Numbers");
  SerialNumGrid = new TEditGrid(rows_,
                                {{"Serial Number", 110, "", "any text"},
                                 {"Comp #", 54, TLoggerList::kIdMask, "three digits (000 to 999)"},
                                 {"Comp Name(s)", 202, "", "any text"}},
                                this);
  SerialNumGrid->setObjectName("SerialNumGrid");

  setObjectName("SerialNumbersDlg");
  AttachGrid(SerialNumGrid);

  LoadLoggers();
}

// The grid goes first: it reads the rows, which are gone before the window's own teardown.
TSerialNumbersDlg::~TSerialNumbersDlg() {
  delete SerialNumGrid;
}

bool TSerialNumbersDlg::AddLogger(const TLoggerList::Row& row) {
  // With no unsaved edits the table follows the file: it is read again with the new row.
  const bool unedited = TableAsSaved();
  const bool fileAsKnown = !FileChanged();
  if (!list_.AppendLogger(row, ErrorBox(), ListFile())) return false;
  if (unedited) {
    LoadLoggers();
    return true;
  }
  // The edits stay in the table, the new row joins them. The file is now what this editor
  // knew and the new row, unless someone else changed it before: then OK asks.
  if (fileAsKnown) {
    TLoggerList now;
    now.LoadLoggers(nullptr, ListFile());
    saved_ = now.rows;
    KnownFile(now.readBytes);
  }
  TGridModel& model = SerialNumGrid->Model();
  // The single blank row of an empty list takes it; otherwise a new last row.
  const int last = model.rowCount() - 1;
  const bool fillBlank = model.rowCount() == 1 && list_.IsBlankRow(0);
  if (!fillBlank) model.AppendRow();
  const int target = fillBlank ? last : last + 1;
  for (int column = 0; column < 3; ++column) {
    model.setData(model.index(target, column),
                  CellToQt(row[static_cast<size_t>(column)], list_.encoding), Qt::EditRole);
  }
  return true;
}
