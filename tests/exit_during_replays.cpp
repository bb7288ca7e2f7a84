// A process that exits while clients it never released receive busy replays, their
// callbacks calling the client back, so that the replays' threads run through the simulated
// client's process-wide state while the process exits and destroys what it destroys. It must
// end with the status it exits with: the first argument.
#include <TouchManagerClient.h>
#include <zuntsim/operations.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "test_vm.h"

extern "C" int32_t VYROrvaLumeTouchManagerClientCreateInstance(
    orvaLume::TouchManagerClient** client, orvaLume::GestureCallbackFn callback, void* cookie);

namespace {

constexpr int kClients = 4;
constexpr int kGestureFeature = 1;
constexpr uint32_t kWaitMs = 60000;

// Each gesture asks its client, which the cookie points to, a question that it records.
void callBack(const orvaLume::ITouchManagerClient::GestureData* /*gesture*/, void* cookie) {
  bool enabled = false;
  (*static_cast<orvaLume::TouchManagerClient**>(cookie))->isEnabled(kGestureFeature, enabled);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)fprintf(stderr, "usage: %s STATUS\n", argv[0]);
    return 2;
  }
  const int status = std::atoi(argv[1]);
  if (testing_vm::vm() == nullptr) return 2;  // the replays' threads attach to it
  const char kScript[] = "feature 1 supported gestures\ngesture 7 1\ntrack 1,1 2,2\n";
  char error[256] = "";
  if (zsim_replay_load_text("busy", 4, kScript, std::strlen(kScript), error, sizeof error) != 0 ||
      zsim_replay_set_speed(INFINITY) != 0 || zsim_replay_set_repeat(UINT32_MAX) != 0) {
    (void)fprintf(stderr, "the script was refused: %s\n", error);
    return 2;
  }
  std::vector<android::sp<orvaLume::TouchManagerClient>> owners;  // never released
  for (int i = 0; i < kClients; ++i) {
    orvaLume::TouchManagerClient* client = nullptr;
    // The cookie is the client itself, set once the factory has made it.
    static orvaLume::TouchManagerClient* cookies[kClients];
    if (VYROrvaLumeTouchManagerClientCreateInstance(&client, &callBack, &cookies[i]) != 0) {
      return 2;
    }
    owners.emplace_back(client);
    cookies[i] = client;
    if (client->init() != 0 || client->enable(kGestureFeature) != 0) return 2;
  }
  // Every replay under way, each past its first gesture, before the process exits.
  for (const auto& owner : owners) {
    zsim_replay_status seen{};
    if (!zsim_replay_status_of(owner.get(), &seen)) return 2;
    while (seen.delivered == 0) {
      if (!zsim_replay_await_change(owner.get(), seen.changes, kWaitMs, &seen)) {
        (void)fprintf(stderr, "a replay delivered nothing\n");
        return 2;
      }
    }
  }
  std::exit(status);
}
