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

bool& checkJni() {
  static bool check = true;
  return check;
}

std::mutex gPrintMutex;
std::string gPartialLine;
std::vector<std::string> gWarnings;

// Receives everything that the VM prints. Lines arrive in pieces; each finished line is
// checked for the prefixes of -Xcheck:jni's reports and passed on to stderr.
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
    if (line.rfind("WARNING in native method:", 0) == 0 ||
        line.rfind("FATAL ERROR in native method:", 0) == 0) {
      gWarnings.push_back(line);
    }
  }
  return length;
}

struct Vm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;

  Vm() {
    test_log::install();
    std::vector<std::string> strings = {
        "-Djava.class.path=" TOUCHMGR_TEST_CLASSPATH,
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

bool withoutCheckJni() {
  checkJni() = false;
  return true;
}

JavaVM* vm() { return theVm().vm; }
JNIEnv* env() { return theVm().env; }

std::vector<std::string> jniWarnings() {
  std::lock_guard<std::mutex> lock(gPrintMutex);
  return gWarnings;
}

std::string bridgeLibraryPath() { return TOUCHMGR_LIBRARY_DIR "/libzunttouchmgrjni.so"; }
std::string variantJarPath(const std::string& variant) {
  return std::string(TOUCHMGR_VARIANTS_DIR "/") + variant + ".jar";
}
std::string rectJarPath() { return TOUCHMGR_RECT_JAR; }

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
    if (s == nullptr) return "null";
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string copy(chars);
    env->ReleaseStringUTFChars(s, chars);
    return copy;
  };
  jclass thrownClass = env->GetObjectClass(thrown);
  std::string name = callString(thrownClass, "java/lang/Class", "getName");
  std::string message = callString(thrown, "java/lang/Throwable", "getMessage");
  return name + ": " + message;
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
    ADD_FAILURE() << "JNI warning: " << warnings[i];
  }
}

}  // namespace testing_vm
