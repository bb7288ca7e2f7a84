# The host build with Debian's clang instead of GCC, under the same warnings; the platform
# compiles the bridge with clang, so what it warns about must not reach the device first.
#   cmake -S . -B build-clang --toolchain cmake/toolchains/clang.cmake
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
