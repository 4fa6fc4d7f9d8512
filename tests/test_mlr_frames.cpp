#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "proto/Mlr.h"
#include "proto/MlrEncoder.h"
#include "types/Gpstime.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given, so a case can reuse a header and a record and swap only the
// trailer for a damaged one.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes the length from the string, not from a closing zero, so encoder output with zero bytes in
// it stays whole. Where char is signed, 0x8B is held as -117 and converts back to 0x8B modulo 256.
Bytes FromString(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Each packet as "kind@offset of the byte that completed it", error packets with their text.
std::vector<std::string> Feed(TMlrPacket& parser, const Bytes& bytes) {
  std::vector<std::string> packets;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // True comes on the byte that completes a packet, and an error counts as a packet too. Kind
    // and text are read at once, because they describe just the latest one.
    if (!parser.ParseChar(bytes[i])) continue;
    // The offset counts from the start of the whole input. Behind a 13-byte start frame, the
    // seventh byte of an end marker frame is 13 + 6 = 19.
    std::string packet = std::string(MlrKindName(parser.kind)) + "@" + std::to_string(i);
    if (parser.kind == pkERROR) packet += std::string(" ") + parser.ErrorText();
    packets.push_back(packet);
  }
  return packets;
}

// Frames written out byte by byte; each checksum is summed by hand in the comment beside it.

// "W" records frame, sequence 1, mode 1, one record: name "AB", GPS second 1, latitude
// 0x80000000, longitude 0xFFFFFFFF, altitude 123 tenths.
// Sum: header 8B+01+57+01+00+01 = 229; record 41+42+01+80+4*FF+7B = 1403; 1632 = 0x0660.
const Bytes kWptHeader = {0x8B, 0x01, 0x57, 0x01, 0x00, 0x01};
// Name in 6 bytes, GPS seconds in 4, latitude in 4, longitude in 4, altitude in 3, then one last
// byte: 22 in all. Numbers go high byte first, so 00 00 7B is 123 tenths.
const Bytes kWptRecord = {'A',  'B',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80,
                          0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x7B, 0x00};
// Must stay below the two constants it joins: objects in one file are initialised in order of
// definition, and above them it would read vectors not yet constructed.
const Bytes kWptFrame = Cat({kWptHeader, kWptRecord, {0x06, 0x60, 0x0D, 0x0A}});

// "T" end marker, sequence 5: 8B+05+54+01+46+00+00 = 299 = 0x012B.
const Bytes kTrkEndFrame = {0x8B, 0x05, 0x54, 0x01, 0x46, 0x00, 0x00, 0x01, 0x2B, 0x0D, 0x0A};

// "T" start marker, sequence 4, body 01 02 03 04: 8B+04+54+01+44+0A = 306 = 0x0132.
const Bytes kTrkStartFrame = {0x8B, 0x04, 0x54, 0x01, 0x44, 0x01, 0x02,
                              0x03, 0x04, 0x01, 0x32, 0x0D, 0x0A};

// "T" records frame, sequence 3, two records: record word 1 with the start flag (sum 2), and
// record word 2 at GPS second 0x3C (sum 62). 8B+03+54+01+00+02 = 229; 229+2+62 = 0x0125.
const Bytes kTrkRecord1 = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const Bytes kTrkRecord2 = {0x00, 0x02, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Count byte 2 announces 36 record bytes, so the records end at offsets 6 + 18 - 1 = 23 and 41,
// and the checksum follows.
const Bytes kTrkTwoFrame =
    Cat({{0x8B, 0x03, 0x54, 0x01, 0x00, 0x02}, kTrkRecord1, kTrkRecord2, {0x01, 0x25, 0x0D, 0x0A}});

// "T" records frame, sequence 2, count byte 0: 256 copies of record 1.
// 8B+02+54+01+00+00 = 226; 226 + 256*2 = 738 = 0x02E2.
const Bytes kTrk256Frame =
    Cat({{0x8B, 0x02, 0x54, 0x01, 0x00, 0x00}, Repeat(kTrkRecord1, 256), {0x02, 0xE2, 0x0D, 0x0A}});

// "W" start marker in mode 2, sequence 0: 8B+00+57+02+44 = 296 = 0x0128.
const Bytes kWptMode2Start = {0x8B, 0x00, 0x57, 0x02, 0x44, 0x00, 0x00,
                              0x00, 0x00, 0x01, 0x28, 0x0D, 0x0A};

// "W" end marker, sequence 6: 8B+06+57+01+46 = 303 = 0x012F.
const Bytes kWptEndFrame = {0x8B, 0x06, 0x57, 0x01, 0x46, 0x00, 0x00, 0x01, 0x2F, 0x0D, 0x0A};

// Expected packets of a long records frame. With first 23, step 18 and count 256 the offsets run
// 23, 41, 59 and end at 23 + 255 * 18 = 4613.
std::vector<std::string> TrackPointsAt(size_t first, size_t step, int count) {
  std::vector<std::string> packets;
  for (int i = 0; i < count; ++i)
    packets.push_back("pkTRKPOINT@" + std::to_string(first + i * step));
  return packets;
}

// One input and what a fresh parser must make of it. The packets use the text format of Feed, so
// kind, offset and error text are compared together.
struct FrameCase {
  const char* legend;
  Bytes bytes;
  std::vector<std::string> packets;
  int32_t errorCount;
  // State after the last byte: msSTART when the parser is ready for a new frame, another one when
  // the input stops inside a frame.
  int32_t finalState;
};

// Records are handed out before their checksum can be judged: a W record is complete at offset 27,
// the sum at 29. A caller that needs verified data has to wait for the checksum. The header is
// checked as it arrives, protocol at offset 2, mode at 3, content at 4, and the mode check depends
// on the protocol: 2 is accepted for W and refused for T.
const FrameCase kFrameCases[] = {
    {"W frame, one record: the packet comes with the 22nd record byte",
     kWptFrame,
     {"pkWPT@27"},
     0,
     msSTART},
    {"T records frame with count 2", kTrkTwoFrame, {"pkTRKPOINT@23", "pkTRKPOINT@41"}, 0, msSTART},
    {"count 0 stands for 256 records", kTrk256Frame, TrackPointsAt(23, 18, 256), 0, msSTART},
    {"T start and end markers",
     Cat({kTrkStartFrame, kTrkEndFrame}),
     {"pkTRKSTART@8", "pkTRKEND@19"},
     0,
     msSTART},
    {"W in mode 2 accepted; W end marker",
     Cat({kWptMode2Start, kWptEndFrame}),
     {"pkWPTSTART@8", "pkWPTEND@19"},
     0,
     msSTART},
    {"a whole transfer, sequence numbers repeated and going back: no error",
     Cat({kTrkStartFrame, kTrkTwoFrame, kTrkStartFrame, kTrkEndFrame}),
     {"pkTRKSTART@8", "pkTRKPOINT@36", "pkTRKPOINT@54", "pkTRKSTART@67", "pkTRKEND@78"},
     0,
     msSTART},
    {"wrong checksum: the record was already delivered, then the error",
     Cat({kWptHeader, kWptRecord, {0x06, 0x61, 0x0D, 0x0A}}),
     {"pkWPT@27", "pkERROR@29 Error: Invalid checksum"},
     1,
     msSTART},
    {"checksum high byte wrong",
     Cat({kWptHeader, kWptRecord, {0x07, 0x60, 0x0D, 0x0A}}),
     {"pkWPT@27", "pkERROR@29 Error: Invalid checksum"},
     1,
     msSTART},
    {"T with mode 2 refused",
     {0x8B, 0x00, 0x54, 0x02},
     {"pkERROR@3 Error: Invalid mode for protocol"},
     1,
     msSTART},
    {"W with mode 3 refused",
     {0x8B, 0x00, 0x57, 0x03},
     {"pkERROR@3 Error: Invalid mode for protocol"},
     1,
     msSTART},
    {"content 0x58",
     {0x8B, 0x00, 0x57, 0x01, 0x58},
     {"pkERROR@4 Error: Invalid content"},
     1,
     msSTART},
    {"unknown protocol",
     {0x8B, 0x00, 0x41},
     {"pkERROR@2 Error: Unknown protocol type"},
     1,
     msSTART},
    {"bytes before the first start byte are ignored",
     Cat({FromString("$GPZDA,1*00\r\n"), {0x00, 0xFF, 0x44}, kTrkEndFrame}),
     {"pkTRKEND@22"},
     0,
     msSTART},
    {"LF in place of CR, then a good frame",
     Cat({{0x8B, 0x05, 0x54, 0x01, 0x46, 0x00, 0x00, 0x01, 0x2B, 0x0A}, kTrkEndFrame}),
     {"pkTRKEND@6", "pkERROR@9 Error: Unexpected character (expected CR)", "pkTRKEND@16"},
     1,
     msSTART},
    {"CR twice in place of CR LF",
     {0x8B, 0x05, 0x54, 0x01, 0x46, 0x00, 0x00, 0x01, 0x2B, 0x0D, 0x0D},
     {"pkTRKEND@6", "pkERROR@10 Error: Unexpected character (expected LF)"},
     1,
     msSTART},
    {"after an error the rest of the frame is skipped up to the next start byte",
     Cat({{0x8B, 0x00, 0x41, 0x01, 0x46, 0x00, 0x00, 0x0D, 0x0A}, kWptFrame}),
     {"pkERROR@2 Error: Unknown protocol type", "pkWPT@36"},
     1,
     msSTART},
    {"errors are counted one by one",
     Cat({{0x8B, 0x00, 0x41}, {0x8B, 0x00, 0x54, 0x02}, {0x8B, 0x00, 0x57, 0x01, 0x58}}),
     {"pkERROR@2 Error: Unknown protocol type", "pkERROR@6 Error: Invalid mode for protocol",
      "pkERROR@11 Error: Invalid content"},
     3,
     msSTART},
    {"a frame cut short waits in the middle of its record",
     Cat({kWptHeader, {'A', 'B', 0x00}}),
     {},
     0,
     msRECORD},
    {"a frame cut after its marker waits for the checksum",
     {0x8B, 0x05, 0x54, 0x01, 0x46, 0x00, 0x00},
     {"pkTRKEND@6"},
     0,
     msSUMHI},
};

TEST(MlrFrames, PacketsErrorsAndFinalState) {
  for (const FrameCase& c : kFrameCases) {
    SCOPED_TRACE(c.legend);
    // A new parser for each case, so errorCount starts at 0 and no state is carried over from the
    // case before.
    TMlrPacket parser;
    EXPECT_EQ(Feed(parser, c.bytes), c.packets);
    EXPECT_EQ(parser.errorCount, c.errorCount);
    // Compared by name so that a failure prints msRECORD and not a bare number.
    EXPECT_STREQ(MlrStateName(parser.state), MlrStateName(c.finalState));
  }
}

TEST(MlrFrames, PacketDataHoldsTheRecordTheMarkerOrTheTextWithItsZeroByte) {
  TMlrPacket parser;
  Bytes got;
  for (uint8_t b : kWptFrame) {
    // Copied on the byte that completes the packet, since records, markers and error texts share
    // parser.data.
    if (parser.ParseChar(b)) got.assign(parser.data, parser.data + kWptRecord.size());
  }
  EXPECT_EQ(got, kWptRecord);

  for (uint8_t b : kTrkStartFrame) {
    // Five bytes: the content byte 0x44, which is 'D', and the four body bytes of the marker.
    if (parser.ParseChar(b)) got.assign(parser.data, parser.data + 5);
  }
  EXPECT_EQ(got, Bytes({'D', 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(parser.sequence, 4);

  // An error text overwrites a longer one and keeps its own end.
  std::memset(parser.data, 'x', sizeof parser.data);
  // An end marker frame with LF where CR belongs, which leaves the longer error text in the
  // buffer.
  for (uint8_t b : Bytes{0x8B, 0x05, 0x54, 0x01, 0x46, 0x00, 0x00, 0x01, 0x2B, 0x0A}) {
    parser.ParseChar(b);
  }
  // 42 is 41 characters and the closing zero. The buffer was full of 'x', so the zero has to come
  // from the parser.
  EXPECT_EQ(std::memcmp(parser.data, "Error: Unexpected character (expected CR)", 42), 0);
  for (uint8_t b : Bytes{0x8B, 0x00, 0x57, 0x01, 0x58}) parser.ParseChar(b);
  // 22 characters and the zero. At index 22 the longer text had the second 'a' of "character", so
  // a missing zero would leave that letter and fail here.
  EXPECT_EQ(std::memcmp(parser.data, "Error: Invalid content", 23), 0);
}

// A state names what the parser waits for next, so the trace has 12 entries for 11 bytes. msMARK
// comes twice because an end marker has two body bytes; the second one moves the parser on to the
// checksum.
TEST(MlrFrames, StateTraceOfAMarkerFrame) {
  TMlrPacket parser;
  std::string trace = MlrStateName(parser.state);
  for (uint8_t b : kTrkEndFrame) {
    parser.ParseChar(b);
    trace += std::string(" -> ") + MlrStateName(parser.state);
  }
  EXPECT_EQ(trace,
            "msSTART -> msSEQ -> msPROTO -> msMODE -> msCONTENT -> msMARK -> msMARK -> msSUMHI"
            " -> msSUMLO -> msCR -> msLF -> msSTART");
}

// The parser says itself what each byte was to its frame: where a frame begins, where its
// checksum held, and whether an error came in the header (a stray start byte) or later.
TEST(MlrFrames, EachByteSaysWhereItStandsInItsFrame) {
  // Takes the frame by value, so the damage stays in the copy and the shared constant can be used
  // by the next case.
  const auto with = [](Bytes frame, size_t at, uint8_t b) {
    frame[at] = b;
    return frame;
  };
  // The content byte still counts as header and the high checksum byte as body. The sum is judged
  // on the low byte, index 8 in the end marker frame: V when it holds, R when it does not. What
  // follows a refused byte is outside, hence the trailing O letters.
  const struct {
    const char* legend;
    Bytes bytes;
    const char* roles;  // O outside, B begin, H header, D body, V verified, T trailer,
                        // X refused in the header, R refused later
  } cases[] = {
      {"a marker frame", kTrkEndFrame, "BHHHHDDDVTT"},
      {"noise before it", Cat({{0x00, 0x41}, kTrkEndFrame}), "OOBHHHHDDDVTT"},
      {"a start byte before an unknown protocol", {0x8B, 0x05, 'Q', 0x41}, "BHXO"},
      {"a mode no frame has", {0x8B, 0x05, 'T', 0x07}, "BHHX"},
      {"a checksum that does not hold", with(kTrkEndFrame, 8, 0x00), "BHHHHDDDROO"},
      {"no CR after the checksum", with(kTrkEndFrame, 9, 'x'), "BHHHHDDDVRO"},
  };
  for (const auto& c : cases) {
    TMlrPacket parser;
    std::string roles;
    for (uint8_t b : c.bytes) {
      parser.ParseChar(b);
      // Uses lastByte as an index, from 0 for outside to 7 for refused later. If the enumerators
      // are reordered, this string has to follow.
      roles += "OBHDVTXR"[parser.lastByte];
    }
    EXPECT_EQ(roles, c.roles) << c.legend;
  }
}

// ---- Decoders --------------------------------------------------------------------------------

struct TrackCase {
  const char* legend;
  // 18 bytes: record word in 0-1, GPS seconds in 2-5, latitude in 6-9, longitude in 10-13,
  // altitude in 14-16, flag in 17.
  Bytes record;
  int32_t recordWord;
  int32_t time;
  double latitude;
  double longitude;
  double altitude;
  // 1 for the byte 01; the cases with 02 and FF decode to 0.
  uint8_t startFlag;
};

// The 32-bit range covers the full circle, so units wrap just as longitude does. 0x3C000000 is
// 60/128 of 180, or 84.375 degrees.
constexpr double kUnit = 8.381903171539307e-08;  // 180 / 2^31 degree

// Angles above 0x80000000 read as negative, while 0x80000000 itself reads +180. Time is GPS
// seconds plus 315964800 in signed 32 bits: 0x6D2AC27F gives 2147483647, and one second more gives
// the smallest value.
const TrackCase kTrackCases[] = {
    {"zeros: the GPS epoch at 0/0",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0,
     315964800,
     0.0,
     0.0,
     0.0,
     0},
    {"FF FF FF FF is one unit south and west of 0",
     {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
     0,
     315964800,
     -kUnit,
     -kUnit,
     0.0,
     0},
    {"80000000 is +180, 7FFFFFFF one unit below it",
     {0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
     0,
     315964800,
     180.0,
     180.0 - kUnit,
     0.0,
     0},
    {"80000001 is one unit east of -180",
     {0, 0, 0, 0, 0, 0, 0x3C, 0, 0, 0, 0x80, 0, 0, 0x01, 0, 0, 0, 0},
     0,
     315964800,
     84.375,
     -180.0 + kUnit,
     0.0,
     0},
    {"record word, 24-bit altitude, start flag 01",
     {0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x7B, 0x01},
     0xABCD,
     315964800,
     0.0,
     0.0,
     12.3,
     1},
    {"highest altitude; a flag of 02 is no start flag",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x02},
     0,
     315964800,
     0.0,
     0.0,
     1677721.5,
     0},
    {"the last second before the time scale wraps",
     {0, 0, 0x6D, 0x2A, 0xC2, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
     0,
     2147483647,
     0.0,
     0.0,
     0.0,
     0},
    {"one second later it wraps in 32 bits",
     {0, 0, 0x6D, 0x2A, 0xC2, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0,
     -2147483647 - 1,
     0.0,
     0.0,
     0.0,
     0},
    {"GPS seconds FFFFFFFF wrap to one second before the GPS epoch",
     {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0,
     315964799,
     0.0,
     0.0,
     0.0,
     0},
};

TEST(MlrDecode, TrackPoint) {
  for (const TrackCase& c : kTrackCases) {
    SCOPED_TRACE(c.legend);
    // The copy takes whatever length the table has while the decoder expects a full record, so a
    // miscounted row stops the test here.
    ASSERT_EQ(c.record.size(), 18u);
    TMlrPacket parser;
    std::copy(c.record.begin(), c.record.end(), parser.data);
    const MlrTrackPoint& p = parser.DecodeTrackPoint();
    // The result refers to the parser's own member. To keep a point, copy it before the next
    // decode.
    EXPECT_EQ(&p, &parser.trackPoint);
    EXPECT_EQ(p.recordWord, c.recordWord);
    EXPECT_EQ(p.time, c.time);
    EXPECT_DOUBLE_EQ(p.latitude, c.latitude);
    EXPECT_DOUBLE_EQ(p.longitude, c.longitude);
    EXPECT_DOUBLE_EQ(p.altitude, c.altitude);
    EXPECT_EQ(p.startFlag, c.startFlag);
  }
}

struct WayCase {
  const char* legend;
  Bytes record;
  std::string name;
  int32_t time;
  double latitude;
  double longitude;
  double altitude;
};

// Altitude sits in bytes 18 to 20: 00 01 00 is 256 tenths, or 25.6. The FF behind it must not leak
// into that value.
const WayCase kWayCases[] = {
    {"six characters taken whole, the time field right behind them",
     {'S', 'T', 'A', 'R',  'T', '1', 0x00, 0x00, 0x00, 0x3C, 0x3C,
      0,   0,   0,   0x80, 0,   0,   0,    0,    0x01, 0x00, 0xFF},
     "START1",
     315964860,
     84.375,
     180.0,
     25.6},
    {"two letters and four zero bytes",
     {'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
     "AB",
     315964800,
     -kUnit,
     0.0,
     0.0},
    {"the first zero ends the name",
     {'A', 0, 'C', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     "A",
     315964800,
     0.0,
     0.0,
     0.0},
    {"empty name",
     {0, 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     "",
     315964800,
     0.0,
     0.0,
     0.0},
};

TEST(MlrDecode, WayPoint) {
  // One parser serves all cases, and the names get shorter, from START1 to AB, A and empty, so
  // letters left over from an earlier decode would show.
  TMlrPacket parser;
  EXPECT_EQ(parser.wayPoint.name, "");
  for (const WayCase& c : kWayCases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(c.record.size(), 22u);
    std::copy(c.record.begin(), c.record.end(), parser.data);
    const MlrWayPoint& p = parser.DecodeWayPoint();
    EXPECT_EQ(&p, &parser.wayPoint);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.time, c.time);
    EXPECT_DOUBLE_EQ(p.latitude, c.latitude);
    EXPECT_DOUBLE_EQ(p.longitude, c.longitude);
    EXPECT_DOUBLE_EQ(p.altitude, c.altitude);
  }
}

// ---- Encoder ---------------------------------------------------------------------------------

TEST(MlrEncoder, MatchesHandWrittenFrames) {
  // These values mirror kWptRecord: 180.0 becomes 0x80000000, -kUnit becomes 0xFFFFFFFF and 12.3
  // becomes 123 = 0x7B.
  MlrWayPoint ab;
  ab.name = "AB";
  ab.time = GpsEpoch + 1;
  ab.latitude = 180.0;
  ab.longitude = -kUnit;
  ab.altitude = 12.3;
  // No count is passed, yet the frame must carry 1 here and 2 in the track frame below.
  EXPECT_EQ(FromString(EncodeRecordsFrame(1, 'W', 1, EncodeWayRecord(ab))), kWptFrame);
  EXPECT_EQ(FromString(EncodeEndFrame(5, 'T', 1)), kTrkEndFrame);
  EXPECT_EQ(FromString(EncodeStartFrame(4, 'T', 1, "\x01\x02\x03\x04")), kTrkStartFrame);
  // Without a body argument the marker goes out with four zero bytes.
  EXPECT_EQ(FromString(EncodeStartFrame(0, 'W', 2)), kWptMode2Start);

  // Position and altitude are left unset and the expected frame has zeros there, so a new point
  // has to start at zero.
  MlrTrackPoint first;
  first.recordWord = 1;
  first.time = GpsEpoch;
  first.startFlag = 1;
  MlrTrackPoint second;
  second.recordWord = 2;
  second.time = GpsEpoch + 60;
  EXPECT_EQ(FromString(EncodeRecordsFrame(3, 'T', 1,
                                          EncodeTrackRecord(first) + EncodeTrackRecord(second))),
            kTrkTwoFrame);
  std::string records;
  for (int i = 0; i < 256; ++i) records += EncodeTrackRecord(first);
  // 256 does not fit the count byte and goes out as 0, which the parser reads as 256 records.
  EXPECT_EQ(FromString(EncodeRecordsFrame(2, 'T', 1, records, 256)), kTrk256Frame);
}

TEST(MlrEncoder, FieldRoundingAndLimits) {
  // Degrees round to the nearest unit, so -0.4 units give 0 and 0.6 give 1. Whole turns drop out:
  // 540 is 180 + 360 and encodes like 180, as does -180.
  struct {
    double degrees;
    uint32_t units;
  } const angles[] = {
      {0.0, 0x00000000},    {180.0, 0x80000000},         {-180.0, 0x80000000},
      {-kUnit, 0xFFFFFFFF}, {-0.4 * kUnit, 0x00000000},  {0.6 * kUnit, 0x00000001},
      {84.375, 0x3C000000}, {180.0 - kUnit, 0x7FFFFFFF}, {-180.0 + kUnit, 0x80000001},
      {540.0, 0x80000000},
  };
  for (const auto& a : angles) EXPECT_EQ(MlrDegreesToUnits(a.degrees), a.units) << a.degrees;

  // Rounded to the nearest tenth and held within 24 bits: 12.35 gives 124, a negative height gives
  // 0, and 1e9 stops at 0xFFFFFF.
  struct {
    double metres;
    uint32_t tenths;
  } const altitudes[] = {
      {0.0, 0}, {12.34, 123}, {12.35, 124}, {-5.0, 0}, {1677721.5, 0xFFFFFF}, {1e9, 0xFFFFFF},
  };
  for (const auto& a : altitudes) EXPECT_EQ(MlrAltitudeToTenths(a.metres), a.tenths) << a.metres;

  EXPECT_EQ(MlrTimeToGps(GpsEpoch), 0u);
  EXPECT_EQ(MlrTimeToGps(GpsEpoch - 1), 0xFFFFFFFFu);
  // The subtraction wraps in 32 bits: 0x80000000 - 0x12D53D80 = 0x6D2AC280. The smallest value is
  // written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(MlrTimeToGps(-2147483647 - 1), 0x6D2AC280u);

  MlrWayPoint longName;
  longName.name = "ABCDEFGH";
  // Makes the four time bytes zero, so the bytes right behind the name are known.
  longName.time = GpsEpoch;
  // The name is cut to six characters. The explicit length 10 keeps the zeros, which would
  // otherwise end the literal.
  EXPECT_EQ(EncodeWayRecord(longName).substr(0, 10), std::string("ABCDEF\0\0\0\0", 10));
}

TEST(MlrEncoder, RoundTripThroughTheParser) {
  struct {
    int32_t time;
    double latitude;
    double longitude;
    double altitude;
  } const points[] = {
      {GpsEpoch, 0.0, 0.0, 0.0},
      {1700000000, 46.123456789, -121.987654321, 1234.5},
      {-2147483647 - 1, -89.99999, 179.99999999, 0.1},
      {2147483647, 90.0, -180.0, 1677721.5},
      {315964799, -1e-9, 1e-9, 8848.86},
  };
  std::string trackRecords;
  std::string wayRecords;
  for (const auto& p : points) {
    MlrTrackPoint t;
    t.time = p.time;
    t.latitude = p.latitude;
    t.longitude = p.longitude;
    t.altitude = p.altitude;
    // Reads back as 65535; a decoder that sign-extended the word would return -1.
    t.recordWord = 0xFFFF;
    t.startFlag = 1;
    trackRecords += EncodeTrackRecord(t);
    MlrWayPoint w;
    // Copies just the shared MlrPoint part, so both records carry the same time and position.
    static_cast<MlrPoint&>(w) = t;
    w.name = "WP";
    wayRecords += EncodeWayRecord(w);
  }
  const std::string transfer =
      EncodeRecordsFrame(9, 'T', 1, trackRecords) + EncodeRecordsFrame(10, 'W', 2, wayRecords);
  TMlrPacket parser;
  size_t track = 0;
  size_t way = 0;
  const auto expectNear = [](const MlrPoint& got, const auto& want) {
    EXPECT_EQ(got.time, want.time);
    // -180 comes back as +180: the same meridian.
    const double longitude = want.longitude == -180.0 ? 180.0 : want.longitude;
    // Rounding moves an angle by at most half a unit, so one unit leaves room for floating-point
    // error.
    EXPECT_NEAR(got.latitude, want.latitude, kUnit);
    EXPECT_NEAR(got.longitude, longitude, kUnit);
    // Half of a tenth is the largest rounding step: 8848.86 comes back as 8848.9.
    EXPECT_NEAR(got.altitude, want.altitude, 0.05 + 1e-9);
  };
  for (unsigned char b : transfer) {
    if (!parser.ParseChar(b)) continue;
    // Stops at the first error, since the counters below pair packets with points by order alone.
    ASSERT_NE(parser.kind, pkERROR) << parser.ErrorText();
    if (parser.kind == pkTRKPOINT) {
      SCOPED_TRACE("track point " + std::to_string(track));
      const MlrTrackPoint& t = parser.DecodeTrackPoint();
      expectNear(t, points[track++]);
      EXPECT_EQ(t.recordWord, 0xFFFF);
      EXPECT_EQ(t.startFlag, 1);
    } else if (parser.kind == pkWPT) {
      SCOPED_TRACE("pilot event " + std::to_string(way));
      const MlrWayPoint& w = parser.DecodeWayPoint();
      expectNear(w, points[way++]);
      EXPECT_EQ(w.name, "WP");
    }
  }
  // Without these counts a parser that reported nothing would pass the loop.
  EXPECT_EQ(track, std::size(points));
  EXPECT_EQ(way, std::size(points));
  EXPECT_EQ(parser.errorCount, 0);
  EXPECT_EQ(parser.state, msSTART);
}

}  // namespace
