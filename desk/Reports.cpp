/*
 * Turns a built task register, or the checks of single flight files, into a table for a terminal,
 * CSV lines or JSON. Callers pass finished data by const reference and get a value back, and no
 * state is kept between calls. Field values are quoted at the lowest level: CSV cells pass through
 * CsvField, JSON strings through JsonString, and the one-file check text through JournalEscape.
 * The CSV header and rows come from separate functions that share nothing but their column order,
 * so a column added to one must be added to the other at the same place. The same goes for the
 * route cells, whose header and rows must agree on whether they are there.
 */
#include "desk/Reports.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "desk/Journal.h"
#include "types/Gpstime.h"
#include "types/Utf8.h"

namespace {

// Gives the UTC calendar day of a fix time. CheckJson calls it for the first and the last fix
// separately, so a flight across midnight shows two dates.
TIgcDate DateOf(int32_t t) {
  const TUtcFields utc = UtcFields(t);
  return TIgcDate{utc.year, utc.month, utc.day};
}

// The code point of the valid UTF-8 sequence of `length` bytes at `i`.
uint32_t CodePoint(const std::string& s, size_t i, size_t length) {
  // Indexed by the sequence length: the mask keeps the payload bits of the lead byte, and each
  // following byte adds six more. For C3 A9 the lead gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 =
  // 0xE9. Lengths above 4 would read past the table.
  static constexpr unsigned char kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t c = static_cast<unsigned char>(s[i]) & kLead[length];
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Columns a code point takes on a terminal: combining marks none, East Asian wide and full-
// width characters two, every other one.
int Columns(uint32_t c) {
  // The zero-width space (U+200B) and joiner (U+200D) take no column either. This test has to come
  // before the final return, which counts whatever is left as one.
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
      (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D)
    return 0;
  // U+303F is left out because it is a half-width character inside an otherwise wide range.
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

// An empty list gives "[]", so a reader finds an array whether or not there are items.
std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonString(items[i]);
  }
  return out + "]";
}

// The warning's name goes in front of its text, so that a message can be understood without the
// separate list of names.
std::vector<std::string> Messages(const TFlightCheck& check) {
  std::vector<std::string> texts;
  for (const TWarning& w : check.warnings) texts.push_back(w.Name() + std::string(": ") + w.text);
  return texts;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside it. The text 5" x 3 becomes "5"" x 3", while a plain id stays as it is.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The separator stands between items, not after the last, so one item comes back unchanged and
// none gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* between) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += between;
    out += items[i];
  }
  return out;
}

// Lines end in CR LF, the usual line ending of CSV, so header and rows can be put one after the
// other without adding anything.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  return line + "\r\n";
}

// "135.042" km, to the metre.
std::string Kilometres(double m) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", m / 1000.0);
  return text;
}

}  // namespace

// Returns exactly three cells on each path, in the order goal, ESS, distance. RegisterText relies
// on that: it sizes its columns from the header row and indexes them by cell, so a fourth cell
// would run past the end.
std::vector<std::string> RegisterRouteCells(const TRegisterEntry& e) {
  if (!e.route) return {"", "", ""};
  if (e.route->verdict != rvCHECKED) return {"other day", "", ""};
  char km[32];
  // Two decimals for the table: 135042 m shows as "135.04 km". The CSV uses Kilometres instead,
  // with three decimals and no unit, since its header names the unit.
  std::snprintf(km, sizeof km, "%.2f km", e.route->distance_m / 1000.0);
  return {e.route->goal ? "goal" : "-", e.route->ess ? ClockText(*e.route->ess) : "-", km};
}

// Takes bytes in UTF-8 or a single-byte code page and returns a quoted JSON string that is valid
// UTF-8 in either case. Each position is tried as a UTF-8 sequence first and taken as a single
// Latin-1 character when that fails, so the input's encoding need not be known.
std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    // Unsigned, because a plain char may be signed: a byte from 0x80 up would then be negative and
    // pass the test for control characters below 0x20.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      // The escape is six characters and the closing zero, which fits the eight bytes.
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t length = Utf8SequenceLength(bytes, i)) {
      // C1 controls (U+0080 to U+009F; U+009B starts an escape sequence on some terminals)
      // are escaped as C0 ones are.
      const uint32_t code = CodePoint(bytes, i, length);
      if (code < 0xA0) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
        out += escape;
      } else {
        out.append(bytes, i, length);
      }
      // The whole sequence is used up here, and the continue keeps the step at the end of the loop
      // from skipping one byte more.
      i += length;
      continue;
    } else if (c < 0xA0) {
      // A lone byte from 0x80 to 0x9F is a C1 control in Latin-1, so it gets the same escape as
      // that control written in UTF-8.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      // A byte of a single-byte code page: its Latin-1 character, written as UTF-8.
      out += static_cast<char>(0xC0 | (c >> 6));
      // For byte 0xE9 the first byte is 0xC0 | 3 = 0xC3 and this one 0x80 | 0x29 = 0xA9, the UTF-8
      // form of U+00E9.
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    ++i;
  }
  return out + "\"";
}

// Counts terminal columns rather than bytes, splitting the text the same way as JsonString: an
// accented letter of two bytes counts one, an East Asian wide character of three bytes counts two.
size_t DisplayWidth(const std::string& bytes) {
  size_t width = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++width;
      ++i;
    } else if (const size_t length = Utf8SequenceLength(bytes, i)) {
      width += static_cast<size_t>(Columns(CodePoint(bytes, i, length)));
      i += length;
    } else {
      ++width;  // a byte of a single-byte code page: one character
      ++i;
    }
  }
  return width;
}

// A flight's text has a comma in it, so flights are set apart by semicolons. CsvField then quotes
// the cell because of those commas.
std::string FlightsText(const TRegisterEntry& entry) {
  std::vector<std::string> texts;
  for (const TFlightCover& flight : entry.flights) texts.push_back(flight.Text());
  return Join(texts, "; ");
}

// The register may know that a download is incomplete without words for what is missing; the
// sentence then stands alone, without a colon.
std::string IncompleteText(const TRegisterEntry& entry) {
  const std::string words = entry.incomplete.value_or(std::string());
  return "the download did not end whole" + (words.empty() ? std::string() : ": " + words);
}

// Fills one CSV cell with the first reason that applies: an incomplete download, then a saved file
// that could not be read, then the warnings of its check. The later ones are not added to an
// earlier one.
std::string WarningsText(const TRegisterEntry& entry) {
  if (entry.state == csINCOMPLETE) return IncompleteText(entry);
  if (!entry.readError.empty()) return "cannot be read: " + entry.readError;
  std::vector<std::string> texts;
  for (const TWarning& w : entry.check.warnings) texts.push_back(w.text);
  return Join(texts, "; ");
}

// Works in two passes, since a column's width is known only when all rows are there: first it
// collects the cells, then it measures and prints them. The lines of detail under a competitor are
// left out of the measuring, so a long warning does not widen the table.
std::string RegisterText(const TTaskRegister& reg) {
  const TTaskWindow& w = reg.window;
  std::string out = CountsText(reg) + "\n";
  if (!w.found) {
    out += "  (task " + w.task + " is not in the task list)\n";
  } else {
    out += "  date " + w.dateText + ", window " + w.startText + " to " + w.finishText +
           (w.readable ? "" : " (cannot be read: no file counts as downloaded)") + "\n";
  }
  if (!reg.routeNote.empty()) out += "  route not used: " + reg.routeNote + "\n";
  // The header is row 0, so competitor i sits in row i + 1. The print loop below goes back from
  // row to competitor by that offset, and each competitor must therefore add exactly one row.
  std::vector<std::vector<std::string>> rows = {{"id", "names", "serial", "state", "file"}};
  if (reg.routed) rows[0].insert(rows[0].end(), {"goal", "ESS", "distance"});
  for (const TRegisterEntry& e : reg.competitors) {
    // A saved competitor shows the version that counts, which need not be the newest. With nothing
    // saved, the last of the automatic files stands in, and a missing competitor has a blank cell.
    std::string file = !e.saved.empty()       ? e.counted
                       : !e.automatic.empty() ? e.automatic.back()
                                              : "";
    rows.push_back({e.id, e.names, Join(e.serials, " "), kCompetitorStateNames[e.state], file});
    // The same condition as for the header, so that all rows have as many cells as there are
    // widths.
    if (reg.routed) {
      const std::vector<std::string> route = RegisterRouteCells(e);
      rows.back().insert(rows.back().end(), route.begin(), route.end());
    }
  }
  // Columns line up on a terminal: each cell padded to the widest by the columns it shows; a
  // list in a single-byte code page shows one character a byte.
  const auto width = [&reg](const std::string& cell) {
    // DisplayWidth would take two neighbouring Latin-1 bytes that happen to form a UTF-8 sequence
    // for one character, and the columns after them would shift.
    return reg.listEncoding == TListEncoding::kLatin1 ? cell.size() : DisplayWidth(cell);
  };
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      line += rows[r][i];
      // Two spaces beyond the widest cell: with a width of 12, a cell of 7 columns gets 5 + 2 = 7.
      // The unsigned subtraction cannot go below zero, because the widths are the maximum of this
      // same measure over the same cells.
      if (i + 1 < rows[r].size()) line += std::string(widths[i] - width(rows[r][i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    // The header has no competitor, and r - 1 would wrap around for it.
    if (r == 0) continue;
    const TRegisterEntry& e = reg.competitors[r - 1];
    if (e.state == csINCOMPLETE) out += "    incomplete: " + IncompleteText(e) + "\n";
    if (!e.readError.empty()) out += "    cannot be read: " + e.readError + "\n";
    if (!e.importedFrom.empty()) out += "    imported: instrument " + e.importedFrom + "\n";
    if (!e.countedWhy.empty()) out += "    counted: " + e.counted + ", " + e.countedWhy + "\n";
    for (const TWarning& warning : e.check.warnings)
      out += "    " + std::string(warning.Name()) + ": " + warning.text + "\n";
    // With a single logger there is nothing to choose between, so the flights are listed only when
    // several loggers have one in the window.
    if (e.SeveralLoggers()) {
      for (const TFlightCover& flight : e.flights)
        out += "    flight " + flight.Text() + " (" + flight.file + ")\n";
    }
    if (!e.notSavedReason.empty()) out += "    " + e.notSavedReason + "\n";
  }
  for (const TUnlistedLogger& logger : reg.unlisted) {
    out += "not in the logger list: " + logger.serial + " (" + Join(logger.automatic, ", ") + ")\n";
  }
  return out;
}

// The names stand in the order in which RegisterCsvRows fills its cells, twelve without a route
// and fifteen with one. Pass the same flag here as for the rows that follow.
std::string RegisterCsvHeader(bool route) {
  std::vector<std::string> names = {"task",
                                    "id",
                                    "names",
                                    "serial",
                                    "state",
                                    "newest saved",
                                    "saved",
                                    "automatic",
                                    "warnings",
                                    "not saved automatically",
                                    "automatic other days",
                                    "flights"};
  if (route) names.insert(names.end(), {"goal", "ess", "distance km"});
  return CsvLine(names);
}

// For a register written alone: the route columns follow its own route, so its header needs
// reg.routed too.
std::string RegisterCsvRows(const TTaskRegister& reg) {
  return RegisterCsvRows(reg, reg.routed);
}

// The caller decides on the route columns, so registers with and without a route can go under one
// header; a task without a route then leaves those three cells blank.
std::string RegisterCsvRows(const TTaskRegister& reg, bool routeColumns) {
  std::string out;
  for (const TRegisterEntry& e : reg.competitors) {
    std::vector<std::string> names;
    for (const TWarning& w : e.check.warnings) names.push_back(w.Name());
    // The saved versions are in order of age, so the last is the newest. This column can differ
    // from the file in RegisterText, which shows the counted version.
    std::vector<std::string> cells = {reg.window.task,
                                      e.id,
                                      e.names,
                                      Join(e.serials, " "),
                                      kCompetitorStateNames[e.state],
                                      e.saved.empty() ? "" : e.saved.back(),
                                      Join(e.saved, " "),
                                      Join(e.automatic, " "),
                                      WarningsText(e),
                                      e.notSavedReason,
                                      Join(e.otherAutomatic, " "),
                                      FlightsText(e)};
    if (routeColumns) {
      // A flight whose route verdict is anything but checked leaves all three cells blank here,
      // where the table says "other day", so that the columns hold plain values.
      const bool checked = e.route && e.route->verdict == rvCHECKED;
      // The ESS cell is also blank for a checked flight that has no ESS time, while its goal and
      // distance are still written.
      cells.insert(cells.end(), {checked ? (e.route->goal ? "yes" : "no") : "",
                                 checked && e.route->ess ? MomentText(*e.route->ess) : "",
                                 checked ? Kilometres(e.route->distance_m) : ""});
    }
    out += CsvLine(cells);
  }
  // Loggers missing from the list follow the competitors as rows of their own. Their state
  // "unlisted" is not one of the competitor states and is in none of the counts.
  for (const TUnlistedLogger& logger : reg.unlisted) {
    std::vector<std::string> cells = {reg.window.task,
                                      "",
                                      "",
                                      logger.serial,
                                      "unlisted",
                                      "",
                                      "",
                                      Join(logger.automatic, " "),
                                      "",
                                      "",
                                      "",
                                      ""};
    // Three blanks keep these rows as long as the competitors' rows.
    if (routeColumns) cells.insert(cells.end(), {"", "", ""});
    out += CsvLine(cells);
  }
  return out;
}

// Puts the object together by hand, with text going through JsonString and counts written as bare
// numbers. Keys that depend on the case, such as route_error, incomplete, error or counted, are
// left out when they do not apply, so a reader must allow for their absence.
std::string RegisterJson(const TTaskRegister& reg) {
  const TTaskWindow& w = reg.window;
  std::string out =
      "{\"task\": " + JsonString(w.task) + ", \"date\": " + JsonString(w.dateText) +
      ", \"window\": [" + JsonString(w.startText) + ", " + JsonString(w.finishText) +
      "], \"counts\": {\"saved\": " + std::to_string(reg.counts.saved) +
      ", \"downloaded\": " + std::to_string(reg.counts.downloaded) +
      ", \"incomplete\": " + std::to_string(reg.counts.incomplete) +
      ", \"missing\": " + std::to_string(reg.counts.missing) +
      (reg.routed ? ", \"route_checked\": " + std::to_string(reg.counts.routeChecked) +
                        ", \"goal\": " + std::to_string(reg.counts.goal)
                  : std::string()) +
      "}" +
      (reg.routeNote.empty() ? std::string() : ", \"route_error\": " + JsonString(reg.routeNote)) +
      ", \"competitors\": [";
  for (size_t i = 0; i < reg.competitors.size(); ++i) {
    const TRegisterEntry& e = reg.competitors[i];
    if (i > 0) out += ", ";
    // These keys are written for every competitor, with empty lists where there is nothing.
    // "serial" is the first logger's, and "serials" further on has them all.
    out += "{\"id\": " + JsonString(e.id) + ", \"names\": " + JsonString(e.names) +
           ", \"serial\": " + JsonString(e.serial) +
           ", \"state\": " + JsonString(kCompetitorStateNames[e.state]) +
           ", \"saved\": " + JsonList(e.saved) + ", \"automatic\": " + JsonList(e.automatic) +
           ", \"warnings\": " + JsonList(e.check.WarningNames()) +
           ", \"messages\": " + JsonList(Messages(e.check));
    if (e.state == csINCOMPLETE) out += ", \"incomplete\": " + JsonString(IncompleteText(e));
    // The check is of the counted saved file or, with nothing saved, of an automatic one, so the
    // file's name goes with it.
    if (e.route)
      out += ", \"route\": " + RouteCheckJson(*e.route) +
             ", \"route_file\": " + JsonString(e.routeFile);
    out += ", \"serials\": " + JsonList(e.serials) + ", \"flights\": [";
    for (size_t f = 0; f < e.flights.size(); ++f) {
      const TFlightCover& flight = e.flights[f];
      if (f > 0) out += ", ";
      // Without a window length there is no share to give, and percent is null rather than 0,
      // which would mean that nothing was covered.
      out += "{\"file\": " + JsonString(flight.file) +
             ", \"serial\": " + JsonString(flight.serial) +
             ", \"first\": " + JsonString(ClockText(flight.first)) +
             ", \"last\": " + JsonString(ClockText(flight.last)) +
             ", \"percent\": " + (flight.window_s > 0 ? std::to_string(flight.Percent()) : "null") +
             "}";
    }
    out += "], \"other_days\": " + JsonList(e.otherAutomatic);
    if (!e.readError.empty()) out += ", \"error\": " + JsonString(e.readError);
    if (!e.importedFrom.empty()) out += ", \"imported\": " + JsonString(e.importedFrom);
    // Of several versions, the one counted and why.
    if (!e.countedWhy.empty()) {
      out += ", \"counted\": " + JsonString(e.counted) +
             ", \"counted_why\": " + JsonString(e.countedWhy);
    }
    if (!e.notSavedReason.empty()) out += ", \"not_saved\": " + JsonString(e.notSavedReason);
    out += "}";
  }
  out += "], \"unlisted\": [";
  for (size_t i = 0; i < reg.unlisted.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{\"serial\": " + JsonString(reg.unlisted[i].serial) +
           ", \"automatic\": " + JsonList(reg.unlisted[i].automatic) + "}";
  }
  return out + "]}";
}

// Gives one line for the file, then an indented line for each warning and one for the route if it
// was checked. A file that could not be read gives its error alone, since its check holds nothing
// to show.
std::string CheckText(const TFileCheck& file) {
  // The file's name and its records as the journal writes them: a line break in a name, an
  // escape sequence in a pilot record neither breaks the line nor reaches the terminal.
  const auto shown = [](const std::string& bytes) { return JournalEscape(bytes); };
  if (!file.readOk) return shown(file.file) + ": cannot be read: " + shown(file.readError) + "\n";
  const TFlightCheck& c = file.check;
  std::string out = shown(file.file) + ": " + std::to_string(c.fixes) + " fixes";
  // Without fixes there are no first and last times, so the date and the clock times are left out
  // together.
  if (c.fixes > 0) {
    out += ", " + (c.date ? DateText(*c.date) : std::string("no date")) + " " + ClockText(c.first) +
           " to " + ClockAfterText(c.last, c.first);
  }
  if (c.interval_s) out += ", a fix every " + std::to_string(*c.interval_s) + " s";
  if (!c.pilot.empty()) out += ", pilot " + shown(c.pilot);
  if (!c.glider.empty()) out += ", glider " + shown(c.glider);
  out += c.warnings.empty() ? ": no warning\n" : "\n";
  for (const TWarning& w : c.warnings)
    out += "  " + std::string(w.Name()) + ": " + shown(w.text) + "\n";
  if (file.route) out += "  route: " + shown(RouteCheckText(*file.route)) + "\n";
  return out;
}

// Gives an array with one object for each file, in the order given. An unreadable file keeps its
// place with just its name and error, so a reader should look for "error" before the other keys.
std::string CheckJson(const std::vector<TFileCheck>& files) {
  std::string out = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    const TFileCheck& f = files[i];
    if (i > 0) out += ", ";
    out += "{\"file\": " + JsonString(f.file);
    if (!f.readOk) {
      out += ", \"error\": " + JsonString(f.readError) + "}";
      continue;
    }
    const TFlightCheck& c = f.check;
    const bool fixes = c.fixes > 0;
    // Unlike the register's JSON, an unknown value is written as null and its key stays. The first
    // and last dates come from the fix times themselves: a flight from 23:50 to 00:20 has a "last"
    // that looks earlier than its "first", and only the two dates show the order.
    out += ", \"fixes\": " + std::to_string(c.fixes) +
           ", \"date\": " + (c.date ? JsonString(DateText(*c.date)) : "null") +
           ", \"first\": " + (fixes ? JsonString(ClockText(c.first)) : "null") +
           ", \"last\": " + (fixes ? JsonString(ClockText(c.last)) : "null") +
           ", \"firstDate\": " + (fixes ? JsonString(DateText(DateOf(c.first))) : "null") +
           ", \"lastDate\": " + (fixes ? JsonString(DateText(DateOf(c.last))) : "null") +
           ", \"pilot\": " + (c.pilot.empty() ? "null" : JsonString(c.pilot)) +
           ", \"glider\": " + (c.glider.empty() ? "null" : JsonString(c.glider)) +
           ", \"interval\": " + (c.interval_s ? std::to_string(*c.interval_s) : "null") +
           ", \"gaps\": [";
    for (size_t g = 0; g < c.gaps.size(); ++g) {
      if (g > 0) out += ", ";
      out += "{\"from\": " + JsonString(ClockText(c.gaps[g].from)) +
             ", \"to\": " + JsonString(ClockText(c.gaps[g].to)) +
             ", \"seconds\": " + std::to_string(c.gaps[g].Seconds()) + "}";
    }
    out += "], \"warnings\": " + JsonList(c.WarningNames()) +
           ", \"messages\": " + JsonList(Messages(c));
    // The route is the one key of a readable file that is left out, not null, when there was no
    // check against a route.
    if (f.route) out += ", \"route\": " + RouteCheckJson(*f.route);
    out += "}";
  }
  return out + "]";
}
