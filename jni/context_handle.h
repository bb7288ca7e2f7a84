// The only place where a context's address and the Java long field mNativeContext are
// converted into each other. A 32-bit address is widened with its sign, as the device
// stores it, and narrowed back to the same address.
#pragma once

#include <jni.h>

#include <cstdint>

namespace orvaLume {

class JNITouchManagerContext;

inline jlong contextToHandle(JNITouchManagerContext* context) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(context));
}

inline JNITouchManagerContext* handleToContext(jlong handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle holds an address; only here read back
  return reinterpret_cast<JNITouchManagerContext*>(static_cast<intptr_t>(handle));
}

}  // namespace orvaLume
