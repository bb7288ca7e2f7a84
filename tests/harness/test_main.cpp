// main of every VM test binary. The VM is never destroyed (a process gets one), so the
// process ends with _exit: running static destructors under the VM's still-running threads
// makes its signal-handler check report handlers as modified.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // _exit skips LeakSanitizer's check at exit, so it runs here; a leak fails the run.
  // (ThreadSanitizer intercepts _exit and fails a run with a report itself.)
  if (__lsan_do_recoverable_leak_check() != 0 && result == 0) result = 1;
#endif
  fflush(stdout);
  fflush(stderr);
  _exit(result);
}
