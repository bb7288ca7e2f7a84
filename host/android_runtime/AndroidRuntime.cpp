#include <android_runtime/AndroidRuntime.h>
#include <dlfcn.h>

#include <atomic>

namespace android {
namespace {

// The process's VM, found through the invocation API of whatever JVM is loaded. Looked
// up by name so that this library does not depend on one JVM's installation path.
JavaVM* processVm() {
  static std::atomic<JavaVM*> cached{nullptr};
  JavaVM* vm = cached.load(std::memory_order_acquire);
  if (vm != nullptr) return vm;

  using GetCreatedVmsFn = jint (*)(JavaVM**, jsize, jsize*);
  auto getCreatedVms =
      reinterpret_cast<GetCreatedVmsFn>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  if (getCreatedVms == nullptr) return nullptr;
  jsize count = 0;
  if (getCreatedVms(&vm, 1, &count) != JNI_OK || count < 1) return nullptr;
  cached.store(vm, std::memory_order_release);
  return vm;
}

}  // namespace

JNIEnv* AndroidRuntime::getJNIEnv() {
  JavaVM* vm = processVm();
  if (vm == nullptr) return nullptr;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
  return env;
}

}  // namespace android
