// The context handle: a context's address in the Java long mNativeContext. In a 32-bit
// process, as on the device, a heap address in the upper half of the address space is stored
// as a negative long, which every native must read back as the same address.
#include "context_handle.h"

#include <jni.h>
#include <zuntsim/operations.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "test_vm.h"

namespace {

using orvaLume::JNITouchManagerContext;
using testing_vm::takeException;

constexpr uintptr_t kUpperHalf = 0x80000000u;

// --- The conversion on its own, with made-up addresses ------------------------------------

struct HandleCase {
  const char* name;
  uintptr_t address;
  jlong handle;
};

void PrintTo(const HandleCase& c, std::ostream* out) { *out << c.name; }

// Rows for this build's pointer width. On 32 bits the upper half turns negative; on 64 bits
// every address is its own handle, one with bit 31 set as much as one in the top half.
const std::vector<HandleCase> kHandleCases = {
    {"Null", 0, 0},
#if UINTPTR_MAX == 0xffffffffu
    {"Low", 0x00010000u, 65536},
    {"HighestBelowTheSign", 0x7ffffffcu, 2147483644},
    {"LowestWithTheSign", 0x80000000u, INT64_C(-2147483648)},
    {"ThreadHeap", 0xa10014a0u, INT64_C(-1593830240)},
    {"Highest", 0xfffffffcu, -4},
#else
    {"Bit31Set", UINT64_C(0x80000000), INT64_C(0x80000000)},
    {"Bit32Set", UINT64_C(0x180000000), INT64_C(0x180000000)},
    {"UserSpaceTop", UINT64_C(0x00007ffd12345678), INT64_C(0x00007ffd12345678)},
    {"TopHalf", UINT64_C(0xffff800000001000), INT64_C(-140737488351232)},
#endif
};

class HandleConversionTest : public ::testing::TestWithParam<HandleCase> {};

TEST_P(HandleConversionTest, StoresTheAddressWithItsSignAndReadsBackTheSameAddress) {
  const HandleCase& row = GetParam();
  auto* context = reinterpret_cast<JNITouchManagerContext*>(row.address);
  EXPECT_EQ(row.handle, orvaLume::contextToHandle(context));
  EXPECT_EQ(context, orvaLume::handleToContext(row.handle));
}

INSTANTIATE_TEST_SUITE_P(EachAddress, HandleConversionTest, ::testing::ValuesIn(kHandleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A real context in the upper half, in a VM ---------------------------------------------

// A TouchManager set up through its Java constructor, with the client and cookie that the
// simulated client library recorded for it.
struct Manager {
  jobject object = nullptr;  // global reference
  const void* client = nullptr;
  void* cookie = nullptr;
};

class UpperHalfContextTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    jclass local = env_->FindClass("com/brevinor/vyr/orvalume/TouchManager");
    ASSERT_NE(nullptr, local);
    touchClass_ = static_cast<jclass>(env_->NewGlobalRef(local));
    env_->DeleteLocalRef(local);
    constructor_ = env_->GetMethodID(touchClass_, "<init>", "()V");
    nativeContext_ = env_->GetFieldID(touchClass_, "mNativeContext", "J");
  }

  void TearDown() override {
    // Every manager set up is released again, which does nothing to one already released.
    for (jobject object : managers_) {
      release(object);
      env_->DeleteGlobalRef(object);
    }
    env_->DeleteGlobalRef(touchClass_);
    VmTest::TearDown();
  }

  // Sets one up on a thread of its own, attached for the purpose: in a 32-bit x86 process
  // the main thread allocates below the upper half, other threads mostly from heaps above.
  Manager setUpOnANewThread() {
    Manager manager;
    std::string thrown;
    std::thread([&] {
      JNIEnv* env = nullptr;
      if (testing_vm::vm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) !=
          JNI_OK) {
        thrown = "AttachCurrentThread failed";
        return;
      }
      jobject local = env->NewObject(touchClass_, constructor_);
      thrown = takeException(env);
      if (local != nullptr) {
        manager.object = env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
      }
      testing_vm::vm()->DetachCurrentThread();
    }).join();
    EXPECT_EQ("", thrown);
    if (manager.object == nullptr) return manager;
    managers_.push_back(manager.object);
    for (size_t i = zsim_call_count(); i-- > 0;) {
      zsim_call call;
      zsim_get_call(i, &call);
      if (call.op == ZSIM_OP_CREATE_INSTANCE) {
        manager.client = call.client;
        manager.cookie = call.cookie;
        break;
      }
    }
    return manager;
  }

  // Each setup on a new thread until one's context lies in the upper half; none when
  // every attempt stays below it, as another layout of the address space may.
  std::optional<Manager> setUpInTheUpperHalf() {
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      Manager manager = setUpOnANewThread();
      if (manager.object == nullptr) return std::nullopt;
      if (reinterpret_cast<uintptr_t>(manager.cookie) >= kUpperHalf) return manager;
      release(manager.object);
    }
    return std::nullopt;
  }

  jlong handleOf(jobject object) { return env_->GetLongField(object, nativeContext_); }

  void release(jobject object) {
    env_->CallVoidMethod(object, env_->GetMethodID(touchClass_, "release", "()V"));
    EXPECT_EQ("", takeException(env_));
  }

  jclass touchClass_ = nullptr;
  jmethodID constructor_ = nullptr;
  jfieldID nativeContext_ = nullptr;
  std::vector<jobject> managers_;
};

TEST_F(UpperHalfContextTest, IsStoredWithItsSignAndFoundAgainByTheNatives) {
  const std::optional<Manager> found = setUpInTheUpperHalf();
  if (HasFailure()) return;
  if (!found) GTEST_SKIP() << "no context in the upper half of this address space";
  const Manager& manager = *found;
  ASSERT_NE(nullptr, manager.client);

  // The handle is the address the factory was given as the cookie, widened with its sign.
  const uintptr_t address = reinterpret_cast<uintptr_t>(manager.cookie);
  const jlong handle = handleOf(manager.object);
  if (sizeof(void*) == 4) {
    EXPECT_LT(handle, 0);
    EXPECT_EQ(static_cast<jlong>(static_cast<int32_t>(address)), handle);
  } else {
    EXPECT_EQ(static_cast<jlong>(address), handle);
  }

  // A query goes to this object's client: the handle led back to its context.
  zsim_set_answer(ZSIM_OP_IS_SUPPORTED, true);
  const size_t callsBefore = zsim_call_count();
  jmethodID isSupported = env_->GetMethodID(touchClass_, "isSupported", "(I)Z");
  EXPECT_TRUE(env_->CallBooleanMethod(manager.object, isSupported, 7));
  ASSERT_EQ("", takeException(env_));
  ASSERT_EQ(callsBefore + 1, zsim_call_count());
  zsim_call query;
  ASSERT_TRUE(zsim_get_call(callsBefore, &query));
  EXPECT_EQ(ZSIM_OP_IS_SUPPORTED, query.op);
  EXPECT_EQ(manager.client, query.client);
  EXPECT_EQ(7, query.feature_id);

  // Release finds it too: the client is stopped and, with the context, destroyed.
  const size_t liveBefore = zsim_live_clients();
  release(manager.object);
  ASSERT_EQ(callsBefore + 2, zsim_call_count());
  zsim_call stop;
  ASSERT_TRUE(zsim_get_call(callsBefore + 1, &stop));
  EXPECT_EQ(ZSIM_OP_DEINIT, stop.op);
  EXPECT_EQ(manager.client, stop.client);
  EXPECT_EQ(liveBefore - 1, zsim_live_clients());
}

}  // namespace
