// What the benchmark's files share: the Java objects that its cases stand on, and the
// cases themselves, which each file adds to the report.
#pragma once

#include <jni.h>

#include "JNITouchManagerContext.h"
#include "paired.h"

namespace bench {

inline constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";

// Prints and clears a pending exception; true if there was one.
bool failed(JNIEnv* env, const char* what);

// A global reference to the class, or null after a printed failure.
jclass globalClass(JNIEnv* env, const char* name);

// A new object of the class made with its constructor without arguments, as a global
// reference; null after a printed failure. For a TouchManager that is its setup.
jobject newObject(JNIEnv* env, const char* className);

// Calls release() and drops the global reference.
void release(JNIEnv* env, jobject manager);

orvaLume::JNITouchManagerContext* contextOf(JNIEnv* env, jobject manager);

}  // namespace bench

namespace delivery {
// Gesture delivery through the bridge against its floor, and what the floor is made of.
void add(JNIEnv* env, paired::Report& report);
}  // namespace delivery

namespace replay {
// A replay without pauses through a TouchManager against the bridge's own delivery.
void add(JNIEnv* env, paired::Report& report);
}  // namespace replay

namespace control {
// The query natives and the public query against theirs.
void add(JNIEnv* env, paired::Report& report);
// After the run: every call that the cases counted reached the client.
void check(paired::Report& report);
}  // namespace control

namespace script_load {
// A large script's load by the simulated client against a read of its file into words.
void add(JNIEnv* env, paired::Report& report);
}  // namespace script_load
namespace kit {
// A test's cycle under the kit's JUnit 4 rule against the same steps by hand, and whole
// JUnit tests with the rule beside empty ones.
void add(JNIEnv* env, paired::Report& report);
}  // namespace kit
