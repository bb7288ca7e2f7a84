// The control calls, with the simulated client in counting mode so that its own cost is a
// few loads and stores: native_isEnabled called from a Java loop against a native of the
// same signature that only calls the client, and the public isEnabled, whose guard
// against release is the difference, on one thread and on four at once. Then the guard's
// other costs: how soon a waiting release wakes when the last call leaves, against a plain
// unpark between two threads, and its memory per manager.
#include <jvmti.h>
#include <zuntsim/operations.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "heap_count.h"

namespace control {
namespace {

constexpr char kLoopsClass[] = "com/brevinor/vyr/orvalume/bench/ControlLoops";
constexpr char kFloorClass[] = "com/brevinor/vyr/orvalume/bench/ControlFloor";
constexpr char kManagerLoop[] = "(Lcom/brevinor/vyr/orvalume/TouchManager;I)J";
constexpr char kManagerThreadsLoop[] = "(Lcom/brevinor/vyr/orvalume/TouchManager;II)J";
constexpr char kFloorLoop[] = "(Lcom/brevinor/vyr/orvalume/bench/ControlFloor;I)J";
constexpr char kWakeupsClass[] = "com/brevinor/vyr/orvalume/bench/ReleaseWakeups";
constexpr jint kThreads = 4;

// The client of the measured TouchManager, which the floor calls as the bridge does.
orvaLume::TouchManagerClient* gClient = nullptr;

// The floor of a query native: the client's operation on the same client, nothing more.
jboolean floorIsEnabled(JNIEnv*, jobject, jint featureId) {
  bool enabled = false;
  gClient->isEnabled(featureId, enabled);
  return enabled ? JNI_TRUE : JNI_FALSE;
}

struct Fixture {
  JNIEnv* env = nullptr;
  jobject manager = nullptr;
  jobject floor = nullptr;
  jclass loops = nullptr;
  uint64_t clientCalls = 0;  // isEnabled calls that the loops made, both ways
  paired::Tally tally;       // calls through the bridge and its allocations during them
};
Fixture gFixture;

// A batch of one of ControlLoops' loops: count calls on each of threads threads, or on the
// calling thread for 0.
paired::Batch javaLoop(const char* method, const char* signature, jobject target, jint threads,
                       bool throughBridge) {
  Fixture* fixture = &gFixture;
  JNIEnv* env = fixture->env;
  jmethodID id = env->GetStaticMethodID(fixture->loops, method, signature);
  if (bench::failed(env, method)) id = nullptr;
  return [=](int64_t count) {
    if (id == nullptr) return -1.0;
    const auto calls = static_cast<jint>(count);
    const uint64_t before = heap_count::watchedAllocations();
    const jlong nanos = threads > 0
                            ? env->CallStaticLongMethod(fixture->loops, id, target, threads, calls)
                            : env->CallStaticLongMethod(fixture->loops, id, target, calls);
    if (bench::failed(env, method)) return -1.0;
    const uint64_t made =
        static_cast<uint64_t>(calls) * static_cast<uint64_t>(threads > 0 ? threads : 1);
    fixture->clientCalls += made;
    if (throughBridge) {
      fixture->tally.allocations += heap_count::watchedAllocations() - before;
      fixture->tally.operations += made;
    }
    return static_cast<double>(nanos) * 1e-9;
  };
}

// A batch of one of ReleaseWakeups' loops, which return the nanoseconds they timed.
paired::Batch wakeupLoop(jclass wakeups, const char* method) {
  JNIEnv* env = gFixture.env;
  jmethodID id = env->GetStaticMethodID(wakeups, method, "(I)J");
  if (bench::failed(env, method)) id = nullptr;
  return [=](int64_t count) {
    if (id == nullptr) return -1.0;
    const jlong nanos = env->CallStaticLongMethod(wakeups, id, static_cast<jint>(count));
    if (bench::failed(env, method)) return -1.0;
    return static_cast<double>(nanos) * 1e-9;
  };
}

// The guard's memory: the bytes of the object and of every object that its instance fields
// reach, each counted once, as the VM's tool interface sizes them; 0 if it cannot.
struct GuardSize {
  jlong bytes = 0;
  jlong counterBytes = 0;  // the largest of them, the counters' array
};

GuardSize sizeOfGuard(JNIEnv* env, jobject manager) {
  GuardSize size;
  JavaVM* vm = nullptr;
  jvmtiEnv* tools = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK ||
      vm->GetEnv(reinterpret_cast<void**>(&tools), JVMTI_VERSION_1_2) != JNI_OK) {
    return size;
  }
  jclass managerClass = env->GetObjectClass(manager);
  jfieldID guardField =
      env->GetFieldID(managerClass, "mGuard", "Lcom/brevinor/vyr/orvalume/CallGuard;");
  env->DeleteLocalRef(managerClass);
  if (bench::failed(env, "TouchManager.mGuard")) return size;
  std::vector<jobject> seen;
  std::vector<jobject> pending = {env->GetObjectField(manager, guardField)};
  while (!pending.empty()) {
    jobject object = pending.back();
    pending.pop_back();
    bool known = object == nullptr;
    for (jobject other : seen) known = known || env->IsSameObject(object, other);
    if (known) {
      env->DeleteLocalRef(object);
      continue;
    }
    seen.push_back(object);
    jlong bytes = 0;
    tools->GetObjectSize(object, &bytes);
    size.bytes += bytes;
    size.counterBytes = std::max(size.counterBytes, bytes);
    // Instance fields of reference type, of the class and its superclasses; arrays of
    // references hold none here.
    for (jclass type = env->GetObjectClass(object); type != nullptr;) {
      jint count = 0;
      jfieldID* fields = nullptr;
      if (tools->GetClassFields(type, &count, &fields) == JVMTI_ERROR_NONE) {
        for (jint i = 0; i < count; ++i) {
          jint modifiers = 0;
          char* name = nullptr;
          char* signature = nullptr;
          tools->GetFieldModifiers(type, fields[i], &modifiers);
          tools->GetFieldName(type, fields[i], &name, &signature, nullptr);
          const bool reference =
              signature != nullptr && (signature[0] == 'L' || signature[0] == '[');
          if (reference && (modifiers & 0x0008) == 0) {  // not static
            pending.push_back(env->GetObjectField(object, fields[i]));
          }
          tools->Deallocate(reinterpret_cast<unsigned char*>(name));
          tools->Deallocate(reinterpret_cast<unsigned char*>(signature));
        }
        tools->Deallocate(reinterpret_cast<unsigned char*>(fields));
      }
      jclass super = env->GetSuperclass(type);
      env->DeleteLocalRef(type);
      type = super;
    }
  }
  for (jobject object : seen) env->DeleteLocalRef(object);
  return size;
}

}  // namespace

void add(JNIEnv* env, paired::Report& report) {
  Fixture& fixture = gFixture;
  fixture.env = env;
  fixture.loops = bench::globalClass(env, kLoopsClass);
  fixture.manager = bench::newObject(env, bench::kManagerClass);
  fixture.floor = bench::newObject(env, kFloorClass);
  if (fixture.loops == nullptr || fixture.manager == nullptr || fixture.floor == nullptr) {
    return report.fail("the control calls' Java objects");
  }
  gClient = bench::contextOf(env, fixture.manager)->mTchMgrClient.get();

  jclass floorClass = env->GetObjectClass(fixture.floor);
  const JNINativeMethod floorNative = {const_cast<char*>("native_isEnabled"),
                                       const_cast<char*>("(I)Z"),
                                       reinterpret_cast<void*>(&floorIsEnabled)};
  const jint registered = env->RegisterNatives(floorClass, &floorNative, 1);
  env->DeleteLocalRef(floorClass);
  if (registered != 0 || bench::failed(env, "RegisterNatives")) {
    return report.fail("the floor's native");
  }

  const auto& natives =
      report.add("control/native",
                 {{"bridge", javaLoop("bridgeNative", kManagerLoop, fixture.manager, 0, true)},
                  {"floor", javaLoop("floorNative", kFloorLoop, fixture.floor, 0, false)}});
  report.row(
      "native_isEnabled from a Java loop", natives,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      1.30);

  const auto& calls = report.add(
      "control/public",
      {{"native1", javaLoop("bridgeNative", kManagerLoop, fixture.manager, 0, true)},
       {"public1", javaLoop("publicIsEnabled", kManagerLoop, fixture.manager, 0, true)},
       {"public4",
        javaLoop("publicIsEnabledOnThreads", kManagerThreadsLoop, fixture.manager, kThreads, true)},
       {"native4",
        javaLoop("bridgeNativeOnThreads", kManagerThreadsLoop, fixture.manager, kThreads, true)}});
  // The guard may cost as much as the native call, no more.
  report.row(
      "TouchManager.isEnabled, 1 thread, over native_isEnabled", calls,
      [](const std::vector<double>& r) {
        return paired::Pair{r[1], r[0]};
      },
      2.0);
  // Per-thread throughput at 4 threads may fall to half of that on 1, no further.
  report.row(
      "TouchManager.isEnabled, 4 threads at once, per thread, over 1 thread", calls,
      [](const std::vector<double>& r) {
        return paired::Pair{r[2], r[1]};
      },
      2.0);
  report.row("native_isEnabled, 4 threads at once, per thread, over 1 thread", calls,
             [](const std::vector<double>& r) {
               return paired::Pair{r[3], r[0]};
             });

  report.gate("bridge heap allocations per control call", fixture.tally, 0);

  jclass wakeups = bench::globalClass(env, kWakeupsClass);
  if (wakeups == nullptr) return report.fail("the release wake-up's Java class");
  const auto& wakeup =
      report.add("control/release-wakeup", {{"wakeup", wakeupLoop(wakeups, "releaseWakeups")},
                                            {"unpark", wakeupLoop(wakeups, "unparkHandoffs")}});
  report.row(
      "release's wake-up, from a call's exit to release's return, over an unpark hand-off", wakeup,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      2.0);

  static GuardSize guardSize;
  guardSize = sizeOfGuard(env, fixture.manager);
  if (guardSize.bytes == 0) return report.fail("the guard's size");
  report.figureRow("release guard's memory per manager, over its counters' array", [] {
    return paired::Report::Figure{
        std::to_string(guardSize.bytes) + " B", std::to_string(guardSize.counterBytes) + " B",
        static_cast<double>(guardSize.bytes) / static_cast<double>(guardSize.counterBytes), 1};
  });
}

void check(paired::Report& report) {
  const uint64_t counted = zsim_op_count(ZSIM_OP_IS_ENABLED);
  if (counted != gFixture.clientCalls) {
    fprintf(stderr, "the loops made %llu isEnabled calls, the client counted %llu\n",
            static_cast<unsigned long long>(gFixture.clientCalls),
            static_cast<unsigned long long>(counted));
    report.fail("control calls that did not reach the client");
  }
}

}  // namespace control
