#include "gesture_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <system_error>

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
size_t printableSequenceAt(const std::string& text, size_t at) {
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

std::vector<std::string> wordsOf(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::vector<std::string> words;
  std::istringstream in(text);  // spaces, tabs and a CRLF file's '\r' all separate
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

int32_t toInt32(const std::string& word) {
  errno = 0;
  char* end = nullptr;
  const int64_t value = std::strtoll(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0') {
    throw LineError{"'" + printable(word) + "' is not a whole number"};
  }
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    throw LineError{"'" + printable(word) + "' is out of range"};
  }
  return static_cast<int32_t>(value);
}

bool startsLikeANumber(const std::string& word) {
  const char c = word[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

class Parser {
 public:
  Parser(const std::string& name, GestureScript& script) : name_(name), script_(script) {}

  bool parse(std::istream& text, std::string& error) {
    int lineNumber = 0;
    try {
      for (std::string line; std::getline(text, line);) {
        lineNumber_ = ++lineNumber;
        const std::vector<std::string> words = wordsOf(line);
        if (!words.empty()) parseLine(words);
      }
      finish();
    } catch (const LineError& e) {
      error = printable(name_) + ":" + std::to_string(lineNumber_) + ": " + e.message;
      return false;
    }
    return true;
  }

 private:
  void parseLine(const std::vector<std::string>& words) {
    const std::string& keyword = words[0];
    if (keyword == "screen") {
      screen(words);
    } else if (keyword == "feature") {
      feature(words);
    } else if (keyword == "pause") {
      pause(words);
    } else if (keyword == "gesture") {
      gesture(words);
    } else if (keyword == "track") {
      track(words);
    } else if (startsLikeANumber(keyword)) {
      if (track_ < 0) throw LineError{"points outside a track: a track line comes first"};
      points(words, 0);
    } else {
      throw LineError{"unknown line '" + printable(keyword) +
                      "': expected screen, feature, pause, gesture, track or points"};
    }
  }

  void screen(const std::vector<std::string>& words) {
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

  void feature(const std::vector<std::string>& words) {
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
        throw LineError{"unknown feature word '" + printable(words[i]) +
                        "': expected supported, enabled or gestures"};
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

  void pause(const std::vector<std::string>& words) {
    if (words.size() != 2) throw LineError{"pause takes one number of milliseconds"};
    if (pauseLine_ != 0) throw LineError{"pause follows a pause: give the gesture one pause"};
    const int32_t ms = toInt32(words[1]);
    if (ms < 0) throw LineError{"a pause cannot be negative"};
    pauseMs_ = static_cast<uint32_t>(ms);
    pauseLine_ = lineNumber_;
  }

  void gesture(const std::vector<std::string>& words) {
    if (words.size() != 2 && words.size() != 3) {
      throw LineError{"gesture takes an id and an optional aux value"};
    }
    ScriptGesture& gesture = script_.gestures.emplace_back();
    std::memset(&gesture.record, 0, sizeof gesture.record);
    gesture.record.gestureId = toInt32(words[1]);
    gesture.record.auxValue = words.size() == 3 ? toInt32(words[2]) : 0;
    gesture.pauseMs = pauseMs_;
    gesture.line = lineNumber_;
    pauseMs_ = 0;
    pauseLine_ = 0;
    track_ = -1;
  }

  void track(const std::vector<std::string>& words) {
    if (script_.gestures.empty()) {
      throw LineError{"track outside a gesture: a gesture line comes first"};
    }
    GestureData& record = script_.gestures.back().record;
    if (record.trackCount == GestureData::kMaxTracks) {
      throw LineError{"a gesture has at most " + std::to_string(GestureData::kMaxTracks) +
                      " tracks"};
    }
    track_ = record.trackCount++;
    points(words, 1);
  }

  // The points words[first...] of the current track.
  void points(const std::vector<std::string>& words, size_t first) {
    GestureData& record = script_.gestures.back().record;
    for (size_t i = first; i < words.size(); ++i) {
      const std::string& word = words[i];
      const size_t comma = word.find(',');
      if (comma == std::string::npos || comma == 0 || comma + 1 == word.size()) {
        throw LineError{"point '" + printable(word) + "' has one value: a point is A,B"};
      }
      if (word.find(',', comma + 1) != std::string::npos) {
        throw LineError{"point '" + printable(word) + "' has more than two values: a point is A,B"};
      }
      int32_t& length = record.trackLengths[track_];
      if (length == GestureData::kMaxTrackLength) {
        throw LineError{"track has more than " + std::to_string(GestureData::kMaxTrackLength) +
                        " points"};
      }
      record.seriesA[track_][length] = toInt32(word.substr(0, comma));
      record.seriesB[track_][length] = toInt32(word.substr(comma + 1));
      ++length;
    }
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

  const std::string& name_;
  GestureScript& script_;
  int lineNumber_ = 0;  // the line read, or the one an error at the end is about
  int screenLine_ = 0;
  int gestureFeatureLine_ = 0;
  std::map<int32_t, int> featureLines_;
  uint32_t pauseMs_ = 0;
  int pauseLine_ = 0;  // of a pause that waits for its gesture; 0 when none
  int track_ = -1;     // the track of the last gesture that points go on; -1 when none
};

}  // namespace

std::string printable(const std::string& text) {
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

uint64_t GestureScript::totalPauseMs() const {
  uint64_t total = 0;
  for (const ScriptGesture& gesture : gestures) total += gesture.pauseMs;
  return total;
}

bool parseGestureScript(const std::string& name, std::istream& text, GestureScript& script,
                        std::string& error) {
  script = GestureScript();
  return Parser(name, script).parse(text, error);
}

bool readGestureScript(const std::string& path, GestureScript& script, std::string& error) {
  // Read with the system's calls, so that the reason of a failure is errno's own.
  const bool named = path.find('\0') == std::string::npos;
  const int fd = named ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  std::string text;
  int failure = !named ? EINVAL : fd < 0 ? errno : 0;
  if (fd >= 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (n < 0) failure = errno;
    close(fd);
  }
  if (failure != 0) {
    error = printable(path) + ": cannot read: " + std::generic_category().message(failure);
    return false;
  }
  std::istringstream in(text);
  return parseGestureScript(path, in, script, error);
}

}  // namespace zuntsim
