#include <gtest/gtest.h>

#include "proto/Gpstime.h"

TEST(Gpstime, EpochAndTexts) {
  EXPECT_EQ(GpsEpoch, 315964800);
  EXPECT_EQ(DateTimeText(315964800), "1980/01/06  00:00:00");
  EXPECT_EQ(DurationText(3725), " 1:02:05");
}
