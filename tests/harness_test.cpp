// The harness's own instruments must see what they are there to see, or a test built on
// them could never fail.
#include <android/log.h>
#include <gtest/gtest-spi.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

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

// ---- Every kind of fault that -Xcheck:jni reports fails the test ----------------------

// A VmTest driven by hand around a fault, so that the verdict of its TearDown can be checked.
class HandDrivenVmTest : public testing_vm::VmTest {
 public:
  void TestBody() override {}
  using VmTest::SetUp;
  using VmTest::TearDown;
};

void callWithExceptionPending(JNIEnv* env) {
  EXPECT_EQ(nullptr, env->FindClass("no/such/Class"));
  jstring late = env->NewStringUTF("late");
  env->ExceptionClear();
  env->DeleteLocalRef(late);
}

void callWithoutCheckingAfterJava(JNIEnv* env) {
  jclass string = env->FindClass("java/lang/String");
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(
      string, env->GetStaticMethodID(string, "valueOf", "(I)Ljava/lang/String;"), 7));
  env->GetStringUTFLength(text);  // before ExceptionCheck
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(string);
}

void callInsideCriticalRegion(JNIEnv* env) {
  jintArray array = env->NewIntArray(4);
  void* elements = env->GetPrimitiveArrayCritical(array, nullptr);
  env->GetArrayLength(array);
  env->ReleasePrimitiveArrayCritical(array, elements, JNI_ABORT);
  env->DeleteLocalRef(array);
}

// The VM compares its signal handlers with what it installed from a periodic task, and
// reports each signal once: the fault waits for that report, then puts the handler back.
void replaceSignalHandler(JNIEnv*) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction vmHandler {};
  ASSERT_EQ(0, sigaction(SIGXFSZ, &ignore, &vmHandler));
  const auto reported = [] {
    for (const std::string& line : testing_vm::jniWarnings()) {
      if (line.find("SIGXFSZ handler modified!") != std::string::npos) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reported() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sigaction(SIGXFSZ, &vmHandler, nullptr);
}

struct Fault {
  const char* name;
  void (*commit)(JNIEnv* env);
  const char* failure;  // how the test's failure starts
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

class FaultReportTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultReportTest, FailsTheTestWithTheKindAndTheLineOfTheReport) {
  HandDrivenVmTest test;
  test.SetUp();
  GetParam().commit(testing_vm::env());
  EXPECT_NONFATAL_FAILURE(test.TearDown(), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, FaultReportTest,
    ::testing::Values(
        Fault{"ExceptionPending", callWithExceptionPending,
              "JNI warning: WARNING in native method: JNI call made with exception pending"},
        Fault{"ExceptionNotChecked", callWithoutCheckingAfterJava,
              "JNI warning: WARNING in native method: JNI call made without checking exceptions "
              "when required to from CallStaticObjectMethod"},
        Fault{"CallInCriticalRegion", callInsideCriticalRegion,
              "JNI call in a critical region: Warning: Calling other JNI functions in the scope "
              "of Get/ReleasePrimitiveArrayCritical"},
        Fault{"SignalHandlerReplaced", replaceSignalHandler,
              "JNI signal handler replaced: Warning: SIGXFSZ handler modified!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A thread the VM does not know uses a JNIEnv; the VM aborts, and leaves no core behind.
void useJniEnvOnAThreadUnknownToTheVm() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  JNIEnv* env = testing_vm::env();
  std::thread([env] { env->GetVersion(); }).join();
}

// A fatal error ends the process before any TearDown, so the harness names it at once. The
// fault runs in a child process, which makes its own VM when the test runs alone: qemu-user
// cannot start threads in the child of a process that has some.
TEST(FatalFaultReportTest, IsNamedOnStandardErrorBeforeTheVmAborts) {
  EXPECT_EXIT(useJniEnvOnAThreadUnknownToTheVm(), ::testing::KilledBySignal(SIGABRT),
              "JNI fatal error, the VM aborts: FATAL ERROR in native method: Using JNIEnv in "
              "non-Java thread");
}

// Lines of the kind that this VM's update no longer prints, and lines that only accompany
// a report, whose counting would report one fault twice.
TEST(HarnessTest, FailureKindsOfLinesThatNoFaultHereCanProduce) {
  const std::pair<const char*, const char*> lines[] = {
      {"WARNING: JNI local refs: 33, exceeds capacity: 32", "local references over capacity"},
      {"Warning: SIGINT handler modified!", "signal handler replaced"},
      {"Signal Handlers:", nullptr},
      {"Consider using jsig library.", nullptr},
      {"\tat com.brevinor.vyr.orvalume.TouchManager.native_enable(Native Method)", nullptr},
      {"OpenJDK 64-Bit Server VM warning: Options -Xverify:none and -noverify were deprecated",
       nullptr},
  };
  for (const auto& [line, kind] : lines) {
    const char* found = testing_vm::jniFailureKind(line);
    EXPECT_EQ(kind != nullptr ? kind : "(none)", std::string(found != nullptr ? found : "(none)"))
        << line;
  }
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
