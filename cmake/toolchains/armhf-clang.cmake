# The armhf build with clang, the platform's compiler for the device: everything as in
# armhf.cmake, but clang for arm-linux-gnueabihf in Thumb-2, as the platform compiles 32-bit
# ARM. It links against the same cross libraries, Debian's gcc-cross libstdc++ for armhf,
# which clang finds for that target by itself; the FPU stays Debian's armhf baseline
# (VFPv3-D16, hard float), which those libraries are built for.
#   cmake -S . -B build-armhf-clang --toolchain cmake/toolchains/armhf-clang.cmake \
#         -DTOUCHMGR_P7ZIP_DIR=<folder holding the armhf 7z.so>
include(${CMAKE_CURRENT_LIST_DIR}/armhf.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
# Set, not appended: CMake reads a toolchain file more than once.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mthumb")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mthumb")
