// What the kit sees of the test's replays: how many began, where each live client's replay
// is, as small value objects of the kit's ReplayStatus, and when the latest one changes.
#include "sim_replays.h"

#include <zuntsim/replay_observation.h>

#include <vector>

namespace zuntsimjni {
namespace {

constexpr char kStatusClass[] = "com/brevinor/vyr/orvalume/sim/ReplayStatus";

// Filled once at load, read by every call.
struct {
  jclass cls;  // a global reference
  jmethodID constructor;
} gStatusClassInfo{};

jlong nativeReplaysStarted(JNIEnv*, jclass) { return static_cast<jlong>(zsim_replay_started()); }

// The replays of the clients that exist now, in order of creation; null when the VM
// refuses an allocation (its exception pending).
jobjectArray nativeReplayStatuses(JNIEnv* env, jclass) {
  std::vector<zsim_replay_status> statuses(16);
  size_t count = 0;
  while ((count = zsim_replay_statuses(statuses.data(), statuses.size())) > statuses.size()) {
    statuses.resize(count);
  }
  jobjectArray out = env->NewObjectArray(static_cast<jsize>(count), gStatusClassInfo.cls, nullptr);
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    const zsim_replay_status& s = statuses[i];
    jobject status = env->NewObject(
        gStatusClassInfo.cls, gStatusClassInfo.constructor, static_cast<jint>(s.phase),
        static_cast<jlong>(s.pass), static_cast<jlong>(s.gesture), static_cast<jlong>(s.delivered),
        s.stop_requested ? JNI_TRUE : JNI_FALSE, static_cast<jlong>(s.replay));
    if (status == nullptr) {
      env->DeleteLocalRef(out);
      return nullptr;
    }
    env->SetObjectArrayElement(out, static_cast<jsize>(i), status);
    env->DeleteLocalRef(status);
  }
  return out;
}

// Blocks until any client's replay has changed since the mark seen, at most timeoutMs:
// the mark then (seen again at the time-out).
jlong nativeAwaitReplayChange(JNIEnv*, jclass, jlong seen, jint timeoutMs) {
  return static_cast<jlong>(
      zsim_replays_await_change(static_cast<uint64_t>(seen), static_cast<uint32_t>(timeoutMs)));
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeReplaysStarted"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(&nativeReplaysStarted)},
    {const_cast<char*>("nativeReplayStatuses"),
     const_cast<char*>("()[Lcom/brevinor/vyr/orvalume/sim/ReplayStatus;"),
     reinterpret_cast<void*>(&nativeReplayStatuses)},
    {const_cast<char*>("nativeAwaitReplayChange"), const_cast<char*>("(JI)J"),
     reinterpret_cast<void*>(&nativeAwaitReplayChange)},
};

}  // namespace

bool registerReplayStatus(JNIEnv* env, jclass deviceClass) {
  jclass cls = env->FindClass(kStatusClass);
  if (cls == nullptr) return false;
  gStatusClassInfo.constructor = env->GetMethodID(cls, "<init>", "(IJJJZJ)V");
  gStatusClassInfo.cls = gStatusClassInfo.constructor != nullptr
                             ? static_cast<jclass>(env->NewGlobalRef(cls))
                             : nullptr;
  env->DeleteLocalRef(cls);
  return gStatusClassInfo.cls != nullptr &&
         env->RegisterNatives(deviceClass, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0;
}

}  // namespace zuntsimjni
