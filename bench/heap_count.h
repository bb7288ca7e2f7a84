// The C++ heap allocations that the bridge itself makes. This binary replaces the global
// operator new (every form) for the whole process and puts each call to the account of the
// code that called it: only calls from the bridge's own code are counted, since the VM,
// libutils and the simulated client allocate too, on their own behalf.
#pragma once

#include <cstdint>

namespace heap_count {

// Finds the code of the loaded library at path (the bridge) and counts, from then on, the
// allocations called from it. False if that library is not loaded.
bool watchLibrary(const char* path);

// Allocations called from the watched library's code since watchLibrary.
uint64_t watchedAllocations();

}  // namespace heap_count
