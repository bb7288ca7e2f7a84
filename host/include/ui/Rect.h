// Host stand-in for the platform's rectangle type: only what the client interface needs.
// It must stay a class named android::Rect so that the client operations mangle as on
// the device.
#pragma once

#include <cstdint>

namespace android {

class Rect {
 public:
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

}  // namespace android
