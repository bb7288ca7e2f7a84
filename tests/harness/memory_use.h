// The process's memory, two ways: resident size as the kernel counts it, and the bytes in
// use on the native heap, which malloc counts exactly.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace memory_use {

// Under qemu-user the resident size is the emulator's, its translation of the program's code
// included; the native heap is the program's own either way.
#ifdef TOUCHMGR_RESIDENT_SIZE_IS_THE_EMULATORS
inline constexpr bool kResidentSizeIsOurOwn = false;
#else
inline constexpr bool kResidentSizeIsOurOwn = true;
#endif

// VmRSS from /proc/self/status, in KiB; 0 if it cannot be read.
inline size_t residentKib() {
  FILE* status = fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t resident = 0;
  while (fgets(line, sizeof(line), status) != nullptr) {
    if (strncmp(line, "VmRSS:", 6) == 0) {
      resident = strtoul(line + 6, nullptr, 10);
      break;
    }
  }
  fclose(status);
  return resident;
}

// The same once the heap has given its free pages back, so that memory freed but kept by the
// allocator (the JIT compiler's arenas, above all) does not count.
inline size_t trimmedResidentKib() {
  malloc_trim(0);
  return residentKib();
}

// The lowest trimmed reading, taken every 50 ms until the time given is up or a reading is
// at most stopAt. Memory that the VM holds only for a while passes this way: its compiler's
// freed arenas stay in pools that it empties every five seconds.
inline size_t lowestResidentKib(std::chrono::milliseconds within, size_t stopAt = 0) {
  const auto end = std::chrono::steady_clock::now() + within;
  size_t lowest = trimmedResidentKib();
  while (lowest > stopAt && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lowest = std::min(lowest, trimmedResidentKib());
  }
  return lowest;
}

// Bytes in use on the native heap, in every arena, in KiB: what a leaked block adds to.
inline size_t heapInUseKib() { return mallinfo2().uordblks / 1024; }

// One line of figures, e.g. "load: native heap in use 1926 KiB after the warm-up, 1953 KiB
// after the full run (+27 KiB, bound 512 KiB)"; a resident size that is the emulator's is
// marked as not checked.
inline void print(const char* test, const char* measure, const char* whenBefore, size_t before,
                  const char* whenAfter, size_t after, size_t bound, bool checked = true) {
  printf("%s: %s %zu KiB %s, %zu KiB %s (%+ld KiB, %s %zu KiB)\n", test, measure, before,
         whenBefore, after, whenAfter, static_cast<long>(after) - static_cast<long>(before),
         checked ? "bound" : "not checked: the emulator's own, bound", bound);
}

}  // namespace memory_use
