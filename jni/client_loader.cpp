#include "client_loader.h"

#include <dlfcn.h>

#include <atomic>

namespace orvaLume {
namespace ClientLoader {
namespace {

std::atomic<void*> gLibraryHandle{nullptr};
std::atomic<CreateInstanceFn> gFactory{nullptr};

}  // namespace

void* libraryHandle() {
  void* handle = gLibraryHandle.load();
  if (handle == nullptr) {
    // Never closed: clients and their callbacks live in this library.
    handle = dlopen(kClientLibraryName, RTLD_LAZY);
    gLibraryHandle.store(handle);
  }
  return handle;
}

CreateInstanceFn factory(void* handle) {
  CreateInstanceFn factory = gFactory.load();
  if (factory == nullptr) {
    factory = reinterpret_cast<CreateInstanceFn>(dlsym(handle, kCreateInstanceSymbol));
    gFactory.store(factory);
  }
  return factory;
}

}  // namespace ClientLoader
}  // namespace orvaLume
