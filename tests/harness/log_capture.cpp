/*
 * Keeps log lines in memory: install makes capture the process's logger, which appends each
 * message to gLines unless paused. Readers get copies taken under gMutex, so other threads may go
 * on logging meanwhile.
 */
#include "log_capture.h"

#include <android/log.h>

#include <atomic>
#include <mutex>

namespace test_log {
namespace {

std::mutex gMutex;
std::vector<Line> gLines;
std::atomic<bool> gPaused{false};

void capture(const struct __android_logger_data* data, const char* message) {
  if (gPaused.load()) return;
  std::lock_guard<std::mutex> lock(gMutex);
  // A null tag is kept as "", since a std::string cannot be built from null.
  gLines.push_back({data->priority, data->tag ? data->tag : "", message});
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{" << line.priority << ", \"" << line.tag << "\", \"" << line.message << "\"}";
}

void install() {
  __android_log_set_logger(&capture);
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void clear() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLines.clear();
}

void setPaused(bool paused) { gPaused.store(paused); }

std::vector<Line> lines() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLines;
}

std::vector<Line> bridgeLines() {
  std::vector<Line> result;
  // Filters lines()'s copy, so the mutex is not held here.
  for (const Line& line : lines()) {
    if (line.tag == "TouchManager-JNI") result.push_back(line);
  }
  return result;
}

}  // namespace test_log
