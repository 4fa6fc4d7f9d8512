/*
 * Turns a scorer's XML or a CSV entry list into rows of competitors, and works out what merging
 * them into the desk's list would change. ReadCompetitorFile loads the file whole and picks the
 * XML or CSV reader by its first character; both build their rows through CompetitorRow, so ids
 * and texts have one form whatever the source. MergeCompetitors then compares such rows with the
 * current list and returns the outcome without saving anything. A read that fails partway can
 * leave rows behind, so ok must be checked before rows are used.
 */
#include "desk/CompetitorImport.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>

#include "types/BaseLetters.h"
#include "types/RegularFile.h"
#include "types/Trim.h"

namespace {

using Row = TCompetitorList::Row;

// A scorer's competition file with every task's tracks and results is a few MB.
constexpr uint64_t kMaxCompetitionFileBytes = 64 * 1024 * 1024;

std::string Lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, which bytes from 0x80 on are where char is
  // signed; hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// UTF-8 whatever the file was: a Latin-1 export of an entry list reads as UTF-8 does.
std::string Utf8(std::string_view bytes) {
  std::string out;
  for (char32_t c : TextCharacters(bytes)) out += Utf8Bytes(c);
  return out;
}

// Ids of digits take three, as the desk's own lists write them ("7" is "007"); others stay.
std::string ListId(std::string_view id) {
  std::string trimmed(TrimControls(id));
  const bool digits = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  // "12" becomes "012" and "1234" stays. An empty id is not padded, so a missing id never turns
  // into "000".
  if (digits && trimmed.size() < 3) trimmed.insert(0, 3 - trimmed.size(), '0');
  return trimmed;
}

Row CompetitorRow(std::string_view id, std::string_view names, std::string_view civl,
                  std::string_view glider, std::string_view nation) {
  // A cell holds no tab or line break: the list could not give it back.
  const auto cell = [](std::string_view text) {
    std::string out = TrimControls(Utf8(text));
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return out;
  };
  // The order is that of the list's columns. The id is cleaned as a cell first, so that ListId
  // tests its digits on the final text.
  return Row{ListId(cell(id)), cell(names), cell(civl), cell(glider), cell(nation)};
}

bool ReadXml(const std::string& bytes, TCompetitorFile& read) {
  read.kind = "competition file";
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  if (!parsed) {
    const auto before = bytes.begin() + std::min<ptrdiff_t>(parsed.offset, bytes.size());
    const auto line = 1 + std::count(bytes.begin(), before, '\n');
    read.error = "line " + std::to_string(line) + ": not well-formed XML: " + parsed.description();
    return false;
  }
  // The competition's own participants; those under each task (its results) have no names.
  const pugi::xpath_node_set participants =
      document.select_nodes("/Fs/FsCompetition/FsParticipants/FsParticipant");
  for (const pugi::xpath_node& node : participants) {
    const pugi::xml_node p = node.node();
    // pugixml gives an empty string for an attribute that is not there, so a missing glider
    // becomes an empty cell, which a merge takes as nothing new.
    read.rows.push_back(CompetitorRow(p.attribute("id").value(), p.attribute("name").value(),
                                      p.attribute("CIVLID").value(), p.attribute("glider").value(),
                                      p.attribute("nat_code_3166_a3").value()));
  }
  // The path is matched from the root, so well-formed XML of another kind ends here too.
  if (read.rows.empty()) {
    read.error = "no FsParticipant in its FsCompetition: not a competition file of the scorer";
    return false;
  }
  return true;
}

// The fields of one CSV line: `separator` ends a field outside quotes; "" in quotes is one ".
std::vector<std::string> CsvFields(std::string_view line, char separator) {
  // Starting with one empty field makes n separators outside quotes give n + 1 fields, the last
  // one perhaps empty.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // This has to be tested before the lone quote, which would end the quoted part. The extra
      // step skips the second quote of the pair.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      // Quotes may open in the middle of a field and are not kept: ab"c;d"e reads as abc;de.
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool ReadCsv(std::string_view bytes, TCompetitorFile& read) {
  read.kind = "CSV";
  // Left in, the mark would become part of the first field, and a header starting with "id" would
  // not be recognised.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  for (size_t begin = 0; begin < bytes.size();) {
    size_t end = bytes.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
    // CR LF is one line end. Taken as two, it would put an empty line after each real one and
    // throw off the line numbers in the errors, which count empty lines too.
    if (end < bytes.size() && bytes[end] == '\r' && begin < bytes.size() && bytes[begin] == '\n')
      ++begin;
  }
  if (lines.empty()) {
    read.error = "the file is empty";
    return false;
  }
  // The separator the first line uses most.
  char separator = ',';
  size_t most = 0;
  for (char c : {',', ';', '\t'}) {
    const auto n = static_cast<size_t>(std::count(lines[0].begin(), lines[0].end(), c));
    // Only a higher count wins, so a tie goes to the earlier of the three, and a line with none of
    // them keeps the comma.
    if (n > most) most = n, separator = c;
  }
  // The columns by the header's words, else in the list's order.
  int columns[TCompetitorList::ccCOUNT] = {0, 1, 2, 3, 4};
  size_t first = 0;
  const std::vector<std::string> header = CsvFields(lines[0], separator);
  // Gives the index of the first header cell equal to one of the words, or -1. The words must be
  // in lower case, as the cells are lowered before comparing.
  const auto find = [&](std::initializer_list<const char*> words) {
    for (size_t i = 0; i < header.size(); ++i) {
      const std::string name = Lower(TrimControls(header[i]));
      for (const char* word : words)
        if (name == word) return static_cast<int>(i);
    }
    return -1;
  };
  const int id = find({"id", "no", "no.", "number", "pilot id", "comp id", "competition id"});
  const int names = find({"name", "names", "pilot", "pilot name"});
  // Either word makes the first line a header, which must then name both columns. With neither,
  // the line is data: first stays 0 and the fixed order holds.
  if (id >= 0 || names >= 0) {
    if (id < 0 || names < 0) {
      read.error = "line 1: the header names no " + std::string(id < 0 ? "id" : "name") + " column";
      return false;
    }
    columns[TCompetitorList::ccID] = id;
    columns[TCompetitorList::ccNAMES] = names;
    // The last three columns are optional. A -1 must replace the default index here, or a column
    // of another meaning would be read in its place.
    columns[TCompetitorList::ccCIVL] = find({"civl", "civl id", "civlid"});
    columns[TCompetitorList::ccGLIDER] = find({"glider", "glider id"});
    columns[TCompetitorList::ccNATION] = find({"nation", "nat", "country", "nationality"});
    first = 1;
  }
  for (size_t n = first; n < lines.size(); ++n) {
    if (TrimControls(lines[n]).empty()) continue;
    const std::vector<std::string> fields = CsvFields(lines[n], separator);
    // Gives an empty text for a column the header lacks (-1) and for a line with fewer fields than
    // the header.
    const auto field = [&](int column) {
      return column >= 0 && static_cast<size_t>(column) < fields.size() ? fields[column]
                                                                        : std::string();
    };
    Row row = CompetitorRow(field(columns[0]), field(columns[1]), field(columns[2]),
                            field(columns[3]), field(columns[4]));
    // The id is tested in the form the list would hold. One line without a usable id refuses the
    // whole file rather than importing part of it.
    const std::string& id = row[TCompetitorList::ccID];
    if (IsPlaceholderId(id)) {
      read.error = "line " + std::to_string(n + 1) + ": no competitor id";
      return false;
    }
    // An id is one short word: a line of prose is no entry list.
    if (id.size() > 10 || id.find(' ') != std::string::npos) {
      read.error =
          "line " + std::to_string(n + 1) + ": \"" + id.substr(0, 40) + "\" is no competitor id";
      return false;
    }
    // id refers into row, so it must not be used after this move.
    read.rows.push_back(std::move(row));
  }
  if (read.rows.empty()) {
    read.error = "no competitor in it";
    return false;
  }
  return true;
}

}  // namespace

TCompetitorFile ReadCompetitorFile(const std::filesystem::path& file) {
  TCompetitorFile read;
  TRegularFile in;
  std::string bytes;
  if (!in.Open(file, kMaxCompetitionFileBytes) || !in.ReadAll(bytes)) {
    read.error = file.filename().string() + " " + in.Why();
    return read;
  }
  // The mark is skipped only for this test. ReadCsv drops it itself, and pugixml accepts it.
  const size_t mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  read.ok = TrimControls(std::string_view(bytes).substr(mark)).starts_with('<')
                ? ReadXml(bytes, read)
                : ReadCsv(bytes, read);
  return read;
}

TCompetitorMerge MergeCompetitors(const TCompetitorList& current,
                                  const std::vector<Row>& incoming) {
  TCompetitorMerge merge;
  // The list in UTF-8, as the file's rows are; blank rows go.
  for (const Row& row : current.rows) {
    if (TCompetitorList::IsBlank(row)) continue;
    Row utf8 = row;
    // Without this, an accented name in a Latin-1 list would differ from the same name in the file
    // by its encoding alone and be reported as a change.
    if (current.encoding == TListEncoding::kLatin1) {
      for (std::string& cell : utf8) cell = Utf8(cell);
      utf8.rest = Utf8(row.rest);
    }
    merge.rows.push_back(std::move(utf8));
  }
  // Both results start alike and gain the same new rows; from here on only merge.rows takes
  // replacements.
  merge.kept = merge.rows;
  for (const Row& row : incoming) {
    // The search covers rows added by this loop as well, so an id given twice in the file is
    // compared with its first row, not added again.
    const auto there = std::find_if(merge.rows.begin(), merge.rows.end(), [&](const Row& r) {
      return SameCompetitorId(r[TCompetitorList::ccID], row[TCompetitorList::ccID]);
    });
    if (there == merge.rows.end()) {
      merge.rows.push_back(row);
      merge.kept.push_back(row);
      ++merge.added;
      continue;
    }
    // Starting from the list's row keeps its id as written, its extra columns and each cell the
    // file leaves empty. A file row with the same name and no glider therefore counts as the same.
    Row replacing = *there;
    for (size_t c = TCompetitorList::ccNAMES; c < TCompetitorList::ccCOUNT; ++c)
      if (!row[c].empty()) replacing[c] = row[c];
    if (replacing == *there) {
      ++merge.same;
      continue;
    }
    // The pair must be stored before the assignment below, while the iterator still points at the
    // old row.
    merge.differing.emplace_back(*there, replacing);
    *there = replacing;
  }
  return merge;
}
