// What the bridge's files share: the JNI IDs bound at load, the two helpers every native
// method stands on, and the native methods that the registration table names.
#pragma once

#include <jni.h>

namespace orvaLume {

class JNITouchManagerContext;

inline constexpr char kTouchManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
inline constexpr char kGestureEventClass[] = "com/brevinor/vyr/orvalume/TouchManager$GestureEvent";
inline constexpr char kTouchExceptionClass[] = "com/brevinor/vyr/orvalume/TouchException";
inline constexpr char kRectClass[] = "android/graphics/Rect";

// Process-wide JNI IDs and the event class. Written only by JNI_OnLoad, read without a
// lock afterwards.
struct BindingCache {
  jfieldID nativeContext;     // TouchManager.mNativeContext, "J"
  jmethodID gestureCallback;  // static TouchManager.gestureCallback(Object, Object)
  jclass eventClass;          // global reference to TouchManager$GestureEvent
  jmethodID eventConstructor;
  jfieldID rectBottom;
  jfieldID rectLeft;
  jfieldID rectRight;
  jfieldID rectTop;
};

extern BindingCache gBindingCache;

// The context behind a TouchManager object, or null (after an error line) when it has
// none. Takes no reference on the context.
JNITouchManagerContext* getContext(JNIEnv* env, jobject thiz);

// Leaves an exception of the named class with the message pending, unless one is pending
// already. When the class cannot be found, the lookup's own error is what the Java caller
// receives.
void throwException(JNIEnv* env, const char* className, const char* message);

// throwException for a TouchException.
void throwTouchException(JNIEnv* env, const char* message);

void native_setup(JNIEnv* env, jobject thiz, jobject weakThiz);
void native_release(JNIEnv* env, jobject thiz);
jboolean native_isSupported(JNIEnv* env, jobject thiz, jint featureId);
jboolean native_isEnabled(JNIEnv* env, jobject thiz, jint featureId);
void native_enable(JNIEnv* env, jobject thiz, jint featureId);
void native_disable(JNIEnv* env, jobject thiz, jint featureId);
void native_configure_vm_region(JNIEnv* env, jobject thiz, jobject region, jboolean flag);

}  // namespace orvaLume
