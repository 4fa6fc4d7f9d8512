// A cell's edit mask in the notation of the list editors ("000;1;?", "0000/00/00",
// "90:00:00"), Qt-free: what it requires of a cell text, and its translation into a Qt input
// mask. Qt reads the digit letters the other way round (in Qt "9" is a required digit and "0"
// an optional one), which is why the notation is not handed to Qt as it stands.
//
// Notation: "0" a required digit, "9" an optional digit, "L"/"l" a required/optional letter,
// "A"/"a" a required/optional letter or digit, "C"/"c" a required/optional character, "\"
// makes the next character literal; anything else is a literal. An optional ";1" (literals
// kept in the text) and ";x" (the character shown for an unfilled position while editing)
// follow. In the cell text the literals are always kept and an unfilled position is a space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TEditMask {
 public:
  TEditMask() = default;
  explicit TEditMask(std::string_view notation);

  bool Empty() const { return positions_.empty(); }
  // The Qt input mask, blank character included ("999;?", "9999/99/99; ").
  const std::string& QtInputMask() const { return qtMask_; }
  // The character the editor shows for an unfilled position.
  char Blank() const { return blank_; }
  size_t Length() const { return positions_.size(); }
  bool IsLiteral(size_t position) const { return positions_[position].kind == kLiteral; }

  // Text of an editor with nothing entered: the literals, spaces elsewhere.
  std::string EmptiedText() const;
  // `text` has the mask's shape: it is empty, or has the mask's length, its literals in place
  // and at every other position a character the position takes or a space. (Whether an editor
  // then shows it unchanged is for the editor to check.)
  bool Fits(std::string_view text) const;
  // `text` fills the mask: it fits, and every required position holds a character.
  bool Fills(std::string_view text) const;

 private:
  enum Kind { kLiteral, kDigit, kLetter, kAlnum, kAny };
  struct Position {
    Kind kind;
    bool required;
    char literal;
  };
  static bool Takes(const Position& p, char c);

  std::vector<Position> positions_;
  std::string qtMask_;
  char blank_ = ' ';
};
