// A whole gesture script for the kit's Java side, read by the simulated client's reader.
#pragma once

#include <jni.h>

namespace zuntsimjni {

// Registers the natives of ScriptContents, found with the loading class's loader.
bool registerScriptContents(JNIEnv* env);

}  // namespace zuntsimjni
