// JVMTI breakpoints that hold one Java thread at a chosen bytecode until the test lets it
// go, so that a test can run other threads while that one stands at a known step.
#pragma once

#include <jvmti.h>

#include <chrono>
#include <functional>
#include <vector>

namespace breakpoints {

// The bytecode index of each instruction of a method, in order.
std::vector<jlocation> instructionsOf(jmethodID method);

// A breakpoint at one instruction that holds one thread there the first time the thread
// reaches it; other threads pass. One at a time in a process. Destroying it clears the
// breakpoint and lets a held thread go.
class Hold {
 public:
  // thread: the java.lang.Thread to hold, which may not have started yet.
  Hold(JNIEnv* env, jmethodID method, jlocation location, jobject thread);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  enum class Wait { kHeld, kGaveUp, kTimedOut };
  // Waits until the thread is held here, or gaveUp (asked every few milliseconds on the
  // calling thread) returns true, or the timeout passes.
  Wait awaitHeld(const std::function<bool()>& gaveUp, std::chrono::milliseconds timeout);

  // Lets the held thread go on; it is not held here again.
  void letGo();

 private:
  JNIEnv* env_;
  jmethodID method_;
  jlocation location_;
};

// A breakpoint at one instruction that runs an action on each thread that reaches it, on
// that thread, before the instruction; the thread then goes on. One at a time in a process,
// besides a Hold. Destroying it clears the breakpoint.
class Watch {
 public:
  Watch(jmethodID method, jlocation location, std::function<void(JNIEnv*)> action);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  jmethodID method_;
  jlocation location_;
};

}  // namespace breakpoints
