// Loading the bridge into a real VM: binding, registration, refusal of a broken Java
// side, and the two helpers every native method stands on.
#include <dlfcn.h>

#include <string>
#include <thread>

#include "jni_refs.h"
#include "log_capture.h"
#include "test_vm.h"

namespace {

using test_log::Line;
using testing_vm::LocalFrame;
using testing_vm::takeException;

constexpr int kDebug = 3;
constexpr int kError = 6;
constexpr char kTag[] = "TouchManager-JNI";
const Line kOnLoadLine{kDebug, kTag, "TouchManager JNI_OnLoad is called"};

class LoadTest : public testing_vm::VmTest {
 protected:
  // Loads the named variant with a fresh copy of the library. Returns the variant's
  // TouchManager class, or null with the load's exception taken into *thrown.
  jclass loadVariant(const std::string& variant, std::string* thrown) {
    test_log::clear();
    return testing_vm::loadVariant(env_, variant, thrown);
  }

  using OnLoadFn = jint (*)(JavaVM*, void*);
  OnLoadFn loadedOnLoad() {
    // The real TouchManager loads the library in its static initializer.
    env_->DeleteLocalRef(env_->FindClass("com/brevinor/vyr/orvalume/TouchManager"));
    void* handle = dlopen(testing_vm::bridgeLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, handle);
    return reinterpret_cast<OnLoadFn>(dlsym(handle, "JNI_OnLoad"));
  }
};

TEST_F(LoadTest, LoadOfTheJavaSideBindsRegistersAndLogsOneLine) {
  LocalFrame frame(env_);
  std::string thrown;
  jclass touchClass = loadVariant("valid", &thrown);
  EXPECT_EQ("", thrown);
  ASSERT_NE(nullptr, touchClass);
  EXPECT_EQ(std::vector<Line>{kOnLoadLine}, test_log::lines());

  // The natives are bound: one of them runs and reports the missing context.
  jobject manager = env_->AllocObject(touchClass);
  env_->CallVoidMethod(manager, env_->GetMethodID(touchClass, "native_release", "()V"));
  EXPECT_EQ("", takeException(env_));
}

TEST_F(LoadTest, OnLoadReturnsVersion16AndLeavesNoLocalReference) {
  OnLoadFn onLoad = loadedOnLoad();
  ASSERT_NE(nullptr, onLoad);
  test_log::clear();
  const size_t localsBefore = jni_refs::localRefsOfThisThread(env_);
  EXPECT_EQ(0x00010006, onLoad(testing_vm::vm(), nullptr));
  EXPECT_EQ(localsBefore, jni_refs::localRefsOfThisThread(env_));
  EXPECT_EQ(std::vector<Line>{kOnLoadLine}, test_log::bridgeLines());
}

TEST_F(LoadTest, OnLoadOnAThreadWithoutEnvironmentRefusesTheLoad) {
  OnLoadFn onLoad = loadedOnLoad();
  ASSERT_NE(nullptr, onLoad);
  test_log::clear();
  jint result = 0;
  std::thread unattached([&] { result = onLoad(testing_vm::vm(), nullptr); });
  unattached.join();
  EXPECT_EQ(JNI_ERR, result);
  EXPECT_EQ(
      (std::vector<Line>{kOnLoadLine, {kError, kTag, "JNI_OnLoad: failed to get environment"}}),
      test_log::bridgeLines());
}

// getContext and throwTouchException, seen through a native that uses both: enable on an
// object that was never set up.
TEST_F(LoadTest, MissingContextIsLoggedOnceAndRaisedAsTouchException) {
  LocalFrame frame(env_);
  jclass touchClass = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager");
  jobject manager = env_->AllocObject(touchClass);
  test_log::clear();
  env_->CallVoidMethod(manager, env_->GetMethodID(touchClass, "native_enable", "(I)V"), 1);
  EXPECT_EQ("com.brevinor.vyr.orvalume.TouchException: context has been cleaned up",
            takeException(env_));
  EXPECT_EQ((std::vector<Line>{{kError, kTag, "Failed getting context!"},
                               {kError, kTag, "context is null"}}),
            test_log::bridgeLines());
}

TEST_F(LoadTest, WithoutTouchExceptionClassTheLookupErrorReachesTheCaller) {
  LocalFrame frame(env_);
  std::string thrown;
  jclass touchClass = loadVariant("no_touch_exception", &thrown);
  ASSERT_EQ("", thrown);
  ASSERT_NE(nullptr, touchClass);
  jobject manager = env_->AllocObject(touchClass);
  env_->CallVoidMethod(manager, env_->GetMethodID(touchClass, "native_enable", "(I)V"), 1);
  EXPECT_EQ("java.lang.NoClassDefFoundError: com/brevinor/vyr/orvalume/TouchException",
            takeException(env_));
}

struct BrokenVariant {
  const char* variant;
  const char* errorLine;
  const char* thrownClass;  // what the loading Java code receives
};

void PrintTo(const BrokenVariant& v, std::ostream* out) { *out << v.variant; }

class BrokenJavaSideTest : public LoadTest, public ::testing::WithParamInterface<BrokenVariant> {};

TEST_P(BrokenJavaSideTest, RefusesTheLoadWithOneErrorLine) {
  LocalFrame frame(env_);
  std::string thrown;
  EXPECT_EQ(nullptr, loadVariant(GetParam().variant, &thrown));
  EXPECT_EQ(GetParam().thrownClass, thrown.substr(0, thrown.find(':')));
  EXPECT_EQ((std::vector<Line>{kOnLoadLine, {kError, kTag, GetParam().errorLine}}),
            test_log::lines());
}

INSTANTIATE_TEST_SUITE_P(
    EachLookup, BrokenJavaSideTest,
    ::testing::Values(
        BrokenVariant{"no_gesture_callback",
                      "JNI_OnLoad: GetStaticMethodID failed for gestureCallback",
                      "java.lang.NoSuchMethodError"},
        BrokenVariant{"gesture_callback_other_signature",
                      "JNI_OnLoad: GetStaticMethodID failed for gestureCallback",
                      "java.lang.NoSuchMethodError"},
        BrokenVariant{"gesture_callback_not_static",
                      "JNI_OnLoad: GetStaticMethodID failed for gestureCallback",
                      "java.lang.NoSuchMethodError"},
        BrokenVariant{"native_context_int", "JNI_OnLoad: GetFieldID failed",
                      "java.lang.NoSuchFieldError"},
        BrokenVariant{"native_context_missing", "JNI_OnLoad: GetFieldID failed",
                      "java.lang.NoSuchFieldError"},
        BrokenVariant{"no_rect", "JNI_OnLoad: FindClass failed for android/graphics/Rect",
                      "java.lang.NoClassDefFoundError"},
        BrokenVariant{"rect_without_top",
                      "JNI_OnLoad: GetFieldID failed for android/graphics/Rect.top",
                      "java.lang.NoSuchFieldError"},
        BrokenVariant{"native_missing", "JNI_OnLoad: failed to register natives",
                      "java.lang.NoSuchMethodError"},
        BrokenVariant{"native_other_signature", "JNI_OnLoad: failed to register natives",
                      "java.lang.NoSuchMethodError"},
        BrokenVariant{"no_event_class", "JNI_OnLoad: couldn't find GestureEvent class",
                      "java.lang.NoClassDefFoundError"},
        BrokenVariant{"event_constructor_other_signature",
                      "JNI_OnLoad: couldn't get method ID for gesture event constructor",
                      "java.lang.NoSuchMethodError"}),
    [](const auto& info) { return std::string(info.param.variant); });

}  // namespace
