// Gesture scripts: the line-based text that tells the simulated client which features it
// has and which gestures it replays (the format is described in docs/gesture-script-format.md).
// A script is read whole and refused whole: nothing of a bad script is ever delivered.
#pragma once

#include <TouchManagerClient.h>

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace zuntsim {

struct ScriptFeature {
  int32_t id;
  bool supported;
  bool enabled;  // at the start
};

struct ScriptGesture {
  uint32_t pauseMs;  // waited before the gesture is delivered
  int line;          // of its "gesture" line
  // As the client library reports it; every field the format does not set is zero.
  orvaLume::ITouchManagerClient::GestureData record;
};

struct GestureScript {
  static constexpr int32_t kDefaultScreenWidth = 1080;
  static constexpr int32_t kDefaultScreenHeight = 1920;

  int32_t screenWidth = kDefaultScreenWidth;
  int32_t screenHeight = kDefaultScreenHeight;
  std::vector<ScriptFeature> features;  // in the order declared
  bool hasGestureFeature = false;
  int32_t gestureFeature = 0;  // whose enabling starts the replay
  std::vector<ScriptGesture> gestures;

  // The pauses of all gestures together.
  uint64_t totalPauseMs() const;
};

// Text as a message quotes it: printable ASCII and well-formed UTF-8 as they are, a
// backslash as two, and every other byte (controls, NUL, DEL, C1 controls, malformed
// UTF-8) as \xHH, so that the whole message reaches a terminal and none of it acts there.
std::string printable(const std::string& text);

// Parses text, named name in messages. On failure returns false and sets error to one
// line, "NAME:LINE: what is wrong"; script is then unspecified. What the message quotes of
// the name and the text is printable().
bool parseGestureScript(const std::string& name, std::istream& text, GestureScript& script,
                        std::string& error);

// Reads and parses the file at path; a file that cannot be read gives
// "PATH: cannot read: reason" (a path that holds a NUL byte names no file: EINVAL).
bool readGestureScript(const std::string& path, GestureScript& script, std::string& error);

}  // namespace zuntsim
