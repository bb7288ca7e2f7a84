// The touch managers that a test's own code made and left set up: found on the heap
// through JVMTI, so that the kit can release them after the test like its own.
#include "sim_managers.h"

#include <jvmti.h>
#include <zuntsim/sim_control.h>

#include <vector>

namespace zuntsimjni {
namespace {

constexpr jlong kManagerTag = 0x7a756e74;  // marks the instances found by one search

jvmtiEnv* gJvmti = nullptr;  // null when the VM offers no heap iteration

jint JNICALL tagInstance(jlong, jlong, jlong* tag, jint, void*) {
  *tag = kManagerTag;
  return JVMTI_VISIT_OBJECTS;
}

// Every instance of managerClass (exactly that class) on the heap whose native context is
// still set up, reachable or not; null when JVMTI cannot say.
jobjectArray nativeLiveTouchManagers(JNIEnv* env, jclass, jclass managerClass) {
  if (gJvmti == nullptr || managerClass == nullptr) return nullptr;
  jfieldID context = env->GetFieldID(managerClass, "mNativeContext", "J");
  if (context == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jvmtiHeapCallbacks callbacks{};
  callbacks.heap_iteration_callback = &tagInstance;
  if (gJvmti->IterateThroughHeap(0, managerClass, &callbacks, nullptr) != JVMTI_ERROR_NONE) {
    return nullptr;
  }
  jint count = 0;
  jobject* found = nullptr;
  const jlong tag = kManagerTag;
  if (gJvmti->GetObjectsWithTags(1, &tag, &count, &found, nullptr) != JVMTI_ERROR_NONE) {
    return nullptr;
  }
  jobjectArray out = env->NewObjectArray(count, managerClass, nullptr);
  jsize kept = 0;
  for (jint i = 0; i < count; ++i) {
    gJvmti->SetTag(found[i], 0);
    if (out != nullptr && !env->ExceptionCheck() && env->GetLongField(found[i], context) != 0) {
      env->SetObjectArrayElement(out, kept++, found[i]);
    }
    env->DeleteLocalRef(found[i]);
  }
  gJvmti->Deallocate(reinterpret_cast<unsigned char*>(found));
  return out;
}

jint nativeLiveClients(JNIEnv*, jclass) { return static_cast<jint>(zsim_live_clients()); }

jlong nativeReplaysStarted(JNIEnv*, jclass) { return static_cast<jlong>(zsim_replay_started()); }

// The replays of the clients that exist now, five longs each: phase, pass, gesture,
// delivered and whether a stop was asked for.
jlongArray nativeReplayStatuses(JNIEnv* env, jclass) {
  std::vector<zsim_replay_status> statuses(16);
  size_t count = 0;
  while ((count = zsim_replay_statuses(statuses.data(), statuses.size())) > statuses.size()) {
    statuses.resize(count);
  }
  std::vector<jlong> fields;
  for (size_t i = 0; i < count; ++i) {
    const zsim_replay_status& s = statuses[i];
    fields.insert(fields.end(), {static_cast<jlong>(s.phase), static_cast<jlong>(s.pass),
                                 static_cast<jlong>(s.gesture), static_cast<jlong>(s.delivered),
                                 s.stop_requested ? 1 : 0});
  }
  jlongArray out = env->NewLongArray(static_cast<jsize>(fields.size()));
  if (out != nullptr) {
    env->SetLongArrayRegion(out, 0, static_cast<jsize>(fields.size()), fields.data());
  }
  return out;
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeLiveTouchManagers"),
     const_cast<char*>("(Ljava/lang/Class;)[Ljava/lang/Object;"),
     reinterpret_cast<void*>(&nativeLiveTouchManagers)},
    {const_cast<char*>("nativeLiveClients"), const_cast<char*>("()I"),
     reinterpret_cast<void*>(&nativeLiveClients)},
    {const_cast<char*>("nativeReplaysStarted"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(&nativeReplaysStarted)},
    {const_cast<char*>("nativeReplayStatuses"), const_cast<char*>("()[J"),
     reinterpret_cast<void*>(&nativeReplayStatuses)},
};

}  // namespace

bool registerManagerSearch(JavaVM* vm, JNIEnv* env, jclass deviceClass) {
  jvmtiEnv* jvmti = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&jvmti), JVMTI_VERSION_1_2) == JNI_OK) {
    jvmtiCapabilities wanted{};
    wanted.can_tag_objects = 1;
    if (jvmti->AddCapabilities(&wanted) == JVMTI_ERROR_NONE) gJvmti = jvmti;
  }
  return env->RegisterNatives(deviceClass, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0;
}

}  // namespace zuntsimjni
