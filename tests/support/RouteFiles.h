// Small route files of the route tests: a competition file of the scorer with one task, its
// lines as the tests name them (the definition on line 6, the turnpoints on 7 to 9, the gate
// on 10).
#pragma once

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
