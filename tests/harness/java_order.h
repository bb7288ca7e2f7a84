// Java's own ordering of the bridge's natives, told to ThreadSanitizer. TSan sees no Java
// synchronisation: the VM builds Java's locks and volatile fields from atomics of its own,
// which are not instrumented. TouchManager orders its natives (release waits for the calls
// under way, and a call that begins meanwhile never reaches its native), so to TSan a
// native_release seems to race with a call that another thread finished just before, or a
// setup with the first call of a thread that found the new manager through Java.
#pragma once

#include <jni.h>

namespace java_order {

// In a ThreadSanitizer build, from now on each native of TouchManager that the VM binds is
// wrapped so that TSan sees what Java orders, per manager: its setup happens before each
// of its calls, and each call before its release. Nothing else is ordered: two calls, on
// one manager or on two, stay unordered whether or not they overlap in time, and the
// client's threads are left alone. Does nothing in other builds.
void install(JavaVM* vm);

}  // namespace java_order
