#pragma once
// What the crash report needs from Linux: fatal signals caught on an
// alternate stack, the registers of a thread, memory read without faulting,
// a symbolised stack walk, memory that does not come from the heap, and the
// state of another thread taken by signalling it. Everything here may run in
// a signal handler with the heap or the faulting stack broken.
#include "Base/rtl/BaseTypesApi.h"

constexpr size_t HOST_CRASH_ALT_STACK_BYTES = 64 * 1024;
constexpr uint32_t HOST_CRASH_MAX_FRAMES = 100;

// x86-64 registers as the kernel saved them.
struct HostCrashRegs {
  uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t rip, eflags;
  uint16_t cs, ss, fs, gs;
};

// One frame of a walk: its program counter and its frame address (the value
// of the stack pointer in the caller just before the call).
struct HostCrashFrame {
  uintptr_t pc;
  uintptr_t frame;
};

// A thread's registers and its stack walk, innermost frame first. The first
// frame's pc is the instruction that was running; later ones are return
// addresses.
struct HostCrashThread {
  uint64_t systemId;  // the kernel's thread id
  HostCrashRegs regs;
  uint32_t frameCount;
  HostCrashFrame frames[HOST_CRASH_MAX_FRAMES];
};

// A fatal signal: what happened, and the faulting thread's state.
struct HostCrashFault {
  int signal;
  int code;               // si_code
  uintptr_t address;      // faulting address for memory faults
  bool write;             // the faulting access was a write
  bool stackOverflow;     // the fault hit the end of the thread's stack
  const HostCrashThread* thread;
};

// Called on the faulting thread, on its alternate stack. It may return; the
// process then ends with exit code 1.
using HostCrashFaultProc = void (*)(const HostCrashFault* fault);

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT for the process and
// gives the calling thread an alternate stack. Idempotent; the last proc wins.
void HostCrashInstall(HostCrashFaultProc proc);
// Called instead when a thread faults again while its report runs; the
// process then ends with exit code 1.
void HostCrashSetNestedProc(void (*proc)());
// An alternate stack for the calling thread (threads without one cannot
// report their own stack overflow). Idempotent per thread.
void HostCrashThreadInit();
// Gives back the alternate stack HostCrashThreadInit made, before the thread ends.
void HostCrashThreadExit();

// The calling thread as it is now, its walk starting at the caller of this
// function.
void HostCrashCaptureSelf(HostCrashThread* out);
// Another thread of this process, taken by signalling it: its registers where
// the signal interrupted it, and its walk. False when it did not answer
// within timeoutMs (or is gone).
bool HostCrashCaptureThread(uint64_t systemId, HostCrashThread* out, uint32_t timeoutMs);
// Makes the thread fault as soon as it runs again, so that it reports itself.
bool HostCrashTrapThread(uint64_t systemId);
uint64_t HostCrashSelfId();

// Copies memory without faulting: false when any byte of the range is
// unreadable.
bool HostCrashReadMemory(uintptr_t address, void* out, size_t size);

// "module!symbol+0x1a" (or "module+0x1234" without a symbol) for an address
// of code; returns the length written (cut to size - 1, terminated).
size_t HostCrashSymbolize(uintptr_t pc, char* out, size_t size);

// Zeroed pages straight from the kernel, for when the heap is broken; null
// when the kernel refuses.
void* HostCrashReserve(size_t bytes);
void HostCrashRelease(void* block, size_t bytes);

// The program's own file name ("Xq") without its folder.
const char* HostCrashProgramName();
