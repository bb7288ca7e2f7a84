# The Debian packages that the host build, its tests and the demo need, for
# scripts/install-missing.sh. Sourced by scripts/test.sh and scripts/demo.sh.
# librsvg2-bin renders the demo's picture for its test.
host_packages=(cmake g++ make clang-format openjdk-17-jdk-headless libgtest-dev libbenchmark-dev
               android-libutils-dev android-liblog-dev binutils librsvg2-bin)
