// Setting up a TouchManager against a client library that lacks the factory: the context
// stays attached without a client, and every later setup looks for the factory again.
#include <zuntsim/operations.h>

#include <string>
#include <vector>

#include "jni_refs.h"
#include "lifecycle_support.h"

namespace {

using lifecycle::contextAt;
using lifecycle::debug;
using lifecycle::destructorLines;
using lifecycle::error;
using lifecycle::loggedLines;
using test_log::Line;
using testing_vm::takeException;

constexpr char kNotSupported[] =
    "com.brevinor.vyr.orvalume.TouchException: Client library not supported";

const std::vector<Line> kFailedSetupLines = {
    debug("TouchManager-JNI setup is called: obj = %p"),
    error("JNITouchManager constructor"),
    error("dlsym failed"),
};

// The release of a context without a client: no ref-count line of the client.
std::vector<Line> releaseLines() {
  std::vector<Line> lines = {debug("TouchManager Release: obj = %p")};
  for (const Line& line : destructorLines(false)) lines.push_back(line);
  return lines;
}

// Whether a setup ran earlier in this process, which then opened the client library.
bool gSetupRan = false;

using NoFactoryTest = lifecycle::NativesTest;

TEST_F(NoFactoryTest, SetupAttachesAContextWithoutClientAndEachSetupLooksAgain) {
  const int expectedOpens = gSetupRan ? 0 : 1;
  gSetupRan = true;
  const size_t globalsBefore = jni_refs::globalRefs(env_);
  jobject managers[2];
  jobject weaks[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first setup" : "second setup");
    managers[i] = newBareManager();
    weaks[i] = newWeakRef(managers[i]);
    test_log::clear();
    env_->CallVoidMethod(managers[i], setup_, weaks[i]);
    EXPECT_EQ(kNotSupported, takeException(env_));

    EXPECT_EQ(kFailedSetupLines, loggedLines());
    EXPECT_EQ(i + 1, dl_spy::factoryLookups());
    const jlong handle = handleOf(managers[i]);
    ASSERT_NE(0, handle);
    orvaLume::JNITouchManagerContext* context = contextAt(handle);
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
    EXPECT_EQ(releaseLines(), loggedLines());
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
  for (const Line& line : releaseLines()) expected.push_back(line);
  EXPECT_EQ(expected, loggedLines());
  EXPECT_EQ(1, dl_spy::factoryLookups());
  EXPECT_EQ(0u, zsim_call_count());
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));
}

}  // namespace
