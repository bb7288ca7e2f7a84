# Chooses the JDK that compiles and documents the Java side and gives jni.h, and, in a host
# build, the VM that the tests start (a cross build's toolchain names the target's VM). It
# is the host's JDK in every build. JAVA_HOME (-DJAVA_HOME=... or the environment) wins;
# otherwise the JDK 17 behind the javac on the PATH, else Debian's JDK 17. FindJNI alone
# looks for a default-java link, which Debian's headless JDK does not install.
# Sets JAVA_HOME for FindJava and FindJNI.

# True when folder is a JDK 17: its release file, its compiler and its JNI header.
function(_touchmgr_is_jdk17 folder result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS "${folder}/bin/javac" AND EXISTS "${folder}/include/jni.h"
     AND EXISTS "${folder}/release")
    file(STRINGS "${folder}/release" version REGEX "^JAVA_VERSION=\"17[.\"]")
    if(version)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

if(JAVA_HOME)
  set(_touchmgr_jdk_origin "JAVA_HOME given to CMake")
elseif(DEFINED ENV{JAVA_HOME})
  file(TO_CMAKE_PATH "$ENV{JAVA_HOME}" JAVA_HOME)
  set(_touchmgr_jdk_origin "JAVA_HOME in the environment")
else()
  set(_touchmgr_candidates)
  find_program(_touchmgr_path_javac javac NO_CACHE)
  if(_touchmgr_path_javac)
    # /usr/bin/javac is a chain of links through /etc/alternatives into the JDK's bin.
    file(REAL_PATH "${_touchmgr_path_javac}" _touchmgr_javac)
    get_filename_component(_touchmgr_bin "${_touchmgr_javac}" DIRECTORY)
    get_filename_component(_touchmgr_jdk "${_touchmgr_bin}" DIRECTORY)
    list(APPEND _touchmgr_candidates "${_touchmgr_jdk}")
  endif()
  file(GLOB _touchmgr_debian_jdks /usr/lib/jvm/java-17-openjdk-*)
  list(APPEND _touchmgr_candidates ${_touchmgr_debian_jdks})
  foreach(candidate IN LISTS _touchmgr_candidates)
    _touchmgr_is_jdk17("${candidate}" is_jdk17)
    if(is_jdk17)
      set(JAVA_HOME "${candidate}")
      if(candidate STREQUAL "${_touchmgr_jdk}")
        set(_touchmgr_jdk_origin "the javac on the PATH")
      else()
        set(_touchmgr_jdk_origin "Debian's JDK 17")
      endif()
      break()
    endif()
  endforeach()
  if(NOT JAVA_HOME)
    message(FATAL_ERROR "No JDK 17 found (javac on the PATH or /usr/lib/jvm/java-17-openjdk-*): "
                        "install openjdk-17-jdk-headless, or set JAVA_HOME to a JDK 17")
  endif()
endif()

if(NOT IS_DIRECTORY "${JAVA_HOME}")
  message(FATAL_ERROR "JAVA_HOME is ${JAVA_HOME}, which is not a folder")
endif()
message(STATUS "JDK: ${JAVA_HOME} (${_touchmgr_jdk_origin})")
