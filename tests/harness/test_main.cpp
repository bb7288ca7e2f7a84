// main of every VM test binary. The VM is never destroyed (a process gets one), so the
// process ends with _exit: running static destructors under the VM's still-running threads
// makes its signal-handler check report handlers as modified.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  fflush(stdout);
  fflush(stderr);
  _exit(result);
}
