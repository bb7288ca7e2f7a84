#include "gesture_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <system_error>
#include <tuple>

namespace zuntsim {
namespace {

using GestureData = orvaLume::ITouchManagerClient::GestureData;

// Thrown inside the parser only, with the message of the line being read.
struct LineError {
  std::string message;
};

// The length of the well-formed UTF-8 sequence of a printable character at text[at], or 0:
// for a byte that is not one, an overlong form, a surrogate, a code point past U+10FFFF,
// and the C1 controls U+0080 to U+009F, which some terminals act on as they do on ESC.
size_t printableSequenceAt(std::string_view text, size_t at) {
  const auto byte = [&text](size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned lead = byte(at);
  size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    if (lead == 0xc2) low = 0xa0;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return length;
}

// What separates words: the bytes that the C locale calls spaces, a CRLF file's '\r' too.
constexpr bool kSpace[256] = {false, false, false, false, false, false, false, false,
                              false, true,  true,  true,  true,  true,  false};
bool isSpace(char c) { return c == ' ' || kSpace[static_cast<unsigned char>(c)]; }

std::string quoted(std::string_view word) { return "'" + printable(word) + "'"; }

// A decimal number with an optional sign, nothing else: every byte of the word counts.
int32_t toInt32(std::string_view word) {
  size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) i = 1;
  if (i == word.size()) throw LineError{quoted(word) + " is not a whole number"};
  uint64_t value = 0;
  bool tooBig = false;
  for (; i < word.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(word[i]) - unsigned{'0'};
    if (digit > 9) throw LineError{quoted(word) + " is not a whole number"};
    if (!tooBig) {
      value = value * 10 + digit;
      tooBig = value > uint64_t{1} << 31;  // past every int32 of either sign
    }
  }
  if (tooBig || (!negative && value > INT32_MAX)) {
    throw LineError{quoted(word) + " is out of range"};
  }
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value))
                  : static_cast<int32_t>(value);
}

// The operations a script may refuse, by the words of its refusal lines.
struct Refusable {
  const char* name;
  zsim_op op;
  bool takesFeature;
};
constexpr Refusable kRefusable[] = {
    {"create", ZSIM_OP_CREATE_INSTANCE, false},
    {"init", ZSIM_OP_INIT, false},
    {"is_supported", ZSIM_OP_IS_SUPPORTED, true},
    {"is_enabled", ZSIM_OP_IS_ENABLED, true},
    {"enable", ZSIM_OP_ENABLE, true},
    {"disable", ZSIM_OP_DISABLE, true},
    {"configure_vm_region", ZSIM_OP_CONFIGURE_VM_REGION, false},
};

const Refusable* refusableOf(zsim_op op) {
  for (const Refusable& refusable : kRefusable) {
    if (refusable.op == op) return &refusable;
  }
  return nullptr;
}

bool startsLikeANumber(std::string_view word) {
  const char c = word[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

class Parser {
 public:
  Parser(std::string_view name, GestureScript& script) : name_(name), script_(script) {}

  // Parses the lines in [p, end); unless last, the text goes on after end, and the line that
  // end cuts is left for the next call. Returns where the lines not parsed begin. Reads no
  // byte outside [p, end).
  const char* lines(const char* p, const char* end, bool last) {
    while (p != end) {
      const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
      const char* eol = found != nullptr ? static_cast<const char*>(found) : end;
      if (found == nullptr && !last) return p;
      ++lineNumber_;
      line(p, eol);
      p = eol == end ? end : eol + 1;
    }
    return p;
  }

  void finish() {
    if (pauseLine_ != 0) {
      lineNumber_ = pauseLine_;
      throw LineError{"pause at the end: a pause comes before a gesture"};
    }
    if (!script_.gestures.empty() && !script_.hasGestureFeature) {
      lineNumber_ = script_.gestures.front().line;
      throw LineError{"no feature carries gestures: mark one 'feature ID supported gestures'"};
    }
  }

  std::string message(const LineError& e) const {
    return printable(name_) + ":" + std::to_string(lineNumber_) + ": " + e.message;
  }

 private:
  // The words of the line [p, eol) before its comment.
  void line(const char* p, const char* eol) {
    const char* start = p;
    while (p != eol && isSpace(*p)) ++p;
    // Most lines of a long script are points: those go the quick way when they are plain.
    if (p != eol && track_ >= 0 && startsLikeANumber(std::string_view(p, 1)) &&
        plainPoints(p, eol)) {
      return;
    }
    p = start;
    if (const void* hash = std::memchr(p, '#', static_cast<size_t>(eol - p))) {
      eol = static_cast<const char*>(hash);
    }
    words_.clear();
    while (true) {
      while (p != eol && isSpace(*p)) ++p;
      if (p == eol) break;
      const char* word = p;
      while (p != eol && !isSpace(*p)) ++p;
      words_.emplace_back(word, static_cast<size_t>(p - word));
    }
    if (!words_.empty()) parseLine(words_);
  }

  // The number at p, a sign and at most ten digits, that ends before end at a byte that is
  // not a digit; null when it is not such a number or out of range.
  static const char* plainNumber(const char* p, const char* end, int32_t& out) {
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    uint64_t value = 0;
    while (p != end && p - digits <= 10 && static_cast<unsigned char>(*p - '0') < 10) {
      value = value * 10 + static_cast<unsigned char>(*p++ - '0');
    }
    if (p == digits || p - digits > 10 || value > uint64_t{INT32_MAX} + (negative ? 1 : 0)) {
      return nullptr;
    }
    out =
        negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
    return p;
  }

  // The points of [p, eol) on the current track, when every word is a plain point A,B and
  // the track has room for them; otherwise, false with nothing added, for the words' way to
  // find the first mistake as it always does.
  bool plainPoints(const char* p, const char* eol) {
    int32_t& length = script_.gestures.back().trackLengths[track_];
    const int32_t lengthBefore = length;
    const size_t pointsBefore = script_.points.size();
    while (p != eol && *p != '#') {
      int32_t a = 0;
      int32_t b = 0;
      p = plainNumber(p, eol, a);
      if (p != nullptr && p != eol && *p == ',') {
        p = plainNumber(p + 1, eol, b);
      } else {
        p = nullptr;
      }
      if (p == nullptr || (p != eol && !isSpace(*p) && *p != '#') ||
          length == GestureData::kMaxTrackLength) {
        length = lengthBefore;
        script_.points.truncate(pointsBefore);
        return false;
      }
      script_.points.push(a, b);
      ++length;
      while (p != eol && isSpace(*p)) ++p;
    }
    return true;
  }

  void parseLine(const std::vector<std::string_view>& words) {
    const std::string_view keyword = words[0];
    if (startsLikeANumber(keyword)) {  // the lines of most of a long script
      if (track_ < 0) throw LineError{"points outside a track: a track line comes first"};
      points(words, 0);
    } else if (keyword == "track") {
      track(words);
    } else if (keyword == "gesture") {
      gesture(words);
    } else if (keyword == "pause") {
      pause(words);
    } else if (keyword == "feature") {
      feature(words);
    } else if (keyword == "screen") {
      screen(words);
    } else if (keyword == "refuse") {
      refuse(words);
    } else {
      throw LineError{"unknown line " + quoted(keyword) +
                      ": expected screen, feature, pause, gesture, track, points or refuse"};
    }
  }

  void screen(const std::vector<std::string_view>& words) {
    if (screenLine_ != 0) {
      throw LineError{"screen is given twice (first on line " + std::to_string(screenLine_) + ")"};
    }
    if (words.size() != 3) throw LineError{"screen takes a width and a height"};
    const int32_t width = toInt32(words[1]);
    const int32_t height = toInt32(words[2]);
    if (width <= 0 || height <= 0) throw LineError{"screen width and height must be positive"};
    script_.screenWidth = width;
    script_.screenHeight = height;
    screenLine_ = lineNumber_;
  }

  void feature(const std::vector<std::string_view>& words) {
    if (words.size() < 2) {
      throw LineError{"feature takes an id, then any of supported, enabled, gestures"};
    }
    ScriptFeature feature{toInt32(words[1]), false, false};
    const std::string id = std::to_string(feature.id);
    bool gestures = false;
    for (size_t i = 2; i < words.size(); ++i) {
      if (words[i] == "supported") {
        feature.supported = true;
      } else if (words[i] == "enabled") {
        feature.enabled = true;
      } else if (words[i] == "gestures") {
        gestures = true;
      } else {
        throw LineError{"unknown feature word " + quoted(words[i]) +
                        ": expected supported, enabled or gestures"};
      }
    }
    const auto first = featureLines_.find(feature.id);
    if (first != featureLines_.end()) {
      throw LineError{"feature " + id + " is declared twice (first on line " +
                      std::to_string(first->second) + ")"};
    }
    if (feature.enabled && !feature.supported) {
      throw LineError{"feature " + id + " cannot be enabled without being supported"};
    }
    if (gestures) {
      if (script_.hasGestureFeature) {
        throw LineError{"feature " + id + " cannot carry gestures: feature " +
                        std::to_string(script_.gestureFeature) + " on line " +
                        std::to_string(gestureFeatureLine_) + " does"};
      }
      // Enabled from the start, it would deliver before the program could set a listener.
      if (feature.enabled) {
        throw LineError{"feature " + id +
                        " carries gestures, so it starts disabled: the replay begins when it is "
                        "enabled"};
      }
      script_.hasGestureFeature = true;
      script_.gestureFeature = feature.id;
      gestureFeatureLine_ = lineNumber_;
    }
    featureLines_[feature.id] = lineNumber_;
    script_.features.push_back(feature);
  }

  void refuse(const std::vector<std::string_view>& words) {
    if (words.size() != 3 && words.size() != 4) {
      throw LineError{
          "refuse takes an operation, a feature for the operations that take one, "
          "and a status"};
    }
    const Refusable* refusable = nullptr;
    for (const Refusable& candidate : kRefusable) {
      if (words[1] == candidate.name) refusable = &candidate;
    }
    if (refusable == nullptr) {
      throw LineError{"unknown operation " + quoted(words[1]) +
                      ": expected create, init, is_supported, is_enabled, enable, disable or "
                      "configure_vm_region"};
    }
    ScriptRefusal refusal{refusable->op, words.size() == 4, 0, 0, lineNumber_};
    const std::string name = refusable->name;
    if (refusal.forFeature) {
      if (!refusable->takesFeature) {
        throw LineError{name + " takes no feature: refuse " + name + " STATUS"};
      }
      refusal.featureId = toInt32(words[2]);
    }
    refusal.status = toInt32(words.back());
    if (refusal.status == 0) throw LineError{"a refusal's status cannot be 0, which is success"};
    const auto key = std::make_tuple(refusal.op, refusal.forFeature, refusal.featureId);
    const auto first = refusalLines_.find(key);
    if (first != refusalLines_.end()) {
      throw LineError{"refuse " + name +
                      (refusal.forFeature ? " " + std::to_string(refusal.featureId) : "") +
                      " is given twice (first on line " + std::to_string(first->second) + ")"};
    }
    refusalLines_[key] = lineNumber_;
    script_.refusals.push_back(refusal);
  }

  void pause(const std::vector<std::string_view>& words) {
    if (words.size() != 2) throw LineError{"pause takes one number of milliseconds"};
    if (pauseLine_ != 0) throw LineError{"pause follows a pause: give the gesture one pause"};
    const int32_t ms = toInt32(words[1]);
    if (ms < 0) throw LineError{"a pause cannot be negative"};
    pauseMs_ = static_cast<uint32_t>(ms);
    pauseLine_ = lineNumber_;
  }

  void gesture(const std::vector<std::string_view>& words) {
    if (words.size() != 2 && words.size() != 3) {
      throw LineError{"gesture takes an id and an optional aux value"};
    }
    const int32_t id = toInt32(words[1]);
    const int32_t aux = words.size() == 3 ? toInt32(words[2]) : 0;
    script_.gestures.push_back({pauseMs_, lineNumber_, id, aux, 0, {}, script_.points.size()});
    pauseMs_ = 0;
    pauseLine_ = 0;
    track_ = -1;
  }

  void track(const std::vector<std::string_view>& words) {
    if (script_.gestures.empty()) {
      throw LineError{"track outside a gesture: a gesture line comes first"};
    }
    ScriptGesture& gesture = script_.gestures.back();
    if (gesture.trackCount == GestureData::kMaxTracks) {
      throw LineError{"a gesture has at most " + std::to_string(GestureData::kMaxTracks) +
                      " tracks"};
    }
    track_ = gesture.trackCount++;
    points(words, 1);
  }

  // The points words[first...] of the current track, which is the gesture's last: its
  // points follow those of the tracks before it.
  void points(const std::vector<std::string_view>& words, size_t first) {
    int32_t& length = script_.gestures.back().trackLengths[track_];
    for (size_t i = first; i < words.size(); ++i) {
      const std::string_view word = words[i];
      const size_t comma = word.find(',');
      if (comma == std::string_view::npos || comma == 0 || comma + 1 == word.size()) {
        throw LineError{"point " + quoted(word) + " has one value: a point is A,B"};
      }
      if (word.find(',', comma + 1) != std::string_view::npos) {
        throw LineError{"point " + quoted(word) + " has more than two values: a point is A,B"};
      }
      if (length == GestureData::kMaxTrackLength) {
        throw LineError{"track has more than " + std::to_string(GestureData::kMaxTrackLength) +
                        " points"};
      }
      const int32_t a = toInt32(word.substr(0, comma));
      const int32_t b = toInt32(word.substr(comma + 1));
      script_.points.push(a, b);
      ++length;
    }
  }

  std::string_view name_;
  GestureScript& script_;
  std::vector<std::string_view> words_;  // of the line being read, kept for its room
  int lineNumber_ = 0;                   // the line read, or the one an error at the end is about
  int screenLine_ = 0;
  int gestureFeatureLine_ = 0;
  std::map<int32_t, int> featureLines_;
  std::map<std::tuple<zsim_op, bool, int32_t>, int> refusalLines_;  // of each refusal's line
  uint32_t pauseMs_ = 0;
  int pauseLine_ = 0;  // of a pause that waits for its gesture; 0 when none
  int track_ = -1;     // the track of the last gesture that points go on; -1 when none
};

// Runs parse(parser) and finishes; false with the message of the line at fault.
template <typename Parse>
bool run(std::string_view name, GestureScript& script, std::string& error, Parse parse) {
  script = GestureScript();
  script.name = std::string(name);
  Parser parser(name, script);
  try {
    if (!parse(parser)) return false;
    parser.finish();
  } catch (const LineError& e) {
    error = parser.message(e);
    return false;
  }
  return true;
}

std::string cannotRead(const std::string& path, int failure) {
  return printable(path) + ": cannot read: " + std::generic_category().message(failure);
}

}  // namespace

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t length = printableSequenceAt(text, i); length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
      ++i;
    }
  }
  return out;
}

void ScriptPoints::truncate(size_t size) {
  if (size >= size_) return;
  blocks_.resize((size + kBlockPoints - 1) / kBlockPoints);
  if (!blocks_.empty()) blocks_.back().resize(size - (blocks_.size() - 1) * kBlockPoints);
  size_ = size;
}

const char* refusableOperationName(zsim_op op) {
  const Refusable* refusable = refusableOf(op);
  return refusable != nullptr ? refusable->name : nullptr;
}

bool operationTakesFeature(zsim_op op) {
  const Refusable* refusable = refusableOf(op);
  return refusable != nullptr && refusable->takesFeature;
}

const ScriptRefusal* GestureScript::refusalOf(zsim_op op, int32_t featureId) const {
  const ScriptRefusal* everyCall = nullptr;
  for (const ScriptRefusal& refusal : refusals) {
    if (refusal.op != op) continue;
    if (!refusal.forFeature) {
      everyCall = &refusal;
    } else if (refusal.featureId == featureId) {
      return &refusal;
    }
  }
  return everyCall;
}

std::string GestureScript::statementOf(const ScriptRefusal& refusal) {
  std::string out = std::string("refuse ") + refusableOperationName(refusal.op);
  if (refusal.forFeature) out += " " + std::to_string(refusal.featureId);
  return out + " " + std::to_string(refusal.status);
}

uint64_t GestureScript::totalPauseMs() const {
  uint64_t total = 0;
  for (const ScriptGesture& gesture : gestures) total += gesture.pauseMs;
  return total;
}

void GestureScript::recordOf(size_t i, GestureData& record) const {
  std::memset(&record, 0, sizeof record);
  const ScriptGesture& gesture = gestures[i];
  record.gestureId = gesture.gestureId;
  record.auxValue = gesture.auxValue;
  record.trackCount = gesture.trackCount;
  size_t next = gesture.firstPoint;
  for (int32_t track = 0; track < gesture.trackCount; ++track) {
    record.trackLengths[track] = gesture.trackLengths[track];
    for (int32_t k = 0; k < gesture.trackLengths[track]; ++k) {
      const ScriptPoint& point = points[next++];
      record.seriesA[track][k] = point.a;
      record.seriesB[track][k] = point.b;
    }
  }
}

GestureData GestureScript::record(size_t i) const {
  GestureData record;
  recordOf(i, record);
  return record;
}

bool parseGestureScript(std::string_view name, const char* text, size_t size, GestureScript& script,
                        std::string& error) {
  return run(name, script, error, [text, size](Parser& parser) {
    parser.lines(text, text + size, true);
    return true;
  });
}

bool parseGestureScript(const std::string& name, std::istream& text, GestureScript& script,
                        std::string& error) {
  const std::string all{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
  return parseGestureScript(name, all.data(), all.size(), script, error);
}

bool readGestureScript(const std::string& path, GestureScript& script, std::string& error) {
  // Read with the system's calls, so that the reason of a failure is errno's own.
  if (path.find('\0') != std::string::npos) {
    error = cannotRead(path, EINVAL);
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = cannotRead(path, errno);
    return false;
  }
  // A piece at a time, so that the text is never held whole beside what it becomes: the
  // buffer holds the line that a piece cut and the next piece.
  constexpr size_t kPiece = size_t{1} << 20;
  int failure = 0;
  const bool parsed = run(path, script, error, [&](Parser& parser) {
    std::vector<char> buffer(kPiece);
    size_t held = 0;  // bytes of a cut line at the buffer's start
    for (;;) {
      if (buffer.size() - held < kPiece / 2) buffer.resize(buffer.size() * 2);  // a long line
      const ssize_t n = read(fd, buffer.data() + held, buffer.size() - held);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure = errno;
        return false;
      }
      const char* end = buffer.data() + held + n;
      const char* rest = parser.lines(buffer.data(), end, n == 0);
      if (n == 0) return true;
      held = static_cast<size_t>(end - rest);
      std::memmove(buffer.data(), rest, held);
    }
  });
  close(fd);
  if (failure != 0) error = cannotRead(path, failure);
  return parsed;
}

}  // namespace zuntsim
