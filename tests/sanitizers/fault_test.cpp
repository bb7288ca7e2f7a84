// Deliberate faults of native code that Java calls inside the test VM, one test each. CTest
// runs each alone and passes it only if the process fails with the sanitizer's report. The
// tests add no failure of their own after the fault: a run failed for another reason would
// hide a sanitizer that reports without failing the process.
#include <gtest/gtest.h>

#include "test_vm.h"

namespace {

using testing_vm::takeException;

class SanitizerFaultTest : public testing_vm::VmTest {
 protected:
  // SanitizerFaults.run(kind), through the interpreter and the VM's call stubs.
  void makeFault(const char* kind) {
    jclass faults = env_->FindClass("com/brevinor/vyr/orvalume/testing/SanitizerFaults");
    ASSERT_NE(nullptr, faults) << takeException(env_);
    jmethodID run = env_->GetStaticMethodID(faults, "run", "(Ljava/lang/String;)V");
    ASSERT_NE(nullptr, run) << takeException(env_);
    jstring name = env_->NewStringUTF(kind);
    env_->CallStaticVoidMethod(faults, run, name);
    EXPECT_EQ("", takeException(env_));
    env_->DeleteLocalRef(name);
    env_->DeleteLocalRef(faults);
  }
};

TEST_F(SanitizerFaultTest, HeapOverrun) { makeFault("heap-overrun"); }
TEST_F(SanitizerFaultTest, Leak) { makeFault("leak"); }
TEST_F(SanitizerFaultTest, LeakOfStringChars) { makeFault("leak-string-chars"); }
TEST_F(SanitizerFaultTest, LeakOfArrayElements) { makeFault("leak-array-elements"); }
TEST_F(SanitizerFaultTest, SignedOverflow) { makeFault("signed-overflow"); }
TEST_F(SanitizerFaultTest, Race) { makeFault("race"); }

}  // namespace
