// The kit's hold on the process's log: the logger that keeps the lines of a test, and the
// listener failures that the bridge reports through it.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of the capture on the device class. The first capture installs the
// kit's logger, which outside a capture writes every line as the host's liblog does.
bool registerLogCapture(JavaVM* vm, JNIEnv* env, jclass deviceClass);

// The lowest priority that the log writes; during a capture, the one it writes afterwards.
void setLogPriority(int priority);

}  // namespace zuntsimjni
