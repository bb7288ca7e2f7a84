// The natives of com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice: a script for the
// replay of later clients, from a file or from text, the pace of later replays, the count and
// the stop of running ones, the fence of those stuck, the kit's warnings, the reset, and the
// process's log priority. Names, paths and texts come as UTF-8 bytes, so that every character
// of a Java string reaches the reader as it is.
#include <android/log.h>
#include <jni.h>
#include <zuntsim/refusals.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>

#include <string>
#include <vector>

#include "sim_drive.h"
#include "sim_log_capture.h"
#include "sim_refusals.h"
#include "sim_replays.h"
#include "sim_script_contents.h"

namespace {

constexpr char kDeviceClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice";
constexpr char kScriptClass[] = "com/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Script";

// The UTF-16 of a reader's message, which is well-formed UTF-8 (its quotes are printable());
// a message cut to fit may end inside a character, which becomes U+FFFD.
std::u16string utf16Of(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (i + length > text.size()) {
      out += u'\ufffd';
      break;
    }
    char32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t j = 1; j < length; ++j) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3f);
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xd800 + (code >> 10));
      out += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

// ThrowNew would take the message as modified UTF-8, which a character beyond U+FFFF is
// not: the exception is made from a String of the message's own UTF-16.
void throwIllegalArgument(JNIEnv* env, const std::string& message) {
  jclass cls = env->FindClass("java/lang/IllegalArgumentException");
  if (cls == nullptr) return;
  jmethodID constructor = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
  const std::u16string chars = utf16Of(message);
  jstring text = constructor != nullptr
                     ? env->NewString(reinterpret_cast<const jchar*>(chars.data()),
                                      static_cast<jsize>(chars.size()))
                     : nullptr;
  if (text != nullptr) {
    auto exception = static_cast<jthrowable>(env->NewObject(cls, constructor, text));
    if (exception != nullptr) env->Throw(exception);
    env->DeleteLocalRef(exception);
  }
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(cls);
}

std::string bytesOf(JNIEnv* env, jbyteArray array) {
  std::string bytes(static_cast<size_t>(env->GetArrayLength(array)), '\0');
  env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

// The Java Script of what the client's one read of the script found.
jobject newScript(JNIEnv* env, const zsim_script_summary& summary) {
  std::vector<jint> ids;
  for (size_t i = 0; i < summary.feature_count; ++i) ids.push_back(summary.features[i].id);
  jintArray featureIds = env->NewIntArray(static_cast<jsize>(ids.size()));
  if (featureIds == nullptr) return nullptr;
  env->SetIntArrayRegion(featureIds, 0, static_cast<jsize>(ids.size()), ids.data());
  jclass cls = env->FindClass(kScriptClass);
  jobject result = nullptr;
  if (cls != nullptr) {
    jmethodID constructor = env->GetMethodID(cls, "<init>", "(IJZIII[I)V");
    if (constructor != nullptr) {
      result = env->NewObject(cls, constructor, static_cast<jint>(summary.gesture_count),
                              static_cast<jlong>(summary.total_pause_ms),
                              summary.has_gesture_feature ? JNI_TRUE : JNI_FALSE,
                              summary.gesture_feature, summary.screen_width, summary.screen_height,
                              featureIds);
    }
  }
  env->DeleteLocalRef(cls);
  env->DeleteLocalRef(featureIds);
  return result;
}

// The Script of a load that returned status, or null with the load's message thrown.
jobject scriptOf(JNIEnv* env, int status, zsim_script_summary& summary, const char* error) {
  if (status != 0) {
    throwIllegalArgument(env, error);
    return nullptr;
  }
  jobject script = newScript(env, summary);
  zsim_script_summary_free(&summary);
  return script;
}

// The whole path goes to the client with its length: one that holds a NUL byte names no
// file, and the client refuses it whole rather than open the file that the NUL would cut
// it to.
jobject nativeLoadScript(JNIEnv* env, jclass, jbyteArray path) {
  const std::string file = bytesOf(env, path);
  zsim_script_summary summary{};
  char error[4096] = "";
  const int status =
      zsim_replay_load_summary(file.data(), file.size(), &summary, error, sizeof error);
  return scriptOf(env, status, summary, error);
}

jobject nativeLoadScriptText(JNIEnv* env, jclass, jbyteArray nameBytes, jbyteArray textBytes) {
  const std::string name = bytesOf(env, nameBytes);
  const std::string text = bytesOf(env, textBytes);
  zsim_script_summary summary{};
  char error[4096] = "";
  const int status = zsim_replay_load_text_summary(name.data(), name.size(), text.data(),
                                                   text.size(), &summary, error, sizeof error);
  return scriptOf(env, status, summary, error);
}

void nativeSetReplaySpeed(JNIEnv*, jclass, jdouble speed) { zsim_replay_set_speed(speed); }

void nativeSetReplayRepeat(JNIEnv*, jclass, jint passes) {
  zsim_replay_set_repeat(static_cast<uint32_t>(passes));
}

jlong nativeReplayedGestureCount(JNIEnv*, jclass) {
  return static_cast<jlong>(zsim_replay_gesture_count());
}

jint nativeRunningReplays(JNIEnv*, jclass) { return static_cast<jint>(zsim_replay_running()); }

jboolean nativeStopReplays(JNIEnv*, jclass) {
  return zsim_replay_stop_all() == 0 ? JNI_TRUE : JNI_FALSE;
}

// The clients of replays started after the mark after and no later than upto, stopped for good
// without a wait for their callback under way, which may never return.
jint nativeFenceReplays(JNIEnv*, jclass, jlong after, jlong upto) {
  return static_cast<jint>(
      zsim_replay_fence(static_cast<uint64_t>(after), static_cast<uint64_t>(upto)));
}

// A warning of the kit's in the process's log, beside the simulated client's own.
void nativeWarn(JNIEnv* env, jclass, jbyteArray text) {
  const std::string line = bytesOf(env, text);
  __android_log_print(ANDROID_LOG_WARN, ZUNTSIM_LOG_TAG, "%s", line.c_str());
}

// What a test left on the device goes: its script and pace, and every refusal it asked for
// with the reasons kept.
void nativeReset(JNIEnv*, jclass) {
  zsim_replay_reset();
  zsim_refusals_reset();
}

void nativeSetLogPriority(JNIEnv*, jclass, jint priority) { zuntsimjni::setLogPriority(priority); }

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeLoadScript"),
     const_cast<char*>("([B)Lcom/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Script;"),
     reinterpret_cast<void*>(&nativeLoadScript)},
    {const_cast<char*>("nativeLoadScriptText"),
     const_cast<char*>("([B[B)Lcom/brevinor/vyr/orvalume/sim/SimulatedTouchDevice$Script;"),
     reinterpret_cast<void*>(&nativeLoadScriptText)},
    {const_cast<char*>("nativeSetReplaySpeed"), const_cast<char*>("(D)V"),
     reinterpret_cast<void*>(&nativeSetReplaySpeed)},
    {const_cast<char*>("nativeSetReplayRepeat"), const_cast<char*>("(I)V"),
     reinterpret_cast<void*>(&nativeSetReplayRepeat)},
    {const_cast<char*>("nativeReplayedGestureCount"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(&nativeReplayedGestureCount)},
    {const_cast<char*>("nativeRunningReplays"), const_cast<char*>("()I"),
     reinterpret_cast<void*>(&nativeRunningReplays)},
    {const_cast<char*>("nativeStopReplays"), const_cast<char*>("()Z"),
     reinterpret_cast<void*>(&nativeStopReplays)},
    {const_cast<char*>("nativeFenceReplays"), const_cast<char*>("(JJ)I"),
     reinterpret_cast<void*>(&nativeFenceReplays)},
    {const_cast<char*>("nativeWarn"), const_cast<char*>("([B)V"),
     reinterpret_cast<void*>(&nativeWarn)},
    {const_cast<char*>("nativeReset"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(&nativeReset)},
    {const_cast<char*>("nativeSetLogPriority"), const_cast<char*>("(I)V"),
     reinterpret_cast<void*>(&nativeSetLogPriority)},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass cls = env->FindClass(kDeviceClass);
  if (cls == nullptr) return JNI_ERR;
  const bool registered =
      env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0 &&
      zuntsimjni::registerLogCapture(env, cls) && zuntsimjni::registerReplayStatus(env, cls) &&
      zuntsimjni::registerRefusals(env, cls) && zuntsimjni::registerScriptContents(env) &&
      zuntsimjni::registerDrive(env);
  env->DeleteLocalRef(cls);
  return registered ? JNI_VERSION_1_6 : JNI_ERR;
}
