// The system information record from cpuid, sysinfo, uname and the kernel's
// optical-drive table. The display fields belong to the graphics layer and
// stay 0; the Direct3D 9 level is always offered.
#include "Platform/Os/OsSystemInfoApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Fills the system information record through a table of probe functions, which a test can
// replace. OsSystemInfoGet zeroes the record first, so a field whose probe has no answer stays 0
// unless a minimum applies, and larger values are clamped to the width of their field. The sound
// fields arrive separately: OsSystemInfoSetSound stores them under a lock, and OsSystemInfoGet
// copies them out under the same lock. The probe pointer has no lock, so it must not be changed
// while another thread reads the record.
#define OS_HAVE_CPUID 1
#endif

// ---- System probes ---------------------------------------------------------------

static bool SystemCpuid(uint32_t leaf, uint32_t regs[4]) {
#ifdef OS_HAVE_CPUID
  // Every 64-bit x86 processor has CPUID, so the ID-flag test is not needed.
  __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
  return true;
#else
  (void)leaf;
  (void)regs;
  // FillProcessor gives up on this answer and leaves the processor fields 0.
  return false;
#endif
}

static uint64_t SystemReadTsc() {
#ifdef OS_HAVE_CPUID
  return __rdtsc();
#else
  return 0;
#endif
}

static uint32_t SystemCpuCount() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf reports failure as -1, which counts as one processor.
  return count > 0 ? uint32_t(count) : 1;
}

static uint64_t SystemPhysicalBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes. It is widened before multiplying so that a 32-bit
  // long cannot overflow.
  return uint64_t(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
}

static void SystemOsVersion(uint32_t* major, uint32_t* minor) {
  utsname name{};
  *major = *minor = 0;
  if (uname(&name) != 0) return;
  char* end = nullptr;
  *major = uint32_t(strtoul(name.release, &end, 10));
  // strtoul stops at the first non-digit: "6.8.0-45" gives major 6 with `end` at the dot, then
  // minor 8.
  if (end && *end == '.') *minor = uint32_t(strtoul(end + 1, nullptr, 10));
}

// The kernel lists its optical drives' abilities as "Can read DVD:" followed
// by one 0 or 1 per drive. No table means no optical drive.
static uint32_t SystemDriveFlags() {
  FILE* file = fopen("/proc/sys/dev/cdrom/info", "r");
  if (!file) return 0;
  char line[512];
  uint32_t flags = 0;
  while (fgets(line, sizeof(line), file)) {
    if (strncmp(line, "Can read DVD:", 13) != 0) continue;
    // One drive that reads DVDs is enough: columns "0 1" set the flag just as "1 1" do.
    if (strchr(line + 13, '1')) flags |= OS_INFO_DVD;
  }
  fclose(file);
  return flags;
}

static const OsSystemProbe kSystemProbe = {SystemCpuid,        SystemReadTsc,    SystemCpuCount,
                                           SystemPhysicalBytes, SystemOsVersion, SystemDriveFlags,
                                           OsSleepMs};
static const OsSystemProbe* s_osSystemInfoProbe = &kSystemProbe;

// The pointer is kept, not the table, so a test's probe must outlive its use.
void OsSystemInfoTestSetProbe(const OsSystemProbe* probe) { s_osSystemInfoProbe = probe ? probe : &kSystemProbe; }

// ---- Sound fields ------------------------------------------------------------------

static OsCritSec s_soundLock = OS_CRITSEC_STATIC_INIT;
static char s_sound1[24];     // guarded by s_soundLock
static char s_sound2[16];     // guarded by s_soundLock
static uint32_t s_soundWord;  // guarded by s_soundLock

// Copies at most size - 1 characters into a zeroed buffer, so the text stays terminated and
// nothing of a longer earlier text remains; 24 bytes hold 23 characters. Null gives an empty text.
static void CopyCut(char* dest, size_t size, const char* text) {
  size_t length = text ? strnlen(text, size - 1) : 0;
  MemZero(dest, size);
  MemCopy(dest, text ? text : "", length);
}

void OsSystemInfoSetSound(const char* first, const char* second, uint32_t packedWord) {
  // Held over all three stores, so a reader never sees the strings of one call with the word of
  // another.
  OsLockScope hold(&s_soundLock);
  CopyCut(s_sound1, sizeof(s_sound1), first);
  CopyCut(s_sound2, sizeof(s_sound2), second);
  s_soundWord = packedWord;
}

void OsSystemInfoSetSound(const char* first, const char* second, uint32_t a, uint32_t b, uint32_t c) {
  OsSystemInfoSetSound(first, second, OsSystemInfoPackSound(a, b, c));
}

// ---- The record ----------------------------------------------------------------------

static uint16_t Clamp16(uint64_t value) { return value > 0xFFFF ? 0xFFFF : uint16_t(value); }

// Cycles of the time-stamp counter over at least 100 ms of the millisecond clock.
static uint16_t MeasureMhz(const OsSystemProbe& probe) {
  uint32_t start = ExeTimeGetMs();
  // Waits for the clock to tick, so that the interval starts at the beginning of a millisecond and
  // not somewhere inside it.
  uint32_t from;
  while ((from = ExeTimeGetMs()) == start) probe.sleepMs(0);
  uint64_t first = probe.readTsc();
  int32_t elapsed;
  while ((elapsed = ExeTimeDiff(ExeTimeGetMs(), from)) < 100) probe.sleepMs(uint32_t(100 - elapsed));
  // A sleep may overrun, so the division uses the time that really passed, which is at least 100
  // and so never zero.
  uint64_t cycles = probe.readTsc() - first;
  uint64_t t = uint64_t(elapsed);
  // Cycles per millisecond divided by 1000 are MHz. The added 100 * t rounds up from a fraction of
  // .9: over 100 ms, 299,990,000 cycles (2999.9) give 3000, but 299,950,000 (2999.5) give 2999.
  return Clamp16((cycles + 100 * t) / (1000 * t));
}

static void FillProcessor(OsSystemInfo* info, const OsSystemProbe& probe) {
  uint32_t regs[4];
  if (!probe.cpuid(0, regs)) return;
  uint32_t highest = regs[0];
  // regs is in the order EAX, EBX, ECX, EDX, while the vendor text runs EBX, EDX, ECX, hence the
  // indices 1, 3, 2.
  MemCopy(info->cpuVendor + 0, &regs[1], 4);  // EBX, EDX, ECX
  MemCopy(info->cpuVendor + 4, &regs[3], 4);
  MemCopy(info->cpuVendor + 8, &regs[2], 4);

  uint32_t ecx = 0, edx = 0, extEdx = 0;
  // Leaf 0 returned the highest basic leaf. Without leaf 1 both words stay 0 and none of the bits
  // taken from them is set.
  if (highest >= 1 && probe.cpuid(1, regs)) {
    // Keeps family, model and stepping, four bits each: 0x906EA becomes 0x6EA.
    info->cpuSignature = uint16_t(regs[0] & 0xFFF);
    ecx = regs[2];
    edx = regs[3];
  }
  // The extended leaves have their own maximum, which must be asked for before 0x80000001 is read.
  if (probe.cpuid(0x80000000, regs) && regs[0] >= 0x80000001 && probe.cpuid(0x80000001, regs)) {
    extEdx = regs[3];
  }
  uint16_t bits = 0;
  // The extended bit counts only for this vendor, so the vendor text must be filled in before this
  // test.
  if (memcmp(info->cpuVendor, "AuthenticAMD", 12) == 0 && (extEdx >> 31) & 1) bits |= OS_CPU_3DNOW;
  if ((edx >> 15) & 1) bits |= OS_CPU_CMOV;
  if ((ecx >> 7) & 1) bits |= OS_CPU_SPEEDSTEP;
  if ((edx >> 28) & 1) bits |= OS_CPU_HYPERTHREADING;
  if ((edx >> 23) & 1) bits |= OS_CPU_MMX;
  if ((edx >> 18) & 1) bits |= OS_CPU_SERIAL;
  if ((edx >> 25) & 1) bits |= OS_CPU_SSE;
  if ((edx >> 26) & 1) bits |= OS_CPU_SSE2;
  if (ecx & 1) bits |= OS_CPU_SSE3;
  if ((edx >> 4) & 1) bits |= OS_CPU_TSC;
  info->cpuFeatures = bits;
  // Without a counter the speed stays 0. The measurement holds the caller up for at least 100 ms,
  // on each call that fills the record.
  if (bits & OS_CPU_TSC) info->cpuMhz = MeasureMhz(probe);
}

// Callers gate features on the version: never report less than 6.2.
static uint16_t ReportedVersion(const OsSystemProbe& probe) {
  uint32_t major = 0, minor = 0;
  probe.osVersion(&major, &minor);
  // Major and minor are raised as a pair: 5.15 becomes 6.2, not 6.15, and 7.0 stays. A failed
  // probe's 0.0 also becomes 6.2.
  if (major < OS_VERSION_MIN_MAJOR || (major == OS_VERSION_MIN_MAJOR && minor < OS_VERSION_MIN_MINOR)) {
    major = OS_VERSION_MIN_MAJOR;
    minor = OS_VERSION_MIN_MINOR;
  }
  // Major goes in the low byte and minor in the high byte, each capped at 255: 6.8 gives 0x0806.
  // OsSystemInfoGet splits it the same way.
  return uint16_t((major > 0xFF ? 0xFF : major) | (minor > 0xFF ? 0xFF : minor) << 8);
}

uint16_t OsGetVersionWord() { return ReportedVersion(*s_osSystemInfoProbe); }

void OsSystemInfoGet(OsSystemInfo* info) {
  EDASSERT(info);
  const OsSystemProbe& probe = *s_osSystemInfoProbe;
  MemZero(info, sizeof(*info));
  info->version = OS_SYSTEM_INFO_VERSION;
  info->size = sizeof(OsSystemInfo);
  uint32_t cpus = probe.cpuCount();
  info->cpuCount = uint8_t(cpus > 0xFF ? 0xFF : cpus);
  FillProcessor(info, probe);

  uint16_t version = ReportedVersion(probe);
  info->osMajor = uint8_t(version);
  info->osMinor = uint8_t(version >> 8);
  // Adding half a megabyte rounds to the nearest: 1023.5 MB gives 1024. From 65536 MB on the field
  // stays at 65535.
  info->memoryMb = Clamp16((probe.physicalBytes() + 0x80000) >> 20);

  // Linux offers no modem connection state.
  info->flags = OS_INFO_CONNECTION_UNKNOWN | probe.driveFlags();
  info->directXLevel = OS_DIRECTX_LEVEL_9;

  // Taken only now, so that setting the sound fields never waits for the speed measurement above.
  OsLockScope hold(&s_soundLock);
  MemCopy(info->sound1, s_sound1, sizeof(info->sound1));
  MemCopy(info->sound2, s_sound2, sizeof(info->sound2));
  info->soundWord = s_soundWord;
}
