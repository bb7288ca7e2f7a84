#include "test_vm.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "java_order.h"
#include "log_capture.h"

namespace testing_vm {
namespace {

std::vector<std::string>& extraOptions() {
  static std::vector<std::string> options;
  return options;
}

std::string& extraClassPath() {
  static std::string path;
  return path;
}

bool& checkJni() {
  static bool check = true;
  return check;
}

// How HotSpot 17's -Xcheck:jni reports a fault: a line of its own that starts (and, for the
// signal check, ends) as below, followed by the stack or a dump of signal handlers.
struct FailureLine {
  const char* kind;
  const char* start;
  const char* end;
  bool fatal;  // the VM aborts the process right after the report
};

constexpr FailureLine kFailureLines[] = {
    // A JNI rule broken, after which the call goes on: a call with an exception pending or
    // without the check that a call into Java requires, a decorated class name, Throw(null).
    {"warning", "WARNING in native method: ", "", false},
    // A bad reference, ID or class, or the JNIEnv of another thread or of none.
    {"fatal error", "FATAL ERROR in native method: ", "", true},
    // Any JNI call between Get...Critical and its Release.
    {"call in a critical region", "Warning: Calling other JNI functions in the scope of ", "",
     false},
    // More live local references than the frame's capacity; earlier updates of 17 print it,
    // later ones dropped the check.
    {"local references over capacity", "WARNING: JNI local refs: ", "", false},
    // The periodic check found one of the VM's signal handlers replaced (once per signal).
    {"signal handler replaced", "Warning: ", " handler modified!", false},
};

const FailureLine* failureLineOf(const std::string& line) {
  for (const FailureLine& failure : kFailureLines) {
    const std::string start = failure.start;
    const std::string end = failure.end;
    if (line.size() >= start.size() + end.size() && line.compare(0, start.size(), start) == 0 &&
        line.compare(line.size() - end.size(), end.size(), end) == 0) {
      return &failure;
    }
  }
  return nullptr;
}

std::mutex gPrintMutex;
std::string gPartialLine;
std::vector<std::string> gWarnings;

// Receives everything that the VM prints. Lines arrive in pieces; each finished line is
// checked against the failure lines and passed on.
jint JNICALL vmPrint(FILE* stream, const char* format, va_list args) {
  char buffer[4096];
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(buffer, sizeof(buffer), format, copy);
  va_end(copy);
  fputs(buffer, stream);

  std::lock_guard<std::mutex> lock(gPrintMutex);
  gPartialLine.append(buffer);
  size_t newline;
  while ((newline = gPartialLine.find('\n')) != std::string::npos) {
    std::string line = gPartialLine.substr(0, newline);
    gPartialLine.erase(0, newline + 1);
    const FailureLine* failure = failureLineOf(line);
    if (failure == nullptr) continue;
    if (failure->fatal) {
      // No TearDown will report it: the VM aborts once it has printed the stack.
      fflush(stream);
      fprintf(stderr, "JNI %s, the VM aborts: %s\n", failure->kind, line.c_str());
      fflush(stderr);
    }
    gWarnings.push_back(std::move(line));
  }
  return length;
}

struct Vm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;

  Vm() {
    test_log::install();
    std::vector<std::string> strings = {
        "-Djava.class.path=" TOUCHMGR_TEST_CLASSPATH + extraClassPath(),
        "-Djava.library.path=" TOUCHMGR_LIBRARY_DIR,
    };
    if (checkJni()) strings.emplace_back("-Xcheck:jni");
    for (const auto& option : extraOptions()) strings.push_back(option);
    std::vector<JavaVMOption> options;
    for (auto& s : strings) options.push_back({const_cast<char*>(s.c_str()), nullptr});
    options.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&vmPrint)});

    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    const jint result = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (result != JNI_OK) {
      fprintf(stderr, "JNI_CreateJavaVM failed: %d\n", result);
      abort();
    }
    java_order::install(vm);
  }
};

Vm& theVm() {
  static Vm instance;
  return instance;
}

}  // namespace

bool addVmOptions(std::vector<std::string> options) {
  for (auto& option : options) extraOptions().push_back(std::move(option));
  return true;
}

bool addClassPath(const std::string& entries) {
  extraClassPath() += ":" + entries;
  return true;
}

bool withoutCheckJni() {
  checkJni() = false;
  return true;
}

JavaVM* vm() { return theVm().vm; }
JNIEnv* env() { return theVm().env; }

const char* jniFailureKind(const std::string& line) {
  const FailureLine* failure = failureLineOf(line);
  return failure != nullptr ? failure->kind : nullptr;
}

std::vector<std::string> jniWarnings() {
  std::lock_guard<std::mutex> lock(gPrintMutex);
  return gWarnings;
}

std::string bridgeLibraryPath() { return TOUCHMGR_LIBRARY_DIR "/libzunttouchmgrjni.so"; }
std::string variantJarPath(const std::string& variant) {
  return std::string(TOUCHMGR_VARIANTS_DIR "/") + variant + ".jar";
}
std::string rectJarPath() { return TOUCHMGR_RECT_JAR; }

jclass loadVariant(JNIEnv* env, const std::string& variant, std::string* thrown) {
  jclass loading = env->FindClass("com/brevinor/vyr/orvalume/testing/VariantLoading");
  jmethodID load = env->GetStaticMethodID(
      loading, "load", "([Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;");
  jclass stringClass = env->FindClass("java/lang/String");
  jstring jar = env->NewStringUTF(variantJarPath(variant).c_str());
  jobjectArray jars = env->NewObjectArray(1, stringClass, jar);
  jstring library = env->NewStringUTF(bridgeLibraryPath().c_str());
  jobject touchClass = env->CallStaticObjectMethod(loading, load, jars, library);
  *thrown = takeException(env);
  env->DeleteLocalRef(library);
  env->DeleteLocalRef(jars);
  env->DeleteLocalRef(jar);
  env->DeleteLocalRef(stringClass);
  env->DeleteLocalRef(loading);
  return static_cast<jclass>(touchClass);
}

std::string takeException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  if (thrown == nullptr) return "";
  env->ExceptionClear();
  LocalFrame frame(env);
  // Each call is checked, as -Xcheck:jni demands; a describing call that throws itself
  // only makes the description poorer.
  auto callString = [env](jobject target, const char* cls, const char* method) -> std::string {
    jmethodID id = env->GetMethodID(env->FindClass(cls), method, "()Ljava/lang/String;");
    auto s = static_cast<jstring>(env->CallObjectMethod(target, id));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return "?";
    }
    return stringOf(env, s);
  };
  jclass thrownClass = env->GetObjectClass(thrown);
  std::string name = callString(thrownClass, "java/lang/Class", "getName");
  std::string message = callString(thrown, "java/lang/Throwable", "getMessage");
  return name + ": " + message;
}

std::string stringOf(JNIEnv* env, jstring text, const std::string& ifNull) {
  if (text == nullptr) return ifNull;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string copy(chars);
  env->ReleaseStringUTFChars(text, chars);
  return copy;
}

std::vector<std::string> stringsOf(JNIEnv* env, jobjectArray array) {
  std::vector<std::string> strings;
  for (jsize i = 0; array != nullptr && i < env->GetArrayLength(array); ++i) {
    auto text = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    strings.push_back(stringOf(env, text));
    env->DeleteLocalRef(text);
  }
  return strings;
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : env_(env) { env_->PushLocalFrame(capacity); }
LocalFrame::~LocalFrame() { env_->PopLocalFrame(nullptr); }

void VmTest::SetUp() {
  env_ = env();
  warningsAtStart_ = jniWarnings().size();
  test_log::clear();
}

void VmTest::TearDown() {
  EXPECT_EQ("", takeException(env_)) << "the test left an exception pending";
  const auto warnings = jniWarnings();
  for (size_t i = warningsAtStart_; i < warnings.size(); ++i) {
    ADD_FAILURE() << "JNI " << jniFailureKind(warnings[i]) << ": " << warnings[i];
  }
}

}  // namespace testing_vm
