#include "java_order.h"

// GCC names ThreadSanitizer builds with a macro, clang with a feature.
#if defined(__SANITIZE_THREAD__)
#define TOUCHMGR_JAVA_ORDER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOUCHMGR_JAVA_ORDER 1
#endif
#endif

#if defined(TOUCHMGR_JAVA_ORDER)

#include <jvmti.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace java_order {
namespace {

char gJavaOrder;  // only its address is used

// A wrapper per native: Index keeps natives of the same signature apart.
template <int Index, typename R, typename... Args>
struct Ordered {
  static inline R(JNICALL* real)(Args...) = nullptr;

  static R JNICALL call(Args... args) {
    __tsan_acquire(&gJavaOrder);
    if constexpr (std::is_void_v<R>) {
      real(args...);
      __tsan_release(&gJavaOrder);
    } else {
      R result = real(args...);
      __tsan_release(&gJavaOrder);
      return result;
    }
  }
};

struct Native {
  const char* name;
  const char* signature;
  void** real;
  void* wrapper;
};

template <int Index, typename R, typename... Args>
Native native(const char* name, const char* signature) {
  using Wrapper = Ordered<Index, R, JNIEnv*, jobject, Args...>;
  return {name, signature, reinterpret_cast<void**>(&Wrapper::real),
          reinterpret_cast<void*>(&Wrapper::call)};
}

const Native kNatives[] = {
    native<0, void, jobject>("native_setup", "(Ljava/lang/Object;)V"),
    native<1, void>("native_release", "()V"),
    native<2, jboolean, jint>("native_isSupported", "(I)Z"),
    native<3, jboolean, jint>("native_isEnabled", "(I)Z"),
    native<4, void, jint>("native_enable", "(I)V"),
    native<5, void, jint>("native_disable", "(I)V"),
    native<6, void, jobject, jboolean>("native_configure_vm_region", "(Landroid/graphics/Rect;Z)V"),
};

constexpr char kTouchManager[] = "Lcom/brevinor/vyr/orvalume/TouchManager;";

void JNICALL onNativeMethodBind(jvmtiEnv* ti, JNIEnv* env, jthread, jmethodID method, void* address,
                                void** newAddress) {
  jclass declaring = nullptr;
  char* classSignature = nullptr;
  char* name = nullptr;
  char* signature = nullptr;
  if (ti->GetMethodDeclaringClass(method, &declaring) == JVMTI_ERROR_NONE &&
      ti->GetClassSignature(declaring, &classSignature, nullptr) == JVMTI_ERROR_NONE &&
      ti->GetMethodName(method, &name, &signature, nullptr) == JVMTI_ERROR_NONE &&
      strcmp(classSignature, kTouchManager) == 0) {
    for (const Native& native : kNatives) {
      // A class of the same name in another loader, bound to another address, stays as
      // it is: the wrapper can call only one.
      if (strcmp(name, native.name) != 0 || strcmp(signature, native.signature) != 0 ||
          (*native.real != nullptr && *native.real != address)) {
        continue;
      }
      *native.real = address;
      *newAddress = native.wrapper;
    }
  }
  ti->Deallocate(reinterpret_cast<unsigned char*>(classSignature));
  ti->Deallocate(reinterpret_cast<unsigned char*>(name));
  ti->Deallocate(reinterpret_cast<unsigned char*>(signature));
  env->DeleteLocalRef(declaring);
}

}  // namespace

void install(JavaVM* vm) {
  jvmtiEnv* ti = nullptr;
  jvmtiCapabilities capabilities{};
  capabilities.can_generate_native_method_bind_events = 1;
  jvmtiEventCallbacks callbacks{};
  callbacks.NativeMethodBind = &onNativeMethodBind;
  if (vm->GetEnv(reinterpret_cast<void**>(&ti), JVMTI_VERSION_1_2) != JNI_OK ||
      ti->AddCapabilities(&capabilities) != JVMTI_ERROR_NONE ||
      ti->SetEventCallbacks(&callbacks, sizeof(callbacks)) != JVMTI_ERROR_NONE ||
      ti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_NATIVE_METHOD_BIND, nullptr) !=
          JVMTI_ERROR_NONE) {
    fprintf(stderr, "java_order: JVMTI's native method bind events are not available\n");
    abort();
  }
}

}  // namespace java_order

#else

namespace java_order {
void install(JavaVM*) {}
}  // namespace java_order

#endif
