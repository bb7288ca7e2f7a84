// The natives of SanitizerFaults: one deliberate fault of each kind that a sanitizer of
// the build must report. Values come from Java, so that the compiler cannot see the fault.
#include <jni.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

volatile char gSink;  // where a read goes, so that it is not left out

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

// Take the VM's copy of a string's characters or of an array's elements and never hand it
// back: the copy, in the VM's C heap, leaks.
void JNICALL leakStringChars(JNIEnv* env, jclass, jstring text) {
  keep(const_cast<char*>(env->GetStringUTFChars(text, nullptr)));
}

void JNICALL leakArrayElements(JNIEnv* env, jclass, jintArray values) {
  keep(env->GetIntArrayElements(values, nullptr));
}

jint JNICALL signedOverflow(JNIEnv*, jclass, jint value) { return value + 1; }

// Another thread reads the string's characters while this one hands them back to the VM,
// which frees them: the freeing write stands in a stack with the VM's frames.
void JNICALL raceUnguarded(JNIEnv* env, jclass, jstring text) {
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return;
  std::atomic<bool> read{false};
  std::thread reader([&] {
    gSink = chars[0];
    read.store(true, std::memory_order_relaxed);  // relaxed: it orders nothing
  });
  while (!read.load(std::memory_order_relaxed)) {
  }
  env->ReleaseStringUTFChars(text, chars);
  reader.join();
}

#define FAULT_NATIVE(name, signature) \
  { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(name) }

const JNINativeMethod kFaultMethods[] = {
    FAULT_NATIVE(heapOverrun, "(I)V"),
    FAULT_NATIVE(leakBlock, "(I)V"),
    FAULT_NATIVE(leakStringChars, "(Ljava/lang/String;)V"),
    FAULT_NATIVE(leakArrayElements, "([I)V"),
    FAULT_NATIVE(signedOverflow, "(I)I"),
    FAULT_NATIVE(raceUnguarded, "(Ljava/lang/String;)V"),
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
