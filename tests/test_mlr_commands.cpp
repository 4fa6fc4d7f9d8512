#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "proto/Mlr.h"

namespace {

// Each entry as the logger expects it: code and payload bytes, and the text it must have.
struct CommandCase {
  int index;
  uint8_t code;
  std::string payload;
  const char* text;
};

const CommandCase kCommands[] = {
    {0, 0x0E, "\x01", "$PMLR,0E,01,01,0346\r\n"},
    {cmIDREQ, 0x26, "\x01", "$PMLR,26,01,01,0339\r\n"},
    {2, 0x24, std::string("\x01\x00", 2), "$PMLR,24,02,0100,0398\r\n"},
    {cmTRKREQ, 0x24, "\x01\x01", "$PMLR,24,02,0101,0399\r\n"},
    {4, 0x24, std::string("\x03\x00", 2), "$PMLR,24,02,0300,039A\r\n"},
    {5, 0x24, "\x03\x01", "$PMLR,24,02,0301,039B\r\n"},
    {6, 0x24, std::string("\x02\x00", 2), "$PMLR,24,02,0200,0399\r\n"},
    {cmWPTREQ, 0x24, "\x02\x01", "$PMLR,24,02,0201,039A\r\n"},
    {cmCANCEL, 0x06, "", "$PMLR,06,00,02A9\r\n"},
};

TEST(MlrCommands, NamedEntries) {
  EXPECT_EQ(cmIDREQ, 1);
  EXPECT_EQ(cmTRKREQ, 3);
  EXPECT_EQ(cmWPTREQ, 7);
  EXPECT_EQ(cmCANCEL, 8);
  ASSERT_EQ(MlrCommands.size(), std::size(kCommands));
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(MlrCommands[static_cast<size_t>(c.index)], c.text);
  }
}

// The rule, worked out here on its own: the sum of the character codes from "$" through the
// comma before the checksum, as four upper-case hex digits, then CR LF.
TEST(MlrCommands, EveryChecksumFollowsTheRule) {
  for (size_t i = 0; i < MlrCommands.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string_view text = MlrCommands[i];
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text.substr(0, 6), "$PMLR,");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const size_t sumAt = text.size() - 6;
    ASSERT_EQ(text[sumAt - 1], ',');
    unsigned sum = 0;
    for (size_t k = 0; k < sumAt; ++k) sum += static_cast<unsigned char>(text[k]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", sum % 65536);
    EXPECT_EQ(text.substr(sumAt, 4), hex);
    EXPECT_EQ(MlrCommandChecksum(text.substr(0, sumAt)), sum % 65536);
  }
}

TEST(MlrCommands, BuiltFromCodeAndPayload) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(BuildMlrCommand(c.code, c.payload), c.text);
  }
  // Upper-case hex for every byte, the checksum included.
  EXPECT_EQ(BuildMlrCommand(0xAB, "\xCD"), "$PMLR,AB,01,CD,037A\r\n");
}

TEST(MlrCommands, ChecksumWrapsAt65536) {
  EXPECT_EQ(MlrCommandChecksum(std::string(258, '\xFF')), 254);  // 258 * 255 = 65790
  EXPECT_EQ(MlrCommandChecksum(""), 0);
}

}  // namespace
