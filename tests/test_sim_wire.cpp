// What the simulated logger understands and what a receiver at the wrong speed gets.
#include <gtest/gtest.h>

// The simulator's library exists only where the simulator is built.
#if !defined(TARVELO_SIM_PATH)
TEST(Sim, NotBuilt) {
  GTEST_SKIP() << "the simulator is not built on this platform";
}
#else

#include <string>

#include "proto/Mlr.h"
#include "sim/SimWire.h"

namespace {

// Each line is classified on its own. The checksum is the sum of the bytes from '$' through the
// last comma, as four upper-case hex digits: "$PMLR,06,00," adds up to 681, which is 02A9. The
// rejected PMLR lines with a wrong length or payload carry a correct sum, so it is the length
// check that must catch them.
TEST(SimCommands, Classify) {
  const struct {
    const char* legend;
    std::string line;
    TSimCommand want;
  } cases[] = {
      {"identification", "$PMLR,26,01,01,0339", scIDREQ},
      {"track", "$PMLR,24,02,0101,0399", scTRKREQ},
      {"pilot events", "$PMLR,24,02,0201,039A", scWPTREQ},
      {"cancel", "$PMLR,06,00,02A9", scCANCEL},
      {"defined, never sent", "$PMLR,0E,01,01,0346", scOTHER},
      {"other payload of 24", "$PMLR,24,02,0200,0399", scOTHER},
      {"checksum off by one", "$PMLR,26,01,01,033A", scINVALID},
      {"lower-case checksum", "$PMLR,24,02,0201,039a", scINVALID},
      {"checksum of three digits", "$PMLR,06,00,2A9", scINVALID},
      {"length disagrees with payload", "$PMLR,24,01,0201,0399", scINVALID},
      {"payload with no length", "$PMLR,06,00,01,0336", scINVALID},
      {"NMEA checksum instead", "$PMLR,06,00*05", scINVALID},
      {"other talker", "$GPZDA,26,01,01,0339", scINVALID},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyCommand(c.line), c.want) << c.legend;
}

// ClassifyCommand takes a line without its line ending, so the last two characters of each table
// entry are cut first. A result of scOTHER passes too.
TEST(SimCommands, EveryCommandOfTheTableIsWellFormed) {
  for (std::string_view text : MlrCommands) {
    EXPECT_NE(ClassifyCommand(text.substr(0, text.size() - 2)), scINVALID) << text;
  }
}

// Bytes before a '$' are dropped, and a new '$' discards what was gathered so far. After an
// overlong line the reader must still pick up the next one.
TEST(SimCommands, ReaderCutsLines) {
  const struct {
    const char* legend;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"two lines with noise", "xx$A,1\r\nzz$B\r\n", {"$A,1", "$B"}},
      {"a dollar restarts", "$PM$PMLR,06\r\n", {"$PMLR,06"}},
      {"CR without LF", "$A\r$B\r\n", {"$B"}},
      {"too long", "$" + std::string(TSimCommandReader::kMaxLine, 'x') + "\r\n$C\r\n", {"$C"}},
  };
  for (const auto& c : cases) {
    TSimCommandReader r;
    std::vector<std::string> got;
    for (unsigned char b : c.bytes)
      if (r.ParseChar(b)) got.emplace_back(r.Line());
    EXPECT_EQ(got, c.lines) << c.legend;
  }
}

// Heard at a lower speed, the bytes shrink with the ratio: 8000 * 4800 / 38400 = 1000. Heard at a
// higher speed, their number stays the same.
TEST(SimGarbler, NothingSurvivesTheWrongSpeed) {
  const struct {
    const char* legend;
    int tx, rx;
    size_t in, out;
  } cases[] = {
      {"binary heard at 4800", kBinaryBitsPerSecond, kSentenceBitsPerSecond, 8000, 1000},
      {"sentences heard at 38400", kSentenceBitsPerSecond, kBinaryBitsPerSecond, 1000, 1000},
      {"sentences heard at 9600", kSentenceBitsPerSecond, 9600, 1000, 1000},
  };
  // Every byte value, many times over: '$', CR, LF and the frame start byte among them.
  std::string in;
  // 7 shares no factor with 256, so every 256 steps visit each byte value once; even the 1000-byte
  // cases hold three full rounds.
  for (int i = 0; i < 8000; ++i) in += static_cast<char>(i * 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TSimGarbler g;
    std::string out;
    g.Garble(std::string_view(in).substr(0, c.in), c.tx, c.rx, out);
    EXPECT_EQ(out.size(), c.out);
    for (unsigned char b : out) {
      ASSERT_GE(b, 0x80);  // so never '$', CR or LF
      // 0x8B is itself above 0x80, so the range check before it cannot rule it out.
      ASSERT_NE(b, 0x8B);
    }
  }
}

TEST(SimSentences, ChecksumsAndFields) {
  // Hand-worked: XOR of "GPZDA,000000.00,06,01,1980,00,00" is 0x61.
  EXPECT_EQ(ZdaSentence(315964800), "$GPZDA,000000.00,06,01,1980,00,00*61\r\n");
  TSimIdent id;
  id.serial = "A1";
  id.type1 = "T1";
  id.type2 = "T2";
  id.firmware = "F";
  // The serial goes between R1 and the firmware, and type2 comes last. The match ends at '*', so
  // the checksum digits are not compared.
  const std::string s = IdentSentence(id);
  EXPECT_TRUE(s.starts_with("$PMLR,IDGPS,MLR,T1,R1,A1,F,T2*")) << s;
}

}  // namespace

#endif
