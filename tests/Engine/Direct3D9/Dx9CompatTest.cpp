// The adapter compatibility tables: device classes, rules, per-class values,
// family names and the Windows version map.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The device table written out as groups "class (vendor): ranges", kept apart
// from the back end's own rows so that a slip in either shows.
const char kDeviceGroups[] =
    "1 (121A): 0003-0004; 2 (121A): 0005; 3 (121A): 0007; 4 (121A): 0009; 5 (3D3D): 0004-0005, 1004; "
    "6 (3D3D): 0007, 0009, 0100, 0301, 3D04-3D07; 7 (3D3D): 000A; 8 (1002): 4742-4750, 4C47-4C54; "
    "9 (1002): 5041-5058, 5245-534E, 4C46; 10 (1002): 4335-4337; 11 (1002): 4337, 4C59-4C5A; 12 (1002): 4C57; "
    "13 (1002): 4237, 4437, 5159-515A, CAB3; 14 (1002): 5144; 15 (1002): 5157; 16 (1002): 4242, 5148-5155; "
    "17 (1002): 4966-496F, 4C64, 4C66, 4C67-4C6F; 18 (1002): 514D-516D, 5833-5838, 7834; "
    "19 (1002): 5960-5964, 5940-5942, 5D44, 5C41, 5C43, 5C61-5C63; 20 (1002): 4150-4152; "
    "21 (1002): 4E44-4E45, 4E64-4E65, 4E50; 22 (1002): 4148, 4168, 4E48-4E49, 4E4A-4E4B, 4E68-4E6B; "
    "23 (1002): 5B60, 5B70, 5B64, 5B74; 24 (1002): 3E50, 3E70, 3E54, 3E74; "
    "25 (1002): 4A48-4A4E, 4A68-4A6E, 5548-5554, 5568; 26 (8086): 7800; 27 (8086): 7120-712A; 28 (8086): 1132; "
    "29 (8086): 2562; 30 (8086): 2582, 2782, 2592, 2792; 31 (8086): 2772, 2776, 27A2, 27A6, 2972-2973; "
    "32 (8086): 29A2-29A3, 2A02-2A03, 2992-2993; 33 (102B): 1000-1001; 34 (102B): 0520-0521; 35 (102B): 0525; "
    "36 (102B): 1525; 37 (102B): 1527, 2527; 38 (12D2): 0018-0019; 39 (10DE): 0020; "
    "40 (10DE): 0028-002D, 00A0, 002E-002F; 41 (10DE): 0100-010F; 42 (10DE): 0110-011F, 0150-015F, 0170-0173; "
    "45 (10DE): 0174-017C; 42 (10DE): 0180-018F; 43 (10DE): 0200-020F; 44 (10DE): 0250-025F, 0280-028F; "
    "46 (10DE): 0300-030F, 0310-031F; 47 (10DE): 0321-0324; 46 (10DE): 0330-0338, 0341-0343; "
    "48 (10DE): 031A-031B, 0324-032C; 49 (10DE): 014F, 0221, 00F3, 0161-0162, 0167, 0164; "
    "50 (10DE): 00F1-00F2, 0140-0148; 51 (10DE): 0040-004E, 00F0, 00F9, 00C0-00C1, 00C2, 00C8, 00C9; "
    "52 (10DE): 0091-0092, 0099; 53 (5333): 8A20-8A21; 54 (5333): 8A22-8A23, 8C10-8C12; 55 (5333): 9102; "
    "56 (1039): 6300; 57 (1023): 9880-9800";

// One inclusive run of device ids under one vendor: both low and high belong to the class. A
// single id is stored with low equal to high.
struct Range {
  uint32_t cls, vendor, low, high;
};

// Splits the text at ';' into groups and each group's tail at ',' into ranges, keeping the written
// order because the first matching range decides the class. For example "5 (3D3D): 0004-0005,
// 1004" gives {5, 0x3D3D, 0x0004, 0x0005} and {5, 0x3D3D, 0x1004, 0x1004}.
std::vector<Range> ParseGroups() {
  std::vector<Range> ranges;
  std::stringstream groups(kDeviceGroups);
  std::string group;
  while (std::getline(groups, group, ';')) {
    uint32_t cls = 0, vendor = 0;
    char rest[512] = {};
    // The class is read as decimal, the vendor as hex, and the leading blank in the format skips
    // the space left after a ';'. The width 511 keeps one byte of rest for the terminator. A bad
    // group is reported with ADD_FAILURE, since gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    if (std::sscanf(group.c_str(), " %u (%x): %511[^\n]", &cls, &vendor, rest) != 3) {
      ADD_FAILURE() << "bad group: " << group;
      continue;
    }
    std::stringstream list(rest);
    std::string item;
    while (std::getline(list, item, ',')) {
      uint32_t low = 0, high = 0;
      // "4742-4750" fills both numbers and n is 2; "0005" fills only low and n is 1, so low serves
      // as both ends.
      int n = std::sscanf(item.c_str(), " %x-%x", &low, &high);
      ranges.push_back({cls, vendor, low, n == 2 ? high : low});
    }
  }
  return ranges;
}

// The family expected for a vendor, found without the device id: an unknown device of a known
// vendor still has a family. Two vendor ids share family 6.
uint32_t FamilyOf(uint32_t vendor) {
  switch (vendor) {
    case 0x121A: return 1;
    case 0x3D3D: return 2;
    case 0x1002: return 3;
    case 0x8086: return 4;
    case 0x102B: return 5;
    case 0x10DE: case 0x12D2: return 6;
    case 0x5333: return 7;
    case 0x1039: return 8;
    case 0x1023: return 9;
    default: return 0;
  }
}

// Every end of every range, and the ids just outside it: the class is that of
// the first range (in table order) that holds the id, else 0 with the vendor's family.
TEST(Dx9Compat, EveryRangeOfTheDeviceTableGivesItsClass) {
  std::vector<Range> ranges = ParseGroups();
  // The sum at the end of the test is built on this count, so a range lost or gained in parsing
  // has to stop the test here.
  ASSERT_EQ(ranges.size(), 129u);
  // Returns the first match in written order. 0x10DE:0x0324 lies in both 0321-0324 and 0324-032C;
  // the former comes first, so the answer is 47 and not 48.
  auto expected = [&](uint32_t vendor, uint32_t id) {
    for (const Range& r : ranges)
      if (r.vendor == vendor && id >= r.low && id <= r.high) return r.cls;
    return 0u;
  };
  uint32_t ownClassAtEnds = 0;
  for (const Range& r : ranges) {
    // Signed 64-bit ids let low - 1 go below zero instead of wrapping round; the next line drops
    // ids outside 16 bits. A single-id range visits its id twice, which is why each range counts
    // for two ends in the sum below.
    for (int64_t id : {int64_t(r.low) - 1, int64_t(r.low), int64_t(r.high), int64_t(r.high) + 1}) {
      if (id < 0 || id > 0xFFFF) continue;
      // Driver version and Windows id are left at 0, because only class and family are checked
      // here; flags and values have their own table below.
      Dx9CompatInfo info = Dx9CompatLookup(r.vendor, uint32_t(id), 0, 0);
      SCOPED_TRACE(::testing::Message() << std::hex << r.vendor << ":" << id << " of class " << std::dec << r.cls);
      EXPECT_EQ(info.cls, expected(r.vendor, uint32_t(id)));
      EXPECT_EQ(info.family, FamilyOf(r.vendor));
      ownClassAtEnds += (id == r.low || id == r.high) && info.cls == r.cls;
    }
  }
  // Only the ends that an earlier range already holds give another class
  // (and the reversed range of class 57 none): 0x4337 of 11, 0x514D of 18
  // (16's), 0x031A and 0x031B of 48 (46's) and 0x0324 of 48 (47's).
  EXPECT_EQ(ownClassAtEnds, 2 * 129u - 2 /*57*/ - 2 /*4337*/ - 1 /*514D*/ - 2 /*031A-031B*/ - 1 /*0324*/);
}

// The inputs of one lookup (vendor, device, driver, windows) followed by every field expected
// back. A family without a name expects an empty string, not a null pointer.
struct LookupCase {
  const char* name;
  uint32_t vendor, device;
  uint64_t driver;
  uint32_t windows;
  uint32_t family, cls, flags, value1, value2;
  const char16_t* vendorName;
};

constexpr uint64_t V(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return Dx9DriverVersion(a, b, c, d); }
const uint64_t kModern = V(7, 0, 0, 0);  // above every limited rule

// Rows near a driver limit come in pairs that differ only in the rule's bits. For 0x10DE:0x0300
// build 5664 gives 0x1400209 and 5663 gives 0x1400001, while 5672 still has the bits 0x208 and
// 5673 has lost them: the rule covers 5664 up to but not including 5673. Likewise 1240 has the bit
// 0x100 and 1241 has not. A row that matches no device still expects flags, because the class-0
// rules apply to it.
const LookupCase kLookups[] = {
    {"a device in two ranges takes the earlier", 0x10DE, 0x0324, kModern, 0, 6, 47, 0x1000001, 0, 1, u"nvidia"},
    {"0x4337 is class 10, not 11", 0x1002, 0x4337, kModern, 0, 3, 10, 0x1, 2, 2, u"ati"},
    {"an unknown device of a known vendor: family only, class-0 rules", 0x1002, 0x0001, V(6, 14, 10, 100), 0, 3, 0,
     0x400001, 2, 2, u"ati"},
    {"the same on Windows 95 with its driver floor", 0x1002, 0x0001, V(4, 14, 1, 512), 1, 3, 0, 0x10801, 2, 2, u"ati"},
    {"any adapter on Windows 98", 0x1AF4, 0x0010, 0, 2, 0, 0, 0x10801, 2, 2, u""},
    {"nvidia on Vista", 0x10DE, 0x0001, kModern, 6, 6, 0, 0x1002001, 2, 2, u"nvidia"},
    {"the second nvidia vendor id", 0x12D2, 0x0018, kModern, 0, 6, 38, 0x1000021, 0, 0, u"nvidia"},
    {"old nvidia drivers", 0x10DE, 0x0100, V(5, 0, 0, 0), 0, 6, 41, 0x1A04001, 0, 0, u"nvidia"},
    {"intel class 30 forces shaders and takes 64 MiB", 0x8086, 0x2582, 0, 0, 4, 30, 0x14000041 | 0x80, 1, 1,
     u"intel"},
    {"intel class 27", 0x8086, 0x7125, 0, 0, 4, 27, 0x8001081, 0, 0, u"intel"},
    {"class 13 with its driver range", 0x1002, 0x4237, V(6, 14, 10, 6094), 0, 3, 13, 0x400051, 1, 0, u"ati"},
    {"class 18 keeps the default values", 0x1002, 0x516D, kModern, 0, 3, 18, 0x20001, 2, 2, u"ati"},
    {"class 45", 0x10DE, 0x0174, kModern, 0, 6, 45, 0x1000001, 0, 1, u"nvidia"},
    {"class 52", 0x10DE, 0x0099, kModern, 0, 6, 52, 0x1000001, 2, 2, u"nvidia"},
    {"a family without a name", 0x121A, 0x0003, 0, 0, 1, 1, 0x1, 2, 2, u""},
    {"3dlabs", 0x3D3D, 0x1004, 0, 0, 2, 5, 0x1, 2, 2, u"3dlabs"},
    {"matrox", 0x102B, 0x2527, 0, 0, 5, 37, 0x1, 2, 2, u"matrox"},
    {"sis", 0x1039, 0x6300, 0, 0, 8, 56, 0x1, 2, 2, u"sis"},
    {"the reversed range never matches", 0x1023, 0x9880, 0, 0, 9, 0, 0x1, 2, 2, u""},
    {"nor does an id inside it", 0x1023, 0x9850, 0, 0, 9, 0, 0x1, 2, 2, u""},
    {"a vendor in no row", 0xABCD, 0x0324, kModern, 0, 0, 0, 0x1, 2, 2, u""},
    // Driver limits are exclusive, lowest versions inclusive.
    {"just below a limit", 0x10DE, 0x0300, V(6, 14, 10, 5672), 0, 6, 46, 0x1400209, 1, 1, u"nvidia"},
    {"exactly at a limit", 0x10DE, 0x0300, V(6, 14, 10, 5673), 0, 6, 46, 0x1400001, 1, 1, u"nvidia"},
    {"exactly at a lowest version", 0x10DE, 0x0300, V(6, 14, 10, 5664), 0, 6, 46, 0x1400209, 1, 1, u"nvidia"},
    {"one build before it", 0x10DE, 0x0300, V(6, 14, 10, 5663), 0, 6, 46, 0x1400001, 1, 1, u"nvidia"},
    {"a one-build range", 0x10DE, 0x0300, V(4, 13, 1, 1240), 0, 6, 46, 0x1804101, 1, 1, u"nvidia"},
    {"past the one build", 0x10DE, 0x0300, V(4, 13, 1, 1241), 0, 6, 46, 0x1804001, 1, 1, u"nvidia"},
};

TEST(Dx9Compat, LookupCases) {
  for (const LookupCase& c : kLookups) {
    SCOPED_TRACE(c.name);
    // The driver and the Windows id take part only in the flags: the rows for 0x1002:0x0001 keep
    // family 3, class 0 and the values 2 and 2 while their flags go from 0x400001 to 0x10801.
    Dx9CompatInfo info = Dx9CompatLookup(c.vendor, c.device, c.driver, c.windows);
    EXPECT_EQ(info.family, c.family);
    EXPECT_EQ(info.cls, c.cls);
    EXPECT_EQ(info.flags, c.flags) << std::hex << info.flags;
    EXPECT_EQ(info.value1, c.value1);
    EXPECT_EQ(info.value2, c.value2);
    // Both sides become strings so that the text is compared and not the addresses.
    EXPECT_EQ(std::u16string(info.name), std::u16string(c.vendorName));
  }
}

TEST(Dx9Compat, WindowsVersionWords) {
  // The low byte holds the major version and the high byte the minor: 0x0105 is 5.1 and gives 5,
  // 0x5A04 is 4.90 and gives 3. 0x0400 has the bytes the wrong way round and gives 0, as do
  // versions outside the map such as 0x0206, which is 6.2.
  const struct {
    uint16_t word;
    uint32_t id;
  } cases[] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
               {0x0206, 0}, {0x0106, 0}, {0x0400, 0}, {0x000A, 0}, {0x0000, 0}};
  for (const auto& c : cases) EXPECT_EQ(Dx9WindowsId(c.word), c.id) << std::hex << c.word;
  // This platform reports at least 6.2, which keeps pixel and vertex shaders.
  EXPECT_EQ(Dx9WindowsId(OsGetVersionWord()), 0u);
}

class Dx9CompatFlagsTest : public ::testing::Test {
 protected:
  // Starts from the default adapter and replaces just the three identifier fields that the lookup
  // depends on.
  HostGfxAdapterDesc Adapter(uint32_t vendor, uint32_t device, uint64_t driver) {
    HostGfxAdapterDesc a = HostGfxDefaultAdapter();
    a.id.vendorId = vendor;
    a.id.deviceId = device;
    a.id.driverVersion = driver;
    return a;
  }
  // The version word outlives a test, so it is set to 0 here; otherwise the word set by one test
  // would change the flags expected by the next.
  void TearDown() override { Dx9CompatTestSetVersionWord(0); }
};

// The adapter under test stands second, behind the default one, so the entry's ordinal has to
// select it. Version word 0x0006 maps to Windows id 6, which adds the bit 0x2000 to the 0x1000001
// that the lookup table expects for this device without a Windows version.
TEST_F(Dx9CompatFlagsTest, AHardwareAdapterIsLookedUpByItsIdentifier) {
  HostGfxRecorder rec({HostGfxDefaultAdapter(), Adapter(0x10DE, 0x0324, kModern)});
  HostGfx* gfx = rec.Open();
  Dx9CompatTestSetVersionWord(0x0006);
  Dx9AdapterEntry entry{};
  entry.ordinal = 1;
  entry.deviceType = HOST_GFX_DEVTYPE_HAL;
  Dx9CompatFlags(gfx, &entry);
  EXPECT_EQ(entry.vendorId, 0x10DEu);
  EXPECT_EQ(entry.deviceId, 0x0324u);
  EXPECT_EQ(entry.compatFlags, 0x1002001u);
  EXPECT_EQ(entry.classValue1, 0u);
  EXPECT_EQ(entry.classValue2, 1u);
  EXPECT_EQ(std::u16string(entry.vendorName), u"nvidia");
  gfx->Release();
}

TEST_F(Dx9CompatFlagsTest, AnotherDeviceTypeGetsNoFlagsAndNoIdentity) {
  HostGfxRecorder rec({Adapter(0x10DE, 0x0324, kModern)});
  HostGfx* gfx = rec.Open();
  Dx9AdapterEntry entry{};
  entry.deviceType = 2;
  // A stale value, so that the zero expected below proves the field was written and not merely
  // left alone.
  entry.compatFlags = 0xFFFF;
  Dx9CompatFlags(gfx, &entry);
  EXPECT_EQ(entry.compatFlags, 0u);
  // 2 and 2 are the same values that the lookup gives a device of class 0.
  EXPECT_EQ(entry.classValue1, 2u);
  EXPECT_EQ(entry.classValue2, 2u);
  EXPECT_EQ(entry.vendorId, 0u);
  EXPECT_EQ(entry.deviceId, 0u);
  EXPECT_EQ(entry.vendorName[0], 0);
  // The adapter would match a rule if it were asked; the recorder shows that its identifier was
  // not even requested.
  EXPECT_EQ(rec.CountCalls(HostGfxOp::AdapterIdentifier), 0u);
  gfx->Release();
}

TEST_F(Dx9CompatFlagsTest, AMissingObjectOrAFailedIdentifierIsFatal) {
  Dx9AdapterEntry entry{};
  entry.deviceType = HOST_GFX_DEVTYPE_HAL;
  // The fatal assertion reaches the test as an exception, so the test goes on after it and can
  // still release the object it opens below.
  EXPECT_XQ_ASSERT(Dx9CompatFlags(nullptr, &entry), "Dx9Compat");
  HostGfxRecorder rec;
  HostGfx* gfx = rec.Open();
  // Makes the identifier call itself fail. The expected text then carries the injected error code
  // in hex, which shows that the result of the call is what was tested.
  rec.AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::AdapterIdentifier));
  EXPECT_XQ_ASSERT(Dx9CompatFlags(gfx, &entry), "!FAILED(result), result = 0x8876086c");
  gfx->Release();
}

}  // namespace
