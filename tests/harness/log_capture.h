// Every line written to the Android log in this process, with its priority and tag.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace test_log {

struct Line {
  int priority;
  std::string tag;
  std::string message;
  bool operator==(const Line& other) const {
    return priority == other.priority && tag == other.tag && message == other.message;
  }
};
std::ostream& operator<<(std::ostream& out, const Line& line);

// Routes the log to the capture, with every priority let through.
void install();
void clear();
// While paused, lines are dropped instead of kept (for loops of many thousand calls).
void setPaused(bool paused);
std::vector<Line> lines();
// The lines of the bridge's tag, in order.
std::vector<Line> bridgeLines();

}  // namespace test_log
