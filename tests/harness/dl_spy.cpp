#include "dl_spy.h"

#include <TouchManagerClient.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dl_spy {
namespace {

std::atomic<int> gOpens{0};
std::atomic<int> gLookups{0};
std::atomic<bool> gFailOpen{false};

using DlsymFn = void* (*)(void*, const char*);
using DlopenFn = void* (*)(const char*, int);

// The loader's own dlsym, reached through dlvsym, which is not interposed. Versions
// differ by architecture; the newest is tried first.
DlsymFn realDlsym() {
  static DlsymFn real = [] {
    for (const char* version : {"GLIBC_2.34", "GLIBC_2.2.5", "GLIBC_2.4", "GLIBC_2.0"}) {
      if (void* found = dlvsym(RTLD_NEXT, "dlsym", version))
        return reinterpret_cast<DlsymFn>(found);
    }
    fputs("dl_spy: the loader's dlsym was not found\n", stderr);
    abort();
  }();
  return real;
}

DlopenFn realDlopen() {
  static DlopenFn real = reinterpret_cast<DlopenFn>(realDlsym()(RTLD_NEXT, "dlopen"));
  return real;
}

}  // namespace

int clientLibraryOpens() { return gOpens.load(); }
int factoryLookups() { return gLookups.load(); }
void failClientLibraryOpen(bool fail) { gFailOpen.store(fail); }
void reset() {
  gOpens.store(0);
  gLookups.store(0);
  gFailOpen.store(false);
}

}  // namespace dl_spy

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  if (file != nullptr && strcmp(file, orvaLume::kClientLibraryName) == 0) {
    ++dl_spy::gOpens;
    if (dl_spy::gFailOpen.load()) return nullptr;
  }
  return dl_spy::realDlopen()(file, mode);
}

extern "C" __attribute__((visibility("default"))) void* dlsym(void* handle, const char* name) {
  // RTLD_NEXT is relative to the caller, which the forwarded call would no longer be.
  if (handle == RTLD_NEXT) {
    fputs("dl_spy: dlsym(RTLD_NEXT) cannot be forwarded\n", stderr);
    abort();
  }
  if (strcmp(name, orvaLume::kCreateInstanceSymbol) == 0) {
    ++dl_spy::gLookups;
  }
  return dl_spy::realDlsym()(handle, name);
}
