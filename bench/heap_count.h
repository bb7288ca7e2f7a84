// The C++ heap allocations that the bridge itself makes. This binary replaces the global
// operator new (every form) for the whole process and puts each call to the account of the
// code that called it: only calls from the bridge's own code are counted, since the VM,
// libutils and the simulated client allocate too, on their own behalf. It also keeps the
// bytes in use, by every caller, and their peak.
#pragma once

#include <cstdint>

namespace heap_count {

// Finds the code of the loaded library at path (the bridge) and counts, from then on, the
// allocations called from it. False if that library is not loaded.
bool watchLibrary(const char* path);

// Allocations called from the watched library's code since watchLibrary.
uint64_t watchedAllocations();

// Bytes of the C++ heap in use now, by every caller (malloc's usable sizes), and the most
// in use at once since resetPeak.
uint64_t liveBytes();
uint64_t peakBytes();
void resetPeak();

}  // namespace heap_count
