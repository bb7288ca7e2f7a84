// What the kit sees of the test's replays: how many began and where each one is.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of the replays' status on the device class; false when the kit's
// status class cannot be found.
bool registerReplayStatus(JNIEnv* env, jclass deviceClass);

}  // namespace zuntsimjni
