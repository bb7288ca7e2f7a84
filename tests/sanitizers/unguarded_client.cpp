// A client library that is not thread-safe: its queries count their calls in a plain int,
// as a library written for one thread might. ThreadSanitizer builds link it, under the
// client library's name, into the proof that calls on two threads stay unordered.
#include <TouchManagerClient.h>

namespace orvaLume {
namespace {

int gQueries = 0;  // unguarded, on purpose

class UnguardedClient final : public TouchManagerClient {};

}  // namespace

TouchManagerClient::TouchManagerClient() = default;
TouchManagerClient::~TouchManagerClient() = default;

int32_t TouchManagerClient::init() { return 0; }
int32_t TouchManagerClient::deinit() { return 0; }

int32_t TouchManagerClient::isSupported(int, bool& supported) {
  ++gQueries;
  supported = true;
  return 0;
}

int32_t TouchManagerClient::isEnabled(int, bool& enabled) {
  ++gQueries;
  enabled = true;
  return 0;
}

int32_t TouchManagerClient::enable(int) { return 0; }
int32_t TouchManagerClient::disable(int) { return 0; }
int32_t TouchManagerClient::configure_vm_region(android::Rect&, bool) { return 0; }

}  // namespace orvaLume

extern "C" int32_t VYROrvaLumeTouchManagerClientCreateInstance(
    orvaLume::TouchManagerClient** client, orvaLume::GestureCallbackFn, void*) {
  *client = new orvaLume::UnguardedClient;
  return 0;
}
