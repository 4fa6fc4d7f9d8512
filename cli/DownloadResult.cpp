/*
 * Renders a finished download's result as a JSON object or as "name: value" lines. Both renderers
 * only read the struct and build one string, which the caller writes out. JSON strings go through
 * JsonString and text values through TerminalText, while numbers and yes/no words are appended as
 * they are. A field added to one form needs its place in the other, since both keep the same
 * order.
 */
#include "cli/DownloadResult.h"

#include <cstdio>

#include "cli/TerminalText.h"
#include "desk/Reports.h"

namespace {

// An absent value becomes a bare null, but a present empty one stays a quoted string, so a reader
// can tell the two apart.
std::string JsonOptional(const std::optional<std::string>& text) {
  return text ? JsonString(*text) : std::string("null");
}

}  // namespace

std::string DownloadResultJson(const TDownloadResult& r) {
  std::string out = "{";
  // The port brings its own trailing comma because the serial after it has no leading one; the
  // object is well formed either way.
  if (r.port) out += "\"port\": " + JsonString(*r.port) + ", ";
  out += "\"serial\": " + JsonString(r.serial);
  out += ", \"type\": " + JsonString(r.type);
  out += ", \"automatic\": " + JsonOptional(r.automatic);
  out += ", \"saved\": " + JsonOptional(r.saved);
  out += ", \"events\": " + std::to_string(r.events);
  out += ", \"points\": " + std::to_string(r.points);
  out += std::string(", \"complete\": ") + (r.complete ? "true" : "false");
  out += ", \"passes\": " + std::to_string(r.passes);
  // The comma goes before each item but the first: gap and interval give ["gap", "interval"], and
  // no items give [].
  const auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
    return out + "]";
  };
  out += ", \"warnings\": " + list(r.warnings);
  out += ", \"messages\": " + list(r.messages);
  return out + "}\n";
}

std::string DownloadResultText(const TDownloadResult& r) {
  std::string out;
  const auto line = [&out](const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += '\n';
  };
  if (r.port) line("port", TerminalText(*r.port));
  line("serial", TerminalText(r.serial));
  line("type", TerminalText(r.type));
  line("automatic", r.automatic ? TerminalText(*r.automatic) : "-");
  line("saved", r.saved ? TerminalText(*r.saved) : "-");
  line("events", std::to_string(r.events));
  line("points", std::to_string(r.points));
  line("complete", r.complete ? "yes" : "no");
  line("passes", std::to_string(r.passes));
  // The names are joined first, so an empty string afterwards means no warnings and is shown as
  // "-".
  std::string names;
  for (const std::string& name : r.warnings) names += (names.empty() ? "" : ", ") + name;
  line("warnings", names.empty() ? "-" : TerminalText(names));
  for (const std::string& message : r.messages) line("message", TerminalText(message));
  return out;
}
