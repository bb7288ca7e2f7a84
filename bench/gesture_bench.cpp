// Costs that a touch manager user pays per call: a gesture turned into a Java event and
// delivered, and a query from Java through the bridge to the client. The VM runs with
// -Xcheck:jni, as in the tests, so absolute times include its checks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "JNITouchManagerContext.h"
#include "log_capture.h"
#include "test_vm.h"

namespace {

using orvaLume::ITouchManagerClient;
using orvaLume::JNITouchManagerContext;

// A TouchManager set up through its public constructor, released at the end.
class Manager {
 public:
  explicit Manager(JNIEnv* env) : env_(env) {
    clazz_ = static_cast<jclass>(
        env->NewGlobalRef(env->FindClass("com/brevinor/vyr/orvalume/TouchManager")));
    jobject local = env->NewObject(clazz_, env->GetMethodID(clazz_, "<init>", "()V"));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      abort();
    }
    object_ = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
  }
  ~Manager() {
    env_->CallVoidMethod(object_, env_->GetMethodID(clazz_, "release", "()V"));
    if (env_->ExceptionCheck()) env_->ExceptionDescribe();
    env_->DeleteGlobalRef(object_);
    env_->DeleteGlobalRef(clazz_);
  }
  void* cookie() const {
    jlong handle = env_->GetLongField(object_, env_->GetFieldID(clazz_, "mNativeContext", "J"));
    return reinterpret_cast<void*>(static_cast<intptr_t>(handle));
  }
  jobject object() const { return object_; }
  jclass clazz() const { return clazz_; }

 private:
  JNIEnv* env_;
  jclass clazz_;
  jobject object_;
};

void BM_GestureDelivery(benchmark::State& state) {
  JNIEnv* env = testing_vm::env();
  test_log::setPaused(true);
  Manager manager(env);
  ITouchManagerClient::GestureData record;
  std::memset(&record, 0, sizeof(record));
  record.trackCount = 2;
  record.trackLengths[0] = record.trackLengths[1] = static_cast<int32_t>(state.range(0));
  for (int i = 0; i < ITouchManagerClient::GestureData::kMaxTrackLength; ++i) {
    record.seriesA[0][i] = record.seriesA[1][i] = i;
    record.seriesB[0][i] = record.seriesB[1][i] = -i;
  }
  for (auto _ : state) {
    JNITouchManagerContext::gestureCallback(&record, manager.cookie());
  }
  state.SetItemsProcessed(state.iterations());
  test_log::setPaused(false);
}
BENCHMARK(BM_GestureDelivery)->Arg(0)->Arg(30)->Arg(300);

void BM_IsSupportedFromJava(benchmark::State& state) {
  JNIEnv* env = testing_vm::env();
  Manager manager(env);
  jmethodID isSupported = env->GetMethodID(manager.clazz(), "isSupported", "(I)Z");
  for (auto _ : state) {
    benchmark::DoNotOptimize(env->CallBooleanMethod(manager.object(), isSupported, 1));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      state.SkipWithError("isSupported threw");
      break;
    }
  }
}
BENCHMARK(BM_IsSupportedFromJava);

}  // namespace

// Like the tests, a run in which the VM reported a JNI warning fails.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto warnings = testing_vm::jniWarnings();
  for (const auto& warning : warnings) fprintf(stderr, "JNI warning: %s\n", warning.c_str());
  return warnings.empty() ? 0 : 1;
}
