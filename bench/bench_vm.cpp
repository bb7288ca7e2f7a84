/*
 * Makes the benchmark's Java objects as global references, which outlive the local ones created on
 * the way, and turns Java exceptions into printed failures and null results, so that callers test
 * a pointer.
 */
#include <cstdio>

#include "bench.h"
#include "context_handle.h"
#include "test_vm.h"

namespace bench {

bool failed(JNIEnv* env, const char* what) {
  const std::string thrown = testing_vm::takeException(env);
  if (thrown.empty()) return false;
  fprintf(stderr, "%s: %s\n", what, thrown.c_str());
  return true;
}

jclass globalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (failed(env, name)) return nullptr;
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  // Called from main rather than from a Java method, so no return to Java would free the local
  // reference.
  env->DeleteLocalRef(local);
  return global;
}

jobject newObject(JNIEnv* env, const char* className) {
  jclass clazz = env->FindClass(className);
  if (failed(env, className)) return nullptr;
  jobject local = env->NewObject(clazz, env->GetMethodID(clazz, "<init>", "()V"));
  env->DeleteLocalRef(clazz);
  // An exception thrown by the constructor surfaces here, before a global reference is made.
  if (failed(env, className)) return nullptr;
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

void release(JNIEnv* env, jobject manager) {
  jclass clazz = env->GetObjectClass(manager);
  env->CallVoidMethod(manager, env->GetMethodID(clazz, "release", "()V"));
  env->DeleteLocalRef(clazz);
  // The result is ignored: the call clears the exception, which must not be pending in the
  // caller's next JNI calls.
  failed(env, "release");
  env->DeleteGlobalRef(manager);
}

orvaLume::JNITouchManagerContext* contextOf(JNIEnv* env, jobject manager) {
  // The class comes from the object, not from FindClass by name: a manager made in another class
  // loader has a class, and so field IDs, of its own.
  jclass clazz = env->GetObjectClass(manager);
  const jlong handle = env->GetLongField(manager, env->GetFieldID(clazz, "mNativeContext", "J"));
  env->DeleteLocalRef(clazz);
  return orvaLume::handleToContext(handle);
}

}  // namespace bench
