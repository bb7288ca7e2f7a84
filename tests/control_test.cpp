// The query and command natives in a real VM, against the simulated client: forwarding of
// arguments, status to exception, answers, and the paths without a context or a client.
#include <zuntsim/operations.h>

#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "test_vm.h"

namespace {

using test_log::Line;
using testing_vm::LocalFrame;
using testing_vm::takeException;

// Priority expected in the first field of a captured log line; bridge lines are compared whole, as
// priority, tag and text.
constexpr int kError = 6;
constexpr char kTag[] = "TouchManager-JNI";
// takeException gives the class name, a colon, a space and the message, so a test appends just the
// message: for isEnabled with status 1 the whole text ends in "TouchException:
// TouchManagerClient->isEnabled failed".
constexpr char kTouchException[] = "com.brevinor.vyr.orvalume.TouchException: ";
// The public configureVmRegion and its native share this signature, which lets invoke look up
// either name with the same string.
constexpr char kRegionSignature[] = "(Landroid/graphics/Rect;Z)V";

// Decides the JNI signature and the Call...Method variant in invoke. The two must agree on the
// return type, so a new kind needs a case in both signatureOf and invoke.
enum class Kind { kQuery, kCommand, kRegion };

// One row of the parameterised tests. It ties the Java names to the operation the simulated client
// should record and to the message expected on failure, so a test body needs no branch per method.
struct ControlMethod {
  const char* name;        // the public Java method
  const char* nativeName;  // the private native behind it
  Kind kind;
  zsim_op op;
  const char* failure;  // the message raised when the client fails
};

// GoogleTest finds this overload by argument-dependent lookup and prints the method's name in
// failure messages; without it, it would dump the struct's bytes.
void PrintTo(const ControlMethod& m, std::ostream* out) { *out << m.name; }

const ControlMethod kIsSupported{"isSupported", "native_isSupported", Kind::kQuery,
                                 ZSIM_OP_IS_SUPPORTED, "TouchManagerClient->isSupported failed"};
const ControlMethod kIsEnabled{"isEnabled", "native_isEnabled", Kind::kQuery, ZSIM_OP_IS_ENABLED,
                               "TouchManagerClient->isEnabled failed"};
const ControlMethod kEnable{"enable", "native_enable", Kind::kCommand, ZSIM_OP_ENABLE,
                            "TouchManagerClient->enable failed"};
const ControlMethod kDisable{"disable", "native_disable", Kind::kCommand, ZSIM_OP_DISABLE,
                             "TouchManagerClient->disable failed"};
const ControlMethod kConfigure{"configureVmRegion", "native_configure_vm_region", Kind::kRegion,
                               ZSIM_OP_CONFIGURE_VM_REGION,
                               "TouchManagerClient->configure_vm_region failed"};

const auto kAllMethods = ::testing::Values(kIsSupported, kIsEnabled, kEnable, kDisable, kConfigure);
// Leaves out configureVmRegion, which takes a Rect and a flag in place of a feature id.
const auto kFeatureMethods = ::testing::Values(kIsSupported, kIsEnabled, kEnable, kDisable);
const auto kQueries = ::testing::Values(kIsSupported, kIsEnabled);

const char* signatureOf(Kind kind) {
  switch (kind) {
    case Kind::kQuery:
      return "(I)Z";
    case Kind::kCommand:
      return "(I)V";
    case Kind::kRegion:
      return kRegionSignature;
  }
  // Reached by no enumerator. With no default case in the switch, a compiler that checks enum
  // switches can point out a kind added without a signature.
  return nullptr;
}

// What the Java caller saw: the answer (queries only) and the exception, "" for none.
struct Outcome {
  // Stays false for commands and the region method, so the counting test can compare it for all
  // five methods alike.
  bool answer = false;
  std::string thrown;
};

// Reads the record from index first until zsim_get_call reports that there is no such entry. A
// test takes zsim_call_count() just before an action and passes it here, so that setup calls stay
// out: with 2 calls recorded before and 1 made since, callsFrom(2) holds one entry.
std::vector<zsim_call> callsFrom(size_t first) {
  std::vector<zsim_call> calls;
  zsim_call call{};
  for (size_t i = first; zsim_get_call(i, &call); ++i) calls.push_back(call);
  return calls;
}

// Every test runs in one local frame, and every TouchManager it makes is released at the
// end, whatever the test asserted.
class ControlTest : public testing_vm::VmTest {
 protected:
  // The base class comes first because the rest needs env_. The reset drops whatever an earlier
  // test scripted, and the frame opens before the first FindClass so that the class references
  // belong to it.
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    frame_.emplace(env_, 256);
    touchClass_ = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager");
    ASSERT_NE(nullptr, touchClass_);
    rectClass_ = env_->FindClass("android/graphics/Rect");
    ASSERT_NE(nullptr, rectClass_);
  }

  // The order matters: the managers are local references of frame_, so they are released while the
  // frame is still open, and the live clients are counted only after both lists have been worked
  // through.
  void TearDown() override {
    for (jobject manager : constructed_) {
      env_->CallVoidMethod(manager, env_->GetMethodID(touchClass_, "release", "()V"));
      EXPECT_EQ("", takeException(env_));
    }
    // These objects never ran their constructor and so lack the lock that the public release
    // needs; their native is called directly.
    for (jobject manager : setUpDirectly_) {
      env_->CallVoidMethod(manager, env_->GetMethodID(touchClass_, "native_release", "()V"));
      EXPECT_EQ("", takeException(env_));
    }
    EXPECT_EQ(0u, zsim_live_clients()) << "a client outlived its TouchManager";
    frame_.reset();
    VmTest::TearDown();
  }

  // A TouchManager made by its public constructor, with its client.
  jobject newManager() {
    // The exception is taken before anything else, since few JNI functions may be called while one
    // is pending. When the constructor threw, the caller gets null and nothing is listed for
    // release, so callers assert on the result before using it.
    jobject manager = env_->NewObject(touchClass_, env_->GetMethodID(touchClass_, "<init>", "()V"));
    const std::string thrown = takeException(env_);
    EXPECT_EQ("", thrown);
    if (!thrown.empty()) return nullptr;
    constructed_.push_back(manager);
    return manager;
  }

  // A TouchManager whose constructor never ran: no context, and no lock for the public
  // methods, so only its natives may be called.
  jobject bareManager() { return env_->AllocObject(touchClass_); }

  // native_setup on a bare object, whose failure is left as it is (no release follows);
  // returns what it raised.
  std::string setUpDirectly(jobject manager) {
    jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
    jobject weak = env_->NewObject(
        weakClass, env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), manager);
    EXPECT_EQ("", takeException(env_));
    env_->CallVoidMethod(
        manager, env_->GetMethodID(touchClass_, "native_setup", "(Ljava/lang/Object;)V"), weak);
    // Listed whether or not native_setup raised: a failed setup leaves its context attached to the
    // object, and TearDown has to release that too.
    setUpDirectly_.push_back(manager);
    return takeException(env_);
  }

  // Zero means that no context is attached; a failed native_setup leaves a nonzero value here.
  jlong nativeContextOf(jobject manager) {
    return env_->GetLongField(manager, env_->GetFieldID(touchClass_, "mNativeContext", "J"));
  }

  jobject newRect(jint left, jint top, jint right, jint bottom) {
    jobject rect = env_->NewObject(rectClass_, env_->GetMethodID(rectClass_, "<init>", "(IIII)V"),
                                   left, top, right, bottom);
    EXPECT_EQ("", takeException(env_));
    return rect;
  }

  // Returns the values in the order of newRect's arguments, so a test can compare them with the
  // numbers it passed in and would notice two swapped fields.
  std::vector<jint> fieldsOf(jobject rect) {
    std::vector<jint> values;
    for (const char* name : {"left", "top", "right", "bottom"}) {
      values.push_back(env_->GetIntField(rect, env_->GetFieldID(rectClass_, name, "I")));
    }
    return values;
  }

  // Calls the method through its public name, or its native directly; featureId goes to
  // the four feature methods, region and flag to the region method.
  Outcome invoke(jobject manager, const ControlMethod& method, bool direct, jint featureId,
                 jobject region = nullptr, bool flag = true) {
    // Arguments that do not fit the method's kind are ignored: the region method never sees
    // featureId, and the feature methods never see region or flag.
    jmethodID id = env_->GetMethodID(touchClass_, direct ? method.nativeName : method.name,
                                     signatureOf(method.kind));
    Outcome outcome;
    switch (method.kind) {
      case Kind::kQuery:
        // JNI leaves the returned value undefined when the call raised an exception, so a query's
        // answer means something only if thrown is empty.
        outcome.answer = env_->CallBooleanMethod(manager, id, featureId) != JNI_FALSE;
        break;
      case Kind::kCommand:
        env_->CallVoidMethod(manager, id, featureId);
        break;
      case Kind::kRegion:
        env_->CallVoidMethod(manager, id, region, flag ? JNI_TRUE : JNI_FALSE);
        break;
    }
    // Clears the exception as well as reading it, so that the caller can go straight on to its
    // next JNI call.
    outcome.thrown = takeException(env_);
    return outcome;
  }

  // The same with a plain region for the region method.
  Outcome invokeSimply(jobject manager, const ControlMethod& method, bool direct) {
    // The rectangle is made only where it is used; the feature methods get the id 7 and no region.
    jobject region = method.kind == Kind::kRegion ? newRect(1, 2, 3, 4) : nullptr;
    return invoke(manager, method, direct, 7, region);
  }

  jclass touchClass_ = nullptr;
  jclass rectClass_ = nullptr;

 private:
  // Optional because a LocalFrame needs env_, which is there only after the base class's SetUp,
  // and because TearDown must close it before the base class's TearDown runs.
  std::optional<LocalFrame> frame_;
  // Local references, valid only while frame_ is open.
  std::vector<jobject> constructed_;
  std::vector<jobject> setUpDirectly_;
};

// --- Status of the client ---------------------------------------------------------------

class StatusTest : public ControlTest,
                   public ::testing::WithParamInterface<std::tuple<ControlMethod, int32_t>> {};

// The queries' client answers true throughout, so that a failure cannot pass for the
// answer and a success shows the answer instead of the default.
TEST_P(StatusTest, ZeroReturnsQuietlyAndAnyOtherStatusRaisesTheMethodsMessage) {
  const auto& [method, status] = GetParam();
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  // The manager was created just above, so the latest client is its own; the recorded calls are
  // checked against this address.
  const void* client = zsim_latest_client();
  ASSERT_NE(nullptr, client);
  zsim_set_answer(method.op, true);
  zsim_set_status(method.op, status);
  jobject region = method.kind == Kind::kRegion ? newRect(1, 2, 3, 4) : nullptr;
  // Read after the constructor has run, so that the calls it made are not taken for the method's
  // own.
  const size_t first = zsim_call_count();
  test_log::clear();

  const Outcome outcome = invoke(manager, method, false, 7, region);

  if (status == 0) {
    EXPECT_EQ("", outcome.thrown);
    if (method.kind == Kind::kQuery) {
      EXPECT_TRUE(outcome.answer);
    }
  } else {
    // Status 1 and status -1 both end here: any nonzero status is a failure, not just a negative
    // one, and its value does not show in the message.
    EXPECT_EQ(kTouchException + std::string(method.failure), outcome.thrown);
  }
  // Neither the status nor the success is logged.
  EXPECT_EQ(std::vector<Line>{}, test_log::bridgeLines());
  const auto calls = callsFrom(first);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(method.op, calls[0].op);
  EXPECT_EQ(client, calls[0].client);

  // A failure leaves the client in place: the next call reaches it again.
  zsim_set_status(method.op, 0);
  EXPECT_EQ("", invoke(manager, method, false, 7, region).thrown);
  // Entry first is the failed call, so the second call is looked for from first + 1.
  const auto again = callsFrom(first + 1);
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(method.op, again[0].op);
  EXPECT_EQ(client, again[0].client);
}

// Five methods by three statuses make 15 cases.
INSTANTIATE_TEST_SUITE_P(EachMethod, StatusTest,
                         ::testing::Combine(kAllMethods, ::testing::Values(0, 1, -1)),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // minus sign is spelled out: isEnabled with -1 becomes
                           // "isEnabled_statusMinus1".
                           const int32_t status = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + "_status" +
                                  (status < 0 ? "Minus" : "") +
                                  std::to_string(status < 0 ? -status : status);
                         });

// --- Answers of the queries ---------------------------------------------------------------

class AnswerTest : public ControlTest, public ::testing::WithParamInterface<ControlMethod> {};

// A plain false must be told apart from a failure, which raises: here there is neither an
// exception nor a log line.
TEST_P(AnswerTest, FalseStoredOnSuccessIsReturnedWithoutLogLine) {
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  zsim_set_answer(GetParam().op, false);
  test_log::clear();
  const Outcome outcome = invoke(manager, GetParam(), false, 7);
  EXPECT_EQ("", outcome.thrown);
  EXPECT_FALSE(outcome.answer);
  EXPECT_EQ(std::vector<Line>{}, test_log::bridgeLines());
}

// A client that reports success without storing an answer gets false, the flag's start.
TEST_P(AnswerTest, SuccessWithoutAnAnswerReturnsFalse) {
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  // The operation still reports success but writes nothing to the flag it was given, so the result
  // shows what the flag held before the call.
  zsim_set_answer_stored(false);
  const Outcome outcome = invoke(manager, GetParam(), false, 7);
  EXPECT_EQ("", outcome.thrown);
  EXPECT_FALSE(outcome.answer);
}

INSTANTIATE_TEST_SUITE_P(EachQuery, AnswerTest, kQueries,
                         [](const auto& info) { return std::string(info.param.name); });

// --- Arguments reach the client unchanged -------------------------------------------------

class FeatureIdTest : public ControlTest, public ::testing::WithParamInterface<ControlMethod> {};

TEST_P(FeatureIdTest, ReachesTheClientUnchanged) {
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  // The loop takes in both ends of the int range and the values around zero, where a narrowing or
  // a sign change on the way would show.
  for (const jint featureId : {0, -1, 1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(featureId);
    // Taken anew for each id, so that callsFrom gives only this round's call and not those of
    // earlier rounds.
    const size_t first = zsim_call_count();
    EXPECT_EQ("", invoke(manager, GetParam(), false, featureId).thrown);
    const auto calls = callsFrom(first);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(GetParam().op, calls[0].op);
    EXPECT_EQ(featureId, calls[0].feature_id);
  }
}

INSTANTIATE_TEST_SUITE_P(EachFeatureMethod, FeatureIdTest, kFeatureMethods,
                         [](const auto& info) { return std::string(info.param.name); });

class RegionTest : public ControlTest, public ::testing::WithParamInterface<bool> {};

// An inverted rectangle shows that nothing is reordered, clipped or refused, and that no
// two values are swapped.
TEST_P(RegionTest, InvertedRegionAndFlagReachTheClientUnchangedAndTheRectIsUntouched) {
  const bool flag = GetParam();
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  jobject region = newRect(10, 20, 5, 1);
  const size_t first = zsim_call_count();
  test_log::clear();

  // The 0 stands in the feature id's place, which the region method does not use.
  EXPECT_EQ("", invoke(manager, kConfigure, false, 0, region, flag).thrown);

  EXPECT_EQ(std::vector<Line>{}, test_log::bridgeLines());
  const auto calls = callsFrom(first);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ZSIM_OP_CONFIGURE_VM_REGION, calls[0].op);
  EXPECT_EQ(10, calls[0].left);
  EXPECT_EQ(20, calls[0].top);
  EXPECT_EQ(5, calls[0].right);
  EXPECT_EQ(1, calls[0].bottom);
  EXPECT_EQ(flag, calls[0].flag);
  // Read back from the Java object after the call: the native may read the four fields but must
  // not write to them.
  EXPECT_EQ((std::vector<jint>{10, 20, 5, 1}), fieldsOf(region));
}

INSTANTIATE_TEST_SUITE_P(EachFlag, RegionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "flagTrue" : "flagFalse"; });

// --- Counting mode of the simulated client -----------------------------------------------

// Long runs count instead of recording: each method's calls are counted under its own
// operation, nothing is recorded, and the scripted statuses and answers still hold.
TEST_F(ControlTest, CountingModeCountsEachOperationAndStillAnswersAsScripted) {
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  zsim_set_answer(ZSIM_OP_IS_ENABLED, true);
  zsim_set_status(ZSIM_OP_DISABLE, 2);
  // Switched on after the manager exists, so its creation is recorded as usual; recordedBefore,
  // read next, must then stay the same through all the calls below.
  zsim_set_counting(true);
  const size_t recordedBefore = zsim_call_count();

  // Each method gets a different number of calls, so that one counted under another's operation
  // would upset the totals.
  const std::vector<std::pair<ControlMethod, int>> calls = {
      {kIsSupported, 1}, {kIsEnabled, 2}, {kEnable, 3}, {kDisable, 4}, {kConfigure, 5}};
  for (const auto& [method, times] : calls) {
    for (int i = 0; i < times; ++i) {
      const Outcome outcome = invokeSimply(manager, method, false);
      // Only isEnabled was given a true answer; isSupported is expected to return false, and the
      // other three have no answer at all.
      EXPECT_EQ(method.op == ZSIM_OP_IS_ENABLED, outcome.answer) << method.name;
      // disable fails on each of its four calls because of status 2, and those calls must be
      // counted all the same.
      EXPECT_EQ(method.op == ZSIM_OP_DISABLE ? kTouchException + std::string(method.failure) : "",
                outcome.thrown);
    }
  }
  // Counts from another thread are added in, also once that thread has ended.
  jmethodID isSupported = env_->GetMethodID(touchClass_, "isSupported", "(I)Z");
  // A local reference is valid only in the thread it was created in, so the other thread needs a
  // global one. The method ID can be shared as it is.
  jobject shared = env_->NewGlobalRef(manager);
  std::thread other([&] {
    JNIEnv* env = nullptr;
    testing_vm::vm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
    env->CallBooleanMethod(shared, isSupported, 1);
    EXPECT_EQ("", takeException(env));
    // A native thread that attached itself must detach before it ends.
    testing_vm::vm()->DetachCurrentThread();
  });
  // The thread must have ended before the global reference it uses is deleted and before the
  // counts are read.
  other.join();
  env_->DeleteGlobalRef(shared);

  EXPECT_EQ(recordedBefore, zsim_call_count());
  // One call from the loop and one from the other thread.
  EXPECT_EQ(2u, zsim_op_count(ZSIM_OP_IS_SUPPORTED));
  EXPECT_EQ(2u, zsim_op_count(ZSIM_OP_IS_ENABLED));
  EXPECT_EQ(3u, zsim_op_count(ZSIM_OP_ENABLE));
  EXPECT_EQ(4u, zsim_op_count(ZSIM_OP_DISABLE));
  EXPECT_EQ(5u, zsim_op_count(ZSIM_OP_CONFIGURE_VM_REGION));
  zsim_reset();
  EXPECT_EQ(0u, zsim_op_count(ZSIM_OP_CONFIGURE_VM_REGION));
  EXPECT_EQ(0u, zsim_op_count(ZSIM_OP_IS_SUPPORTED));
}

// --- Without a context --------------------------------------------------------------------

enum class NoContext { kNeverSetUp, kReleased };

// Runs the five methods against both ways of having no context, which makes 10 cases.
class NoContextTest : public ControlTest,
                      public ::testing::WithParamInterface<std::tuple<ControlMethod, NoContext>> {};

TEST_P(NoContextTest, LogsTwoLinesRaisesCleanedUpAndCallsNothing) {
  const auto& [method, how] = GetParam();
  jobject manager = nullptr;
  if (how == NoContext::kNeverSetUp) {
    manager = bareManager();
  } else {
    manager = newManager();
    ASSERT_NE(nullptr, manager);
    // TearDown releases this manager a second time, so release must also work on an object already
    // released.
    env_->CallVoidMethod(manager, env_->GetMethodID(touchClass_, "release", "()V"));
    ASSERT_EQ("", takeException(env_));
  }
  ASSERT_NE(nullptr, manager);
  // Taken after the release, so that the calls it made to the client are not counted against the
  // method.
  const size_t first = zsim_call_count();
  test_log::clear();

  // The object never set up has no lock for the public methods, so its natives are called
  // directly; the released one went through its constructor and takes the public route.
  const Outcome outcome = invokeSimply(manager, method, how == NoContext::kNeverSetUp);

  // The same message for all five methods, unlike a failure of the client, which raises the
  // method's own.
  EXPECT_EQ(kTouchException + std::string("context has been cleaned up"), outcome.thrown);
  EXPECT_EQ((std::vector<Line>{{kError, kTag, "Failed getting context!"},
                               {kError, kTag, "context is null"}}),
            test_log::bridgeLines());
  EXPECT_EQ(0u, callsFrom(first).size());
}

INSTANTIATE_TEST_SUITE_P(EachMethod, NoContextTest,
                         ::testing::Combine(kAllMethods, ::testing::Values(NoContext::kNeverSetUp,
                                                                           NoContext::kReleased)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == NoContext::kNeverSetUp
                                       ? "_neverSetUp"
                                       : "_afterRelease");
                         });

// --- A context without a client -----------------------------------------------------------

enum class NoClient { kFactoryDeliversNothing, kFactoryFails };

class NoClientTest : public ControlTest,
                     public ::testing::WithParamInterface<std::tuple<ControlMethod, NoClient>> {};

TEST_P(NoClientTest, LogsOneLineRaisesTheMethodsMessageAndCallsNothing) {
  const auto& [method, how] = GetParam();
  if (how == NoClient::kFactoryDeliversNothing) {
    // The two cases reach the same state by different routes: here the factory hands over no
    // client, while in the other case it reports the status -3.
    zsim_set_factory_delivers_client(false);
  } else {
    zsim_set_status(ZSIM_OP_CREATE_INSTANCE, -3);
  }
  // A constructor that throws gives the caller no object to go on with. Allocating the object
  // first and running native_setup on it keeps a reference to the one whose setup failed.
  jobject manager = bareManager();
  ASSERT_NE(nullptr, manager);
  ASSERT_EQ(kTouchException + std::string("Could not create TouchManagerClient instance"),
            setUpDirectly(manager));
  // Without an attached context the call below would take the no-context path and raise "context
  // has been cleaned up", and the case tested here would not be reached.
  ASSERT_NE(0, nativeContextOf(manager)) << "the failed setup should leave its context attached";
  ASSERT_EQ(0u, zsim_live_clients());
  // Leaves out whatever the failed setup recorded, so the check at the end covers only the
  // method's own call.
  const size_t first = zsim_call_count();
  test_log::clear();

  const Outcome outcome = invokeSimply(manager, method, true);

  // The caller sees the same exception as when a client returns a failing status; only the log
  // line tells the two apart.
  EXPECT_EQ(kTouchException + std::string(method.failure), outcome.thrown);
  EXPECT_EQ((std::vector<Line>{{kError, kTag, "context has no TouchManagerClient"}}),
            test_log::bridgeLines());
  EXPECT_EQ(0u, callsFrom(first).size());
}

INSTANTIATE_TEST_SUITE_P(EachMethod, NoClientTest,
                         ::testing::Combine(kAllMethods,
                                            ::testing::Values(NoClient::kFactoryDeliversNothing,
                                                              NoClient::kFactoryFails)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == NoClient::kFactoryDeliversNothing
                                       ? "_factoryDeliversNothing"
                                       : "_factoryFails");
                         });

// --- A null region ------------------------------------------------------------------------

// The region is checked before anything else: with or without a context, the caller gets
// a NullPointerException, and nothing is logged or called.
TEST_F(ControlTest, NullRegionRaisesNullPointerExceptionBeforeAnythingElse) {
  jobject manager = newManager();
  ASSERT_NE(nullptr, manager);
  struct Row {
    const char* what;
    jobject manager;
    bool direct;
  };
  // The second row decides the order of the checks: any other argument on an object without a
  // context would raise "context has been cleaned up", so a NullPointerException there shows that
  // the region is looked at first.
  for (const Row& row : {Row{"set up", manager, false}, Row{"never set up", bareManager(), true}}) {
    SCOPED_TRACE(row.what);
    const size_t first = zsim_call_count();
    test_log::clear();
    EXPECT_EQ("java.lang.NullPointerException: region must not be null",
              invoke(row.manager, kConfigure, row.direct, 0, nullptr, true).thrown);
    EXPECT_EQ(std::vector<Line>{}, test_log::bridgeLines());
    EXPECT_EQ(0u, callsFrom(first).size());
  }
}

}  // namespace
