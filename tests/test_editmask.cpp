/*
 * Runs TEditMask over two tables of masks. The first compares what a mask turns into: its Qt
 * notation, the text of an emptied field and the blank character. The second holds texts against a
 * mask, where Fits allows places left blank and Fills wants the required ones typed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/EditMask.h"

TEST(EditMask, TranslatesIntoQtNotation) {
  struct Case {
    const char* notation;
    const char* qt;
    // Blank places are spaces here even when the mask names another blank: "000;1;?" gives three
    // spaces, though Blank() is '?'.
    const char* emptied;
  } cases[] = {
      {"000;1;?", "999;?", "   "},
      {"00", "99; ", "  "},
      {"0000/00/00", "9999/99/99; ", "    /  /  "},
      {"90:00:00", "09:99:99; ", "  :  :  "},
      {"", "", ""},
      {"LlAaCc", "AaNnXx; ", "      "},
      {"\\0(9)", "\\0(0); ", "0( )"},  // an escaped digit letter stays a literal
  };
  for (const auto& c : cases) {
    TEditMask mask(c.notation);
    EXPECT_EQ(mask.QtInputMask(), c.qt) << c.notation;
    EXPECT_EQ(mask.EmptiedText(), c.emptied) << c.notation;
  }
  EXPECT_EQ(TEditMask("000;1;?").Blank(), '?');
  EXPECT_EQ(TEditMask("00").Blank(), ' ');
}

TEST(EditMask, FitsAndFills) {
  struct Case {
    const char* mask;
    const char* text;
    bool fits;
    // In each row a text that fills also fits, but not the reverse: "2004/  /  " has its
    // separators in place and fits, yet lacks month and day.
    bool fills;
  } cases[] = {
      {"90:00:00", "10:00:00", true, true},
      {"90:00:00", " 9:30:00", true, true},  // the first hour digit may stay blank
      {"90:00:00", "9:30:00", false, false},
      {"90:00:00", "1 :30:00", true, false},
      {"90:00:00", "  :  :  ", true, false},
      {"90:00:00", "", true, false},
      {"90:00:00", "10-00-00", false, false},
      {"90:00:00", "1a:00:00", false, false},
      {"0000/00/00", "2004/07/15", true, true},
      {"0000/00/00", "2004/  /  ", true, false},
      {"0000/00/00", "15.07.2004", false, false},
      {"00", "5", false, false},
      {"00", "05", true, true},
      {"000;1;?", "012", true, true},
      {"000;1;?", "12 ", true, false},
      {"000;1;?", "1234", false, false},
      {"", "any\xE9 text", true, true},
  };
  for (const auto& c : cases) {
    TEditMask mask(c.mask);
    EXPECT_EQ(mask.Fits(c.text), c.fits) << c.mask << " \"" << c.text << '"';
    EXPECT_EQ(mask.Fills(c.text), c.fills) << c.mask << " \"" << c.text << '"';
  }
}
