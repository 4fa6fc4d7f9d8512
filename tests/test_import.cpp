// A file brought from another instrument: its name from the A record, and the saving of its
// bytes for a task.
#include <gtest/gtest.h>

#include <string>

#include "desk/Import.h"
#include "desk/Register.h"
#include "logdata/IgcFileSystem.h"
#include "support/TempDir.h"

TEST(Import, InstrumentNameAndTheDesksOwnRecorder) {
  EXPECT_EQ(InstrumentName("FLAB9D extra"), "FLAB9D");
  EXPECT_EQ(InstrumentName("XGD000 "), "XGD000");
  EXPECT_EQ(InstrumentName("LXN"), "LXN");
  EXPECT_EQ(InstrumentName(""), "");
  EXPECT_TRUE(IsDeskRecorder("XXXXXXMLR,0042"));
  EXPECT_FALSE(IsDeskRecorder("XXXSIM"));
  EXPECT_FALSE(IsDeskRecorder("FLAB9D"));
}

TEST(Import, SavedAsTheNextFreeVersionOrFoundEqual) {
  TempDir dir;
  const std::string flight = "AFLAB9D\nHFDTE150724\n";  // bytes are what is compared
  TImportFlight read;
  read.source = "x.igc";
  read.readOk = true;
  read.bytes = flight;
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:00:00");
  ASSERT_TRUE(window.readable);
  const TImportCompetitor who{imSIGNS, "FLAB9D", "001", "Anna Example", ""};
  // Version 1 is another flight (one byte differs), version 2 is taken by a folder.
  TempDir::Write(dir / "001T01V1_Anna_Example.igc", "AFLAB9D\nHFDTE150724 ");
  std::filesystem::create_directory(dir / "001T01V2_Anna_Example.igc");
  TRealFileSystem files;
  const TImportResult saved = SaveImport(read, who, window, dir.path(), files);
  EXPECT_EQ(saved.outcome, ioSAVED) << saved.reason;
  EXPECT_EQ(saved.file, "001T01V3_Anna_Example.igc");
  EXPECT_EQ(TempDir::Read(dir / "001T01V3_Anna_Example.igc"), flight);

  const TImportResult again = SaveImport(read, who, window, dir.path(), files);
  EXPECT_EQ(again.outcome, ioSAME);
  EXPECT_EQ(again.file, "001T01V3_Anna_Example.igc");
  EXPECT_EQ(SavedVersions(dir.path(), "001", "01").size(), 3u);

  // Nothing is saved without a competitor id or without a task.
  EXPECT_EQ(SaveImport(read, TImportCompetitor{}, window, dir.path(), files).outcome, ioNOT_SAVED);
  EXPECT_EQ(SaveImport(read, who, TTaskWindow{}, dir.path(), files).reason, "no task given");
}
