// Java's own ordering of the bridge's natives, told to ThreadSanitizer. TSan sees no Java
// synchronisation: the VM builds Java's locks and volatile fields from atomics of its own,
// which are not instrumented. TouchManager orders its natives with such a lock (release
// waits for the operations under way), so to TSan a native_release seems to race with an
// operation that another thread finished just before, or a setup with the first operation
// of a thread that found the new context through Java.
#pragma once

#include <jni.h>

namespace java_order {

// In a ThreadSanitizer build, from now on each native of TouchManager that the VM binds is
// wrapped: it acquires one synchronisation object on entry and releases it on exit. Natives
// that ran one after the other are then ordered, as Java ordered them; natives that overlap
// are still checked against each other, and the client's threads are left alone. Does
// nothing in other builds.
void install(JavaVM* vm);

}  // namespace java_order
