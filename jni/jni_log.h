// Every line of the bridge goes to the Android log under one tag.
#pragma once

#include <android/log.h>

namespace orvaLume {
inline constexpr char kLogTag[] = "TouchManager-JNI";
}  // namespace orvaLume

#define TM_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, ::orvaLume::kLogTag, __VA_ARGS__)
#define TM_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, ::orvaLume::kLogTag, __VA_ARGS__)
