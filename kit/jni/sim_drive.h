// The test's drive of the simulated client for the kit's Java side: the manual clock and
// gestures on demand.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of DeviceDrive, found with the loading class's loader; false when it
// or its value classes cannot be found.
bool registerDrive(JNIEnv* env);

}  // namespace zuntsimjni
