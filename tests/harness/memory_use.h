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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MEMORY_USE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MEMORY_USE_UNDER_SANITIZER 1
#endif
#endif

// Why a figure cannot be checked here, or null where it can. Under AddressSanitizer or
// ThreadSanitizer the heap is theirs, freed blocks wait in quarantine and the resident size
// holds their shadow memory (LeakSanitizer looks for leaks there instead); under qemu-user
// the resident size is the emulator's, its translation of the program's code included.
#ifdef MEMORY_USE_UNDER_SANITIZER
inline constexpr const char* kHeapUnchecked = "the sanitizer's";
inline constexpr const char* kResidentUnchecked = "the sanitizer's";
#elif defined(TOUCHMGR_RESIDENT_SIZE_IS_THE_EMULATORS)
inline constexpr const char* kHeapUnchecked = nullptr;
inline constexpr const char* kResidentUnchecked = "the emulator's own";
#else
inline constexpr const char* kHeapUnchecked = nullptr;
inline constexpr const char* kResidentUnchecked = nullptr;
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

// Bytes in use on the native heap, in every arena, in KiB: what a leaked block adds to.
inline size_t heapInUseKib() { return mallinfo2().uordblks / 1024; }

struct Reading {
  size_t residentKib;
  size_t heapKib;
};

// One reading, the resident size taken once the heap has given its free pages back, so that
// memory freed but kept by the allocator does not count.
inline Reading now() {
  malloc_trim(0);
  return {residentKib(), heapInUseKib()};
}

// The lowest of each figure, read every 50 ms until the time given is up or both are at most
// those of stopAt. What the VM holds only for a while passes this way: its compiler's freed
// arenas, above all, which stay in pools that it empties every five seconds.
inline Reading lowest(std::chrono::milliseconds within, Reading stopAt = {0, 0}) {
  const auto end = std::chrono::steady_clock::now() + within;
  Reading low = now();
  while ((low.residentKib > stopAt.residentKib || low.heapKib > stopAt.heapKib) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Reading next = now();
    low = {std::min(low.residentKib, next.residentKib), std::min(low.heapKib, next.heapKib)};
  }
  return low;
}

// One line of figures, e.g. "load: native heap in use 1926 KiB after the warm-up, 1953 KiB
// after the full run (+27 KiB, bound 512 KiB)"; a figure that cannot be checked says why.
inline void print(const char* test, const char* measure, const char* whenBefore, size_t before,
                  const char* whenAfter, size_t after, size_t bound, const char* unchecked) {
  printf("%s: %s %zu KiB %s, %zu KiB %s (%+ld KiB, ", test, measure, before, whenBefore, after,
         whenAfter, static_cast<long>(after) - static_cast<long>(before));
  if (unchecked != nullptr) printf("not checked: %s, ", unchecked);
  printf("bound %zu KiB)\n", bound);
}

}  // namespace memory_use
