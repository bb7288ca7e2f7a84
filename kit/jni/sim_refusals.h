// What the kit steers of the simulated device's refusals, and the reasons it reads back.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of the refusals on the device class.
bool registerRefusals(JNIEnv* env, jclass deviceClass);

}  // namespace zuntsimjni
