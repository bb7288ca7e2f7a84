// The natives of SimulatedTouchDevice's refusals: calls of an operation that the device fails
// on a test's request, and the reasons of every call it failed, read from the client itself
// rather than from its log line.
#include "sim_refusals.h"

#include <zuntsim/refusals.h>

#include <cstring>
#include <iterator>

namespace zuntsimjni {
namespace {

// SimulatedTouchDevice.Operation's constants, by ordinal.
constexpr zsim_op kOperations[] = {
    ZSIM_OP_CREATE_INSTANCE, ZSIM_OP_INIT,    ZSIM_OP_IS_SUPPORTED,        ZSIM_OP_IS_ENABLED,
    ZSIM_OP_ENABLE,          ZSIM_OP_DISABLE, ZSIM_OP_CONFIGURE_VM_REGION,
};

// The operation of ordinal, or ZSIM_OP_COUNT, which the client refuses to take.
zsim_op operationOf(jint ordinal) {
  return ordinal >= 0 && static_cast<size_t>(ordinal) < std::size(kOperations)
             ? kOperations[ordinal]
             : ZSIM_OP_COUNT;
}

jboolean nativeRefuseNext(JNIEnv*, jclass, jint operation, jint status) {
  return zsim_refuse_next(operationOf(operation), status) == 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean nativeRefuseEvery(JNIEnv*, jclass, jint operation, jint status) {
  return zsim_refuse_every(operationOf(operation), status) == 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean nativeRefuseFeature(JNIEnv*, jclass, jint operation, jint featureId, jint status) {
  return zsim_refuse_feature(operationOf(operation), featureId, status) == 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean nativeAccept(JNIEnv*, jclass, jint operation) {
  return zsim_accept(operationOf(operation)) == 0 ? JNI_TRUE : JNI_FALSE;
}

// The reasons kept, each as its UTF-8 bytes, which Java decodes; null with an exception
// pending when the VM or the client has no room for them.
jobjectArray nativeRefusals(JNIEnv* env, jclass) {
  zsim_refusal_list list{};
  if (!zsim_refusals_get(&list)) {
    jclass cls = env->FindClass("java/lang/OutOfMemoryError");
    if (cls != nullptr) env->ThrowNew(cls, "no memory for the simulated device's refusals");
    env->DeleteLocalRef(cls);
    return nullptr;
  }
  jclass bytesClass = env->FindClass("[B");
  jobjectArray out = bytesClass != nullptr
                         ? env->NewObjectArray(static_cast<jsize>(list.count), bytesClass, nullptr)
                         : nullptr;
  for (size_t i = 0; out != nullptr && i < list.count; ++i) {
    const auto length = static_cast<jsize>(std::strlen(list.reasons[i]));
    jbyteArray reason = env->NewByteArray(length);
    if (reason == nullptr) {
      env->DeleteLocalRef(out);
      out = nullptr;
      break;
    }
    env->SetByteArrayRegion(reason, 0, length, reinterpret_cast<const jbyte*>(list.reasons[i]));
    env->SetObjectArrayElement(out, static_cast<jsize>(i), reason);
    env->DeleteLocalRef(reason);
  }
  env->DeleteLocalRef(bytesClass);
  zsim_refusal_list_free(&list);
  return out;
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeRefuseNext"), const_cast<char*>("(II)Z"),
     reinterpret_cast<void*>(&nativeRefuseNext)},
    {const_cast<char*>("nativeRefuseEvery"), const_cast<char*>("(II)Z"),
     reinterpret_cast<void*>(&nativeRefuseEvery)},
    {const_cast<char*>("nativeRefuseFeature"), const_cast<char*>("(III)Z"),
     reinterpret_cast<void*>(&nativeRefuseFeature)},
    {const_cast<char*>("nativeAccept"), const_cast<char*>("(I)Z"),
     reinterpret_cast<void*>(&nativeAccept)},
    {const_cast<char*>("nativeRefusals"), const_cast<char*>("()[[B"),
     reinterpret_cast<void*>(&nativeRefusals)},
};

}  // namespace

bool registerRefusals(JNIEnv* env, jclass deviceClass) {
  return env->RegisterNatives(deviceClass, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0;
}

}  // namespace zuntsimjni
