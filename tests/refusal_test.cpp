// A simulated device that refuses, through the kit's SimulatedTouchDevice in a real VM: each
// operation refused once, every time and for one feature, on request and by its script, as
// the app sees it (the bridge's TouchException and log line, the state a failed setup
// leaves) and as the device says why (its own log line, and the reason the kit reads).
#include <jni.h>
#include <stdlib.h>
#include <zuntsim/operations.h>
#include <zuntsim/refusals.h>
#include <zuntsim/replay_observation.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "replay_support.h"
#include "test_vm.h"

namespace {

using test_log::Line;
using testing_vm::LocalFrame;
using testing_vm::takeException;

[[maybe_unused]] const bool kClassPath = testing_vm::addClassPath(TOUCHMGR_SIM_JAR);

constexpr char kDeviceClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice";
constexpr char kOperationClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Operation";
constexpr char kOperationType[] = "Lcom/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Operation;";
constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kTouchException[] = "com.brevinor.vyr.orvalume.TouchException: ";
constexpr char kBridgeTag[] = "TouchManager-JNI";
constexpr int kWarn = 5;
constexpr int kError = 6;
constexpr long kTimeoutMs = 60000;  // only a failing test waits this long

// Features 7 and 8 are supported, so that every call below succeeds unless refused; feature
// 1 carries one gesture.
constexpr char kScript[] =
    "feature 1 supported gestures\n"
    "feature 7 supported\n"
    "feature 8 supported\n"
    "gesture 5\n";
constexpr int kFeature = 7;
constexpr int kOtherFeature = 8;

struct Operation {
  const char* name;  // of SimulatedTouchDevice.Operation, and lower case in a script
  const char* call;  // as the device writes a call of it for kFeature and the region below
  const char* exception;
  const char* bridgeLine;  // the bridge's error line, before the status; null for none
  bool takesFeature;
  bool isSetup() const { return bridgeLine != nullptr; }
};

void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }

const Operation kOperations[] = {
    {"CREATE", "create()", "Could not create TouchManagerClient instance",
     "VYROrvaLumeTouchManagerClientCreateInstance() returned ", false},
    {"INIT", "init()", "TouchManagerClient->init failed", "Client::Init returned ", false},
    {"IS_SUPPORTED", "isSupported(7)", "TouchManagerClient->isSupported failed", nullptr, true},
    {"IS_ENABLED", "isEnabled(7)", "TouchManagerClient->isEnabled failed", nullptr, true},
    {"ENABLE", "enable(7)", "TouchManagerClient->enable failed", nullptr, true},
    {"DISABLE", "disable(7)", "TouchManagerClient->disable failed", nullptr, true},
    {"CONFIGURE_VM_REGION", "configure_vm_region(Rect(1, 2 - 30, 40), true)",
     "TouchManagerClient->configure_vm_region failed", nullptr, false},
};

std::string lowerCase(std::string word) {
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word;
}

std::string utf8Of(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xe0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3f)),
              static_cast<char>(0x80 | (c & 0x3f))};
    } else {
      out += {static_cast<char>(0xf0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3f)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
    }
  }
  return out;
}

class DeviceTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    frame_ = new LocalFrame(env_, 512);
    device_ = env_->FindClass(kDeviceClass);
    operationClass_ = env_->FindClass(kOperationClass);
    managerClass_ = env_->FindClass(kManagerClass);
    rectClass_ = env_->FindClass("android/graphics/Rect");
    ASSERT_EQ("", takeException(env_));
  }

  void TearDown() override {
    releaseAll();
    delete frame_;
    zsim_reset();
    VmTest::TearDown();
  }

  void releaseAll() {
    for (jobject manager : managers_) {
      env_->CallVoidMethod(manager, env_->GetMethodID(managerClass_, "release", "()V"));
      EXPECT_EQ("", takeException(env_));
    }
    managers_.clear();
  }

  // Calls a static void method of the device; the exception it raised, "" for none.
  template <typename... Args>
  std::string callDevice(const char* name, const std::string& signature, Args... args) {
    env_->CallStaticVoidMethod(device_, env_->GetStaticMethodID(device_, name, signature.c_str()),
                               args...);
    return takeException(env_);
  }

  jobject operation(const char* name) {
    jobject constant = env_->GetStaticObjectField(
        operationClass_, env_->GetStaticFieldID(operationClass_, name, kOperationType));
    EXPECT_EQ("", takeException(env_)) << name;
    return constant;
  }

  std::string refuseNext(const char* name, jint status) {
    return callDevice("refuseNext", std::string("(") + kOperationType + "I)V", operation(name),
                      status);
  }
  std::string refuse(const char* name, jint status) {
    return callDevice("refuse", std::string("(") + kOperationType + "I)V", operation(name), status);
  }
  std::string refuse(const char* name, jint feature, jint status) {
    return callDevice("refuse", std::string("(") + kOperationType + "II)V", operation(name),
                      feature, status);
  }
  std::string accept(const char* name) {
    return callDevice("accept", std::string("(") + kOperationType + ")V", operation(name));
  }
  void reset() { EXPECT_EQ("", callDevice("reset", "()V")); }

  // The reasons the device kept, as the kit reads them.
  std::vector<std::string> refusals() {
    auto array = static_cast<jobjectArray>(env_->CallStaticObjectMethod(
        device_, env_->GetStaticMethodID(device_, "refusals", "()[Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    std::vector<std::string> out;
    for (jsize i = 0; array != nullptr && i < env_->GetArrayLength(array); ++i) {
      auto text = static_cast<jstring>(env_->GetObjectArrayElement(array, i));
      std::u16string chars(static_cast<size_t>(env_->GetStringLength(text)), u'\0');
      env_->GetStringRegion(text, 0, static_cast<jsize>(chars.size()),
                            reinterpret_cast<jchar*>(chars.data()));
      out.push_back(utf8Of(chars));
      env_->DeleteLocalRef(text);
    }
    return out;
  }

  void load(const std::string& text, const std::u16string& name = u"inline") {
    jstring nameString = env_->NewString(reinterpret_cast<const jchar*>(name.data()),
                                         static_cast<jsize>(name.size()));
    jstring textString = env_->NewStringUTF(text.c_str());
    env_->CallStaticObjectMethod(
        device_,
        env_->GetStaticMethodID(device_, "loadScriptText",
                                "(Ljava/lang/String;Ljava/lang/String;)Lcom/brevinor/vyr/orvalume/"
                                "sim/SimulatedTouchDevice$Script;"),
        nameString, textString);
    ASSERT_EQ("", takeException(env_));
  }

  // A new TouchManager, released by TearDown; null with what it threw in *thrown.
  jobject newManager(std::string* thrown) {
    jobject manager =
        env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    *thrown = takeException(env_);
    if (manager != nullptr) managers_.push_back(manager);
    return manager;
  }

  jobject newManager() {
    std::string thrown;
    jobject manager = newManager(&thrown);
    EXPECT_EQ("", thrown);
    return manager;
  }

  // One call of op as the app makes it, on manager (a new manager for a setup operation,
  // kFeature or the region Rect(1, 2 - 30, 40) otherwise); what it threw, "" for none.
  std::string call(const Operation& op, jobject manager, jint feature = kFeature) {
    const std::string name = op.name;
    if (op.isSetup()) {
      std::string thrown;
      newManager(&thrown);
      return thrown;
    }
    if (name == "CONFIGURE_VM_REGION") {
      jobject region = env_->NewObject(
          rectClass_, env_->GetMethodID(rectClass_, "<init>", "(IIII)V"), 1, 2, 30, 40);
      env_->CallVoidMethod(
          manager,
          env_->GetMethodID(managerClass_, "configureVmRegion", "(Landroid/graphics/Rect;Z)V"),
          region, JNI_TRUE);
    } else if (name == "IS_SUPPORTED" || name == "IS_ENABLED") {
      env_->CallBooleanMethod(
          manager,
          env_->GetMethodID(managerClass_, name == "IS_SUPPORTED" ? "isSupported" : "isEnabled",
                            "(I)Z"),
          feature);
    } else {
      env_->CallVoidMethod(
          manager,
          env_->GetMethodID(managerClass_, name == "ENABLE" ? "enable" : "disable", "(I)V"),
          feature);
    }
    return takeException(env_);
  }

  // A manager for the calls of op, made before them (none for a setup operation).
  jobject managerFor(const Operation& op) { return op.isSetup() ? nullptr : newManager(); }

  // The lines of warning priority and above since the last clear: the device's and the
  // bridge's failures.
  static std::vector<Line> warnings() {
    std::vector<Line> out;
    for (const Line& line : test_log::lines()) {
      if (line.priority >= kWarn) out.push_back(line);
    }
    return out;
  }

  // What the log holds of one refused call of op: the device's line, and the bridge's own
  // lines where it writes them (a setup's, with status).
  static std::vector<Line> linesOfRefusal(const Operation& op, const std::string& reason,
                                          int status) {
    const Line device{kWarn, ZUNTSIM_LOG_TAG, "the simulated device refused " + reason};
    if (!op.isSetup()) return {device};
    return {{kError, kBridgeTag, "JNITouchManager constructor"},  // as for every setup
            device,
            {kError, kBridgeTag, op.bridgeLine + std::to_string(status)}};
  }

  LocalFrame* frame_ = nullptr;
  jclass device_ = nullptr;
  jclass operationClass_ = nullptr;
  jclass managerClass_ = nullptr;
  jclass rectClass_ = nullptr;
  std::vector<jobject> managers_;
};

class RefusalTest : public DeviceTest, public ::testing::WithParamInterface<Operation> {};

// The status of the latest client's replay once it has ended, woken by each change.
zsim_replay_status awaitReplayEnd() {
  zsim_replay_status status{};
  EXPECT_TRUE(zsim_replay_status_of(nullptr, &status)) << "no replay";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (status.phase != ZSIM_REPLAY_ENDED) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 ||
        !zsim_replay_await_change(nullptr, status.changes, static_cast<uint32_t>(left.count()),
                                  &status)) {
      break;
    }
  }
  return status;
}

// The next call fails as the bridge fails it on the device, once: the call after it is
// answered as ever. A refused setup leaves no client behind, and the next setup replays.
TEST_P(RefusalTest, TheNextCallFailsAsOnTheDeviceAndTheOneAfterIsAnswered) {
  const Operation& op = GetParam();
  load(kScript);
  jobject manager = managerFor(op);
  const size_t clients = zsim_live_clients();
  test_log::clear();

  ASSERT_EQ("", refuseNext(op.name, -5));
  EXPECT_EQ(kTouchException + std::string(op.exception), call(op, manager));
  const std::string reason =
      op.call + std::string(": the test refused the next call with status -5");
  EXPECT_EQ(linesOfRefusal(op, reason, -5), warnings());
  EXPECT_EQ(std::vector<std::string>{reason}, refusals());
  EXPECT_EQ(clients, zsim_live_clients()) << "a refused setup leaves no client";

  test_log::clear();
  ASSERT_EQ("", call(op, manager)) << "the call after the refused one";
  // The bridge logs its context's construction as an error, whatever comes of it.
  const std::vector<Line> quiet =
      op.isSetup() ? std::vector<Line>{{kError, kBridgeTag, "JNITouchManager constructor"}}
                   : std::vector<Line>{};
  EXPECT_EQ(quiet, warnings());
  EXPECT_EQ(std::vector<std::string>{reason}, refusals());
  if (op.isSetup()) {
    jobject good = managers_.back();
    env_->CallVoidMethod(good, env_->GetMethodID(managerClass_, "enable", "(I)V"), 1);
    ASSERT_EQ("", takeException(env_));
    EXPECT_EQ(1u, awaitReplayEnd().delivered) << "the setup after the refused one replays";
  }
}

// Every call fails until the test accepts the operation again; the device's reset ends the
// refusals and forgets their reasons.
TEST_P(RefusalTest, EveryCallFailsUntilAcceptedAndTheResetEndsIt) {
  const Operation& op = GetParam();
  load(kScript);
  jobject manager = managerFor(op);

  ASSERT_EQ("", refuse(op.name, 3));
  const std::string failed = kTouchException + std::string(op.exception);
  EXPECT_EQ(failed, call(op, manager));
  EXPECT_EQ(failed, call(op, manager));
  const std::string reason =
      op.call + std::string(": the test refuses every call with status 3 until it accepts them");
  EXPECT_EQ(std::vector<std::string>(2, reason), refusals());
  ASSERT_EQ("", accept(op.name));
  EXPECT_EQ("", call(op, manager));
  EXPECT_EQ(2u, refusals().size());

  ASSERT_EQ("", refuse(op.name, 3));
  releaseAll();
  reset();
  EXPECT_EQ(std::vector<std::string>{}, refusals());
  load(kScript);
  EXPECT_EQ("", call(op, managerFor(op))) << "the reset left the refusal";
}

// A refusal for a feature fails the calls for that feature alone. The next call's refusal
// comes first, then the feature's, then every call's.
TEST_P(RefusalTest, AFeatureRefusedFailsItsCallsAloneAndComesBeforeEveryCall) {
  const Operation& op = GetParam();
  if (!op.takesFeature) {
    EXPECT_EQ("java.lang.IllegalArgumentException: " + std::string(op.name) +
                  " takes no feature: refuse it for every call",
              refuse(op.name, kFeature, -2));
    return;
  }
  load(kScript);
  jobject manager = newManager();
  const std::string failed = kTouchException + std::string(op.exception);

  ASSERT_EQ("", refuse(op.name, kFeature, -2));
  EXPECT_EQ("", call(op, manager, kOtherFeature));
  EXPECT_EQ(failed, call(op, manager, kFeature));
  const std::string forFeature =
      op.call + std::string(
                    ": the test refuses every call for feature 7 with status -2 until it "
                    "accepts them");
  EXPECT_EQ(std::vector<std::string>{forFeature}, refusals());

  ASSERT_EQ("", refuse(op.name, -1));
  ASSERT_EQ("", refuseNext(op.name, -3));
  EXPECT_EQ(failed, call(op, manager, kFeature));
  EXPECT_EQ(failed, call(op, manager, kFeature));
  EXPECT_EQ(failed, call(op, manager, kOtherFeature));
  std::string other = op.call;
  other.replace(other.find('7'), 1, "8");
  EXPECT_EQ(
      (std::vector<std::string>{
          forFeature, op.call + std::string(": the test refused the next call with status -3"),
          forFeature,
          other + ": the test refuses every call with status -1 until it accepts them"}),
      refusals());

  ASSERT_EQ("", accept(op.name));
  EXPECT_EQ("", call(op, manager, kFeature));
  EXPECT_EQ("", call(op, manager, kOtherFeature));
}

// A script's refusal fails every call while the script is loaded, whatever the test accepts;
// a refusal the test asks for comes before it.
TEST_P(RefusalTest, AScriptsRefusalFailsEveryCallAndTheTestsComesFirst) {
  const Operation& op = GetParam();
  const std::string statement =
      "refuse " + lowerCase(op.name) + (op.takesFeature ? " 7" : "") + " -4";
  load(std::string(kScript) + statement + "\n", u"session.gestures");
  jobject manager = managerFor(op);
  test_log::clear();

  const std::string failed = kTouchException + std::string(op.exception);
  EXPECT_EQ(failed, call(op, manager));
  const std::string reason = op.call + std::string(": session.gestures:5 says ") + statement;
  EXPECT_EQ(linesOfRefusal(op, reason, -4), warnings());
  ASSERT_EQ("", accept(op.name));
  ASSERT_EQ("", refuseNext(op.name, -6));
  EXPECT_EQ(failed, call(op, manager));
  EXPECT_EQ(failed, call(op, manager));
  EXPECT_EQ((std::vector<std::string>{
                reason, op.call + std::string(": the test refused the next call with status -6"),
                reason}),
            refusals());
  if (op.takesFeature) {
    EXPECT_EQ("", call(op, manager, kOtherFeature)) << "only feature 7 is refused";
  }
}

INSTANTIATE_TEST_SUITE_P(EachOperation, RefusalTest, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

class RefusedSetupTest : public DeviceTest {};

// native_setup refused: the context stays attached, with the client that init refused (none
// when the factory refused), until native_release, which stops that client and frees it.
TEST_F(RefusedSetupTest, LeavesTheContextAttachedUntilRelease) {
  jfieldID context = env_->GetFieldID(managerClass_, "mNativeContext", "J");
  jmethodID setup = env_->GetMethodID(managerClass_, "native_setup", "(Ljava/lang/Object;)V");
  jmethodID release = env_->GetMethodID(managerClass_, "native_release", "()V");
  jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
  jmethodID weak = env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V");
  ASSERT_EQ("", takeException(env_));
  load(kScript);
  for (const char* name : {"CREATE", "INIT"}) {
    SCOPED_TRACE(name);
    const bool init = std::string(name) == "INIT";
    ASSERT_EQ("", refuseNext(name, -5));
    jobject manager = env_->AllocObject(managerClass_);
    env_->CallVoidMethod(manager, setup, env_->NewObject(weakClass, weak, manager));
    EXPECT_EQ(kTouchException + std::string(init ? "TouchManagerClient->init failed"
                                                 : "Could not create TouchManagerClient instance"),
              takeException(env_));
    EXPECT_NE(0, env_->GetLongField(manager, context)) << "the context went with the failure";
    EXPECT_EQ(init ? 1u : 0u, zsim_live_clients());
    const size_t before = zsim_call_count();
    env_->CallVoidMethod(manager, release);
    ASSERT_EQ("", takeException(env_));
    EXPECT_EQ(0, env_->GetLongField(manager, context));
    EXPECT_EQ(0u, zsim_live_clients());
    zsim_call last{};
    EXPECT_EQ(init, zsim_get_call(before, &last) && last.op == ZSIM_OP_DEINIT)
        << "release stops the client that init refused, and only that one";
  }
}

TEST_F(RefusedSetupTest, ARefusalThatCannotBeAskedForIsRefusedAtTheCall) {
  const std::string illegal = "java.lang.IllegalArgumentException: ";
  EXPECT_EQ(illegal + "a refusal's status cannot be 0, which is success", refuseNext("INIT", 0));
  EXPECT_EQ(illegal + "a refusal's status cannot be 0, which is success", refuse("ENABLE", 0));
  EXPECT_EQ(illegal + "a refusal's status cannot be 0, which is success", refuse("ENABLE", 7, 0));
  const std::string signature = std::string("(") + kOperationType + "I)V";
  EXPECT_EQ("java.lang.NullPointerException: operation",
            callDevice("refuse", signature, nullptr, -1));
  EXPECT_EQ("java.lang.NullPointerException: operation",
            callDevice("accept", std::string("(") + kOperationType + ")V", nullptr));
  load(kScript);
  EXPECT_EQ("", call(kOperations[0], nullptr)) << "a refused refusal refuses nothing";
}

// Why the device refused, for each way it refuses besides those asked for: the one line it
// logs and the reason it keeps, the same text.
class WhyTest : public DeviceTest {
 protected:
  // The last call's exception is the bridge's and no concern here: only the device's word.
  void callOnNewManager(const char* method, const char* signature, jint feature) {
    jobject manager = newManager();
    env_->CallVoidMethod(manager, env_->GetMethodID(managerClass_, method, signature), feature);
    takeException(env_);
  }
  void configure(jint left, jint top, jint right, jint bottom, jboolean flag) {
    jobject manager = newManager();
    jobject region = env_->NewObject(rectClass_, env_->GetMethodID(rectClass_, "<init>", "(IIII)V"),
                                     left, top, right, bottom);
    env_->CallVoidMethod(
        manager,
        env_->GetMethodID(managerClass_, "configureVmRegion", "(Landroid/graphics/Rect;Z)V"),
        region, flag);
    EXPECT_EQ(kTouchException + std::string("TouchManagerClient->configure_vm_region failed"),
              takeException(env_));
  }
  std::string failedSetup() {
    std::string thrown;
    newManager(&thrown);
    return thrown;
  }
};

constexpr char kSession[] = "feature 1 supported gestures\nfeature 3\ngesture 1\n";

TEST_F(WhyTest, TheDeviceSaysWhyForEveryWayItRefuses) {
  replay::ScratchDir dir;
  const std::string bad =
      dir.write("bad.gestures", "feature 1 supported gestures\ngesture 1\ntrack 1,2 3\n");
  const struct {
    const char* what;
    std::function<void()> act;  // makes the device refuse one call
    std::string reason;
  } cases[] = {
      {"a feature the script does not declare",
       [this] {
         load(kSession, u"session.gestures");
         callOnNewManager("enable", "(I)V", 42);
       },
       "enable(42): feature 42 is not in session.gestures"},
      {"disabling it",
       [this] {
         load(kSession, u"session.gestures");
         callOnNewManager("disable", "(I)V", 42);
       },
       "disable(42): feature 42 is not in session.gestures"},
      {"a feature the script does not support",
       [this] {
         load(kSession, u"session.gestures");
         callOnNewManager("enable", "(I)V", 3);
       },
       "enable(3): feature 3 is not supported in session.gestures"},
      {"an empty region",
       [this] {
         load(kSession, u"session.gestures");
         configure(10, 20, 10, 30, JNI_FALSE);
       },
       "configure_vm_region(Rect(10, 20 - 10, 30), false): the region is empty"},
      {"a region past the screen",
       [this] {
         load(kSession, u"session.gestures");
         configure(0, 0, 1081, 100, JNI_TRUE);
       },
       "configure_vm_region(Rect(0, 0 - 1081, 100), true): the region is not inside the screen "
       "of session.gestures, 1080 by 1920"},
      {"a script whose name a message quotes, beyond the BMP and with a BEL",
       [this] {
         load("refuse disable -4\n", u"s\u00e4tze \U0001F446\a");
         callOnNewManager("disable", "(I)V", 2);
       },
       "disable(2): s\xc3\xa4tze \xf0\x9f\x91\x86\\x07:1 says refuse disable -4"},
      {"a script in the environment that the reader refuses",
       [this, &bad] {
         setenv("ZUNTSIM_SCRIPT", bad.c_str(), 1);
         EXPECT_EQ(kTouchException + std::string("TouchManagerClient->init failed"), failedSetup());
         unsetenv("ZUNTSIM_SCRIPT");
       },
       "init(): ZUNTSIM_SCRIPT names a script that the reader refuses: " + bad +
           ":3: point '3' has one value: a point is A,B"},
      {"a status set for an operation, without a script",
       [this] {
         zsim_set_status(ZSIM_OP_IS_ENABLED, 2);
         callOnNewManager("isEnabled", "(I)Z", 7);
       },
       "isEnabled(7): status 2 is set for every call"},
      {"a factory that delivers no client",
       [this] {
         zsim_set_factory_delivers_client(false);
         EXPECT_EQ(kTouchException + std::string("Could not create TouchManagerClient instance"),
                   failedSetup());
       },
       "create(): the factory is set to deliver no client"},
      {"a status set for deinit, which the bridge does not read",
       [this] {
         newManager();
         zsim_set_status(ZSIM_OP_DEINIT, 4);
         releaseAll();
       },
       "deinit(): status 4 is set for every call"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zsim_reset();
    test_log::clear();
    c.act();
    EXPECT_EQ(std::vector<std::string>{c.reason}, refusals());
    std::vector<Line> device;
    for (const Line& logged : test_log::lines()) {
      if (logged.tag == ZUNTSIM_LOG_TAG) device.push_back(logged);
    }
    EXPECT_EQ(
        (std::vector<Line>{{kWarn, ZUNTSIM_LOG_TAG, "the simulated device refused " + c.reason}}),
        device);
    releaseAll();
  }
}

}  // namespace
