# 32-bit ARM (hard float) build on a Debian x86_64 host with multiarch armhf packages:
# Debian's cross compiler, the armhf Android libraries and VM, run under qemu-arm. The
# armhf loader and libraries are where multiarch installs them, so qemu needs no prefix.
# The amd64 JDK stays the Java compiler and gives jni.h, the same for every architecture.
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/armhf.cmake \
#         -DTOUCHMGR_P7ZIP_DIR=<folder holding the armhf 7z.so>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(JAVA_JVM_LIBRARY /usr/lib/jvm/java-17-openjdk-armhf/lib/server/libjvm.so
    CACHE FILEPATH "The armhf VM that the tests start")

include(${CMAKE_CURRENT_LIST_DIR}/target_p7zip.cmake)

# The guest's environment is given with -E: the host's would apply to qemu-arm itself.
if(TOUCHMGR_P7ZIP_ENV)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -E ${TOUCHMGR_P7ZIP_ENV})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
endif()
