// The simulated device's Java class: a script from text through the one reader, the whole
// message of a bad one, the checks of the replay's pace, the count of replayed gestures,
// the running replays and their stop, and the reset.
#include <zuntsim/operations.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "replay_support.h"
#include "test_vm.h"

namespace {

using namespace std::string_literals;
using replay::describeEvents;
using replay::describeScript;
using testing_vm::LocalFrame;
using testing_vm::takeException;

// The initializer runs for its side effect, before main, so the simulator's jar is on the class
// path by the time a test asks for the device's class.
[[maybe_unused]] const bool kClassPath = testing_vm::addClassPath(TOUCHMGR_SIM_JAR);

constexpr char kDeviceClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice";
constexpr char kScriptType[] = "Lcom/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Script;";
constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kProbeClass[] = "com/brevinor/vyr/orvalume/testing/ReplayProbe";
constexpr char kStoppingClass[] = "com/brevinor/vyr/orvalume/testing/StoppingListener";
constexpr char kSetListener[] = "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";
// The id that startReplay enables. A script that a test replays has to declare this same feature
// with the word gestures.
constexpr int kGestureFeature = 1;
constexpr long kTimeoutMs = 60000;  // only a failing test waits this long

// Each pause is an hour, far beyond kTimeoutMs. A test that wants all three gestures therefore
// sets an infinite speed first, and one that wants a replay caught in mid-script leaves the speed
// alone. The gestures carry two tracks, one track and none, so the comparison of events covers the
// gesture without points too.
constexpr char kThreeGestures[] =
    "feature 1 supported gestures\n"
    "gesture 4 40\ntrack 1,2 3,4\n"
    "pause 3600000\n"
    "gesture 5 50\ntrack 5,6\ntrack 7,8 9,10\n"
    "pause 3600000\n"
    "gesture 6 60\n";

// Reads the text with the C++ parser directly, with no Java in between, which gives the tests
// their expected value. A bad text fails the test but does not stop it, and the script is returned
// as far as it was filled.
zuntsim::GestureScript parsed(const std::string& text) {
  std::istringstream in(text);
  zuntsim::GestureScript script;
  std::string error;
  EXPECT_TRUE(zuntsim::parseGestureScript("script", in, script, error)) << error;
  return script;
}

// What a probe should have seen after that many passes: the description of one pass, repeated. The
// copies come from a separate vector because a vector must not insert a range of itself.
std::vector<std::string> passesOf(const std::string& text, int passes) {
  const std::vector<std::string> one = describeScript(parsed(text));
  std::vector<std::string> all;
  for (int i = 0; i < passes; ++i) all.insert(all.end(), one.begin(), one.end());
  return all;
}

// The status of the latest client's replay once done holds, woken by each change.
template <typename Done>
zsim_replay_status awaitReplay(Done done) {
  // A missing replay is a non-fatal failure here, since a function that returns a value cannot use
  // ASSERT. A test that has to stop in that case checks for the replay itself first.
  zsim_replay_status status{};
  EXPECT_TRUE(zsim_replay_status_of(nullptr, &status)) << "no replay";
  // One deadline covers the whole wait, so a replay that keeps changing without ever satisfying
  // done cannot prolong it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!done(status)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is tested before the cast: -1 ms as a uint32_t would be 4294967295 ms, a wait
    // of some 49 days. The change count handed over belongs to the status that done has just
    // rejected, so the wait is for something newer than that. When time runs out the last status
    // is returned, and the caller's own expectation then fails on it.
    if (left.count() <= 0 ||
        !zsim_replay_await_change(nullptr, status.changes, static_cast<uint32_t>(left.count()),
                                  &status)) {
      break;
    }
  }
  return status;
}

bool ended(const zsim_replay_status& s) { return s.phase == ZSIM_REPLAY_ENDED; }

// Drives the device's static Java methods through JNI and watches the replay from the C side. A
// test loads a script, calls startReplay, waits with awaitReplay and then compares what the
// listener recorded with passesOf. Script, pace and counts belong to the process and not to a
// test, hence the reset at both ends.
class SimulatedDeviceTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    // The class and object references that the tests and the fixture keep are local ones, valid
    // until this frame is deleted in TearDown.
    frame_ = new LocalFrame(env_, 256);
    device_ = env_->FindClass(kDeviceClass);
    managerClass_ = env_->FindClass(kManagerClass);
    probeClass_ = env_->FindClass(kProbeClass);
    // A fatal failure here makes GoogleTest skip the test's body, but TearDown still runs.
    ASSERT_EQ("", takeException(env_));
  }

  void TearDown() override {
    // The managers are released while frame_ is still open, because the references in managers_
    // die with it, and before the reset, so that no client is left when the simulator's state is
    // cleared.
    for (jobject manager : managers_) {
      env_->CallVoidMethod(manager, env_->GetMethodID(managerClass_, "release", "()V"));
      EXPECT_EQ("", takeException(env_));
    }
    delete frame_;
    zsim_reset();
    VmTest::TearDown();
  }

  // The length is passed along, so a NUL inside the text survives, and a character beyond U+FFFF
  // goes over as its two surrogates. NewStringUTF would stop at the NUL and expects modified
  // UTF-8.
  jstring javaString(const std::u16string& text) {
    return env_->NewString(reinterpret_cast<const jchar*>(text.data()),
                           static_cast<jsize>(text.size()));
  }

  // The pending exception, cleared: its class and its message in UTF-16; "" for none.
  std::u16string thrown() {
    jthrowable exception = env_->ExceptionOccurred();
    if (exception == nullptr) return u"";
    // The exception has to be cleared before the calls below, as JNI allows only a few functions
    // while one is pending. Its reference was taken outside the inner frame, and the text is
    // copied into a C++ string before that frame closes.
    env_->ExceptionClear();
    LocalFrame frame(env_);
    auto text = static_cast<jstring>(
        env_->CallObjectMethod(exception, env_->GetMethodID(env_->FindClass("java/lang/Throwable"),
                                                            "toString", "()Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    std::u16string out(static_cast<size_t>(env_->GetStringLength(text)), u'\0');
    env_->GetStringRegion(text, 0, static_cast<jsize>(out.size()),
                          reinterpret_cast<jchar*>(out.data()));
    return out;
  }

  // Takes raw references so that a test can pass null for either one. An exception is left
  // pending, and the caller must fetch it with thrown() or takeException() before its next
  // ordinary JNI call.
  jobject loadScriptText(jstring name, jstring text) {
    return env_->CallStaticObjectMethod(
        device_,
        env_->GetStaticMethodID(
            device_, "loadScriptText",
            (std::string("(Ljava/lang/String;Ljava/lang/String;)") + kScriptType).c_str()),
        name, text);
  }

  jobject loadScriptText(const std::u16string& name, const std::u16string& text) {
    return loadScriptText(javaString(name), javaString(text));
  }

  // As with loadScriptText, a refusal stays pending for the caller to collect.
  jobject loadScript(jstring path) {
    return env_->CallStaticObjectMethod(
        device_,
        env_->GetStaticMethodID(device_, "loadScript",
                                (std::string("(Ljava/lang/String;)") + kScriptType).c_str()),
        path);
  }

  // A good ASCII script, loaded.
  jobject load(const std::string& text) {
    // Each byte becomes one UTF-16 unit, which is right for ASCII only: the four UTF-8 bytes of an
    // emoji would turn into four unrelated units.
    jobject script = loadScriptText(u"inline", std::u16string(text.begin(), text.end()));
    EXPECT_EQ("", takeException(env_));
    return script;
  }

  // Calls a static void method of the device; the exception it raised, "" for none.
  template <typename... Args>
  std::string callDevice(const char* name, const char* signature, Args... args) {
    // The arguments go through C varargs, where nothing converts them to the signature: a "(D)V"
    // method needs a double and an "(I)V" method an int. An int given for D would be read as
    // garbage.
    env_->CallStaticVoidMethod(device_, env_->GetStaticMethodID(device_, name, signature), args...);
    return takeException(env_);
  }

  jlong replayedGestureCount() {
    const jlong count = env_->CallStaticLongMethod(
        device_, env_->GetStaticMethodID(device_, "replayedGestureCount", "()J"));
    EXPECT_EQ("", takeException(env_));
    return count;
  }

  jint runningReplays() {
    const jint running = env_->CallStaticIntMethod(
        device_, env_->GetStaticMethodID(device_, "runningReplays", "()I"));
    EXPECT_EQ("", takeException(env_));
    return running;
  }

  jint scriptInt(jobject script, const char* getter) {
    const jint value =
        env_->CallIntMethod(script, env_->GetMethodID(env_->GetObjectClass(script), getter, "()I"));
    EXPECT_EQ("", takeException(env_));
    return value;
  }

  // A new TouchManager, released by TearDown, with listener (of listenerClass) as its
  // listener, and its gesture feature enabled.
  jobject startReplay(const char* listenerClass, jobject* listener) {
    // Load the script before calling this, since the tests find a replay only for a manager made
    // while a script is loaded. The listener is set before the feature is enabled, so it is in
    // place if gestures follow at once. If no manager could be made, the result is null and the
    // listener is left untouched.
    jobject manager =
        env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    EXPECT_EQ("", takeException(env_));
    if (manager == nullptr) return nullptr;
    // Recorded before the remaining steps, so TearDown releases the manager even when one of them
    // fails.
    managers_.push_back(manager);
    jclass cls = env_->FindClass(listenerClass);
    EXPECT_EQ("", takeException(env_));
    *listener = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    EXPECT_EQ("", takeException(env_));
    env_->CallVoidMethod(
        manager, env_->GetMethodID(managerClass_, "setGestureListener", kSetListener), *listener);
    EXPECT_EQ("", takeException(env_));
    env_->CallVoidMethod(manager, env_->GetMethodID(managerClass_, "enable", "(I)V"),
                         kGestureFeature);
    EXPECT_EQ("", takeException(env_));
    return manager;
  }

  // The strings have the same form as those of describeScript, so a test can compare them directly
  // with passesOf.
  std::vector<std::string> events(jobject probe) {
    auto array = static_cast<jobjectArray>(env_->CallObjectMethod(
        probe, env_->GetMethodID(probeClass_, "events",
                                 "()[Lcom/brevinor/vyr/orvalume/TouchManager$GestureEvent;")));
    EXPECT_EQ("", takeException(env_));
    return describeEvents(env_, array);
  }

  // When each gesture reached the probe, in nanoseconds, in order of arrival.
  std::vector<jlong> arrivals(jobject probe) {
    auto array = static_cast<jlongArray>(
        env_->CallObjectMethod(probe, env_->GetMethodID(probeClass_, "arrivals", "()[J")));
    EXPECT_EQ("", takeException(env_));
    std::vector<jlong> out(static_cast<size_t>(env_->GetArrayLength(array)));
    env_->GetLongArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
    return out;
  }

  // Owned by the fixture: made in SetUp and deleted in TearDown after the managers are released.
  LocalFrame* frame_ = nullptr;
  jclass device_ = nullptr;
  jclass managerClass_ = nullptr;
  jclass probeClass_ = nullptr;
  std::vector<jobject> managers_;
};

TEST_F(SimulatedDeviceTest, AScriptFromTextIsReplayedAsTheReaderReadsIt) {
  // HUGE_VAL is infinity as a double, the speed at which pauses take no time. At the normal pace
  // the two hours of this script would outlast the wait.
  EXPECT_EQ("", callDevice("setReplaySpeed", "(D)V", HUGE_VAL));
  jobject script = load(kThreeGestures);
  EXPECT_EQ(3, scriptInt(script, "getGestureCount"));
  EXPECT_EQ(kGestureFeature, scriptInt(script, "getGestureFeature"));
  const jlong pauses = env_->CallLongMethod(
      script, env_->GetMethodID(env_->GetObjectClass(script), "getTotalPauseMillis", "()J"));
  EXPECT_EQ("", takeException(env_));
  // The script reports its pauses as written, 7200000 ms, whatever the replay speed.
  EXPECT_EQ(2 * 3600000LL, pauses);

  jobject probe = nullptr;
  startReplay(kProbeClass, &probe);
  const zsim_replay_status status = awaitReplay(ended);
  EXPECT_EQ(3u, status.delivered);
  EXPECT_EQ(passesOf(kThreeGestures, 1), events(probe));
}

struct Refusal {
  const char* what;
  std::u16string name;
  std::u16string text;
  std::u16string message;  // of the IllegalArgumentException
};

// The message is the reader's, whole: the NUL of a Java string reaches the reader as a NUL
// and is quoted escaped, and a character beyond U+FFFF of the name comes back as it went.
TEST_F(SimulatedDeviceTest, ABadScriptFromTextIsRefusedWithTheWholeMessage) {
  const std::u16string good = u"feature 1 supported gestures\ngesture 8 1\n";
  loadScriptText(u"good", good);
  ASSERT_EQ(u"", thrown());
  // thrown() returns Throwable.toString(), which puts the class name and a colon before the
  // message.
  const std::u16string iae = u"java.lang.IllegalArgumentException: ";
  // The number after the name is the line of the fault: the point '3' stands on the third line,
  // hence inline:3. The s suffix on the second text keeps what follows its NUL; as a plain literal
  // it would end after "sw" and the test would not reach the escaping.
  const Refusal refusals[] = {
      {"a point of one value", u"inline", u"feature 1 supported gestures\ngesture 1\ntrack 1,2 3\n",
       iae + u"inline:3: point '3' has one value: a point is A,B"},
      {"a NUL and an ESC in a word", u"inline", u"sw\0ipe\x1b[1m 1\n"s,
       iae + u"inline:1: unknown line 'sw\\x00ipe\\x1b[1m': expected screen, feature, pause, "
             u"gesture, track, points or refuse"},
      {"a name beyond the BMP, with a BEL", u"tap \U0001F446\a", u"gesture x\n",
       iae + u"tap \U0001F446\\x07:1: 'x' is not a whole number"},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(nullptr, loadScriptText(refusal.name, refusal.text)) << refusal.what;
    // thrown() also clears the exception, which the JNI calls of the next round depend on.
    EXPECT_EQ(refusal.message, thrown()) << refusal.what;
  }

  // The good script is still the one loaded.
  jobject probe = nullptr;
  startReplay(kProbeClass, &probe);
  // No speed is set here: the script has no pause, so it ends promptly in real time.
  EXPECT_EQ(1u, awaitReplay(ended).delivered);
  EXPECT_EQ(passesOf("feature 1 supported gestures\ngesture 8 1\n", 1), events(probe));
}

TEST_F(SimulatedDeviceTest, AFileNameReachesTheReaderAsItsUtf8) {
  replay::ScratchDir dir;
  // The name is written with the four UTF-8 bytes of U+1F446, while Java holds it as two
  // surrogates. The modified UTF-8 of JNI would encode each surrogate in three bytes, six in all,
  // and so name a file that does not exist.
  const std::string path = dir.write("tap \xf0\x9f\x91\x86.gestures", kThreeGestures);
  const std::string dirPath = dir.path();
  const std::u16string file = std::u16string(dirPath.begin(), dirPath.end()) + u"/tap \U0001F446";
  jobject script = loadScript(javaString(file + u".gestures"));
  ASSERT_EQ(u"", thrown());
  EXPECT_EQ(3, scriptInt(script, "getGestureCount"));
}

// A refused file leaves the script loaded before, whatever the reason. A path with a NUL
// byte is refused whole: cut at the NUL, as a C string would be, it would name the good
// file beside it, which would then be loaded in place of the one before.
TEST_F(SimulatedDeviceTest, AFileRefusedLeavesTheScriptLoadedBefore) {
  // The script expected to play has no pause. The infinite speed is for the failing case: if
  // three.gestures were loaded by mistake, its replay would end with 3 delivered instead of
  // sitting in an hour's pause until the timeout.
  EXPECT_EQ("", callDevice("setReplaySpeed", "(D)V", HUGE_VAL));
  replay::ScratchDir dir;
  const std::string dirPath = dir.path();
  const std::u16string dirName(dirPath.begin(), dirPath.end());
  dir.write("three.gestures", kThreeGestures);
  dir.write("bad.gestures", "feature 1 supported gestures\ngesture x\n");
  const std::string before = "feature 1 supported gestures\ngesture 8 1\n";
  const std::u16string iae = u"java.lang.IllegalArgumentException: " + dirName;
  // The NULs are built as one-character strings, because a literal converted through a pointer
  // would end at the NUL. Cut there, the second path would name the folder itself.
  const struct {
    const char* what;
    std::u16string path;
    std::u16string message;  // after the folder
  } refusals[] = {
      {"a NUL after the name of a good file",
       dirName + u"/three.gestures" + std::u16string(1, u'\0') + u".old",
       u"/three.gestures\\x00.old: cannot read: Invalid argument"},
      {"a NUL alone after the folder", dirName + u"/" + std::u16string(1, u'\0'),
       u"/\\x00: cannot read: Invalid argument"},
      {"a missing file", dirName + u"/missing.gestures",
       u"/missing.gestures: cannot read: No such file or directory"},
      {"a malformed file", dirName + u"/bad.gestures",
       u"/bad.gestures:2: 'x' is not a whole number"},
  };
  // Loaded once, outside the loop, so each refusal has to leave it in place for the next one as
  // well.
  load(before);
  for (const auto& refusal : refusals) {
    EXPECT_EQ(nullptr, loadScript(javaString(refusal.path))) << refusal.what;
    EXPECT_EQ(iae + refusal.message, thrown()) << refusal.what;
    jobject probe = nullptr;
    startReplay(kProbeClass, &probe);
    zsim_replay_status status{};
    // Checked fatally before awaitReplay: without a script the new manager has no replay, and
    // there would be nothing to wait for.
    ASSERT_TRUE(zsim_replay_status_of(nullptr, &status)) << refusal.what << ": no script left";
    EXPECT_EQ(1u, awaitReplay(ended).delivered) << refusal.what;
    EXPECT_EQ(passesOf(before, 1), events(probe)) << refusal.what;
  }
}

// What Java is told of a script is what the client's reader found, from a file as from
// text: every getter of the Script.
TEST_F(SimulatedDeviceTest, TheScriptTellsWhatTheReaderFound) {
  // The gesture feature is neither the first listed nor the lowest id, and the ids are out of
  // numeric order, so the expected -2, 7, 1 shows that the order of the text is kept. Feature 1
  // has no state at all and is still listed.
  const std::string good =
      "screen 720 1280\n"
      "feature -2 supported enabled\n"
      "feature 7 supported gestures\n"
      "feature 1\n"
      "pause 250\ngesture 1\ntrack 1,1 2,2\n"
      "gesture 2 5\n";
  replay::ScratchDir dir;
  const std::string path = dir.write("summary.gestures", good);
  std::vector<jobject> scripts;
  scripts.push_back(loadScript(javaString(std::u16string(path.begin(), path.end()))));
  ASSERT_EQ(u"", thrown());
  scripts.push_back(load(good));
  // A script of one comment is valid. It has no features, gestures or pauses, and its screen is
  // the default 1080 by 1920.
  scripts.push_back(load("# nothing\n"));
  for (size_t i = 0; i < scripts.size(); ++i) {
    const bool empty = i == 2;
    const std::string which = i == 0 ? "file" : i == 1 ? "text" : "empty";
    jobject script = scripts[i];
    ASSERT_NE(nullptr, script) << which;
    jclass cls = env_->GetObjectClass(script);
    EXPECT_EQ(empty ? 0 : 2, scriptInt(script, "getGestureCount")) << which;
    EXPECT_EQ(empty ? 1080 : 720, scriptInt(script, "getScreenWidth")) << which;
    EXPECT_EQ(empty ? 1920 : 1280, scriptInt(script, "getScreenHeight")) << which;
    const jlong pauses =
        env_->CallLongMethod(script, env_->GetMethodID(cls, "getTotalPauseMillis", "()J"));
    ASSERT_EQ("", takeException(env_)) << which;
    EXPECT_EQ(empty ? 0 : 250, pauses) << which;
    const jboolean carried =
        env_->CallBooleanMethod(script, env_->GetMethodID(cls, "hasGestureFeature", "()Z"));
    ASSERT_EQ("", takeException(env_)) << which;
    EXPECT_EQ(!empty, carried == JNI_TRUE) << which;
    // The empty script has no gesture feature, so there is no id to expect from it.
    if (!empty) {
      EXPECT_EQ(7, scriptInt(script, "getGestureFeature")) << which;
    }
    auto ids = static_cast<jintArray>(
        env_->CallObjectMethod(script, env_->GetMethodID(cls, "getFeatureIds", "()[I")));
    ASSERT_EQ("", takeException(env_)) << which;
    std::vector<jint> got(static_cast<size_t>(env_->GetArrayLength(ids)));
    env_->GetIntArrayRegion(ids, 0, static_cast<jsize>(got.size()), got.data());
    EXPECT_EQ(empty ? std::vector<jint>{} : std::vector<jint>({-2, 7, 1}), got) << which;
  }
}

// The C API's summary, with what Java is not told: the points and each feature's state. A
// refused load leaves it empty, with nothing to free.
TEST(ScriptSummaryTest, TellsWhatTheScriptHoldsAndNothingOfARefusedOne) {
  // The totals run over the whole script: points 2 + 1 + 0 = 3 and pauses 5 + 7 = 12 ms. The
  // gesture feature is the second one listed, so taking the first would give 3 instead of 1.
  const std::string text =
      "feature 3 supported enabled\nfeature 1 supported gestures\nfeature 9\n"
      "pause 5\ngesture 1\ntrack 1,1 2,2\ntrack 3,3\npause 7\ngesture 2\n";
  zsim_script_summary summary{};
  char error[256] = "";
  ASSERT_EQ(0, zsim_replay_load_text_summary("s", 1, text.data(), text.size(), &summary, error,
                                             sizeof error))
      << error;
  EXPECT_EQ(2u, summary.gesture_count);
  EXPECT_EQ(3u, summary.point_count);
  EXPECT_EQ(12u, summary.total_pause_ms);
  EXPECT_TRUE(summary.has_gesture_feature);
  EXPECT_EQ(1, summary.gesture_feature);
  ASSERT_EQ(3u, summary.feature_count);
  std::string features;
  for (size_t i = 0; i < summary.feature_count; ++i) {
    const zsim_script_feature& f = summary.features[i];
    features += std::to_string(f.id) + (f.supported ? " supported" : "") +
                (f.enabled ? " enabled" : "") + ";";
  }
  EXPECT_EQ("3 supported enabled;1 supported;9;", features);
  // Freeing also clears the pointer and the count, so the struct can be used again for the loads
  // below.
  zsim_script_summary_free(&summary);
  EXPECT_EQ(nullptr, summary.features);
  EXPECT_EQ(0u, summary.feature_count);

  // A stale value is planted so that the 0 expected after the refused load proves that the load
  // cleared it.
  summary.gesture_count = 99;
  EXPECT_EQ(-1, zsim_replay_load_text_summary("s", 1, "swipe\n", 6, &summary, error, sizeof error));
  EXPECT_EQ(0u, summary.gesture_count);
  EXPECT_EQ(nullptr, summary.features);
  // The s suffix keeps the NUL and the "/x" after it, and the path goes over with its full length
  // of 15 bytes. The message has to show the whole path and call it an invalid argument, not
  // report "/nonexistent" as missing.
  const std::string path = "/nonexistent\0/x"s;
  EXPECT_EQ(-1, zsim_replay_load_summary(path.data(), path.size(), &summary, error, sizeof error));
  EXPECT_STREQ("/nonexistent\\x00/x: cannot read: Invalid argument", error);
  // This test does not use the fixture, so it clears the simulator's shared state itself.
  zsim_reset();
}

// Zero, negatives and both odd values are covered: NaN compares false with everything, so a check
// for speed <= 0 alone would let it through. Positive infinity is a valid speed, used throughout
// these tests, while negative infinity is not.
TEST_F(SimulatedDeviceTest, RefusesWhatIsNoPaceAndNoScript) {
  const struct {
    double speed;
    const char* shown;
  } speeds[] = {{0.0, "0.0"}, {-1.0, "-1.0"}, {-HUGE_VAL, "-Infinity"}, {std::nan(""), "NaN"}};
  for (const auto& speed : speeds) {
    EXPECT_EQ(std::string("java.lang.IllegalArgumentException: not a replay speed: ") + speed.shown,
              callDevice("setReplaySpeed", "(D)V", speed.speed));
  }
  for (const jint passes : {0, -1}) {
    EXPECT_EQ(
        "java.lang.IllegalArgumentException: not a number of passes: " + std::to_string(passes),
        callDevice("setReplayRepeat", "(I)V", passes));
  }
  // The message of the exception is the name of the null parameter, which tells the two cases
  // apart.
  loadScriptText(nullptr, javaString(u"gesture 1\n"));
  EXPECT_EQ(u"java.lang.NullPointerException: name", thrown());
  loadScriptText(javaString(u"inline"), nullptr);
  EXPECT_EQ(u"java.lang.NullPointerException: text", thrown());
}

// Every pass of every replay counts; a script loaded, or the reset, starts the count again.
TEST_F(SimulatedDeviceTest, TheCountOfReplayedGesturesCoversEveryPassOfEveryReplay) {
  EXPECT_EQ("", callDevice("setReplaySpeed", "(D)V", HUGE_VAL));
  EXPECT_EQ("", callDevice("setReplayRepeat", "(I)V", 2));
  load(kThreeGestures);
  EXPECT_EQ(0, replayedGestureCount());
  jobject probe = nullptr;
  // Three gestures in two passes make 6 for each replay. The status counts its own replay and
  // stays at 6, while the device's count runs on to 12.
  for (int replay = 1; replay <= 2; ++replay) {
    startReplay(kProbeClass, &probe);
    EXPECT_EQ(6u, awaitReplay(ended).delivered);
    EXPECT_EQ(6 * replay, replayedGestureCount());
  }
  // Each startReplay put a new probe in place of the last, so these are the events of the second
  // replay alone.
  EXPECT_EQ(passesOf(kThreeGestures, 2), events(probe));
  // The managers are not released until TearDown, so this shows that a replay which has ended no
  // longer counts as running.
  EXPECT_EQ(0, runningReplays());

  // Loading the same text again still starts the count afresh. The speed and the two passes stay
  // as set, which is why 6 gestures come again.
  load(kThreeGestures);
  EXPECT_EQ(0, replayedGestureCount());
  startReplay(kProbeClass, &probe);
  EXPECT_EQ(6u, awaitReplay(ended).delivered);
  EXPECT_EQ(6, replayedGestureCount());
  EXPECT_EQ("", callDevice("reset", "()V"));
  EXPECT_EQ(0, replayedGestureCount());
}

// After the reset, a script plays once and waits its pauses out again.
TEST_F(SimulatedDeviceTest, ResetForgetsTheScriptAndBringsBackOnePassInRealTime) {
  // Speed and repeat are moved off their defaults first, so that the reset has something to undo.
  EXPECT_EQ("", callDevice("setReplaySpeed", "(D)V", HUGE_VAL));
  EXPECT_EQ("", callDevice("setReplayRepeat", "(I)V", 3));
  load(kThreeGestures);
  EXPECT_EQ("", callDevice("reset", "()V"));
  ASSERT_EQ("", takeException(env_));
  jobject probe = nullptr;
  startReplay(kProbeClass, &probe);
  zsim_replay_status status{};
  EXPECT_FALSE(zsim_replay_status_of(nullptr, &status)) << "the script was not forgotten";

  // If the three passes had survived the reset, 6 gestures would be delivered instead of 2; if the
  // infinite speed had, the two arrivals would lie almost together.
  const std::string paused = "feature 1 supported gestures\ngesture 1\npause 200\ngesture 2\n";
  load(paused);
  startReplay(kProbeClass, &probe);
  EXPECT_EQ(2u, awaitReplay(ended).delivered);
  EXPECT_EQ(passesOf(paused, 1), events(probe));
  const std::vector<jlong> at = arrivals(probe);
  ASSERT_EQ(2u, at.size());
  // 200 ms in nanoseconds. Only the lower bound is checked, since a busy machine may deliver later
  // but must not deliver sooner.
  EXPECT_GE(at[1] - at[0], 200 * 1000000LL);
}

TEST_F(SimulatedDeviceTest, StopReplaysEndsTheRunningReplaysAndRefusesTheirOwnThread) {
  load(kThreeGestures);  // an hour's pause after the first gesture
  jobject probe = nullptr;
  jobject manager = startReplay(kProbeClass, &probe);
  // The script opens with a gesture, so a replay that is pausing has already delivered it.
  // Stopping without this wait could come before the first gesture and make the count of 1 below a
  // matter of luck.
  EXPECT_EQ(ZSIM_REPLAY_PAUSING,
            awaitReplay([](const auto& s) { return s.phase == ZSIM_REPLAY_PAUSING; }).phase);
  EXPECT_EQ(1, runningReplays());
  EXPECT_EQ("", callDevice("stopReplays", "()V"));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ(0, runningReplays());
  // The stop cuts the hour's pause short, and the two gestures after it are not delivered.
  EXPECT_EQ(1u, awaitReplay(ended).delivered);
  const jboolean enabled = env_->CallBooleanMethod(
      manager, env_->GetMethodID(managerClass_, "isEnabled", "(I)Z"), kGestureFeature);
  EXPECT_EQ("", takeException(env_));
  EXPECT_TRUE(enabled) << "the manager answers from its script after the stop";

  // The second half needs all three gestures to reach the listener, so the pauses have to be
  // skipped.
  EXPECT_EQ("", callDevice("setReplaySpeed", "(D)V", HUGE_VAL));
  load(kThreeGestures);
  jobject stopping = nullptr;
  // This listener calls stopReplays while it is being handed a gesture, on the replay's own
  // thread. The call waits for running replays to end, so there it must throw at once instead of
  // blocking forever.
  startReplay(kStoppingClass, &stopping);
  // The refused stops do not disturb the replay: all three gestures arrive, and each one leaves an
  // exception, hence the three equal strings below.
  EXPECT_EQ(3u, awaitReplay(ended).delivered);
  auto names = static_cast<jobjectArray>(env_->CallObjectMethod(
      stopping,
      env_->GetMethodID(env_->GetObjectClass(stopping), "thrown", "()[Ljava/lang/String;")));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ(std::vector<std::string>(3,
                                     "java.lang.IllegalStateException: stopReplays on a "
                                     "replay's own thread would wait for itself"),
            testing_vm::stringsOf(env_, names));
}

}  // namespace
