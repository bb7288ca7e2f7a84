// The log of a test: while a test holds the simulated device, the kit's logger keeps every
// line instead of writing it. It only keeps lines: what a listener threw reaches the kit from
// TouchManager itself, and the bridge describes the exception as on the device. Outside a
// test the logger writes as the host's liblog does, so that later output of the program is
// as it would be without the kit; a program that never runs a test under the kit keeps its
// own logger.
#include "sim_log_capture.h"

#include <android/log.h>

#include <mutex>
#include <string>
#include <vector>

namespace zuntsimjni {
namespace {

// A soak test's lines beyond this many are counted, not kept.
constexpr size_t kMaxLines = 20000;

struct Line {
  int priority;
  std::string tag;
  std::string message;
};

struct Capture {
  std::mutex mutex;
  // Guarded by mutex.
  bool capturing = false;
  int priorityAfter = ANDROID_LOG_DEFAULT;
  std::vector<Line> lines;
  uint64_t dropped = 0;
};

Capture& capture() {
  static auto* instance = new Capture;  // outlives every thread that logs
  return *instance;
}

void kitLogger(const __android_logger_data* data, const char* message) {
  Capture& c = capture();
  bool capturing = false;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    capturing = c.capturing;
    if (capturing) {
      const char* tag = data->tag != nullptr ? data->tag : "";
      if (c.lines.size() < kMaxLines) {
        c.lines.push_back(Line{data->priority, tag, message});
      } else {
        ++c.dropped;
      }
    }
  }
  if (!capturing) __android_log_stderr_logger(data, message);
}

void nativeStartLogCapture(JNIEnv*, jclass) {
  // Installed by the first test that holds the device: a program that never runs one keeps
  // whatever logger it has, the host's or its own.
  static std::once_flag installed;
  std::call_once(installed, [] { __android_log_set_logger(&kitLogger); });
  Capture& c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.capturing) c.priorityAfter = __android_log_get_minimum_priority();
  c.capturing = true;
  c.lines.clear();
  c.dropped = 0;
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void nativeStopLogCapture(JNIEnv*, jclass) {
  Capture& c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.capturing) return;
  c.capturing = false;
  c.lines.clear();
  c.dropped = 0;
  __android_log_set_minimum_priority(c.priorityAfter);
}

// The log's own class, filled at registration.
struct {
  jclass cls;  // a global reference
  jmethodID constructor;
} gLogLineClassInfo{};

jbyteArray bytesOf(JNIEnv* env, const std::string& text) {
  jbyteArray array = env->NewByteArray(static_cast<jsize>(text.size()));
  if (array != nullptr) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(text.size()),
                            reinterpret_cast<const jbyte*>(text.data()));
  }
  return array;
}

// The kept lines as LogLines, their tag and message as the bytes written; null when the VM
// refuses an allocation (its exception pending).
jobjectArray nativeCapturedLog(JNIEnv* env, jclass) {
  std::vector<Line> lines;
  {
    Capture& c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    lines = c.lines;
  }
  jobjectArray out =
      env->NewObjectArray(static_cast<jsize>(lines.size()), gLogLineClassInfo.cls, nullptr);
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    jbyteArray tag = bytesOf(env, lines[i].tag);
    jbyteArray message = tag != nullptr ? bytesOf(env, lines[i].message) : nullptr;
    jobject line = message != nullptr
                       ? env->NewObject(gLogLineClassInfo.cls, gLogLineClassInfo.constructor,
                                        static_cast<jint>(lines[i].priority), tag, message)
                       : nullptr;
    if (line != nullptr) env->SetObjectArrayElement(out, static_cast<jsize>(i), line);
    env->DeleteLocalRef(line);
    env->DeleteLocalRef(message);
    env->DeleteLocalRef(tag);
    if (line == nullptr) {
      env->DeleteLocalRef(out);
      return nullptr;
    }
  }
  return out;
}

jlong nativeDroppedLogLines(JNIEnv*, jclass) {
  Capture& c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  return static_cast<jlong>(c.dropped);
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeStartLogCapture"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(&nativeStartLogCapture)},
    {const_cast<char*>("nativeStopLogCapture"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(&nativeStopLogCapture)},
    {const_cast<char*>("nativeCapturedLog"),
     const_cast<char*>("()[Lcom/brevinor/vyr/orvalume/sim/LogLine;"),
     reinterpret_cast<void*>(&nativeCapturedLog)},
    {const_cast<char*>("nativeDroppedLogLines"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(&nativeDroppedLogLines)},
};

}  // namespace

bool registerLogCapture(JNIEnv* env, jclass deviceClass) {
  jclass cls = env->FindClass("com/brevinor/vyr/orvalume/sim/LogLine");
  if (cls == nullptr) return false;
  gLogLineClassInfo.constructor = env->GetMethodID(cls, "<init>", "(I[B[B)V");
  gLogLineClassInfo.cls = gLogLineClassInfo.constructor != nullptr
                              ? static_cast<jclass>(env->NewGlobalRef(cls))
                              : nullptr;
  env->DeleteLocalRef(cls);
  if (gLogLineClassInfo.cls == nullptr) return false;
  return env->RegisterNatives(deviceClass, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0;
}

void setLogPriority(int priority) {
  Capture& c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.capturing) {
    c.priorityAfter = priority;
  } else {
    __android_log_set_minimum_priority(priority);
  }
}

}  // namespace zuntsimjni
