// The natives of com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice: a script for the
// replay of later clients, and the process's log priority.
#include <android/log.h>
#include <jni.h>
#include <zuntsim/sim_control.h>

#include <string>
#include <vector>

#include "gesture_script.h"

namespace {

// Binds two static Java methods to C++ when the library is loaded. JNI_OnLoad finds the device
// class and registers the method table on it. From then on, a load call hands the path to the
// replay control, reads the same file again itself, and packs the result of that second read into
// a Java Script object. A file refused by either read reaches Java as an IllegalArgumentException.
constexpr char kDeviceClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice";
constexpr char kScriptClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Script";

// Only leaves the exception pending, since C++ execution goes on: the caller must return at once.
// If the class lookup fails, the lookup's own error is pending instead.
void throwIllegalArgument(JNIEnv* env, const std::string& message) {
  jclass cls = env->FindClass("java/lang/IllegalArgumentException");
  if (cls != nullptr) env->ThrowNew(cls, message.c_str());
  env->DeleteLocalRef(cls);
}

// A null result means that a JNI call failed and its exception is pending. A script without
// features gives an empty array, not null.
jobject newScript(JNIEnv* env, const zuntsim::GestureScript& script) {
  std::vector<jint> ids;
  for (const zuntsim::ScriptFeature& feature : script.features) ids.push_back(feature.id);
  jintArray featureIds = env->NewIntArray(static_cast<jsize>(ids.size()));
  if (featureIds == nullptr) return nullptr;
  env->SetIntArrayRegion(featureIds, 0, static_cast<jsize>(ids.size()), ids.data());
  jclass cls = env->FindClass(kScriptClass);
  jobject result = nullptr;
  if (cls != nullptr) {
    // The signature must match the Java constructor and the argument list below: int, long,
    // boolean, three ints, int array. NewObject is variadic, so nothing converts a wrongly sized
    // argument; hence the casts of the count and the pause.
    jmethodID constructor = env->GetMethodID(cls, "<init>", "(IJZIII[I)V");
    if (constructor != nullptr) {
      result =
          env->NewObject(cls, constructor, static_cast<jint>(script.gestures.size()),
                         static_cast<jlong>(script.totalPauseMs()),
                         script.hasGestureFeature ? JNI_TRUE : JNI_FALSE, script.gestureFeature,
                         script.screenWidth, script.screenHeight, featureIds);
    }
  }
  env->DeleteLocalRef(cls);
  env->DeleteLocalRef(featureIds);
  return result;
}

jobject nativeLoadScript(JNIEnv* env, jclass, jstring path) {
  const char* chars = env->GetStringUTFChars(path, nullptr);
  if (chars == nullptr) return nullptr;  // OutOfMemoryError pending
  // Copied so that the JVM's characters can be released here, before any of the later returns.
  const std::string file(chars);
  env->ReleaseStringUTFChars(path, chars);

  // The client keeps its own copy; this one is read for what Java is told of it.
  char error[4096] = "";
  if (zsim_replay_load(file.c_str(), error, sizeof error) != 0) {
    throwIllegalArgument(env, error);
    return nullptr;
  }
  zuntsim::GestureScript script;
  std::string message;
  if (!zuntsim::readGestureScript(file, script, message)) {
    zsim_replay_clear();  // changed between the two reads: neither is trusted
    throwIllegalArgument(env, message);
    return nullptr;
  }
  return newScript(env, script);
}

void nativeSetLogPriority(JNIEnv*, jclass, jint priority) {
  __android_log_set_minimum_priority(priority);
}

// Names and signatures must match the Java declarations exactly, or registration fails and the
// library does not load.
const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeLoadScript"),
     const_cast<char*>("(Ljava/lang/String;)Lcom/brevinor/vyr/orvalume/sim/"
                       "SimulatedTouchDevice$Script;"),
     reinterpret_cast<void*>(&nativeLoadScript)},
    {const_cast<char*>("nativeSetLogPriority"), const_cast<char*>("(I)V"),
     reinterpret_cast<void*>(&nativeSetLogPriority)},
};

}  // namespace

// Exported because the VM looks it up by name. Returning JNI_ERR makes the library's load fail in
// Java.
extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass cls = env->FindClass(kDeviceClass);
  if (cls == nullptr) return JNI_ERR;
  const jint registered =
      env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
  env->DeleteLocalRef(cls);
  return registered == 0 ? JNI_VERSION_1_6 : JNI_ERR;
}
