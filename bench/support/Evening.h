// What the register's benchmarks share, of the core and of the window alike: the folder of an
// evening after five tasks at the size of a competition, and a route for its task 01.
// Standard library only.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>

namespace bench {

namespace fs = std::filesystem;

inline constexpr int kTasks = 5;  // each competitor: one automatic and one saved file a task day
inline constexpr int kNextDayEvery = 5;  // one competitor in five downloaded the morning after
inline constexpr int kFixesPerFile = 5 * 3600;

inline std::string Two(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// The B records of a flight of `fixes` fixes from 10:00:00, one a second.
inline std::string Fixes(int fixes) {
  std::string body;
  body.reserve(static_cast<size_t>(fixes) * 37);
  char line[64];
  for (int i = 0; i < fixes; ++i) {
    const int t = (36000 + i) % 86400;
    const double lat = 46.0 + i * 0.00001, lon = 7.0 + i * 0.00001;
    std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d\r\n", t / 3600,
                  t / 60 % 60, t % 60, static_cast<int>(lat),
                  static_cast<int>((lat - static_cast<int>(lat)) * 60000), static_cast<int>(lon),
                  static_cast<int>((lon - static_cast<int>(lon)) * 60000), 1000 + i % 900,
                  1000 + i % 900);
    body += line;
  }
  return body;
}

inline std::string Header(int day) {
  return "AXXXXXXMLR GPS,1\r\nHFDTE" + Two(day) + "0724\r\nHFPLTPILOT:A B\r\n";
}

// The folder of an evening after five tasks, made once per size. Files of one day share their
// bytes (hard links), so that 20,000 five-hour files fit on any disk; each is still a file of
// its own name, size and time to the register.
struct TEveningFolder {
  fs::path dir;
  int competitors;
  int nextDay = 0;  // automatic files named the day after their flight
  explicit TEveningFolder(int count) : competitors(count) {
    dir = fs::temp_directory_path() / ("tarvelo-bench-desk-" + std::to_string(count) + "-" +
                                       std::to_string(std::random_device{}()));
    fs::create_directories(dir / "days");
    std::string tasks, loggers;
    for (int t = 1; t <= kTasks; ++t) {
      tasks += Two(t) + "\t2024/07/" + Two(14 + t) + "\t10:00:00\t17:30:00\r\n";
      std::ofstream(dir / "days" / (Two(t) + ".igc"), std::ios::binary)
          << Header(14 + t) + Fixes(kFixesPerFile);
    }
    for (int c = 1; c <= competitors; ++c) {
      // Ids of four digits: 2,000 competitors are more than three digits hold.
      char id[16];
      std::snprintf(id, sizeof id, "%04d", c % 10000);
      const std::string serial = std::to_string(50000 + c);
      loggers += serial + "\t" + id + "\tPilot " + id + "\r\n";
      for (int t = 1; t <= kTasks; ++t) {
        const fs::path day = dir / "days" / (Two(t) + ".igc");
        const bool late = c % kNextDayEvery == 0;
        nextDay += late ? 1 : 0;
        const std::string transfer =
            late ? "202407" + Two(15 + t) + "-09" : "202407" + Two(14 + t) + "-18";
        fs::create_hard_link(day, dir / (serial + "-" + transfer + Two(c % 60) + "00.igc"));
        fs::create_hard_link(day,
                             dir / (std::string(id) + "T" + Two(t) + "V1_Pilot_" + id + ".igc"));
      }
    }
    std::ofstream(dir / "tasks.tsv", std::ios::binary) << tasks;
    std::ofstream(dir / "loggers.tsv", std::ios::binary) << loggers;
  }
  ~TEveningFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The folder's time as it stands long after the last file was written.
  void Settle() const {
    fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
};

inline TEveningFolder& Evening(int competitors) {
  static std::map<int, std::unique_ptr<TEveningFolder>> folders;
  auto& folder = folders[competitors];
  if (!folder) folder = std::make_unique<TEveningFolder>(competitors);
  return *folder;
}

// The route of task 01 in the folder (takeoff and start where the flights begin, a turnpoint
// on their way, goal beyond their end), or none: every saved file of the task is then also
// checked against it.
inline void Route(const TEveningFolder& evening, bool on) {
  const fs::path file = evening.dir / "routes" / "01.xctsk";
  std::error_code ec;
  if (!on) {
    fs::remove(file, ec);
    return;
  }
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << R"({"earthModel": "WGS84", "date": "2024-07-15",
  "turnpoints": [
    {"type": "TAKEOFF", "radius": 400, "waypoint": {"name": "TO", "lat": 46.0, "lon": 7.0}},
    {"type": "SSS", "radius": 3000, "waypoint": {"name": "TO", "lat": 46.0, "lon": 7.0}},
    {"radius": 1000, "waypoint": {"name": "TP", "lat": 46.1, "lon": 7.1}},
    {"type": "ESS", "radius": 1000, "waypoint": {"name": "GO", "lat": 46.3, "lon": 7.3}}],
  "sss": {"type": "RACE", "direction": "EXIT", "timeGates": ["10:00:00Z"]},
  "goal": {"type": "CYLINDER", "deadline": "17:30:00Z"}})";
}

}  // namespace bench
