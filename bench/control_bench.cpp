// The control calls, with the simulated client in counting mode so that its own cost is a
// few loads and stores: native_isEnabled called from a Java loop against a native of the
// same signature that only calls the client, and the public isEnabled, whose guard
// against release is the difference, on one thread and on four at once.
#include <zuntsim/sim_control.h>

#include <cstdio>

#include "bench.h"
#include "heap_count.h"

namespace control {
namespace {

constexpr char kLoopsClass[] = "com/brevinor/vyr/orvalume/bench/ControlLoops";
constexpr char kFloorClass[] = "com/brevinor/vyr/orvalume/bench/ControlFloor";
constexpr char kManagerLoop[] = "(Lcom/brevinor/vyr/orvalume/TouchManager;I)J";
constexpr char kManagerThreadsLoop[] = "(Lcom/brevinor/vyr/orvalume/TouchManager;II)J";
constexpr char kFloorLoop[] = "(Lcom/brevinor/vyr/orvalume/bench/ControlFloor;I)J";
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
