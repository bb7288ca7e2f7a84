/*
 * Counts JNI references by walking the VM's heap roots through JVMTI, which calls countRoot for
 * each reference to tally it in a RootCount. Both public functions go through walkRoots, which
 * holds one mutex for the whole walk. A count of locals first tags the current thread's object, so
 * that its roots can be told from those of other threads.
 */
#include "jni_refs.h"

#include <jvmti.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace jni_refs {
namespace {

// Made once, by the first caller, and then shared: JVMTI tags belong to the environment that set
// them.
jvmtiEnv* jvmti(JNIEnv* env) {
  static jvmtiEnv* instance = [env] {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    jvmtiEnv* ti = nullptr;
    jvmtiCapabilities capabilities{};
    capabilities.can_tag_objects = 1;
    if (vm->GetEnv(reinterpret_cast<void**>(&ti), JVMTI_VERSION_1_2) != JNI_OK ||
        ti->AddCapabilities(&capabilities) != JVMTI_ERROR_NONE) {
      fprintf(stderr, "JVMTI with can_tag_objects is not available\n");
      abort();
    }
    return ti;
  }();
  return instance;
}

struct RootCount {
  jlong threadTag;
  size_t locals;
  size_t globals;
};

jint JNICALL countRoot(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo* info, jlong,
                       jlong, jlong, jlong*, jlong*, jint, void* userData) {
  auto* count = static_cast<RootCount*>(userData);
  if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL && info->jni_local.thread_tag == count->threadTag) {
    ++count->locals;
  } else if (kind == JVMTI_HEAP_REFERENCE_JNI_GLOBAL) {
    ++count->globals;
  }
  return 0;  // roots only: visit no object behind them
}

// One heap walk at a time: the thread tags must not be mixed up.
std::mutex gWalkMutex;

RootCount walkRoots(JNIEnv* env, bool tagThisThread) {
  static std::atomic<jlong> nextTag{1};
  std::lock_guard<std::mutex> lock(gWalkMutex);
  jvmtiEnv* ti = jvmti(env);
  // Without a tag threadTag stays 0, which matches every untagged thread, so locals means nothing
  // then and globalRefs reads globals alone.
  RootCount count{0, 0, 0};
  if (tagThisThread) {
    count.threadTag = nextTag++;
    jthread thread = nullptr;
    ti->GetCurrentThread(&thread);
    ti->SetTag(thread, count.threadTag);
    // GetCurrentThread returns a local reference; left alive, it would be counted by the walk
    // below.
    env->DeleteLocalRef(thread);
  }
  jvmtiHeapCallbacks callbacks{};
  callbacks.heap_reference_callback = &countRoot;
  if (ti->FollowReferences(0, nullptr, nullptr, &callbacks, &count) != JVMTI_ERROR_NONE) {
    fprintf(stderr, "JVMTI FollowReferences failed\n");
    abort();
  }
  if (tagThisThread) {
    jthread thread = nullptr;
    ti->GetCurrentThread(&thread);
    // Tag 0 removes the tag again.
    ti->SetTag(thread, 0);
    env->DeleteLocalRef(thread);
  }
  return count;
}

}  // namespace

size_t localRefsOfThisThread(JNIEnv* env) { return walkRoots(env, true).locals; }

size_t globalRefs(JNIEnv* env) { return walkRoots(env, false).globals; }

}  // namespace jni_refs
