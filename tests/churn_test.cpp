// Setup and release, over and over, under load: a client thread delivers gestures to the
// latest client between each setup and its release, and Java threads call the operations
// meanwhile. No gesture arrives after its release returned, every operation after release
// raises, and the VM's global references and resident memory end where they were.
#include <TouchManagerClient.h>
#include <zuntsim/operations.h>
#include <zuntsim/streams.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "jni_refs.h"
#include "log_capture.h"
#include "memory_use.h"
#include "test_vm.h"

namespace {

using orvaLume::ITouchManagerClient;
using testing_vm::LocalFrame;
using testing_vm::takeException;
using GestureData = ITouchManagerClient::GestureData;

// The Java heap fully committed and touched from the start, so that its growth cannot pass
// for native memory in the resident size; interpreted only, since compiler threads hold
// global references and arenas of their own while they compile, which would show in both
// counts.
[[maybe_unused]] const bool kVmOptions =
    testing_vm::addVmOptions({"-Xms64m", "-Xmx64m", "-XX:+AlwaysPreTouch", "-Xint"});

constexpr char kChurnClass[] = "com/brevinor/vyr/orvalume/testing/Churn";

constexpr jint kCycles = 10000;
constexpr jint kCallerThreads = 2;
constexpr bool kSupported = true;
constexpr bool kEnabled = false;
constexpr jlong kGestureTimeoutMillis = 60000;  // only a lost gesture waits this long

// Indexes of Churn.figures.
enum ChurnFigure {
  kCyclesDone,
  kGestures,
  kLateGestures,
  kCyclesWithoutGesture,
  kCalls,
  kCallsAfterRelease,
  kChecksAfterRelease,
  kUnexpected,
  kChurnFigures
};

// A context leaked per cycle, with its client and their reference counts, is some 200 bytes
// on 64 bits and 120 on 32; 10,000 of them exceed the heap's bound many times over. The
// resident size's is coarser, for what the heap does not hold.
constexpr size_t kHeapBoundKiB = 256;
constexpr size_t kResidentBoundKiB = 2 * 1024;
// Threads that a run ended may still be giving back what they hold: the figures before are
// the lowest of a while, those after are read until they are back within their bounds,
// which only a leak keeps them from.
constexpr std::chrono::milliseconds kSettling{2000};
constexpr std::chrono::milliseconds kLeakWait{60000};

struct Figures {
  bool complete = false;
  jlong churn[kChurnFigures] = {};
  std::string firstUnexpected;
  double seconds = 0;
};

class ChurnTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    scriptClient();
    GestureData record{};
    record.trackCount = 1;
    record.trackLengths[0] = 2;
    record.seriesA[0][0] = record.seriesA[0][1] = 5;
    const zsim_stream_config config{nullptr, &record, 1, 0};
    stream_ = zsim_stream_start(&config);
    ASSERT_NE(nullptr, stream_);
    test_log::setPaused(true);  // the bridge logs some twenty lines per cycle
  }

  void TearDown() override {
    test_log::setPaused(false);
    if (stream_ != nullptr) {
      zsim_stream_stop(stream_);
      zsim_stream_join(stream_);
    }
    EXPECT_EQ(0u, zsim_live_clients());
    zsim_reset();
    VmTest::TearDown();
  }

  // Counting mode, without a record of the operations, and the answers Churn expects.
  static void scriptClient() {
    zsim_reset();
    zsim_set_counting(true);
    zsim_set_answer(ZSIM_OP_IS_SUPPORTED, kSupported);
    zsim_set_answer(ZSIM_OP_IS_ENABLED, kEnabled);
  }

  Figures run(jint cycles) {
    LocalFrame frame(env_);
    Figures figures;
    const auto started = std::chrono::steady_clock::now();
    jclass churnClass = env_->FindClass(kChurnClass);
    jobject churn = env_->CallStaticObjectMethod(
        churnClass,
        env_->GetStaticMethodID(churnClass, "run",
                                "(IIZZJ)Lcom/brevinor/vyr/orvalume/testing/Churn;"),
        cycles, kCallerThreads, kSupported, kEnabled, kGestureTimeoutMillis);
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ("", takeException(env_));
    if (churn == nullptr) return figures;
    auto counts = static_cast<jlongArray>(
        env_->CallObjectMethod(churn, env_->GetMethodID(churnClass, "figures", "()[J")));
    EXPECT_EQ("", takeException(env_));
    if (counts != nullptr && env_->GetArrayLength(counts) == kChurnFigures) {
      env_->GetLongArrayRegion(counts, 0, kChurnFigures, figures.churn);
      figures.complete = true;
    }
    auto unexpected = static_cast<jstring>(env_->CallObjectMethod(
        churn, env_->GetMethodID(churnClass, "firstUnexpected", "()Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    figures.firstUnexpected = testing_vm::stringOf(env_, unexpected, "");
    return figures;
  }

  // Global references, once the threads that the last run ended have let theirs go.
  size_t globalRefsSettled(size_t expected) {
    const auto end = std::chrono::steady_clock::now() + kLeakWait;
    size_t count = jni_refs::globalRefs(env_);
    while (count > expected && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      count = jni_refs::globalRefs(env_);
    }
    return count;
  }

  zsim_stream* stream_ = nullptr;
};

void printFigures(const char* name, const Figures& f) {
  printf("churn (%s): %" PRId64 " cycles in %.1f s; %" PRId64 " gestures received, %" PRId64
         " after their release; %" PRId64 " calls from %d threads, %" PRId64
         " of them after release, and %" PRId64
         " calls by the cycles after release, all raised; %" PRId64 " unexpected outcomes\n",
         name, static_cast<int64_t>(f.churn[kCyclesDone]), f.seconds,
         static_cast<int64_t>(f.churn[kGestures]), static_cast<int64_t>(f.churn[kLateGestures]),
         static_cast<int64_t>(f.churn[kCalls]), kCallerThreads,
         static_cast<int64_t>(f.churn[kCallsAfterRelease]),
         static_cast<int64_t>(f.churn[kChecksAfterRelease]),
         static_cast<int64_t>(f.churn[kUnexpected]));
}

void expectNothingAfterRelease(jint cycles, const Figures& f) {
  ASSERT_TRUE(f.complete);
  EXPECT_EQ(cycles, f.churn[kCyclesDone]);
  EXPECT_EQ(0, f.churn[kUnexpected]) << "first: " << f.firstUnexpected;
  EXPECT_EQ(0, f.churn[kLateGestures]);
  EXPECT_EQ(0, f.churn[kCyclesWithoutGesture]);
  EXPECT_GE(f.churn[kGestures], cycles);
  // Each cycle's own calls after its release prove that they raise; the callers' calls meet
  // releases at whatever points the machine's scheduling gives them, however many they are.
  EXPECT_EQ(5 * static_cast<jlong>(cycles), f.churn[kChecksAfterRelease]);
}

TEST_F(ChurnTest, TenThousandCyclesUnderLoadLeaveNothingBehind) {
  // A warm-up as long as the run grows every cache to its size, the factory's record of
  // calls among them.
  const Figures warm = run(kCycles);
  printFigures("warm-up", warm);
  expectNothingAfterRelease(kCycles, warm);
  scriptClient();  // empties the factory's record of calls, which keeps its capacity
  const size_t globalsBefore = jni_refs::globalRefs(env_);
  const memory_use::Reading before = memory_use::lowest(kSettling);

  const Figures figures = run(kCycles);
  printFigures("full", figures);
  expectNothingAfterRelease(kCycles, figures);
  EXPECT_EQ(0u, zsim_live_clients());
  const size_t globalsAfter = globalRefsSettled(globalsBefore);
  const memory_use::Reading bound{
      memory_use::kResidentUnchecked != nullptr ? SIZE_MAX : before.residentKib + kResidentBoundKiB,
      memory_use::kHeapUnchecked != nullptr ? SIZE_MAX : before.heapKib + kHeapBoundKiB};
  const memory_use::Reading after = memory_use::lowest(kLeakWait, bound);
  zsim_stream_stop(stream_);
  const uint64_t delivered = zsim_stream_join(stream_);
  stream_ = nullptr;
  printf("churn: %" PRIu64
         " gestures delivered by the client thread; global references %zu "
         "before, %zu after\n",
         delivered, globalsBefore, globalsAfter);
  memory_use::print("churn", "native heap in use", "before", before.heapKib, "after", after.heapKib,
                    kHeapBoundKiB, memory_use::kHeapUnchecked);
  memory_use::print("churn", "resident memory", "before", before.residentKib, "after",
                    after.residentKib, kResidentBoundKiB, memory_use::kResidentUnchecked);
  EXPECT_EQ(globalsBefore, globalsAfter);
  EXPECT_LE(after.heapKib, bound.heapKib);
  EXPECT_LE(after.residentKib, bound.residentKib);
}

}  // namespace
