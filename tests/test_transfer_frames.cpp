// Which frames of a transfer are whole over its passes: places from the sequence byte, the
// frames missing, and the records they held where that can be known.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "mainform/TransferFrames.h"

namespace {

TEST(TransferFrames, PlacesGoOnPastTheWrapOfTheSequenceByte) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> sequences;
    std::vector<uint32_t> places;
  };
  const Case cases[] = {
      {"in order", {0, 1, 2}, {0, 1, 2}},
      {"a frame lost", {0, 1, 3}, {0, 1, 3}},
      {"past 255", {254, 255, 0, 1}, {254, 255, 256, 257}},
      {"a frame lost at the wrap", {255, 1}, {255, 257}},
      {"the same number again is a turn later", {5, 5}, {5, 261}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TTransferFrames frames;
    std::vector<uint32_t> places;
    for (uint8_t s : c.sequences) places.push_back(frames.Place(s));
    EXPECT_EQ(places, c.places);
  }
  // Each pass reads from the start again.
  TTransferFrames frames;
  frames.Place(0);
  frames.Place(1);
  frames.BeginPass();
  EXPECT_EQ(frames.Pass(), 2);
  EXPECT_EQ(frames.Place(1), 1u);
}

TEST(TransferFrames, MissingFramesAndTheirRecords) {
  struct Case {
    const char* legend;
    std::vector<std::pair<uint32_t, int>> verified;  // place, records (-1: the start marker)
    uint32_t end;
    int missingFrames;
    std::optional<int64_t> missingRecords;
  };
  const Case cases[] = {
      {"whole", {{0, -1}, {1, 256}, {2, 256}, {3, 40}}, 4, 0, 0},
      {"an inner frame", {{0, -1}, {1, 256}, {3, 40}}, 4, 1, 256},
      {"two inner frames", {{0, -1}, {1, 256}, {4, 10}}, 5, 2, 512},
      {"the last frame of records: its count is not known", {{0, -1}, {1, 256}, {2, 256}}, 4, 1,
       std::nullopt},
      {"frames of unequal size: not known", {{0, -1}, {1, 200}, {3, 256}, {4, 5}}, 5, 1,
       std::nullopt},
      {"only the start marker lost: no records", {{1, 256}, {2, 7}}, 3, 1, 0},
      {"no frame of records read: not known", {{0, -1}}, 3, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TTransferFrames frames;
    for (const auto& [place, records] : c.verified)
      frames.MarkVerified(place, records < 0 ? 0 : records, records < 0);
    EXPECT_EQ(frames.MissingFrames(), 0) << "nothing is missing before the end is seen";
    frames.MarkEnd(c.end);
    EXPECT_EQ(frames.MissingFrames(), c.missingFrames);
    EXPECT_EQ(frames.MissingRecords(), c.missingRecords);
  }
}

}  // namespace
