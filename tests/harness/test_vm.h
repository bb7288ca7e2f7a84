// The one Java VM of a test process, created on first use inside the process with
// -Xcheck:jni, and the fixture every VM test derives from: it fails a test that makes the
// VM report a JNI fault or that leaves an exception pending.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace testing_vm {

// Extra VM options for this test binary; call before the first test runs (for example
// from a static initializer). Returns true so that it can initialise a constant.
bool addVmOptions(std::vector<std::string> options);

// Jars for this binary's VM besides the harness's own, ':'-separated; call before the VM
// is created, like addVmOptions.
bool addClassPath(const std::string& entries);

// Leaves -Xcheck:jni out of this binary's VM, for benchmarks, whose figures it would
// multiply; every test keeps it. Call before the VM is created, like addVmOptions.
bool withoutCheckJni();

JavaVM* vm();
// The JNIEnv of the test's main thread, which created the VM.
JNIEnv* env();

// The kind of fault that a line printed by the VM reports under -Xcheck:jni ("warning",
// "fatal error", "signal handler replaced", ...), or null for any other line.
const char* jniFailureKind(const std::string& line);

// Every line that the VM has printed that reports a fault (see jniFailureKind), in order.
std::vector<std::string> jniWarnings();

// Paths of what the build made, for tests that load things themselves.
std::string bridgeLibraryPath();
std::string variantJarPath(const std::string& variant);
std::string rectJarPath();

// Loads the named variant of the Java side in a class loader of its own, with a fresh copy of
// the bridge. Returns a local reference to the variant's TouchManager class, or null with
// the load's exception taken into *thrown ("" on success).
jclass loadVariant(JNIEnv* env, const std::string& variant, std::string* thrown);

// The pending exception, cleared, as "class: message"; empty when none is pending.
std::string takeException(JNIEnv* env);

// A copy of a Java string; ifNull for a null reference.
std::string stringOf(JNIEnv* env, jstring text, const std::string& ifNull = "null");

// Copies of the strings of a String[], whose elements must not be null; none for null.
std::vector<std::string> stringsOf(JNIEnv* env, jobjectArray array);

// Local references of the calling thread, released when the scope ends.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env, jint capacity = 64);
  ~LocalFrame();

 private:
  JNIEnv* env_;
};

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  JNIEnv* env_ = nullptr;

 private:
  size_t warningsAtStart_ = 0;
};

}  // namespace testing_vm
