// The natives of com.brevinor.vyr.orvalume.sim.ScriptContents: a whole gesture script, every
// gesture with its pause, id, aux value and points, read by the simulated client's own
// reader, so that the kit's pictures and playback pages show what a replay would deliver.
#include "sim_script_contents.h"

#include <gesture_script.h>

#include <string>
#include <vector>

namespace zuntsimjni {
namespace {

constexpr char kContentsClass[] = "com/brevinor/vyr/orvalume/sim/ScriptContents";
constexpr char kConstructor[] = "(Ljava/lang/String;II[I[I[I[I[I[I)V";
// Points go over in pieces of this many, through one scratch buffer.
constexpr size_t kPiecePoints = size_t{1} << 14;

std::string bytesOf(JNIEnv* env, jbyteArray array) {
  std::string bytes(static_cast<size_t>(env->GetArrayLength(array)), '\0');
  env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

// A new int[] of values, or null with OutOfMemoryError pending.
jintArray intArrayOf(JNIEnv* env, const std::vector<jint>& values) {
  jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
  if (array != nullptr) {
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  }
  return array;
}

// Every point of the script as A,B pairs, in the order written; null with an exception
// pending when the VM has no room for them (or the count does not fit a Java array).
jintArray pointsOf(JNIEnv* env, const zuntsim::ScriptPoints& points) {
  if (points.size() > static_cast<size_t>(INT32_MAX / 2)) {
    jclass cls = env->FindClass("java/lang/OutOfMemoryError");
    if (cls != nullptr) env->ThrowNew(cls, "a script's points do not fit one Java array");
    env->DeleteLocalRef(cls);
    return nullptr;
  }
  jintArray array = env->NewIntArray(static_cast<jsize>(points.size() * 2));
  if (array == nullptr) return nullptr;
  std::vector<jint> piece;
  piece.reserve(kPiecePoints * 2);
  for (size_t first = 0; first < points.size(); first += kPiecePoints) {
    piece.clear();
    for (size_t i = first; i < points.size() && i < first + kPiecePoints; ++i) {
      piece.push_back(points[i].a);
      piece.push_back(points[i].b);
    }
    env->SetIntArrayRegion(array, static_cast<jsize>(first * 2), static_cast<jsize>(piece.size()),
                           piece.data());
  }
  return array;
}

// The ScriptContents of what the reader gave.
jobject contentsOf(JNIEnv* env, jstring name, const zuntsim::GestureScript& script) {
  const size_t count = script.gestures.size();
  std::vector<jint> pauses, ids, auxValues, trackCounts, trackLengths;
  pauses.reserve(count);
  ids.reserve(count);
  auxValues.reserve(count);
  trackCounts.reserve(count);
  trackLengths.reserve(count * 2);
  for (const zuntsim::ScriptGesture& gesture : script.gestures) {
    pauses.push_back(static_cast<jint>(gesture.pauseMs));
    ids.push_back(gesture.gestureId);
    auxValues.push_back(gesture.auxValue);
    trackCounts.push_back(gesture.trackCount);
    trackLengths.push_back(gesture.trackCount > 0 ? gesture.trackLengths[0] : 0);
    trackLengths.push_back(gesture.trackCount > 1 ? gesture.trackLengths[1] : 0);
  }
  jobject result = nullptr;
  jintArray pauseArray = intArrayOf(env, pauses);
  jintArray idArray = pauseArray != nullptr ? intArrayOf(env, ids) : nullptr;
  jintArray auxArray = idArray != nullptr ? intArrayOf(env, auxValues) : nullptr;
  jintArray countArray = auxArray != nullptr ? intArrayOf(env, trackCounts) : nullptr;
  jintArray lengthArray = countArray != nullptr ? intArrayOf(env, trackLengths) : nullptr;
  jintArray pointArray = lengthArray != nullptr ? pointsOf(env, script.points) : nullptr;
  jclass cls = pointArray != nullptr ? env->FindClass(kContentsClass) : nullptr;
  jmethodID constructor = cls != nullptr ? env->GetMethodID(cls, "<init>", kConstructor) : nullptr;
  if (constructor != nullptr) {
    result = env->NewObject(cls, constructor, name, script.screenWidth, script.screenHeight,
                            pauseArray, idArray, auxArray, countArray, lengthArray, pointArray);
  }
  env->DeleteLocalRef(cls);
  env->DeleteLocalRef(pointArray);
  env->DeleteLocalRef(lengthArray);
  env->DeleteLocalRef(countArray);
  env->DeleteLocalRef(auxArray);
  env->DeleteLocalRef(idArray);
  env->DeleteLocalRef(pauseArray);
  return result;
}

// The reader's message as UTF-8 bytes, which Java decodes: a message may hold characters
// that modified UTF-8, and so ThrowNew, cannot carry.
jbyteArray refusalOf(JNIEnv* env, const std::string& message) {
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(message.size()));
  if (bytes != nullptr) {
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(message.size()),
                            reinterpret_cast<const jbyte*>(message.data()));
  }
  return bytes;
}

// Each returns the ScriptContents, or the reader's message as byte[] when it refused.
jobject nativeRead(JNIEnv* env, jclass, jstring name, jbyteArray pathBytes) {
  const std::string path = bytesOf(env, pathBytes);
  zuntsim::GestureScript script;
  std::string error;
  if (!zuntsim::readGestureScript(path, script, error)) return refusalOf(env, error);
  return contentsOf(env, name, script);
}

jobject nativeReadText(JNIEnv* env, jclass, jstring name, jbyteArray nameBytes,
                       jbyteArray textBytes) {
  const std::string shownName = bytesOf(env, nameBytes);
  const std::string text = bytesOf(env, textBytes);
  zuntsim::GestureScript script;
  std::string error;
  if (!zuntsim::parseGestureScript(shownName, text.data(), text.size(), script, error)) {
    return refusalOf(env, error);
  }
  return contentsOf(env, name, script);
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeRead"), const_cast<char*>("(Ljava/lang/String;[B)Ljava/lang/Object;"),
     reinterpret_cast<void*>(&nativeRead)},
    {const_cast<char*>("nativeReadText"),
     const_cast<char*>("(Ljava/lang/String;[B[B)Ljava/lang/Object;"),
     reinterpret_cast<void*>(&nativeReadText)},
};

}  // namespace

bool registerScriptContents(JNIEnv* env) {
  jclass cls = env->FindClass(kContentsClass);
  if (cls == nullptr) return false;
  const bool registered =
      env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) == 0;
  env->DeleteLocalRef(cls);
  return registered;
}

}  // namespace zuntsimjni
