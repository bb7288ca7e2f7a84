// The process-wide handle of the client library and the address of its factory. Each
// entry is filled by the first setup that finds it null and then never changes; a failed
// open or look-up leaves it null, so the next setup tries again. No lock: concurrent
// first setups store the same values, and each entry is one atomic word.
#pragma once

#include <TouchManagerClient.h>

namespace orvaLume {
namespace ClientLoader {

// The client library's handle, opened on first use; null if it cannot be opened.
void* libraryHandle();

// The factory found in the library behind handle, looked up on first use; null if the
// library has none.
CreateInstanceFn factory(void* handle);

}  // namespace ClientLoader
}  // namespace orvaLume
