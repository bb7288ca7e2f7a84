#include "breakpoints.h"

#include <jvmti.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "test_vm.h"

namespace breakpoints {
namespace {

// What the one Hold of the process is waiting for; guarded by mutex.
struct HoldState {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  jobject thread = nullptr;  // global reference
  jmethodID method = nullptr;
  jlocation location = 0;
  bool held = false;
  bool letGo = false;
};

HoldState& holdState() {
  static HoldState state;
  return state;
}

// The one Watch of the process; its action runs under mutex, one thread at a time.
struct WatchState {
  std::mutex mutex;
  bool armed = false;
  jmethodID method = nullptr;
  jlocation location = 0;
  std::function<void(JNIEnv*)> action;
};

WatchState& watchState() {
  static WatchState state;
  return state;
}

void check(jvmtiError error, const char* what) {
  if (error != JVMTI_ERROR_NONE) {
    fprintf(stderr, "JVMTI %s failed: error %d\n", what, static_cast<int>(error));
    abort();
  }
}

// Runs on the thread that reached the breakpoint, in native state, so that the VM goes on
// (collections, other threads) while it waits here.
void JNICALL onBreakpoint(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method,
                          jlocation location) {
  {
    WatchState& watch = watchState();
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (watch.armed && method == watch.method && location == watch.location) watch.action(jni);
  }
  HoldState& state = holdState();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (!state.armed || state.letGo || method != state.method || location != state.location ||
      !jni->IsSameObject(thread, state.thread)) {
    return;
  }
  state.held = true;
  state.changed.notify_all();
  state.changed.wait(lock, [&state] { return state.letGo; });
}

// Taken while the VM starts: HotSpot grants breakpoints only then, not to an environment
// made later.
jvmtiEnv* gJvmti = nullptr;

jvmtiEnv* jvmti() {
  if (gJvmti == nullptr) {
    fprintf(stderr, "the breakpoint agent did not load (the test binary must export it)\n");
    abort();
  }
  return gJvmti;
}

int32_t bigEndian32(const unsigned char* bytes) {
  return static_cast<int32_t>((uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                              (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]});
}

// The length of the instruction at pc, operands included (the JVM specification's
// instruction set, chapter 6), or 0 for a byte that starts none.
jint instructionLength(const unsigned char* code, jint size, jint pc) {
  const unsigned op = code[pc];
  if (op <= 0x0f) return 1;                // nop ... dconst_1
  if (op == 0x10) return 2;                // bipush
  if (op == 0x11) return 3;                // sipush
  if (op == 0x12) return 2;                // ldc
  if (op == 0x13 || op == 0x14) return 3;  // ldc_w, ldc2_w
  if (op >= 0x15 && op <= 0x19) return 2;  // iload ... aload
  if (op >= 0x1a && op <= 0x35) return 1;  // iload_0 ... saload
  if (op >= 0x36 && op <= 0x3a) return 2;  // istore ... astore
  if (op >= 0x3b && op <= 0x83) return 1;  // istore_0 ... lxor
  if (op == 0x84) return 3;                // iinc
  if (op >= 0x85 && op <= 0x98) return 1;  // conversions, comparisons
  if (op >= 0x99 && op <= 0xa8) return 3;  // if<cond>, goto, jsr
  if (op == 0xa9) return 2;                // ret
  if (op == 0xaa || op == 0xab) {          // tableswitch, lookupswitch: 4-byte aligned
    const jint operands = (pc + 4) & ~3;
    if (operands + 12 > size) return 0;
    if (op == 0xaa) {
      const int64_t low = bigEndian32(code + operands + 4);
      const int64_t high = bigEndian32(code + operands + 8);
      return static_cast<jint>(operands - pc + 12 + 4 * (high - low + 1));
    }
    return static_cast<jint>(operands - pc + 8 + 8 * int64_t{bigEndian32(code + operands + 4)});
  }
  if (op >= 0xac && op <= 0xb1) return 1;  // returns
  if (op >= 0xb2 && op <= 0xb8) return 3;  // fields, invokevirtual/special/static
  if (op == 0xb9 || op == 0xba) return 5;  // invokeinterface, invokedynamic
  if (op == 0xbb) return 3;                // new
  if (op == 0xbc) return 2;                // newarray
  if (op == 0xbd) return 3;                // anewarray
  if (op == 0xbe || op == 0xbf) return 1;  // arraylength, athrow
  if (op == 0xc0 || op == 0xc1) return 3;  // checkcast, instanceof
  if (op == 0xc2 || op == 0xc3) return 1;  // monitorenter, monitorexit
  if (op == 0xc4) {                        // wide
    if (pc + 1 >= size) return 0;
    return code[pc + 1] == 0x84 ? 6 : 4;
  }
  if (op == 0xc5) return 4;                // multianewarray
  if (op == 0xc6 || op == 0xc7) return 3;  // ifnull, ifnonnull
  if (op == 0xc8 || op == 0xc9) return 5;  // goto_w, jsr_w
  return 0;
}

// The VM loads the agent below, linked into the test binary, by this option.
[[maybe_unused]] const bool kAgentOption =
    testing_vm::addVmOptions({"-agentlib:touchmgr_breakpoints"});

}  // namespace

std::vector<jlocation> instructionsOf(jmethodID method) {
  jvmtiEnv* ti = jvmti();
  jint size = 0;
  unsigned char* code = nullptr;
  check(ti->GetBytecodes(method, &size, &code), "GetBytecodes");
  std::vector<jlocation> starts;
  for (jint pc = 0; pc < size;) {
    const jint length = instructionLength(code, size, pc);
    if (length <= 0 || pc + length > size) {
      fprintf(stderr, "unknown bytecode 0x%02x at %d\n", code[pc], static_cast<int>(pc));
      abort();
    }
    starts.push_back(pc);
    pc += length;
  }
  ti->Deallocate(code);
  return starts;
}

Hold::Hold(JNIEnv* env, jmethodID method, jlocation location, jobject thread)
    : env_(env), method_(method), location_(location) {
  jvmtiEnv* ti = jvmti();
  HoldState& state = holdState();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.armed) {
      fprintf(stderr, "a breakpoint Hold is already armed\n");
      abort();
    }
    state.armed = true;
    state.thread = env->NewGlobalRef(thread);
    state.method = method;
    state.location = location;
    state.held = false;
    state.letGo = false;
  }
  check(ti->SetBreakpoint(method, location), "SetBreakpoint");
}

Hold::~Hold() {
  check(jvmti()->ClearBreakpoint(method_, location_), "ClearBreakpoint");
  HoldState& state = holdState();
  jobject thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.armed = false;
    state.letGo = true;
    thread = state.thread;
    state.thread = nullptr;
  }
  state.changed.notify_all();
  env_->DeleteGlobalRef(thread);
}

Hold::Wait Hold::awaitHeld(const std::function<bool()>& gaveUp, std::chrono::milliseconds timeout) {
  HoldState& state = holdState();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      if (state.changed.wait_for(lock, std::chrono::milliseconds(2),
                                 [&state] { return state.held; })) {
        return Wait::kHeld;
      }
    }
    if (gaveUp()) {
      // It may have got here after all, between the two looks.
      std::lock_guard<std::mutex> lock(state.mutex);
      return state.held ? Wait::kHeld : Wait::kGaveUp;
    }
    if (std::chrono::steady_clock::now() > deadline) return Wait::kTimedOut;
  }
}

void Hold::letGo() {
  HoldState& state = holdState();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.letGo = true;
  }
  state.changed.notify_all();
}

Watch::Watch(jmethodID method, jlocation location, std::function<void(JNIEnv*)> action)
    : method_(method), location_(location) {
  WatchState& state = watchState();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.armed) {
      fprintf(stderr, "a breakpoint Watch is already armed\n");
      abort();
    }
    state.armed = true;
    state.method = method;
    state.location = location;
    state.action = std::move(action);
  }
  check(jvmti()->SetBreakpoint(method, location), "SetBreakpoint");
}

Watch::~Watch() {
  check(jvmti()->ClearBreakpoint(method_, location_), "ClearBreakpoint");
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.armed = false;
  state.action = nullptr;
}

}  // namespace breakpoints

// A statically linked agent, found in the process by its name's suffix.
extern "C" JNIEXPORT jint JNICALL Agent_OnLoad_touchmgr_breakpoints(JavaVM* vm, char*, void*) {
  using breakpoints::check;
  jvmtiEnv* ti = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&ti), JVMTI_VERSION_1_2) != JNI_OK) return JNI_ERR;
  jvmtiCapabilities capabilities{};
  capabilities.can_generate_breakpoint_events = 1;
  capabilities.can_get_bytecodes = 1;
  check(ti->AddCapabilities(&capabilities), "AddCapabilities(breakpoints, bytecodes)");
  jvmtiEventCallbacks callbacks{};
  callbacks.Breakpoint = &breakpoints::onBreakpoint;
  check(ti->SetEventCallbacks(&callbacks, sizeof(callbacks)), "SetEventCallbacks");
  check(ti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_BREAKPOINT, nullptr),
        "SetEventNotificationMode");
  breakpoints::gJvmti = ti;
  return JNI_OK;
}
