/*
 * Turns one task's register into a flat, read-only table for Qt views: a row for each competitor,
 * then one for each logger the list does not name. SetRegister swaps the whole register in, while
 * SetNote files a text under task and logger serial, in a map that outlives the register, so notes
 * survive a reload. What is shown is worked out on request in data(), which asks Entry() whether a
 * row is a competitor and takes colours and state order from SortRank. A competitor's not-saved
 * reason is the exception: it is written into the entry whenever a register or a note arrives.
 */
#include "views/RegisterModel.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>

#include "adapters/QtText.h"
#include "desk/Reports.h"

namespace {

// The position in this array is the column number headerData looks up, so the titles must stay in
// the order of the column enum.
const char* const kHeaders[QtRegisterModel::rcCOUNT] = {
    "State",   "Id",     "Names", "Warnings", "Saved",    "Automatic file",
    "Flights", "Serial", "Goal",  "ESS",      "Distance",
};

// A cell of the logger list in the list's own encoding.
QString ListText(const std::string& bytes, TListEncoding encoding) {
  if (encoding == TListEncoding::kUtf8)
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QtText(bytes);
}

// A saved flight whose file gave a read error counts as saved with warnings even if its warning
// list is empty. SortRank applies the same test, so the text, colour and order agree.
QString StateText(const TRegisterEntry& e) {
  if (e.state == csSAVED && (!e.check.warnings.empty() || !e.readError.empty()))
    return QStringLiteral("saved, with warnings");
  return QString::fromLatin1(kCompetitorStateNames[e.state]);
}

// Missing, incomplete (to be downloaded again), downloaded, saved with warnings, saved, then
// the loggers not in the list.
int SortRank(const TRegisterEntry* e) {
  // Null stands for a logger the list does not name, which is what Entry() gives for rows past the
  // competitors.
  if (!e) return 5;
  switch (e->state) {
    case csMISSING:
      return 0;
    case csINCOMPLETE:
      return 1;
    case csDOWNLOADED:
      return 2;
    default:
      return e->check.warnings.empty() && e->readError.empty() ? 4 : 3;
  }
}

}  // namespace

// The reasons are worked out again for the new entries, because they depend on notes kept outside
// the register. This comes after the move, since NotSavedReason finds the notes through
// reg_.window.task.
void QtRegisterModel::SetRegister(TTaskRegister reg) {
  beginResetModel();
  reg_ = std::move(reg);
  for (TRegisterEntry& e : reg_.competitors) e.notSavedReason = NotSavedReason(e);
  endResetModel();
}

void QtRegisterModel::SetNote(const std::string& serial, const std::string& task, bool saved,
                              const std::string& text) {
  // The sequence grows with each note, so the newest can be found among the notes of a competitor
  // with several loggers.
  TNote note{++sequence_, saved, text, 0};
  std::map<std::string, TNote>& notes = notes_[task];
  // Another task's note waits for its register; this one's rows take it now.
  if (task == reg_.window.task) {
    for (TRegisterEntry& e : reg_.competitors) {
      if (std::find(e.serials.begin(), e.serials.end(), serial) == e.serials.end()) continue;
      // Remembers how many versions were saved when the note came, so that a later save can be
      // told from an earlier one. The note must be in the map before the next call, which looks it
      // up there.
      note.savedVersions = e.saved.size();
      notes[serial] = note;
      e.notSavedReason = NotSavedReason(e);
    }
  }
  // Stores the note also when no competitor has this serial or another task is shown; an unlisted
  // logger's warnings cell reads it by serial.
  notes[serial] = note;
  if (task == reg_.window.task && rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, rcCOUNT - 1));
}

const std::map<std::string, QtRegisterModel::TNote>* QtRegisterModel::TaskNotes() const {
  const auto found = notes_.find(reg_.window.task);
  return found == notes_.end() ? nullptr : &found->second;
}

std::string QtRegisterModel::Note(const std::string& serial) const {
  const auto* notes = TaskNotes();
  if (!notes) return std::string();
  auto found = notes->find(serial);
  return found == notes->end() ? std::string() : found->second.text;
}

// Among a competitor's loggers the note with the highest sequence wins: with notes 3 and 7 on two
// serials, 7 is returned. The pointer leads into notes_, so it is for immediate use.
const QtRegisterModel::TNote* QtRegisterModel::NewestNote(const TRegisterEntry& entry) const {
  const auto* notes = TaskNotes();
  if (!notes) return nullptr;
  const TNote* newest = nullptr;
  for (const std::string& serial : entry.serials) {
    auto found = notes->find(serial);
    if (found != notes->end() && (!newest || found->second.sequence > newest->sequence))
      newest = &found->second;
  }
  return newest;
}

std::string QtRegisterModel::Note(const TRegisterEntry& entry) const {
  const TNote* note = NewestNote(entry);
  return note ? note->text : std::string();
}

// Empty when the newest note reports a save, or when more versions are saved now than at the time
// of the note. A failure noted with 1 version saved stands while there is 1 and drops out once
// there are 2.
std::string QtRegisterModel::NotSavedReason(const TRegisterEntry& entry) const {
  const TNote* note = NewestNote(entry);
  if (!note || note->saved || entry.saved.size() > note->savedVersions) return {};
  return note->text;
}

const TRegisterEntry* QtRegisterModel::Entry(int row) const {
  if (row < 0 || row >= static_cast<int>(reg_.competitors.size())) return nullptr;
  return &reg_.competitors[static_cast<size_t>(row)];
}

QString QtRegisterModel::CountsText() const {
  // The leading :: picks the free function; without it the name would mean this method, which
  // takes no argument.
  QString text = QtText(::CountsText(reg_));
  if (!reg_.unlisted.empty())
    text += QStringLiteral(", %1 not in the logger list").arg(reg_.unlisted.size());
  if (!reg_.window.found) {
    text += QStringLiteral(" (not in the task list)");
  } else if (!reg_.window.readable) {
    text += QStringLiteral(" (its date or times cannot be read)");
  }
  return text;
}

QColor QtRegisterModel::StateColour(const TRegisterEntry* entry) {
  // Colours follow the sort rank, so rows sorted by state also stand grouped by colour.
  switch (SortRank(entry)) {
    case 0:
      return QColor(0xF6, 0xC9, 0xC9);  // missing: red
    case 1:
      return QColor(0xF8, 0xC8, 0x96);  // incomplete: orange
    case 2:
      return QColor(0xCF, 0xE0, 0xFA);  // downloaded, not saved: blue
    case 3:
      return QColor(0xFB, 0xE3, 0xA6);  // saved with warnings: amber
    case 4:
      return QColor(0xCD, 0xEE, 0xC6);  // saved: green
    default:
      return QColor(0xE2, 0xE2, 0xE2);  // a logger not in the list: grey
  }
}

int QtRegisterModel::rowCount(const QModelIndex& parent) const {
  // A valid parent would be a cell, and cells have no children: the table is flat.
  if (parent.isValid()) return 0;
  return static_cast<int>(reg_.competitors.size() + reg_.unlisted.size());
}

int QtRegisterModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rcCOUNT;
}

QVariant QtRegisterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  const TRegisterEntry* e = Entry(row);
  // Unlisted loggers follow the competitors: with 10 competitors, row 12 is unlisted[2].
  const TUnlistedLogger* unlisted =
      e ? nullptr : &reg_.unlisted[static_cast<size_t>(row) - reg_.competitors.size()];
  const int column = index.column();

  if (role == Qt::BackgroundRole) return StateColour(e);
  if (role == Qt::ForegroundRole) return QColor(Qt::black);
  // The plain state name, without the "with warnings" that the state cell may add.
  if (role == kStateRole) {
    return e ? QString::fromLatin1(kCompetitorStateNames[e->state]) : QStringLiteral("unlisted");
  }
  if (role == Qt::ToolTipRole) {
    if (!e) return {};
    QStringList lines;
    for (const std::string& name : e->saved) lines << QtText(name);
    if (!e->importedFrom.empty())
      lines << QStringLiteral("imported: instrument ") + QtText(e->importedFrom);
    if (!e->readError.empty()) lines << QStringLiteral("cannot be read: ") + QtText(e->readError);
    for (const TWarning& w : e->check.warnings) lines << QtText(w.text);
    for (const TFlightCover& flight : e->flights)
      lines << QtText(flight.Text()) + QStringLiteral(" (") + QtText(flight.file) + ')';
    if (!Note(*e).empty()) lines << QtText(Note(*e));
    if (e->route)
      lines << QStringLiteral("route: ") + QtText(RouteCheckText(*e->route)) +
                   QStringLiteral(" (") + QtText(e->routeFile) + ')';
    return lines.join(QLatin1Char('\n'));
  }
  // From here on only the shown text and the sort key remain; where a column makes no distinction,
  // it sorts by its text.
  if (role != Qt::DisplayRole && role != kSortRole) return {};

  if (!e) {
    switch (column) {
      case rcSTATE:
        return role == kSortRole ? QVariant(SortRank(nullptr)) : QStringLiteral("not in the list");
      case rcSERIAL:
        return QtText(unlisted->serial);
      case rcAUTOMATIC:
        return QtText(unlisted->automatic.back());
      case rcWARNINGS:
        return QtText(Note(unlisted->serial));
      default:
        // Sorted after every competitor, whichever way the column is sorted by text.
        return role == kSortRole ? QString(QChar(0xFFFF)) : QString();
    }
  }
  switch (column) {
    case rcSTATE:
      return role == kSortRole ? QVariant(SortRank(e)) : QVariant(StateText(*e));
    case rcID:
      return ListText(e->id, reg_.listEncoding);
    case rcNAMES:
      return ListText(e->names, reg_.listEncoding);
    case rcSERIAL: {
      QStringList serials;
      for (const std::string& serial : e->serials) serials << ListText(serial, reg_.listEncoding);
      return serials.join(QLatin1Char(' '));
    }
    case rcFLIGHTS: {
      // Each flight's cover of the window, so that the official can keep the better one.
      QStringList covers;
      for (const TFlightCover& flight : e->flights) {
        // A flight with a window length reads like "4711 85 %"; without one there is no share to
        // state, so only the serial is shown.
        covers << (flight.window_s > 0
                       ? QStringLiteral("%1 %2 %").arg(QtText(flight.serial)).arg(flight.Percent())
                       : QtText(flight.serial));
      }
      // Sorted by the number for the last flight in the list, though the cell shows them all; with
      // no flights the key is the empty text.
      return role == kSortRole && !e->flights.empty() ? QVariant(e->flights.back().Percent())
                                                      : QVariant(covers.join(QStringLiteral(", ")));
    }
    case rcSAVED: {
      if (e->saved.empty()) return QString();
      // A flight of another instrument, taken from its file, says so beside its name.
      const QString imported = e->importedFrom.empty() ? QString()
                                                       : QStringLiteral(", imported: instrument ") +
                                                             QtText(e->importedFrom);
      if (e->saved.size() == 1) {
        if (imported.isEmpty()) return QtText(e->saved.back());
        // mid(2) drops the leading ", ", which is wanted only after the version count below.
        return QStringLiteral("%1 (%2)").arg(QtText(e->saved.back()), imported.mid(2));
      }
      // Of several versions the one counted, and why: a cut copy never counts over the whole.
      return QStringLiteral("%1 (%2 versions%3; counted: %4)")
          .arg(QtText(e->counted))
          .arg(e->saved.size())
          .arg(imported, QtText(e->countedWhy));
    }
    case rcAUTOMATIC:
      return e->automatic.empty() ? QString() : QtText(e->automatic.back());
    case rcGOAL:
    case rcESS:
    case rcDISTANCE: {
      // A flight downloaded and not saved shows its route too: the state column says which.
      const bool checked = e->route && e->route->verdict == rvCHECKED;
      // Only a checked route has numbers to sort by; the others sort by the cell's text. A flight
      // without an ESS value gets the largest 32-bit number, so it comes after the real ones in
      // ascending order.
      if (role == kSortRole && checked) {
        if (column == rcGOAL) return e->route->goal ? 1 : 0;
        if (column == rcESS) return e->route->ess ? QVariant(*e->route->ess) : QVariant(INT32_MAX);
        return e->route->distance_m;
      }
      // The subtraction needs goal, ESS and distance to be neighbouring columns, in the order of
      // the cells returned.
      return QString::fromUtf8(RegisterRouteCells(*e)[column - rcGOAL]);
    }
    case rcWARNINGS: {
      // An incomplete download without a note falls back on the register's own warnings; with a
      // note, the note alone is shown, as for the other states that are not saved.
      if (e->state == csINCOMPLETE && Note(*e).empty()) return QtText(WarningsText(*e));
      if (e->state != csSAVED) return QtText(Note(*e));
      // A later logger not saved beside its saved flight: both said.
      std::string text = WarningsText(*e);
      // The separator goes in only when there are warnings before it, so a reason on its own does
      // not begin with "; ".
      if (!e->notSavedReason.empty()) text += (text.empty() ? "" : "; ") + e->notSavedReason;
      return QtText(text);
    }
    default:
      return {};
  }
}

QVariant QtRegisterModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= rcCOUNT)
    return {};
  return QString::fromLatin1(kHeaders[section]);
}
