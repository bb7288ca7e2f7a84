// ThreadSanitizer builds only: the order that Java's own lock gives TouchManager's natives
// reaches TSan (harness/java_order.h). Without it this run reports the release as racing
// with the operations that the lock had let finish first, and fails.
#include <zuntsim/sim_control.h>

#include "test_vm.h"

namespace {

using testing_vm::takeException;

class JavaOrderTest : public testing_vm::VmTest {};

// The client counts instead of recording, so that no lock of its own orders the calls.
TEST_F(JavaOrderTest, ReleaseWhileOtherThreadsCallAnOperationIsNoRace) {
  zsim_reset();
  zsim_set_counting(true);
  testing_vm::LocalFrame frame(env_);
  jclass managerClass = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager");
  jobject manager = env_->NewObject(managerClass, env_->GetMethodID(managerClass, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  jclass raceClass = env_->FindClass("com/brevinor/vyr/orvalume/testing/LifecycleRace");
  jmethodID queryWhileReleasing =
      env_->GetStaticMethodID(raceClass, "queryWhileReleasing",
                              "(Lcom/brevinor/vyr/orvalume/TouchManager;IJJ)[Ljava/lang/String;");
  ASSERT_NE(nullptr, queryWhileReleasing);

  constexpr jint kThreads = 4;
  auto outcomes = static_cast<jobjectArray>(env_->CallStaticObjectMethod(
      raceClass, queryWhileReleasing, manager, kThreads, jlong{2000}, jlong{10000}));
  ASSERT_EQ("", takeException(env_));
  for (jint i = 0; i < kThreads; ++i) {
    auto outcome = static_cast<jstring>(env_->GetObjectArrayElement(outcomes, i));
    const char* chars = env_->GetStringUTFChars(outcome, nullptr);
    EXPECT_STREQ("context has been cleaned up", chars) << "thread " << i;
    env_->ReleaseStringUTFChars(outcome, chars);
  }
  EXPECT_GE(zsim_op_count(ZSIM_OP_IS_SUPPORTED), 2000u);
  zsim_reset();
}

}  // namespace
