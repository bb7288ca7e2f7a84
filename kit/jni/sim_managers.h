// What the kit sees of the test's touch managers and replays: the managers still set up
// on the heap, the simulated client's live clients and the status of their replays.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of the search on the device class; the heap search answers null
// when the VM offers no JVMTI tagging.
bool registerManagerSearch(JavaVM* vm, JNIEnv* env, jclass deviceClass);

}  // namespace zuntsimjni
