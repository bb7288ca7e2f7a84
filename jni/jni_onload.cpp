// Loading into the VM: binding the Java names once, registering the native methods, and
// the helpers that every native method uses.
#include <jni.h>

#include "context_handle.h"
#include "jni_log.h"
#include "touch_manager_jni.h"

namespace orvaLume {

BindingCache gBindingCache;

JNITouchManagerContext* getContext(JNIEnv* env, jobject thiz) {
  JNITouchManagerContext* context =
      handleToContext(env->GetLongField(thiz, gBindingCache.nativeContext));
  if (context == nullptr) {
    TM_LOGE("Failed getting context!");
  }
  return context;
}

void throwException(JNIEnv* env, const char* className, const char* message) {
  // An exception already pending is the earlier and truer failure; JNI allows no lookup
  // on top of it.
  if (env->ExceptionCheck()) return;
  jclass exceptionClass = env->FindClass(className);
  if (exceptionClass != nullptr) {
    env->ThrowNew(exceptionClass, message);
  }
  env->DeleteLocalRef(exceptionClass);
}

void throwTouchException(JNIEnv* env, const char* message) {
  throwException(env, kTouchExceptionClass, message);
}

namespace {

// jni.h declares the name and signature as char*; RegisterNatives only reads them.
#define TM_NATIVE(name, signature) \
  { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(name) }

const JNINativeMethod kTouchManagerMethods[] = {
    TM_NATIVE(native_setup, "(Ljava/lang/Object;)V"),
    TM_NATIVE(native_release, "()V"),
    TM_NATIVE(native_isSupported, "(I)Z"),
    TM_NATIVE(native_isEnabled, "(I)Z"),
    TM_NATIVE(native_enable, "(I)V"),
    TM_NATIVE(native_disable, "(I)V"),
    TM_NATIVE(native_configure_vm_region, "(Landroid/graphics/Rect;Z)V"),
};

#undef TM_NATIVE

// Binds everything and registers the natives. The three class references are locals of
// this call; the caller deletes those that were obtained, on every path.
jint bindAndRegister(JNIEnv* env, jclass& touchClass, jclass& eventClass, jclass& rectClass) {
  touchClass = env->FindClass(kTouchManagerClass);
  if (touchClass == nullptr) {
    TM_LOGE("JNI_OnLoad: FindClass failed");
    return JNI_ERR;
  }

  gBindingCache.gestureCallback = env->GetStaticMethodID(touchClass, "gestureCallback",
                                                         "(Ljava/lang/Object;Ljava/lang/Object;)V");
  if (gBindingCache.gestureCallback == nullptr) {
    TM_LOGE("JNI_OnLoad: GetStaticMethodID failed for gestureCallback");
    return JNI_ERR;
  }

  gBindingCache.nativeContext = env->GetFieldID(touchClass, "mNativeContext", "J");
  if (gBindingCache.nativeContext == nullptr) {
    TM_LOGE("JNI_OnLoad: GetFieldID failed");
    return JNI_ERR;
  }

  // A missing Rect would leave an exception pending under the following lookups, and
  // null IDs for every later region call: refuse the load like any other lookup.
  rectClass = env->FindClass(kRectClass);
  if (rectClass == nullptr) {
    TM_LOGE("JNI_OnLoad: FindClass failed for android/graphics/Rect");
    return JNI_ERR;
  }
  struct RectField {
    const char* name;
    jfieldID* id;
  };
  const RectField rectFields[] = {
      {"bottom", &gBindingCache.rectBottom},
      {"left", &gBindingCache.rectLeft},
      {"right", &gBindingCache.rectRight},
      {"top", &gBindingCache.rectTop},
  };
  for (const RectField& field : rectFields) {
    *field.id = env->GetFieldID(rectClass, field.name, "I");
    if (*field.id == nullptr) {
      TM_LOGE("JNI_OnLoad: GetFieldID failed for android/graphics/Rect.%s", field.name);
      return JNI_ERR;
    }
  }

  if (env->RegisterNatives(touchClass, kTouchManagerMethods,
                           sizeof(kTouchManagerMethods) / sizeof(kTouchManagerMethods[0])) != 0) {
    TM_LOGE("JNI_OnLoad: failed to register natives");
    return JNI_ERR;
  }

  eventClass = env->FindClass(kGestureEventClass);
  if (eventClass == nullptr) {
    TM_LOGE("JNI_OnLoad: couldn't find GestureEvent class");
    return JNI_ERR;
  }

  // Held until the process ends: the library has no unload hook.
  gBindingCache.eventClass = static_cast<jclass>(env->NewGlobalRef(eventClass));
  if (gBindingCache.eventClass == nullptr) {
    TM_LOGE("JNI_OnLoad: couldn't create global ref for event class");
    return JNI_ERR;
  }

  gBindingCache.eventConstructor =
      env->GetMethodID(gBindingCache.eventClass, "<init>", "(IJI[I[[I[[I)V");
  if (gBindingCache.eventConstructor == nullptr) {
    TM_LOGE("JNI_OnLoad: couldn't get method ID for gesture event constructor");
    return JNI_ERR;
  }
  return JNI_VERSION_1_6;
}

}  // namespace
}  // namespace orvaLume

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  TM_LOGD("TouchManager JNI_OnLoad is called");

  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
    TM_LOGE("JNI_OnLoad: failed to get environment");
    return JNI_ERR;
  }

  jclass touchClass = nullptr;
  jclass eventClass = nullptr;
  jclass rectClass = nullptr;
  const jint result = orvaLume::bindAndRegister(env, touchClass, eventClass, rectClass);
  // DeleteLocalRef is allowed with the failed lookup's exception pending, which stays for
  // the VM to rethrow to the loading Java code.
  if (touchClass != nullptr) env->DeleteLocalRef(touchClass);
  if (eventClass != nullptr) env->DeleteLocalRef(eventClass);
  if (rectClass != nullptr) env->DeleteLocalRef(rectClass);
  return result;
}
