// What the two lifecycle test binaries share: the setup and release lines of the bridge, the
// log with the calling object's reference masked, and a fixture that drives the natives on
// TouchManager objects whose Java constructor has not run.
#pragma once

#include <jni.h>
#include <zuntsim/operations.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "JNITouchManagerContext.h"
#include "dl_spy.h"
#include "log_capture.h"
#include "test_vm.h"

namespace lifecycle {

using test_log::Line;

inline constexpr char kTag[] = "TouchManager-JNI";

inline Line debug(std::string message) { return {3, kTag, std::move(message)}; }
inline Line error(std::string message) { return {6, kTag, std::move(message)}; }
// The simulated device's line of a call it refused: "CALL: REASON".
inline Line refusal(const std::string& call) {
  return {5, "zuntsim", "the simulated device refused " + call};
}

// The destructor's lines; the client's ref-count line only for a context with a client.
inline std::vector<Line> destructorLines(bool withClient) {
  std::vector<Line> lines = {debug("JNITouchManager destructor: E"),
                             debug("mTouchClass is not NULL, delete it"),
                             debug("mTouchObjWeak is not NULL, delete it")};
  if (withClient) lines.push_back(debug("mTchMgrClient ref count = 1"));
  lines.push_back(debug("JNITouchManager destructor: X"));
  return lines;
}

// The log so far. The calling object's reference is a new one at every call, so the lines
// that print it are compared with it written as "%p".
inline std::vector<Line> loggedLines() {
  static const std::regex kObjectReference("^(.* obj = )0x[0-9a-f]+$");
  std::vector<Line> lines = test_log::lines();
  for (Line& line : lines)
    line.message = std::regex_replace(line.message, kObjectReference, "$1%p");
  return lines;
}

inline orvaLume::JNITouchManagerContext* contextAt(jlong handle) {
  return reinterpret_cast<orvaLume::JNITouchManagerContext*>(static_cast<intptr_t>(handle));
}

// Compiler threads hold global references of their own while they compile, which would
// show in the counts of global references; interpreted only, the counts are the bridge's
// and the test's.
[[maybe_unused]] inline const bool kInterpretedOnly = testing_vm::addVmOptions({"-Xint"});

class NativesTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    dl_spy::reset();
    frame_.emplace(env_);
    managerClass_ = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager");
    ASSERT_NE(nullptr, managerClass_);
    nativeContext_ = env_->GetFieldID(managerClass_, "mNativeContext", "J");
    setup_ = env_->GetMethodID(managerClass_, "native_setup", "(Ljava/lang/Object;)V");
    release_ = env_->GetMethodID(managerClass_, "native_release", "()V");
    ASSERT_TRUE(nativeContext_ && setup_ && release_);
    test_log::clear();
  }

  void TearDown() override {
    frame_.reset();
    VmTest::TearDown();
  }

  // A TouchManager whose constructor has not run: no context, and only its natives usable.
  jobject newBareManager() { return env_->AllocObject(managerClass_); }

  // What the Java constructor hands to native_setup: a weak reference to the object.
  jobject newWeakRef(jobject target) {
    jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
    jobject weak = env_->NewObject(
        weakClass, env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), target);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(weakClass);
    return weak;
  }

  jlong handleOf(jobject manager) { return env_->GetLongField(manager, nativeContext_); }

  std::optional<testing_vm::LocalFrame> frame_;
  jclass managerClass_ = nullptr;
  jfieldID nativeContext_ = nullptr;
  jmethodID setup_ = nullptr;
  jmethodID release_ = nullptr;
};

}  // namespace lifecycle
