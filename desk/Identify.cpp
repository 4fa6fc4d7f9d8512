#include "desk/Identify.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "desk/Journal.h"
#include "lists/TsvFile.h"
#include "types/BaseLetters.h"
#include "types/RegularFile.h"
#include "types/Trim.h"

const char* const kIdentitySourceNames[isCOUNT] = {"competition id", "pilot name", "glider id",
                                                   "file name", "unit"};
const char* const kIdentityVerdictNames[ivCOUNT] = {"filed", "ask", "disagree"};

namespace {

constexpr size_t kInstrumentNameLength = 6;
// The desk's own files: the general maker code, then the logger's type and serial after a comma.
constexpr std::string_view kDeskRecorderPrefix = "XXXXXX";
// Longer than any real text of its kind: a header this long is damaged or hostile, and a
// fragment of it never decides who flew.
constexpr size_t kMaxNameBytes = 120;
constexpr size_t kMaxRecorderBytes = 120;
constexpr size_t kMaxIdBytes = 10;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Sound: no control byte within it (a header cut by a line noise, a binary blob) and not
// longer than `limit`. Blanks around it are the reader's to drop.
bool Sound(std::string_view text, size_t limit) {
  if (text.size() > limit) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// The words of a name: its letters without their marks, lower case, split at anything that is
// no letter or digit. Letters beyond Latin (bytes from 0x80 on) stay as they are, so names in
// other scripts still compare whole.
std::vector<std::string> NameWords(std::string_view names) {
  const std::string base = BaseLetters(names);
  std::vector<std::string> words;
  std::string word;
  for (char c : base) {
    if (IsAlnum(c) || static_cast<unsigned char>(c) >= 0x80) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// NameWords of a list's names, kept: every file of an evening is matched against the same
// 150 names, and folding them again for each file would be most of its identification.
const std::vector<std::string>& ListNameWords(const std::string& names) {
  thread_local std::unordered_map<std::string, std::vector<std::string>> known;
  if (known.size() > 20000) known.clear();
  auto found = known.find(names);
  if (found == known.end()) found = known.emplace(names, NameWords(names)).first;
  return found->second;
}

bool SameWords(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  if (first.empty() || first.size() != second.size()) return false;
  // Most names share no word at all with the file's pilot: no copy for them.
  const bool any = std::any_of(first.begin(), first.end(), [&](const std::string& w) {
    return std::find(second.begin(), second.end(), w) != second.end();
  });
  if (!any) return false;
  std::vector<std::string> a = first, b = second;
  // Whole words first, in any order.
  bool whole = false;
  for (auto it = a.begin(); it != a.end();) {
    const auto match = it->size() > 1 ? std::find(b.begin(), b.end(), *it) : b.end();
    if (match == b.end()) {
      ++it;
      continue;
    }
    b.erase(match);
    it = a.erase(it);
    whole = true;
  }
  if (!whole) return false;
  // What is left pairs an initial with a word it begins.
  for (const std::string& word : a) {
    const auto match = std::find_if(b.begin(), b.end(), [&](const std::string& other) {
      return (word.size() == 1 && other.front() == word.front()) ||
             (other.size() == 1 && word.front() == other.front());
    });
    if (match == b.end()) return false;
    b.erase(match);
  }
  return true;
}

// One blank between words, none around them: a record padded or re-spaced by another program
// is the same record.
std::string NormalRecorder(std::string_view recorder) {
  std::string out;
  for (char c : TrimControls(recorder)) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// A serial as the loggers.tsv column or an A record may write it: "SN02339", "S/N 142219",
// "sn:2726125672" and "02339" are one.
std::string NormalSerial(std::string_view serial) {
  std::string out = Lower(TrimControls(serial));
  for (const char* prefix : {"s/n", "sn"}) {
    if (out.rfind(prefix, 0) == 0 && out.size() > std::char_traits<char>::length(prefix)) {
      out.erase(0, std::char_traits<char>::length(prefix));
      break;
    }
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return !IsAlnum(c); }), out.end());
  return out;
}

std::string JoinAnd(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

std::string IdsText(const std::vector<const TRosterEntry*>& entries) {
  std::vector<std::string> ids;
  for (const TRosterEntry* e : entries) ids.push_back(e->id);
  return JoinAnd(ids);
}

// The pilot id of the scorer's file names: "NAME.YYYYMMDD-HHMMSS.CIVLID.ID.igc", and
// "NAME_ID.igc" of others; the CIVL id of the first kind. Placeholders ("[COMPID]") are none.
struct TFileNameIds {
  std::string id, civl;
};
bool Digits(std::string_view text, size_t most) {
  return !text.empty() && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
TFileNameIds FileNameIds(std::string_view name) {
  TFileNameIds ids;
  if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".igc") name.remove_suffix(4);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() >= 4) {
    const std::string_view stamp = parts[parts.size() - 3];
    const bool stamped = stamp.size() == 15 && stamp[8] == '-' && Digits(stamp.substr(0, 8), 8) &&
                         Digits(stamp.substr(9), 6);
    if (stamped) {
      if (Digits(parts.back(), kMaxIdBytes)) ids.id = parts.back();
      if (Digits(parts[parts.size() - 2], kMaxIdBytes)) ids.civl = parts[parts.size() - 2];
      return ids;
    }
  }
  const size_t underscore = name.rfind('_');
  // Tolerance: "Anna_Example_7.igc"; a desk's own saved name ("007T01V1_Anna.igc") ends in a
  // name, not an id.
  if (underscore != std::string_view::npos && underscore > 0 &&
      Digits(name.substr(underscore + 1), 4))
    ids.id = name.substr(underscore + 1);
  return ids;
}

// What a competition id or glider id record holds when the pilot filled nothing in.
bool NotSet(std::string_view text) {
  const std::string lower = Lower(TrimControls(text));
  // Tolerance: "0000" of a vario whose competition id was never set (20211015.igc).
  const bool zeros =
      !lower.empty() && std::all_of(lower.begin(), lower.end(), [](char c) { return c == '0'; });
  return lower.empty() || zeros || lower == "not-set" || lower == "not set" || lower == "none" ||
         lower == "n/a" || lower == "-" || IsPlaceholderId(lower);
}

}  // namespace

// ---- The instruments filed -----------------------------------------------------------------

std::vector<TInstrumentRecord> ReadInstruments(const std::filesystem::path& file) {
  std::vector<TInstrumentRecord> records;
  // Only a regular file of a list's size is read: a pipe or a device under the name is never
  // waited for or read without end, and counts as no filing.
  std::string bytes, why;
  if (!ReadRegularFile(file, tsv::kMaxListBytes, bytes, why)) return records;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', at), bytes.size());
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    // Tolerance: a line cut short by a full disk, or written by something else, is skipped.
    if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos) continue;
    const auto id = JournalUnescape(std::string_view(line).substr(first + 1, second - first - 1));
    const auto recorder = JournalUnescape(std::string_view(line).substr(second + 1));
    if (!id || !recorder || (line.rfind("time\t", 0) == 0 && *id == "id")) continue;
    records.push_back({*id, *recorder});
  }
  return records;
}

bool RememberInstrument(const std::filesystem::path& file, const std::string& id,
                        const std::string& recorder, int64_t utcSeconds, std::string& error) {
  error.clear();
  const std::string line = JournalTime(utcSeconds) + "\t" + JournalEscape(id) + "\t" +
                           JournalEscape(NormalRecorder(recorder)) + "\n";
  return AppendWholeLine(file, "time\tid\trecorder\n", line, error);
}

// ---- The signs -----------------------------------------------------------------------------

std::string UnitSerial(std::string_view recorder) {
  if (recorder.substr(0, kDeskRecorderPrefix.size()) == kDeskRecorderPrefix) {
    // The desk's own files: "XXXXXX<type>,<serial>".
    const size_t comma = recorder.rfind(',');
    return comma == std::string_view::npos ? std::string()
                                           : std::string(TrimControls(recorder.substr(comma + 1)));
  }
  const std::string lower = Lower(recorder);
  for (size_t at = 3; at < lower.size(); ++at) {
    size_t after = std::string::npos;
    if (lower.compare(at, 3, "s/n") == 0) {
      after = at + 3;
    } else if (lower.compare(at, 2, "sn") == 0 && !IsAlnum(lower[at - 1])) {
      after = at + 2;
    }
    if (after == std::string::npos) continue;
    while (after < lower.size() && (lower[after] == ' ' || lower[after] == ':' ||
                                    lower[after] == '#' || lower[after] == '.'))
      ++after;
    size_t end = after;
    while (end < lower.size() && IsAlnum(lower[end])) ++end;
    const std::string serial(recorder.substr(after, end - after));
    if (serial.size() >= 2 &&
        std::any_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return serial;
  }
  return "";
}

bool IsMakerDefaultName(std::string_view name) {
  // Six characters that name a make, not a unit. Each kind with the files that show it:
  // - shorter than six, or with a blank or a sign in them: the maker's code without a serial
  //   ("AXTT", goigc-0021.igc; "AXGD Flymaster F1, V1.21, S/N 3556", invalid_a_field.igc);
  // - a run of one character: "AXCSAAA" of every installation of one phone app
  //   (2016-11-08-xcs-aaa-02.igc, discontinuity.igc), "AXGD000" of every vario of a make
  //   (20180427.igc, 40 of 69 pilots of one day of forbes2015), "AXFH000" (goigc-0195.igc);
  //   "555" is another maker's;
  // - "001": "AXSX001 SKYTRAXX V1.60 SN:2726125672" (20211015.igc), whose unit serial follows.
  if (name.size() < kInstrumentNameLength) return true;
  if (!std::all_of(name.begin(), name.end(), IsAlnum)) return true;
  const std::string_view serial = name.substr(3, 3);
  if (serial == "001") return true;
  return std::all_of(serial.begin(), serial.end(), [&](char c) { return c == serial.front(); });
}

std::string TIdentityCandidate::Text() const {
  std::string out = id;
  if (!names.empty()) out += " " + names;
  if (!listed) out += " (in neither list)";
  if (!signs.empty()) {
    out += " (";
    for (size_t i = 0; i < signs.size(); ++i) out += (i > 0 ? ", " : "") + signs[i];
    out += ")";
  }
  return out;
}

std::string TIdentity::Question() const {
  if (verdict == ivFILED) return "";
  std::string out;
  if (verdict == ivDISAGREE) {
    out = "the signs name different competitors: ";
  } else if (candidates.empty()) {
    return "nothing in the file names a listed competitor";
  } else {
    const auto listed = std::count_if(candidates.begin(), candidates.end(),
                                      [](const TIdentityCandidate& c) { return c.listed; });
    out = listed == 0 ? "no listed competitor: " : listed == 1 ? "one sign only: " : "not sure: ";
  }
  for (size_t i = 0; i < candidates.size(); ++i) out += (i > 0 ? "; " : "") + candidates[i].Text();
  return out;
}

bool SameNames(std::string_view a, std::string_view b) {
  return SameWords(NameWords(a), NameWords(b));
}

TIdentity Identify(const TIdentityClues& clues, const std::vector<TRosterEntry>& roster,
                   const TLoggerList& loggers, const std::vector<TInstrumentRecord>& filed) {
  TIdentity identity;
  std::vector<TIdentitySign>& signs = identity.signs;
  // Competitors a sign names together (two of one name): they agree with a sign that names one
  // of them, and disagree with one that names another.
  struct TShared {
    TIdentitySource source;
    std::string what;
    std::vector<const TRosterEntry*> entries;
  };
  std::vector<TShared> shared;
  const auto addId = [&](TIdentitySource source, std::string_view id, std::string text,
                         bool decisive = false) {
    TIdentitySign sign;
    sign.source = source;
    sign.text = std::move(text);
    sign.decisive = decisive;
    if (const TRosterEntry* entry = FindRosterId(roster, id)) {
      sign.id = entry->id;
      sign.listed = true;
    } else {
      sign.id = std::string(TrimControls(id));
    }
    signs.push_back(std::move(sign));
  };

  // The competition id record.
  const std::string cid = TrimControls(clues.competitionId);
  if (!NotSet(cid)) {
    if (!Sound(cid, kMaxIdBytes) || !std::all_of(cid.begin(), cid.end(), IsAlnum)) {
      identity.notes.push_back("the competition id record is damaged: not taken as a sign");
    } else {
      addId(isCOMPETITION_ID, cid, "competition id " + std::string(cid));
    }
  }

  // The pilot record.
  const std::string pilot = TrimControls(clues.pilot);
  if (!pilot.empty()) {
    if (!Sound(pilot, kMaxNameBytes)) {
      identity.notes.push_back("the pilot record is damaged: not taken as a sign");
    } else {
      const std::vector<std::string> words = NameWords(pilot);
      std::vector<const TRosterEntry*> named;
      for (const TRosterEntry& entry : roster)
        if (SameWords(words, ListNameWords(entry.names))) named.push_back(&entry);
      if (named.size() == 1) {
        addId(isPILOT, named[0]->id, "pilot name");
      } else if (named.size() > 1) {
        shared.push_back({isPILOT, "pilot name", named});
        identity.notes.push_back("the pilot's names are those of " + IdsText(named) +
                                 ": a name alone names none of them");
      } else if (!words.empty()) {
        identity.notes.push_back("the pilot " + std::string(pilot) + " is in neither list");
      }
    }
  }

  // The glider id record, against the gliders of competitors.tsv.
  const std::string gid = TrimControls(clues.gliderId);
  if (!NotSet(gid) && Sound(gid, kMaxNameBytes)) {
    std::vector<const TRosterEntry*> flying;
    for (const TRosterEntry& entry : roster)
      if (!NotSet(entry.glider) && Lower(TrimControls(entry.glider)) == Lower(gid))
        flying.push_back(&entry);
    if (flying.size() == 1) addId(isGLIDER_ID, flying[0]->id, "glider id " + std::string(gid));
    if (flying.size() > 1) shared.push_back({isGLIDER_ID, "glider id " + std::string(gid), flying});
  }

  // The scorer's file name.
  const TFileNameIds fromName = FileNameIds(clues.fileName);
  if (!fromName.id.empty()) {
    addId(isFILE_NAME, fromName.id, "file name's id " + fromName.id);
  } else if (!fromName.civl.empty()) {
    for (const TRosterEntry& entry : roster)
      if (SameCompetitorId(entry.civl, fromName.civl)) {
        addId(isFILE_NAME, entry.id, "file name's CIVL id " + fromName.civl);
        break;
      }
  }

  // The instrument: the whole A record filed before, and the serial column of loggers.tsv.
  // A record damaged after its six characters (control bytes, a blob) keeps them: the maker
  // and unit name are whole; its rest, the unit serial included, is not read.
  const std::string recorder = NormalRecorder(clues.recorder);
  const bool soundRecorder = Sound(clues.recorder, kMaxRecorderBytes);
  std::string six = recorder.substr(0, std::min(recorder.size(), kInstrumentNameLength));
  if (!recorder.empty() && !soundRecorder) {
    const std::string raw = TrimControls(clues.recorder);
    six = raw.size() >= kInstrumentNameLength &&
                  std::all_of(raw.begin(), raw.begin() + kInstrumentNameLength, IsAlnum)
              ? std::string(raw.substr(0, kInstrumentNameLength))
              : std::string();
    identity.notes.push_back(
        six.empty() ? "the A record is damaged: the instrument is not taken as a sign"
                    : "the A record is damaged after " + six + ": only " + six + " is taken");
  }
  if (!six.empty()) {
    const std::string unit = soundRecorder ? UnitSerial(recorder) : std::string();
    // A six-character name filed for two competitors is a make's, not a unit's.
    std::set<std::string> sixFor, wholeFor;
    for (const TInstrumentRecord& record : filed) {
      const std::string other = NormalRecorder(record.recorder);
      if (soundRecorder && other == recorder) wholeFor.insert(std::string(TrimControls(record.id)));
      if (other.compare(0, kInstrumentNameLength, six) == 0 && other.size() >= six.size())
        sixFor.insert(std::string(TrimControls(record.id)));
    }
    const bool weak = IsMakerDefaultName(six) || sixFor.size() > 1;
    const std::string unitText = !unit.empty() ? "unit SN" + unit : "instrument " + six;
    if (unit.empty() && weak && !wholeFor.empty()) {
      identity.notes.push_back("instrument " + recorder +
                               " was filed before, but every unit of its make writes it");
    } else if (wholeFor.size() == 1) {
      addId(isUNIT, *wholeFor.begin(), unitText + " seen before for " + *wholeFor.begin(), true);
      signs.back().remembered = true;
    } else if (wholeFor.size() > 1) {
      std::vector<std::string> ids(wholeFor.begin(), wholeFor.end());
      identity.notes.push_back(unitText + " was filed for " + JoinAnd(ids) +
                               " before: not taken as a sign");
    }
    for (const TLoggerList::Row& row : loggers.rows) {
      if (IsPlaceholderId(row[1])) continue;
      const std::string serial = TrimControls(row[0]);
      if (serial.empty()) continue;
      if (!unit.empty() && NormalSerial(serial) == NormalSerial(unit)) {
        addId(isUNIT, row[1], "unit SN" + unit + " in " + TLoggerList::kFileName, true);
      } else if (Lower(serial) == Lower(six)) {
        if (weak) {
          identity.notes.push_back(six + " is listed for " + row[1] + " in " +
                                   TLoggerList::kFileName +
                                   ", but many units write it: not taken as a sign");
        } else {
          addId(isUNIT, row[1], "instrument " + six + " in " + TLoggerList::kFileName, true);
        }
      }
    }
  }

  // The ids named, each with its signs, in the order first named. An id in neither list
  // (a competition id of another competition, kept in the vario) names nobody here: it
  // disagrees with no listed competitor, but a unit seen before no longer decides alone.
  std::vector<std::string> ids;
  bool unlisted = false;
  for (const TIdentitySign& sign : signs) {
    unlisted |= !sign.listed;
    const bool known = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
      return SameCompetitorId(id, sign.id);
    });
    if (!known && sign.listed) ids.push_back(sign.id);
  }
  // A name shared by two competitors agrees with the one another sign names, and names the
  // others as candidates when no sign names one of them: a disagreement with a sign, a
  // question without one.
  const size_t signedIds = ids.size();
  for (const TShared& group : shared) {
    const auto in = [&](const std::string& id) {
      return std::any_of(group.entries.begin(), group.entries.end(),
                         [&](const TRosterEntry* e) { return SameCompetitorId(e->id, id); });
    };
    const auto agreed = std::find_if(ids.begin(), ids.end(), in);
    if (ids.size() == 1 && agreed != ids.end()) {
      addId(group.source, *agreed, group.what);
    } else if (agreed == ids.end()) {
      for (const TRosterEntry* entry : group.entries) {
        TIdentitySign sign{group.source, entry->id, true, false, group.what, false};
        signs.push_back(sign);
        ids.push_back(entry->id);
      }
    }
  }
  std::vector<std::string> named = ids;
  for (const TIdentitySign& sign : signs) {
    const bool known = std::any_of(named.begin(), named.end(), [&](const std::string& id) {
      return SameCompetitorId(id, sign.id);
    });
    if (!known) named.push_back(sign.id);
  }
  for (const std::string& id : named) {
    TIdentityCandidate candidate;
    candidate.id = id;
    if (const TRosterEntry* entry = FindRosterId(roster, id)) {
      candidate.listed = true;
      candidate.names = entry->names;
    }
    for (const TIdentitySign& sign : signs)
      if (SameCompetitorId(sign.id, id)) candidate.signs.push_back(sign.text);
    identity.candidates.push_back(std::move(candidate));
  }

  if (ids.size() > 1) {
    identity.verdict = signedIds > 0 ? ivDISAGREE : ivASK;
    return identity;
  }
  if (ids.empty()) {
    for (const TIdentityCandidate& candidate : identity.candidates)
      identity.notes.push_back("competitor " + candidate.id + " is in neither list");
    return identity;
  }
  std::set<TIdentitySource> sources;
  bool decisive = false;
  std::vector<std::string> texts;
  for (const TIdentitySign& sign : signs) {
    if (!SameCompetitorId(sign.id, ids.front())) continue;
    if (sources.insert(sign.source).second || sign.decisive) texts.push_back(sign.text);
    decisive |= sign.decisive && !(sign.remembered && unlisted);
  }
  if (!decisive && sources.size() < 2) return identity;
  identity.verdict = ivFILED;
  identity.id = identity.candidates.front().id;
  identity.names = identity.candidates.front().names;
  identity.how = "by " + JoinAnd(texts);
  return identity;
}
