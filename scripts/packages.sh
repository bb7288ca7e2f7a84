# The Debian packages of the host build, for scripts/install-missing.sh. Sourced by
# scripts/test.sh and scripts/demo.sh: the demo needs the first list, the tests both.
host_packages=(cmake g++ make openjdk-17-jdk-headless libgtest-dev libbenchmark-dev
               android-libutils-dev android-liblog-dev binutils junit4 junit5
               chrpath)
# The tests' own tools: the platform's compiler and checkers, a renderer of the demo's
# picture, the browser that plays the playback page (headless), and the Maven and Gradle
# that build a user's project against the installed kit (with the Maven plugins such a build
# uses, from Debian's repository).
check_packages=(clang clang-format clang-tidy blueprint-tools librsvg2-bin chromium
                maven gradle libsurefire-java libmaven-compiler-plugin-java
                libmaven-resources-plugin-java libmaven-jar-plugin-java)

# The cross builds, sourced by scripts/test-cross.sh. Host tools first: the amd64 JDK
# compiles the Java side and gives jni.h; JUnit 4 and 5, whose jars serve every architecture, for
# the test kit's rule and extension.
cross_host_packages=(cmake make openjdk-17-jdk-headless:amd64 junit4 junit5 binutils chrpath)
# Each target's compiler and emulator. clang uses the GCC cross toolchain's libstdc++ and
# binutils for armhf.
cross_i386_packages=(g++-i686-linux-gnu)
cross_armhf_packages=(g++-arm-linux-gnueabihf qemu-user)
cross_armhf_clang_packages=(clang g++-arm-linux-gnueabihf qemu-user)
cross_arm64_packages=(g++-aarch64-linux-gnu qemu-user)
# What each target's architecture needs of its own (installed as NAME:ARCH): the VM, the
# Android libraries and the test libraries; a kit's natives for it need the first three only
# (scripts/build-kit.sh).
cross_arch_packages=(openjdk-17-jre-headless android-libutils-dev android-liblog-dev
                     libgtest-dev libbenchmark-dev)
kit_arch_packages=(openjdk-17-jre-headless android-libutils-dev android-liblog-dev)
# The clean plugin, for the kit's README's `mvn clean test` against Debian's repository.
check_packages+=(libmaven-clean-plugin-java)
