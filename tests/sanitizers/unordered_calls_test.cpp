// ThreadSanitizer builds only, run by CTest, which passes it only if the process fails with
// TSan's report: two threads call isEnabled in turn, the second once the first call has
// returned, against a client that is not thread-safe. The calls never overlap, and only
// the threads' own volatile field orders them, not TouchManager: the harness leaves them
// unordered, and the client's unguarded count is a race. No failure of the test's own may
// come after the calls, or it would hide a TSan that reports without failing the process.
#include "test_vm.h"

namespace {

using testing_vm::takeException;

// Interpreted only: a compilation that the threads ask for passes through the VM's locks,
// which TSan sees, and could order the two calls.
const bool kInterpreted = testing_vm::addVmOptions({"-Xint"});

class UnorderedCallsTest : public testing_vm::VmTest {};

TEST_F(UnorderedCallsTest, CallsOnTwoThreadsInTurn) {
  testing_vm::LocalFrame frame(env_);
  jclass managerClass = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager");
  jobject manager = env_->NewObject(managerClass, env_->GetMethodID(managerClass, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  jclass handoff = env_->FindClass("com/brevinor/vyr/orvalume/testing/VolatileHandoff");
  jmethodID isEnabledInTurn = env_->GetStaticMethodID(
      handoff, "isEnabledInTurn", "(Lcom/brevinor/vyr/orvalume/TouchManager;)[Ljava/lang/String;");
  ASSERT_NE(nullptr, isEnabledInTurn);
  env_->CallStaticObjectMethod(handoff, isEnabledInTurn, manager);
  EXPECT_EQ("", takeException(env_));
}

}  // namespace
