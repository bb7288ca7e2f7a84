// Counts of the VM's JNI references, taken from the heap roots that JVMTI reports.
#pragma once

#include <jni.h>

#include <cstddef>

namespace jni_refs {

// Local references alive on the calling thread, in all its frames. The thread must be
// attached; the count makes no local reference of its own that outlives it.
size_t localRefsOfThisThread(JNIEnv* env);

// Global references alive in the whole VM.
size_t globalRefs(JNIEnv* env);

}  // namespace jni_refs
