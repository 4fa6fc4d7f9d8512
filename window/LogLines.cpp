#include "window/LogLines.h"

#include <algorithm>

void TLogLines::Append(std::string_view line) {
  if (capacity_ == 0) {
    ++first_;
    return;
  }
  if (starts_.size() == capacity_) DropOldest(1);
  starts_.push_back(end_);
  text_.append(line);
  end_ += line.size();
  longest_ = std::max(longest_, line.size());
}

void TLogLines::DropOldest(size_t count) {
  count = std::min(count, starts_.size());
  if (count == 0) return;
  starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(count));
  first_ += count;
  if (starts_.empty()) {
    text_.clear();
    base_ = end_;
    longest_ = 0;
    return;
  }
  // Cut the forgotten bytes once they are a quarter of the kept ones: the buffer stays within
  // a quarter of the text, and each byte is moved about four times however lines come and go.
  const uint64_t forgotten = starts_.front() - base_;
  if (forgotten * 4 >= text_.size() - forgotten) {
    text_.erase(0, static_cast<size_t>(forgotten));
    base_ += forgotten;
  }
}

std::string_view TLogLines::Line(size_t index) const {
  if (index >= starts_.size()) return {};
  const uint64_t start = starts_[index];
  const uint64_t end = index + 1 < starts_.size() ? starts_[index + 1] : end_;
  return std::string_view(text_).substr(static_cast<size_t>(start - base_),
                                        static_cast<size_t>(end - start));
}
