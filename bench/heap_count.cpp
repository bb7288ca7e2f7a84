/*
 * Replaces the global allocation operators so that heap use can be read at run time and charged to
 * the calling code. An operator new takes its own return address, which note() compares with the
 * code ranges of a watched library, then gets memory from malloc and passes it through counted(),
 * which raises the live total and perhaps the peak. The deletes end in release(), which takes the
 * block off the live total and frees it. Until watchLibrary() has published its ranges no call
 * counts as watched, but live and peak bytes are kept from the first allocation on.
 */
#include "heap_count.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace heap_count {
namespace {

// Half-open: begin belongs to the range, end does not.
struct Range {
  uintptr_t begin;
  uintptr_t end;
};

constexpr int kMaxRanges = 8;
Range gCode[kMaxRanges];
// Published after gCode is filled: operator new may run on any thread at any time.
std::atomic<int> gCodeRanges{0};
// These atomics are constant-initialised, so static constructors in other files may already
// allocate through the operators below.
std::atomic<uint64_t> gWatched{0};
std::atomic<uint64_t> gLive{0};
std::atomic<uint64_t> gPeak{0};

// Counts the usable size rather than the requested one, because release() knows only the pointer
// and must subtract the same number. Null, from a failed nothrow allocation, passes through
// uncounted.
void* counted(void* block) {
  if (block == nullptr) return block;
  // fetch_add returns the total before the addition, so the size is added once more: 100 bytes
  // live and a block of 24 give 124.
  const uint64_t live = gLive.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                        malloc_usable_size(block);
  uint64_t peak = gPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends as soon as another thread has stored a peak
  // at least as high. With live 124 and peak 120, a rival store of 130 ends it without a write.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  // The size must be read before free, after which the block may no longer be inspected.
  gLive.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

// Called on every allocation in the process: no lock and no call out, only a look at the
// return address.
void note(const void* caller) {
  // Pairs with the release store in watchLibrary(): a thread that sees the new count also sees the
  // gCode entries below it.
  const int ranges = gCodeRanges.load(std::memory_order_acquire);
  const auto address = reinterpret_cast<uintptr_t>(caller);
  for (int i = 0; i < ranges; ++i) {
    if (address >= gCode[i].begin && address < gCode[i].end) {
      gWatched.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

// Zero becomes one because malloc(0) may return null, which would look like a failure here. When
// malloc fails, the installed new handler runs and the request is tried again; without a handler
// it throws.
void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocateAlignedOrNull(std::size_t size, std::align_val_t alignment) {
  // posix_memalign rejects alignments smaller than a pointer, so with 8-byte pointers an alignment
  // of 4 becomes 8.
  const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  void* block = nullptr;
  return posix_memalign(&block, align, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  for (;;) {
    if (void* block = allocateAlignedOrNull(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The executable segments of the object that contains target.
struct Search {
  uintptr_t target;
  int found;
  Range code[kMaxRanges];
};

// Callback for dl_iterate_phdr: returning 0 goes on to the next loaded object, 1 ends the walk.
// Ranges are gathered locally first, since the segment that holds the target may come after the
// executable ones.
int findCode(dl_phdr_info* object, size_t, void* arg) {
  auto* search = static_cast<Search*>(arg);
  bool contains = false;
  int found = 0;
  Range code[kMaxRanges];
  for (int i = 0; i < object->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = object->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    // Program headers hold addresses relative to the load address: an object at 0x7f0000 with
    // p_vaddr 0x1000 and p_memsz 0x200 covers 0x7f1000 up to 0x7f1200.
    const uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
    const uintptr_t end = begin + segment.p_memsz;
    contains = contains || (search->target >= begin && search->target < end);
    if ((segment.p_flags & PF_X) != 0 && found < kMaxRanges) code[found++] = {begin, end};
  }
  if (!contains) return 0;
  search->found = found;
  for (int i = 0; i < found; ++i) search->code[i] = code[i];
  return 1;
}

}  // namespace

// Uses the address of JNI_OnLoad to recognise the library among the loaded objects, so it also
// returns false when that symbol or an executable segment is not found.
bool watchLibrary(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  void* symbol = dlsym(handle, "JNI_OnLoad");
  dlclose(handle);  // the no-load open took a reference of its own
  if (symbol == nullptr) return false;
  Search search{reinterpret_cast<uintptr_t>(symbol), 0, {}};
  if (dl_iterate_phdr(&findCode, &search) == 0 || search.found == 0) return false;
  for (int i = 0; i < search.found; ++i) gCode[i] = search.code[i];
  // Reset before the ranges are published; the other way round, calls noted in between would be
  // wiped out.
  gWatched.store(0);
  gCodeRanges.store(search.found, std::memory_order_release);
  return true;
}

uint64_t watchedAllocations() { return gWatched.load(); }

uint64_t liveBytes() { return gLive.load(); }
uint64_t peakBytes() { return gPeak.load(); }
// The peak restarts from the bytes now live, not from zero, since those blocks are still in use.
void resetPeak() { gPeak.store(gLive.load()); }

}  // namespace heap_count

// The replacements. Each form counts its caller and its bytes and takes its memory from
// malloc; every delete gives it back with free.
void* operator new(std::size_t size) {
  // The return address has to be taken in the operator itself; inside a helper it could point into
  // this file instead of at the code that asked for memory.
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(heap_count::allocate(size));
}
void* operator new[](std::size_t size) {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(heap_count::allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(heap_count::allocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(heap_count::allocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(heap_count::allocateAlignedOrNull(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  heap_count::note(__builtin_return_address(0));
  return heap_count::counted(heap_count::allocateAlignedOrNull(size, alignment));
}

// One release() serves all forms, because blocks from posix_memalign are also given back with
// free. The size and alignment arguments are not needed, as the usable size is read from the
// block.
void operator delete(void* block) noexcept { heap_count::release(block); }
void operator delete[](void* block) noexcept { heap_count::release(block); }
void operator delete(void* block, std::size_t) noexcept { heap_count::release(block); }
void operator delete[](void* block, std::size_t) noexcept { heap_count::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { heap_count::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { heap_count::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { heap_count::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { heap_count::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  heap_count::release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  heap_count::release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  heap_count::release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  heap_count::release(block);
}
