// The base letters of accented names: what the saved file names and every comparison of names
// rest on. Each case gives the bytes as a list would hold them (UTF-8, or Latin-1 from a
// Western code page) and what the official would type without the marks.
#include <gtest/gtest.h>

#include "types/BaseLetters.h"

TEST(BaseLetters, NamesOfManyLanguages) {
  struct Case {
    const char* legend;
    std::string text, expected;
  };
  const Case cases[] = {
      {"ASCII stays", "Geoff Robertson", "Geoff Robertson"},
      {"Spanish, UTF-8",
       "N\xC3\xBA\xC3\xB1"
       "ez",
       "Nunez"},
      {"Spanish, Latin-1",
       "N\xFA\xF1"
       "ez",
       "Nunez"},
      {"Polish (Extended-A)", "\xC5\x81ucja \xC5\xBB\xC3\xB3\xC5\x82kiewska", "Lucja Zolkiewska"},
      {"Croatian, Czech, Slovak",
       "Kova\xC4\x8D \xC4\x90uro \xC5\xBDi\xC5\xBE"
       "ek \xC4\xBD",
       "Kovac Duro Zizek L"},
      {"Nordic and German",
       "\xC3\x98ye \xC3\x86sir Stra\xC3\x9F"
       "e",
       "Oye AEsir Strasse"},
      {"Romanian comma below (Extended-B)",
       "\xC8\x98tefan \xC8\x9B"
       "ar\xC4\x83",
       "Stefan tara"},
      {"Turkish dotless and dotted i", "\xC4\xB0lker Y\xC4\xB1ld\xC4\xB1z", "Ilker Yildiz"},
      {"Vietnamese horn letters", "Ng\xC6\xB0\xC6\xA1i", "Nguoi"},
      {"letters without base letters are kept", "\xCE\xA9 \xE2\x82\xAC", "\xCE\xA9 \xE2\x82\xAC"},
      {"signs of Latin-1 are kept, converted to UTF-8",
       "2\xD7"
       "3",
       "2\xC3\x97"
       "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(BaseLetters(c.text), c.expected);
  }
}

TEST(BaseLetters, TheBytesAreReadAsUtf8OnlyWhenTheyAreUtf8) {
  // "é" in UTF-8 is one character; the same two bytes broken (a lone lead byte) are Latin-1.
  EXPECT_EQ(TextCharacters("\xC3\xA9"), std::u32string{U'\u00E9'});
  EXPECT_EQ(TextCharacters("\xC3"), std::u32string{U'\u00C3'});
  EXPECT_EQ(TextCharacters("\xF0\x9F\x98\x80"
                           "a"),
            (std::u32string{U'\U0001F600', U'a'}));
  EXPECT_EQ(Utf8Bytes(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8Bytes(0x1F600), "\xF0\x9F\x98\x80");
}
