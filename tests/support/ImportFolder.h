// What the import's tests of the window and of tarvelo-cli share: the lists of a working folder
// for the real files of several makers (../shared/flights/more), and the skip where those files
// are not here. Header only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

// The folder of the real files of several makers; empty when the real flights are not here.
inline std::filesystem::path MoreFlightsDir() {
  return FlightsDir().empty() ? std::filesystem::path() : FlightsDir() / "more";
}

// The logger list names three instruments of the real files and one competitor only by the
// names of a pilot: FLA1BG (LF, HFDTEddmmyy); the unit serial SN:2726125672 written after
// XSX001 (CRLF, old date form), given here in lower case and with blanks; XCT2ed (CRLF,
// HFDTEDATE:); the pilot of XGD000 (LF, HFDTEDATE:) by name. The tasks cover the files' flights.
inline void WriteImportLists(const std::filesystem::path& folder) {
  TempDir::Write(folder / "loggers.tsv",
                 "FLA1BG\t001\tJohn Meyer\r\n"
                 " sn2726125672 \t002\tYannick Lagger\r\n"
                 "XCT2ed\t003\tXavier Track\r\n"
                 "0042\t004\tVyparina Stefan\r\n");
  TempDir::Write(folder / "tasks.tsv",
                 "01\t2017/07/15\t10:00:00\t15:00:00\r\n"
                 "02\t2021/04/17\t08:00:00\t12:00:00\r\n"
                 "03\t2020/09/04\t16:00:00\t17:00:00\r\n"
                 "04\t2018/04/27\t13:00:00\t17:00:00\r\n"
                 "05\t2017/07/15\t16:00:00\t18:00:00\r\n"
                 "06\t2019/04/15\t08:00:00\t09:00:00\r\n");
}

// The first `percent` of the B records of an IGC file with everything before them, cut after a
// line end as a copy that paused is: no security record, the last fixes missing.
inline std::string CutCopy(const std::string& bytes, int percent) {
  size_t fixes = 0;
  for (size_t at = 0; (at = bytes.find("\nB", at)) != std::string::npos; ++at) ++fixes;
  size_t keep = fixes * percent / 100, at = 0;
  while (keep > 0 && (at = bytes.find("\nB", at)) != std::string::npos) {
    ++at;
    --keep;
  }
  return bytes.substr(0, bytes.find('\n', at) + 1);
}

// For a test's `desk` whose `more` is MoreFlightsDir().
#define SKIP_WITHOUT_FLIGHTS(desk)                                        \
  if ((desk).more.empty() || !std::filesystem::is_directory((desk).more)) \
  GTEST_SKIP() << "the real flights are not here"
