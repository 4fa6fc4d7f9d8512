// The IGC reader on any bytes, in both modes, then the checks and the reports of what it
// read: no crash, errors inside the file's lines, the ends-only mode agreeing with the whole
// reading on the first and the last fix, and JSON that is valid UTF-8 whatever the bytes.
// An odd first byte puts a valid header in front, so that most inputs reach the fixes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desk/Checks.h"
#include "desk/IgcReader.h"
#include "desk/Reports.h"
#include "desk/TaskWindowLookup.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

size_t LineEnds(std::string_view bytes) {
  size_t ends = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++ends;
  }
  return ends;
}

// Valid UTF-8 without raw control characters.
bool CleanUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0 || (n == 1 && c < 0x20) || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes;
  if (size > 0 && (data[0] & 1)) bytes = "AXXXFUZZ\r\nHFDTE150724\r\n";
  bytes.append(reinterpret_cast<const char*>(data), size);

  TIgcFlight whole, ends;
  TIgcError wholeError, endsError;
  const bool wholeOk = ReadIgc(bytes, rmWHOLE, whole, wholeError);
  const bool endsOk = ReadIgc(bytes, rmFIRST_AND_LAST, ends, endsError);
  const size_t lines = LineEnds(bytes) + 1;
  if (!wholeOk) Require(wholeError.line >= 1 && wholeError.line <= lines);
  if (!endsOk) Require(endsError.line >= 1 && endsError.line <= lines);
  if (wholeOk) {
    // What the whole file gives, its ends give too.
    Require(endsOk);
    Require(ends.date == whole.date);
    Require(ends.fixes.size() == std::min<size_t>(whole.fixes.size(), 2));
    if (!whole.fixes.empty()) {
      Require(ends.fixes.front().time == whole.fixes.front().time);
      Require(ends.fixes.back().latitude == whole.fixes.back().latitude);
      Require((ends.fixes.back().time - whole.fixes.back().time) % 86400 == 0);
    }
    // Damaged fixes skipped are named by lines of the file, in order, and are the fewer.
    for (size_t i = 0; i < whole.damagedLines.size(); ++i) {
      Require(whole.damagedLines[i] >= 1 && whole.damagedLines[i] <= lines);
      Require(i == 0 || whole.damagedLines[i] > whole.damagedLines[i - 1]);
    }
    Require(whole.damagedLines.size() <= whole.fixes.size());
    const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:30:00");
    const TFlightCheck check = CheckFlight(whole, &window);
    Require(check.Has(wkDAMAGED_RECORDS) == !whole.damagedLines.empty());
    Require(check.fixes == whole.fixes.size());
    for (const TGap& gap : check.gaps) Require(gap.Seconds() > kCheckLimits.maxGap_s);
    TFileCheck file;
    file.file = bytes.substr(0, 40);
    file.readOk = true;
    file.check = check;
    Require(CleanUtf8(CheckJson({file})));
    Require(!CheckText(file).empty());
  }
  Require(CleanUtf8(JsonString(bytes)));
  return 0;
}
