// Gesture delivery: the client library calls in on a thread of its own with one record;
// it becomes a TouchManager$GestureEvent handed to the static Java gestureCallback.
// Nothing is reported back to the client library: each failure is one log line and the
// end of this gesture's delivery. Every local reference made here is deleted before
// returning, since the thread may never return to Java to free them.
#include <android_runtime/AndroidRuntime.h>

#include "JNITouchManagerContext.h"
#include "jni_log.h"
#include "touch_manager_jni.h"

namespace orvaLume {
namespace {

using GestureData = ITouchManagerClient::GestureData;

// True when every count that the event is built from lies inside the record, so that
// nothing past it is read.
bool isWellFormed(const GestureData& gesture) {
  if (gesture.trackCount < 0 || gesture.trackCount > GestureData::kMaxTracks) {
    TM_LOGE("gestureCallback: invalid trackCount %d...failed to execute gestureCallback",
            gesture.trackCount);
    return false;
  }
  for (int32_t i = 0; i < gesture.trackCount; ++i) {
    if (gesture.trackLengths[i] < 0 || gesture.trackLengths[i] > GestureData::kMaxTrackLength) {
      TM_LOGE("gestureCallback: invalid trackLengths[%d] %d...failed to execute gestureCallback", i,
              gesture.trackLengths[i]);
      return false;
    }
  }
  return true;
}

// The arrays of one event under construction. Each member is a local reference or null;
// the destructor deletes those that exist, the outer arrays first, so that every way out of
// the event's construction leaves none behind.
struct EventArrays {
  JNIEnv* env;
  jintArray lengths = nullptr;
  jclass intArrayClass = nullptr;
  jobjectArray seriesA = nullptr;
  jobjectArray seriesB = nullptr;

  explicit EventArrays(JNIEnv* jniEnv) : env(jniEnv) {}
  EventArrays(const EventArrays&) = delete;
  EventArrays& operator=(const EventArrays&) = delete;

  ~EventArrays() {
    if (seriesA != nullptr) env->DeleteLocalRef(seriesA);
    if (seriesB != nullptr) env->DeleteLocalRef(seriesB);
    if (lengths != nullptr) env->DeleteLocalRef(lengths);
    if (intArrayClass != nullptr) env->DeleteLocalRef(intArrayClass);
  }
};

// Logs an allocation that the VM refused and clears the OutOfMemoryError it left, so that
// the client's thread goes on with no exception pending.
void allocationFailed(JNIEnv* env, const char* what) {
  env->ExceptionClear();
  TM_LOGE("gestureCallback: couldn't create %s...failed to execute gestureCallback", what);
}

// Fills arrays.seriesA and arrays.seriesB with one int[] per track. At most two rows are
// alive at a time. False (after a log line, with no exception pending) if the VM refuses
// an allocation.
bool buildTracks(JNIEnv* env, const GestureData& gesture, EventArrays& arrays) {
  for (jint i = 0; i < gesture.trackCount; ++i) {
    const jint length = gesture.trackLengths[i];
    jintArray rowA = env->NewIntArray(length);
    if (rowA == nullptr) {
      allocationFailed(env, "a track array");
      return false;
    }
    jintArray rowB = env->NewIntArray(length);
    if (rowB == nullptr) {
      allocationFailed(env, "a track array");
      env->DeleteLocalRef(rowA);
      return false;
    }
    env->SetIntArrayRegion(rowA, 0, length, gesture.seriesA[i]);
    env->SetIntArrayRegion(rowB, 0, length, gesture.seriesB[i]);
    env->SetObjectArrayElement(arrays.seriesA, i, rowA);
    env->SetObjectArrayElement(arrays.seriesB, i, rowB);
    env->DeleteLocalRef(rowA);
    env->DeleteLocalRef(rowB);
  }
  return true;
}

// The event for one record, or null after a log line, with no exception pending.
jobject newGestureEvent(JNIEnv* env, const GestureData& gesture) {
  const jint trackCount = gesture.trackCount;
  EventArrays arrays(env);

  arrays.lengths = env->NewIntArray(trackCount);
  if (arrays.lengths == nullptr) {
    allocationFailed(env, "the track lengths array");
    return nullptr;
  }
  env->SetIntArrayRegion(arrays.lengths, 0, trackCount, gesture.trackLengths);

  arrays.intArrayClass = env->FindClass("[I");
  if (arrays.intArrayClass == nullptr) {
    env->ExceptionClear();
    TM_LOGD("couldn't find int array class");
    return nullptr;
  }

  arrays.seriesA = env->NewObjectArray(trackCount, arrays.intArrayClass, nullptr);
  if (arrays.seriesA == nullptr) {
    allocationFailed(env, "the first series array");
    return nullptr;
  }
  arrays.seriesB = env->NewObjectArray(trackCount, arrays.intArrayClass, nullptr);
  if (arrays.seriesB == nullptr) {
    allocationFailed(env, "the second series array");
    return nullptr;
  }

  if (!buildTracks(env, gesture, arrays)) {
    return nullptr;
  }

  jobject event = env->NewObject(gBindingCache.eventClass, gBindingCache.eventConstructor,
                                 gesture.gestureId, static_cast<jlong>(gesture.auxValue),
                                 trackCount, arrays.lengths, arrays.seriesA, arrays.seriesB);
  if (event == nullptr) {
    env->ExceptionClear();
    TM_LOGE("gestureCallback: couldn't create new gesture event object");
  }
  return event;
}

// At most six references of the delivery are alive at once (the lengths, the int[] class,
// the two outer arrays and one track's two rows), and room is left for the VM's own.
constexpr jint kLocalFrameCapacity = 8;

// Builds the event and hands it to Java; every reference it makes is deleted again.
void deliver(JNIEnv* env, const JNITouchManagerContext& context, const GestureData& gesture) {
  jobject event = newGestureEvent(env, gesture);
  if (event == nullptr) return;

  TM_LOGE("gestureCallback: NewObject succeeded");
  env->CallStaticVoidMethod(context.mTouchClass, gBindingCache.gestureCallback,
                            context.mTouchObjWeak, event);
  if (env->ExceptionCheck()) {
    TM_LOGE("gestureCallback: uncaught exception after java gesture callback");
    env->ExceptionDescribe();  // prints the exception and clears it
  }
  env->DeleteLocalRef(event);
}

}  // namespace

void JNITouchManagerContext::gestureCallback(const GestureData* gesture, void* cookie) {
  TM_LOGD("gestureCallback with gesture id");
  if (cookie == nullptr) {
    TM_LOGE("JNI Context is null...failed to execute gestureCallback");
    return;
  }
  auto* context = static_cast<JNITouchManagerContext*>(cookie);

  JNIEnv* env = android::AndroidRuntime::getJNIEnv();
  if (env == nullptr) {
    // The client must call from a thread the VM knows; attaching one here would leave it
    // attached behind the client library's back.
    TM_LOGE("gestureCallback: no JNIEnv for this thread...failed to execute gestureCallback");
    return;
  }
  if (gesture == nullptr) {
    TM_LOGE("gestureData is null...failed to execute gestureCallback");
    return;
  }
  if (!isWellFormed(*gesture)) return;

  // The VM may keep local references of its own on this thread, such as the half-made
  // event of a constructor that threw; on a thread that never returns to Java they would
  // pile up, one per delivery. The frame takes them away with the delivery.
  if (env->PushLocalFrame(kLocalFrameCapacity) != 0) {
    env->ExceptionClear();
    TM_LOGE(
        "gestureCallback: couldn't reserve local references...failed to execute "
        "gestureCallback");
    return;
  }
  deliver(env, *context, *gesture);
  env->PopLocalFrame(nullptr);
}

}  // namespace orvaLume
