// The query and command natives: each finds the object's client, forwards the call on
// this thread, and turns a failed status into a TouchException. Nothing is logged on
// success, and no lookup or local reference is made per call.
#include <ui/Rect.h>

#include "JNITouchManagerContext.h"
#include "jni_log.h"
#include "touch_manager_jni.h"

namespace orvaLume {
namespace {

// The client behind thiz, or null with an exception pending: "context has been cleaned
// up" without a context, failureMessage for a context whose setup delivered no client.
TouchManagerClient* clientOf(JNIEnv* env, jobject thiz, const char* failureMessage) {
  JNITouchManagerContext* context = getContext(env, thiz);
  if (context == nullptr) {
    TM_LOGE("context is null");
    throwTouchException(env, "context has been cleaned up");
    return nullptr;
  }
  TouchManagerClient* client = context->mTchMgrClient.get();
  if (client == nullptr) {
    TM_LOGE("context has no TouchManagerClient");
    throwTouchException(env, failureMessage);
  }
  return client;
}

// The two queries: the client's answer on status zero, false with failed raised otherwise.
// The answer starts false, for a client that succeeds without storing one.
jboolean query(JNIEnv* env, jobject thiz, jint featureId,
               int32_t (TouchManagerClient::*operation)(int, bool&), const char* failed) {
  TouchManagerClient* client = clientOf(env, thiz, failed);
  if (client == nullptr) return JNI_FALSE;
  bool answer = false;
  if ((client->*operation)(featureId, answer) != 0) {
    throwTouchException(env, failed);
    return JNI_FALSE;
  }
  return answer ? JNI_TRUE : JNI_FALSE;
}

// The two commands: failed raised on any status but zero.
void command(JNIEnv* env, jobject thiz, jint featureId,
             int32_t (TouchManagerClient::*operation)(int), const char* failed) {
  TouchManagerClient* client = clientOf(env, thiz, failed);
  if (client == nullptr) return;
  if ((client->*operation)(featureId) != 0) {
    throwTouchException(env, failed);
  }
}

}  // namespace

jboolean native_isSupported(JNIEnv* env, jobject thiz, jint featureId) {
  return query(env, thiz, featureId, &TouchManagerClient::isSupported,
               "TouchManagerClient->isSupported failed");
}

jboolean native_isEnabled(JNIEnv* env, jobject thiz, jint featureId) {
  return query(env, thiz, featureId, &TouchManagerClient::isEnabled,
               "TouchManagerClient->isEnabled failed");
}

void native_enable(JNIEnv* env, jobject thiz, jint featureId) {
  command(env, thiz, featureId, &TouchManagerClient::enable, "TouchManagerClient->enable failed");
}

void native_disable(JNIEnv* env, jobject thiz, jint featureId) {
  command(env, thiz, featureId, &TouchManagerClient::disable, "TouchManagerClient->disable failed");
}

void native_configure_vm_region(JNIEnv* env, jobject thiz, jobject region, jboolean flag) {
  static constexpr char kFailed[] = "TouchManagerClient->configure_vm_region failed";
  if (region == nullptr) {
    throwException(env, "java/lang/NullPointerException", "region must not be null");
    return;
  }

  android::Rect rect;
  rect.top = env->GetIntField(region, gBindingCache.rectTop);
  rect.left = env->GetIntField(region, gBindingCache.rectLeft);
  rect.bottom = env->GetIntField(region, gBindingCache.rectBottom);
  rect.right = env->GetIntField(region, gBindingCache.rectRight);

  TouchManagerClient* client = clientOf(env, thiz, kFailed);
  if (client == nullptr) return;
  if (client->configure_vm_region(rect, flag != JNI_FALSE) != 0) {
    throwTouchException(env, kFailed);
  }
}

}  // namespace orvaLume
