// Setting up and releasing a TouchManager: the native context, the client library's
// loader and factory, and the client's start and stop.
#include <malloc.h>
#include <zuntsim/operations.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jni_refs.h"
#include "lifecycle_support.h"

namespace {

using lifecycle::contextAt;
using lifecycle::debug;
using lifecycle::destructorLines;
using lifecycle::error;
using lifecycle::loggedLines;
using lifecycle::refusal;
using test_log::Line;
using testing_vm::LocalFrame;
using testing_vm::takeException;

// takeException() returns "class: message", so this prefix carries the separator and a test
// appends just the expected message. An empty string means nothing was thrown.
constexpr char kTouchException[] = "com.brevinor.vyr.orvalume.TouchException: ";

// The object address stands as a literal "%p" because loggedLines() masks the real one; comparing
// against unmasked test_log::lines() would not match.
const Line kSetupCalled = debug("TouchManager-JNI setup is called: obj = %p");
// Logged at error priority even by a setup that succeeds, so its presence in a log does not
// indicate a failure.
const Line kConstructor = error("JNITouchManager constructor");
const Line kAfterCreate = debug("after create: mTchMgrClient ref count = 1");
const Line kReleaseCalled = debug("TouchManager Release: obj = %p");
const Line kNoContext = error("Failed getting context!");
const Line kAlreadyCleanedUp = debug("release was called, but context was already cleaned up");

// Builds the one expected line that depends on the run. The client's address is compared exactly,
// since the mask in loggedLines() touches only text ending in "obj = 0x...". With %lx a client at
// 0x7f10 appears as "(7f10)", without the 0x.
Line afterInit(const void* client) {
  // The longest result has 27 characters before the address, 16 hex digits and 15 after it: 58 and
  // the terminator, so 96 is enough and nothing is cut.
  char message[96];
  snprintf(message, sizeof(message), "after init: mTchMgrClient (%lx) ref count = 1",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(client)));
  return debug(message);
}

// Lets a test write an expected log as a sum of its phases. The left side is taken by value, so
// shared constants and GetParam() data stay unchanged.
std::vector<Line> operator+(std::vector<Line> a, const std::vector<Line>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Copies the calls recorded since the last zsim_reset(), in order. The count is read once, so a
// call recorded while the copy is made is left out; take the snapshot when the threads of interest
// have ended or are held.
std::vector<zsim_call> simCalls() {
  std::vector<zsim_call> calls(zsim_call_count());
  for (size_t i = 0; i < calls.size(); ++i) zsim_get_call(i, &calls[i]);
  return calls;
}

std::vector<zsim_op> simOps() {
  std::vector<zsim_op> ops;
  for (const zsim_call& call : simCalls()) ops.push_back(call.op);
  return ops;
}

// Each comparison adds 0 or 1. A null client is a legal argument and matches only calls recorded
// without one, which the setup failure tests use to expect 0 deinit calls where no client came to
// be.
size_t callsOf(zsim_op op, const void* client) {
  size_t count = 0;
  for (const zsim_call& call : simCalls()) count += (call.op == op && call.client == client);
  return count;
}

std::string stringOf(jstring text) { return testing_vm::stringOf(testing_vm::env(), text); }

// Later creations overwrite earlier ones, so the newest wins. The result is null when the record
// holds no creation or the last one delivered no client. Since zsim_reset() empties the record, a
// test that needs the client afterwards must fetch it first.
const void* lastCreatedClient() {
  const void* client = nullptr;
  for (const zsim_call& call : simCalls()) {
    if (call.op == ZSIM_OP_CREATE_INSTANCE) client = call.client;
  }
  return client;
}

// The loader keeps the client library's handle for the rest of the process once an open
// has succeeded, so a failing open can be provoked only in a process where none has yet.
// CTest runs every test in a process of its own; a run of the whole binary skips the tests
// that need it once an earlier test has opened the library.
bool gClientLibraryOpened = false;
// Whether any setup ran in this process, i.e. whether the loader may be filled already.
bool gSetupRan = false;

// Adds the public Java constructor and release to the natives of the base fixture, and keeps the
// two process-wide flags above up to date. Setups should go through callSetup() or construct(), or
// be announced with noteSetup(), or later tests misjudge the state of the loader.
class LifecycleTest : public lifecycle::NativesTest {
 protected:
  void SetUp() override {
    NativesTest::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so without this check the look-ups
    // below could run on a null class.
    if (HasFatalFailure()) return;
    constructor_ = env_->GetMethodID(managerClass_, "<init>", "()V");
    javaRelease_ = env_->GetMethodID(managerClass_, "release", "()V");
    ASSERT_TRUE(constructor_ && javaRelease_);
  }

  // The scripted open failure is process-wide state and outlives the fixture object, so it is
  // withdrawn here even when the test body stopped early.
  void TearDown() override {
    failClientLibraryOpen(false);
    NativesTest::TearDown();
  }

  // Must run before the setup it announces, while failingOpen_ still describes it. An open that is
  // not scripted to fail is counted as a success, whatever the setup does later: a failing factory
  // or init comes after the library has been opened.
  static void noteSetup() {
    gSetupRan = true;
    if (!failingOpen_) gClientLibraryOpened = true;
  }

  // Use this rather than the dl_spy function directly: failingOpen_ has to agree with the spy, or
  // noteSetup() would mark the library as opened after a failed open, and tests would be skipped
  // without need.
  void failClientLibraryOpen(bool fail) {
    failingOpen_ = fail;
    dl_spy::failClientLibraryOpen(fail);
  }

  // Calls the native directly; returns the exception it left, as "class: message".
  std::string callSetup(jobject manager, jobject weak) {
    noteSetup();
    // The native may leave an exception pending, and -Xcheck:jni reports most calls made in that
    // state. Taking the exception straight away keeps the environment usable for the test.
    env_->CallVoidMethod(manager, setup_, weak);
    return takeException(env_);
  }

  std::string callRelease(jobject manager) {
    env_->CallVoidMethod(manager, release_);
    return takeException(env_);
  }

  // Runs the public constructor; null with the exception in *thrown when it throws.
  jobject construct(std::string* thrown) {
    noteSetup();
    jobject manager = env_->NewObject(managerClass_, constructor_);
    *thrown = takeException(env_);
    // NewObject gives null when the constructor throws, so the caller cannot release such an
    // object itself; the constructor has to clean up.
    return manager;
  }

  jmethodID constructor_ = nullptr;
  jmethodID javaRelease_ = nullptr;

 private:
  // Static because noteSetup() is static and because it mirrors a setting that holds for the whole
  // process, not for one test object.
  static inline bool failingOpen_ = false;
};

// A macro and not a function, because GTEST_SKIP returns from the function it is written in. In a
// helper it would leave only the helper and the test would go on.
#define SKIP_IF_CLIENT_LIBRARY_OPENED()                                                    \
  if (gClientLibraryOpened) {                                                              \
    GTEST_SKIP() << "the client library was opened earlier in this process; run this test" \
                    " in a process of its own (as CTest does)";                            \
  }

// Declared first so that a run of the whole binary, too, reaches it before any open.
TEST_F(LifecycleTest, AfterAFailedOpenTheNextSetupOpensTheLibraryAgain) {
  SKIP_IF_CLIENT_LIBRARY_OPENED();
  jobject first = newBareManager();
  failClientLibraryOpen(true);
  EXPECT_EQ(std::string(kTouchException) + "Client library could not be loaded",
            callSetup(first, newWeakRef(first)));
  // The spy counts attempts, failed ones included. There is no reset between the two setups, so
  // the count reaches 2 below: one refused open and one that succeeds.
  EXPECT_EQ(1, dl_spy::clientLibraryOpens());
  EXPECT_EQ(0, dl_spy::factoryLookups());

  failClientLibraryOpen(false);
  jobject second = newBareManager();
  EXPECT_EQ("", callSetup(second, newWeakRef(second)));
  EXPECT_EQ(2, dl_spy::clientLibraryOpens());
  EXPECT_EQ(1, dl_spy::factoryLookups());
  EXPECT_EQ(1u, zsim_live_clients());

  // The first object still has the context of its failed setup, so it too needs a release,
  // although it never got a client.
  EXPECT_EQ("", callRelease(first));
  EXPECT_EQ("", callRelease(second));
  EXPECT_EQ(0u, zsim_live_clients());
}

TEST_F(LifecycleTest, ASecondManagerReusesTheLoaderAndGetsAClientOfItsOwn) {
  // Only a process in which no setup ran yet shows the first setup's open and look-up.
  const bool loaderEmpty = !gSetupRan;
  jobject first = newBareManager();
  ASSERT_EQ("", callSetup(first, newWeakRef(first)));
  // If an earlier test in the process filled the loader, this setup opens nothing and the counts
  // would be 0, so they are checked only when the loader was empty at the start.
  if (loaderEmpty) {
    EXPECT_EQ(1, dl_spy::clientLibraryOpens());
    EXPECT_EQ(1, dl_spy::factoryLookups());
  }
  // Read before the reset below, which discards the record of this creation.
  const void* firstClient = lastCreatedClient();

  // With the counters back at zero, the zeros expected below speak for the second setup alone.
  dl_spy::reset();
  zsim_reset();
  jobject second = newBareManager();
  ASSERT_EQ("", callSetup(second, newWeakRef(second)));
  EXPECT_EQ(0, dl_spy::clientLibraryOpens());
  EXPECT_EQ(0, dl_spy::factoryLookups());

  const std::vector<zsim_call> calls = simCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(ZSIM_OP_CREATE_INSTANCE, calls[0].op);
  // The factory is given the context's address as its cookie, the same value that the Java field
  // mNativeContext holds.
  EXPECT_EQ(reinterpret_cast<void*>(handleOf(second)), calls[0].cookie);
  EXPECT_NE(nullptr, calls[0].client);
  // The first client is still alive, so its address cannot have been reused: different addresses
  // do prove different clients.
  EXPECT_NE(firstClient, calls[0].client);
  EXPECT_NE(handleOf(first), handleOf(second));
  EXPECT_EQ(firstClient, contextAt(handleOf(first))->mTchMgrClient.get());
  EXPECT_EQ(calls[0].client, contextAt(handleOf(second))->mTchMgrClient.get());
  // Both clients are counted although zsim_reset() ran after the first was made: the reset clears
  // the record of calls, not the clients that are alive.
  EXPECT_EQ(2u, zsim_live_clients());

  EXPECT_EQ("", callRelease(first));
  EXPECT_EQ("", callRelease(second));
  EXPECT_EQ(0u, zsim_live_clients());
}

TEST_F(LifecycleTest, SetupAttachesAContextWithAStartedClient) {
  jobject manager = newBareManager();
  jobject weak = newWeakRef(manager);
  // Taken after the weak-reference object was made, so the difference found later comes from the
  // setup itself.
  const size_t globalsBefore = jni_refs::globalRefs(env_);

  EXPECT_EQ("", callSetup(manager, weak));

  const std::vector<zsim_call> calls = simCalls();
  // Has to be an ASSERT: calls[0] and calls[1] are read below and exist only if both operations
  // were recorded.
  ASSERT_EQ((std::vector<zsim_op>{ZSIM_OP_CREATE_INSTANCE, ZSIM_OP_INIT}), simOps());
  const void* client = calls[0].client;
  ASSERT_NE(nullptr, client);
  EXPECT_EQ(client, calls[1].client);
  EXPECT_EQ((std::vector<Line>{kSetupCalled, kConstructor, kAfterCreate, afterInit(client)}),
            loggedLines());

  const jlong handle = handleOf(manager);
  ASSERT_NE(0, handle);
  EXPECT_EQ(reinterpret_cast<void*>(handle), calls[0].cookie);
  orvaLume::JNITouchManagerContext* context = contextAt(handle);
  // One strong reference, the one that stands behind the handle in the Java field. A setup that
  // kept another would leave the context alive after release.
  EXPECT_EQ(1, context->getStrongCount());
  EXPECT_EQ(client, context->mTchMgrClient.get());
  EXPECT_TRUE(env_->IsSameObject(weak, context->mTouchObjWeak));
  EXPECT_TRUE(env_->IsSameObject(managerClass_, context->mTouchClass));
  // The two new global references are mTouchObjWeak and mTouchClass of the context. The release
  // has to delete both, which the tests check by coming back to the count from before.
  EXPECT_EQ(globalsBefore + 2, jni_refs::globalRefs(env_));
  EXPECT_EQ(1u, zsim_live_clients());

  EXPECT_EQ("", callRelease(manager));
}

TEST_F(LifecycleTest, ReleaseStopsTheClientOnceAndDestroysTheContext) {
  jobject manager = newBareManager();
  const size_t globalsBefore = jni_refs::globalRefs(env_);
  ASSERT_EQ("", callSetup(manager, newWeakRef(manager)));
  const void* client = lastCreatedClient();
  // Drops the create and init calls of the setup, so that the whole remaining record can be
  // compared with a single deinit.
  zsim_reset();
  test_log::clear();

  EXPECT_EQ("", callRelease(manager));

  EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_DEINIT}, simOps());
  EXPECT_EQ(1u, callsOf(ZSIM_OP_DEINIT, client));
  EXPECT_EQ(std::vector<Line>{kReleaseCalled} + destructorLines(true), loggedLines());
  EXPECT_EQ(0u, zsim_live_clients());
  // The field must go back to zero with the context, or a later native call would use the handle
  // of a destroyed object.
  EXPECT_EQ(0, handleOf(manager));
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));
}

TEST_F(LifecycleTest, ReleaseWithoutAContextOnlyLogs) {
  jobject neverSetUp = newBareManager();
  jobject released = newBareManager();
  ASSERT_EQ("", callSetup(released, newWeakRef(released)));
  ASSERT_EQ("", callRelease(released));

  // Both objects have a zero handle, one because no setup ran and one because release cleared it.
  // The native must treat them alike: three log lines, no exception and no call to the client.
  for (jobject manager : {neverSetUp, released}) {
    SCOPED_TRACE(manager == released ? "released before" : "never set up");
    zsim_reset();
    test_log::clear();
    EXPECT_EQ("", callRelease(manager));
    EXPECT_EQ((std::vector<Line>{kReleaseCalled, kNoContext, kAlreadyCleanedUp}), loggedLines());
    EXPECT_EQ(0u, zsim_call_count());
    EXPECT_EQ(0, handleOf(manager));
  }
  EXPECT_EQ(0u, zsim_live_clients());
}

TEST_F(LifecycleTest, SecondSetupIsRefusedAndLeavesTheContextAlone) {
  jobject manager = newBareManager();
  ASSERT_EQ("", callSetup(manager, newWeakRef(manager)));
  const jlong handle = handleOf(manager);
  const void* client = lastCreatedClient();
  // Measured with the first context in place. A refused setup that made its global references
  // before noticing the existing context, and did not delete them, would show as a higher count.
  const size_t globalsBefore = jni_refs::globalRefs(env_);
  zsim_reset();
  test_log::clear();

  EXPECT_EQ(std::string(kTouchException) + "TouchManager is already set up",
            callSetup(manager, newWeakRef(manager)));

  EXPECT_EQ((std::vector<Line>{kSetupCalled,
                               error("setup was called, but the object already has a context")}),
            loggedLines());
  EXPECT_EQ(0u, zsim_call_count());
  EXPECT_EQ(handle, handleOf(manager));
  EXPECT_EQ(1, contextAt(handle)->getStrongCount());
  EXPECT_EQ(client, contextAt(handle)->mTchMgrClient.get());
  EXPECT_EQ(1u, zsim_live_clients());
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));

  EXPECT_EQ("", callRelease(manager));
  // The record was emptied after the first setup, so this also shows that the original client is
  // still the one stopped, and only once.
  EXPECT_EQ(1u, callsOf(ZSIM_OP_DEINIT, client));
  EXPECT_EQ(0u, zsim_live_clients());
}

TEST_F(LifecycleTest, TheWeakReferenceObjectIsHeldUntilRelease) {
  jclass collectabilityClass = env_->FindClass("com/brevinor/vyr/orvalume/testing/Collectability");
  ASSERT_NE(nullptr, collectabilityClass);
  jmethodID awaitCollected = env_->GetMethodID(collectabilityClass, "awaitCollected", "(J)Z");
  jobject manager = newBareManager();

  // The weak-reference object's only strong holder is then the context.
  env_->PushLocalFrame(16);
  jobject weak = newWeakRef(manager);
  // The native turns its local reference into a global one that the context holds; the local one
  // vanishes with the frame below.
  ASSERT_EQ("", callSetup(manager, weak));
  jobject watcher = env_->NewObject(
      collectabilityClass,
      env_->GetMethodID(collectabilityClass, "<init>", "(Ljava/lang/Object;)V"), weak);
  ASSERT_EQ("", takeException(env_));
  // Frees every local reference made since the push, the one to the weak-reference object
  // included, and carries the watcher over into the outer frame. A local reference left here would
  // keep the object alive after the release and fail the last wait.
  watcher = env_->PopLocalFrame(watcher);

  // The object is expected to survive, so a short wait of 300 ms will do; the wait after release
  // allows 10 s, because the collector decides when the object goes.
  EXPECT_FALSE(env_->CallBooleanMethod(watcher, awaitCollected, jlong{300}));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ("", callRelease(manager));
  EXPECT_TRUE(env_->CallBooleanMethod(watcher, awaitCollected, jlong{10000}));
  EXPECT_EQ("", takeException(env_));
}

// One way for a setup to fail; the failure is scripted into the client library or loader.
struct SetupFailure {
  // The values name the step that fails. The two factory faults differ in that one returns an
  // error status, while the other reports success and hands over nothing.
  enum Fault { kFactoryStatus, kNoClientDelivered, kInitStatus, kOpenFails };
  const char* name;
  Fault fault;
  int32_t status;  // of the factory or of init
  // Only the lines that follow the setup and constructor lines; setupLines() puts those two in
  // front.
  std::vector<Line> linesAfterConstructor;
  const char* message;
  // Only a failed init leaves a client: kept in the context and stopped by the release.
  bool clientCreated() const { return fault == kInitStatus; }
};

// Found by GoogleTest through argument-dependent look-up, so a failing case is printed by its name
// rather than as raw bytes.
void PrintTo(const SetupFailure& failure, std::ostream* out) { *out << failure.name; }

// Shared by all three factory cases: the exception does not tell an error status from a missing
// client, only the log does.
constexpr char kNoInstance[] = "Could not create TouchManagerClient instance";
// clang-format off
const SetupFailure kSetupFailures[] = {
    {"FactoryReturnsMinus22", SetupFailure::kFactoryStatus, -22,
     {refusal("create(): status -22 is set for every call"),
      error("VYROrvaLumeTouchManagerClientCreateInstance() returned -22")}, kNoInstance},
    {"FactoryReturns1", SetupFailure::kFactoryStatus, 1,
     {refusal("create(): status 1 is set for every call"),
      error("VYROrvaLumeTouchManagerClientCreateInstance() returned 1")}, kNoInstance},
    {"FactoryDeliversNoClient", SetupFailure::kNoClientDelivered, 0,
     {refusal("create(): the factory is set to deliver no client"),
      error("VYROrvaLumeTouchManagerClientCreateInstance() delivered no client")}, kNoInstance},
    {"InitReturns5", SetupFailure::kInitStatus, 5,
     {kAfterCreate, refusal("init(): status 5 is set for every call"),
      error("Client::Init returned 5")}, "TouchManagerClient->init failed"},
    {"InitReturnsMinus1", SetupFailure::kInitStatus, -1,
     {kAfterCreate, refusal("init(): status -1 is set for every call"),
      error("Client::Init returned -1")}, "TouchManagerClient->init failed"},
    {"ClientLibraryDoesNotOpen", SetupFailure::kOpenFails, 0,
     {error("Failed to load libzuntclient.so")}, "Client library could not be loaded"},
};
// clang-format on

class SetupFailureTest : public LifecycleTest, public ::testing::WithParamInterface<SetupFailure> {
 protected:
  void SetUp() override {
    // Comes first because the base SetUp resets the simulated client and the spy, which would undo
    // a fault scripted earlier.
    LifecycleTest::SetUp();
    switch (GetParam().fault) {
      case SetupFailure::kFactoryStatus:
        zsim_set_status(ZSIM_OP_CREATE_INSTANCE, GetParam().status);
        break;
      case SetupFailure::kNoClientDelivered:
        zsim_set_factory_delivers_client(false);
        break;
      case SetupFailure::kInitStatus:
        zsim_set_status(ZSIM_OP_INIT, GetParam().status);
        break;
      case SetupFailure::kOpenFails:
        // Skipping inside SetUp also keeps the test body from running, while TearDown still does.
        // The macro returns before the failure is scripted.
        SKIP_IF_CLIENT_LIBRARY_OPENED();
        failClientLibraryOpen(true);
        break;
    }
  }

  // For InitReturns5 this gives five lines: the setup and constructor lines, then the creation,
  // the refusal and the returned status.
  std::vector<Line> setupLines() const {
    return std::vector<Line>{kSetupCalled, kConstructor} + GetParam().linesAfterConstructor;
  }
};

// Calling the native directly shows the state between a failed setup and its release, which the
// public constructor hides. The context stays attached with its two global references, and the
// release must work for it whether or not a client exists.
TEST_P(SetupFailureTest, LeavesTheContextAttachedUntilRelease) {
  const SetupFailure& failure = GetParam();
  jobject manager = newBareManager();
  jobject weak = newWeakRef(manager);
  const size_t globalsBefore = jni_refs::globalRefs(env_);

  EXPECT_EQ(std::string(kTouchException) + failure.message, callSetup(manager, weak));

  EXPECT_EQ(setupLines(), loggedLines());
  const jlong handle = handleOf(manager);
  ASSERT_NE(0, handle);
  orvaLume::JNITouchManagerContext* context = contextAt(handle);
  EXPECT_EQ(1, context->getStrongCount());
  EXPECT_TRUE(env_->IsSameObject(weak, context->mTouchObjWeak));
  EXPECT_EQ(globalsBefore + 2, jni_refs::globalRefs(env_));
  const void* client = lastCreatedClient();
  EXPECT_EQ(failure.clientCreated(), client != nullptr);
  // Covers both outcomes: the created client is kept after a failed init, and both sides are null
  // when there is none.
  EXPECT_EQ(client, context->mTchMgrClient.get());
  EXPECT_EQ(failure.clientCreated() ? 1u : 0u, zsim_live_clients());
  // Without the library there is no factory to call, so not even an attempt to create a client may
  // be on record.
  if (failure.fault == SetupFailure::kOpenFails) {
    EXPECT_EQ(0u, zsim_call_count());
  }

  test_log::clear();
  EXPECT_EQ("", callRelease(manager));
  EXPECT_EQ(std::vector<Line>{kReleaseCalled} + destructorLines(failure.clientCreated()),
            loggedLines());
  // The record still reaches back to the setup, so a deinit made too early, by the failing setup
  // itself, would be counted here as well.
  EXPECT_EQ(failure.clientCreated() ? 1u : 0u, callsOf(ZSIM_OP_DEINIT, client));
  EXPECT_EQ(0u, zsim_live_clients());
  EXPECT_EQ(0, handleOf(manager));
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));
}

TEST_P(SetupFailureTest, PublicConstructorThrowsAndLeavesNothingBehind) {
  const SetupFailure& failure = GetParam();
  const size_t globalsBefore = jni_refs::globalRefs(env_);

  std::string thrown;
  EXPECT_EQ(nullptr, construct(&thrown));
  EXPECT_EQ(std::string(kTouchException) + failure.message, thrown);

  // The release lines follow those of the failed setup although the test called no release: the
  // constructor ran it before the exception reached the caller.
  EXPECT_EQ(
      setupLines() + std::vector<Line>{kReleaseCalled} + destructorLines(failure.clientCreated()),
      loggedLines());
  EXPECT_EQ(failure.clientCreated() ? 1u : 0u, callsOf(ZSIM_OP_DEINIT, lastCreatedClient()));
  EXPECT_EQ(0u, zsim_live_clients());
  EXPECT_EQ(globalsBefore, jni_refs::globalRefs(env_));
}

// The name becomes the end of the test's name, as in
// LeavesTheContextAttachedUntilRelease/InitReturns5, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(EachStep, SetupFailureTest, ::testing::ValuesIn(kSetupFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, AfterJavaReleaseOperationsThrowAndReleaseIsHarmless) {
  std::string thrown;
  jobject manager = construct(&thrown);
  ASSERT_EQ("", thrown);
  ASSERT_NE(nullptr, manager);
  const void* client = lastCreatedClient();
  ASSERT_NE(nullptr, client);

  env_->CallVoidMethod(manager, javaRelease_);
  EXPECT_EQ("", takeException(env_));
  EXPECT_EQ(1u, callsOf(ZSIM_OP_DEINIT, client));
  EXPECT_EQ(0u, zsim_live_clients());
  EXPECT_EQ(0, handleOf(manager));

  // From here on the record must stay empty: an operation on a released object has to throw before
  // it reaches the client.
  zsim_reset();
  jclass rectClass = env_->FindClass("android/graphics/Rect");
  jobject rect =
      env_->NewObject(rectClass, env_->GetMethodID(rectClass, "<init>", "(IIII)V"), 1, 2, 3, 4);
  ASSERT_EQ("", takeException(env_));
  // The arguments are jvalue arrays because the A forms of the JNI calls accept them, which lets
  // one loop call methods of different signatures.
  jvalue featureId[1];
  featureId[0].i = 1;
  jvalue region[2];
  region[0].l = rect;
  region[1].z = JNI_TRUE;
  struct Operation {
    const char* name;
    const char* signature;
    // Selects the call by return type. It must agree with the signature, Z for true and V for
    // false, since JNI requires the matching Call function.
    bool answers;
    const jvalue* args;
  };
  const Operation operations[] = {
      {"isSupported", "(I)Z", true, featureId},
      {"isEnabled", "(I)Z", true, featureId},
      {"enable", "(I)V", false, featureId},
      {"disable", "(I)V", false, featureId},
      {"configureVmRegion", "(Landroid/graphics/Rect;Z)V", false, region},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    jmethodID method = env_->GetMethodID(managerClass_, operation.name, operation.signature);
    ASSERT_NE(nullptr, method);
    if (operation.answers) {
      env_->CallBooleanMethodA(manager, method, operation.args);
    } else {
      env_->CallVoidMethodA(manager, method, operation.args);
    }
    // Taking the exception also clears it, so that the next round can look up its method.
    EXPECT_EQ(std::string(kTouchException) + "context has been cleaned up", takeException(env_));
  }
  EXPECT_EQ(0u, zsim_call_count());

  test_log::clear();
  // A second Java release still reaches the native, which logs the missing context and returns
  // without throwing.
  env_->CallVoidMethod(manager, javaRelease_);
  EXPECT_EQ("", takeException(env_));
  EXPECT_EQ((std::vector<Line>{kReleaseCalled, kNoContext, kAlreadyCleanedUp}), loggedLines());
  EXPECT_EQ(0u, zsim_call_count());
}

TEST_F(LifecycleTest, ReleaseWaitsForOperationsUnderWayOnOtherThreads) {
  jclass raceClass = env_->FindClass("com/brevinor/vyr/orvalume/testing/LifecycleRace");
  ASSERT_NE(nullptr, raceClass);
  jmethodID queryWhileReleasing =
      env_->GetStaticMethodID(raceClass, "queryWhileReleasing",
                              "(Lcom/brevinor/vyr/orvalume/TouchManager;IJJ)[Ljava/lang/String;");
  ASSERT_NE(nullptr, queryWhileReleasing);

  // A few threads, and more threads than a machine has processors, so that some share
  // whatever per-thread state the guard keeps.
  for (const jint threads : {4, 48}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::string thrown;
    jobject manager = construct(&thrown);
    ASSERT_EQ("", thrown);
    const void* client = lastCreatedClient();
    // Removes the create and init calls, so the record holds just the queries and the deinit of
    // this round.
    zsim_reset();

    // The two time limits are written as jlong because a variadic call converts nothing: a plain
    // int would not match the J in the signature.
    auto outcomes = static_cast<jobjectArray>(env_->CallStaticObjectMethod(
        raceClass, queryWhileReleasing, manager, threads, jlong{20000}, jlong{20000}));
    ASSERT_EQ("", takeException(env_));
    ASSERT_EQ(threads, env_->GetArrayLength(outcomes));
    for (jint i = 0; i < threads; ++i) {
      auto outcome = static_cast<jstring>(env_->GetObjectArrayElement(outcomes, i));
      EXPECT_EQ("context has been cleaned up", stringOf(outcome)) << "thread " << i;
      // Deleted in each round, so that 48 outcomes do not pile up as local references.
      env_->DeleteLocalRef(outcome);
    }

    // Calls under way when release began finished before deinit; none reached the client
    // after it.
    const std::vector<zsim_call> calls = simCalls();
    // Stops here on an empty record, since back() of an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(ZSIM_OP_DEINIT, calls.back().op);
    EXPECT_EQ(1u, callsOf(ZSIM_OP_DEINIT, client));
    // Guards against an empty success: if no query had reached the client, the order checked above
    // would say nothing about waiting.
    EXPECT_GT(callsOf(ZSIM_OP_IS_SUPPORTED, client), 0u);
    EXPECT_EQ(0u, zsim_live_clients());
    if (HasFailure()) break;  // the next round would wait as long again
  }
}

// A call and a release on Java threads of their own, with the simulated client holding one
// of them in place, so that each order of the two can be seen.
class ReleaseRaceTest : public LifecycleTest {
 protected:
  static constexpr jlong kTimeoutMillis = 20000;  // only a failing test waits this long

  void SetUp() override {
    LifecycleTest::SetUp();
    if (HasFatalFailure()) return;
    callClass_ = env_->FindClass("com/brevinor/vyr/orvalume/testing/BackgroundCall");
    ASSERT_NE(nullptr, callClass_);
    awaitParked_ = env_->GetMethodID(callClass_, "awaitParked", "(J)Z");
    outcome_ = env_->GetMethodID(callClass_, "outcome", "()Ljava/lang/String;");
    await_ = env_->GetMethodID(callClass_, "await", "(J)Ljava/lang/String;");
    ASSERT_TRUE(awaitParked_ && outcome_ && await_);
    std::string thrown;
    manager_ = construct(&thrown);
    ASSERT_EQ("", thrown);
    // The tests compare the entire record, so the constructor's create and init calls must not be
    // in it.
    zsim_reset();
  }

  void TearDown() override {
    zsim_reset();  // lets go of anything a failed test left held
    LifecycleTest::TearDown();
  }

  // Starts BackgroundCall.<operation>(manager): "isSupported" or "release".
  jobject start(const char* operation) {
    jmethodID starter = env_->GetStaticMethodID(
        callClass_, operation,
        "(Lcom/brevinor/vyr/orvalume/TouchManager;)Lcom/brevinor/vyr/orvalume/testing/"
        "BackgroundCall;");
    // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_NE(nullptr, starter);
    jobject call = env_->CallStaticObjectMethod(callClass_, starter, manager_);
    EXPECT_EQ("", takeException(env_));
    return call;
  }

  // Whether the call's thread parks; false once it has ended without.
  bool parked(jobject call) {
    const bool reached = env_->CallBooleanMethod(call, awaitParked_, kTimeoutMillis);
    // The exception is taken first, whatever the answer was, so none stays pending. A call that
    // threw counts as not parked.
    return takeException(env_).empty() && reached;
  }

  // Asks without waiting: a null outcome means that the call has not ended yet.
  bool running(jobject call) {
    jobject outcome = env_->CallObjectMethod(call, outcome_);
    EXPECT_EQ("", takeException(env_));
    return outcome == nullptr;
  }

  std::string outcomeOf(jobject call) {
    auto outcome = static_cast<jstring>(env_->CallObjectMethod(call, await_, kTimeoutMillis));
    EXPECT_EQ("", takeException(env_));
    return stringOf(outcome);
  }

  // Waits until the simulated client holds a call of op.
  static bool held(zsim_op op) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMillis);
    // Polls every millisecond, since the call arrives on another thread. After the time limit it
    // gives up with false, so the test fails instead of hanging.
    while (zsim_blocked_calls(op) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  jclass callClass_ = nullptr;
  jmethodID awaitParked_ = nullptr;
  jmethodID outcome_ = nullptr;
  jmethodID await_ = nullptr;
  jobject manager_ = nullptr;
};

TEST_F(ReleaseRaceTest, ReleaseWaitsForACallInsideTheClient) {
  // Set before the call starts, or the call could pass through the client before anything holds
  // it.
  zsim_block(ZSIM_OP_IS_SUPPORTED);
  jobject call = start("isSupported");
  // Release may start only when the call is known to be inside the client; otherwise release could
  // win and the call would throw instead.
  ASSERT_TRUE(held(ZSIM_OP_IS_SUPPORTED));

  jobject release = start("release");
  // Nothing else in release parks but its wait for calls under way; one that does not wait
  // ends instead.
  ASSERT_TRUE(parked(release)) << "release returned while a call was inside the client";
  // Release is parked and deinit is not on record, so the wait comes before the client is stopped,
  // not after.
  EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_IS_SUPPORTED}, simOps());

  zsim_unblock(ZSIM_OP_IS_SUPPORTED);
  EXPECT_EQ("returned false", outcomeOf(call));
  EXPECT_EQ("returned", outcomeOf(release))
      << "release still waited " << kTimeoutMillis / 1000
      << " s after the call had left the client: nothing woke it";
  EXPECT_EQ((std::vector<zsim_op>{ZSIM_OP_IS_SUPPORTED, ZSIM_OP_DEINIT}), simOps());
  EXPECT_EQ(0u, zsim_live_clients());
}

TEST_F(ReleaseRaceTest, ACallThatStartsDuringReleaseNeverReachesTheClientAndThrows) {
  zsim_block(ZSIM_OP_DEINIT);  // release stops inside, with the context still attached
  jobject release = start("release");
  ASSERT_TRUE(held(ZSIM_OP_DEINIT));

  // It throws at once, while release is still inside the client: it may be the listener
  // that release waits for.
  jobject call = start("isSupported");
  // Deinit is still blocked at this point, so an outcome at all proves that the call did not wait
  // for release.
  EXPECT_EQ("context has been cleaned up", outcomeOf(call));
  EXPECT_TRUE(running(release));
  EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_DEINIT}, simOps());

  zsim_unblock(ZSIM_OP_DEINIT);
  EXPECT_EQ("returned", outcomeOf(release));
  // The record still has no isSupported call, so the late call was turned away before the client
  // and not just answered with an exception.
  EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_DEINIT}, simOps());
  EXPECT_EQ(0u, zsim_live_clients());
}

// A leak of one context with its client per cycle costs at least the context and the
// reference-count records of both, well over this.
constexpr size_t kLeakBudgetPerCycle = sizeof(orvaLume::JNITouchManagerContext) / 4;

TEST_F(LifecycleTest, ManyCyclesLeaveReferencesAndMemoryWhereTheyWere) {
  constexpr int kCycles = 10000;
  jobject manager = newBareManager();
  jobject weak = newWeakRef(manager);
  // Returns false at the first exception and leaves it pending, so that the assertion at the end
  // can show it. One object serves all cycles: each release clears its handle, so the next setup
  // is not refused.
  auto cycles = [&](int count) {
    noteSetup();
    for (int i = 0; i < count; ++i) {
      env_->CallVoidMethod(manager, setup_, weak);
      if (env_->ExceptionCheck()) return false;
      env_->CallVoidMethod(manager, release_);
      if (env_->ExceptionCheck()) return false;
    }
    return true;
  };

  // Lines captured over tens of thousands of cycles would take memory of their own and could pass
  // for a leak.
  test_log::setPaused(true);
  bool ran = cycles(1);
  // The first batch brings every cache and the simulated client's call record to its size.
  ran = ran && cycles(kCycles);
  zsim_reset();
  // Threads that earlier tests of this process started may still be ending, allocating and
  // holding VM references meanwhile. A leak shows in every batch, their noise does not: one
  // batch that comes out even is enough.
  constexpr int kMeasuredBatches = 3;
  bool even = false;
  std::ostringstream last;
  for (int batch = 0; ran && !even && batch < kMeasuredBatches; ++batch) {
    const size_t globalsBefore = jni_refs::globalRefs(env_);
    // The heap is read last before the cycles and first after them, so whatever counting the
    // references allocates stays outside the measured span.
    const size_t heapBefore = mallinfo2().uordblks;
    ran = cycles(kCycles);
    const size_t heapAfter = mallinfo2().uordblks;
    zsim_reset();
    const size_t globalsAfter = jni_refs::globalRefs(env_);
    // The subtraction is unsigned and wraps when the heap has shrunk; the cast makes it negative
    // again. From 900 to 800 bytes gives -100, which passes as no growth.
    const auto growth = static_cast<ptrdiff_t>(heapAfter - heapBefore);
    // References must match exactly, while the heap may grow a little. If a context took 64 bytes,
    // the budget would be 16 per cycle or 160000 per batch, and leaking each context would cost at
    // least 640000.
    even = globalsAfter == globalsBefore &&
           growth < static_cast<ptrdiff_t>(kCycles * kLeakBudgetPerCycle);
    last.str("");
    last << "global references " << globalsBefore << " -> " << globalsAfter << ", heap "
         << heapBefore << " -> " << heapAfter << " bytes";
  }
  // Capture is resumed before the assertions, because a failing ASSERT leaves the function and
  // would keep it paused for later tests.
  test_log::setPaused(false);

  ASSERT_TRUE(ran) << takeException(env_);
  EXPECT_TRUE(even) << "last batch: " << last.str();
  EXPECT_EQ(0u, zsim_live_clients());
  EXPECT_EQ(0, handleOf(manager));
}

}  // namespace
