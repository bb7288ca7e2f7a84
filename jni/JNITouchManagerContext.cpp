// The native context of a TouchManager object, and the two natives that create it
// (native_setup) and end it (native_release).
#include "JNITouchManagerContext.h"

#include <android_runtime/AndroidRuntime.h>

#include "client_loader.h"
#include "context_handle.h"
#include "jni_log.h"
#include "touch_manager_jni.h"

namespace orvaLume {
namespace {

// Id of the Java object's strong reference on its context, the same at the take in
// native_setup and at the drop in native_release.
const void* javaObjectRefId() { return reinterpret_cast<const void*>(&native_setup); }

}  // namespace

JNITouchManagerContext::JNITouchManagerContext(JNIEnv* env, jobject weakThiz, jclass clazz)
    : mTouchClass(nullptr), mTouchObjWeak(nullptr) {
  TM_LOGE("JNITouchManager constructor");
  mTouchClass = static_cast<jclass>(env->NewGlobalRef(clazz));
  mTouchObjWeak = env->NewGlobalRef(weakThiz);
}

JNITouchManagerContext::~JNITouchManagerContext() {
  TM_LOGD("JNITouchManager destructor: E");
  JNIEnv* env = android::AndroidRuntime::getJNIEnv();
  if (env == nullptr) {
    // Only a thread the VM does not know gets here; its global references cannot be
    // deleted from it, and touching them would crash.
    TM_LOGE("JNITouchManager destructor: no JNIEnv on this thread, global references kept");
  } else {
    if (mTouchClass != nullptr) {
      TM_LOGD("mTouchClass is not NULL, delete it");
      env->DeleteGlobalRef(mTouchClass);
    }
    if (mTouchObjWeak != nullptr) {
      TM_LOGD("mTouchObjWeak is not NULL, delete it");
      env->DeleteGlobalRef(mTouchObjWeak);
    }
  }
  if (mTchMgrClient != nullptr) {
    TM_LOGD("mTchMgrClient ref count = %ld", static_cast<long>(mTchMgrClient->getStrongCount()));
    mTchMgrClient.clear();
  }
  TM_LOGD("JNITouchManager destructor: X");
}

void native_setup(JNIEnv* env, jobject thiz, jobject weakThiz) {
  TM_LOGD("TouchManager-JNI setup is called: obj = %p", thiz);

  // A second context would orphan the first one, whose client keeps reporting gestures
  // for this object with nothing left to release it.
  if (env->GetLongField(thiz, gBindingCache.nativeContext) != 0) {
    TM_LOGE("setup was called, but the object already has a context");
    throwTouchException(env, "TouchManager is already set up");
    return;
  }

  // A local reference that the VM frees when this method returns.
  jclass clazz = env->GetObjectClass(thiz);
  if (clazz == nullptr) {
    TM_LOGE("clazz is NULL");
    throwTouchException(env, "Could not find calling class");
    return;
  }

  android::sp<JNITouchManagerContext> context = new JNITouchManagerContext(env, weakThiz, clazz);
  context->incStrong(javaObjectRefId());  // the Java object's reference, until release
  env->SetLongField(thiz, gBindingCache.nativeContext, contextToHandle(context.get()));

  void* library = ClientLoader::libraryHandle();
  if (library == nullptr) {
    TM_LOGE("Failed to load libzuntclient.so");
    throwTouchException(env, "Client library could not be loaded");
    return;
  }

  CreateInstanceFn createInstance = ClientLoader::factory(library);
  if (createInstance == nullptr) {
    TM_LOGE("dlsym failed");
    throwTouchException(env, "Client library not supported");
    return;
  }

  TouchManagerClient* client = nullptr;
  const int32_t createStatus =
      createInstance(&client, &JNITouchManagerContext::gestureCallback, context.get());
  if (createStatus != 0) {
    TM_LOGE("VYROrvaLumeTouchManagerClientCreateInstance() returned %d", createStatus);
    throwTouchException(env, "Could not create TouchManagerClient instance");
    return;
  }
  if (client == nullptr) {
    TM_LOGE("VYROrvaLumeTouchManagerClientCreateInstance() delivered no client");
    throwTouchException(env, "Could not create TouchManagerClient instance");
    return;
  }

  context->mTchMgrClient = client;
  TM_LOGD("after create: mTchMgrClient ref count = %d", context->mTchMgrClient->getStrongCount());

  const int32_t initStatus = context->mTchMgrClient->init();
  if (initStatus != 0) {
    TM_LOGE("Client::Init returned %d", initStatus);
    throwTouchException(env, "TouchManagerClient->init failed");
    return;
  }
  TM_LOGD("after init: mTchMgrClient (%lx) ref count = %d",
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(context->mTchMgrClient.get())),
          context->mTchMgrClient->getStrongCount());
}

void native_release(JNIEnv* env, jobject thiz) {
  TM_LOGD("TouchManager Release: obj = %p", thiz);

  JNITouchManagerContext* context = getContext(env, thiz);
  if (context == nullptr) {
    TM_LOGD("release was called, but context was already cleaned up");
    return;
  }

  // This prevents native callbacks after the context is destroyed below.
  if (context->mTchMgrClient != nullptr) {
    context->mTchMgrClient->deinit();
  }

  // The handle must not outlive the context: a later call then finds no context instead
  // of a freed one.
  env->SetLongField(thiz, gBindingCache.nativeContext, 0);
  context->decStrong(javaObjectRefId());  // the last reference: destroys the context here
}

}  // namespace orvaLume
