// The heap over the C runtime allocator: size limit, zero-fill and in-place
// flags, and a fatal "Out of memory" report that names the caller.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/sysinfo.h>

// glibc's realloc never moves a block it shrinks: a heap chunk is split and a
// mapped one cut by mremap. The sanitizers' allocators move every block they
// resize, so there a smaller size in place is refused like a larger one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReallocShrinksInPlace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kReallocShrinksInPlace = false;
#else
constexpr bool kReallocShrinksInPlace = true;
#endif
#else
constexpr bool kReallocShrinksInPlace = true;
#endif

// What the C heap gives back to the system, set before main: blocks under
// 32 MiB come from the heap rather than a mapping of their own, and up to
// 64 MiB freed at the heap's top stays there: the bounds glibc's own rule
// reaches once a large block has been freed, from the start. Before that,
// each large array was unmapped when freed and the top trimmed past
// 128 KiB, so leaving a world (thousands of blocks, a few dozen large
// arrays) made a system call and a shootdown of pages per array, and
// entering the next faulted them all in again. (A lower fixed bound than
// the rule's would map and fault in afresh every block above it.)
[[maybe_unused]] static const bool s_memHeapPolicy = [] {
  return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
}();

static std::atomic<uint32_t> s_outOfMemoryGuard{0};
static std::atomic<int> s_failNext{0};
std::atomic<bool> g_memTestArmed{false};

// The call counter: on while `s_counting`; `s_countThread` names the one
// thread counted (a thread-local's address), null for every thread.
static std::atomic<bool> s_counting{false};
static std::atomic<const void*> s_countThread{nullptr};
static std::atomic<uint64_t> s_allocs{0}, s_reallocs{0}, s_frees{0};
static thread_local char t_threadMark;

static std::atomic<MemFreeWatchFn> s_freeWatch{nullptr};
static std::atomic<void*> s_freeWatchUser{nullptr};
// Calls to the watch are one at a time, and stopping it waits for the one in
// progress: a thread freeing while the test stops its watch would otherwise
// call into a watch already gone.
static std::mutex s_freeWatchLock;
static thread_local bool t_inFreeWatch = false;

static void UpdateArmed() {
  g_memTestArmed.store(s_failNext.load() > 0 || s_counting.load() || s_freeWatch.load());
}

// Only reached while a seam is armed, so counting costs nothing on the
// ordinary path.
static void CountCall(std::atomic<uint64_t>* counter) {
  if (!g_memTestArmed.load(std::memory_order_relaxed)) return;
  if (!s_counting.load(std::memory_order_relaxed)) return;
  const void* thread = s_countThread.load(std::memory_order_relaxed);
  if (!thread || thread == &t_threadMark) counter->fetch_add(1, std::memory_order_relaxed);
}

// Consumes one armed failure.
static bool InjectedFailure() {
  if (!g_memTestArmed.load(std::memory_order_relaxed)) return false;
  int n = s_failNext.load(std::memory_order_relaxed);
  while (n > 0) {
    if (s_failNext.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
      if (n == 1) UpdateArmed();
      return true;
    }
  }
  return false;
}

void MemTestFailNextAllocs(int count) {
  s_failNext.store(count > 0 ? count : 0);
  UpdateArmed();
}

void MemTestCountStart(bool allThreads) {
  s_allocs.store(0);
  s_reallocs.store(0);
  s_frees.store(0);
  s_countThread.store(allThreads ? nullptr : &t_threadMark);
  s_counting.store(true);
  UpdateArmed();
}

MemTestCounts MemTestCountStop() {
  s_counting.store(false);
  UpdateArmed();
  return {s_allocs.load(), s_reallocs.load(), s_frees.load()};
}

void MemTestWatchFrees(MemFreeWatchFn watch, void* user) {
  {
    std::lock_guard<std::mutex> hold(s_freeWatchLock);
    s_freeWatchUser.store(user);
    s_freeWatch.store(watch);
  }
  UpdateArmed();
}

// A free made by the watch itself is not shown to it.
static void ShowFreeToWatch(void* block) {
  if (t_inFreeWatch) return;
  std::lock_guard<std::mutex> hold(s_freeWatchLock);
  if (MemFreeWatchFn watch = s_freeWatch.load()) {
    t_inFreeWatch = true;
    watch(block, malloc_usable_size(block), s_freeWatchUser.load());
    t_inFreeWatch = false;
  }
}

void MemFreeSlow(void* block) {
  if (block) {
    CountCall(&s_frees);
    if (s_freeWatch.load(std::memory_order_relaxed)) ShowFreeToWatch(block);
  }
  free(block);
}
void MemTestResetOutOfMemoryGuard() { s_outOfMemoryGuard.store(0); }

[[noreturn]] void MemOutOfMemory(const char* file, unsigned line) {
  if (s_outOfMemoryGuard.exchange(1) != 0) {
    // Another thread is already writing the report: this one just stops.
    pthread_exit(reinterpret_cast<void*>(1));
  }
  EdAssertFail("Out of memory", file, line);
}

static void CheckRequest(size_t size) {
  if (size > MEM_MAX_REQUEST) EdAssertFail("size <= 0x7FFFFFFE", "ExeHeapCliRelease", __LINE__);
}

void* MemAllocSlow(size_t size, uint32_t flags, const char* file, unsigned line) {
  CountCall(&s_allocs);
  CheckRequest(size);
  if (!size) size = 1;  // every successful call returns a distinct block
  void* block = nullptr;
  if (!InjectedFailure()) {
    // calloc skips the fill for fresh pages the kernel already zeroed.
    block = (flags & MEM_FLAG_ZERO) ? calloc(size, 1) : malloc(size);
  }
  if (!block) MemOutOfMemory(file, line);
  return block;
}

void* MemRealloc(void* block, size_t size, uint32_t flags, const char* file, unsigned line) {
  if (block) CountCall(&s_reallocs);
  CheckRequest(size);
  if (!block) return MemAlloc(size, flags, file, line);
  if (flags & MEM_FLAG_INPLACE) {
    // glibc cannot grow a block in place on request; the block's usable size
    // is what it can hold without moving.
    const size_t usable = malloc_usable_size(block);
    if (size > usable) return nullptr;
    if (!size) size = 1;
    if (!kReallocShrinksInPlace) return size == usable ? block : nullptr;
    // A smaller block gives its tail back, so MemSize reports the new size.
    void* same = realloc(block, size);
    if (!same) return nullptr;  // the block is unchanged
    EDASSERTMSG(same == block, "MemRealloc: the C runtime moved a block it shrank");
    return same;
  }
  void* moved = InjectedFailure() ? nullptr : realloc(block, size ? size : 1);
  if (!moved) MemOutOfMemory(file, line);
  return moved;
}

size_t MemSize(const void* block) {
  return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

void* MemDup(const void* data, size_t size, uint32_t flags, const char* file, unsigned line) {
  void* block = MemAlloc(size, flags & ~MEM_FLAG_ZERO, file, line);
  MemCopy(block, data, size);
  return block;
}

static uint32_t ToMb(unsigned long long bytes) {
  unsigned long long mb = bytes >> 20;
  return mb > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)mb;
}

// One "Key: value kB" line of a /proc status file, in bytes; 0 when absent.
static unsigned long long ProcKbValue(const char* path, const char* wanted) {
  std::ifstream in(path);
  std::string key;
  while (in >> key) {
    if (key == wanted) {
      unsigned long long kb = 0;
      in >> kb;
      return kb << 10;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

void MemSystemStatus(MemStatus* status) {
  struct sysinfo info {};
  sysinfo(&info);
  unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
  unsigned long long totalPhys = info.totalram * unit;
  // Memory the system can hand out without swapping, page cache included, as
  // Windows counts it; older kernels lack the figure.
  unsigned long long availPhys = ProcKbValue("/proc/meminfo", "MemAvailable:");
  if (!availPhys || availPhys > totalPhys) availPhys = (info.freeram + info.bufferram) * unit;
  unsigned long long totalSwap = info.totalswap * unit;
  unsigned long long availSwap = info.freeswap * unit;
  // A 64-bit process's user address space: 128 TiB.
  const unsigned long long totalVirtual = 1ull << 47;
  unsigned long long used = ProcKbValue("/proc/self/status", "VmSize:");
  status->totalPhysMb = ToMb(totalPhys);
  status->availPhysMb = ToMb(availPhys);
  status->totalPageFileMb = ToMb(totalPhys + totalSwap);
  status->availPageFileMb = ToMb(availPhys + availSwap);
  status->totalVirtualMb = ToMb(totalVirtual);
  status->availVirtualMb = ToMb(used < totalVirtual ? totalVirtual - used : 0);
  status->memoryLoadPercent =
      totalPhys ? (uint32_t)((totalPhys - availPhys) * 100 / totalPhys) : 0;
}
