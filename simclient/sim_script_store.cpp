// The script store: the script that clients created from now on replay, with the pace of
// their replays, and its C API for programs and tests. Each script is read once, here, and
// what callers are told of it comes from that one read.
#include <zuntsim/script_store.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "sim_client.h"
#include "sim_replay.h"

namespace zuntsim {
namespace {

void emptySummary(zsim_script_summary* summary) {
  if (summary != nullptr) *summary = zsim_script_summary{};
}

// What a caller is told of script; false when there is no memory for its features.
bool summarize(const GestureScript& script, zsim_script_summary* summary) {
  zsim_script_summary out{};
  out.gesture_count = script.gestures.size();
  out.point_count = script.points.size();
  out.total_pause_ms = script.totalPauseMs();
  out.has_gesture_feature = script.hasGestureFeature;
  out.gesture_feature = script.gestureFeature;
  out.screen_width = script.screenWidth;
  out.screen_height = script.screenHeight;
  if (!script.features.empty()) {
    // malloc, for a caller that frees it with zsim_script_summary_free in any language.
    out.features = static_cast<zsim_script_feature*>(
        std::malloc(script.features.size() * sizeof(zsim_script_feature)));
    if (out.features == nullptr) return false;
    out.feature_count = script.features.size();
    for (size_t i = 0; i < out.feature_count; ++i) {
      const ScriptFeature& feature = script.features[i];
      out.features[i] = {feature.id, feature.supported, feature.enabled};
    }
  }
  *summary = out;
  return true;
}

// Makes script the one that later clients replay and tells summary of it, or puts its
// error in error.
int load(bool parsed, std::shared_ptr<GestureScript> script, const std::string& message,
         zsim_script_summary* summary, char* error, size_t error_size) {
  emptySummary(summary);
  if (parsed && summary != nullptr && !summarize(*script, summary)) parsed = false;
  if (!parsed) {
    if (error != nullptr && error_size > 0) {
      const std::string& text = message.empty() ? std::string("out of memory") : message;
      (void)snprintf(error, error_size, "%s", text.c_str());  // cut to fit, as documented
    }
    return -1;
  }
  // The script replaced goes when its replays are done with it, freed outside the lock.
  std::shared_ptr<const GestureScript> kept = std::move(script);
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    kept.swap(sim().loadedScript);
  }
  replays().delivered.store(0);
  return 0;
}

int loadFile(const std::string& path, zsim_script_summary* summary, char* error,
             size_t error_size) {
  auto script = std::make_shared<GestureScript>();
  std::string message;
  const bool parsed = readGestureScript(path, *script, message);
  return load(parsed, std::move(script), message, summary, error, error_size);
}

int loadText(const char* name, size_t name_length, const char* text, size_t text_length,
             zsim_script_summary* summary, char* error, size_t error_size) {
  auto script = std::make_shared<GestureScript>();
  std::string message;
  const bool parsed =
      parseGestureScript(std::string_view(name, name_length), text, text_length, *script, message);
  return load(parsed, std::move(script), message, summary, error, error_size);
}

}  // namespace
}  // namespace zuntsim

extern "C" {

int zsim_replay_load(const char* path, char* error, size_t error_size) {
  return zuntsim::loadFile(path, nullptr, error, error_size);
}

int zsim_replay_load_summary(const char* path, size_t path_length, zsim_script_summary* summary,
                             char* error, size_t error_size) {
  return zuntsim::loadFile(std::string(path, path_length), summary, error, error_size);
}

int zsim_replay_load_text(const char* name, size_t name_length, const char* text,
                          size_t text_length, char* error, size_t error_size) {
  return zuntsim::loadText(name, name_length, text, text_length, nullptr, error, error_size);
}

int zsim_replay_load_text_summary(const char* name, size_t name_length, const char* text,
                                  size_t text_length, zsim_script_summary* summary, char* error,
                                  size_t error_size) {
  return zuntsim::loadText(name, name_length, text, text_length, summary, error, error_size);
}

void zsim_script_summary_free(zsim_script_summary* summary) {
  if (summary == nullptr) return;
  std::free(summary->features);
  *summary = zsim_script_summary{};
}

void zsim_replay_clear(void) {
  std::shared_ptr<const zuntsim::GestureScript> forgotten;  // freed outside the lock
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  forgotten.swap(zuntsim::sim().loadedScript);
}

void zsim_replay_reset(void) {
  zsim_replay_clear();
  {
    std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
    zuntsim::replays().pace = zuntsim::ReplayPace();
  }
  zuntsim::replays().delivered.store(0);
  zuntsim::resetDrive();
}

int zsim_replay_set_speed(double speed) {
  if (!(speed > 0)) return -1;  // NaN too
  std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
  zuntsim::replays().pace.speed = speed;
  return 0;
}

int zsim_replay_set_repeat(uint32_t passes) {
  if (passes == 0) return -1;
  std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
  zuntsim::replays().pace.passes = passes;
  return 0;
}

}  // extern "C"
