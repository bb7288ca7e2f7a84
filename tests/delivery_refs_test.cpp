// The local references that a gesture's delivery keeps alive at once, watched while it runs:
// a delivery that kept a track's rows past their track would still leave nothing behind (its
// local frame takes them away), but the references alive at once would grow with the tracks.
#include <zuntsim/operations.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "JNITouchManagerContext.h"
#include "breakpoints.h"
#include "jni_refs.h"
#include "test_vm.h"

namespace {

using testing_vm::LocalFrame;
using testing_vm::takeException;
using GestureData = orvaLume::ITouchManagerClient::GestureData;

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kEventClass[] = "com/brevinor/vyr/orvalume/TouchManager$GestureEvent";
constexpr char kDeliveryClass[] = "com/brevinor/vyr/orvalume/testing/NativeDelivery";
constexpr char kCounterClass[] = "com/brevinor/vyr/orvalume/testing/GestureCounter";

// The most local references that a delivery keeps at once, made by the bridge: the lengths,
// the int[] class, the two outer arrays and one track's two rows.
constexpr size_t kDeliveryLocalsAtOnce = 6;

// Local references of the delivering thread: when the delivery begins, and the most seen
// where the event's constructor begins.
struct LocalsSeen {
  std::mutex mutex;
  size_t before = 0;
  size_t atConstructor = 0;
};
LocalsSeen gSeen;

// NativeDelivery.deliver: the bridge's gesture callback called from a native method, so that
// the heap walk at a breakpoint in Java above it reports the local references that the bridge
// holds. (Those of a thread that calls into Java from C alone lie below every Java frame,
// where the walk does not look.)
void JNICALL deliverFromANativeMethod(JNIEnv* env, jclass, jlong cookie, jlong record) {
  {
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    gSeen.before = jni_refs::localRefsOfThisThread(env);
  }
  orvaLume::JNITouchManagerContext::gestureCallback(
      reinterpret_cast<const GestureData*>(static_cast<uintptr_t>(record)),
      reinterpret_cast<void*>(static_cast<uintptr_t>(cookie)));
}

using DeliveryRefsTest = testing_vm::VmTest;

// Where the event's constructor begins, the bridge holds the arrays it passes and whatever it
// has not deleted: the most it holds with Java above it. Taken for a record of no tracks and
// for one of two full tracks, it is the same, and within what a delivery may keep.
TEST_F(DeliveryRefsTest, LiveLocalReferencesDoNotGrowWithTheTracks) {
  LocalFrame frame(env_);
  zsim_reset();
  jclass managerClass = env_->FindClass(kManagerClass);
  jclass eventClass = env_->FindClass(kEventClass);
  jclass deliveryClass = env_->FindClass(kDeliveryClass);
  jclass counterClass = env_->FindClass(kCounterClass);
  ASSERT_TRUE(managerClass && eventClass && deliveryClass && counterClass) << takeException(env_);
  jobject manager = env_->NewObject(managerClass, env_->GetMethodID(managerClass, "<init>", "()V"));
  jobject counter = env_->NewObject(counterClass, env_->GetMethodID(counterClass, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  env_->CallVoidMethod(
      manager,
      env_->GetMethodID(managerClass, "setGestureListener",
                        "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V"),
      counter);
  ASSERT_EQ("", takeException(env_));
  const jlong cookie =
      env_->GetLongField(manager, env_->GetFieldID(managerClass, "mNativeContext", "J"));
  const JNINativeMethod native = {const_cast<char*>("deliver"), const_cast<char*>("(JJ)V"),
                                  reinterpret_cast<void*>(&deliverFromANativeMethod)};
  ASSERT_EQ(JNI_OK, env_->RegisterNatives(deliveryClass, &native, 1)) << takeException(env_);
  jmethodID deliver = env_->GetStaticMethodID(deliveryClass, "deliver", "(JJ)V");
  jmethodID constructor = env_->GetMethodID(eventClass, "<init>", "(IJI[I[[I[[I)V");
  ASSERT_TRUE(deliver && constructor) << takeException(env_);

  auto peakOf = [&](const GestureData& gesture) {
    breakpoints::Watch watch(constructor, 0, [](JNIEnv* env) {
      const size_t locals = jni_refs::localRefsOfThisThread(env);
      std::lock_guard<std::mutex> lock(gSeen.mutex);
      gSeen.atConstructor = std::max(gSeen.atConstructor, locals);
    });
    {
      std::lock_guard<std::mutex> lock(gSeen.mutex);
      gSeen.atConstructor = 0;
    }
    env_->CallStaticVoidMethod(deliveryClass, deliver, cookie,
                               static_cast<jlong>(reinterpret_cast<uintptr_t>(&gesture)));
    EXPECT_EQ("", takeException(env_));
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    EXPECT_GT(gSeen.atConstructor, gSeen.before) << "nothing seen at the constructor";
    return gSeen.atConstructor - gSeen.before;
  };
  GestureData noTracks{};
  GestureData twoTracks{};
  twoTracks.trackCount = 2;
  for (int i = 0; i < 2; ++i) {
    twoTracks.trackLengths[i] = GestureData::kMaxTrackLength;
    std::fill(std::begin(twoTracks.seriesA[i]), std::end(twoTracks.seriesA[i]), i + 1);
    std::fill(std::begin(twoTracks.seriesB[i]), std::end(twoTracks.seriesB[i]), -i - 1);
  }
  const size_t withNoTracks = peakOf(noTracks);
  const size_t withTwoTracks = peakOf(twoTracks);
  EXPECT_EQ(withNoTracks, withTwoTracks) << "local references that grow with the tracks";
  EXPECT_LE(withTwoTracks, kDeliveryLocalsAtOnce)
      << "more live local references than a delivery may keep at once";
  EXPECT_EQ(2, env_->CallIntMethod(counter, env_->GetMethodID(counterClass, "count", "()I")))
      << "not every gesture reached the listener";
  ASSERT_EQ("", takeException(env_));

  env_->CallVoidMethod(manager, env_->GetMethodID(managerClass, "release", "()V"));
  EXPECT_EQ("", takeException(env_));
  EXPECT_EQ(0u, zsim_live_clients());
}

}  // namespace
