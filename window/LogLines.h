// A day at the download desk logs a line for every record received: hundreds of thousands of
// lines. A text document, or a string object per line, costs several times the bytes of the
// text itself; this store keeps the newest lines as their bytes in one buffer with one start
// offset per line, and forgets the oldest once it holds as many as it may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class TLogLines {
 public:
  explicit TLogLines(size_t capacity) : capacity_(capacity) {}

  size_t Size() const { return starts_.size(); }
  bool Empty() const { return starts_.empty(); }
  // Lines appended since the store was made, kept or not: the number of the next line. Line
  // numbers stay with their lines while older ones are forgotten.
  uint64_t Appended() const { return first_ + starts_.size(); }
  // The number of the oldest line kept.
  uint64_t First() const { return first_; }

  // Appends one whole line (no line break in it); the oldest line goes when the store is full.
  void Append(std::string_view line);
  // Forgets the `count` oldest lines (all of them when there are fewer).
  void DropOldest(size_t count);
  void Clear() { DropOldest(Size()); }

  // Line `index` counted from the oldest kept (0) to Size() - 1.
  std::string_view Line(size_t index) const;
  // The length of the longest line appended since the store was last empty.
  size_t LongestLine() const { return longest_; }

 private:
  size_t capacity_;
  // The bytes of the kept lines one after the other, after a stretch of forgotten ones that
  // is cut away once it is a quarter as long as the rest.
  std::string text_;
  uint64_t base_ = 0;            // offset (counted over everything appended) of text_[0]
  uint64_t end_ = 0;             // offset past the newest line
  std::deque<uint64_t> starts_;  // offset of each kept line, oldest first
  uint64_t first_ = 0;
  size_t longest_ = 0;
};
