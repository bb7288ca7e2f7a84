// main of every VM test binary. The VM is never destroyed (a process gets one), so the
// process ends with _exit: running static destructors under the VM's still-running threads
// makes its signal-handler check report handlers as modified.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

// GCC names AddressSanitizer builds with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TOUCHMGR_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOUCHMGR_LEAK_CHECK 1
#endif
#endif

#if defined(TOUCHMGR_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
#if defined(TOUCHMGR_LEAK_CHECK)
  // _exit skips LeakSanitizer's check at exit, so it runs here; a leak fails the run.
  // (ThreadSanitizer intercepts _exit and fails a run with a report itself.)
  if (__lsan_do_recoverable_leak_check() != 0 && result == 0) result = 1;
#endif
  fflush(stdout);
  fflush(stderr);
  _exit(result);
}
