// The harness's own instruments must see what they are there to see, or a test built on
// them could never fail.
#include <android/log.h>

#include <thread>

#include "jni_refs.h"
#include "log_capture.h"
#include "test_vm.h"

namespace {

TEST(HarnessTest, LocalReferenceCountSeesALocalReferenceOfThisThreadOnly) {
  JNIEnv* env = testing_vm::env();
  const size_t before = jni_refs::localRefsOfThisThread(env);
  jstring local = env->NewStringUTF("counted");
  EXPECT_EQ(before + 1, jni_refs::localRefsOfThisThread(env));

  // A local reference of another thread is not this thread's.
  size_t seenByOther = 0;
  size_t otherOwn = 0;
  std::thread other([&] {
    JNIEnv* otherEnv = nullptr;
    testing_vm::vm()->AttachCurrentThread(reinterpret_cast<void**>(&otherEnv), nullptr);
    seenByOther = jni_refs::localRefsOfThisThread(otherEnv);
    jstring mine = otherEnv->NewStringUTF("other");
    otherOwn = jni_refs::localRefsOfThisThread(otherEnv) - seenByOther;
    otherEnv->DeleteLocalRef(mine);
    testing_vm::vm()->DetachCurrentThread();
  });
  other.join();
  EXPECT_EQ(1u, otherOwn);

  env->DeleteLocalRef(local);
  EXPECT_EQ(before, jni_refs::localRefsOfThisThread(env));
}

TEST(HarnessTest, GlobalReferenceCountSeesAGlobalReference) {
  JNIEnv* env = testing_vm::env();
  jstring local = env->NewStringUTF("global");
  const size_t before = jni_refs::globalRefs(env);
  jobject global = env->NewGlobalRef(local);
  EXPECT_EQ(before + 1, jni_refs::globalRefs(env));
  env->DeleteGlobalRef(global);
  EXPECT_EQ(before, jni_refs::globalRefs(env));
  env->DeleteLocalRef(local);
}

TEST(HarnessTest, JniWarningOfTheVmIsCaught) {
  JNIEnv* env = testing_vm::env();
  const size_t before = testing_vm::jniWarnings().size();
  jclass missing = env->FindClass("no/such/Class");
  EXPECT_EQ(nullptr, missing);
  // A call with the NoClassDefFoundError pending: -Xcheck:jni reports it.
  jstring s = env->NewStringUTF("late");
  env->ExceptionClear();
  env->DeleteLocalRef(s);
  ASSERT_GT(testing_vm::jniWarnings().size(), before);
  EXPECT_NE(std::string::npos, testing_vm::jniWarnings().back().find("exception pending"));
}

TEST(HarnessTest, LogCaptureKeepsPriorityTagAndText) {
  testing_vm::env();  // the capture is installed with the VM
  test_log::clear();
  __android_log_print(ANDROID_LOG_DEBUG, "TouchManager-JNI", "value %d", 7);
  __android_log_print(ANDROID_LOG_ERROR, "other-tag", "elsewhere");
  EXPECT_EQ((std::vector<test_log::Line>{{3, "TouchManager-JNI", "value 7"},
                                         {6, "other-tag", "elsewhere"}}),
            test_log::lines());
  EXPECT_EQ((std::vector<test_log::Line>{{3, "TouchManager-JNI", "value 7"}}),
            test_log::bridgeLines());
}

}  // namespace
