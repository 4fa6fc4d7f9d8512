/*
 * Fills a read-only table of import results: Add passes its one file on as a batch of one, so
 * AddRows is the single place here that builds rows, and it only appends them.
 */
#include "window/QtImportPane.h"

#include <QDateTime>
#include <QHeaderView>
#include <algorithm>

namespace {

// In TColumn order, as is the texts array in AddRows: a new column needs its entry at the same
// place in both.
const char* const kColumnTitles[QtImportPane::icCOUNT] = {"Time (UTC)", "File", "From",
                                                          "Competitor", "Result"};
const QColor kRefusedInk(160, 0, 0);

}  // namespace

QtImportPane::QtImportPane(QWidget* parent) : QTableWidget(0, icCOUNT, parent) {
  setObjectName("ImportPane");
  QStringList titles;
  for (const char* title : kColumnTitles) titles << title;
  setHorizontalHeaderLabels(titles);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Narrower than its columns, it scrolls by pixels, so that the last is brought whole into sight.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The time's title is its widest text: the column is as wide as the header draws it.
  setColumnWidth(icTIME, std::max(60, horizontalHeader()->sectionSizeHint(icTIME)));
  // The result column gets no width here, since as the last section it stretches over what is
  // left.
  setColumnWidth(icFILE, 170);
  setColumnWidth(icFROM, 50);
  setColumnWidth(icCOMPETITOR, 130);
  setToolTip(
      "Flights taken from files: dropped, chosen with File > Import..., copied into "
      "inbox/ or offered from a drive");
}

void QtImportPane::Add(const QString& file, const QString& from, const QString& competitor,
                       const QString& result, bool saved) {
  AddRows({{file, from, competitor, result, saved}});
}

void QtImportPane::AddRows(const std::vector<TRow>& rows) {
  // Without this an empty batch would still scroll the table to its end.
  if (rows.empty()) return;
  setUpdatesEnabled(false);
  const QString time = QDateTime::currentDateTimeUtc().toString("HH:mm:ss");
  int row = rowCount();
  // Grown once for the batch: with 3 rows there and 2 files, it becomes 5 and the loop fills rows
  // 3 and 4.
  setRowCount(row + static_cast<int>(rows.size()));
  for (const TRow& r : rows) {
    const QString texts[icCOUNT] = {time, r.file, r.from, r.competitor, r.result};
    for (int column = 0; column < icCOUNT; ++column) {
      // The table owns the item once setItem has it; the tooltip shows in full a text cut off by
      // its column.
      auto* item = new QTableWidgetItem(texts[column]);
      item->setToolTip(texts[column]);
      if (!r.saved) item->setForeground(kRefusedInk);
      setItem(row, column, item);
    }
    ++row;
  }
  setUpdatesEnabled(true);
  scrollToBottom();
}
