// The cell masks and the reading of a task window on any bytes: no crash; an emptied editor
// fits its mask, a filled entry fits it too; a window is read exactly when its date and both
// times are real, and lies on the time scale or is -1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lists/EditMask.h"
#include "lists/TaskWindowTimes.h"

namespace {

void CheckMask(std::string_view bytes) {
  // The first line is the notation, the second a cell text.
  const size_t lf = bytes.find('\n');
  const std::string_view notation = bytes.substr(0, lf);
  const std::string_view text = lf == std::string_view::npos ? "" : bytes.substr(lf + 1);
  const TEditMask mask(notation);
  if (!mask.Fits(mask.EmptiedText())) std::abort();
  if (mask.Fills(text) && !mask.Fits(text)) std::abort();
  if (!mask.Empty() && mask.QtInputMask().empty()) std::abort();
}

void CheckWindow(std::string_view bytes) {
  const std::string_view date = bytes.substr(0, 10);
  const std::string_view from = bytes.size() > 10 ? bytes.substr(10, 8) : "";
  const std::string_view to = bytes.size() > 18 ? bytes.substr(18, 8) : "";
  const auto window = ReadTaskWindow(date, from, to);
  // A window is read exactly when its date and both times can be read (any number carries over).
  const bool real = !date.empty() && !from.empty() && !to.empty() && DateProblem(date).empty() &&
                    TimeProblem(from).empty() && TimeProblem(to).empty();
  if (window.has_value() != real) std::abort();
  if (window && (window->from < -1 || window->to < -1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckMask(bytes);
  CheckWindow(bytes);
  return 0;
}
