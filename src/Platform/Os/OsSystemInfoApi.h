#pragma once
// The system information record: a fixed 92-byte description of the player's
// computer, sent to the authentication server and written into crash reports,
// so its layout is a wire format (little-endian, unnamed bytes zero).
#include "Base/rtl/BaseTypesApi.h"

#include <bit>

struct OsSystemInfo {
  uint8_t version;        // OS_SYSTEM_INFO_VERSION
  uint8_t reserved1;
  uint16_t size;          // sizeof(OsSystemInfo)
  uint8_t cpuCount;
  uint8_t reserved5;
  uint16_t cpuFeatures;   // OS_CPU_*
  uint16_t cpuMhz;        // measured; 0 without a time-stamp counter
  uint16_t cpuSignature;  // family, model, stepping
  char cpuVendor[12];     // not terminated
  uint8_t osMajor;
  uint8_t osMinor;
  uint16_t memoryMb;
  uint32_t flags;         // OS_INFO_*
  uint32_t displayDeviceId;
  uint32_t displayDriverBuild;
  uint32_t displayVendorId;
  uint16_t videoMemoryMb;
  uint16_t directXLevel;
  char sound1[24];        // terminated, cut to fit
  char sound2[16];        // terminated, cut to fit
  uint32_t soundWord;     // OsSystemInfoPackSound
};
static_assert(sizeof(OsSystemInfo) == 92);
static_assert(offsetof(OsSystemInfo, cpuVendor) == 12 && offsetof(OsSystemInfo, osMajor) == 24 &&
              offsetof(OsSystemInfo, flags) == 28 && offsetof(OsSystemInfo, displayDeviceId) == 32 &&
              offsetof(OsSystemInfo, videoMemoryMb) == 44 && offsetof(OsSystemInfo, sound1) == 48 &&
              offsetof(OsSystemInfo, sound2) == 72 && offsetof(OsSystemInfo, soundWord) == 88);
static_assert(std::endian::native == std::endian::little, "the record is sent as laid out");

constexpr uint8_t OS_SYSTEM_INFO_VERSION = 3;

constexpr uint16_t OS_CPU_3DNOW = 0x0001;
constexpr uint16_t OS_CPU_CMOV = 0x0002;
constexpr uint16_t OS_CPU_SPEEDSTEP = 0x0004;
constexpr uint16_t OS_CPU_HYPERTHREADING = 0x0008;
constexpr uint16_t OS_CPU_MMX = 0x0010;
constexpr uint16_t OS_CPU_SERIAL = 0x0020;
constexpr uint16_t OS_CPU_SSE = 0x0040;
constexpr uint16_t OS_CPU_SSE2 = 0x0080;
constexpr uint16_t OS_CPU_SSE3 = 0x0100;
constexpr uint16_t OS_CPU_TSC = 0x0200;

constexpr uint32_t OS_INFO_MODEM = 1;
constexpr uint32_t OS_INFO_CONNECTION_UNKNOWN = 2;
constexpr uint32_t OS_INFO_DVD = 4;
constexpr uint32_t OS_INFO_DRIVES_UNKNOWN = 8;

// The Direct3D 9 level: the graphics layer always offers it.
constexpr uint16_t OS_DIRECTX_LEVEL_9 = 0x9020;
// Servers and the graphics tables refuse older versions than this.
constexpr uint8_t OS_VERSION_MIN_MAJOR = 6;
constexpr uint8_t OS_VERSION_MIN_MINOR = 2;

// Clears and fills the record. Measures the processor clock for about 100 ms.
void OsSystemInfoGet(OsSystemInfo* info);

// The system version as the record reports it (never below 6.2), as one word:
// major version in the low byte, minor in the high byte.
uint16_t OsGetVersionWord();

// The sound system's device texts and numbers for later records.
inline uint32_t OsSystemInfoPackSound(uint32_t a, uint32_t b, uint32_t c) {
  return c | ((a | (b << 12)) << 4);
}
void OsSystemInfoSetSound(const char* first, const char* second, uint32_t a, uint32_t b, uint32_t c);
// The same with the word already packed.
void OsSystemInfoSetSound(const char* first, const char* second, uint32_t packedWord);
inline void OsSetSoundInfo(const char* first, const char* second, uint32_t packedWord) {
  OsSystemInfoSetSound(first, second, packedWord);
}

// Where the record's facts come from; tests replace them.
struct OsSystemProbe {
  // False when the processor has no CPUID; regs are EAX, EBX, ECX, EDX.
  bool (*cpuid)(uint32_t leaf, uint32_t regs[4]);
  uint64_t (*readTsc)();
  uint32_t (*cpuCount)();
  uint64_t (*physicalBytes)();
  void (*osVersion)(uint32_t* major, uint32_t* minor);
  uint32_t (*driveFlags)();  // OS_INFO_DVD, OS_INFO_DRIVES_UNKNOWN
  void (*sleepMs)(uint32_t ms);
};
// Null restores the system's probes.
void OsSystemInfoTestSetProbe(const OsSystemProbe* probe);
