// libFuzzer target: any bytes become one gesture record (cut to the record's size, or
// repeated to fill it), placed so that it ends where readable memory ends and read-only,
// and go through the bridge's own callback inside the test VM, on a thread the VM knows.
// A record whose counts lie inside it must reach the Java listener as exactly the event it
// describes; any other must reach it not at all, each with its log lines. A read past the
// record faults on the guard page, a write into it on the protection; both end the run.
//
// Built with TOUCHMGR_FUZZ_UNCHECKED_READER, a reader that trusts the record's counts takes
// the bridge's place: the proof, with a record whose count reaches past its end, that such
// a read does end the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "JNITouchManagerContext.h"
#include "log_capture.h"
#include "test_vm.h"

namespace {

using orvaLume::JNITouchManagerContext;
using GestureData = orvaLume::ITouchManagerClient::GestureData;

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "gesture_fuzzer: %s\n", what.c_str());
  abort();
}

// One record's worth of readable memory, followed by an inaccessible page.
class GuardedRecord {
 public:
  GuardedRecord() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (sizeof(GestureData) + page - 1) / page * page;
    void* base =
        mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) fail("no memory for the record");
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + readable_, page, PROT_NONE) != 0) fail("no guard page");
    record_ = reinterpret_cast<GestureData*>(base_ + readable_ - sizeof(GestureData));
  }

  // The record made of data, read-only until the next write. A short input is repeated, so
  // that the values and the bytes past the counts are as arbitrary as the counts.
  const GestureData* write(const uint8_t* data, size_t size) {
    mprotect(base_, readable_, PROT_READ | PROT_WRITE);
    auto* bytes = reinterpret_cast<uint8_t*>(record_);
    for (size_t i = 0; i < sizeof(GestureData); ++i) bytes[i] = size == 0 ? 0 : data[i % size];
    mprotect(base_, readable_, PROT_READ);
    return record_;
  }

 private:
  char* base_ = nullptr;
  size_t readable_ = 0;
  GestureData* record_ = nullptr;
};

// Whether the record's counts lie inside it, as the client library's interface defines them.
bool inRange(const GestureData& g) {
  if (g.trackCount < 0 || g.trackCount > GestureData::kMaxTracks) return false;
  for (int32_t i = 0; i < g.trackCount; ++i) {
    if (g.trackLengths[i] < 0 || g.trackLengths[i] > GestureData::kMaxTrackLength) return false;
  }
  return true;
}

// The event that a well-formed record describes, as GestureRecorder.describe renders it.
std::string describe(const GestureData& g) {
  auto list = [](const int32_t* values, int32_t count) {
    std::string out = "[";
    for (int32_t i = 0; i < count; ++i) out += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    return out + "]";
  };
  auto rows = [&](const int32_t(*series)[GestureData::kMaxTrackLength]) {
    std::string out = "[";
    for (int32_t i = 0; i < g.trackCount; ++i) {
      out += (i == 0 ? "" : ", ") + list(series[i], g.trackLengths[i]);
    }
    return out + "]";
  };
  return "id=" + std::to_string(g.gestureId) + " aux=" + std::to_string(g.auxValue) +
         " count=" + std::to_string(g.trackCount) +
         " lengths=" + list(g.trackLengths, g.trackCount) + " a=" + rows(g.seriesA) +
         " b=" + rows(g.seriesB);
}

// The VM, one set-up TouchManager whose listener keeps the last event, and the record.
struct Target {
  JNIEnv* env = nullptr;
  jobject manager = nullptr;
  jobject counter = nullptr;
  jmethodID count = nullptr;
  jmethodID lastEvent = nullptr;
  void* cookie = nullptr;
  GuardedRecord record;

  Target() {
    env = testing_vm::env();
    testing_vm::LocalFrame frame(env);
    jclass managerClass = env->FindClass("com/brevinor/vyr/orvalume/TouchManager");
    jclass counterClass = env->FindClass("com/brevinor/vyr/orvalume/testing/GestureCounter");
    if (managerClass == nullptr || counterClass == nullptr) fail("classes not found");
    manager = env->NewGlobalRef(
        env->NewObject(managerClass, env->GetMethodID(managerClass, "<init>", "()V")));
    counter = env->NewGlobalRef(
        env->NewObject(counterClass, env->GetMethodID(counterClass, "<init>", "()V")));
    checkNoException("setting up the TouchManager");
    env->CallVoidMethod(
        manager,
        env->GetMethodID(managerClass, "setGestureListener",
                         "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V"),
        counter);
    checkNoException("setting the listener");
    count = env->GetMethodID(counterClass, "count", "()I");
    lastEvent = env->GetMethodID(counterClass, "lastEvent", "()Ljava/lang/String;");
    const jlong handle =
        env->GetLongField(manager, env->GetFieldID(managerClass, "mNativeContext", "J"));
    cookie = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
    if (count == nullptr || lastEvent == nullptr || cookie == nullptr) fail("no set-up manager");
  }

  void checkNoException(const char* when) {
    const std::string thrown = testing_vm::takeException(env);
    if (!thrown.empty()) fail(std::string(when) + ": " + thrown);
  }

  jint events() {
    const jint n = env->CallIntMethod(counter, count);
    checkNoException("counting the events");
    return n;
  }

  std::string last() {
    auto text = static_cast<jstring>(env->CallObjectMethod(counter, lastEvent));
    checkNoException("reading the last event");
    if (text == nullptr) return "null";
    const char* chars = env->GetStringUTFChars(text, nullptr);
    std::string copy(chars);
    env->ReleaseStringUTFChars(text, chars);
    env->DeleteLocalRef(text);
    return copy;
  }
};

Target* gTarget = nullptr;
size_t gWarnings = 0;

#if defined(TOUCHMGR_FUZZ_UNCHECKED_READER)
volatile int64_t gSink;  // where the reader's sum goes, so that its reads are kept

// Sums the second series of every track as far as the counts say, checking none of them.
// Through a pointer rather than the arrays, whose bounds UBSan would check first.
int64_t readAsCounted(const GestureData& g) {
  int64_t sum = 0;
  for (int32_t track = 0; track < g.trackCount; ++track) {
    const int32_t* values = g.seriesB[track];
    for (int32_t i = 0; i < g.trackLengths[track]; ++i) sum += values[i];
  }
  return sum;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A small heap keeps the process far below libFuzzer's memory limit.
  testing_vm::addVmOptions({"-Xmx256m"});
  gTarget = new Target;
  gWarnings = testing_vm::jniWarnings().size();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Target& t = *gTarget;
  const GestureData* gesture = t.record.write(data, size);
#if defined(TOUCHMGR_FUZZ_UNCHECKED_READER)
  gSink = readAsCounted(*gesture);
  return 0;
#endif
  const bool wellFormed = inRange(*gesture);
  const jint before = t.events();
  test_log::clear();

  JNITouchManagerContext::gestureCallback(gesture, t.cookie);

  if (t.env->ExceptionCheck()) fail("the callback left an exception pending");
  const auto lines = test_log::bridgeLines();
  const jint delivered = t.events() - before;
  if (wellFormed) {
    if (delivered != 1) fail("a well-formed record gave " + std::to_string(delivered) + " events");
    const std::string expected = describe(*gesture);
    const std::string actual = t.last();
    if (actual != expected) fail("event\n  " + actual + "\nexpected\n  " + expected);
    if (lines.size() != 2 || lines[1].message != "gestureCallback: NewObject succeeded") {
      fail("a delivery without its log lines");
    }
  } else {
    if (delivered != 0) fail("a record out of range gave " + std::to_string(delivered) + " events");
    if (lines.size() != 2 || lines[1].message.rfind("gestureCallback: invalid ", 0) != 0) {
      fail("a refusal without its error line");
    }
  }
  if (testing_vm::jniWarnings().size() != gWarnings) {
    fail("JNI warning: " + testing_vm::jniWarnings().back());
  }
  return 0;
}
