/*
 * Checks how TMlrLogData cuts a track into segments, counts pilot events into them and adds them
 * up for a time window. AddTrackPoint extends the segment held in current, or moves it to segments
 * and opens a new one; FinishTrack moves the last. Tests that want the whole list therefore call
 * FinishTrack before they look at segments. Events are added ahead of the points, because it is
 * the points that count them, at most one each. Times are 32-bit seconds, and gaps are taken as
 * 32-bit differences.
 */
#include <gtest/gtest.h>

#include <vector>

#include "logdata/Logdata.h"
#include "support/Points.h"

namespace {

constexpr int32_t kTen = 1715421600;  // 2024-05-11 10:00:00 UTC

struct PointAt {
  int32_t offset;  // seconds after 10:00:00
  uint8_t startFlag;
};

// Comparing field by field lets a failure name the field. The first argument is the segment found,
// the second the one expected.
void ExpectSegment(const TLogSegment& s, const TLogSegment& e) {
  EXPECT_EQ(s.start, e.start);
  EXPECT_EQ(s.finish, e.finish);
  EXPECT_EQ(s.blind, e.blind);
  EXPECT_EQ(s.recorded, e.recorded);
  EXPECT_EQ(s.points, e.points);
  EXPECT_EQ(s.events, e.events);
}

// Feeds the points and checks the invariants after each one.
void Feed(TMlrLogData& log, const std::vector<MlrTrackPoint>& points) {
  for (const MlrTrackPoint& point : points) {
    const TLogSegment& shown = log.AddTrackPoint(point);
    // The returned reference is current itself and not a copy, so it shows the next point's values
    // once that point is added.
    EXPECT_EQ(&shown, &log.current);
    // A point belongs to exactly one segment, so the closed ones and the current one must together
    // hold as many points as the track.
    int32_t total = log.current.points;
    for (const TLogSegment& s : log.segments) total += s.points;
    EXPECT_EQ(static_cast<size_t>(total), log.track.size());
    // This holds for negative spans too, when a point is earlier than the segment's start.
    EXPECT_EQ(log.current.recorded, log.current.finish - log.current.start);
    EXPECT_LE(log.NextWayPoint(), log.wayPoints.size());
  }
}

}  // namespace

TEST(FlightLog, SegmentsOfATrack) {
  struct Case {
    const char* legend;
    std::vector<int32_t> events;  // offsets
    std::vector<PointAt> points;
    // The values are start, finish, blind, recorded, points and events. In the second case {11,
    // 11, 6, 0, 1, 0} opens at 11 s, and blind is the 6 s since the point at 5 s. Opening takes
    // both a set flag and a gap of more than 5 s: at 5 s the flag is ignored, and without a flag
    // even 600 s extend the segment.
    std::vector<TLogSegment> expected;  // after FinishTrack, times as offsets
  };
  const std::vector<Case> cases = {
      {"first point opens segment 1 with blind 0 whatever its flag",
       {},
       {{0, 1}},
       {{0, 0, 0, 0, 1, 0}}},
      {"flag 5 s after extends, flag 6 s after opens",
       {},
       {{0, 0}, {5, 1}, {11, 1}},
       {{0, 5, 0, 5, 2, 0}, {11, 11, 6, 0, 1, 0}}},
      {"a 10-minute gap without flag stays in one segment",
       {},
       {{0, 0}, {5, 0}, {605, 0}},
       {{0, 605, 0, 605, 3, 0}}},
      {"an earlier point never opens a segment, recorded shrinks",
       {},
       {{10, 0}, {0, 1}},
       {{10, 0, 0, -10, 2, 0}}},
      {"events are counted one per point, by the points after them",
       {2, 3},
       {{0, 0}, {5, 0}, {10, 0}, {15, 0}},
       {{0, 15, 0, 15, 4, 2}}},
      {"the second of two events goes into the segment current at the next point",
       {2, 3},
       {{0, 0}, {5, 0}, {12, 1}},
       {{0, 5, 0, 5, 2, 1}, {12, 12, 7, 0, 1, 1}}},
      {"events before the first point count into segment 1, one per point",
       {-20, -10},
       {{0, 0}, {1, 0}},
       {{0, 1, 0, 1, 2, 2}}},
      {"an event at the second of a point is counted by it",
       {5},
       {{0, 0}, {5, 0}},
       {{0, 5, 0, 5, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMlrLogData log;
    // With events at 2 and 3 s and points at 0, 5 and 12 s, the point at 5 s counts the first
    // event. The second waits for the point at 12 s, which has just opened segment 2, and so is
    // counted there.
    for (int32_t e : c.events) log.AddWayPoint(PilotEvent({kTen + e}));
    std::vector<MlrTrackPoint> points;
    for (const PointAt& p : c.points) points.push_back(TrackPoint({kTen + p.offset}, p.startFlag));
    Feed(log, points);
    log.FinishTrack();
    ASSERT_EQ(log.segments.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      TLogSegment e = c.expected[i];
      // The two times are shifted from offsets to clock time; blind and recorded are durations and
      // stay as they are.
      e.start += kTen;
      e.finish += kTen;
      ExpectSegment(log.segments[i], e);
    }
    EXPECT_EQ(log.NextWayPoint(), c.events.size());
  }
}

TEST(FlightLog, RowShownWhileSegmentsOpen) {
  TMlrLogData log;
  log.AddTrackPoint(TrackPoint({kTen}));
  log.AddTrackPoint(TrackPoint({kTen + 5}, 1));
  const TLogSegment& shown = log.AddTrackPoint(TrackPoint({kTen + 11}, 1));
  // The first segment is closed as soon as the point at 11 s opens the next, without FinishTrack.
  // The returned row already shows the new segment.
  ASSERT_EQ(log.segments.size(), 1u);
  ExpectSegment(log.segments[0], {kTen, kTen + 5, 0, 5, 2, 0});
  ExpectSegment(shown, {kTen + 11, kTen + 11, 6, 0, 1, 0});
}

TEST(FlightLog, GapIsTakenAsA32BitDifference) {
  // The clock wraps between the two points: 6 s apart, not four billion.
  TMlrLogData log;
  // From INT32_MAX - 1 it takes 2 s to reach INT32_MIN and 4 more to the second point, which makes
  // 6, one above the limit.
  log.AddTrackPoint(TrackPoint({INT32_MAX - 1}));
  log.AddTrackPoint(TrackPoint({INT32_MIN + 4}, 1));
  log.FinishTrack();
  ASSERT_EQ(log.segments.size(), 2u);
  EXPECT_EQ(log.segments[1].blind, 6);

  TMlrLogData back;  // and a point far before the last one opens nothing
  back.AddTrackPoint(TrackPoint({INT32_MIN + 4}));
  back.AddTrackPoint(TrackPoint({INT32_MAX - 1}, 1));
  EXPECT_TRUE(back.segments.empty());
  // The same two points in reverse order give -6. A negative gap opens no segment even with the
  // flag set, so the point joins the current one and its recorded time turns negative.
  EXPECT_EQ(back.current.recorded, -6);
}

TEST(FlightLog, EachPointCountsAtMostOneEvent) {
  TMlrLogData log;
  log.AddWayPoint(PilotEvent({kTen + 2}));
  log.AddWayPoint(PilotEvent({kTen + 3}));
  // At 10:00:00 neither event has happened yet. At :05 both are due, but the point takes just one
  // and leaves the other to :10. By :15 none is left.
  const uint32_t countedAfter[] = {0, 1, 2, 2};  // points at 10:00:00, :05, :10, :15
  for (int i = 0; i < 4; ++i) {
    log.AddTrackPoint(TrackPoint({kTen + 5 * i}));
    EXPECT_EQ(log.NextWayPoint(), countedAfter[i]) << "point " << i;
    EXPECT_EQ(log.current.events, static_cast<int32_t>(countedAfter[i]));
  }
}

TEST(FlightLog, EventAfterTheLastPointIsNeverCounted) {
  TMlrLogData log;
  log.AddWayPoint(PilotEvent({kTen + 2}));
  log.AddWayPoint(PilotEvent({kTen + 100}));
  Feed(log, {TrackPoint({kTen}), TrackPoint({kTen + 5}), TrackPoint({kTen + 10})});
  log.FinishTrack();
  ASSERT_EQ(log.segments.size(), 1u);
  EXPECT_EQ(log.segments[0].events, 1);
  // FinishTrack doesn't sweep up what is left: the event at 100 s has no point at or after it and
  // stays uncounted.
  EXPECT_EQ(log.NextWayPoint(), 1u);
}

TEST(FlightLog, FinishTrackWithoutPointsAddsNothing) {
  TMlrLogData log;
  log.current = {kTen, kTen + 5, 0, 5, 2, 0};  // left over from an earlier flight
  log.AddWayPoint(PilotEvent({kTen}));
  log.FinishTrack();
  // An empty track decides this, not current, which here still claims 2 points.
  EXPECT_TRUE(log.segments.empty());
}

TEST(FlightLog, FindWindowSegments) {
  // Segments 10:00:00-10:00:10 (3 points, 1 event), 10:01:00-10:01:20 (2 points, 1 event),
  // 10:05:00-10:05:00 (1 point).
  TMlrLogData log;
  // The event at the very second of the first point is counted by it, and the one at 70 s by the
  // point at 80 s, so it falls into the second segment.
  log.AddWayPoint(PilotEvent({kTen}));
  log.AddWayPoint(PilotEvent({kTen + 70}));
  Feed(log, {TrackPoint({kTen}), TrackPoint({kTen + 5}), TrackPoint({kTen + 10}),
             TrackPoint({kTen + 60}, 1), TrackPoint({kTen + 80}), TrackPoint({kTen + 300}, 1)});
  log.FinishTrack();
  ASSERT_EQ(log.segments.size(), 3u);
  ASSERT_EQ(log.segments[1].events, 1);

  struct Case {
    const char* legend;
    int32_t from, to;
    // The values are first, last, points and events. A window that meets no segment still gets in
    // first the start of the next segment after it, or 0 if there is none, while last stays 0. For
    // 11 to 59 s that is 60 s. A segment touched at one second counts whole: 5 to 61 s gives 3 + 2
    // points.
    TWindowSegments expected;
  };
  const Case cases[] = {
      {"ends before the first segment", kTen - 100, kTen - 1, {kTen, 0, 0, 0}},
      {"starts after the last segment", kTen + 301, kTen + 400, {0, 0, 0, 0}},
      {"touches the last second of a segment", kTen + 10, kTen + 20, {kTen, kTen + 10, 3, 1}},
      {"touches the first second of a segment", kTen + 30, kTen + 60, {kTen + 60, kTen + 80, 2, 1}},
      {"lies wholly between two segments", kTen + 11, kTen + 59, {kTen + 60, 0, 0, 0}},
      {"spans segments, each taken whole", kTen + 5, kTen + 61, {kTen, kTen + 80, 5, 2}},
      {"covers everything", kTen - 1, kTen + 1000, {kTen, kTen + 300, 6, 2}},
      {"one-point segment", kTen + 300, kTen + 300, {kTen + 300, kTen + 300, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TWindowSegments found = log.FindWindowSegments(c.from, c.to);
    EXPECT_EQ(found.first, c.expected.first);
    EXPECT_EQ(found.last, c.expected.last);
    EXPECT_EQ(found.points, c.expected.points);
    EXPECT_EQ(found.events, c.expected.events);
  }

  TMlrLogData empty;
  // Even the widest window finds nothing in an empty log, and first is 0 as it is after the last
  // segment.
  const TWindowSegments none = empty.FindWindowSegments(INT32_MIN, INT32_MAX);
  EXPECT_EQ(none.first, 0);
  EXPECT_EQ(none.points, 0);
}

TEST(FlightLog, ClearKeepsCurrentAndTransferTime) {
  TMlrLogData log;
  log.AddWayPoint(PilotEvent({kTen}));
  Feed(log, {TrackPoint({kTen}), TrackPoint({kTen + 3})});
  log.FinishTrack();
  log.transferTime = kTen + 99;
  log.fileName = "007T01V1_A_B.igc";
  log.serialNumber = "12345";
  log.loggerType = "MLR GPS";
  log.firmwareVersion = "1.07";
  log.pilotNames = "A B";
  log.competitorId = "007";
  log.taskNumber = "01";

  log.Clear();
  EXPECT_TRUE(log.wayPoints.empty());
  EXPECT_TRUE(log.track.empty());
  EXPECT_TRUE(log.segments.empty());
  EXPECT_EQ(log.NextWayPoint(), 0u);
  for (const std::string* s :
       {&log.fileName, &log.serialNumber, &log.loggerType, &log.firmwareVersion, &log.pilotNames,
        &log.competitorId, &log.taskNumber})
    EXPECT_EQ(*s, "");
  EXPECT_EQ(log.transferTime, kTen + 99);
  // The segment of the finished track is still there with its 2 points and its event, although
  // track and segments are empty.
  ExpectSegment(log.current, {kTen, kTen + 3, 0, 3, 2, 1});

  // The first point after it starts afresh, whatever `current` held.
  log.AddTrackPoint(TrackPoint({kTen + 500}, 1));
  // Blind is 0 although the kept segment ended 497 s earlier, because the first point of a track
  // measures no gap.
  ExpectSegment(log.current, {kTen + 500, kTen + 500, 0, 0, 1, 0});
  log.FinishTrack();
  // The kept segment must not be pushed into the list when the new track begins, or there would be
  // two here.
  EXPECT_EQ(log.segments.size(), 1u);
}
