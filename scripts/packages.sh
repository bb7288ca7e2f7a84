# The Debian packages of the host build, for scripts/install-missing.sh. Sourced by
# scripts/test.sh and scripts/demo.sh: the demo needs the first list, the tests both.
host_packages=(cmake g++ make openjdk-17-jdk-headless libgtest-dev libbenchmark-dev
               android-libutils-dev android-liblog-dev binutils junit4 junit5)
# The tests' own tools: the platform's compiler and checkers, and a renderer of the demo's
# picture.
check_packages=(clang clang-format clang-tidy blueprint-tools librsvg2-bin)
