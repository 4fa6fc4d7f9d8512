// Any byte stream through the frame parser: every packet decoded both ways (data may hold
// anything), and the parser's own bookkeeping checked after every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "proto/Mlr.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  TMlrPacket parser;
  int32_t errors = 0;
  for (size_t i = 0; i < size; ++i) {
    // The count runs on through the whole input, so each byte is judged by its difference from
    // this value.
    const int32_t before = parser.errorCount;
    const bool packet = parser.ParseChar(bytes[i]);
    Check(parser.state >= msSTART && parser.state <= msLF);
    Check(parser.index >= 0 && parser.index <= static_cast<int32_t>(sizeof parser.data));
    Check(parser.remaining >= 0 &&
          parser.remaining <= static_cast<int32_t>(MlrFrame::kWayPointRecordSize));
    // While these states collect bytes, the fill position plus the bytes still due must stay
    // inside data; each value being in range alone would not show that.
    if (parser.state == msMARK || parser.state == msRECORD) {
      Check(parser.index + parser.remaining <= static_cast<int32_t>(sizeof parser.data));
    }
    if (!packet) {
      Check(parser.errorCount == before);
      continue;
    }
    if (parser.kind == pkERROR) {
      Check(parser.errorCount == before + 1);
      Check(parser.state == msSTART);
      // A zero byte somewhere in data keeps a read of it as C text inside the buffer.
      Check(std::memchr(parser.data, 0, sizeof parser.data) != nullptr);
      Check(std::strncmp(parser.ErrorText(), "Error: ", 7) == 0);
      ++errors;
    } else {
      Check(parser.errorCount == before);
      Check(parser.kind <= pkWPTEND);
    }
    // Both decoders run whatever the kind, error packets included, so these ranges must hold for
    // bytes not sent as a point. Longitude is half open: 180 passes, -180 does not.
    const MlrTrackPoint& t = parser.DecodeTrackPoint();
    Check(t.latitude > -180.0 && t.latitude <= 180.0);
    Check(t.longitude > -180.0 && t.longitude <= 180.0);
    Check(t.altitude >= 0.0 && t.startFlag <= 1);
    Check(t.recordWord >= 0 && t.recordWord <= 0xFFFF);
    const MlrWayPoint& w = parser.DecodeWayPoint();
    Check(w.name.size() <= MlrFrame::kWptNameSize);
    Check(w.name.find('\0') == std::string::npos);
    Check(w.longitude > -180.0 && w.longitude <= 180.0);
  }
  Check(parser.errorCount == errors);
  return 0;
}
