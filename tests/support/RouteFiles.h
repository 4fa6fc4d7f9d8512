// Small route files of the route tests: a competition file of the scorer with one task, its
// lines as the tests name them (the definition on line 6, the turnpoints on 7 to 9, the gate
// on 10).
#pragma once

#include <cstdio>
#include <string>

// Task 3: takeoff and exit start on 46N 7E (400 m and 5 km), goal a 1 km cylinder 33 km north;
// one gate at 13:45 of UTC+11; open 12:00 to 20:00 of 1 January 2015 at UTC+11.
inline constexpr char kNorthCompetition[] = R"(<?xml version="1.0"?>
<Fs version="3.4">
  <FsCompetition id="1" name="Test">
    <FsTasks>
      <FsTask id="3" name="north">
        <FsTaskDefinition ss="2" es="3" goal="CIRCLE">
          <FsTurnpoint id="TO" lat="46.0" lon="7.0" radius="400" open="2015-01-01T12:00:00+11:00" close="2015-01-01T20:00:00+11:00" />
          <FsTurnpoint id="TO" lat="46.0" lon="7.0" radius="5000" open="2015-01-01T12:00:00+11:00" close="2015-01-01T20:00:00+11:00" />
          <FsTurnpoint id="GO" lat="46.3" lon="7.0" radius="1000" open="2015-01-01T12:00:00+11:00" close="2015-01-01T20:00:00+11:00" />
          <FsStartGate open="2015-01-01T13:45:00+11:00" />
        </FsTaskDefinition>
      </FsTask>
    </FsTasks>
  </FsCompetition>
</Fs>
)";

// An IGC file of a flight north from 46N 7E (task 3's start) to `toLatitude`, a fix every 10 s
// from 02:00 to 03:30 UTC of `date` (DDMMYY): 46.31 makes goal, 46.15 misses it.
inline std::string NorthIgc(const char* date, double toLatitude) {
  std::string igc = std::string("AXXX001\r\nHFDTE") + date + "\r\n";
  for (int i = 0; i <= 540; ++i) {
    const int t = 2 * 3600 + i * 10;
    const double minutes = (toLatitude - 46.0) * i / 540 * 60.0;
    char b[64];
    std::snprintf(b, sizeof b, "B%02d%02d%02d46%05dN00700000EA%05d%05d\r\n", t / 3600, t / 60 % 60,
                  t % 60, static_cast<int>(minutes * 1000 + 0.5), 1000 + i, 1000 + i);
    igc += b;
  }
  return igc;
}
