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

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace java_order {
namespace {

// What a native is to the order of its manager.
enum class Role { kSetup, kCall, kRelease };

// mNativeContext of the class whose natives are wrapped. Relaxed, like the natives' own
// addresses below: the VM publishes a class's natives before any of them runs, and an
// ordering of ours here would order every native after the binding thread's past.
std::atomic<jfieldID> gContextField{nullptr};

// Released where the natives are bound, by the thread that loads the library for the
// class's initialisation, and acquired by every native: Java initialises the class before
// any thread calls its natives, so what the load did until it registered them (the IDs
// that they read) happens before each of them.
char gLoaded;  // only its address is used

jlong contextOf(JNIEnv* env, jobject manager) {
  return env->GetLongField(manager, gContextField.load(std::memory_order_relaxed));
}

// A manager's two synchronisation objects lie inside its native context, whose address the
// manager holds: TSan drops them when the context is freed, so a context made later at the
// same address starts without them. Those first bytes hold the context's vtable pointer,
// on which nothing else synchronises.
void* setUp(jlong context) { return reinterpret_cast<char*>(static_cast<intptr_t>(context)) + 1; }
void* called(jlong context) { return reinterpret_cast<char*>(static_cast<intptr_t>(context)) + 2; }

// Before the native: a call comes after its manager's setup, a release after the setup and
// after every call that has returned (Java lets no call overlap a release).
template <Role role>
void enter(jlong context) {
  if (context == 0) return;  // a setup's, or a call's after release, which only throws
  if constexpr (role != Role::kSetup) __tsan_acquire(setUp(context));
  if constexpr (role == Role::kRelease) __tsan_acquire(called(context));
}

// After the native. A setup publishes the context it made, unless it failed: no JNI call
// may be made with its exception pending, and the same thread releases what it left.
template <Role role>
void leave(JNIEnv* env, jobject manager, jlong context) {
  if constexpr (role == Role::kSetup) {
    if (env->ExceptionCheck()) return;
    const jlong made = contextOf(env, manager);
    if (made != 0) __tsan_release(setUp(made));
  } else if constexpr (role == Role::kCall) {
    if (context != 0) __tsan_release(called(context));
  }
  // A release has freed its context, and its synchronisation objects with it.
}

// A wrapper per native: Index keeps natives of the same signature apart.
template <int Index, Role role, typename R, typename... Args>
struct Ordered {
  using Native = R(JNICALL*)(JNIEnv*, jobject, Args...);
  static inline std::atomic<void*> real{nullptr};

  // Takes address as the native to call, unless another one was taken: a class of the same
  // name in another loader, bound to another copy of the library, stays as it is.
  static bool take(void* address) {
    void* expected = nullptr;
    return real.compare_exchange_strong(expected, address, std::memory_order_relaxed) ||
           expected == address;
  }

  static R JNICALL call(JNIEnv* env, jobject manager, Args... args) {
    __tsan_acquire(&gLoaded);
    // Read before the native runs: afterwards an exception may be pending.
    const jlong context = contextOf(env, manager);
    enter<role>(context);
    auto native = reinterpret_cast<Native>(real.load(std::memory_order_relaxed));
    if constexpr (std::is_void_v<R>) {
      native(env, manager, args...);
      leave<role>(env, manager, context);
    } else {
      R result = native(env, manager, args...);
      leave<role>(env, manager, context);
      return result;
    }
  }
};

struct Native {
  const char* name;
  const char* signature;
  bool (*take)(void* address);
  void* wrapper;
};

template <int Index, Role role, typename R, typename... Args>
Native native(const char* name, const char* signature) {
  using Wrapper = Ordered<Index, role, R, Args...>;
  return {name, signature, &Wrapper::take, reinterpret_cast<void*>(&Wrapper::call)};
}

const Native kNatives[] = {
    native<0, Role::kSetup, void, jobject>("native_setup", "(Ljava/lang/Object;)V"),
    native<1, Role::kRelease, void>("native_release", "()V"),
    native<2, Role::kCall, jboolean, jint>("native_isSupported", "(I)Z"),
    native<3, Role::kCall, jboolean, jint>("native_isEnabled", "(I)Z"),
    native<4, Role::kCall, void, jint>("native_enable", "(I)V"),
    native<5, Role::kCall, void, jint>("native_disable", "(I)V"),
    native<6, Role::kCall, void, jobject, jboolean>("native_configure_vm_region",
                                                    "(Landroid/graphics/Rect;Z)V"),
};

constexpr char kTouchManager[] = "Lcom/brevinor/vyr/orvalume/TouchManager;";

// The context field of the class whose natives are bound, or null (and nothing is wrapped)
// when that class has none of type long. One class is wrapped: the first bound.
jfieldID contextFieldOf(JNIEnv* env, jclass declaring) {
  jfieldID field = gContextField.load(std::memory_order_relaxed);
  if (field != nullptr) return field;
  field = env->GetFieldID(declaring, "mNativeContext", "J");
  if (field == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  gContextField.store(field, std::memory_order_relaxed);
  return field;
}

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
      if (strcmp(name, native.name) == 0 && strcmp(signature, native.signature) == 0 &&
          contextFieldOf(env, declaring) != nullptr && native.take(address)) {
        *newAddress = native.wrapper;
        __tsan_release(&gLoaded);
      }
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
