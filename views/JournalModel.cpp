/*
 * Presents the journal reader's rows as a flat table with the newest on top, without copying them.
 * The vector belongs to someone else and may grow before the views are told, so shown_ holds the
 * number of rows they know of, and rowCount and Row go by it alone. After each read, Take brings
 * shown_ up to date and announces the change; data then finds its entry through Row and turns the
 * bytes into text, colour or alignment.
 */
#include "views/JournalModel.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QUtf8StringView>
#include <string>

#include "adapters/QtText.h"

namespace {

// In the order of TColumn, which indexes it: a column moved or added there needs the same change
// here.
const char* const kTitles[QtJournalModel::jcCOUNT] = {"Time (UTC)", "Verdict", "What", "Id",
                                                      "Names",      "Serial",  "Task", "Points",
                                                      "Port",       "Files",   "Why"};

// Desks write the logger list's bytes: UTF-8 where it is valid, otherwise a single-byte code
// page, shown as Latin-1.
QString JournalText(const std::string& bytes) {
  // Judged on the text as a whole: one invalid sequence sends all of it through QtText.
  if (QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8())
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QtText(bytes);
}

// A field's control bytes as the journal writes them, so that nothing moves the table's text.
QString Shown(const std::string& bytes) {
  // Escaping works on the bytes, so it comes before they are decoded.
  return JournalText(JournalEscape(bytes));
}

QString TimeText(const std::string& time) {
  // "2024-07-15T18:00:00Z" as "2024-07-15 18:00:00".
  QString text = Shown(time);
  // Only the length is checked: a text of 20 characters has its eleventh replaced by a space and
  // its last cut off, and any other is shown as written.
  if (text.size() == 20) {
    text[10] = ' ';
    text.chop(1);
  }
  return text;
}

// The verdict's colour, as the banner gives it: red for no flight or no file, amber for what
// needs a look, green for done.
QColor VerdictColour(const std::string& verdict) {
  if (verdict == kJournalVerdictNames[jvFAILED] || verdict == kJournalVerdictNames[jvSAVEFAILED])
    return QColor(0xf4, 0xc7, 0xc3);
  if (verdict == kJournalVerdictNames[jvINCOMPLETE] ||
      verdict == kJournalVerdictNames[jvCANCELLED] || verdict == kJournalVerdictNames[jvNOTSAVED] ||
      verdict == kJournalVerdictNames[jvSAVEDINCOMPLETE])
    return QColor(0xfd, 0xe9, 0xb8);
  if (verdict == kJournalVerdictNames[jvCOMPLETE] || verdict == kJournalVerdictNames[jvSAVED])
    return QColor(0xd4, 0xed, 0xda);
  // An invalid colour stands for a verdict not named above; data then sets no background.
  return QColor();
}

}  // namespace

void QtJournalModel::Take(const TJournalReader::TUpdate& update) {
  const int total = static_cast<int>(rows_.size());
  // Fewer rows than shown means that the old positions no longer hold, so the views must drop
  // everything, selection included.
  if (update.restarted || total < shown_) {
    beginResetModel();
    shown_ = total;
    endResetModel();
    return;
  }
  if (total == shown_) return;
  // The newest first: what was appended goes above everything shown.
  beginInsertRows(QModelIndex(), 0, total - shown_ - 1);
  // Changed only between the begin and end calls, as Qt requires. Going from 5 rows to 8 announces
  // rows 0 to 2 as new; the entry that was row 0 is now row 3, and Row still finds it at 8 - 1 - 3
  // = 4.
  shown_ = total;
  endInsertRows();
}

const TJournalRow* QtJournalModel::Row(int row) const {
  // An invalid index has row -1 and ends here too. The vector must hold at least shown_ rows, and
  // the pointer is good only until the vector changes.
  if (row < 0 || row >= shown_) return nullptr;
  return &rows_[static_cast<size_t>(shown_ - 1 - row)];
}

int QtJournalModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a table.
  return parent.isValid() ? 0 : shown_;
}

int QtJournalModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : jcCOUNT;
}

QVariant QtJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= jcCOUNT)
    return {};
  return QString::fromLatin1(kTitles[section]);
}

QVariant QtJournalModel::data(const QModelIndex& index, int role) const {
  const TJournalRow* row = Row(index.row());
  if (!row) return {};
  const int column = index.column();
  if (!row->ok) {
    // A line that is not an entry is shown as such, with its number and its bytes.
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        if (column == jcTIME) return QStringLiteral("line %1").arg(row->line);
        if (column == jcVERDICT) return QStringLiteral("not an entry");
        if (column == jcREASON)
          return JournalText(row->error) + QStringLiteral(": ") + Shown(row->raw);
        return {};
      case Qt::ForegroundRole:
        return QColor(Qt::darkGray);
      case Qt::FontRole: {
        QFont font;
        font.setItalic(true);
        return font;
      }
      default:
        return {};
    }
  }
  const TJournalEntry& e = row->entry;
  switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell's text, so one cut off by a narrow column can still be read
    // whole.
    case Qt::ToolTipRole:
      switch (column) {
        case jcTIME:
          return TimeText(e.time);
        case jcWHAT:
          return Shown(e.what);
        case jcPORT:
          return Shown(e.port);
        case jcSERIAL:
          return Shown(e.serial);
        case jcID:
          return Shown(e.id);
        case jcNAMES:
          return Shown(e.names);
        case jcTASK:
          return Shown(e.task);
        case jcPOINTS:
          return QString::number(e.points);
        case jcVERDICT:
          return Shown(e.verdict);
        case jcFILES: {
          QStringList files;
          for (const std::string& file : e.files) files << Shown(file);
          return files.join(QStringLiteral(", "));
        }
        case jcREASON:
          return Shown(e.reason);
        default:
          return {};
      }
    case Qt::TextAlignmentRole:
      if (column == jcPOINTS) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::BackgroundRole:
      if (column == jcVERDICT) {
        const QColor colour = VerdictColour(e.verdict);
        // Otherwise the empty value below leaves the view's own background.
        if (colour.isValid()) return colour;
      }
      return {};
    default:
      return {};
  }
}
