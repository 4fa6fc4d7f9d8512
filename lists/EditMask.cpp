/*
 * Parses a mask notation into positions, one per byte of the cell text, and builds the Qt mask in
 * the same pass so that the two stay in step. Later checks use the positions alone: Takes judges
 * one byte, Fits the shape of a text, and Fills adds the required positions on top of Fits. A mask
 * without positions accepts any text.
 */
#include "lists/EditMask.h"

#include <cctype>

namespace {

// Characters with a meaning of their own in a Qt input mask; as literals they need a "\".
constexpr std::string_view kQtSpecial = "AaNnXx90DdHhBb#><!{}[]\\;";

}  // namespace

TEditMask::TEditMask(std::string_view notation) {
  // Only the first ";" field is the mask; ";1" (literals kept) is the only form the cell
  // texts use, so the second field is read past; the third is the blank character.
  std::string_view mask = notation;
  size_t semi = std::string_view::npos;
  // A backslash takes the next character with it, so the ";" in "0\;0" does not end the mask.
  for (size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] == '\\') {
      ++i;
    } else if (notation[i] == ';') {
      semi = i;
      break;
    }
  }
  if (semi != std::string_view::npos) {
    mask = notation.substr(0, semi);
    std::string_view rest = notation.substr(semi + 1);
    size_t second = rest.find(';');
    // In "000;1;?" rest is "1;?", so the blank becomes "?"; without a third field it stays a
    // space.
    if (second != std::string_view::npos && second + 1 < rest.size()) blank_ = rest[second + 1];
  }
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    Position p{kLiteral, false, c};
    const char* qt = nullptr;
    switch (c) {
      case '0':
        p = {kDigit, true, 0}, qt = "9";
        break;
      case '9':
        p = {kDigit, false, 0}, qt = "0";
        break;
      case 'L':
        p = {kLetter, true, 0}, qt = "A";
        break;
      case 'l':
        p = {kLetter, false, 0}, qt = "a";
        break;
      case 'A':
        p = {kAlnum, true, 0}, qt = "N";
        break;
      case 'a':
        p = {kAlnum, false, 0}, qt = "n";
        break;
      case 'C':
        p = {kAny, true, 0}, qt = "X";
        break;
      case 'c':
        p = {kAny, false, 0}, qt = "x";
        break;
      case '\\':
        // A backslash that ends the mask has nothing to escape and stands for itself.
        if (i + 1 < mask.size()) p.literal = mask[++i];
        break;
      default:
        break;
    }
    positions_.push_back(p);
    if (qt) {
      qtMask_ += qt;
    } else {
      if (kQtSpecial.find(p.literal) != std::string_view::npos) qtMask_ += '\\';
      qtMask_ += p.literal;
    }
  }
  // "90:00:00" ends up as "09:99:99; " for Qt; an empty mask gets no suffix, so its Qt mask stays
  // empty.
  if (!positions_.empty()) {
    qtMask_ += ';';
    qtMask_ += blank_;
  }
}

bool TEditMask::Takes(const Position& p, char c) {
  // The ctype functions are undefined for most negative values, which a byte above 127 can give as
  // a plain char.
  unsigned char u = static_cast<unsigned char>(c);
  switch (p.kind) {
    case kDigit:
      return std::isdigit(u) != 0;
    case kLetter:
      return std::isalpha(u) != 0;
    case kAlnum:
      return std::isalnum(u) != 0;
    case kAny:
      return c != ' ';
    case kLiteral:
      return c == p.literal;
  }
  return false;
}

std::string TEditMask::EmptiedText() const {
  std::string text;
  for (const auto& p : positions_) text += p.kind == kLiteral ? p.literal : ' ';
  return text;
}

bool TEditMask::Fits(std::string_view text) const {
  if (text.empty() || positions_.empty()) return true;
  if (text.size() != positions_.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const Position& p = positions_[i];
    if (!Takes(p, text[i]) && !(p.kind != kLiteral && text[i] == ' ')) return false;
  }
  return true;
}

bool TEditMask::Fills(std::string_view text) const {
  if (positions_.empty()) return true;
  // Fits lets an empty text through, so the length is compared here first.
  if (text.size() != positions_.size() || !Fits(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (positions_[i].required && text[i] == ' ') return false;
  }
  return true;
}
