# 64-bit ARM (aarch64) build on a Debian x86_64 host with multiarch arm64 packages, for the
# Java developers who work on arm64 machines: Debian's cross compiler, the arm64 Android
# libraries and VM, run under qemu-aarch64. The arm64 loader and libraries are where
# multiarch installs them, so qemu needs no prefix. The amd64 JDK stays the Java compiler
# and gives jni.h, the same for every architecture.
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/arm64.cmake \
#         -DTOUCHMGR_P7ZIP_DIR=<folder holding the arm64 7z.so>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(JAVA_JVM_LIBRARY /usr/lib/jvm/java-17-openjdk-arm64/lib/server/libjvm.so
    CACHE FILEPATH "The arm64 VM that the tests start")

include(${CMAKE_CURRENT_LIST_DIR}/target_p7zip.cmake)

# The guest's environment is given with -E: the host's would apply to qemu-aarch64 itself.
if(TOUCHMGR_P7ZIP_ENV)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -E ${TOUCHMGR_P7ZIP_ENV})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
endif()
