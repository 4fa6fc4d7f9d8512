// The frames of a transfer over its passes: which pass or passes make the flight under every
// numbering the logger may use, which frames are missing, and the records they held where that
// can be known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "session/TransferFrames.h"

namespace {

using TF = TTransferFrames;

// One pass written as words: "D7" the start marker numbered 7, "12b" a frame of records numbered
// 12 whose content is "b" (letters and digits after the number; two records, or "/N" records:
// "12b/40"), "x" a damaged frame, "F13" the end marker numbered 13; a "!" after a frame of records
// marks a fix in it that jumps and returns ("12b!").
void Feed(TF& frames, const std::string& pass) {
  std::istringstream words(pass);
  std::string word;
  while (words >> word) {
    if (word == "x") {
      frames.AddDamaged();
      continue;
    }
    TF::TFrame frame;
    if (word.back() == '!') {
      frame.suspect = true;
      word.pop_back();
    }
    size_t at = 0;
    if (word[0] == 'D' || word[0] == 'F') {
      frame.kind = word[0] == 'D' ? TF::fkSTART : TF::fkEND;
      at = 1;
    }
    frame.sequence = static_cast<uint8_t>(std::strtol(word.c_str() + at, nullptr, 10));
    if (frame.kind == TF::fkRECORDS) {
      const size_t letter = word.find_first_not_of("0123456789");
      const size_t slash = word.find('/');
      frame.raw = word.substr(letter, slash - letter);
      frame.records = slash == std::string::npos ? 2 : std::atoi(word.c_str() + slash + 1);
    }
    frames.AddVerified(std::move(frame));
  }
}

// The contents of the flight's frames, in order.
std::string Contents(const TF& frames) {
  std::string text;
  for (const TF::TFrame* frame : frames.Flight()) text += frame->raw;
  return text;
}

struct Case {
  const char* legend;
  std::vector<const char*> passes;
  TF::TVerdict verdict;  // at the end of the last pass; every pass before asks again
  const char* flight;
  int missingFrames;
  std::optional<int64_t> missingRecords;
};

void Expect(const Case& c) {
  SCOPED_TRACE(c.legend);
  TF frames;
  for (size_t p = 0; p < c.passes.size(); ++p) {
    if (p > 0) frames.BeginPass();
    Feed(frames, c.passes[p]);
    const TF::TVerdict verdict = frames.EndPass();
    if (p + 1 < c.passes.size()) {
      ASSERT_EQ(verdict, TF::tvAGAIN) << "pass " << p + 1;
      if (frames.Again() == TF::taFRAMES) {
        EXPECT_GT(frames.MissingFrames(), 0);
      }
    } else {
      ASSERT_EQ(verdict, c.verdict) << "pass " << p + 1;
    }
  }
  EXPECT_EQ(Contents(frames), c.flight);
  EXPECT_EQ(frames.MissingFrames(), c.missingFrames);
  EXPECT_EQ(frames.MissingRecords(), c.missingRecords);
}

TEST(TransferFrames, AWholePassIsTheFlightWhateverItsNumbers) {
  const Case cases[] = {
      {"from 0", {"D0 1a 2b 3c F4"}, TF::tvWHOLE, "abc", 0, 0},
      {"counting on from an earlier transfer", {"D55 56a 57b F58"}, TF::tvWHOLE, "ab", 0, 0},
      {"wrapping after 255", {"D254 255a 0b 1c F2"}, TF::tvWHOLE, "abc", 0, 0},
      {"no records", {"D3 F4"}, TF::tvWHOLE, "", 0, 0},
      // Frames out of order are in their places at once.
      {"frames out of order", {"D0 2b 1a 3c F4"}, TF::tvWHOLE, "abc", 0, 0},
      {"a frame sent twice", {"D0 1a 1a 2b F3"}, TF::tvWHOLE, "ab", 0, 0},
      {"the transfer begun again within the pass",
       {"D5 6a 7b D5 6a 7b 8c F9"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      // Under one fixed number a frame lost whole shows nowhere: a second pass has to agree.
      {"one fixed number", {"D7 7a 7b 7c F7", "D7 7a 7b 7c F7"}, TF::tvWHOLE, "abc", 0, 0},
      {"one fixed number, a frame sent twice",
       {"D0 0a 0a 0b F0", "D0 0a 0b F0"},
       TF::tvWHOLE,
       "ab",
       0,
       0},
  };
  for (const Case& c : cases) Expect(c);

  TF once;
  Feed(once, "D0 0a 0b F0");
  ASSERT_EQ(once.EndPass(), TF::tvAGAIN);
  EXPECT_EQ(once.Again(), TF::taCONFIRM);
}

// Where the pass is not the whole flight, and the passes after it cannot make it whole either.
TEST(TransferFrames, NothingIsCalledWholeThatAPassCouldMiss) {
  const Case cases[] = {
      {"one fixed number, a frame lost whole in one pass",
       {"D7 7a 7c F7", "D7 7a 7b 7c F7", "D7 7a 7b 7c F7"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      {"one fixed number, the same frame lost whole in every pass",
       {"D7 7a 7c F7", "D7 7a 7b 7c F7", "D7 7a 7c F7"},
       TF::tvINCOMPLETE,
       "ac",
       1,
       std::nullopt},
      // Numbers that move, but never by one: out of order with the last frame of records lost,
      // or a rule of their own. Their places stay empty, however often the passes agree.
      {"frames out of order, the last frame lost",
       {"D60 62b 61a F64", "D60 62b 61a F64", "D60 62b 61a F64"},
       TF::tvINCOMPLETE,
       "ab",
       1,
       std::nullopt},
      {"numbers that follow no rule",
       {"D9 3a 200b 17c 4d F100", "D9 3a 200b 17c 4d F100", "D9 3a 200b 17c 4d F100"},
       TF::tvINCOMPLETE,
       "abcd",
       1,
       std::nullopt},
      // A frame with a fix that jumps and returns counts once a second reading agrees; two
      // readings that differ wait for a third.
      {"a fix that jumps and returns, read the same again",
       {"D0 1a 2b! 3c F4", "D0 1a 2b! 3c F4"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      {"a fix that jumps and returns, read otherwise again",
       {"D0 1a 2b! 3c F4", "D0 1a 2B 3c F4", "D0 1a 2B 3c F4"},
       TF::tvWHOLE,
       "aBc",
       0,
       0},
      {"two readings that differ, and no third",
       {"D0 1a 2b x F4", "D0 1a 2B 3c F4", "D0 x x x F4"},
       TF::tvINCOMPLETE,
       "ac",
       1,
       2},
  };
  for (const Case& c : cases) Expect(c);

  TF spike;
  Feed(spike, "D0 1a 2b! 3c F4");
  ASSERT_EQ(spike.EndPass(), TF::tvAGAIN);
  EXPECT_EQ(spike.Again(), TF::taCHECK);
}

// A pass whose frames differ at every place the earlier passes read is another logger's: it is
// left out, and the flight is what the first logger's passes took.
TEST(TransferFrames, APassOfAnotherLoggerIsLeftOut) {
  TF frames;
  Feed(frames, "D0 1a x 3c F4");
  ASSERT_EQ(frames.EndPass(), TF::tvAGAIN);
  frames.BeginPass();
  Feed(frames, "D0 1p 2q 3r F4");
  ASSERT_EQ(frames.EndPass(), TF::tvANOTHER);
  EXPECT_EQ(Contents(frames), "ac");
  EXPECT_EQ(frames.MissingFrames(), 1);
  // One frame read otherwise is no other logger.
  frames.BeginPass();
  Feed(frames, "D0 1a 2b 3z F4");
  EXPECT_EQ(frames.EndPass(), TF::tvINCOMPLETE) << "frame 3 read two ways, and no pass left";
}

// The rounds of one download pool their passes: a frame read in an earlier round is kept.
TEST(TransferFrames, RoundsOfOneDownloadArePooled) {
  TF frames;
  frames.BeginRound();
  for (int p = 0; p < TF::kMaxPasses; ++p) {
    if (p > 0) frames.BeginPass();
    Feed(frames, "D0 1a x 3c F4");
    EXPECT_EQ(frames.EndPass(), p + 1 < TF::kMaxPasses ? TF::tvAGAIN : TF::tvINCOMPLETE);
  }
  frames.BeginRound();
  EXPECT_EQ(frames.Pass(), 1);
  Feed(frames, "D0 x 2b x F4");
  ASSERT_EQ(frames.EndPass(), TF::tvWHOLE);
  EXPECT_EQ(Contents(frames), "abc");
  EXPECT_FALSE(frames.FlightAsShown()) << "this round showed frame 2 alone";
  // A new download forgets them.
  frames.Reset();
  frames.BeginRound();
  Feed(frames, "D0 x 2b x F4");
  EXPECT_EQ(frames.EndPass(), TF::tvAGAIN);
}

TEST(TransferFrames, UnderAConsecutiveNumberingAJumpOrARepeatIsReadAgain) {
  const Case cases[] = {
      {"a frame lost whole", {"D0 1a 3c F4", "D0 1a 2b 3c F4"}, TF::tvWHOLE, "abc", 0, 0},
      {"lost whole, then lost another", {"D1 2a 4c F5", "D4 5a 6b F8"}, TF::tvWHOLE, "abc", 0, 0},
      // A frame verified once is kept in its place: only the frame lost every time is missing.
      {"lost whole in every pass",
       {"D0 1a/256 3c/40 F4", "D0 1a/256 3c/40 F4", "D0 1a/256 3c/40 F4"},
       TF::tvINCOMPLETE,
       "ac",
       1,
       256},
      {"the end marker's number alone jumps",
       {"D0 1a 2b F9", "D0 1a 2b F9", "D0 1a 2b F9"},
       TF::tvINCOMPLETE,
       "ab",
       6,
       std::nullopt},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(TransferFrames, DamagedFramesAreToldApartByTheirPlacesOrByTheFramesAroundThem) {
  const Case cases[] = {
      {"a clean second pass, numbered on",
       {"D0 1a x 3c F4", "D40 41a 42b 43c F44"},
       TF::tvWHOLE,
       "abc",
       0,
       0},

      // Each frame taken once verified, wherever the passes start numbering.
      {"noisy passes, each numbered from another start",
       {"D0 x 2b 3c F4", "D5 6a 7b x F9"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      {"the start marker damaged: placed back from the end marker",
       {"D0 1a x 3c F4", "x 11a 12b x F14"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      {"the frames verified of each pass fill the places",
       {"D0 x 2b x F4", "D0 1a x x F4", "D0 x x 3c F4"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      // A frame only one of two passes read counts once a third read it the same.
      {"one fixed number: passes damaged at other frames agree",
       {"D0 0a x 0c 0d F0", "D0 0a 0b 0c x F0", "D0 x 0b 0c 0d F0"},
       TF::tvWHOLE,
       "abcd",
       0,
       0},
      {"one fixed number: passes damaged side by side cannot be merged",
       {"D0 0a x 0c F0", "D0 x 0b 0c F0", "D0 0a 0b 0c F0"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      {"one fixed number: the transfer begun again within the pass, in two passes",
       {"D0 0a 0b D0 0a 0b 0c F0", "D0 0a 0b D0 0a 0b 0c F0"},
       TF::tvWHOLE,
       "abc",
       0,
       0},
      {"one fixed number: a pass without its start marker",
       {"0a 0b F0", "D0 0a 0b F0", "D0 0a 0b F0"},
       TF::tvWHOLE,
       "ab",
       0,
       0},
      // It may be a frame the others lost whole: no flight without it is whole.
      {"one fixed number: a frame read otherwise in one pass",
       {"D0 x 0b 0c F0", "D0 0a 0b 0z x F0", "D0 0a 0b 0c F0"},
       TF::tvINCOMPLETE,
       "abc",
       1,
       std::nullopt},
      {"one fixed number: passes that disagree make no flight",
       {"D0 0a x 0c F0", "D0 0a 0b x 0d F0", "D0 0a 0b x 0c F0"},
       TF::tvINCOMPLETE,
       "abc",
       1,
       std::nullopt},
  };
  for (const Case& c : cases) Expect(c);

  // Every other frame damaged: the numbers still step as a consecutive numbering does, and the
  // frames not yet taken are the damaged ones.
  TF frames;
  Feed(frames, "D0 x 2b x F4");
  EXPECT_EQ(frames.EndPass(), TF::tvAGAIN);
  EXPECT_EQ(frames.Numbering(), TF::nbCONSECUTIVE);
  EXPECT_EQ(frames.MissingFrames(), 2);
}

TEST(TransferFrames, MissingFramesAndTheirRecords) {
  const Case cases[] = {
      {"an inner frame",
       {"D0 1a/256 x 3c/40 F4", "D0 1a/256 x 3c/40 F4", "D0 1a/256 x 3c/40 F4"},
       TF::tvINCOMPLETE,
       "ac",
       1,
       256},
      {"two inner frames",
       {"D0 1a/256 x 4d/10 F5", "D0 1a/256 x 4d/10 F5", "D0 1a/256 x 4d/10 F5"},
       TF::tvINCOMPLETE,
       "ad",
       2,
       512},
      {"the last frame of records: its count is not known",
       {"D0 1a/256 2b/256 x F4", "D0 1a/256 2b/256 x F4", "D0 1a/256 2b/256 x F4"},
       TF::tvINCOMPLETE,
       "ab",
       1,
       std::nullopt},
      {"frames of unequal size: not known",
       {"D0 1a/200 x 3c/256 4d/5 F5", "D0 1a/200 x 3c/256 4d/5 F5", "D0 1a/200 x 3c/256 4d/5 F5"},
       TF::tvINCOMPLETE,
       "acd",
       1,
       std::nullopt},
      {"only the start marker placed: the frames of records not known",
       {"D0 x x F3", "D0 x x F3", "D0 x x F3"},
       TF::tvINCOMPLETE,
       "",
       2,
       std::nullopt},
      // Without a start marker nor an end place, nothing can be placed: how many are missing
      // is not known either.
      {"the start marker damaged every time",
       {"x 1a/256 2b/7 F3", "x 1a/256 2b/7 F3", "x 1a/256 2b/7 F3"},
       TF::tvINCOMPLETE,
       "ab",
       1,
       std::nullopt},
  };
  for (const Case& c : cases) Expect(c);
}

// More than 256 frames: the numbers wrap, and the places go on.
TEST(TransferFrames, PlacesGoOnPastTheWrapOfTheNumbers) {
  auto pass = [](int start, int lost, int damaged) {
    std::string text = "D" + std::to_string(start);
    for (int i = 1; i <= 300; ++i) {
      if (i == lost) continue;
      text += i == damaged
                  ? " x"
                  : " " + std::to_string((start + i) % 256) + "r" + std::to_string(i) + "/1";
    }
    return text + " F" + std::to_string((start + 301) % 256);
  };
  TF frames;
  Feed(frames, pass(200, 260, 0));
  EXPECT_EQ(frames.EndPass(), TF::tvAGAIN) << "a frame lost whole past the wrap";
  EXPECT_EQ(frames.Numbering(), TF::nbCONSECUTIVE);
  EXPECT_EQ(frames.MissingFrames(), 1) << "the frames verified are kept";
  frames.BeginPass();
  Feed(frames, pass(17, 0, 0));
  ASSERT_EQ(frames.EndPass(), TF::tvWHOLE);
  EXPECT_EQ(frames.Flight().size(), 300u);
  EXPECT_TRUE(frames.FlightAsShown() == false) << "pass 1 showed 299 frames";

  TF once;
  Feed(once, pass(0, 0, 0));
  ASSERT_EQ(once.EndPass(), TF::tvWHOLE);
  EXPECT_TRUE(once.FlightAsShown());
  EXPECT_EQ(once.MissingRecords(), 0);
}

}  // namespace
