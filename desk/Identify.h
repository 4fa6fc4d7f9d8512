// Who flew a file of another instrument. A file's first line is not its pilot: many units of
// one make write the same six characters in their A record (`XGD000` for every vario of a
// make, `XCSAAA` for every installation of a phone app), and a desk that took them for a
// unit's name filed every such flight under whichever competitor an official listed first.
// So the decision is made here, once, for the window, the inbox, the drive offer and the
// command line alike, from everything the file says: the whole A record and the unit serial
// written after its six characters, the pilot, the competition id and the glider id records,
// the pilot id of the scorer's file names, and the instruments this desk has already filed.
// A flight is filed without a question only when two independent signs agree and none
// disagrees; a weak sign never decides alone; any disagreement is asked about, with every
// candidate and what says so. Standard library only; bytes stay bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"

// What a file says of who flew it, as its bytes.
struct TIdentityClues {
  std::string recorder;       // the A record after its letter
  std::string pilot;          // HFPLT
  std::string competitionId;  // HFCID
  std::string gliderId;       // HFGID
  std::string fileName;       // the file's own name, without its folder
};

// Where a sign comes from. States as data: the name table follows.
enum TIdentitySource {
  isCOMPETITION_ID,  // HFCID names a competitor id
  isPILOT,           // HFPLT is a competitor's names
  isGLIDER_ID,       // HFGID is a competitor's glider
  isFILE_NAME,       // the scorer's file name carries the pilot id
  isUNIT,            // the instrument: its unit filed before, or its row in loggers.tsv
  isCOUNT
};
// "competition id", "pilot name", "glider id", "file name", "unit", in TIdentitySource order.
extern const char* const kIdentitySourceNames[isCOUNT];

// One sign: a source naming a competitor id (as the list holds it when listed).
struct TIdentitySign {
  TIdentitySource source = isCOUNT;
  std::string id;
  bool listed = false;
  bool decisive = false;    // decides alone when nothing disagrees: the unit known to the desk
  std::string text;         // what it says: "competition id 45", "unit SN02339 seen before for 045"
  bool remembered = false;  // the unit filed before (not the official's list): an id in
                            // neither list named by the file stops it deciding alone
};

// How a file's competitor was decided. States as data: the name table follows.
enum TIdentityVerdict {
  ivFILED,     // two independent signs agree (or one decisive sign), none disagrees
  ivASK,       // one weak sign or none: the official says who
  ivDISAGREE,  // signs name different competitors: the official says who, never a default
  ivCOUNT
};
// "filed", "ask", "disagree", in TIdentityVerdict order.
extern const char* const kIdentityVerdictNames[ivCOUNT];

struct TIdentityCandidate {
  std::string id, names;
  bool listed = false;
  std::vector<std::string> signs;  // each sign's text
  // "045 Geoff Robertson (competition id 45, pilot name)".
  std::string Text() const;
};

struct TIdentity {
  TIdentityVerdict verdict = ivASK;
  std::string id, names;  // ivFILED: the competitor, the id as the list holds it
  std::string how;        // ivFILED: "by competition id 45 and pilot name"
  std::vector<TIdentitySign> signs;
  std::vector<TIdentityCandidate> candidates;  // ivASK, ivDISAGREE: who it may be
  std::vector<std::string> notes;              // what was not taken as a sign, and why
  // ivASK and ivDISAGREE: "the signs disagree: 045 Geoff Robertson (competition id 45);
  // 002 Andrew Barnes (pilot name)", "one sign only: ...", "nothing in the file names a
  // listed competitor".
  std::string Question() const;
};

// The instruments filed for competitors, remembered in instruments.tsv in the working folder:
// one line per filing (its time, the competitor id, the whole A record), appended whole as the
// journal's lines are, so that every desk on a shared folder reads what each has filed.
inline constexpr const char* kInstrumentsFileName = "instruments.tsv";
struct TInstrumentRecord {
  std::string id, recorder;
};
// Every line of the file that is one (a damaged line or the header is skipped); none when
// there is no file.
std::vector<TInstrumentRecord> ReadInstruments(const std::filesystem::path& file);
// Appends that `recorder` was filed for `id` at `utcSeconds`. False with the reason in
// `error`; the caller goes on.
bool RememberInstrument(const std::filesystem::path& file, const std::string& id,
                        const std::string& recorder, int64_t utcSeconds, std::string& error);

// The unit serial written after the A record's six characters ("SN02339", "S/N 142219",
// "SN:2726125672"), as its digits and letters without the "SN" ("02339"); for the desk's own
// files, the logger's serial after the comma; "" when none.
std::string UnitSerial(std::string_view recorder);
// True when six characters of an A record are a maker's default, shared by every unit of a
// make or an app: see the table in Identify.cpp with the files that show each.
bool IsMakerDefaultName(std::string_view name);

// The competitor of a file, decided from `clues` against `roster` (both lists), the serial
// column of `loggers` and the instruments filed before (`filed`).
TIdentity Identify(const TIdentityClues& clues, const std::vector<TRosterEntry>& roster,
                   const TLoggerList& loggers, const std::vector<TInstrumentRecord>& filed);

// Two names are one person's: the same words once accents, letter case, word order and
// punctuation are set aside, and a lone letter (an initial) standing for a word it begins
// ("G. Robertson", "Robertson Geoff"); Latin-1 and UTF-8 alike. At least one whole word
// must match.
bool SameNames(std::string_view a, std::string_view b);
