// The natives of SanitizerFaults: one deliberate fault of each kind that a sanitizer of
// the build must report. Values come from Java, so that the compiler cannot see the fault.
#include <jni.h>

#include <cstdlib>
#include <thread>

namespace {

int gUnguarded = 0;  // written by two threads without synchronisation, on purpose

// Tells the compiler that memory is read and written behind its back, so that it keeps an
// allocation and a store into it that nothing else uses.
void keep(void* memory) { asm volatile("" : : "r"(memory) : "memory"); }

void JNICALL heapOverrun(JNIEnv*, jclass, jint length) {
  int* values = new int[length];
  keep(values);
  values[length] = 1;
  keep(values);
  delete[] values;
}

void JNICALL leakBlock(JNIEnv*, jclass, jint size) { keep(malloc(static_cast<size_t>(size))); }

jint JNICALL signedOverflow(JNIEnv*, jclass, jint value) { return value + 1; }

void JNICALL raceUnguarded(JNIEnv*, jclass) {
  std::thread other([] { ++gUnguarded; });
  ++gUnguarded;
  other.join();
}

#define FAULT_NATIVE(name, signature) \
  { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(name) }

const JNINativeMethod kFaultMethods[] = {
    FAULT_NATIVE(heapOverrun, "(I)V"),
    FAULT_NATIVE(leakBlock, "(I)V"),
    FAULT_NATIVE(signedOverflow, "(I)I"),
    FAULT_NATIVE(raceUnguarded, "()V"),
};

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass faults = env->FindClass("com/brevinor/vyr/orvalume/testing/SanitizerFaults");
  if (faults == nullptr) return JNI_ERR;
  const jint registered =
      env->RegisterNatives(faults, kFaultMethods, sizeof(kFaultMethods) / sizeof(kFaultMethods[0]));
  env->DeleteLocalRef(faults);
  return registered == JNI_OK ? JNI_VERSION_1_6 : JNI_ERR;
}
