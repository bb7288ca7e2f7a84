// Load on one set-up TouchManager: four Java threads call the five operations while two
// client threads deliver numbered gestures. Every gesture reaches Java once and in order,
// every call gets what the client was scripted to answer, the VM reports no JNI fault, and
// resident memory ends where it settled after a warm-up.
#include <TouchManagerClient.h>
#include <zuntsim/operations.h>
#include <zuntsim/streams.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "log_capture.h"
#include "memory_use.h"
#include "test_vm.h"

namespace {

using orvaLume::ITouchManagerClient;
using testing_vm::LocalFrame;
using testing_vm::takeException;
using GestureData = ITouchManagerClient::GestureData;

// The Java heap fully committed and touched from the start, so that its growth cannot pass
// for native memory in the resident size.
[[maybe_unused]] const bool kVmOptions =
    testing_vm::addVmOptions({"-Xms64m", "-Xmx64m", "-XX:+AlwaysPreTouch"});

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kLoadClass[] = "com/brevinor/vyr/orvalume/testing/ControlLoad";
constexpr char kSequencesClass[] = "com/brevinor/vyr/orvalume/testing/GestureSequences";

constexpr int kCallerThreads = 4;
constexpr int kClientThreads = 2;
constexpr bool kSupported = true;  // the two queries answer differently, so a swap shows
constexpr bool kEnabled = false;
constexpr zsim_op kOperations[] = {ZSIM_OP_IS_SUPPORTED, ZSIM_OP_IS_ENABLED, ZSIM_OP_ENABLE,
                                   ZSIM_OP_DISABLE, ZSIM_OP_CONFIGURE_VM_REGION};

// One block leaked per gesture of the full run (16 bytes at the least, on 32 bits) would
// exceed the heap's bound. The resident size's is coarser, for what the heap does not hold,
// and leaves room for code that the VM still compiles in the full run.
constexpr size_t kHeapBoundKiB = 512;
constexpr size_t kResidentBoundKiB = 8 * 1024;
// Long enough for the VM to empty its compiler's pools once (see memory_use::lowest).
constexpr std::chrono::milliseconds kSettling{6000};

// The record every gesture is a copy of, and its tracks as GestureSequences renders them.
GestureData templateRecord() {
  GestureData record{};
  record.trackCount = 2;
  record.trackLengths[0] = 3;
  record.trackLengths[1] = 2;
  for (int t = 0; t < 2; ++t) {
    for (int j = 0; j < record.trackLengths[t]; ++j) {
      record.seriesA[t][j] = 100 * t + j + 1;
      record.seriesB[t][j] = -(100 * t + j + 1);
    }
  }
  return record;
}
constexpr char kTemplateTracks[] = "[3, 2] [1, 2, 3][-1, -2, -3] [101, 102][-101, -102]";

struct Round {
  const char* name;
  jint callsPerThread;
  uint64_t gesturesPerThread;
  jint firstStreamId;  // a new pair per round, so that no gesture of one counts in the next
};

// Indexes of ControlLoad.figures and GestureSequences.figures.
enum CallFigure { kCalls, kWrongAnswers, kExceptions, kCallFigures };
enum StreamFigure {
  kReceived,
  kLost,
  kDuplicated,
  kOutOfOrder,
  kOtherThread,
  kOtherTracks,
  kStreamFigures
};

struct StreamFigures {
  uint64_t delivered = 0;
  jlong java[kStreamFigures] = {};
  std::string tracks;
};

struct Figures {
  bool complete = true;  // every figure came back from Java
  jlong calls[kCallFigures] = {};
  std::string firstFailure;
  uint64_t reachedClient[std::size(kOperations)] = {};
  uint64_t callsWhileDelivering = 0;
  StreamFigures streams[kClientThreads];
  jlong foreign = 0;
  double seconds = 0;
};

uint64_t clientCallCount() {
  uint64_t total = 0;
  for (zsim_op op : kOperations) total += zsim_op_count(op);
  return total;
}

class LoadStressTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    zsim_set_counting(true);
    zsim_set_answer(ZSIM_OP_IS_SUPPORTED, kSupported);
    zsim_set_answer(ZSIM_OP_IS_ENABLED, kEnabled);
    LocalFrame frame(env_);
    managerClass_ = static_cast<jclass>(env_->NewGlobalRef(env_->FindClass(kManagerClass)));
    jobject manager =
        env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    ASSERT_EQ("", takeException(env_));
    manager_ = env_->NewGlobalRef(manager);
    client_ = zsim_latest_client();
    test_log::setPaused(true);  // the bridge logs two lines per gesture
  }

  void TearDown() override {
    test_log::setPaused(false);
    if (manager_ != nullptr) {
      env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, "release", "()V"));
      EXPECT_EQ("", takeException(env_));
      env_->DeleteGlobalRef(manager_);
    }
    env_->DeleteGlobalRef(managerClass_);
    EXPECT_EQ(0u, zsim_live_clients());
    zsim_reset();
    VmTest::TearDown();
  }

  // The n values of a Java long[] into out; false for null or another length.
  bool copy(jlongArray array, jlong* out, jsize n) {
    if (array == nullptr || env_->GetArrayLength(array) != n) return false;
    env_->GetLongArrayRegion(array, 0, n, out);
    return true;
  }

  std::string string(jstring s) { return testing_vm::stringOf(env_, s, ""); }

  // Callers and client threads at once, until both are done.
  Figures run(const Round& round) {
    LocalFrame frame(env_);
    Figures figures;
    const auto started = std::chrono::steady_clock::now();
    jclass sequencesClass = env_->FindClass(kSequencesClass);
    jobject sequences = env_->NewObject(
        sequencesClass, env_->GetMethodID(sequencesClass, "<init>", "(III)V"), round.firstStreamId,
        kClientThreads, static_cast<jint>(round.gesturesPerThread));
    env_->CallVoidMethod(manager_,
                         env_->GetMethodID(managerClass_, "setGestureListener",
                                           "(Lcom/brevinor/vyr/orvalume/TouchManager$"
                                           "GestureListener;)V"),
                         sequences);
    EXPECT_EQ("", takeException(env_));

    uint64_t reachedBefore[std::size(kOperations)];
    for (size_t i = 0; i < std::size(kOperations); ++i) {
      reachedBefore[i] = zsim_op_count(kOperations[i]);
    }
    jclass loadClass = env_->FindClass(kLoadClass);
    jobject load = env_->CallStaticObjectMethod(
        loadClass,
        env_->GetStaticMethodID(loadClass, "start",
                                "(Lcom/brevinor/vyr/orvalume/TouchManager;IIZZ)L"
                                "com/brevinor/vyr/orvalume/testing/ControlLoad;"),
        manager_, kCallerThreads, round.callsPerThread, kSupported, kEnabled);
    EXPECT_EQ("", takeException(env_));

    const GestureData record = templateRecord();
    const uint64_t callsAtStreamsStart = clientCallCount();
    zsim_stream* streams[kClientThreads];
    for (int i = 0; i < kClientThreads; ++i) {
      const zsim_stream_config config{client_, &record, round.firstStreamId + i,
                                      round.gesturesPerThread};
      streams[i] = zsim_stream_start(&config);
    }
    for (int i = 0; i < kClientThreads; ++i) {
      if (streams[i] != nullptr) figures.streams[i].delivered = zsim_stream_join(streams[i]);
    }
    figures.callsWhileDelivering = clientCallCount() - callsAtStreamsStart;

    env_->CallVoidMethod(load, env_->GetMethodID(loadClass, "await", "()V"));
    EXPECT_EQ("", takeException(env_));
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (size_t i = 0; i < std::size(kOperations); ++i) {
      figures.reachedClient[i] = zsim_op_count(kOperations[i]) - reachedBefore[i];
    }
    auto callsFigures = static_cast<jlongArray>(
        env_->CallObjectMethod(load, env_->GetMethodID(loadClass, "figures", "()[J")));
    EXPECT_EQ("", takeException(env_));
    figures.complete = copy(callsFigures, figures.calls, kCallFigures);
    auto firstFailure = static_cast<jstring>(env_->CallObjectMethod(
        load, env_->GetMethodID(loadClass, "firstFailure", "()Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    figures.firstFailure = string(firstFailure);
    for (int i = 0; i < kClientThreads; ++i) {
      const jint id = round.firstStreamId + i;
      auto streamFigures = static_cast<jlongArray>(env_->CallObjectMethod(
          sequences, env_->GetMethodID(sequencesClass, "figures", "(I)[J"), id));
      EXPECT_EQ("", takeException(env_));
      figures.complete &= copy(streamFigures, figures.streams[i].java, kStreamFigures);
      auto tracks = static_cast<jstring>(env_->CallObjectMethod(
          sequences, env_->GetMethodID(sequencesClass, "tracks", "(I)Ljava/lang/String;"), id));
      EXPECT_EQ("", takeException(env_));
      figures.streams[i].tracks = string(tracks);
    }
    figures.foreign =
        env_->CallLongMethod(sequences, env_->GetMethodID(sequencesClass, "foreign", "()J"));
    EXPECT_EQ("", takeException(env_));
    return figures;
  }

  jclass managerClass_ = nullptr;
  jobject manager_ = nullptr;
  const void* client_ = nullptr;
};

void printFigures(const Round& round, const Figures& f) {
  uint64_t delivered = 0;
  jlong sum[kStreamFigures] = {};
  for (const StreamFigures& stream : f.streams) {
    delivered += stream.delivered;
    for (int i = 0; i < kStreamFigures; ++i) sum[i] += stream.java[i];
  }
  printf("load (%s): %" PRId64 " calls on %d threads, %" PRIu64
         " of them while the client threads delivered; %" PRId64 " wrong answers, %" PRId64
         " exceptions\n",
         round.name, static_cast<int64_t>(f.calls[kCalls]), kCallerThreads, f.callsWhileDelivering,
         static_cast<int64_t>(f.calls[kWrongAnswers]), static_cast<int64_t>(f.calls[kExceptions]));
  printf("load (%s): %" PRIu64 " gestures delivered on %d client threads, %" PRId64
         " received; lost %" PRId64 ", duplicated %" PRId64 ", out of order %" PRId64 "; %.1f s\n",
         round.name, delivered, kClientThreads, static_cast<int64_t>(sum[kReceived]),
         static_cast<int64_t>(sum[kLost]), static_cast<int64_t>(sum[kDuplicated]),
         static_cast<int64_t>(sum[kOutOfOrder]), f.seconds);
}

void expectLostNothing(const Round& round, const Figures& f) {
  SCOPED_TRACE(round.name);
  ASSERT_TRUE(f.complete);
  EXPECT_EQ(static_cast<jlong>(kCallerThreads) * round.callsPerThread, f.calls[kCalls]);
  EXPECT_EQ(0, f.calls[kWrongAnswers]) << f.firstFailure;
  EXPECT_EQ(0, f.calls[kExceptions]) << f.firstFailure;
  for (size_t i = 0; i < std::size(kOperations); ++i) {
    EXPECT_EQ(static_cast<uint64_t>(kCallerThreads) * round.callsPerThread / 5, f.reachedClient[i])
        << "operation " << kOperations[i];
  }
  EXPECT_GT(f.callsWhileDelivering, 0u) << "the callers were done before the client began";
  for (int i = 0; i < kClientThreads; ++i) {
    SCOPED_TRACE("client thread " + std::to_string(i));
    const StreamFigures& stream = f.streams[i];
    EXPECT_EQ(round.gesturesPerThread, stream.delivered);
    EXPECT_EQ(static_cast<jlong>(round.gesturesPerThread), stream.java[kReceived]);
    EXPECT_EQ(0, stream.java[kLost]);
    EXPECT_EQ(0, stream.java[kDuplicated]);
    EXPECT_EQ(0, stream.java[kOutOfOrder]);
    EXPECT_EQ(0, stream.java[kOtherThread]);
    EXPECT_EQ(0, stream.java[kOtherTracks]);
    EXPECT_EQ(kTemplateTracks, stream.tracks);
  }
  EXPECT_EQ(0, f.foreign);
}

TEST_F(LoadStressTest, FourCallersAndTwoClientThreadsLoseNothingAndHoldNoMemory) {
  // The warm-up brings the VM's compiled code and every cache to size; one a tenth of the
  // full run left up to 4 MiB of that growth to it.
  const Round warmUp{"warm-up", 100000, 40000, 1};
  const Round full{"full", 250000, 100000, 11};
  const Figures warm = run(warmUp);
  printFigures(warmUp, warm);
  expectLostNothing(warmUp, warm);
  const memory_use::Reading settled = memory_use::lowest(kSettling);

  const Figures figures = run(full);
  // A compilation that the full run set off may end after the first emptying: one more.
  const memory_use::Reading bound{
      memory_use::kResidentUnchecked != nullptr ? SIZE_MAX
                                                : settled.residentKib + kResidentBoundKiB,
      memory_use::kHeapUnchecked != nullptr ? SIZE_MAX : settled.heapKib + kHeapBoundKiB};
  memory_use::Reading after = memory_use::lowest(kSettling);
  if (after.residentKib > bound.residentKib || after.heapKib > bound.heapKib) {
    const memory_use::Reading later = memory_use::lowest(kSettling, bound);
    after = {std::min(after.residentKib, later.residentKib),
             std::min(after.heapKib, later.heapKib)};
  }
  printFigures(full, figures);
  memory_use::print("load", "native heap in use", "after the warm-up", settled.heapKib,
                    "after the full run", after.heapKib, kHeapBoundKiB, memory_use::kHeapUnchecked);
  memory_use::print("load", "resident memory", "after the warm-up", settled.residentKib,
                    "after the full run", after.residentKib, kResidentBoundKiB,
                    memory_use::kResidentUnchecked);
  expectLostNothing(full, figures);
  EXPECT_LE(after.heapKib, bound.heapKib);
  EXPECT_LE(after.residentKib, bound.residentKib);
}

}  // namespace
