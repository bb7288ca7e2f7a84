# Fails unless the device build (Android.bp) compiles the same bridge sources as CMake, and the
# same Java sources in its touchmanager library as CMake's touchmanager jar.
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

# The touchmanager Java library: the files that Android.bp's patterns take from java/src are
# those that CMake's touchmanager jar lists.
string(REGEX MATCH "java_library {[^}]*name: \"touchmanager\"[^}]*srcs: \\[([^]]*)\\]" found "${bp}")
if(NOT found)
  message(FATAL_ERROR "Android.bp has no srcs for the touchmanager Java library")
endif()
string(REGEX MATCHALL "\"[^\"]+\"" patterns "${CMAKE_MATCH_1}")
set(device_java "")
foreach(pattern IN LISTS patterns)
  string(REPLACE "\"" "" pattern "${pattern}")
  # Blueprint's "**/" is any depth of folders, none included; CMake's GLOB_RECURSE "*" is that.
  string(REPLACE "**/" "" pattern "${pattern}")
  file(GLOB_RECURSE matched RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${pattern})
  list(APPEND device_java ${matched})
endforeach()

file(READ ${SOURCE_DIR}/java/CMakeLists.txt java_cmake)
string(REGEX MATCH "add_jar\\(touchmanager[ \n]+SOURCES([^)]*)INCLUDE_JARS" found "${java_cmake}")
if(NOT found)
  message(FATAL_ERROR "java/CMakeLists.txt has no SOURCES for the touchmanager jar")
endif()
string(REGEX MATCHALL "src/[A-Za-z_/]+\\.java" host_java "${CMAKE_MATCH_1}")
list(TRANSFORM host_java PREPEND "java/")

list(SORT device_java)
list(SORT host_java)
if(NOT device_java STREQUAL host_java)
  message(FATAL_ERROR "Android.bp's touchmanager sources ${device_java} differ from CMake's ${host_java}")
endif()
