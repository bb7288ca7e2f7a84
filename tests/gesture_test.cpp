// Gesture delivery: records that the simulated client delivers from a thread of its own
// reach the Java listener of the right TouchManager as GestureEvents, and every failure
// ends with one log line, no exception pending and no local reference left.
#include <sys/mman.h>
#include <unistd.h>
#include <zuntsim/delivery.h>
#include <zuntsim/operations.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "JNITouchManagerContext.h"
#include "jni_refs.h"
#include "log_capture.h"
#include "test_vm.h"
#include "watchdog.h"

namespace {

using orvaLume::ITouchManagerClient;
using test_log::Line;
using testing_vm::LocalFrame;
using testing_vm::takeException;
using GestureData = ITouchManagerClient::GestureData;

// A small heap, so that the allocation failure test can fill it quickly.
[[maybe_unused]] const bool kVmOptions = testing_vm::addVmOptions({"-Xmx32m"});

constexpr int kDebug = 3;
constexpr int kError = 6;
constexpr char kTag[] = "TouchManager-JNI";
const Line kEntryLine{kDebug, kTag, "gestureCallback with gesture id"};
const Line kCreatedLine{kError, kTag, "gestureCallback: NewObject succeeded"};
const Line kUncaughtLine{kError, kTag,
                         "gestureCallback: uncaught exception after java gesture callback"};

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kRecorderClass[] = "com/brevinor/vyr/orvalume/testing/GestureRecorder";
constexpr char kCounterClass[] = "com/brevinor/vyr/orvalume/testing/GestureCounter";
constexpr char kHeapFillerClass[] = "com/brevinor/vyr/orvalume/testing/HeapFiller";
constexpr char kSetListener[] = "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";

// Words that fill every byte of a record that the event must not depend on: values past a
// row's length, rows and lengths past trackCount, and the four bytes before auxValue. One
// is negative and one far above 300, so neither passes as a count.
constexpr uint32_t kGarbage[] = {0xA5A5A5A5u, 0x5A5A5A5Au};

// Values of the series: row i, value j. Distinct per row and series, and signed.
int32_t valueA(int row, int index) { return 100 * row + index + 1; }
int32_t valueB(int row, int index) { return -valueA(row, index); }

// One record that ends where readable memory ends: the page after it is PROT_NONE, so any
// read past its last byte faults, and it is read-only while delivered, so any write faults.
class GuardedRecord {
 public:
  GuardedRecord() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (sizeof(GestureData) + page - 1) / page * page;
    size_ = readable_ + page;
    void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) abort();
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + readable_, page, PROT_NONE) != 0) abort();
    record_ = reinterpret_cast<GestureData*>(base_ + readable_ - sizeof(GestureData));
  }
  ~GuardedRecord() { munmap(base_, size_); }
  GuardedRecord(const GuardedRecord&) = delete;
  GuardedRecord& operator=(const GuardedRecord&) = delete;

  // Writes the record: every word garbage first, then the counts and auxValue given, then
  // the first lengths[i] values of each row i below trackCount where those are in range.
  const GestureData* write(int32_t gestureId, int32_t auxValue, int32_t trackCount, int32_t length0,
                           int32_t length1, uint32_t garbage = kGarbage[0]) {
    mprotect(base_, readable_, PROT_READ | PROT_WRITE);
    auto* words = reinterpret_cast<uint32_t*>(record_);
    for (size_t i = 0; i < sizeof(GestureData) / sizeof(uint32_t); ++i) words[i] = garbage;
    record_->gestureId = gestureId;
    record_->auxValue = auxValue;
    record_->trackCount = trackCount;
    const int32_t lengths[] = {length0, length1};
    for (int i = 0; i < GestureData::kMaxTracks && i < trackCount; ++i) {
      record_->trackLengths[i] = lengths[i];
      for (int j = 0; j < lengths[i] && j < GestureData::kMaxTrackLength; ++j) {
        record_->seriesA[i][j] = valueA(i, j);
        record_->seriesB[i][j] = valueB(i, j);
      }
    }
    mprotect(base_, readable_, PROT_READ);
    return record_;
  }

 private:
  char* base_ = nullptr;
  size_t readable_ = 0;
  size_t size_ = 0;
  GestureData* record_ = nullptr;
};

// What the delivering thread saw of itself around its records, taken by the delivery's
// hooks while the thread is still attached.
struct ThreadProbe {
  jclass heapFiller = nullptr;  // when set: heap filled before the first record, freed after
  bool attachedAfter = false;
  bool exceptionPendingAfter = true;
  size_t localsBefore = 0;
  size_t localsAfter = 0;

  static JNIEnv* envOfThisThread() {
    JNIEnv* env = nullptr;
    if (testing_vm::vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
      return nullptr;
    }
    return env;
  }

  static void callHeapFiller(JNIEnv* env, jclass filler, const char* method) {
    env->CallStaticVoidMethod(filler, env->GetStaticMethodID(filler, method, "()V"));
    if (env->ExceptionCheck()) env->ExceptionClear();
  }

  static void beforeFirst(void* arg) {
    auto* probe = static_cast<ThreadProbe*>(arg);
    JNIEnv* env = envOfThisThread();
    if (env == nullptr) return;
    probe->localsBefore = jni_refs::localRefsOfThisThread(env);
    if (probe->heapFiller != nullptr) callHeapFiller(env, probe->heapFiller, "fill");
  }

  static void afterLast(void* arg) {
    auto* probe = static_cast<ThreadProbe*>(arg);
    JNIEnv* env = envOfThisThread();
    probe->attachedAfter = env != nullptr;
    if (env == nullptr) return;
    probe->exceptionPendingAfter = env->ExceptionCheck();
    if (probe->exceptionPendingAfter) env->ExceptionClear();
    if (probe->heapFiller != nullptr) callHeapFiller(env, probe->heapFiller, "release");
    probe->localsAfter = jni_refs::localRefsOfThisThread(env);
  }
};

// A TouchManager made with its public constructor and a GestureRecorder as its listener,
// both held by global references; released again when the test ends.
class GestureTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    manager_ = newManager(&client_);
    recorder_ = newListener(manager_, kRecorderClass);
    test_log::clear();
  }

  void TearDown() override {
    for (jobject manager : managers_) {
      env_->CallVoidMethod(manager, method(kManagerClass, "release", "()V"));
      EXPECT_EQ("", takeException(env_));
      env_->DeleteGlobalRef(manager);
    }
    for (jobject listener : listeners_) env_->DeleteGlobalRef(listener);
    EXPECT_EQ(0u, zsim_live_clients());
    VmTest::TearDown();
  }

  jmethodID method(const char* className, const char* name, const char* signature) {
    LocalFrame frame(env_);
    return env_->GetMethodID(env_->FindClass(className), name, signature);
  }

  // A new set-up TouchManager; *client is the simulated client it was given.
  jobject newManager(const void** client) {
    LocalFrame frame(env_);
    jclass managerClass = env_->FindClass(kManagerClass);
    jobject manager = env_->NewObject(managerClass, method(kManagerClass, "<init>", "()V"));
    EXPECT_EQ("", takeException(env_));
    *client = zsim_latest_client();
    managers_.push_back(env_->NewGlobalRef(manager));
    return managers_.back();
  }

  // A new listener of the named class, set on manager.
  jobject newListener(jobject manager, const char* className) {
    LocalFrame frame(env_);
    jobject listener =
        env_->NewObject(env_->FindClass(className), method(className, "<init>", "()V"));
    EXPECT_EQ("", takeException(env_));
    env_->CallVoidMethod(manager, method(kManagerClass, "setGestureListener", kSetListener),
                         listener);
    EXPECT_EQ("", takeException(env_));
    listeners_.push_back(env_->NewGlobalRef(listener));
    return listeners_.back();
  }

  void setThrowing(bool throwing) {
    env_->CallVoidMethod(recorder_, method(kRecorderClass, "setThrowing", "(Z)V"), throwing);
    EXPECT_EQ("", takeException(env_));
  }

  // A delivery of the records to client (null: this test's manager's) from the simulated
  // client's own attached thread, with probe's hooks if given.
  zsim_delivery deliveryOf(const std::vector<const GestureData*>& records, ThreadProbe* probe,
                           const void* client) {
    zsim_delivery delivery{};
    delivery.client = client != nullptr ? client : client_;
    delivery.records = reinterpret_cast<const void* const*>(records.data());
    delivery.record_count = records.size();
    delivery.attach_to_vm = true;
    if (probe != nullptr) {
      delivery.before_first = &ThreadProbe::beforeFirst;
      delivery.after_last = &ThreadProbe::afterLast;
      delivery.hook_arg = probe;
    }
    return delivery;
  }

  // Delivers as deliveryOf describes; zsim_deliver's result.
  int deliver(const std::vector<const GestureData*>& records, ThreadProbe* probe = nullptr,
              const void* client = nullptr) {
    const zsim_delivery delivery = deliveryOf(records, probe, client);
    return zsim_deliver(&delivery);
  }

  // The strings that a String[] method of the recorder returns.
  std::vector<std::string> recorded(jobject recorder, const char* name) {
    LocalFrame frame(env_);
    auto array = static_cast<jobjectArray>(
        env_->CallObjectMethod(recorder, method(kRecorderClass, name, "()[Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringsOf(env_, array);
  }
  std::vector<std::string> events(jobject recorder = nullptr) {
    return recorded(recorder != nullptr ? recorder : recorder_, "events");
  }
  std::vector<std::string> threads(jobject recorder) { return recorded(recorder, "threads"); }

  // Whether every event that recorder received came with the manager object itself.
  bool allDeliveredWith(jobject recorder, jobject manager, size_t expectedCount) {
    LocalFrame frame(env_);
    const std::string signature = std::string("()[L") + kManagerClass + ";";
    auto array = static_cast<jobjectArray>(
        env_->CallObjectMethod(recorder, method(kRecorderClass, "managers", signature.c_str())));
    EXPECT_EQ("", takeException(env_));
    if (array == nullptr || static_cast<size_t>(env_->GetArrayLength(array)) != expectedCount) {
      return false;
    }
    for (jsize i = 0; i < env_->GetArrayLength(array); ++i) {
      jobject delivered = env_->GetObjectArrayElement(array, i);
      const bool same = env_->IsSameObject(delivered, manager);
      env_->DeleteLocalRef(delivered);
      if (!same) return false;
    }
    return true;
  }

  static std::vector<Line> repeated(const std::vector<Line>& lines, int times) {
    std::vector<Line> result;
    for (int i = 0; i < times; ++i) result.insert(result.end(), lines.begin(), lines.end());
    return result;
  }

  jobject manager_ = nullptr;
  jobject recorder_ = nullptr;
  const void* client_ = nullptr;

 private:
  std::vector<jobject> managers_;
  std::vector<jobject> listeners_;
};

// ---- Well-formed records --------------------------------------------------------------

// "[first, ..., last]" of one full row, as the recorder renders it.
std::string renderedRow(int row, int32_t (*value)(int, int)) {
  std::string out = "[";
  for (int j = 0; j < GestureData::kMaxTrackLength; ++j) {
    out += (j == 0 ? "" : ", ") + std::to_string(value(row, j));
  }
  return out + "]";
}

std::string fullRecordLine() {
  return "id=7 aux=2000000000 count=2 lengths=[300, 300] a=[" + renderedRow(0, valueA) + ", " +
         renderedRow(1, valueA) + "] b=[" + renderedRow(0, valueB) + ", " + renderedRow(1, valueB) +
         "]";
}

struct Record {
  const char* name;
  int32_t gestureId;
  int32_t auxValue;
  int32_t trackCount;
  int32_t length0;  // lengths at or past trackCount stay garbage
  int32_t length1;
  std::string event;  // as the recorder renders it
};

void PrintTo(const Record& r, std::ostream* out) { *out << r.name; }

class DeliveredEventTest : public GestureTest, public ::testing::WithParamInterface<Record> {};

// Each record goes out twice, once over each garbage word: the two events must be the same, and
// the one expected, whatever lies in the bytes that the bridge must not read.
TEST_P(DeliveredEventTest, CarriesTheSixArgumentsOfTheRecordAndNothingElse) {
  const Record& r = GetParam();
  GuardedRecord first, second;
  ASSERT_EQ(0, deliver({first.write(r.gestureId, r.auxValue, r.trackCount, r.length0, r.length1,
                                    kGarbage[0]),
                        second.write(r.gestureId, r.auxValue, r.trackCount, r.length0, r.length1,
                                     kGarbage[1])}));
  EXPECT_EQ((std::vector<std::string>{r.event, r.event}), events());
  EXPECT_EQ(repeated({kEntryLine, kCreatedLine}, 2), test_log::bridgeLines());
}

INSTANTIATE_TEST_SUITE_P(
    EachShape, DeliveredEventTest,
    ::testing::Values(
        Record{"FullRecord", 7, 2000000000, 2, 300, 300, fullRecordLine()},
        Record{"NoTracks", 0, 5, 0, 0, 0, "id=0 aux=5 count=0 lengths=[] a=[] b=[]"},
        Record{"OneTrack", -3, 9, 1, 2, 0,
               "id=-3 aux=9 count=1 lengths=[2] a=[[1, 2]] b=[[-1, -2]]"},
        Record{"SecondTrackEmpty", 7, -1, 2, 3, 0,
               "id=7 aux=-1 count=2 lengths=[3, 0] a=[[1, 2, 3], []] b=[[-1, -2, -3], []]"},
        Record{"FirstTrackEmpty", 8, 0, 2, 0, 1,
               "id=8 aux=0 count=2 lengths=[0, 1] a=[[], [101]] b=[[], [-101]]"},
        Record{"MostNegativeValues", INT32_MIN, INT32_MIN, 1, 1, 0,
               "id=-2147483648 aux=-2147483648 count=1 lengths=[1] a=[[1]] b=[[-1]]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, ReachesTheListenerOfItsOwnManagerOnTheClientThread) {
  const void* otherClient = nullptr;
  jobject otherManager = newManager(&otherClient);
  jobject otherRecorder = newListener(otherManager, kRecorderClass);
  ASSERT_NE(client_, otherClient);

  GuardedRecord mine, theirs;
  ASSERT_EQ(0, deliver({mine.write(1, 0, 0, 0, 0)}));
  const GestureData* theirGesture = theirs.write(2, 0, 0, 0, 0);
  ASSERT_EQ(0, deliver({theirGesture, theirGesture}, nullptr, otherClient));

  EXPECT_EQ(std::vector<std::string>{"id=1 aux=0 count=0 lengths=[] a=[] b=[]"}, events());
  EXPECT_EQ(std::vector<std::string>(2, "id=2 aux=0 count=0 lengths=[] a=[] b=[]"),
            events(otherRecorder));
  EXPECT_TRUE(allDeliveredWith(recorder_, manager_, 1));
  EXPECT_TRUE(allDeliveredWith(otherRecorder, otherManager, 2));
  EXPECT_EQ(std::vector<std::string>{"zuntsim-gestures"}, threads(recorder_));
  EXPECT_EQ(std::vector<std::string>(2, "zuntsim-gestures"), threads(otherRecorder));
}

// Two client threads at once, each with records of its own: neither event is built from
// the other thread's record.
TEST_F(GestureTest, DeliveriesOnTwoThreadsAtOnceKeepTheirRecordsApart) {
  constexpr size_t kPerThread = 1000;
  GuardedRecord one, two;
  const std::vector<const GestureData*> ones(kPerThread, one.write(1, 1, 1, 3, 0));
  const std::vector<const GestureData*> twos(kPerThread, two.write(2, 2, 2, 1, 2));
  int results[2] = {-1, -1};
  std::thread first([&] { results[0] = deliver(ones); });
  std::thread second([&] { results[1] = deliver(twos); });
  first.join();
  second.join();
  EXPECT_EQ(0, results[0]);
  EXPECT_EQ(0, results[1]);

  const std::string lineOne = "id=1 aux=1 count=1 lengths=[3] a=[[1, 2, 3]] b=[[-1, -2, -3]]";
  const std::string lineTwo =
      "id=2 aux=2 count=2 lengths=[1, 2] a=[[1], [101, 102]] b=[[-1], [-101, -102]]";
  size_t ofOne = 0, ofTwo = 0, others = 0;
  for (const std::string& event : events()) {
    if (event == lineOne) {
      ++ofOne;
    } else if (event == lineTwo) {
      ++ofTwo;
    } else {
      ++others;
      ADD_FAILURE() << "unexpected event: " << event;
      if (others > 3) break;
    }
  }
  EXPECT_EQ(kPerThread, ofOne);
  EXPECT_EQ(kPerThread, ofTwo);
}

// The exception is reported and cleared: the next record of the same thread is built and
// delivered (it would meet a pending exception otherwise), and the thread ends clean.
TEST_F(GestureTest, ExceptionOfTheListenerIsReportedAndCleared) {
  GuardedRecord record;
  const GestureData* gesture = record.write(4, 0, 1, 1, 0);
  const std::string line = "id=4 aux=0 count=1 lengths=[1] a=[[1]] b=[[-1]]";

  setThrowing(true);
  ThreadProbe probe;
  ASSERT_EQ(0, deliver({gesture, gesture}, &probe));
  EXPECT_EQ(std::vector<std::string>(2, line), events());
  EXPECT_EQ(repeated({kEntryLine, kCreatedLine, kUncaughtLine}, 2), test_log::bridgeLines());
  EXPECT_FALSE(probe.exceptionPendingAfter);
  EXPECT_EQ(probe.localsBefore, probe.localsAfter);

  setThrowing(false);
  test_log::clear();
  ASSERT_EQ(0, deliver({gesture}));
  EXPECT_EQ(std::vector<std::string>(3, line), events());
  EXPECT_EQ((std::vector<Line>{kEntryLine, kCreatedLine}), test_log::bridgeLines());
}

// setGestureListener(null) stops the delivery: the gesture reaches no listener and no
// exception comes of it; a listener set again gets the next one.
TEST_F(GestureTest, ANullListenerStopsTheDeliveryUntilAListenerIsSetAgain) {
  GuardedRecord record;
  const GestureData* gesture = record.write(6, 0, 1, 1, 0);
  const std::string line = "id=6 aux=0 count=1 lengths=[1] a=[[1]] b=[[-1]]";
  const jmethodID setListener = method(kManagerClass, "setGestureListener", kSetListener);
  ASSERT_EQ(0, deliver({gesture}));
  ASSERT_EQ(std::vector<std::string>{line}, events());

  env_->CallVoidMethod(manager_, setListener, nullptr);
  ASSERT_EQ("", takeException(env_));
  ThreadProbe probe;
  test_log::clear();
  ASSERT_EQ(0, deliver({gesture}, &probe));
  EXPECT_EQ(std::vector<std::string>{line}, events());
  EXPECT_EQ((std::vector<Line>{kEntryLine, kCreatedLine}), test_log::bridgeLines());
  EXPECT_FALSE(probe.exceptionPendingAfter);

  env_->CallVoidMethod(manager_, setListener, recorder_);
  ASSERT_EQ("", takeException(env_));
  ASSERT_EQ(0, deliver({gesture}));
  EXPECT_EQ(std::vector<std::string>(2, line), events());
}

// A TouchManager that Java dropped without release still has its context, whose weak
// reference is now cleared: the event is built and handed to Java, which drops it quietly.
TEST_F(GestureTest, ManagerCollectedWithoutReleaseGetsNoEventAndNoError) {
  jlong handle = 0;
  const void* client = nullptr;
  {
    LocalFrame frame(env_);
    jclass managerClass = env_->FindClass(kManagerClass);
    jobject dropped = env_->NewObject(managerClass, method(kManagerClass, "<init>", "()V"));
    ASSERT_EQ("", takeException(env_));
    client = zsim_latest_client();
    env_->CallVoidMethod(dropped, method(kManagerClass, "setGestureListener", kSetListener),
                         recorder_);
    ASSERT_EQ("", takeException(env_));
    handle = env_->GetLongField(dropped, env_->GetFieldID(managerClass, "mNativeContext", "J"));

    jclass watchClass = env_->FindClass("com/brevinor/vyr/orvalume/testing/Collectability");
    jobject watch = env_->NewObject(watchClass,
                                    method("com/brevinor/vyr/orvalume/testing/Collectability",
                                           "<init>", "(Ljava/lang/Object;)V"),
                                    dropped);
    ASSERT_EQ("", takeException(env_));
    env_->DeleteLocalRef(dropped);
    const jboolean collected = env_->CallBooleanMethod(
        watch, method("com/brevinor/vyr/orvalume/testing/Collectability", "awaitCollected", "(J)Z"),
        static_cast<jlong>(5000));
    ASSERT_EQ("", takeException(env_));
    ASSERT_TRUE(collected);
  }

  GuardedRecord record;
  ThreadProbe probe;
  test_log::clear();
  ASSERT_EQ(0, deliver({record.write(5, 0, 0, 0, 0)}, &probe, client));
  EXPECT_EQ(std::vector<std::string>{}, events());
  EXPECT_EQ((std::vector<Line>{kEntryLine, kCreatedLine}), test_log::bridgeLines());
  EXPECT_FALSE(probe.exceptionPendingAfter);

  // The context outlived its object: release it through a stand-in holding its handle.
  LocalFrame frame(env_);
  jclass managerClass = env_->FindClass(kManagerClass);
  jobject standIn = env_->AllocObject(managerClass);
  env_->SetLongField(standIn, env_->GetFieldID(managerClass, "mNativeContext", "J"), handle);
  env_->CallVoidMethod(standIn, method(kManagerClass, "native_release", "()V"));
  EXPECT_EQ("", takeException(env_));
}

// ---- A listener that meets a release -----------------------------------------------------

struct DuringRelease {
  const char* name;
  bool releaseItself;   // the listener calls release instead of isSupported
  const char* outcome;  // how the listener's own call ends
};

void PrintTo(const DuringRelease& r, std::ostream* out) { *out << r.name; }

class ListenerDuringReleaseTest : public GestureTest,
                                  public ::testing::WithParamInterface<DuringRelease> {};

// Another thread's release waits in the client for the listener to return; what the
// listener calls meanwhile must not wait for that release in turn. A deadlock would hold
// the delivery for ever, so it is given a deadline and then ends the process.
TEST_P(ListenerDuringReleaseTest, NeitherWaitsForTheOther) {
  constexpr char kListenerClass[] = "com/brevinor/vyr/orvalume/testing/ListenerDuringRelease";
  jclass listenerClass = env_->FindClass(kListenerClass);
  ASSERT_NE(nullptr, listenerClass);
  jobject listener = env_->NewObject(listenerClass, method(kListenerClass, "<init>", "(Z)V"),
                                     GetParam().releaseItself ? JNI_TRUE : JNI_FALSE);
  ASSERT_EQ("", takeException(env_));
  env_->CallVoidMethod(manager_, method(kManagerClass, "setGestureListener", kSetListener),
                       listener);
  ASSERT_EQ("", takeException(env_));

  GuardedRecord record;
  const GestureData* gesture = record.write(1, 0, 0, 0, 0);
  // Past the listener's own waits (10 s), which end a failing test on their own.
  testing_vm::Watchdog dog(std::chrono::seconds(20));
  dog.bound("the listener and the release wait for each other",
            [&] { std::thread([&] { deliver({gesture}); }).join(); });

  auto text = [&](const char* name) {
    auto s = static_cast<jstring>(
        env_->CallObjectMethod(listener, method(kListenerClass, name, "()Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    std::string result = testing_vm::stringOf(env_, s, "(null)");
    env_->DeleteLocalRef(s);
    return result;
  };
  EXPECT_EQ(GetParam().outcome, text("outcome"));
  EXPECT_EQ("returned", text("releaseOutcome"));
  EXPECT_EQ(0u, zsim_live_clients());
  env_->DeleteLocalRef(listener);
  env_->DeleteLocalRef(listenerClass);
}

INSTANTIATE_TEST_SUITE_P(EachCall, ListenerDuringReleaseTest,
                         ::testing::Values(DuringRelease{"Operation", false,
                                                         "context has been cleaned up"},
                                           DuringRelease{"Release", true, "returned"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Deliveries refused before any record is read -------------------------------------

struct Refusal {
  const char* name;
  bool attachToVm;
  bool nullCookie;
  bool nullRecord;
  const char* errorLine;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class RefusedDeliveryTest : public GestureTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedDeliveryTest, WritesOneErrorLineAndCallsNoJava) {
  const Refusal& r = GetParam();
  GuardedRecord record;
  const std::vector<const GestureData*> records = {r.nullRecord ? nullptr
                                                                : record.write(1, 0, 1, 1, 0)};
  ThreadProbe probe;
  zsim_delivery delivery = deliveryOf(records, &probe, nullptr);
  delivery.override_cookie = r.nullCookie;
  delivery.cookie = nullptr;
  delivery.attach_to_vm = r.attachToVm;
  ASSERT_EQ(0, zsim_deliver(&delivery));

  EXPECT_EQ((std::vector<Line>{kEntryLine, {kError, kTag, r.errorLine}}), test_log::bridgeLines());
  EXPECT_EQ(std::vector<std::string>{}, events());
  // A thread the VM does not know stays unknown to it; a known one ends clean.
  EXPECT_EQ(r.attachToVm, probe.attachedAfter);
  if (r.attachToVm) {
    EXPECT_FALSE(probe.exceptionPendingAfter);
    EXPECT_EQ(probe.localsBefore, probe.localsAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachMissingPiece, RefusedDeliveryTest,
    ::testing::Values(
        Refusal{"NullCookie", true, true, false,
                "JNI Context is null...failed to execute gestureCallback"},
        Refusal{"NullRecord", true, false, true,
                "gestureData is null...failed to execute gestureCallback"},
        Refusal{"ThreadUnknownToTheVm", false, false, false,
                "gestureCallback: no JNIEnv for this thread...failed to execute gestureCallback"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Records whose counts point outside them ------------------------------------------

struct BadRecord {
  const char* name;
  int32_t trackCount;
  int32_t length0;
  int32_t length1;
  const char* errorLine;
};

void PrintTo(const BadRecord& r, std::ostream* out) { *out << r.name; }

const BadRecord kBadRecords[] = {
    {"TrackCount3", 3, 1, 1,
     "gestureCallback: invalid trackCount 3...failed to execute gestureCallback"},
    {"TrackCountMinus1", -1, 1, 1,
     "gestureCallback: invalid trackCount -1...failed to execute gestureCallback"},
    {"TrackCountHuge", INT32_MAX, 1, 1,
     "gestureCallback: invalid trackCount 2147483647...failed to execute gestureCallback"},
    {"TrackCountMostNegative", INT32_MIN, 1, 1,
     "gestureCallback: invalid trackCount -2147483648...failed to execute gestureCallback"},
    {"FirstLength301", 2, 301, 1,
     "gestureCallback: invalid trackLengths[0] 301...failed to execute gestureCallback"},
    {"FirstLengthMinus1", 2, -1, 1,
     "gestureCallback: invalid trackLengths[0] -1...failed to execute gestureCallback"},
    {"FirstLengthHuge", 2, INT32_MAX, 1,
     "gestureCallback: invalid trackLengths[0] 2147483647...failed to execute gestureCallback"},
    {"OnlyLengthHuge", 1, INT32_MAX, 0,
     "gestureCallback: invalid trackLengths[0] 2147483647...failed to execute gestureCallback"},
    {"SecondLength301", 2, 1, 301,
     "gestureCallback: invalid trackLengths[1] 301...failed to execute gestureCallback"},
    {"SecondLengthMinus1", 2, 1, -1,
     "gestureCallback: invalid trackLengths[1] -1...failed to execute gestureCallback"},
    {"SecondLengthHuge", 2, 1, INT32_MAX,
     "gestureCallback: invalid trackLengths[1] 2147483647...failed to execute gestureCallback"},
};

class BadRecordTest : public GestureTest, public ::testing::WithParamInterface<BadRecord> {};

// The record lies against a PROT_NONE page: a bridge that believed the counts would read
// past the record and fault.
TEST_P(BadRecordTest, IsRefusedWithOneErrorLineNamingTheBadValue) {
  const BadRecord& r = GetParam();
  GuardedRecord record;
  ASSERT_EQ(0, deliver({record.write(1, 0, r.trackCount, r.length0, r.length1)}));
  EXPECT_EQ((std::vector<Line>{kEntryLine, {kError, kTag, r.errorLine}}), test_log::bridgeLines());
  EXPECT_EQ(std::vector<std::string>{}, events());
}

INSTANTIATE_TEST_SUITE_P(EachBadCount, BadRecordTest, ::testing::ValuesIn(kBadRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Allocation failure and local references ------------------------------------------

// The delivering thread fills the heap before its record, so that the first array of the
// event cannot be had; which allocation fails first is the VM's business.
TEST_F(GestureTest, AllocationFailureIsOneLineWithNothingLeftBehind) {
  const std::vector<Line> failureLines = {
      {kDebug, kTag, "couldn't find int array class"},
      {kError, kTag,
       "gestureCallback: couldn't create the track lengths array...failed to execute "
       "gestureCallback"},
      {kError, kTag,
       "gestureCallback: couldn't create a track array...failed to execute gestureCallback"},
      {kError, kTag,
       "gestureCallback: couldn't create the first series array...failed to execute "
       "gestureCallback"},
      {kError, kTag,
       "gestureCallback: couldn't create the second series array...failed to execute "
       "gestureCallback"},
      {kError, kTag, "gestureCallback: couldn't create new gesture event object"},
  };
  GuardedRecord record;
  ThreadProbe probe;
  probe.heapFiller = static_cast<jclass>(env_->NewGlobalRef(env_->FindClass(kHeapFillerClass)));
  ASSERT_NE(nullptr, probe.heapFiller);
  const int result = deliver({record.write(5, 0, 2, 3, 2)}, &probe);
  env_->DeleteGlobalRef(probe.heapFiller);
  ASSERT_EQ(0, result);

  const auto lines = test_log::bridgeLines();
  ASSERT_EQ(2u, lines.size()) << ::testing::PrintToString(lines);
  EXPECT_EQ(kEntryLine, lines[0]);
  EXPECT_NE(failureLines.end(), std::find(failureLines.begin(), failureLines.end(), lines[1]))
      << lines[1];
  EXPECT_EQ(std::vector<std::string>{}, events());
  EXPECT_FALSE(probe.exceptionPendingAfter);
  EXPECT_EQ(probe.localsBefore, probe.localsAfter);
}

TEST_F(GestureTest, ManyDeliveriesLeaveNoLocalReference) {
  constexpr int kGestures = 100000;
  jobject counter = newListener(manager_, kCounterClass);
  GuardedRecord record;
  const std::vector<const GestureData*> records(kGestures, record.write(9, -1, 2, 3, 2));
  ThreadProbe probe;
  test_log::setPaused(true);
  const int result = deliver(records, &probe);
  test_log::setPaused(false);
  ASSERT_EQ(0, result);

  EXPECT_EQ(kGestures, env_->CallIntMethod(counter, method(kCounterClass, "count", "()I")));
  EXPECT_EQ("", takeException(env_));
  LocalFrame frame(env_);
  auto last = static_cast<jstring>(
      env_->CallObjectMethod(counter, method(kCounterClass, "lastEvent", "()Ljava/lang/String;")));
  EXPECT_EQ("", takeException(env_));
  ASSERT_NE(nullptr, last);
  const char* chars = env_->GetStringUTFChars(last, nullptr);
  EXPECT_STREQ(
      "id=9 aux=-1 count=2 lengths=[3, 2] a=[[1, 2, 3], [101, 102]] b=[[-1, -2, -3], "
      "[-101, -102]]",
      chars);
  env_->ReleaseStringUTFChars(last, chars);
  EXPECT_FALSE(probe.exceptionPendingAfter);
  EXPECT_EQ(probe.localsBefore, probe.localsAfter);
}

// What a log line or an assertion message shows of an event: its id, its value and each
// track's points, as pairs of the two series.
TEST_F(GestureTest, EventTextShowsTheIdTheValueAndEveryPointOfEachTrack) {
  struct Case {
    int32_t trackCount, length0, length1;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, "GestureEvent{id 7, aux -9, 0 tracks}"},
      {1, 2, 0, "GestureEvent{id 7, aux -9, 1 track: [(1,-1) (2,-2)]}"},
      {2, 1, 0, "GestureEvent{id 7, aux -9, 2 tracks: [(1,-1)], []}"},
      {2, 2, 3,
       "GestureEvent{id 7, aux -9, 2 tracks: [(1,-1) (2,-2)], [(101,-101) (102,-102) "
       "(103,-103)]}"},
  };
  jobject events = newListener(manager_, "com/brevinor/vyr/orvalume/testing/EventTexts");
  for (const Case& c : cases) {
    GuardedRecord record;
    ASSERT_EQ(0, deliver({record.write(7, -9, c.trackCount, c.length0, c.length1)}));
  }
  LocalFrame frame(env_);
  auto texts = static_cast<jobjectArray>(env_->CallObjectMethod(
      events,
      method("com/brevinor/vyr/orvalume/testing/EventTexts", "texts", "()[Ljava/lang/String;")));
  ASSERT_EQ("", takeException(env_));
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.text);
  EXPECT_EQ(expected, testing_vm::stringsOf(env_, texts));
}

// A gesture for an executor is handed over in a task that names it, so that a refusal says
// which gesture it refused: here a shut-down executor's, thrown out of TouchManager's
// callback, which the bridge calls, on the calling thread.
TEST_F(GestureTest, AShutDownExecutorsRefusalNamesTheGesture) {
  LocalFrame frame(env_);
  jclass executors = env_->FindClass("java/util/concurrent/Executors");
  jobject executor = env_->CallStaticObjectMethod(
      executors, env_->GetStaticMethodID(executors, "newSingleThreadExecutor",
                                         "()Ljava/util/concurrent/ExecutorService;"));
  ASSERT_EQ("", takeException(env_));
  env_->CallVoidMethod(executor,
                       env_->GetMethodID(env_->GetObjectClass(executor), "shutdown", "()V"));
  ASSERT_EQ("", takeException(env_));
  env_->CallVoidMethod(manager_,
                       method(kManagerClass, "setGestureListener",
                              "(Ljava/util/concurrent/Executor;"
                              "Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V"),
                       executor, recorder_);
  ASSERT_EQ("", takeException(env_));
  jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
  jobject weak = env_->NewObject(
      weakClass, env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), manager_);
  jclass eventClass = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager$GestureEvent");
  jclass rowsClass = env_->FindClass("[I");
  jintArray noLengths = env_->NewIntArray(0);
  ASSERT_EQ("", takeException(env_));
  jobjectArray noRowsA = env_->NewObjectArray(0, rowsClass, nullptr);
  ASSERT_EQ("", takeException(env_));
  jobjectArray noRowsB = env_->NewObjectArray(0, rowsClass, nullptr);
  ASSERT_EQ("", takeException(env_));
  jobject event =
      env_->NewObject(eventClass, env_->GetMethodID(eventClass, "<init>", "(IJI[I[[I[[I)V"), 9,
                      static_cast<jlong>(4), 0, noLengths, noRowsA, noRowsB);
  ASSERT_EQ("", takeException(env_));
  jclass managerClass = env_->FindClass(kManagerClass);
  env_->CallStaticVoidMethod(managerClass,
                             env_->GetStaticMethodID(managerClass, "gestureCallback",
                                                     "(Ljava/lang/Object;Ljava/lang/Object;)V"),
                             weak, event);
  const std::string refusal = takeException(env_);
  EXPECT_EQ(0u,
            refusal.rfind("java.util.concurrent.RejectedExecutionException: Task gesture listener "
                          "call of GestureEvent{id 9, aux 4, 0 tracks} rejected from ",
                          0))
      << refusal;
  EXPECT_EQ(std::vector<std::string>{}, events());
}

// An event constructor that throws leaves the VM holding the half-made event in a local
// reference of the delivering thread, which never returns to Java to free it. The Java side
// is a variant whose constructor always throws, loaded with a copy of the bridge of its own.
TEST_F(GestureTest, DeliveriesWhoseEventConstructorThrowsLeaveNoLocalReference) {
  constexpr size_t kDeliveries = 1000;
  LocalFrame frame(env_);
  std::string thrown;
  jclass variant = testing_vm::loadVariant(env_, "event_constructor_throws", &thrown);
  ASSERT_EQ("", thrown);
  ASSERT_NE(nullptr, variant);
  jobject manager = env_->AllocObject(variant);
  jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
  jobject weak = env_->NewObject(
      weakClass, env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), manager);
  env_->CallVoidMethod(manager, env_->GetMethodID(variant, "native_setup", "(Ljava/lang/Object;)V"),
                       weak);
  ASSERT_EQ("", takeException(env_));
  const void* client = zsim_latest_client();

  GuardedRecord record;
  const std::vector<const GestureData*> records(kDeliveries, record.write(3, 0, 2, 3, 2));
  ThreadProbe probe;
  test_log::clear();
  const int result = deliver(records, &probe, client);
  const std::vector<Line> lines = test_log::bridgeLines();
  env_->CallVoidMethod(manager, env_->GetMethodID(variant, "native_release", "()V"));
  EXPECT_EQ("", takeException(env_));
  ASSERT_EQ(0, result);

  EXPECT_EQ(probe.localsBefore, probe.localsAfter);
  EXPECT_FALSE(probe.exceptionPendingAfter);
  EXPECT_EQ(repeated({kEntryLine,
                      {kError, kTag, "gestureCallback: couldn't create new gesture event object"}},
                     kDeliveries),
            lines);
}

// One thread through every refusal and a throwing listener, in one go.
TEST_F(GestureTest, EveryFailurePathOnOneThreadLeavesNoLocalReference) {
  std::vector<GuardedRecord> guarded(std::size(kBadRecords) + 1);
  std::vector<const GestureData*> records = {nullptr};
  for (size_t i = 0; i < std::size(kBadRecords); ++i) {
    const BadRecord& r = kBadRecords[i];
    records.push_back(guarded[i].write(1, 0, r.trackCount, r.length0, r.length1));
  }
  records.push_back(guarded.back().write(2, 0, 2, 3, 0));
  setThrowing(true);
  ThreadProbe probe;
  ASSERT_EQ(0, deliver(records, &probe));

  EXPECT_EQ(1u, events().size());
  // Two lines for each record, and the exception line of the delivered one.
  EXPECT_EQ(2 * records.size() + 1, test_log::bridgeLines().size());
  EXPECT_FALSE(probe.exceptionPendingAfter);
  EXPECT_EQ(probe.localsBefore, probe.localsAfter);
}

}  // namespace
