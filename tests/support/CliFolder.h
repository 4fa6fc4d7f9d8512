// What the tests of tarvelo-cli's downloads share: a working folder with the two lists and the
// flight the simulator plays, a flight of two recordings, the automatic files compared
// without the moment of their transfer, and what the logger heard. Header only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

// A flight of 15 July 2004: `firstFixes` fixes a second apart from 09:00:00 with the pilot
// event `firstEvent` (an E record) before the 124th, a minute's gap, then `secondFixes` fixes
// two seconds apart with the pilot event `secondEvent` before the 51st.
inline std::string TwoRecordingFlightIgc(int firstFixes, int secondFixes,
                                         const std::string& firstEvent,
                                         const std::string& secondEvent) {
  std::string igc = "AXXXSIM\r\nHFDTE150704\r\n";
  const auto fix = [&igc](int t, int i) {
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d\r\n", 9 + t / 3600,
                  t / 60 % 60, t % 60, 45, i * 7 % 60000, 7, i * 11 % 60000, 500 + i % 900,
                  500 + i % 900);
    igc += line;
  };
  int i = 0;
  for (int t = 0; t < firstFixes; ++t, ++i) {
    if (t == 123) igc += firstEvent + "\r\n";
    fix(t, i);
  }
  for (int k = 0; k < secondFixes; ++k, ++i) {
    if (k == 50) igc += secondEvent + "\r\n";
    fix(firstFixes + 60 + 2 * k, i);
  }
  return igc;
}

// The bytes of a file with the moment of the transfer taken out: the two records that carry
// it differ between any two downloads.
inline std::string WithoutTransferMoment(const std::filesystem::path& file) {
  std::istringstream in(TempDir::Read(file));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("LBRLSTSDDATATRANSFERDATE:", 0) == 0 ||
        line.rfind("LBRLSTSTDATATRANSFERTIME:", 0) == 0)
      line = line.substr(0, line.find(':') + 1) + "(moment)\r";
    out += line + "\n";
  }
  return out;
}

// The names of the IGC files in `dir`, sorted.
inline std::vector<std::filesystem::path> IgcFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".igc") files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

// The commands the logger heard, from the simulator's transcript ("seconds rx speed command",
// not "seconds app ..."): each as " rx speed command".
inline std::vector<std::string> CommandsHeard(const std::filesystem::path& transcript) {
  std::istringstream lines(TempDir::Read(transcript));
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line);) {
    const size_t rx = line.find(' ');
    if (rx != std::string::npos && line.compare(rx, 4, " rx ") == 0)
      commands.push_back(line.substr(rx));
  }
  return commands;
}

// A working folder with the two lists, and the flight the simulators play.
struct CliWorkFolder {
  TempDir dir;
  std::filesystem::path work = dir / "work";
  std::filesystem::path flight = dir / "flight.igc";
  CliWorkFolder(const std::string& loggers, const std::string& tasks, const std::string& igc) {
    std::filesystem::create_directory(work);
    TempDir::Write(flight, igc);
    TempDir::Write(work / "loggers.tsv", loggers);
    TempDir::Write(work / "tasks.tsv", tasks);
  }
  // The simulator's arguments for the logger `serial` playing the flight.
  std::vector<std::string> SimArgs(const std::string& serial,
                                   std::vector<std::string> more = {"--no-pace"}) const {
    std::vector<std::string> args = {"--igc", flight.string(), "--serial",
                                     serial,  "--idle-exit",   "20"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};
