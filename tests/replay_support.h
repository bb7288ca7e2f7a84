// What the replay and demo tests share: script files in a folder of the test's own, and
// the comparison of the GestureEvents that Java received with the records that the
// script reader made of the same file.
#pragma once

#include <gesture_script.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_vm.h"

namespace replay {

using GestureData = orvaLume::ITouchManagerClient::GestureData;

// A temporary folder, removed with the files written into it when the object goes.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/touchmgr-replay-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(path_.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file of that name, removed at the end whether or not it is written.
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = file(name);
    std::ofstream(path) << text;
    return path;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

inline zuntsim::GestureScript readScript(const std::string& path) {
  zuntsim::GestureScript script;
  std::string error;
  EXPECT_TRUE(zuntsim::readGestureScript(path, script, error)) << error;
  return script;
}

// "id=.. aux=.. tracks=.. lengths=[..] track0=[a,b ...] track1=[...]": one line per event or
// record,
// so that a difference shows as the gesture and the point that differ.
inline std::string describeRecord(const GestureData& r) {
  std::string out = "id=" + std::to_string(r.gestureId) + " aux=" + std::to_string(r.auxValue) +
                    " tracks=" + std::to_string(r.trackCount) + " lengths=[";
  for (int t = 0; t < r.trackCount; ++t) out += (t ? "," : "") + std::to_string(r.trackLengths[t]);
  out += "]";
  for (int t = 0; t < r.trackCount; ++t) {
    out += " track" + std::to_string(t) + "=[";
    for (int i = 0; i < r.trackLengths[t]; ++i) {
      out +=
          (i ? " " : "") + std::to_string(r.seriesA[t][i]) + "," + std::to_string(r.seriesB[t][i]);
    }
    out += "]";
  }
  return out;
}

inline std::string describeEvent(JNIEnv* env, jobject event) {
  testing_vm::LocalFrame frame(env);
  jclass cls = env->GetObjectClass(event);
  // Every call is checked at once, as -Xcheck:jni demands.
  auto checked = [env] { EXPECT_EQ("", testing_vm::takeException(env)); };
  auto intCall = [&](const char* name) {
    const jint value = env->CallIntMethod(event, env->GetMethodID(cls, name, "()I"));
    checked();
    return value;
  };
  auto values = [&](jintArray array) {
    std::vector<jint> out(array != nullptr ? static_cast<size_t>(env->GetArrayLength(array)) : 0);
    if (!out.empty()) env->GetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
    return out;
  };
  auto track = [&](const char* name, jint index) {
    auto array = static_cast<jintArray>(
        env->CallObjectMethod(event, env->GetMethodID(cls, name, "(I)[I"), index));
    checked();
    return values(array);
  };
  const jlong aux = env->CallLongMethod(event, env->GetMethodID(cls, "getAuxValue", "()J"));
  checked();
  const jint tracks = intCall("getTrackCount");
  auto lengthArray = static_cast<jintArray>(
      env->CallObjectMethod(event, env->GetMethodID(cls, "getTrackLengths", "()[I")));
  checked();
  const std::vector<jint> lengths = values(lengthArray);

  std::string out = "id=" + std::to_string(intCall("getGestureId")) +
                    " aux=" + std::to_string(aux) + " tracks=" + std::to_string(tracks) +
                    " lengths=[";
  for (size_t t = 0; t < lengths.size(); ++t) out += (t ? "," : "") + std::to_string(lengths[t]);
  out += "]";
  for (jint t = 0; t < tracks; ++t) {
    const std::vector<jint> a = track("getSeriesA", t);
    const std::vector<jint> b = track("getSeriesB", t);
    EXPECT_EQ(a.size(), b.size());
    out += " track" + std::to_string(t) + "=[";
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      out += (i ? " " : "") + std::to_string(a[i]) + "," + std::to_string(b[i]);
    }
    out += "]";
  }
  return out;
}

inline std::vector<std::string> describeEvents(JNIEnv* env, jobjectArray events) {
  std::vector<std::string> out;
  for (jsize i = 0; i < env->GetArrayLength(events); ++i) {
    jobject event = env->GetObjectArrayElement(events, i);
    out.push_back(describeEvent(env, event));
    env->DeleteLocalRef(event);
  }
  return out;
}

inline std::vector<std::string> describeScript(const zuntsim::GestureScript& script) {
  std::vector<std::string> out;
  for (size_t i = 0; i < script.gestures.size(); ++i)
    out.push_back(describeRecord(script.record(i)));
  return out;
}

}  // namespace replay
