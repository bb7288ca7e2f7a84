// The natives of com.brevinor.vyr.orvalume.sim.DeviceDrive: the manual clock and gestures on
// demand. Each hands back one of the class's small value objects, its status among them; the
// Java side turns a refusal into its exception, so that nothing here throws but the VM.
#include "sim_drive.h"

#include <zuntsim/drive.h>

#include <cstring>
#include <string>

namespace zuntsimjni {
namespace {

constexpr char kDriveClass[] = "com/brevinor/vyr/orvalume/sim/DeviceDrive";
constexpr char kAdvanceClass[] = "com/brevinor/vyr/orvalume/sim/DeviceDrive$Advance";
constexpr char kPerformedClass[] = "com/brevinor/vyr/orvalume/sim/DeviceDrive$Performed";

// Filled once at load, read by every call.
struct {
  jclass advanceClass;  // a global reference
  jmethodID advanceConstructor;
  jclass performedClass;  // a global reference
  jmethodID performedConstructor;
} gDriveClassInfo{};

std::string bytesOf(JNIEnv* env, jbyteArray array) {
  std::string bytes(static_cast<size_t>(env->GetArrayLength(array)), '\0');
  env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

jint count(size_t n) { return static_cast<jint>(n); }

// The Advance of status and out; null with the VM's exception pending when it cannot be made.
jobject newAdvance(JNIEnv* env, int status, const zsim_advance& out) {
  return env->NewObject(gDriveClassInfo.advanceClass, gDriveClassInfo.advanceConstructor,
                        static_cast<jint>(status), static_cast<jlong>(out.delivered),
                        static_cast<jlong>(out.now_ns), count(out.waiting), count(out.held));
}

void nativeSetManualClock(JNIEnv*, jclass, jboolean manual) {
  zsim_clock_set_manual(manual == JNI_TRUE);
}

void nativeSetBound(JNIEnv*, jclass, jint ms) { zsim_drive_set_bound(static_cast<uint32_t>(ms)); }

jlong nativeClockNanos(JNIEnv*, jclass) {
  int64_t now = 0;
  return zsim_clock_now(&now) == ZSIM_DRIVE_OK ? static_cast<jlong>(now) : -1;
}

// An advance blocks until the deliveries it made have returned, on their own threads: the
// caller's thread only waits.
jobject nativeAdvanceBy(JNIEnv* env, jclass, jlong nanos) {
  zsim_advance out{};
  const int status = zsim_clock_advance_by(static_cast<int64_t>(nanos), &out);
  return newAdvance(env, status, out);
}

jobject nativeAdvanceToNextGesture(JNIEnv* env, jclass) {
  zsim_advance out{};
  const int status = zsim_clock_advance_to_next(&out);
  return newAdvance(env, status, out);
}

jobject nativeAdvanceToEnd(JNIEnv* env, jclass) {
  zsim_advance out{};
  const int status = zsim_clock_advance_to_end(&out);
  return newAdvance(env, status, out);
}

jobject nativePerform(JNIEnv* env, jclass, jbyteArray nameBytes, jbyteArray textBytes) {
  const std::string name = bytesOf(env, nameBytes);
  const std::string text = bytesOf(env, textBytes);
  zsim_perform_result out{};
  char error[4096] = "";
  const int status = zsim_perform_text(name.data(), name.size(), text.data(), text.size(), &out,
                                       error, sizeof error);
  jbyteArray message = nullptr;
  if (status == ZSIM_DRIVE_BAD_SCRIPT) {
    const auto length = static_cast<jsize>(strlen(error));
    message = env->NewByteArray(length);
    if (message == nullptr) return nullptr;
    env->SetByteArrayRegion(message, 0, length, reinterpret_cast<const jbyte*>(error));
  }
  jobject performed = env->NewObject(
      gDriveClassInfo.performedClass, gDriveClassInfo.performedConstructor,
      static_cast<jint>(status), count(out.clients), count(out.recipients),
      static_cast<jlong>(out.delivered), count(out.waiting), count(out.held), message);
  env->DeleteLocalRef(message);
  return performed;
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeSetManualClock"), const_cast<char*>("(Z)V"),
     reinterpret_cast<void*>(&nativeSetManualClock)},
    {const_cast<char*>("nativeSetBound"), const_cast<char*>("(I)V"),
     reinterpret_cast<void*>(&nativeSetBound)},
    {const_cast<char*>("nativeClockNanos"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(&nativeClockNanos)},
    {const_cast<char*>("nativeAdvanceBy"),
     const_cast<char*>("(J)Lcom/brevinor/vyr/orvalume/sim/DeviceDrive$Advance;"),
     reinterpret_cast<void*>(&nativeAdvanceBy)},
    {const_cast<char*>("nativeAdvanceToNextGesture"),
     const_cast<char*>("()Lcom/brevinor/vyr/orvalume/sim/DeviceDrive$Advance;"),
     reinterpret_cast<void*>(&nativeAdvanceToNextGesture)},
    {const_cast<char*>("nativeAdvanceToEnd"),
     const_cast<char*>("()Lcom/brevinor/vyr/orvalume/sim/DeviceDrive$Advance;"),
     reinterpret_cast<void*>(&nativeAdvanceToEnd)},
    {const_cast<char*>("nativePerform"),
     const_cast<char*>("([B[B)Lcom/brevinor/vyr/orvalume/sim/DeviceDrive$Performed;"),
     reinterpret_cast<void*>(&nativePerform)},
};

// A global reference to the class named, with its constructor of signature; false, with
// nothing kept, when either is missing.
bool findClass(JNIEnv* env, const char* name, const char* signature, jclass& cls,
               jmethodID& constructor) {
  jclass local = env->FindClass(name);
  if (local == nullptr) return false;
  constructor = env->GetMethodID(local, "<init>", signature);
  cls = constructor != nullptr ? static_cast<jclass>(env->NewGlobalRef(local)) : nullptr;
  env->DeleteLocalRef(local);
  return cls != nullptr;
}

}  // namespace

bool registerDrive(JNIEnv* env) {
  if (!findClass(env, kAdvanceClass, "(IJJII)V", gDriveClassInfo.advanceClass,
                 gDriveClassInfo.advanceConstructor) ||
      !findClass(env, kPerformedClass, "(IIIJII[B)V", gDriveClassInfo.performedClass,
                 gDriveClassInfo.performedConstructor)) {
    return false;
  }
  jclass cls = env->FindClass(kDriveClass);
  if (cls == nullptr) return false;
  const bool registered =
      env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0;
  env->DeleteLocalRef(cls);
  return registered;
}

}  // namespace zuntsimjni
