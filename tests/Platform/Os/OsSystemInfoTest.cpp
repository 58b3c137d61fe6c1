// The system information record against fake probes: its exact bytes, and the
// rules for a processor without CPUID and for out-of-range figures.
#include "Platform/Os/OsSystemInfoApi.h"

#include "Base/rtl/MemApi.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Fake time in milliseconds. It moves only when FakeSleep is called, so a measurement doesn't
// depend on the machine's speed.
std::atomic<uint32_t> g_tick{1000};
std::atomic<int> g_tscReads{0};
uint32_t FakeTick() { return g_tick.load(); }
// A sleep of 0 still moves the clock by one, so a loop that waits for the tick to change comes to
// an end.
void FakeSleep(uint32_t ms) { g_tick += ms ? ms : 1; }
// The counter is derived from the tick at 3,000,000 counts per millisecond, so any interval
// measures as exactly 3000 MHz. The calls are counted so a test can prove that none was made.
uint64_t FakeTsc() {
  ++g_tscReads;
  return uint64_t(g_tick.load()) * 3000000;  // 3 GHz
}

// Answers as a processor would, with r holding EAX, EBX, ECX and EDX in that order. A leaf not
// listed gives zeros.
bool AmdCpuid(uint32_t leaf, uint32_t r[4]) {
  r[0] = r[1] = r[2] = r[3] = 0;
  switch (leaf) {
    case 0:
      r[0] = 0xD;
      // CPUID spreads the vendor text over EBX, EDX and ECX in that order, hence the indexes 1, 3,
      // 2.
      memcpy(&r[1], "Auth", 4);
      memcpy(&r[3], "enti", 4);
      memcpy(&r[2], "cAMD", 4);
      break;
    case 1:
      r[0] = 0x00A20F12;
      r[2] = 1u | 1u << 7;
      // Bit 18, the processor serial number, stays clear. That is the one feature the expected
      // record lacks.
      r[3] = 1u << 4 | 1u << 15 | 1u << 23 | 1u << 25 | 1u << 26 | 1u << 28;
      break;
    // Leaf 0x80000000 returns the highest extended leaf, which tells the reader that 0x80000001
    // may be asked.
    case 0x80000000: r[0] = 0x80000008; break;
    case 0x80000001: r[3] = 1u << 31; break;
  }
  return true;
}
bool NoCpuid(uint32_t, uint32_t*) { return false; }

uint32_t EightCpus() { return 8; }
uint32_t ManyCpus() { return 300; }
uint64_t AlmostSixteenGb() { return 0x3FFF80000ull; }  // 16,383.5 MB rounds up
// 131,072 MB, exactly twice 65,536, so a plain cut to 16 bits would give 0.
uint64_t HugeMemory() { return 128ull << 30; }
void OldKernel(uint32_t* major, uint32_t* minor) { *major = 5, *minor = 15; }
void NewKernel(uint32_t* major, uint32_t* minor) { *major = 6, *minor = 8; }
uint32_t WithDvd() { return OS_INFO_DVD; }
uint32_t NoDrives() { return 0; }

// Copies the record byte by byte, padding included, so a byte the code never wrote is noticed as
// well.
std::vector<uint8_t> Bytes(const OsSystemInfo& info) {
  auto* p = reinterpret_cast<const uint8_t*>(&info);
  return std::vector<uint8_t>(p, p + sizeof(info));
}
// Both helpers store the low byte first, so the expected layout is spelled out without relying on
// the struct.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

class OsSystemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ExeTimeTestSetTickSource(FakeTick); }
  // The probe lives on the test's stack and is passed by address, so it is withdrawn here before
  // another test can run.
  void TearDown() override {
    OsSystemInfoTestSetProbe(nullptr);
    ExeTimeTestSetTickSource(nullptr);
  }
};

TEST_F(OsSystemInfoTest, RecordBytes) {
  OsSystemProbe probe{AmdCpuid, FakeTsc, EightCpus, AlmostSixteenGb, OldKernel, WithDvd, FakeSleep};
  OsSystemInfoTestSetProbe(&probe);

  // Everything starts at zero and only the fields with a value are filled in, so the comparison
  // also demands zeros in the rest of the 92 bytes.
  std::vector<uint8_t> expected(92, 0);
  expected[0] = 3;
  Put16(expected, 2, 92);
  expected[4] = 8;
  Put16(expected, 6, 0x03DF);  // every feature bit but the serial number
  Put16(expected, 8, 3000);
  // The low twelve bits of the 0x00A20F12 that leaf 1 returned.
  Put16(expected, 10, 0xF12);
  memcpy(&expected[12], "AuthenticAMD", 12);
  expected[24] = 6;  // an older kernel still reports 6.2
  expected[25] = 2;
  Put16(expected, 26, 16384);
  Put32(expected, 28, OS_INFO_CONNECTION_UNKNOWN | OS_INFO_DVD);
  Put16(expected, 46, 0x9020);

  OsSystemInfo info;
  // The pattern makes any byte that OsSystemInfoGet leaves untouched differ from the expected
  // record.
  MemFill(&info, 0xAA, sizeof(info));
  OsSystemInfoGet(&info);
  EXPECT_EQ(Bytes(info), expected) << "before the sound system started";

  // Texts cut to 23 and 15 characters plus the terminator; the packed word.
  OsSystemInfoSetSound("Mixer One Two Three Four Five", "Vendor Name That Is Long", 32, 16, 1);
  // Only 23 characters are copied; the terminator is already there, because the expected bytes
  // began as zeros. The vendor text works the same way with 15.
  memcpy(&expected[48], "Mixer One Two Three Fou", 23);
  memcpy(&expected[72], "Vendor Name Tha", 15);
  Put32(expected, 88, 0x00100201);
  OsSystemInfoGet(&info);
  EXPECT_EQ(Bytes(info), expected);

  // The overload with the packed word stores the same.
  OsSetSoundInfo("Mixer One Two Three Four Five", "Vendor Name That Is Long", OsSystemInfoPackSound(32, 16, 1));
  OsSystemInfoGet(&info);
  EXPECT_EQ(Bytes(info), expected);
}

TEST_F(OsSystemInfoTest, NoCpuidAndFiguresOutOfRange) {
  OsSystemProbe probe{NoCpuid, FakeTsc, ManyCpus, HugeMemory, NewKernel, NoDrives, FakeSleep};
  OsSystemInfoTestSetProbe(&probe);
  // The count is shared by the whole program, and an earlier test may have raised it.
  g_tscReads = 0;
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  EXPECT_EQ(info.cpuFeatures, 0);
  EXPECT_EQ(info.cpuMhz, 0) << "no time-stamp counter, no measurement";
  EXPECT_EQ(g_tscReads.load(), 0);
  const char zeros[12] = {};
  EXPECT_EQ(memcmp(info.cpuVendor, zeros, 12), 0);
  EXPECT_EQ(info.cpuCount, 255) << "saturates instead of wrapping to 44";
  EXPECT_EQ(info.memoryMb, 0xFFFF) << "saturates instead of wrapping to 0";
  EXPECT_EQ(info.osMajor, 6);
  EXPECT_EQ(info.osMinor, 8);
  EXPECT_EQ(info.flags, OS_INFO_CONNECTION_UNKNOWN);
}

TEST_F(OsSystemInfoTest, VersionWordIsTheReportedVersion) {
  // Major in the low byte, minor in the high one; never below 6.2.
  const struct {
    void (*kernel)(uint32_t*, uint32_t*);
    uint16_t word;
  } cases[] = {{OldKernel, 0x0206}, {NewKernel, 0x0806}};
  // Kernel 5.15 lies below the floor and is reported as 6.2, the word 0x0206. Kernel 6.8 passes
  // through unchanged as 0x0806.
  for (const auto& c : cases) {
    OsSystemProbe probe{NoCpuid, FakeTsc, ManyCpus, HugeMemory, c.kernel, NoDrives, FakeSleep};
    OsSystemInfoTestSetProbe(&probe);
    EXPECT_EQ(OsGetVersionWord(), c.word);
  }
}

TEST_F(OsSystemInfoTest, RealMachineGivesPlausibleFigures) {
  // SetUp installed the fake clock, which stands still unless FakeSleep runs. Measuring with the
  // real probes needs the real clock back.
  ExeTimeTestSetTickSource(nullptr);
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  EXPECT_EQ(info.version, 3);
  EXPECT_EQ(info.size, 92);
  EXPECT_GE(info.cpuCount, 1);
  EXPECT_GT(info.memoryMb, 0);
  EXPECT_TRUE(info.osMajor > 6 || (info.osMajor == 6 && info.osMinor >= 2));
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so it can be demanded of any such machine.
  EXPECT_TRUE(info.cpuFeatures & OS_CPU_SSE2);
  EXPECT_GT(info.cpuMhz, 100);
#endif
}

}  // namespace
