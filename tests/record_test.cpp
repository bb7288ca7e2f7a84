// Recording through the real bridge: a script replayed by the simulated client, recorded by
// GestureScriptRecorder on the client's thread, and the recording read back with the script
// reader: the same gestures exactly, each pause within the stated tolerance, and the features
// the app names as the device answered for them. A recording cut by an I/O error is reported
// and the client's thread goes on.
#include <zuntsim/operations.h>
#include <zuntsim/script_store.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "log_capture.h"
#include "replay_support.h"
#include "test_vm.h"

namespace {

using replay::describeEvents;
using replay::describeScript;
using testing_vm::LocalFrame;
using testing_vm::takeException;

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kProbeClass[] = "com/brevinor/vyr/orvalume/testing/ReplayProbe";
constexpr char kFilesClass[] = "com/brevinor/vyr/orvalume/testing/RecordingFiles";
constexpr char kWriterClass[] = "com/brevinor/vyr/orvalume/testing/RecordingFiles$FailingWriter";
constexpr char kRecorderClass[] = "com/brevinor/vyr/orvalume/GestureScriptRecorder";
constexpr char kListener[] = "Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;";
// Only a failing test waits this long; a VM under qemu on a busy machine can be slow.
constexpr jlong kTimeoutMs = 60000;

// A recorded pause is the time from one arrival to the next in whole milliseconds, rounded
// down: never shorter than the script's, since the replay waits its pause after the previous
// callback has returned. It is longer by the delivery's own time (the callback, the
// recording, the listener, the scheduling of a busy machine or of qemu), which this bounds
// generously: on two cores under qemu with other tests running, up to about 1.3 s was seen
// for the first gesture. That the pauses are not longer than what passed is checked apart:
// together they fit in the time from the recorder's start to the last arrival.
constexpr long kPauseToleranceMs = 3000;

struct Recorded {
  std::string name;
  std::string text;  // of the script, written to a file; empty: the sample of that name
};

void PrintTo(const Recorded& r, std::ostream* out) { *out << r.name; }

// The extremes the format holds, and gestures without pauses between them.
const char kExtremes[] =
    "screen 4000 3000\n"
    "feature -7 supported gestures\n"
    "feature 2 supported enabled\n"
    "gesture 2147483647 -2147483648\n"
    "track -2147483648,2147483647 0,0\n"
    "track\n"
    "gesture -1\n"
    "pause 30\n"
    "gesture 0 7\n"
    "track 1,-1\n"
    "gesture 5 5\n";

// Long pauses one after another: a pause measured from anything but the previous arrival
// would be off by more than the tolerance by the last of them.
const char kPaced[] =
    "feature 4 supported gestures\n"
    "pause 450\ngesture 1\ntrack 1,1\n"
    "pause 450\ngesture 2\ntrack 2,2\n"
    "pause 450\ngesture 3\ntrack 3,3\n"
    "pause 450\ngesture 4\ntrack 4,4\n"
    "pause 10\ngesture 5\ntrack 5,5\n";

class RecordTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    test_log::install();
    frame_ = new LocalFrame(env_);
    managerClass_ = env_->FindClass(kManagerClass);
    probeClass_ = env_->FindClass(kProbeClass);
    filesClass_ = env_->FindClass(kFilesClass);
    recorderClass_ = env_->FindClass(kRecorderClass);
    ASSERT_TRUE(managerClass_ && probeClass_ && filesClass_ && recorderClass_)
        << takeException(env_);
  }

  void TearDown() override {
    if (manager_ != nullptr) {
      env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, "release", "()V"));
      EXPECT_EQ("", takeException(env_));
    }
    delete frame_;
    zsim_reset();
    VmTest::TearDown();
  }

  void load(const std::string& path) {
    char error[256] = "";
    ASSERT_EQ(0, zsim_replay_load(path.c_str(), error, sizeof error)) << error;
  }

  // A new TouchManager whose listener is recorder, which hands each gesture to a new probe.
  void startWith(jobject recorder) {
    manager_ = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    ASSERT_EQ("", takeException(env_));
    env_->CallVoidMethod(manager_,
                         env_->GetMethodID(managerClass_, "setGestureListener",
                                           (std::string("(") + kListener + ")V").c_str()),
                         recorder);
    ASSERT_EQ("", takeException(env_));
  }

  jobject newProbe() {
    jobject probe = env_->NewObject(probeClass_, env_->GetMethodID(probeClass_, "<init>", "()V"));
    EXPECT_EQ("", takeException(env_));
    return probe;
  }

  void enable(int feature) {
    env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, "enable", "(I)V"), feature);
    ASSERT_EQ("", takeException(env_));
  }

  bool awaitCount(jobject probe, int n) {
    const jboolean reached = env_->CallBooleanMethod(
        probe, env_->GetMethodID(probeClass_, "awaitCount", "(IJ)Z"), n, kTimeoutMs);
    EXPECT_EQ("", takeException(env_));
    return reached;
  }

  std::vector<std::string> received(jobject probe) {
    auto events = static_cast<jobjectArray>(env_->CallObjectMethod(
        probe, env_->GetMethodID(probeClass_, "events",
                                 "()[Lcom/brevinor/vyr/orvalume/TouchManager$GestureEvent;")));
    EXPECT_EQ("", takeException(env_));
    return describeEvents(env_, events);
  }

  std::vector<std::string> threads(jobject probe) {
    auto names = static_cast<jobjectArray>(env_->CallObjectMethod(
        probe, env_->GetMethodID(probeClass_, "threads", "()[Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringsOf(env_, names);
  }

  int recorderInt(jobject recorder, const char* name) {
    const jint value =
        env_->CallIntMethod(recorder, env_->GetMethodID(recorderClass_, name, "()I"));
    EXPECT_EQ("", takeException(env_));
    return value;
  }

  // The recorder's error as "class: message", "" for none.
  std::string recorderError(jobject recorder) {
    LocalFrame frame(env_);
    jobject error = env_->CallObjectMethod(
        recorder, env_->GetMethodID(recorderClass_, "getError", "()Ljava/io/IOException;"));
    EXPECT_EQ("", takeException(env_));
    if (error == nullptr) return "";
    jclass throwable = env_->FindClass("java/lang/Throwable");
    auto text = static_cast<jstring>(env_->CallObjectMethod(
        error, env_->GetMethodID(throwable, "toString", "()Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringOf(env_, text);
  }

  // What the manager answers for each id: "ID" then S or - (isSupported), E or - (isEnabled,
  // asked of a supported feature only), each followed by a space.
  std::string answers(const std::vector<jint>& ids) {
    std::string out;
    jmethodID isSupported = env_->GetMethodID(managerClass_, "isSupported", "(I)Z");
    jmethodID isEnabled = env_->GetMethodID(managerClass_, "isEnabled", "(I)Z");
    for (jint id : ids) {
      const bool supported = env_->CallBooleanMethod(manager_, isSupported, id);
      EXPECT_EQ("", takeException(env_));
      const bool enabled = supported && env_->CallBooleanMethod(manager_, isEnabled, id);
      EXPECT_EQ("", takeException(env_));
      out += std::to_string(id) + (supported ? "S" : "-") + (enabled ? "E" : "-") + " ";
    }
    return out;
  }

  void closeRecorder(jobject recorder) {
    env_->CallVoidMethod(recorder, env_->GetMethodID(recorderClass_, "close", "()V"));
    ASSERT_EQ("", takeException(env_));
  }

  replay::ScratchDir dir_;
  LocalFrame* frame_ = nullptr;
  jclass managerClass_ = nullptr;
  jclass probeClass_ = nullptr;
  jclass filesClass_ = nullptr;
  jclass recorderClass_ = nullptr;
  jobject manager_ = nullptr;
};

class RoundTripTest : public RecordTest, public ::testing::WithParamInterface<Recorded> {};

// Replays S, records it on the client's thread, reads the recording with the script reader.
TEST_P(RoundTripTest, RecordingHoldsTheSameGesturesAndPausesWithinTheTolerance) {
  const Recorded& r = GetParam();
  const std::string scriptPath = r.text.empty()
                                     ? std::string(TOUCHMGR_SAMPLES_DIR "/") + r.name + ".gestures"
                                     : dir_.write("script.gestures", r.text);
  const zuntsim::GestureScript script = replay::readScript(scriptPath);
  ASSERT_FALSE(script.gestures.empty());
  const int count = static_cast<int>(script.gestures.size());
  load(scriptPath);

  const std::string recordingPath = dir_.file("recording.gestures");
  jobject probe = newProbe();
  jstring path = env_->NewStringUTF(recordingPath.c_str());
  // Made just before the feature is enabled: the first pause is measured from here.
  const auto beforeTheRecorder = std::chrono::steady_clock::now();
  jobject recorder = env_->CallStaticObjectMethod(
      filesClass_,
      env_->GetStaticMethodID(
          filesClass_, "toFile",
          (std::string("(Ljava/lang/String;I") + kListener + ")L" + kRecorderClass + ";").c_str()),
      path, script.gestureFeature, probe);
  ASSERT_EQ("", takeException(env_));
  startWith(recorder);
  enable(script.gestureFeature);
  ASSERT_TRUE(awaitCount(probe, count));
  const auto afterTheLast = std::chrono::steady_clock::now();
  // Written and flushed as each gesture came: the file holds them all before it is closed.
  EXPECT_EQ(describeScript(script), describeScript(replay::readScript(recordingPath)));
  closeRecorder(recorder);
  EXPECT_EQ("", recorderError(recorder));
  EXPECT_EQ(count, recorderInt(recorder, "getRecordedCount"));
  EXPECT_EQ(describeScript(script), received(probe)) << "the recorder hands every gesture on";

  const zuntsim::GestureScript recording = replay::readScript(recordingPath);
  EXPECT_EQ(describeScript(script), describeScript(recording));
  EXPECT_TRUE(recording.hasGestureFeature);
  EXPECT_EQ(script.gestureFeature, recording.gestureFeature);
  ASSERT_EQ(1u, recording.features.size());
  EXPECT_TRUE(recording.features[0].supported);
  EXPECT_FALSE(recording.features[0].enabled);

  ASSERT_EQ(script.gestures.size(), recording.gestures.size());
  long largest = 0;
  uint64_t recorded = 0;
  for (size_t i = 0; i < script.gestures.size(); ++i) {
    const long error = static_cast<long>(recording.gestures[i].pauseMs) -
                       static_cast<long>(script.gestures[i].pauseMs);
    EXPECT_GE(error, 0) << "gesture " << i + 1 << " recorded a shorter pause";
    EXPECT_LE(error, kPauseToleranceMs) << "gesture " << i + 1;
    largest = std::max(largest, error);
    recorded += recording.gestures[i].pauseMs;
  }
  // Each pause runs from one arrival to the next: together, no longer than what passed.
  const auto passed =
      std::chrono::duration_cast<std::chrono::milliseconds>(afterTheLast - beforeTheRecorder);
  EXPECT_LE(recorded, static_cast<uint64_t>(passed.count()));
  // The figure to report: how much longer than the script's the recorded pauses came out.
  std::printf("%s: largest pause error %ld ms (tolerance 0 to +%ld ms)\n", r.name.c_str(), largest,
              kPauseToleranceMs);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RoundTripTest,
                         ::testing::Values(Recorded{"tap", ""}, Recorded{"swipe", ""},
                                           Recorded{"pinch", ""}, Recorded{"tour", ""},
                                           Recorded{"full-tracks", ""},
                                           Recorded{"extremes", kExtremes},
                                           Recorded{"paced", kPaced}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// The third gesture's write fails: the recording stops there with the error kept, the file
// holds the gestures before it as a script that replays, and the client's thread delivers
// every gesture to the listener with nothing thrown into the bridge.
TEST_F(RecordTest, RecordingCutByAnIoErrorIsReportedAndTheClientsThreadGoesOn) {
  constexpr int kGestures = 6;
  std::string text = "feature 1 supported gestures\n";
  for (int i = 1; i <= kGestures; ++i) {
    text += "gesture " + std::to_string(i) + " " + std::to_string(-i) + "\ntrack " +
            std::to_string(i) + ",2 3,4\n";
  }
  const std::string scriptPath = dir_.write("script.gestures", text);
  const zuntsim::GestureScript script = replay::readScript(scriptPath);
  load(scriptPath);

  const std::string recordingPath = dir_.file("recording.gestures");
  jobject probe = newProbe();
  jstring path = env_->NewStringUTF(recordingPath.c_str());
  // Write 1 is the heading, then one write a gesture: the fourth is the third gesture's.
  jobject writer = env_->CallStaticObjectMethod(
      filesClass_,
      env_->GetStaticMethodID(filesClass_, "failingFile",
                              (std::string("(Ljava/lang/String;I)L") + kWriterClass + ";").c_str()),
      path, 4);
  ASSERT_EQ("", takeException(env_));
  jmethodID constructor = env_->GetMethodID(
      recorderClass_, "<init>", (std::string("(Ljava/io/Writer;I") + kListener + ")V").c_str());
  jobject recorder = env_->NewObject(recorderClass_, constructor, writer, 1, probe);
  ASSERT_EQ("", takeException(env_));
  startWith(recorder);
  test_log::clear();
  enable(1);
  ASSERT_TRUE(awaitCount(probe, kGestures));

  EXPECT_EQ(describeScript(script), received(probe));
  EXPECT_EQ(std::vector<std::string>(kGestures, "zuntsim-replay"), threads(probe));
  EXPECT_EQ("java.io.IOException: disk full on purpose", recorderError(recorder));
  EXPECT_EQ(2, recorderInt(recorder, "getRecordedCount"));
  jclass writerClass = env_->GetObjectClass(writer);
  EXPECT_EQ(0,
            env_->CallIntMethod(writer, env_->GetMethodID(writerClass, "callsAfterFailure", "()I")))
      << "the recorder went on writing after the error";
  EXPECT_EQ("", takeException(env_));
  const jboolean recording =
      env_->CallBooleanMethod(recorder, env_->GetMethodID(recorderClass_, "isRecording", "()Z"));
  EXPECT_EQ("", takeException(env_));
  EXPECT_FALSE(recording);
  for (const test_log::Line& line : test_log::bridgeLines()) {
    EXPECT_EQ(std::string::npos, line.message.find("exception")) << line;
  }

  // Closing does not replace the first error with its own.
  closeRecorder(recorder);
  EXPECT_EQ("java.io.IOException: disk full on purpose", recorderError(recorder));

  zuntsim::GestureScript cut = replay::readScript(recordingPath);
  std::vector<std::string> expected = describeScript(script);
  expected.resize(2);
  EXPECT_EQ(expected, describeScript(cut));
}

// The features that an app names are recorded as the device answered for them when the
// recorder was made, and a replay of the recording, through the bridge, answers
// isSupported and isEnabled for each of them as the device did.
TEST_F(RecordTest, FeaturesTheAppNamesReplayAsTheDeviceAnsweredThem) {
  const std::string scriptPath = dir_.write("script.gestures",
                                            "screen 800 600\n"
                                            "feature 3 supported enabled\n"
                                            "feature -7 supported gestures\n"
                                            "feature 4 supported\n"
                                            "feature 5 supported enabled\n"
                                            "feature 8\n"
                                            "gesture 1 2\ntrack 1,1\npause 20\ngesture 2\n");
  const zuntsim::GestureScript script = replay::readScript(scriptPath);
  load(scriptPath);
  const std::vector<jint> named = {3, 4, 8, 11, 5};
  manager_ = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  // The app's own changes before the recording starts are part of what it records.
  enable(4);
  env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, "disable", "(I)V"), 5);
  ASSERT_EQ("", takeException(env_));
  const std::string device = answers(named);

  const std::string recordingPath = dir_.file("recording.gestures");
  jclass fileWriter = env_->FindClass("java/io/FileWriter");
  jobject out =
      env_->NewObject(fileWriter, env_->GetMethodID(fileWriter, "<init>", "(Ljava/lang/String;)V"),
                      env_->NewStringUTF(recordingPath.c_str()));
  ASSERT_EQ("", takeException(env_));
  jintArray ids = env_->NewIntArray(static_cast<jsize>(named.size()));
  env_->SetIntArrayRegion(ids, 0, static_cast<jsize>(named.size()), named.data());
  jobject probe = newProbe();
  jobject recorder = env_->NewObject(recorderClass_,
                                     env_->GetMethodID(recorderClass_, "<init>",
                                                       (std::string("(Ljava/io/Writer;IIIL") +
                                                        kManagerClass + ";[I" + kListener + ")V")
                                                           .c_str()),
                                     out, -7, 800, 600, manager_, ids, probe);
  ASSERT_EQ("", takeException(env_));
  env_->CallVoidMethod(manager_,
                       env_->GetMethodID(managerClass_, "setGestureListener",
                                         (std::string("(") + kListener + ")V").c_str()),
                       recorder);
  ASSERT_EQ("", takeException(env_));
  enable(-7);
  ASSERT_TRUE(awaitCount(probe, 2));
  closeRecorder(recorder);
  EXPECT_EQ("", recorderError(recorder));
  env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, "release", "()V"));
  ASSERT_EQ("", takeException(env_));
  manager_ = nullptr;

  const zuntsim::GestureScript recording = replay::readScript(recordingPath);
  EXPECT_EQ(describeScript(script), describeScript(recording));
  EXPECT_EQ(800, recording.screenWidth);
  EXPECT_EQ(600, recording.screenHeight);
  EXPECT_EQ(-7, recording.gestureFeature);
  std::string features;
  for (const zuntsim::ScriptFeature& f : recording.features) {
    features += std::to_string(f.id) + (f.supported ? "S" : "-") + (f.enabled ? "E" : "-") + " ";
  }
  EXPECT_EQ("-7S- 3SE 4SE 8-- 11-- 5S- ", features);

  load(recordingPath);
  manager_ = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ(device, answers(named));
  EXPECT_EQ("3SE 4SE 8-- 11-- 5S- ", device);
}

}  // namespace
