// tarvelo-sim: a GPS flight logger on a pseudo-terminal (or a serial device), for end-to-end
// tests, benchmarks, fault tests and the demo.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimFlight.h"
#include "sim/SimLink.h"
#include "sim/SimLogger.h"
#include "types/Gpstime.h"
#include "types/RegularFile.h"

namespace {

// A day's flight of one fix a second is a few MB; the desk reads none larger either.
constexpr uint64_t kMaxFlightBytes = 128 * 1024 * 1024;

// The literals join into one string, which main prints with fputs, so a percent sign in it needs
// no doubling. The defaults named here are set elsewhere: 1000 points and seed 1 in main, the
// identification in TSimIdent. A change to one needs the same change here.
const char kUsage[] =
    "Usage: tarvelo-sim [options]\n"
    "A GPS flight logger on a pseudo-terminal: prints the terminal's path on the first line\n"
    "of its output, sends time sentences at 4800 bit/s, answers the identification, pilot\n"
    "event and track requests, sends binary frames at 38400 bit/s. Bytes are paced at the\n"
    "line speed; an app whose line is set to another speed receives garbage, and a command\n"
    "it sends at another speed than 4800 bit/s is not understood.\n"
    "\n"
    "Line:\n"
    "  --link PATH             also make PATH a symbolic link to the terminal (removed at exit)\n"
    "  --device PATH           use this serial device instead of a pseudo-terminal; the line\n"
    "                          speed is then the device's, and bytes received during a binary\n"
    "                          transfer (a cancel sent at 4800) end the transfer\n"
    "  --no-pace               send as fast as the reader takes it (speeds are still checked;\n"
    "                          bytes the app hears at another speed take the line's time)\n"
    "  --idle-exit S           exit when the other side has been gone for S seconds\n"
    "  --transcript FILE       one line per command received (with its speed) and frame sent\n"
    "Flight:\n"
    "  --igc FILE              replay the fixes (B) and events (E) of an IGC file\n"
    "  --generate N            make up a flight of N track points (default 1000)\n"
    "  --seed K                seed of the made-up flight and of the faults (default 1)\n"
    "  --describe              print the flight's recordings and events, then exit\n"
    "  --numbering K           how the frames of a transfer are numbered: per-transfer (from 0\n"
    "                          in each transfer, the default), continuous (on from the last\n"
    "                          frame of the transfer before), offset:N (from N in each\n"
    "                          transfer), constant or constant:N (every frame N, default 0);\n"
    "                          one byte, wrapping after 255\n"
    "Identification:\n"
    "  --serial S              serial number (default 123456)\n"
    "  --type1 T, --type2 T    the two parts of the logger type (default SIM, 24)\n"
    "  --firmware F            firmware version (default 1.00)\n"
    "Faults:\n"
    "  --flip-prob P           flip one bit of each frame byte with probability P\n"
    "  --lose-prob P           lose each frame whole (not send it) with probability P\n"
    "  --twice-prob P          send each frame twice with probability P\n"
    "  --bad-checksum-every K  give every Kth frame of a transfer a wrong checksum\n"
    "  --noise N               send N noise bytes between frames\n"
    "  --mute                  never answer a command\n"
    "  --stall-after N         stop in the middle of the first transfer to reach N records\n"
    "  --stall-for S           with --stall-after: go on with the transfer after S seconds\n"
    "  --dead-after N          as --stall-after, and never answer again (a flat battery)\n"
    "  --hangup-after N        hang up (exit) in the middle of the first transfer to reach N\n"
    "                          records\n"
    "  --hangup-return S       with --hangup-after: S seconds later the logger is back on a new\n"
    "                          pseudo-terminal behind the same --link path\n"
    "  --damage P:F[,F...]     damage a record byte of track frames F (their places in the\n"
    "                          transfer, the start marker being 0) in the Pth track transfer\n"
    "                          asked for (P 0: in every one); may be given more than once\n"
    "  --lose P:F[,F...]       as --damage, but the frames are not sent at all\n"
    "  --twice P:F[,F...]      as --damage, but the frames are sent twice, one after the other\n"
    "  --reorder P:F[,F...]    as --damage, but each frame is sent after the one that follows it\n"
    "  --cancel P:F[,F...]     as --damage, with two errors that cancel in the checksum: a fix\n"
    "                          in the middle of the frame jumps about 600 m north and back\n"
    "  --switch-serial S       after the first complete track, identify as serial number S\n"
    "  --swap-after N:S        after the Nth track transfer another logger is on the line: it\n"
    "                          identifies as serial number S and holds a flight of its own\n"
    "  --help                  this text\n";

// Takes the text only if all of it is one decimal number from min to max, both included. An empty
// text fails on end == text, "12x" on the character left at end, and a number too large for the
// type on errno. `value` is overwritten even on failure, so it counts only after true.
bool ToLong(const char* text, long long min, long long max, long long& value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse a
  // good number.
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == 0 && value >= min && value <= max;
}

// Works as ToLong does, for numbers such as "0.05" or "1e-3". strtod also reads "nan" and "inf":
// both fail the range test, since each comparison with a NaN is false and infinity lies above
// every max passed here.
bool ToDouble(const char* text, double min, double max, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == 0 && value >= min && value <= max;
}

// "P:F[,F...]": pass P (0 for every one), frames F.
bool ParseFrames(const char* text, std::vector<std::pair<int, int>>& damage) {
  // Pairs are added to what the vector already holds, so an option given twice adds up. They are
  // added as they are read: "1:3,x" returns false with (1,3) already in the vector, and main exits
  // on false.
  const std::string given = text;
  const size_t colon = given.find(':');
  if (colon == std::string::npos) return false;
  long long pass = 0;
  if (!ToLong(given.substr(0, colon).c_str(), 0, 1 << 20, pass)) return false;
  size_t at = colon + 1;
  for (;;) {
    // For "2:5,9" the first round finds the comma at 3 and reads "5", the second finds none and
    // reads "9", giving (2,5) and (2,9). With no comma left, the length npos - at is still past
    // the end, so substr takes the rest. An empty place, as in "2:" or "2:5,", is refused by
    // ToLong.
    const size_t comma = given.find(',', at);
    long long frame = 0;
    if (!ToLong(given.substr(at, comma - at).c_str(), 0, 255, frame)) return false;
    damage.emplace_back(static_cast<int>(pass), static_cast<int>(frame));
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// Splits the track where a point has startFlag 1; `first` is the index at which the recording now
// being counted began. The first point opens a recording whether or not it is flagged.
void Describe(const TSimFlight& flight) {
  std::printf("points %zu\nevents %zu\n", flight.track.size(), flight.events.size());
  // One line per recording: number, first and last point as date and time, point count.
  size_t first = 0;
  int number = 0;
  // Runs one step past the last point, because a recording is printed only when its end is met and
  // the last one ends with the track.
  for (size_t i = 0; i <= flight.track.size(); ++i) {
    // i > first keeps a recording's own opening flag from closing it empty, and prints nothing for
    // an empty track. The size is tested before track[i] is read. With 300 points flagged at 0 and
    // 200, i = 200 prints 200 points and i = 300 prints the other 100.
    if (i > first && (i == flight.track.size() || flight.track[i].startFlag == 1)) {
      std::printf("recording %d %s %s %zu\n", ++number,
                  DateTimeText(flight.track[first].time).c_str(),
                  DateTimeText(flight.track[i - 1].time).c_str(), i - first);
      first = i;
    }
  }
  for (const MlrWayPoint& e : flight.events)
    std::printf("event %s %s\n", e.name.c_str(), DateTimeText(e.time).c_str());
}

}  // namespace

// Returns 2 for a bad argument, an unusable flight file or a transcript that cannot be opened, 0
// after --help or --describe, and otherwise what RunSimLink returns.
int main(int argc, char** argv) {
  TSimConfig config;
  TSimLinkOptions link;
  std::string igc, transcriptPath;
  long long points = 1000, seed = 1;
  bool describe = false;

  // Returns the exit status so that each refusal can be a single `return fail(...)`.
  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "tarvelo-sim: %s (see --help)\n", what.c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    // Moves i on to the argument it returns, so it may be called only once per option. Options
    // without a value must therefore be tested before the branch that calls it, or they would
    // swallow the next argument. It gives nullptr when nothing follows.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    long long n = 0;
    double d = 0;
    if (opt == "--help" || opt == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (opt == "--no-pace") {
      link.pace = false;
    } else if (opt == "--mute") {
      config.faults.mute = true;
    } else if (opt == "--describe") {
      describe = true;
    } else if (!(v = value())) {
      // Reached when the last argument is none of the options above. The value is fetched before
      // the name is known, so an unknown option with something after it gets as far as the final
      // else instead.
      return fail(opt.starts_with("--") ? opt + " needs a value" : "unknown argument " + opt);
    } else if (opt == "--link") {
      link.link = v;
    } else if (opt == "--device") {
      link.device = v;
    } else if (opt == "--idle-exit") {
      if (!ToDouble(v, 0, 1e9, link.idleExit)) return fail("bad --idle-exit");
    } else if (opt == "--transcript") {
      transcriptPath = v;
    } else if (opt == "--igc") {
      igc = v;
    } else if (opt == "--generate") {
      // The upper limit fits an int, so the cast at GenerateFlight loses nothing; the seed's limit
      // likewise fits its 32 bits.
      if (!ToLong(v, 0, 10000000, points)) return fail("bad --generate");
    } else if (opt == "--seed") {
      if (!ToLong(v, 0, 0xFFFFFFFFll, seed)) return fail("bad --seed");
    } else if (opt == "--serial") {
      config.ident.serial = v;
    } else if (opt == "--type1") {
      config.ident.type1 = v;
    } else if (opt == "--type2") {
      config.ident.type2 = v;
    } else if (opt == "--firmware") {
      config.ident.firmware = v;
    } else if (opt == "--flip-prob") {
      if (!ToDouble(v, 0, 1, d)) return fail("bad --flip-prob");
      config.faults.flipProb = d;
    } else if (opt == "--lose-prob") {
      if (!ToDouble(v, 0, 1, d)) return fail("bad --lose-prob");
      config.faults.loseProb = d;
    } else if (opt == "--twice-prob") {
      if (!ToDouble(v, 0, 1, d)) return fail("bad --twice-prob");
      config.faults.twiceProb = d;
    } else if (opt == "--bad-checksum-every") {
      if (!ToLong(v, 1, 1 << 30, n)) return fail("bad --bad-checksum-every");
      config.faults.badChecksumEvery = static_cast<int>(n);
    } else if (opt == "--noise") {
      if (!ToLong(v, 0, 1 << 20, n)) return fail("bad --noise");
      config.faults.noise = static_cast<int>(n);
    } else if (opt == "--stall-after") {
      if (!ToLong(v, 0, 1ll << 40, n)) return fail("bad --stall-after");
      config.faults.stallAfter = n;
    } else if (opt == "--dead-after") {
      if (!ToLong(v, 0, 1ll << 40, n)) return fail("bad --dead-after");
      // Shares its count with --stall-after: the later of the two options sets it, while
      // stallForGood stays set in either order. "--dead-after 100 --stall-after 50" gives 50, for
      // good.
      config.faults.stallAfter = n;
      config.faults.stallForGood = true;
    } else if (opt == "--hangup-after") {
      if (!ToLong(v, 0, 1ll << 40, n)) return fail("bad --hangup-after");
      config.faults.hangupAfter = n;
    } else if (opt == "--stall-for") {
      if (!ToDouble(v, 0, 1e6, d)) return fail("bad --stall-for");
      config.faults.stallFor = d;
    } else if (opt == "--hangup-return") {
      if (!ToDouble(v, 0, 1e6, d)) return fail("bad --hangup-return");
      link.hangupReturn = d;
    } else if (opt == "--damage") {
      if (!ParseFrames(v, config.faults.damage)) return fail("bad --damage " + std::string(v));
    } else if (opt == "--lose") {
      if (!ParseFrames(v, config.faults.lose)) return fail("bad --lose " + std::string(v));
    } else if (opt == "--twice") {
      if (!ParseFrames(v, config.faults.twice)) return fail("bad --twice " + std::string(v));
    } else if (opt == "--reorder") {
      if (!ParseFrames(v, config.faults.reorder)) return fail("bad --reorder " + std::string(v));
    } else if (opt == "--cancel") {
      if (!ParseFrames(v, config.faults.cancel)) return fail("bad --cancel " + std::string(v));
    } else if (opt == "--swap-after") {
      const std::string given = v;
      const size_t colon = given.find(':');
      if (colon == std::string::npos || !ToLong(given.substr(0, colon).c_str(), 0, 1 << 20, n))
        return fail("bad --swap-after " + given);
      // "2:DESK02" gives 2 and "DESK02". Only the first colon divides, so further colons belong to
      // the serial number.
      config.faults.swapAfter = static_cast<int>(n);
      config.faults.swapSerial = given.substr(colon + 1);
    } else if (opt == "--numbering") {
      if (!ParseNumbering(v, config.numbering)) return fail("bad --numbering " + std::string(v));
    } else if (opt == "--switch-serial") {
      config.faults.switchSerial = true;
      config.faults.newSerial = v;
    } else {
      return fail("unknown option " + opt);
    }
  }

  TSimFlight flight;
  // A file given with --igc takes precedence: --generate is then ignored, wherever it stood on the
  // command line.
  if (!igc.empty()) {
    std::string text, error;
    if (!ReadRegularFile(igc, kMaxFlightBytes, text, error)) return fail(igc + " " + error);
    if (!ReadIgcFlight(text, flight, error)) return fail(igc + ": " + error);
  } else {
    flight = GenerateFlight(static_cast<int>(points), static_cast<uint32_t>(seed));
  }
  // Comes before the transcript is opened and the link is run, so describing a flight leaves an
  // existing transcript as it was.
  if (describe) {
    Describe(flight);
    return 0;
  }

  FILE* transcript = nullptr;
  if (!transcriptPath.empty()) {
    // Mode "w" empties an earlier transcript. By now the arguments and the flight have been
    // accepted, so a refused run does not cost the old one.
    transcript = std::fopen(transcriptPath.c_str(), "w");
    if (!transcript) return fail("cannot write " + transcriptPath + ": " + std::strerror(errno));
    // setvbuf has to come before anything is written to the stream.
    setvbuf(transcript, nullptr, _IOLBF, 0);  // readable while the simulator runs
  }
  // The one seed serves the made-up flight above and the logger's configuration, also when the
  // flight came from a file.
  config.seed = static_cast<uint64_t>(seed);
  config.startUtc = static_cast<int64_t>(::time(nullptr));
  // Given to both the logger and the link, so their lines go to the same file. Without
  // --transcript the pointer is null and each line is dropped here, which spares the callers a
  // test.
  auto write = [transcript](const std::string& line) {
    if (transcript) std::fprintf(transcript, "%s\n", line.c_str());
  };
  // The flight is moved from here; `flight` must not be read after this line.
  TSimLogger logger(config, std::move(flight), write);
  const int status = RunSimLink(logger, link, write, stdout, stderr);
  // `write` still holds this pointer, so nothing may call it once the file is closed.
  if (transcript) std::fclose(transcript);
  return status;
}
