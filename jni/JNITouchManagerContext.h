// The native context behind one set-up Java TouchManager object.
#pragma once

#include <TouchManagerClient.h>
#include <jni.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

namespace orvaLume {

class __attribute__((visibility("default"))) JNITouchManagerContext : public android::RefBase {
 public:
  JNITouchManagerContext(JNIEnv* env, jobject weakThiz, jclass clazz);
  ~JNITouchManagerContext() override;

  // Handed to the client library's factory; the cookie is the context's address.
  static void gestureCallback(const ITouchManagerClient::GestureData* gesture, void* cookie);

  jclass mTouchClass;     // global reference to the TouchManager object's class
  jobject mTouchObjWeak;  // global reference to the weak reference Java handed in
  android::sp<TouchManagerClient> mTchMgrClient;  // null until the factory delivers one

 private:
  JNITouchManagerContext(const JNITouchManagerContext&) = delete;
  JNITouchManagerContext& operator=(const JNITouchManagerContext&) = delete;
};

}  // namespace orvaLume
