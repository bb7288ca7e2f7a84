// Setting up a TouchManager against a client library that lacks the factory: the context
// stays attached without a client, and every later setup looks for the factory again.
#include <zuntsim/sim_control.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "JNITouchManagerContext.h"
#include "dl_spy.h"
#include "jni_refs.h"
#include "log_capture.h"
#include "test_vm.h"

namespace {

using test_log::Line;
using testing_vm::LocalFrame;
using testing_vm::takeException;

constexpr char kTag[] = "TouchManager-JNI";
constexpr char kNotSupported[] =
    "com.brevinor.vyr.orvalume.TouchException: Client library not supported";

Line debug(std::string message) { return {3, kTag, std::move(message)}; }
Line error(std::string message) { return {6, kTag, std::move(message)}; }

const std::vector<Line> kFailedSetupLines = {
    debug("TouchManager-JNI setup is called: obj = %p"),
    error("JNITouchManager constructor"),
    error("dlsym failed"),
};
// The release of a context without a client: no ref-count line of the client.
const std::vector<Line> kReleaseLines = {
    debug("TouchManager Release: obj = %p"),     debug("JNITouchManager destructor: E"),
    debug("mTouchClass is not NULL, delete it"), debug("mTouchObjWeak is not NULL, delete it"),
    debug("JNITouchManager destructor: X"),
};

// The log so far, with the calling object's reference, new at every call, written "%p".
std::vector<Line> loggedLines() {
  static const std::regex kObjectReference("^(.* obj = )0x[0-9a-f]+$");
  std::vector<Line> lines = test_log::lines();
  for (Line& line : lines)
    line.message = std::regex_replace(line.message, kObjectReference, "$1%p");
  return lines;
}

// Compiler threads hold global references of their own while they compile, which would
// show in the counts of global references; interpreted only, the counts are the bridge's and
// the test's.
[[maybe_unused]] const bool kInterpretedOnly = testing_vm::addVmOptions({"-Xint"});

// Whether a setup ran earlier in this process, which then opened the client library.
bool gSetupRan = false;

class NoFactoryTest : public testing_vm::VmTest {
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
    weakClass_ = env_->FindClass("java/lang/ref/WeakReference");
    weakConstructor_ = env_->GetMethodID(weakClass_, "<init>", "(Ljava/lang/Object;)V");
    ASSERT_NE(nullptr, weakConstructor_);
    test_log::clear();
  }

  void TearDown() override {
    frame_.reset();
    VmTest::TearDown();
  }

  // A TouchManager whose constructor has not run, and the weak reference that the
  // constructor would hand to native_setup.
  jobject newBareManager(jobject* weak) {
    jobject manager = env_->AllocObject(managerClass_);
    *weak = env_->NewObject(weakClass_, weakConstructor_, manager);
    EXPECT_FALSE(env_->ExceptionCheck());
    return manager;
  }

  jlong handleOf(jobject manager) { return env_->GetLongField(manager, nativeContext_); }

  std::optional<LocalFrame> frame_;
  jclass managerClass_ = nullptr;
  jfieldID nativeContext_ = nullptr;
  jmethodID setup_ = nullptr;
  jmethodID release_ = nullptr;
  jclass weakClass_ = nullptr;
  jmethodID weakConstructor_ = nullptr;
};

TEST_F(NoFactoryTest, SetupAttachesAContextWithoutClientAndEachSetupLooksAgain) {
  const int expectedOpens = gSetupRan ? 0 : 1;
  gSetupRan = true;
  const size_t globalsBefore = jni_refs::globalRefs(env_);
  jobject managers[2];
  jobject weaks[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first setup" : "second setup");
    managers[i] = newBareManager(&weaks[i]);
    test_log::clear();
    env_->CallVoidMethod(managers[i], setup_, weaks[i]);
    EXPECT_EQ(kNotSupported, takeException(env_));

    EXPECT_EQ(kFailedSetupLines, loggedLines());
    EXPECT_EQ(i + 1, dl_spy::factoryLookups());
    const jlong handle = handleOf(managers[i]);
    ASSERT_NE(0, handle);
    auto* context =
        reinterpret_cast<orvaLume::JNITouchManagerContext*>(static_cast<intptr_t>(handle));
    EXPECT_EQ(1, context->getStrongCount());
    EXPECT_EQ(nullptr, context->mTchMgrClient.get());
    EXPECT_TRUE(env_->IsSameObject(weaks[i], context->mTouchObjWeak));
    EXPECT_EQ(globalsBefore + 2 * (i + 1), jni_refs::globalRefs(env_));
  }
  // The library itself is found, and kept.
  EXPECT_EQ(expectedOpens, dl_spy::clientLibraryOpens());
  EXPECT_EQ(0u, zsim_call_count());
  EXPECT_EQ(0u, zsim_live_clients());

  for (jobject manager : managers) {
    test_log::clear();
    env_->CallVoidMethod(manager, release_);
    EXPECT_EQ("", takeException(env_));
    EXPECT_EQ(kReleaseLines, loggedLines());
    EXPECT_EQ(0, handleOf(manager));
  }
  EXPECT_EQ(0u, zsim_call_count());
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));
}

TEST_F(NoFactoryTest, PublicConstructorThrowsAndLeavesNothingBehind) {
  gSetupRan = true;
  const size_t globalsBefore = jni_refs::globalRefs(env_);

  jobject manager =
      env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
  EXPECT_EQ(kNotSupported, takeException(env_));
  EXPECT_EQ(nullptr, manager);

  std::vector<Line> expected = kFailedSetupLines;
  expected.insert(expected.end(), kReleaseLines.begin(), kReleaseLines.end());
  EXPECT_EQ(expected, loggedLines());
  EXPECT_EQ(1, dl_spy::factoryLookups());
  EXPECT_EQ(0u, zsim_call_count());
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));
}

}  // namespace
