// The script store: the script that clients created from now on replay, with the pace of
// their replays, and its C API for programs and tests.
#include <zuntsim/sim_control.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "sim_replay.h"
#include "sim_state.h"

namespace zuntsim {
namespace {

// Makes script the one that later clients replay, or puts its error in error.
int load(bool parsed, std::shared_ptr<GestureScript> script, const std::string& message,
         char* error, size_t error_size) {
  if (!parsed) {
    if (error != nullptr && error_size > 0) {
      (void)snprintf(error, error_size, "%s", message.c_str());  // cut to fit, as documented
    }
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    sim().loadedScript = std::move(script);
  }
  replays().delivered.store(0);
  return 0;
}

}  // namespace
}  // namespace zuntsim

extern "C" {

int zsim_replay_load(const char* path, char* error, size_t error_size) {
  auto script = std::make_shared<zuntsim::GestureScript>();
  std::string message;
  const bool parsed = zuntsim::readGestureScript(path, *script, message);
  return zuntsim::load(parsed, std::move(script), message, error, error_size);
}

int zsim_replay_load_text(const char* name, size_t name_length, const char* text,
                          size_t text_length, char* error, size_t error_size) {
  auto script = std::make_shared<zuntsim::GestureScript>();
  std::string message;
  std::istringstream in(std::string(text, text_length));
  const bool parsed =
      zuntsim::parseGestureScript(std::string(name, name_length), in, *script, message);
  return zuntsim::load(parsed, std::move(script), message, error, error_size);
}

void zsim_replay_clear(void) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::sim().loadedScript.reset();
}

void zsim_replay_reset(void) {
  zsim_replay_clear();
  {
    std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
    zuntsim::replays().pace = zuntsim::ReplayPace();
  }
  zuntsim::replays().delivered.store(0);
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
