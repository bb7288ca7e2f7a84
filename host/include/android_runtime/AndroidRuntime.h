// Host stand-in for the one call of the Android runtime library that the bridge uses.
#pragma once

#include <jni.h>

namespace android {

class __attribute__((visibility("default"))) AndroidRuntime {
 public:
  // The JNIEnv of the calling thread, or null when the thread is not attached to the
  // process's Java VM (or there is no VM).
  static JNIEnv* getJNIEnv();
};

}  // namespace android
