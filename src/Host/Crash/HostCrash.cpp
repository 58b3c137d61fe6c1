// Fatal signals, thread states, safe memory reads and the symbolised stack
// walk on Linux x86-64.
#include "Host/Crash/HostCrashApi.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#if !defined(__x86_64__)
#error "the crash report reads x86-64 registers"
#endif

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The report runs on a stack of its own: the faulting one may be exhausted and
// the alternate one is small.
constexpr size_t kReportStackBytes = 1u << 20;
// A fault this close below the stack pointer is taken as the end of the stack.
constexpr uintptr_t kOverflowReach = 64 * 1024;
// Nor does the stack above the stack pointer fault while it is in use, so a
// fault there is the guard page too: a large frame is reserved first and its
// first write may land well above the new stack pointer.
constexpr uintptr_t kFrameReach = 64 * 1024;
// Frames of the signal handler and the unwinder itself come first in a walk
// taken inside the handler; they are dropped once the interrupted pc is found.
constexpr uint32_t kHandlerFrames = 32;

std::atomic<HostCrashFaultProc> s_proc{nullptr};
std::atomic<void (*)()> s_nestedProc{nullptr};
std::atomic<uint64_t> s_faultOwner{0};  // thread id of the report in progress
std::once_flag s_installOnce;

// Reserved at installation so that a fault needs no memory from anywhere.
struct FaultArea {
  HostCrashThread thread;
  HostCrashFault fault;
  HostCrashFrame scratch[HOST_CRASH_MAX_FRAMES + kHandlerFrames];
  ucontext_t back;
  ucontext_t report;
};
FaultArea* s_area;
char* s_reportStack;

int CaptureSignal() { return SIGRTMIN + 5; }

struct CaptureRequest {
  std::atomic<int> state{0};  // 0 idle, 1 asked, 2 being answered, 3 answered
  std::atomic<int> trap{0};
  HostCrashThread* out = nullptr;
};
CaptureRequest s_request;
std::mutex s_requestLock;  // one capture at a time

thread_local bool t_altStack = false;
thread_local void* t_altStackOwned = nullptr;  // the alternate stack this module gave the thread

void RegsFromContext(const ucontext_t* uc, HostCrashRegs* r) {
  const greg_t* g = uc->uc_mcontext.gregs;
  r->rax = g[REG_RAX]; r->rbx = g[REG_RBX]; r->rcx = g[REG_RCX]; r->rdx = g[REG_RDX];
  r->rsi = g[REG_RSI]; r->rdi = g[REG_RDI]; r->rbp = g[REG_RBP]; r->rsp = g[REG_RSP];
  r->r8 = g[REG_R8]; r->r9 = g[REG_R9]; r->r10 = g[REG_R10]; r->r11 = g[REG_R11];
  r->r12 = g[REG_R12]; r->r13 = g[REG_R13]; r->r14 = g[REG_R14]; r->r15 = g[REG_R15];
  r->rip = g[REG_RIP];
  r->eflags = g[REG_EFL];
  // cs, gs, fs and (on kernels that save it) ss share one word.
  uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
  r->cs = static_cast<uint16_t>(segs);
  r->gs = static_cast<uint16_t>(segs >> 16);
  r->fs = static_cast<uint16_t>(segs >> 32);
  r->ss = static_cast<uint16_t>(segs >> 48);
}

struct WalkState {
  HostCrashFrame* frames;
  uint32_t count;
  uint32_t max;
};

_Unwind_Reason_Code WalkStep(_Unwind_Context* ctx, void* arg) {
  auto* w = static_cast<WalkState*>(arg);
  int beforeInsn = 0;
  uintptr_t pc = _Unwind_GetIPInfo(ctx, &beforeInsn);
  if (pc == 0) return _URC_END_OF_STACK;
  w->frames[w->count++] = {pc, static_cast<uintptr_t>(_Unwind_GetCFA(ctx))};
  return w->count == w->max ? _URC_END_OF_STACK : _URC_NO_REASON;
}

uint32_t Unwind(HostCrashFrame* frames, uint32_t max) {
  WalkState w{frames, 0, max};
  _Unwind_Backtrace(WalkStep, &w);
  return w.count;
}

// Without unwind tables (or past a frame the unwinder cannot see through) the
// frame-pointer chain is the best there is; every read is probed.
void WalkFramePointers(const HostCrashRegs& regs, HostCrashThread* out) {
  out->frames[0] = {regs.rip, regs.rsp};
  out->frameCount = 1;
  uintptr_t fp = regs.rbp;
  while (out->frameCount < HOST_CRASH_MAX_FRAMES) {
    uintptr_t link[2];
    if (fp == 0 || (fp & 7) != 0 || !HostCrashReadMemory(fp, link, sizeof link)) break;
    if (link[1] == 0) break;
    out->frames[out->frameCount++] = {link[1], fp + 16};
    if (link[0] <= fp) break;  // stacks grow down: a caller's frame lies above
    fp = link[0];
  }
}

// Called inside a signal handler: walks from the handler and keeps the frames
// from the interrupted instruction on.
void WalkFromSignal(HostCrashFrame* scratch, HostCrashThread* out) {
  uint32_t n = Unwind(scratch, HOST_CRASH_MAX_FRAMES + kHandlerFrames);
  for (uint32_t i = 0; i < n && i < kHandlerFrames; ++i) {
    if (scratch[i].pc != out->regs.rip) continue;
    uint32_t keep = n - i < HOST_CRASH_MAX_FRAMES ? n - i : HOST_CRASH_MAX_FRAMES;
    memcpy(out->frames, scratch + i, keep * sizeof *scratch);
    out->frameCount = keep;
    return;
  }
  WalkFramePointers(out->regs, out);
}

uint64_t ThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

void ReportTrampoline() {
  HostCrashFaultProc proc = s_proc.load();
  if (proc) proc(&s_area->fault);
}

void FaultHandler(int sig, siginfo_t* info, void* context) {
  uint64_t self = ThreadId();
  uint64_t idle = 0;
  if (!s_faultOwner.compare_exchange_strong(idle, self)) {
    // A fault inside the report ends the process; a fault on another thread
    // waits for the first report to end it.
    if (idle == self) {
      if (auto nested = s_nestedProc.exchange(nullptr)) nested();
      _exit(1);
    }
    for (;;) pause();
  }
  auto* uc = static_cast<ucontext_t*>(context);
  FaultArea* a = s_area;
  HostCrashThread* t = &a->thread;
  t->systemId = self;
  RegsFromContext(uc, &t->regs);
  WalkFromSignal(a->scratch, t);

  HostCrashFault* f = &a->fault;
  f->signal = sig;
  f->code = info->si_code;
  f->address = reinterpret_cast<uintptr_t>(info->si_addr);
  f->write = sig == SIGSEGV && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  f->stackOverflow = sig == SIGSEGV && f->address < t->regs.rsp + kFrameReach &&
                     f->address + kOverflowReach >= t->regs.rsp;
  f->thread = t;

  // Run the report on its own stack, then end.
  if (getcontext(&a->report) == 0) {
    a->report.uc_stack.ss_sp = s_reportStack;
    a->report.uc_stack.ss_size = kReportStackBytes;
    a->report.uc_link = &a->back;
    makecontext(&a->report, ReportTrampoline, 0);
    swapcontext(&a->back, &a->report);
  } else {
    ReportTrampoline();
  }
  _exit(1);
}

[[noreturn]] __attribute__((noinline)) void TrapRoutine() {
  for (;;) __builtin_trap();
}

void CaptureHandler(int, siginfo_t*, void* context) {
  int savedErrno = errno;
  auto* uc = static_cast<ucontext_t*>(context);
  if (s_request.trap.exchange(0)) {
    uc->uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(&TrapRoutine);
    errno = savedErrno;
    return;
  }
  int asked = 1;
  if (s_request.state.compare_exchange_strong(asked, 2)) {
    HostCrashThread* out = s_request.out;
    HostCrashFrame scratch[HOST_CRASH_MAX_FRAMES + kHandlerFrames];
    out->systemId = ThreadId();
    RegsFromContext(uc, &out->regs);
    WalkFromSignal(scratch, out);
    s_request.state.store(3);
  }
  errno = savedErrno;
}

void SleepMs(long ms) {
  timespec ts{0, ms * 1000000L};
  nanosleep(&ts, nullptr);
}

// The full symbol table of a module file, mapped on first use: it names the
// functions that the dynamic symbol table leaves out (static ones, those in
// anonymous namespaces). Only system calls, so it may run in a handler.
struct ModuleSymbols {
  uintptr_t base;
  const uint8_t* file;
  size_t fileSize;
  const Elf64_Sym* syms;
  size_t symCount;
  const char* strings;
  size_t stringsSize;
  uintptr_t bias;
};
constexpr int kModuleSlots = 16;
ModuleSymbols s_modules[kModuleSlots];
int s_moduleCount;
std::atomic<bool> s_symbolsBusy{false};

bool MapModule(const char* path, uintptr_t base, ModuleSymbols* m) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  void* map = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* file = static_cast<const uint8_t*>(map);
  size_t fileSize = static_cast<size_t>(st.st_size);
  *m = {base, file, fileSize, nullptr, 0, nullptr, 0, 0};
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file);
  if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_shentsize != sizeof(Elf64_Shdr) || eh->e_shoff > fileSize ||
      eh->e_shnum > (fileSize - eh->e_shoff) / sizeof(Elf64_Shdr)) {
    return true;  // kept mapped: not asked again
  }
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& str = sh[sh[i].sh_link];
    if (sh[i].sh_offset > fileSize || sh[i].sh_size > fileSize - sh[i].sh_offset ||
        str.sh_offset > fileSize || str.sh_size == 0 || str.sh_size > fileSize - str.sh_offset ||
        file[str.sh_offset + str.sh_size - 1] != 0) {
      break;
    }
    m->syms = reinterpret_cast<const Elf64_Sym*>(file + sh[i].sh_offset);
    m->symCount = sh[i].sh_size / sizeof(Elf64_Sym);
    m->strings = reinterpret_cast<const char*>(file + str.sh_offset);
    m->stringsSize = str.sh_size;
    // Position-independent files are linked at 0 and loaded at their base.
    m->bias = eh->e_type == ET_EXEC ? 0 : base;
    break;
  }
  return true;
}

const char* LookUpSymtab(const char* path, uintptr_t base, uintptr_t pc, uintptr_t* offset) {
  if (s_symbolsBusy.exchange(true)) return nullptr;  // a walk in progress elsewhere
  ModuleSymbols* m = nullptr;
  for (int i = 0; i < s_moduleCount && !m; ++i) {
    if (s_modules[i].base == base) m = &s_modules[i];
  }
  if (!m && s_moduleCount < kModuleSlots && MapModule(path, base, &s_modules[s_moduleCount])) {
    m = &s_modules[s_moduleCount++];
  }
  const char* best = nullptr;
  if (m && m->syms && pc >= m->bias) {
    uintptr_t at = pc - m->bias;
    for (size_t i = 0; i < m->symCount; ++i) {
      const Elf64_Sym& sym = m->syms[i];
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value > at ||
          at - sym.st_value >= (sym.st_size ? sym.st_size : 1) || sym.st_name >= m->stringsSize) {
        continue;
      }
      best = m->strings + sym.st_name;
      *offset = at - sym.st_value;
      break;
    }
  }
  s_symbolsBusy.store(false);
  return best;
}

void InstallOnce() {
  s_area = static_cast<FaultArea*>(HostCrashReserve(sizeof(FaultArea)));
  s_reportStack = static_cast<char*>(HostCrashReserve(kReportStackBytes));
  // The unwinder and the symbol lookup load and index what they need on
  // first use; do that now rather than inside a handler.
  HostCrashFrame warm[4];
  Unwind(warm, 4);
  Dl_info dl;
  dladdr(reinterpret_cast<void*>(&InstallOnce), &dl);

  struct sigaction sa {};
  sa.sa_sigaction = FaultHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  if (s_area && s_reportStack) {
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  }
  struct sigaction cap {};
  cap.sa_sigaction = CaptureHandler;
  cap.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&cap.sa_mask);
  sigaction(CaptureSignal(), &cap, nullptr);
}

}  // namespace

void HostCrashInstall(HostCrashFaultProc proc) {
  s_proc.store(proc);
  std::call_once(s_installOnce, InstallOnce);
  HostCrashThreadInit();
}

void HostCrashSetNestedProc(void (*proc)()) { s_nestedProc.store(proc); }

void HostCrashThreadInit() {
  if (t_altStack) return;
  t_altStack = true;
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= HOST_CRASH_ALT_STACK_BYTES) {
    return;  // the thread already has one that is large enough
  }
  void* mem = HostCrashReserve(HOST_CRASH_ALT_STACK_BYTES);
  if (!mem) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = HOST_CRASH_ALT_STACK_BYTES;
  if (sigaltstack(&ss, nullptr) == 0) t_altStackOwned = mem;
  else HostCrashRelease(mem, HOST_CRASH_ALT_STACK_BYTES);
}

void HostCrashThreadExit() {
  void* mem = t_altStackOwned;
  t_altStackOwned = nullptr;
  t_altStack = false;
  if (!mem) return;
  // Only while it is still ours: a sanitizer runtime may have replaced it,
  // and then owns what it installed.
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != mem) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  if (sigaltstack(&off, nullptr) == 0) HostCrashRelease(mem, HOST_CRASH_ALT_STACK_BYTES);
}

__attribute__((noinline)) void HostCrashCaptureSelf(HostCrashThread* out) {
  ucontext_t uc;
  getcontext(&uc);
  out->systemId = ThreadId();
  RegsFromContext(&uc, &out->regs);
  // getcontext leaves the flags and segment registers out.
  uint64_t flags;
  uint16_t cs, ss, fs, gs;
  asm volatile("pushfq\n\tpopq %0" : "=r"(flags));
  asm volatile("mov %%cs, %0\n\tmov %%ss, %1\n\tmov %%fs, %2\n\tmov %%gs, %3"
               : "=r"(cs), "=r"(ss), "=r"(fs), "=r"(gs));
  out->regs.eflags = flags;
  out->regs.cs = cs;
  out->regs.ss = ss;
  out->regs.fs = fs;
  out->regs.gs = gs;
  // The walk starts where this function was called from.
  uintptr_t from = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  HostCrashFrame scratch[HOST_CRASH_MAX_FRAMES + kHandlerFrames];
  uint32_t n = Unwind(scratch, HOST_CRASH_MAX_FRAMES + kHandlerFrames);
  uint32_t first = 0;
  while (first < n && scratch[first].pc != from) ++first;
  if (first == n) first = 0;
  out->frameCount = n - first < HOST_CRASH_MAX_FRAMES ? n - first : HOST_CRASH_MAX_FRAMES;
  memcpy(out->frames, scratch + first, out->frameCount * sizeof *scratch);
  if (out->frameCount && first) {
    out->regs.rip = from;
    out->regs.rsp = scratch[first - 1].frame;
  }
  asm volatile("" ::: "memory");  // keeps this frame from becoming a tail call
}

bool HostCrashCaptureThread(uint64_t systemId, HostCrashThread* out, uint32_t timeoutMs) {
  if (systemId == ThreadId()) {
    HostCrashCaptureSelf(out);
    return true;
  }
  std::lock_guard<std::mutex> hold(s_requestLock);
  std::call_once(s_installOnce, InstallOnce);
  s_request.out = out;
  s_request.state.store(1);
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(systemId), CaptureSignal()) != 0) {
    s_request.state.store(0);
    return false;
  }
  for (uint32_t waited = 0; waited < timeoutMs; ++waited) {
    if (s_request.state.load() == 3) break;
    SleepMs(1);
  }
  int asked = 1;
  if (s_request.state.compare_exchange_strong(asked, 0)) return false;  // never answered
  while (s_request.state.load() != 3) SleepMs(1);  // answering right now
  s_request.state.store(0);
  return true;
}

bool HostCrashTrapThread(uint64_t systemId) {
  std::lock_guard<std::mutex> hold(s_requestLock);
  std::call_once(s_installOnce, InstallOnce);
  s_request.trap.store(1);
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(systemId), CaptureSignal()) != 0) {
    s_request.trap.store(0);
    return false;
  }
  return true;
}

uint64_t HostCrashSelfId() { return ThreadId(); }

bool HostCrashReadMemory(uintptr_t address, void* out, size_t size) {
  if (size == 0) return true;
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return got == static_cast<ssize_t>(size);
}

size_t HostCrashSymbolize(uintptr_t pc, char* out, size_t size) {
  if (size == 0) return 0;
  Dl_info dl{};
  int n;
  if (!dladdr(reinterpret_cast<void*>(pc), &dl) || !dl.dli_fname) {
    n = snprintf(out, size, "?");
  } else {
    const char* module = strrchr(dl.dli_fname, '/');
    module = module ? module + 1 : dl.dli_fname;
    uintptr_t base = reinterpret_cast<uintptr_t>(dl.dli_fbase);
    uintptr_t offset = 0;
    const char* name = LookUpSymtab(dl.dli_fname, base, pc, &offset);
    if (!name && dl.dli_sname && dl.dli_saddr) {
      name = dl.dli_sname;
      offset = pc - reinterpret_cast<uintptr_t>(dl.dli_saddr);
    }
    if (name) {
      n = snprintf(out, size, "%s!%s+0x%llx", module, name,
                   static_cast<unsigned long long>(offset));
    } else {
      n = snprintf(out, size, "%s+0x%llx", module, static_cast<unsigned long long>(pc - base));
    }
  }
  if (n < 0) n = 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

void* HostCrashReserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void HostCrashRelease(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}

const char* HostCrashProgramName() { return program_invocation_short_name; }
