# 32-bit x86 build on a Debian x86_64 host with multiarch i386 packages: Debian's cross
# compiler, the i386 Android libraries and VM, run natively. The amd64 JDK stays the Java
# compiler and gives jni.h, which is the same for every architecture.
#   cmake -S . -B build-i386 --toolchain cmake/toolchains/i386.cmake \
#         -DTOUCHMGR_P7ZIP_DIR=<folder holding the i386 7z.so>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(JAVA_JVM_LIBRARY /usr/lib/jvm/java-17-openjdk-i386/lib/server/libjvm.so
    CACHE FILEPATH "The i386 VM that the tests start")
# That libjvm.so lists _SafeFetch32_impl as undefined although no relocation uses it (its
# assembly defines the name without the underscore): the loader never looks it up, but the
# linker refuses executables that link the VM unless told to let it pass.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--allow-shlib-undefined")

include(${CMAKE_CURRENT_LIST_DIR}/target_p7zip.cmake)

# The host runs i386 code itself: the "emulator" only sets the library path for the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR env ${TOUCHMGR_P7ZIP_ENV})
