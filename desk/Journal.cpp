#include "desk/Journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "desk/Reports.h"
#include "types/Gpstime.h"
#include "types/RegularFile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const char* const kJournalKindNames[jkCOUNT] = {"download", "save", "route"};
const char* const kJournalVerdictNames[jvCOUNT] = {"complete",  "incomplete",      "failed",
                                                   "cancelled", "saved",           "save failed",
                                                   "not saved", "saved incomplete"};

namespace {

// The header and the first entry's time and port: another journal under the name differs here.
constexpr size_t kStartBytes = 512;
constexpr const char* kFieldNames[kJournalFields] = {"time",    "what",   "port", "serial",
                                                     "id",      "names",  "task", "points",
                                                     "verdict", "reason", "files"};
constexpr const char* kFileSeparator = ", ";

void Append2(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// "2024-07-15T18:00:00Z": digits where digits belong.
bool IsJournalTime(std::string_view text) {
  static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kPattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  return true;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::string SystemReason(int error) {
  return std::generic_category().message(error);
}

}  // namespace

bool AppendWholeLine(const std::filesystem::path& file, std::string_view header,
                     const std::string& line, std::string& error) {
#ifdef _WIN32
  const int fd =
      _wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  // Without blocking, and only onto a regular file: the open of a pipe would wait for a reader
  // (ENXIO without one), and a device such as /dev/null would swallow the lines unseen.
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
#endif
  if (fd < 0) {
    const int openError = errno;
    const std::string kind = NotARegularFile(file);
    error = kind.empty() ? "can't open " + file.string() + ": " + SystemReason(openError)
                         : file.string() + " " + kind;
    return false;
  }
  std::string bytes;
#ifdef _WIN32
  struct _stat64 st {};
  const bool empty = _fstat64(fd, &st) == 0 && st.st_size == 0;
#else
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    const std::string kind = NotARegularFile(file);
    error = file.string() + " " + (kind.empty() ? std::string("is not a regular file") : kind);
    return false;
  }
  const bool empty = st.st_size == 0;
#endif
  // Two desks starting a file at once may both write the header; a reader skips it anywhere.
  if (empty) bytes = header;
  bytes += line;
#ifdef _WIN32
  const auto written = _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
#else
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
#endif
  const int writeError = errno;
  bool ok = written >= 0 && static_cast<size_t>(written) == bytes.size();
  if (!ok) {
    if (written > 0) {
#ifdef _WIN32
      (void)_write(fd, "\n", 1);
#else
      (void)!::write(fd, "\n", 1);
#endif
      error = "only " + std::to_string(written) + " of " + std::to_string(bytes.size()) +
              " bytes written to " + file.string();
    } else {
      error = "can't write " + file.string() + ": " + SystemReason(writeError);
    }
  }
#ifdef _WIN32
  if (_close(fd) != 0 && ok) {
#else
  if (::close(fd) != 0 && ok) {
#endif
    error = "can't write " + file.string() + ": " + SystemReason(errno);
    ok = false;
  }
  return ok;
}

std::string JournalHeader() {
  std::string header;
  for (size_t i = 0; i < kJournalFields; ++i) header += std::string(i ? "\t" : "") + kFieldNames[i];
  return header + "\n";
}

std::string JournalTime(int64_t utcSeconds) {
  const TUtcFields utc = UtcFields(utcSeconds);
  std::string text = std::to_string(utc.year);
  text += '-';
  Append2(text, utc.month);
  text += '-';
  Append2(text, utc.day);
  text += 'T';
  Append2(text, utc.hour);
  text += ':';
  Append2(text, utc.minute);
  text += ':';
  Append2(text, utc.second);
  return text + "Z";
}

std::string JournalEscape(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (b < 0x20 || b == 0x7f) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::optional<std::string> JournalUnescape(std::string_view field) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i >= field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        if (i + 2 >= field.size()) return std::nullopt;
        const int high = hex(field[i + 1]), low = hex(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string JournalLine(const TJournalEntry& entry) {
  std::string files;
  for (const std::string& file : entry.files) {
    if (!files.empty()) files += kFileSeparator;
    // A comma in a name would read as two names.
    std::string escaped = JournalEscape(file);
    for (size_t at = escaped.find(','); at != std::string::npos; at = escaped.find(',', at + 4))
      escaped.replace(at, 1, "\\x2C");
    files += escaped;
  }
  const std::string fields[kJournalFields] = {JournalEscape(entry.time),
                                              JournalEscape(entry.what),
                                              JournalEscape(entry.port),
                                              JournalEscape(entry.serial),
                                              JournalEscape(entry.id),
                                              JournalEscape(entry.names),
                                              JournalEscape(entry.task),
                                              std::to_string(entry.points),
                                              JournalEscape(entry.verdict),
                                              JournalEscape(entry.reason),
                                              files};
  std::string line;
  for (size_t i = 0; i < kJournalFields; ++i) {
    if (i) line += '\t';
    line += fields[i];
  }
  return line + "\n";
}

TJournalRow ParseJournalLine(std::string_view line, size_t lineNumber) {
  TJournalRow row;
  row.line = lineNumber;
  // A journal opened and saved by a spreadsheet or an editor on Windows ends lines in CR LF.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  row.raw.assign(line);
  const std::vector<std::string_view> fields = SplitTabs(line);
  if (fields.size() != kJournalFields) {
    row.error = std::to_string(fields.size()) + (fields.size() == 1 ? " field, " : " fields, ") +
                std::to_string(kJournalFields) + " expected";
    return row;
  }
  std::string values[kJournalFields];
  for (size_t i = 0; i < kJournalFields; ++i) {
    std::optional<std::string> value = JournalUnescape(fields[i]);
    if (!value) {
      row.error = std::string("a damaged escape in the ") + kFieldNames[i] + " field";
      return row;
    }
    values[i] = std::move(*value);
  }
  if (!IsJournalTime(values[0])) {
    row.error = "the time is not YYYY-MM-DDTHH:MM:SSZ";
    return row;
  }
  TJournalEntry& entry = row.entry;
  const std::string& points = values[7];
  const auto parsed = std::from_chars(points.data(), points.data() + points.size(), entry.points);
  if (points.empty() || parsed.ec != std::errc() || parsed.ptr != points.data() + points.size() ||
      entry.points < 0) {
    row.error = "the points are not a number";
    return row;
  }
  entry.time = values[0];
  entry.what = values[1];
  entry.port = values[2];
  entry.serial = values[3];
  entry.id = values[4];
  entry.names = values[5];
  entry.task = values[6];
  entry.verdict = values[8];
  entry.reason = values[9];
  // The names in the files field: separated by ", ", a comma within one was escaped.
  std::string_view files = fields[10];
  while (!files.empty()) {
    const size_t comma = files.find(kFileSeparator);
    const std::string_view name = files.substr(0, comma);
    entry.files.push_back(JournalUnescape(name).value_or(std::string(name)));
    if (comma == std::string_view::npos) break;
    files.remove_prefix(comma + std::strlen(kFileSeparator));
  }
  row.ok = true;
  row.raw.clear();
  return row;
}

bool AppendJournal(const std::filesystem::path& file, const TJournalEntry& entry,
                   std::string& error) {
  error.clear();
  return AppendWholeLine(file, JournalHeader(), JournalLine(entry), error);
}

// ---- Reading ------------------------------------------------------------------------------

void TJournalReader::Restart() {
  rows_.clear();
  offset_ = 0;
  lines_ = 0;
  start_.clear();
}

TJournalReader::TUpdate TJournalReader::Read(bool takeUnended) {
  TUpdate update;
  error_.clear();
  std::error_code ec;
  const bool exists = std::filesystem::exists(file_, ec);
  if (ec) {
    error_ = "can't read " + file_.string() + ": " + ec.message();
    return update;
  }
  if (!exists) {
    // No journal (yet, or any more): nothing downloaded since it was started.
    exists_ = false;
    if (!rows_.empty() || offset_ > 0) update.restarted = true;
    Restart();
    return update;
  }
  exists_ = true;
  // Only a regular file, bounded: a pipe or a device under the name is named, never waited
  // for or read without end.
  TRegularFile in;
  if (!in.Open(file_, kMaxJournalBytes)) {
    error_ = "can't read " + file_.string() + ": it " + in.Why();
    return update;
  }
  const uint64_t size = in.Size();
  // Another file under the name (shorter, or with another beginning): read from its start.
  bool restart = size < offset_;
  if (!restart && !start_.empty()) {
    std::string now;
    if (!in.ReadAt(0, start_.size(), now)) {
      error_ = "can't read " + file_.string() + ": it " + in.Why();
      return update;
    }
    restart = now != start_;
  }
  if (restart) {
    Restart();
    update.restarted = true;
  }
  // Up to the size it had when opened: what a desk appends meanwhile is read the next time.
  std::string bytes;
  if (!in.ReadAt(offset_, static_cast<size_t>(size - offset_), bytes)) {
    error_ = "can't read " + file_.string() + ": it " + in.Why();
    return update;
  }
  if (start_.empty() && offset_ == 0) start_ = bytes.substr(0, kStartBytes);
  const std::string header = JournalHeader();
  const std::string_view headerLine(header.data(), header.size() - 1);
  size_t at = 0;
  for (;;) {
    const size_t end = bytes.find('\n', at);
    if (end == std::string::npos && !(takeUnended && at < bytes.size())) break;
    std::string_view line(bytes.data() + at, (end == std::string::npos ? bytes.size() : end) - at);
    ++lines_;
    std::string_view bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    if (bare != headerLine) {
      rows_.push_back(ParseJournalLine(line, lines_));
      ++update.added;
    }
    if (end == std::string::npos) {
      at = bytes.size();
      break;
    }
    at = end + 1;
  }
  offset_ += at;
  // The beginning is compared only once it is whole lines' worth that was read.
  if (start_.size() > offset_) start_.resize(static_cast<size_t>(offset_));
  return update;
}

// ---- Renderers ----------------------------------------------------------------------------

namespace {

std::string FilesText(const TJournalEntry& entry) {
  std::string text;
  for (const std::string& file : entry.files) text += (text.empty() ? "" : ", ") + file;
  return text;
}

// Control bytes would move the terminal's cursor: shown as the journal writes them.
std::string Shown(const std::string& field) {
  return JournalEscape(field);
}

}  // namespace

std::string JournalText(const std::vector<TJournalRow>& rows) {
  if (rows.empty()) return std::string();
  constexpr size_t kColumns = 9;
  const char* const titles[kColumns] = {"time",  "what", "port",   "serial", "id",
                                        "names", "task", "points", "verdict"};
  std::vector<std::vector<std::string>> cells;
  size_t widths[kColumns];
  for (size_t c = 0; c < kColumns; ++c) widths[c] = DisplayWidth(titles[c]);
  for (const TJournalRow& row : rows) {
    if (!row.ok) continue;
    const TJournalEntry& e = row.entry;
    std::vector<std::string> line = {
        Shown(e.time),   Shown(e.what),  Shown(e.port), Shown(e.serial),
        Shown(e.id),     Shown(e.names), Shown(e.task), std::to_string(e.points),
        Shown(e.verdict)};
    for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    cells.push_back(std::move(line));
  }
  const auto lineOf = [&](const std::vector<std::string>& line, const std::string& files) {
    std::string out;
    for (size_t c = 0; c < kColumns; ++c) {
      out += line[c];
      out.append(widths[c] + 2 - DisplayWidth(line[c]), ' ');
    }
    out += files;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string text;
  if (!cells.empty()) text = lineOf(std::vector<std::string>(titles, titles + kColumns), "files");
  size_t next = 0;
  for (const TJournalRow& row : rows) {
    if (!row.ok) {
      text += "line " + std::to_string(row.line) + " is not a journal entry (" + row.error +
              "): " + Shown(row.raw) + "\n";
      continue;
    }
    text += lineOf(cells[next++], Shown(FilesText(row.entry)));
    if (!row.entry.reason.empty()) text += "    " + Shown(row.entry.reason) + "\n";
  }
  return text;
}

std::string JournalJson(const std::vector<TJournalRow>& rows) {
  std::string json = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const TJournalRow& row = rows[i];
    json += i ? ",\n " : "";
    json += "{\"line\": " + std::to_string(row.line);
    if (!row.ok) {
      json +=
          ", \"damaged\": " + JsonString(row.error) + ", \"text\": " + JsonString(row.raw) + "}";
      continue;
    }
    const TJournalEntry& e = row.entry;
    json += ", \"time\": " + JsonString(e.time) + ", \"what\": " + JsonString(e.what) +
            ", \"port\": " + JsonString(e.port) + ", \"serial\": " + JsonString(e.serial) +
            ", \"id\": " + JsonString(e.id) + ", \"names\": " + JsonString(e.names) +
            ", \"task\": " + JsonString(e.task) + ", \"points\": " + std::to_string(e.points) +
            ", \"verdict\": " + JsonString(e.verdict) + ", \"reason\": " + JsonString(e.reason) +
            ", \"files\": [";
    for (size_t f = 0; f < e.files.size(); ++f) json += (f ? ", " : "") + JsonString(e.files[f]);
    json += "]}";
  }
  return json + "]\n";
}
