// The two trimmings of the tree: of blanks and control characters (texts of loggers, lists and
// other programs' files) and of blanks and tabs alone (what the official types).
#include <gtest/gtest.h>

#include <string>

#include "types/Trim.h"

namespace {

TEST(Trim, ControlsAndBlanks) {
  using namespace std::string_literals;
  struct Case {
    const char* legend;
    std::string text;
    std::string controls;  // TrimControls
    std::string blanks;    // TrimBlanks
  };
  const Case cases[] = {
      {"nothing", "", "", ""},
      {"blanks only", " \t  ", "", ""},
      {"blanks and tabs around, inner ones kept", " \tA  B\t ", "A  B", "A  B"},
      {"line ends and other controls around",
       "\r\n\x01"
       "042\x1F\r\n",
       "042",
       "\r\n\x01"
       "042\x1F\r\n"},
      {"a zero byte before", "\0 x"s, "x", "\0 x"s},
      {"DEL is no control of these",
       "\x7F"
       "A\x7F",
       "\x7F"
       "A\x7F",
       "\x7F"
       "A\x7F"},
      {"Latin-1 letters are kept, however a char is signed", " \xE9t\xE9\xA0 ", "\xE9t\xE9\xA0",
       "\xE9t\xE9\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(TrimControls(c.text), c.controls);
    EXPECT_EQ(TrimControls(std::string_view(c.text)), c.controls);
    EXPECT_EQ(TrimBlanks(c.text), c.blanks);
  }
}

}  // namespace
