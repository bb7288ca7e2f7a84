// The spy runs inside the sanitizer runtimes' own start-up, which looks up the functions it
// intercepts with dlsym(RTLD_NEXT, ...) before its shadow memory and interceptors exist; a
// sanitizer build compiles this file uninstrumented for that reason.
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

// False until this program's constructors run. Before then a sanitizer runtime may be in
// the middle of starting, and even strcmp (which it intercepts) cannot be called yet.
std::atomic<bool> gStarted{false};
__attribute__((constructor)) void markStarted() { gStarted.store(true); }

using DlsymFn = void* (*)(void*, const char*);
using DlopenFn = void* (*)(const char*, int);

// The loader's own dlsym, reached through dlvsym, which is not interposed. Versions
// differ by architecture; the newest is tried first. A plain atomic rather than a static
// local: the guard of a static local is intercepted by ThreadSanitizer.
std::atomic<DlsymFn> gRealDlsym{nullptr};

DlsymFn realDlsym() {
  DlsymFn real = gRealDlsym.load(std::memory_order_acquire);
  if (real != nullptr) return real;
  for (const char* version :
       {"GLIBC_2.34", "GLIBC_2.17", "GLIBC_2.2.5", "GLIBC_2.4", "GLIBC_2.0"}) {
    if (void* found = dlvsym(RTLD_NEXT, "dlsym", version)) {
      real = reinterpret_cast<DlsymFn>(found);
      gRealDlsym.store(real, std::memory_order_release);
      return real;
    }
  }
  fputs("dl_spy: the loader's dlsym was not found\n", stderr);
  abort();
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

// Counts one dlsym call and returns the loader's dlsym, to which the dlsym below jumps with
// the caller's arguments.
extern "C" __attribute__((visibility("hidden"), used)) dl_spy::DlsymFn dl_spy_dlsym_target(
    void* /*handle*/, const char* name) {
  if (dl_spy::gStarted.load(std::memory_order_relaxed) && name != nullptr &&
      strcmp(name, orvaLume::kCreateInstanceSymbol) == 0) {
    ++dl_spy::gLookups;
  }
  return dl_spy::realDlsym();
}

// The exported dlsym. The loader resolves RTLD_NEXT relative to the object that called it,
// which it finds from its return address; a call from here would make that this program.
// So the entry jumps, rather than calls, into the loader's dlsym: the caller's return
// address is still on the stack and every lookup, RTLD_NEXT too, is the caller's own.
#if defined(__CET__)
#define DL_SPY_BRANCH_TARGET "endbr64\n"
#else
#define DL_SPY_BRANCH_TARGET ""
#endif

#if defined(__x86_64__)
asm(".pushsection .text\n"
    ".globl dlsym\n"
    ".type dlsym, @function\n"
    "dlsym:\n"
    ".cfi_startproc\n" DL_SPY_BRANCH_TARGET
    // Keeps both arguments; the third slot aligns the stack for the call.
    "pushq %rdi\n"
    ".cfi_adjust_cfa_offset 8\n"
    "pushq %rsi\n"
    ".cfi_adjust_cfa_offset 8\n"
    "subq $8, %rsp\n"
    ".cfi_adjust_cfa_offset 8\n"
    "call dl_spy_dlsym_target\n"
    "addq $8, %rsp\n"
    ".cfi_adjust_cfa_offset -8\n"
    "popq %rsi\n"
    ".cfi_adjust_cfa_offset -8\n"
    "popq %rdi\n"
    ".cfi_adjust_cfa_offset -8\n"
    "jmp *%rax\n"
    ".cfi_endproc\n"
    ".size dlsym, .-dlsym\n"
    ".popsection\n");
#elif defined(__i386__)
asm(".pushsection .text\n"
    ".globl dlsym\n"
    ".type dlsym, @function\n"
    "dlsym:\n"
    ".cfi_startproc\n"
    // The arguments stay where the caller put them; copies of them (name, then handle)
    // are passed on, on a stack aligned for the call.
    "subl $4, %esp\n"
    ".cfi_adjust_cfa_offset 4\n"
    "pushl 12(%esp)\n"
    ".cfi_adjust_cfa_offset 4\n"
    "pushl 12(%esp)\n"
    ".cfi_adjust_cfa_offset 4\n"
    "call dl_spy_dlsym_target\n"
    "addl $12, %esp\n"
    ".cfi_adjust_cfa_offset -12\n"
    "jmp *%eax\n"
    ".cfi_endproc\n"
    ".size dlsym, .-dlsym\n"
    ".popsection\n");
#elif defined(__arm__)
asm(".pushsection .text\n"
    ".syntax unified\n"
    ".arm\n"
    ".p2align 2\n"
    ".globl dlsym\n"
    ".type dlsym, %function\n"
    "dlsym:\n"
    ".cfi_startproc\n"
    // r2 only keeps the stack 8-byte aligned.
    "push {r0, r1, r2, lr}\n"
    ".cfi_adjust_cfa_offset 16\n"
    ".cfi_rel_offset lr, 12\n"
    "bl dl_spy_dlsym_target\n"
    "mov ip, r0\n"
    "pop {r0, r1, r2, lr}\n"
    ".cfi_adjust_cfa_offset -16\n"
    ".cfi_restore lr\n"
    "bx ip\n"
    ".cfi_endproc\n"
    ".size dlsym, .-dlsym\n"
    ".popsection\n");
#elif defined(__aarch64__)
// Under branch protection an indirect call must land on a "bti c", and so must the br to
// the loader's dlsym, which is why it goes through x16. x30 is restored, unsigned and
// untouched, before that branch: the loader's dlsym reads the caller's own.
#if defined(__ARM_FEATURE_BTI_DEFAULT)
#define DL_SPY_AARCH64_LANDING "bti c\n"
#else
#define DL_SPY_AARCH64_LANDING ""
#endif
asm(".pushsection .text\n"
    ".p2align 2\n"
    ".globl dlsym\n"
    ".type dlsym, %function\n"
    "dlsym:\n"
    ".cfi_startproc\n" DL_SPY_AARCH64_LANDING
    // A frame record, then both arguments: 32 bytes keep the stack 16-byte aligned.
    "stp x29, x30, [sp, #-32]!\n"
    ".cfi_def_cfa_offset 32\n"
    ".cfi_offset x29, -32\n"
    ".cfi_offset x30, -24\n"
    "mov x29, sp\n"
    "stp x0, x1, [sp, #16]\n"
    "bl dl_spy_dlsym_target\n"
    "mov x16, x0\n"
    "ldp x0, x1, [sp, #16]\n"
    "ldp x29, x30, [sp], #32\n"
    ".cfi_def_cfa_offset 0\n"
    ".cfi_restore x29\n"
    ".cfi_restore x30\n"
    "br x16\n"
    ".cfi_endproc\n"
    ".size dlsym, .-dlsym\n"
    ".popsection\n");
#else
#error "dl_spy: no dlsym entry for this architecture"
#endif
