// Who flew a file of another instrument: every sign the file gives, weighed once. A maker's
// default name never decides, two signs that agree do, any disagreement is asked about, and
// damaged headers are never read for a fragment of a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/Identify.h"
#include "support/TempDir.h"

namespace {

// Competitors of a hang-gliding desk: most fly varios; one listed by a logger only; the trap
// row of loggers.tsv lists a maker's default name for 045.
struct Lists {
  // Identify is given roster, loggers and filed; the competitors reach it only through the roster.
  TCompetitorList competitors;
  TLoggerList loggers;
  std::vector<TRosterEntry> roster;
  std::vector<TInstrumentRecord> filed;
  Lists() {
    // 045 alone has a CIVL id and a glider id, for the cases that identify by them. 007 and 008
    // have the same words in another order, so the name alone cannot choose between them.
    competitors.rows = {
        {"045", "Geoff Robertson", "12153", "G-45", "AUS"},
        {"002", "Andrew Barnes"},
        {"007", "Dan Twin"},
        {"008", "Twin Dan"},  // another competitor of the same names
        {"011", "\xC5\x81ucja \xC5\xBB\xC3\xB3\xC5\x82kiewska"},  // UTF-8
        {"020", "Jos\xC3\xA9 Fern\xC3\xA1ndez"},
        {"", "", ""},
    };
    // 001 and 030 are not in competitors.tsv and can be found only through this list. The blanks
    // around 2726125672 must not keep it from matching a recorder's SN:2726125672.
    loggers.rows = {
        {"XGD000", "045", "Geoff Robertson"},  // the trap
        {"FLAB9D", "001", "Anna Example"},     // in loggers.tsv only: its names serve
        {" 2726125672 ", "030", "Yannick Lagger"},
    };
    // Has to come after both lists are filled, since the roster is built from their rows.
    roster = CompetitorRoster(competitors, loggers);
    // The unit SN02951 is written with one blank for 080 and two for 101, and still has to count
    // as one unit filed for two pilots. LXNAVB has different versions under 011 and 020, so the
    // conflict shows only in its first word.
    filed = {
        {"045", "XGD000 6030 SN07161 SW3.37"},
        {"080", "XGD000 COMPEO+ SN02951 SW3.37"},
        {"101", "XGD000  COMPEO+ SN02951 SW3.37"},  // one unit, two pilots: shared
        {"070", "XGD000 IQ-BASIC"},                 // a make's name without a unit serial
        {"045", "XCSAAA"},                          // every installation of a phone app writes it
        {"007", "FLYA01 Flymaster"},                // a unit's own name, without a serial
        {"011", "LXNAVB FW 1.2"},                   // one name under two pilots' records: a make's
        {"020", "LXNAVB FW 1.3"},
    };
  }
};

}  // namespace

// A unit filed before for one competitor, or listed in loggers.tsv, is enough alone. A pilot name,
// competition id, glider id or file name needs a second sign for the same competitor; with one the
// verdict is ivASK. Signs for different competitors give ivDISAGREE, even when one of them is a
// known unit.
TEST(Identify, SignsThatAgreeFileAndAnyDisagreementAsks) {
  const Lists lists;
  // 10,016 characters that begin with the real name of 045. If the start were read as a name, it
  // would agree with id 45 and the file would be filed; the case expects the id to stay the only
  // sign.
  const std::string longName = "Geoff Robertson " + std::string(10000, 'a');
  struct Case {
    const char* legend;
    // A case may give fewer than five; the rest count as empty. In a file name such as "Geoff
    // Robertson.20150101-082150.12153.45.igc" the last field before the extension is the
    // competition id, 45, and the one before it the CIVL id, 12153. Where [COMPID] still stands in
    // place of the id, the CIVL id serves.
    std::vector<std::string> clues;  // recorder, pilot, competition id, glider id, file name
    TIdentityVerdict verdict;
    // The id in the roster's form, not the file's: 45 gives 045. It stays empty unless the verdict
    // is ivFILED.
    const char* id;    // filed: the competitor
    // Compared whole, so it also fixes the order of the signs, with the competition id before the
    // pilot name and the pilot name before the unit. Ids are quoted as the file writes them, such
    // as 0020 for competitor 020.
    const char* text;  // filed: how; else the question
  } cases[] = {
      {"competition id and pilot agree",
       {"XGD000 COMPEO+ SN02339 SW3.33", "Geoff Robertson", "45"},
       ivFILED,
       "045",
       "by competition id 45 and pilot name"},
      {"the trap: a maker's default listed for 045 neither decides nor disagrees",
       {"XGD000 COMPEO+ SN09999 SW3.37", "Andrew Barnes", "2"},
       ivFILED,
       "002",
       "by competition id 2 and pilot name"},
      {"a maker's default listed for 045 and the pilot: one sign only",
       {"XGD000", "Geoff Robertson", ""},
       ivASK,
       "",
       "one sign only: 045 Geoff Robertson (pilot name)"},
      {"the pilot names another competitor than the competition id",
       {"XGD000", "Andrew Barnes", "45"},
       ivDISAGREE,
       "",
       "the signs name different competitors: 045 Geoff Robertson (competition id 45); 002 "
       "Andrew Barnes (pilot name)"},
      {"a unit filed before, pilot blank",
       {"XGD000 6030 SN07161 SW3.37", "", ""},
       ivFILED,
       "045",
       "by unit SN07161 seen before for 045"},
      {"a unit filed before, re-spaced, pilot by initial",
       {" XGD000  6030 SN07161 SW3.37 ", "G. Robertson", ""},
       ivFILED,
       "045",
       "by pilot name and unit SN07161 seen before for 045"},
      {"a unit filed before, the pilot another competitor",
       {"XGD000 6030 SN07161 SW3.37", "Andrew Barnes", ""},
       ivDISAGREE,
       "",
       "the signs name different competitors: 002 Andrew Barnes (pilot name); 045 Geoff "
       "Robertson (unit SN07161 seen before for 045)"},
      {"a unit filed for two competitors is no sign",
       {"XGD000 COMPEO+ SN02951 SW3.37", "", ""},
       ivASK,
       "",
       "nothing in the file names a listed competitor"},
      {"a make's name filed before is no unit",
       {"XGD000 IQ-BASIC", "", "77"},
       ivASK,
       "",
       "no listed competitor: 77 (in neither list) (competition id 77)"},
      {"a phone app's bare record filed for 045 is no sign for the next pilot",
       {"XCSAAA", "Andrew Barnes", ""},
       ivASK,
       "",
       "one sign only: 002 Andrew Barnes (pilot name)"},
      {"nor a second sign for 045",
       {"XCSAAA", "Geoff Robertson", ""},
       ivASK,
       "",
       "one sign only: 045 Geoff Robertson (pilot name)"},
      {"a unit's own record filed once decides",
       {"FLYA01 Flymaster", "", ""},
       ivFILED,
       "007",
       "by instrument FLYA01 seen before for 007"},
      {"a name filed under two pilots' records: even its whole record is no sign",
       {"LXNAVB FW 1.2", "", ""},
       ivASK,
       "",
       "nothing in the file names a listed competitor"},
      {"the unit serial in loggers.tsv; its names serve",
       {"XSX001 SKYTRAXX V1.60 SN:2726125672", "", ""},
       ivFILED,
       "030",
       "by unit SN2726125672 in loggers.tsv"},
      {"a unit's own name in loggers.tsv",
       {"FLAB9D", "", ""},
       ivFILED,
       "001",
       "by instrument FLAB9D in loggers.tsv"},
      {"word order and an initial",
       {"XCSAAA", "Robertson G.", "045"},
       ivFILED,
       "045",
       "by competition id 045 and pilot name"},
      {"accents aside",
       {"XCSAAA", "LUCJA zolkiewska", "11"},
       ivFILED,
       "011",
       "by competition id 11 and pilot name"},
      {"a Latin-1 pilot against a UTF-8 list",
       {"XCSAAA", "Jos\xE9 Fern\xE1ndez", "0020"},
       ivFILED,
       "020",
       "by competition id 0020 and pilot name"},
      {"two competitors of one name: never by the name alone",
       {"XCSAAA", "Dan Twin", ""},
       ivASK,
       "",
       "not sure: 007 Dan Twin (pilot name); 008 Twin Dan (pilot name)"},
      {"two competitors of one name: the id chooses",
       {"XCSAAA", "Twin Dan", "8"},
       ivFILED,
       "008",
       "by competition id 8 and pilot name"},
      {"two of one name, the id a third",
       {"XCSAAA", "Dan Twin", "2"},
       ivDISAGREE,
       "",
       "the signs name different competitors: 002 Andrew Barnes (competition id 2); 007 Dan "
       "Twin (pilot name); 008 Twin Dan (pilot name)"},
      {"the scorer's file name",
       {"XCSAAA", "Geoff Robertson", "", "", "Geoff Robertson.20150101-082150.12153.45.igc"},
       ivFILED,
       "045",
       "by pilot name and file name's id 45"},
      {"the scorer's file name without its id: the CIVL id",
       {"XCSAAA", "", "45", "", "Geoff Robertson.20150101-082150.12153.[COMPID].igc"},
       ivFILED,
       "045",
       "by competition id 45 and file name's CIVL id 12153"},
      {"NAME_ID",
       {"XCSAAA", "", "45", "", "geoff_45.IGC"},
       ivFILED,
       "045",
       "by competition id 45 and file name's id 45"},
      {"the glider id",
       {"XCSAAA", "", "45", "g-45"},
       ivFILED,
       "045",
       "by competition id 45 and glider id g-45"},
      {"an id in neither list, given twice, is asked about",
       {"", "", "26", "", "x.20150101-085942.[CIVLID].26.igc"},
       ivASK,
       "",
       "no listed competitor: 26 (in neither list) (competition id 26, file name's id 26)"},
      {"\"not-set\" is no competition id",
       {"XCSAAA", "Geoff Robertson", "not-set", "not-set"},
       ivASK,
       "",
       "one sign only: 045 Geoff Robertson (pilot name)"},
      {"a 10 KB name is no name",
       {"XCSAAA", longName, "45"},
       ivASK,
       "",
       "one sign only: 045 Geoff Robertson (competition id 45)"},
      {"control bytes in the pilot record",
       {"XCSAAA", "Geoff\x01Robertson", "45"},
       ivASK,
       "",
       "one sign only: 045 Geoff Robertson (competition id 45)"},
      {"a damaged competition id",
       {"XCSAAA", "Geoff Robertson", "4\x7f"},
       ivASK,
       "",
       "one sign only: 045 Geoff Robertson (pilot name)"},
      {"a broken A record is not its unit",
       {"XGD000 6030 SN07161 SW3.37\x02", "", ""},
       ivASK,
       "",
       "nothing in the file names a listed competitor"},
  };
  // A clue with a control byte drops out whole and is not read up to that byte: "4\x7f" does not
  // become id 4, and the pilot name is left as the only sign. The other clues of the same file
  // still count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> given = c.clues;
    // Fills the clues a case leaves out with empty strings, so that given[4] exists even where
    // only three were listed.
    given.resize(5);
    // Filled by position, so the order here must stay that of the clues in the table: recorder,
    // pilot, competition id, glider id, file name.
    const TIdentityClues clues{given[0], given[1], given[2], given[3], given[4]};
    const TIdentity identity = Identify(clues, lists.roster, lists.loggers, lists.filed);
    EXPECT_EQ(identity.verdict, c.verdict) << identity.Question();
    EXPECT_EQ(identity.id, c.id);
    // Only a filed verdict explains itself in how; ivASK and ivDISAGREE both put their reason into
    // Question().
    EXPECT_EQ(c.verdict == ivFILED ? identity.how : identity.Question(), c.text);
  }
}

TEST(Identify, NamesMatchWithoutAccentsCaseOrderOrInitials) {
  // Every word needs a partner in the other name, and at least one pair must be full words. "S.
  // Rousselet" matches because Rousselet is equal and S begins Simon; "T. Rousselet" fails because
  // T does not begin Simon; "S R" fails because it has initials only. Two empty names do not
  // match, or a blank pilot record would be a sign for a competitor without names.
  struct Case {
    const char* legend;
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"word order", "Rousselet Simon", "Simon Rousselet", true},
      {"case, blanks and punctuation", "  ROUSSELET,  simon. ", "Simon Rousselet", true},
      {"an initial", "S. Rousselet", "Simon Rousselet", true},
      {"UTF-8 accents", "Fran\xC3\xA7ois M\xC3\xBCller", "francois muller", true},
      {"Latin-1 and UTF-8", "Fran\xE7ois M\xFCller", "Fran\xC3\xA7ois M\xC3\xBCller", true},
      {"a ligature", "\xC3\x86sa \xC3\x98stberg", "Aesa Ostberg", true},
      {"part of the names", "Simon", "Simon Rousselet", false},
      {"initials only", "S R", "Simon Rousselet", false},
      {"an initial of another word", "T. Rousselet", "Simon Rousselet", false},
      {"another person", "Simon Rousselot", "Simon Rousselet", false},
      {"nothing", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(SameNames(c.a, c.b), c.same);
    // The initial, the accents or the missing word may be on either side, so each pair is tried
    // both ways round.
    EXPECT_EQ(SameNames(c.b, c.a), c.same);
  }
}

TEST(Identify, UnitSerialsAndMakerDefaults) {
  // The serial follows SN or S/N, with or without a colon or a blank, and keeps its leading zeros.
  // In the desk's own files it follows the comma. SNOWBIRD begins with SN too but has no number
  // after it, so it gives no serial; nor is the 01 of V3.5-01 taken for one.
  const std::pair<const char*, const char*> serials[] = {
      {"XGD000 COMPEO+ SN02339 SW3.33", "02339"},
      {"XGD000 XC Trainer V3.5-01, S/N 4093", "4093"},
      {"XSX001 SKYTRAXX V1.60 SN:2726125672", "2726125672"},
      {"XFMSFP Flymaster Live, V1.0, S/N 201", "201"},
      {"XXXXXXMLR,0042", "0042"},  // the desk's own files
      {"XCSAAA", ""},
      {"XGD000 IQ-BASIC", ""},
      {"XGD000 SNOWBIRD", ""},
  };
  for (const auto& [recorder, serial] : serials)
    EXPECT_EQ(UnitSerial(recorder), serial) << recorder;
  // A default need not end in 000: XSX001 and X55555 are defaults as well, and "XGD Fl" has a
  // blank in it.
  for (const char* name : {"XGD000", "XCSAAA", "XSX001", "XFH000", "X55555", "XTT", "XGD Fl"})
    EXPECT_TRUE(IsMakerDefaultName(name)) << name;
  // These count as a unit's own name. FLAB9D has to, or the case above that files by its entry in
  // loggers.tsv would lose its only sign. XSX004 differs from the default XSX001 in its last digit
  // alone, so the letters in front do not decide.
  for (const char* name : {"FLAB9D", "XCT2ed", "LXV6M7", "XSX004"})
    EXPECT_FALSE(IsMakerDefaultName(name)) << name;
}

TEST(Identify, InstrumentsFiledAreReadBackFromTheSharedFile) {
  TempDir dir;
  const auto file = dir / kInstrumentsFileName;
  std::string error;
  // The doubled blank, the tab and the blank at the end are there on purpose. Tabs separate the
  // cells of this file, so one inside the recorder text must not come back as a cell border.
  ASSERT_TRUE(RememberInstrument(file, "045", "XGD000  6030 SN07161\tSW3.37 ", 0, error)) << error;
  // Another desk's line cut short by a full disk, then its next line.
  TempDir::Write(file, TempDir::Read(file) + "2027-01-04T18:00:00Z\t0\n");
  // Appending has to work behind a damaged line, which here stops after the time and the first
  // digit of an id.
  ASSERT_TRUE(RememberInstrument(file, "002", "XCSAAA", 60, error)) << error;
  const std::vector<TInstrumentRecord> records = ReadInstruments(file);
  // The cut line is passed over and neither ends the reading nor takes the next line with it. This
  // is an ASSERT because the checks below index both records.
  ASSERT_EQ(records.size(), 2u) << TempDir::Read(file);
  EXPECT_EQ(records[0].id, "045");
  // Each run of blanks or tabs has become one blank and the end is trimmed, so a unit filed again
  // with other spacing gives the same text.
  EXPECT_EQ(records[0].recorder, "XGD000 6030 SN07161 SW3.37");
  EXPECT_EQ(records[1].id, "002");
  // A file that does not exist reads as no records, which is how a desk starts before anything has
  // been filed.
  EXPECT_TRUE(ReadInstruments(dir / "none.tsv").empty());
}

TEST(Identify, TheRosterIsBothListsEachIdOnce) {
  TCompetitorList competitors;
  competitors.rows = {{"045", "Geoff Robertson"}, {"7", ""}, {"???", "Nobody"}, {"", ""}};
  TLoggerList loggers;
  // A1 and A2 belong to competitors already listed, since 007 is the same id as 7, so only A3 adds
  // an entry. Three entries come out of seven rows.
  loggers.rows = {{"A1", "045", "G. R."}, {"A2", "007", "Seven Names"}, {"A3", "009", "Nine"}};
  const std::vector<TRosterEntry> roster = CompetitorRoster(competitors, loggers);
  ASSERT_EQ(roster.size(), 3u);
  EXPECT_EQ(roster[0].names, "Geoff Robertson") << "competitors.tsv's names come first";
  EXPECT_EQ(roster[1].id, "7") << "the id as the list holds it";
  EXPECT_EQ(roster[1].names, "Seven Names") << "the logger's names serve";
  EXPECT_EQ(roster[2].id, "009");
  // An entry that comes from loggers.tsv carries the serial of its logger along with the id and
  // names.
  EXPECT_EQ(roster[2].serial, "A3");
  // Compares addresses: the result points into the roster passed in, so it holds only while that
  // vector lives and is not changed. Leading zeros do not matter, and 0045 finds 045.
  EXPECT_EQ(FindRosterId(roster, "0045"), &roster[0]);
  EXPECT_EQ(FindRosterId(roster, "7"), FindRosterId(roster, "007"));
  // An id in neither list gives a null pointer, so a caller has to test the result before using
  // it.
  EXPECT_EQ(FindRosterId(roster, "46"), nullptr);
}
