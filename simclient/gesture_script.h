// Gesture scripts: the line-based text that tells the simulated client which features it
// has and which gestures it replays (the format is described in docs/gesture-script-format.md).
// A script is read whole and refused whole: nothing of a bad script is ever delivered.
#pragma once

#include <TouchManagerClient.h>
#include <zuntsim/operations.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace zuntsim {

struct ScriptFeature {
  int32_t id;
  bool supported;
  bool enabled;  // at the start
};

// A gesture as the script gives it, its points kept apart in the script's ScriptPoints: a
// full record is 4824 bytes whatever it holds, which would make a script of short gestures
// many times the size of its text.
struct ScriptGesture {
  uint32_t pauseMs;  // waited before the gesture is delivered
  int line;          // of its "gesture" line
  int32_t gestureId;
  int32_t auxValue;
  int32_t trackCount;
  int32_t trackLengths[orvaLume::ITouchManagerClient::GestureData::kMaxTracks];
  size_t firstPoint;  // in GestureScript::points: those of track 0, then those of track 1
};

// A refusal that the script holds: every call of op, or only those for one feature, fails
// with status, for as long as the script is the client's.
struct ScriptRefusal {
  zsim_op op;
  bool forFeature;
  int32_t featureId;  // when forFeature
  int32_t status;     // never 0
  int line;
};

// The word of a script's refusal line for op, or null for an operation that cannot be
// refused (deinit, whose status no caller reads).
const char* refusableOperationName(zsim_op op);
// Whether the calls of op name a feature, so that a refusal may be for one.
bool operationTakesFeature(zsim_op op);

struct ScriptPoint {
  int32_t a;
  int32_t b;
};

// The points of all gestures of a script, in the order written, in blocks of a fixed size:
// growing never moves what is stored, so that a load needs no more than it keeps.
class ScriptPoints {
 public:
  static constexpr size_t kBlockPoints = size_t{1} << 16;

  size_t size() const { return size_; }
  const ScriptPoint& operator[](size_t i) const {
    return blocks_[i / kBlockPoints][i % kBlockPoints];
  }
  void push(int32_t a, int32_t b) {
    if (blocks_.empty() || blocks_.back().size() == kBlockPoints) blocks_.emplace_back();
    blocks_.back().push_back({a, b});
    ++size_;
  }
  // Drops the points from the size-th on.
  void truncate(size_t size);

 private:
  std::vector<std::vector<ScriptPoint>> blocks_;  // each full but the last
  size_t size_ = 0;
};

struct GestureScript {
  static constexpr int32_t kDefaultScreenWidth = 1080;
  static constexpr int32_t kDefaultScreenHeight = 1920;

  std::string name;  // as the reader was given it: the file's path, or the text's name
  int32_t screenWidth = kDefaultScreenWidth;
  int32_t screenHeight = kDefaultScreenHeight;
  std::vector<ScriptFeature> features;  // in the order declared
  bool hasGestureFeature = false;
  int32_t gestureFeature = 0;  // whose enabling starts the replay
  std::vector<ScriptGesture> gestures;
  ScriptPoints points;
  std::vector<ScriptRefusal> refusals;  // at most one for each operation, and each feature of it

  // The refusal that a call of op for featureId meets, or null: the one for that feature
  // before the one for every call.
  const ScriptRefusal* refusalOf(zsim_op op, int32_t featureId) const;
  // Its line as the format writes it, "refuse enable 2 -5".
  static std::string statementOf(const ScriptRefusal& refusal);

  // The pauses of all gestures together.
  uint64_t totalPauseMs() const;

  // Gesture i as the client library reports it; every field the format does not set is zero.
  void recordOf(size_t i, orvaLume::ITouchManagerClient::GestureData& record) const;
  orvaLume::ITouchManagerClient::GestureData record(size_t i) const;
};

// Text as a message quotes it: printable ASCII and well-formed UTF-8 as they are, a
// backslash as two, and every other byte (controls, NUL, DEL, C1 controls, malformed
// UTF-8) as \xHH, so that the whole message reaches a terminal and none of it acts there.
std::string printable(std::string_view text);

// Parses the size bytes at text, named name in messages, reading none past them. On
// failure returns false and sets error to one line, "NAME:LINE: what is wrong"; script is
// then unspecified. What the message quotes of the name and the text is printable().
bool parseGestureScript(std::string_view name, const char* text, size_t size, GestureScript& script,
                        std::string& error);

// The same for the rest of a stream.
bool parseGestureScript(const std::string& name, std::istream& text, GestureScript& script,
                        std::string& error);

// Reads and parses the file at path, a piece at a time; a file that cannot be read gives
// "PATH: cannot read: reason" (a path that holds a NUL byte names no file: EINVAL).
bool readGestureScript(const std::string& path, GestureScript& script, std::string& error);

}  // namespace zuntsim
