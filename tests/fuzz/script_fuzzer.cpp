// libFuzzer target for the gesture script reader: any bytes are the text of a script, placed
// so that it ends where readable memory ends, read-only. The reader must take it or refuse
// it with one line: a script taken is whole and consistent (every gesture's tracks within a
// record's bounds, their points all there, the gesture feature declared, each refusal of an
// operation that can be refused, once, with a status that fails), and a refusal
// names the script and a line of it, with nothing in the message that a terminal acts on. A
// read past the text faults on the guard page, a write into it on the protection; both end
// the run.
//
// Built with TOUCHMGR_FUZZ_OVERREADING_READER, a reader that reads one byte past the text
// takes the reader's place: the proof that such a read does end the run.
#include <gesture_script.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

namespace {

using GestureData = orvaLume::ITouchManagerClient::GestureData;

constexpr size_t kMaxText = size_t{1} << 20;  // far more than the run's -max_len
constexpr char kName[] = "fuzz.gestures";

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "script_fuzzer: %s\n", what.c_str());
  abort();
}

// Room for the longest text, followed by an inaccessible page.
class GuardedText {
 public:
  GuardedText() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (kMaxText + page - 1) / page * page;
    void* base =
        mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) fail("no memory for the text");
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + readable_, page, PROT_NONE) != 0) fail("no guard page");
  }

  // The text of data, ending at the guard page, read-only until the next write.
  const char* write(const uint8_t* data, size_t size) {
    if (size > kMaxText) fail("a text longer than its room");
    mprotect(base_, readable_, PROT_READ | PROT_WRITE);
    char* text = base_ + readable_ - size;
    if (size > 0) std::memcpy(text, data, size);
    mprotect(base_, readable_, PROT_READ);
    return text;
  }

 private:
  char* base_ = nullptr;
  size_t readable_ = 0;
};

GuardedText* gText = nullptr;

// Everything a script taken must be.
void checkScript(const zuntsim::GestureScript& script) {
  if (script.screenWidth <= 0 || script.screenHeight <= 0) fail("a screen that is not positive");
  std::set<int32_t> ids;
  bool carrierFound = false;
  for (const zuntsim::ScriptFeature& feature : script.features) {
    if (!ids.insert(feature.id).second) fail("a feature declared twice");
    if (feature.enabled && !feature.supported) fail("a feature enabled but not supported");
    if (script.hasGestureFeature && feature.id == script.gestureFeature) {
      carrierFound = true;
      if (feature.enabled) fail("the gesture feature enabled at the start");
    }
  }
  if (script.hasGestureFeature != carrierFound) fail("a gesture feature that is not declared");
  if (!script.gestures.empty() && !script.hasGestureFeature) fail("gestures without a carrier");
  size_t next = 0;
  int line = 0;
  GestureData record;
  for (size_t i = 0; i < script.gestures.size(); ++i) {
    const zuntsim::ScriptGesture& gesture = script.gestures[i];
    if (gesture.line <= line) fail("gestures out of the order of their lines");
    line = gesture.line;
    if (gesture.trackCount < 0 || gesture.trackCount > GestureData::kMaxTracks) {
      fail("a gesture of " + std::to_string(gesture.trackCount) + " tracks");
    }
    if (gesture.firstPoint != next) fail("a gesture whose points are not where they belong");
    for (int32_t t = 0; t < GestureData::kMaxTracks; ++t) {
      const int32_t length = gesture.trackLengths[t];
      if (length < 0 || length > GestureData::kMaxTrackLength ||
          (t >= gesture.trackCount && length != 0)) {
        fail("a track of " + std::to_string(length) + " points");
      }
      next += static_cast<size_t>(length);
    }
    script.recordOf(i, record);
    if (record.gestureId != gesture.gestureId || record.trackCount != gesture.trackCount) {
      fail("a record that is not its gesture");
    }
  }
  if (next != script.points.size()) fail("points that belong to no gesture");
  if (script.name != kName) fail("a script that is not named as it was given");
  std::set<std::tuple<zsim_op, bool, int32_t>> refused;
  line = 0;
  for (const zuntsim::ScriptRefusal& refusal : script.refusals) {
    if (zuntsim::refusableOperationName(refusal.op) == nullptr) {
      fail("a refusal of an operation that cannot be refused");
    }
    if (refusal.forFeature && !zuntsim::operationTakesFeature(refusal.op)) {
      fail("a refusal for a feature of an operation that takes none");
    }
    if (refusal.status == 0) fail("a refusal whose status is success");
    if (!refused.insert({refusal.op, refusal.forFeature, refusal.featureId}).second) {
      fail("a refusal given twice");
    }
    if (refusal.line <= line) fail("refusals out of the order of their lines");
    line = refusal.line;
    if (script.refusalOf(refusal.op, refusal.featureId) == nullptr) fail("a refusal not met");
  }
}

// Everything a refusal must be: "fuzz.gestures:LINE: reason", one line of printable text.
void checkRefusal(const std::string& error, size_t lines) {
  const std::string prefix = std::string(kName) + ":";
  if (error.compare(0, prefix.size(), prefix) != 0)
    fail("a refusal that names no script: " + error);
  char* end = nullptr;
  const unsigned long line = std::strtoul(error.c_str() + prefix.size(), &end, 10);
  if (end == error.c_str() + prefix.size() || std::strncmp(end, ": ", 2) != 0 || line == 0 ||
      line > lines) {
    fail("a refusal that names no line of the script: " + error);
  }
  for (const char c : error) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) fail("a refusal with a control byte: " + error);
  }
}

#if defined(TOUCHMGR_FUZZ_OVERREADING_READER)
volatile unsigned gSink;  // where the reader's sum goes, so that its reads are kept

// Sums the text's bytes and the one after them.
unsigned readOnePastTheEnd(const char* text, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i <= size; ++i) sum += static_cast<unsigned char>(text[i]);
  return sum;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gText = new GuardedText;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = gText->write(data, size);
#if defined(TOUCHMGR_FUZZ_OVERREADING_READER)
  gSink = readOnePastTheEnd(text, size);
  return 0;
#endif
  zuntsim::GestureScript script;
  std::string error;
  if (zuntsim::parseGestureScript(kName, text, size, script, error)) {
    if (!error.empty()) fail("a script taken with a message: " + error);
    checkScript(script);
  } else {
    const size_t newlines = static_cast<size_t>(std::count(text, text + size, '\n'));
    checkRefusal(error, newlines + 1);
  }
  return 0;
}
