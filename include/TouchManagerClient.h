// Interface of the touch manager client library, libzuntclient.so, as the JNI bridge
// compiles against it. The library lies outside this project: these declarations must
// produce the same symbols and record layout that the device's client library exports.
#pragma once

#include <ui/Rect.h>
#include <utils/RefBase.h>

#include <cstddef>
#include <cstdint>

#define ZUNT_CLIENT_API __attribute__((visibility("default")))

namespace orvaLume {

// File name of the client library and the unmangled name of its factory.
inline constexpr char kClientLibraryName[] = "libzuntclient.so";
inline constexpr char kCreateInstanceSymbol[] = "VYROrvaLumeTouchManagerClientCreateInstance";

class ITouchManagerClient {
 public:
  // One recognised gesture, as the client library reports it. The layout is shared with
  // the client library byte for byte: every field is a signed 32-bit integer.
  struct GestureData {
    static constexpr int32_t kMaxTracks = 2;
    static constexpr int32_t kMaxTrackLength = 300;

    int32_t gestureId;
    int32_t trackCount;                // 0 to kMaxTracks
    int32_t trackLengths[kMaxTracks];  // each 0 to kMaxTrackLength
    int32_t seriesA[kMaxTracks][kMaxTrackLength];
    int32_t seriesB[kMaxTracks][kMaxTrackLength];
    int32_t reserved;  // never read
    int32_t auxValue;
  };
};

static_assert(offsetof(ITouchManagerClient::GestureData, gestureId) == 0);
static_assert(offsetof(ITouchManagerClient::GestureData, trackCount) == 4);
static_assert(offsetof(ITouchManagerClient::GestureData, trackLengths) == 8);
static_assert(offsetof(ITouchManagerClient::GestureData, seriesA) == 16);
static_assert(offsetof(ITouchManagerClient::GestureData, seriesA[1]) == 16 + 1200);
static_assert(offsetof(ITouchManagerClient::GestureData, seriesB) == 2416);
static_assert(offsetof(ITouchManagerClient::GestureData, seriesB[1]) == 2416 + 1200);
static_assert(offsetof(ITouchManagerClient::GestureData, reserved) == 4816);
static_assert(offsetof(ITouchManagerClient::GestureData, auxValue) == 4820);
static_assert(sizeof(ITouchManagerClient::GestureData) == 4824);
static_assert(alignof(ITouchManagerClient::GestureData) == 4);

// Called by the client library, on a thread that the Java VM knows, once per gesture,
// with the cookie that the factory was given. Never called once deinit() has returned.
using GestureCallbackFn = void (*)(const ITouchManagerClient::GestureData* gesture, void* cookie);

// One client per caller. Every operation returns a status: zero is success, any other
// value is failure.
class ZUNT_CLIENT_API TouchManagerClient : public virtual android::RefBase {
 public:
  int32_t init();
  int32_t deinit();
  int32_t isSupported(int featureId, bool& supported);
  int32_t isEnabled(int featureId, bool& enabled);
  int32_t enable(int featureId);
  int32_t disable(int featureId);
  int32_t configure_vm_region(android::Rect& region, bool flag);

 protected:
  TouchManagerClient();
  ~TouchManagerClient() override;

 private:
  TouchManagerClient(const TouchManagerClient&) = delete;
  TouchManagerClient& operator=(const TouchManagerClient&) = delete;
};

// The factory: on status zero *client holds a new client, on which the caller takes a
// strong reference of its own.
using CreateInstanceFn = int32_t (*)(TouchManagerClient** client, GestureCallbackFn callback,
                                     void* cookie);

}  // namespace orvaLume

extern "C" ZUNT_CLIENT_API int32_t VYROrvaLumeTouchManagerClientCreateInstance(
    orvaLume::TouchManagerClient** client, orvaLume::GestureCallbackFn callback, void* cookie);
