// The kit's hold on the process's log: the logger that keeps the lines of a test.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of the capture on the device class. The first capture installs the
// kit's logger, which outside a capture writes every line as the host's liblog does.
bool registerLogCapture(JNIEnv* env, jclass deviceClass);

// The lowest priority that the log writes; during a capture, the one it writes afterwards.
void setLogPriority(int priority);

}  // namespace zuntsimjni
