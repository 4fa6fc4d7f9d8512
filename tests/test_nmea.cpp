#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "proto/Nmea.h"

// Every allocation of the program goes through here, so a test can tell whether the framer
// allocated while it ran.
namespace {
std::atomic<long> allocations{0};
}  // namespace

// GCC pairs the library's operator new with the free() seen here once both are inlined, and
// warns, though the two replacements below do match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

struct Feed {
  int accepted = 0;           // bytes on which ParseChar returned true
  bool lastAccepted = false;  // whether the final byte was one of them
};

Feed FeedAll(TNmeaPacket& p, const std::string& bytes) {
  Feed r;
  for (unsigned char b : bytes) {
    r.lastAccepted = p.ParseChar(b);
    r.accepted += r.lastAccepted;
  }
  return r;
}

struct FramingCase {
  const char* legend;
  std::string input;
  int accepted;
  bool lastAccepted;
  int state;
  std::string sentence;
  std::string identifier;
  std::vector<std::string> fields;
};

const FramingCase kFraming[] = {
    {"time sentence with correct upper-case checksum",
     "$GPZDA,1,2*4B\r\n",
     1,
     true,
     nsDONE,
     "$GPZDA,1,2*4B",
     "GPZDA",
     {"1", "2"}},
    {"noise before the sentence is dropped",
     "x\r\n*,\n$GPZDA,1,2*4B\r\n",
     1,
     true,
     nsDONE,
     "$GPZDA,1,2*4B",
     "GPZDA",
     {"1", "2"}},
    {"no checksum at all is accepted", "$A,1\r\n", 1, true, nsDONE, "$A,1", "A", {"1"}},
    {"wrong checksum", "$GPZDA,1,2*4C\r\n", 0, false, nsIDLE, "$GPZDA,1,2*4C", "GPZDA", {"1", "2"}},
    {"wrong checksum: rejected on the CR",
     "$GPZDA,1,2*4C\r",
     0,
     false,
     nsERROR,
     "$GPZDA,1,2*4C",
     "GPZDA",
     {"1", "2"}},
    {"XOR 0x0A written 0A", "$A,g*0A\r\n", 1, true, nsDONE, "$A,g*0A", "A", {"g"}},
    {"XOR 0x0A written 0a reads 0x2A", "$A,g*0a\r", 0, false, nsERROR, "$A,g*0a", "A", {"g"}},
    {"XOR 0x2A written 0a", "$A,G*0a\r\n", 1, true, nsDONE, "$A,G*0a", "A", {"G"}},
    {"three digits: the first is shifted out",
     "$A,g*F0A\r\n",
     1,
     true,
     nsDONE,
     "$A,g*F0A",
     "A",
     {"g"}},
    {"many digits: only the last two count",
     "$A,1*00015C\r\n",
     1,
     true,
     nsDONE,
     "$A,1*00015C",
     "A",
     {"1"}},
    {"star without digits compares with 0", "$A,A*\r", 0, false, nsERROR, "$A,A*", "A", {"A"}},
    {"trailing comma gives an empty last field",
     "$A,1,*70\r\n",
     1,
     true,
     nsDONE,
     "$A,1,*70",
     "A",
     {"1", ""}},
    {"two commas give an empty field between",
     "$A,,1*70\r\n",
     1,
     true,
     nsDONE,
     "$A,,1*70",
     "A",
     {"", "1"}},
    {"empty identifier", "$,1\r\n", 1, true, nsDONE, "$,1", "", {"1"}},
    {"dollar and LF inside a field are field characters",
     "$A,x$y\nz\r\n",
     1,
     true,
     nsDONE,
     "$A,x$y\nz",
     "A",
     {"x$y\nz"}},
    {"no comma: CR, LF and the next sentence join the identifier",
     "$GPZDA\r\n$GP",
     0,
     false,
     nsIDENT,
     "$GPZDA\r\n$GP",
     "GPZDA\r\n$GP",
     {}},
    {"no comma until later: one sentence with a long identifier",
     "$GPZDA\r\n$GP,1\r\n",
     1,
     true,
     nsDONE,
     "$GPZDA\r\n$GP,1",
     "GPZDA\r\n$GP",
     {"1"}},
    {"star in the identifier is part of it", "$A*1,2\r\n", 1, true, nsDONE, "$A*1,2", "A*1", {"2"}},
    {"CR then other byte", "$A,1\rX", 0, false, nsERROR, "$A,1", "A", {"1"}},
    {"CR then dollar: the dollar is lost with the sentence",
     "$A,1\r$B,2\r\n",
     0,
     false,
     nsIDLE,
     "$A,1",
     "A",
     {"1"}},
    {"bytes after an accepted sentence leave it readable",
     "$A,1\r\nxyz",
     1,
     false,
     nsIDLE,
     "$A,1",
     "A",
     {"1"}},
    {"the next dollar clears the record", "$A,1,2\r\n$B", 1, false, nsIDENT, "$B", "B", {}},
    {"dollar after a rejected sentence starts the next",
     "$A,1*00\r$B,2\r\n",
     1,
     true,
     nsDONE,
     "$B,2",
     "B",
     {"2"}},
    {"two sentences back to back",
     "$A,1\r\n$GPZDA,1,2*4B\r\n",
     2,
     true,
     nsDONE,
     "$GPZDA,1,2*4B",
     "GPZDA",
     {"1", "2"}},
};

TEST(NmeaFraming, Table) {
  for (const FramingCase& c : kFraming) {
    SCOPED_TRACE(c.legend);
    TNmeaPacket p;
    const Feed r = FeedAll(p, c.input);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.lastAccepted, c.lastAccepted);
    EXPECT_EQ(p.state, c.state);
    EXPECT_EQ(p.sentence, c.sentence);
    EXPECT_EQ(p.identifier, c.identifier);
    EXPECT_EQ(p.fields, c.fields);
    EXPECT_EQ(p.fieldCount, static_cast<int32_t>(c.fields.size()));
  }
}

TEST(NmeaFraming, ChecksumIsTheXorBetweenDollarAndStar) {
  TNmeaPacket p;
  FeedAll(p, "$GPZDA,1,2*00\r");
  EXPECT_EQ(p.checksum, 0x4B);
  EXPECT_EQ(p.receivedChecksum, 0x00);
  EXPECT_EQ(p.state, nsERROR);
}

TEST(NmeaFraming, FieldReadsEmptyOutsideTheFields) {
  TNmeaPacket p;
  EXPECT_EQ(p.Field(0), "");
  FeedAll(p, "$PMLR,IDGPS,,TYPE\r\n");
  EXPECT_EQ(p.Field(0), "IDGPS");
  EXPECT_EQ(p.Field(1), "");
  EXPECT_EQ(p.Field(2), "TYPE");
  EXPECT_EQ(p.Field(3), "");
  EXPECT_EQ(p.Field(-1), "");
  FeedAll(p, "$B");  // a new sentence clears the old fields
  EXPECT_EQ(p.Field(0), "");
}

// The byte on which the state becomes nsERROR is the one that would make the sentence one byte
// too long; the framer then ignores everything up to the next "$".
struct BoundCase {
  const char* legend;
  std::string head;  // then filler up to the limit
  char filler;
  int overflowState;  // state just before the byte too many
};

const BoundCase kBound[] = {
    {"identifier without comma", "$", 'I', nsIDENT},
    {"fields", "$A,", 'f', nsFIELDS},
    {"fields made of commas", "$A", ',', nsFIELDS},
    {"checksum digits", "$AA,,*", '0', nsSUM},  // the XOR of "AA,," is 0
};

TEST(NmeaFraming, LongestSentenceAndOneByteMore) {
  for (const BoundCase& c : kBound) {
    SCOPED_TRACE(c.legend);
    std::string text = c.head;
    text.resize(TNmeaPacket::kMaxSentence, c.filler);

    TNmeaPacket p;
    FeedAll(p, text);
    EXPECT_EQ(p.state, c.overflowState);
    EXPECT_EQ(p.sentence, text);

    // At the limit the sentence can still end normally.
    TNmeaPacket q = p;
    EXPECT_EQ(FeedAll(q, "\r\n").lastAccepted, c.overflowState != nsIDENT);

    EXPECT_FALSE(p.ParseChar('$'));  // one byte too many, consumed even though it is "$"
    EXPECT_EQ(p.state, nsERROR);
    EXPECT_EQ(p.sentence, text);
    EXPECT_LE(p.identifier.size(), TNmeaPacket::kMaxSentence);

    const Feed r = FeedAll(p, std::string(10000, c.filler) + "\r\n,*\r\n$GPZDA,1,2*4B\r\n");
    EXPECT_EQ(r.accepted, 1);
    EXPECT_TRUE(r.lastAccepted);
    EXPECT_EQ(p.identifier, "GPZDA");
    EXPECT_EQ(p.fields, (std::vector<std::string>{"1", "2"}));
  }
}

TEST(NmeaFraming, NoAllocationOnceWarm) {
  // Fields longer than any short-string buffer, and field counts that go up and down, so that
  // freeing and re-creating field strings would show.
  const std::string stream =
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
      "$PMLR,IDGPS,1,SPORTSTRACK PRO,0,1234567,V1.20,LIVE EDITION*45\r\n"
      "noise$$\r\r$GPZDA,201530.00,04,07,2002,00,00*60\r\n"
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
      "$A,1*00\r\n$B,ABCDEFGHIJKLMNOPQRSTUVWXYZ,x\r\n";
  TNmeaPacket p;
  Feed warm = FeedAll(p, stream);
  ASSERT_EQ(warm.accepted, 5);

  const long before = allocations.load();
  Feed again;
  for (int round = 0; round < 3; ++round) again = FeedAll(p, stream);
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(p.Field(0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(NmeaFraming, NoiseCannotGrowTheHeldMemory) {
  // Each sentence makes a different field long: kept for reuse, these would add up.
  TNmeaPacket p;
  for (size_t i = 0; i < 1000; ++i) {
    std::string text = "$A" + std::string(i, ',') + ",";
    text.resize(TNmeaPacket::kMaxSentence, 'x');
    FeedAll(p, text + "\r\n");
  }
  FeedAll(p, "$A,1\r\n");
  EXPECT_LT(p.HeldBytes(), 1000 * (sizeof(std::string) + TNmeaPacket::kKeptFieldCapacity) +
                               4 * TNmeaPacket::kMaxSentence);
}

}  // namespace
