# Fails unless the device build (Android.bp) compiles the same bridge sources as CMake.
# Run as: cmake -DSOURCE_DIR=<repo> -P check_android_bp.cmake
file(READ ${SOURCE_DIR}/Android.bp bp)
string(REGEX MATCH "name: \"libzunttouchmgrjni\"[^}]*srcs: \\[([^]]*)\\]" found "${bp}")
if(NOT found)
  message(FATAL_ERROR "Android.bp has no srcs for libzunttouchmgrjni")
endif()
string(REGEX MATCHALL "\"jni/[^\"]+\"" device "${CMAKE_MATCH_1}")
string(REPLACE "\"" "" device "${device}")

file(READ ${SOURCE_DIR}/jni/CMakeLists.txt cmake_file)
string(REGEX MATCH "add_library\\(zunttouchmgrjni SHARED([^)]*)\\)" found "${cmake_file}")
string(REGEX MATCHALL "[A-Za-z_]+\\.cpp" host "${CMAKE_MATCH_1}")
list(TRANSFORM host PREPEND "jni/")

list(SORT device)
list(SORT host)
if(NOT device STREQUAL host)
  message(FATAL_ERROR "Android.bp sources ${device} differ from CMake's ${host}")
endif()
