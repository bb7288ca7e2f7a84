// The log of a test: while a test holds the simulated device, the kit's logger keeps every
// line instead of writing it, and takes the exception of each listener failure that the
// bridge reports, so that the test fails with it. Outside a test the logger writes as the
// host's liblog does, so that later output of the program is as it would be without the kit;
// a program that never runs a test under the kit keeps its own logger.
#include "sim_log_capture.h"

#include <android/log.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace zuntsimjni {
namespace {

// What the bridge logs, with the listener's exception still pending, before it describes
// and clears it.
constexpr char kBridgeTag[] = "TouchManager-JNI";
constexpr char kListenerFailed[] =
    "gestureCallback: uncaught exception after java gesture callback";

// A soak test's lines beyond this many are counted, not kept.
constexpr size_t kMaxLines = 20000;

struct Line {
  int priority;
  std::string tag;
  std::string message;
};

struct Failure {
  jobject exception;  // a global reference, or null when none could be held
  std::string report;
};

struct Capture {
  std::mutex mutex;
  // Guarded by mutex.
  bool capturing = false;
  int priorityAfter = ANDROID_LOG_DEFAULT;
  std::vector<Line> lines;
  uint64_t dropped = 0;
  std::vector<Failure> failures;
};

Capture& capture() {
  static auto* instance = new Capture;  // outlives every thread that logs
  return *instance;
}

JavaVM* gVm = nullptr;

// Holds the pending exception of the calling thread for the test, and clears it: the
// failure is the test's, and the bridge's description of it would only repeat it on
// standard error.
Failure listenerFailure() {
  Failure failure{nullptr, kListenerFailed};
  JNIEnv* env = nullptr;
  if (gVm == nullptr || gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK ||
      !env->ExceptionCheck()) {
    failure.report += " (its exception was not pending: only the log line is known)";
    return failure;
  }
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  failure.exception = env->NewGlobalRef(thrown);
  if (failure.exception == nullptr) failure.report += " (its exception could not be kept)";
  env->DeleteLocalRef(thrown);
  return failure;
}

void kitLogger(const __android_logger_data* data, const char* message) {
  Capture& c = capture();
  bool capturing = false;
  bool failed = false;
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
      failed = std::strcmp(tag, kBridgeTag) == 0 && std::strcmp(message, kListenerFailed) == 0;
    }
  }
  if (!capturing) {
    __android_log_stderr_logger(data, message);
    return;
  }
  if (!failed) return;
  // Out of the lock: the JNI calls may wait for the VM.
  Failure failure = listenerFailure();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.failures.push_back(std::move(failure));
}

void dropFailures(JNIEnv* env, Capture& c) {
  for (const Failure& failure : c.failures) {
    if (failure.exception != nullptr) env->DeleteGlobalRef(failure.exception);
  }
  c.failures.clear();
}

void nativeStartLogCapture(JNIEnv* env, jclass) {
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
  dropFailures(env, c);
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void nativeStopLogCapture(JNIEnv* env, jclass) {
  Capture& c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.capturing) return;
  c.capturing = false;
  c.lines.clear();
  c.dropped = 0;
  dropFailures(env, c);
  __android_log_set_minimum_priority(c.priorityAfter);
}

// The kept lines, each as its priority (one byte), its tag, a zero byte, its message and
// a zero byte; null when the VM refuses the array.
jbyteArray nativeCapturedLog(JNIEnv* env, jclass) {
  std::string bytes;
  {
    Capture& c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const Line& line : c.lines) {
      bytes += static_cast<char>(line.priority);
      bytes += line.tag;
      bytes += '\0';
      bytes += line.message;
      bytes += '\0';
    }
  }
  jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
  if (array == nullptr) return nullptr;
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<const jbyte*>(bytes.data()));
  return array;
}

jlong nativeDroppedLogLines(JNIEnv*, jclass) {
  Capture& c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  return static_cast<jlong>(c.dropped);
}

// The listener failures reported since the last call, each as two elements: its exception
// (or null) and the report.
jobjectArray nativeTakeListenerFailures(JNIEnv* env, jclass) {
  std::vector<Failure> taken;
  {
    Capture& c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    taken.swap(c.failures);
  }
  jclass objectClass = env->FindClass("java/lang/Object");
  jobjectArray out =
      objectClass != nullptr
          ? env->NewObjectArray(static_cast<jsize>(2 * taken.size()), objectClass, nullptr)
          : nullptr;
  for (size_t i = 0; i < taken.size(); ++i) {
    if (out != nullptr && !env->ExceptionCheck()) {
      env->SetObjectArrayElement(out, static_cast<jsize>(2 * i), taken[i].exception);
      jstring report = env->NewStringUTF(taken[i].report.c_str());
      if (report != nullptr) {
        env->SetObjectArrayElement(out, static_cast<jsize>(2 * i + 1), report);
        env->DeleteLocalRef(report);
      }
    }
    if (taken[i].exception != nullptr) env->DeleteGlobalRef(taken[i].exception);
  }
  env->DeleteLocalRef(objectClass);
  return out;
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeStartLogCapture"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(&nativeStartLogCapture)},
    {const_cast<char*>("nativeStopLogCapture"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(&nativeStopLogCapture)},
    {const_cast<char*>("nativeCapturedLog"), const_cast<char*>("()[B"),
     reinterpret_cast<void*>(&nativeCapturedLog)},
    {const_cast<char*>("nativeDroppedLogLines"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(&nativeDroppedLogLines)},
    {const_cast<char*>("nativeTakeListenerFailures"), const_cast<char*>("()[Ljava/lang/Object;"),
     reinterpret_cast<void*>(&nativeTakeListenerFailures)},
};

}  // namespace

bool registerLogCapture(JavaVM* vm, JNIEnv* env, jclass deviceClass) {
  gVm = vm;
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
