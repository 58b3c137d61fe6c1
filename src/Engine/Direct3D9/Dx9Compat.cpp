// Adapter compatibility flags: the built-in tables of adapters and drivers
// whose faults the back end works around.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Platform/Os/OsSystemInfoApi.h"

#include <iterator>

namespace {

// Turns an adapter's vendor and device ids, driver version and Windows id into a family, a class,
// a mask of compatibility flags, two class values and a vendor name. Dx9CompatFlags gets the ids
// from Direct3D and hands them to Dx9CompatLookup, which goes through the constant tables in a
// fixed order. The device rows come first, because the rules and the class values are matched
// against the family and class they give. The one piece of state that changes is the version word
// a test may set in place of the system's.
struct DeviceRow {
  // Both ends of the range belong to it, so a single device has low equal to high. The ids arrive
  // as 32-bit values and are compared unshortened, so an id above 0xFFFF matches no row.
  uint16_t vendor, low, high;
  // Rows of one vendor must agree on the family, because the lookup takes it from each row of the
  // vendor that it passes. The family also indexes kFamilyNames, so a new family needs a name
  // entry there.
  uint8_t family, cls;
};

// Scanned in order: the first row holding the device gives its class, so a
// device in two ranges (0x10DE 0x0324, 0x1002 0x4337) takes the earlier one.
constexpr DeviceRow kDevices[] = {
    {0x121A, 0x0003, 0x0004, 1, 1}, {0x121A, 0x0005, 0x0005, 1, 2}, {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},
    {0x3D3D, 0x0004, 0x0005, 2, 5}, {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6}, {0x3D3D, 0x0009, 0x0009, 2, 6}, {0x3D3D, 0x0100, 0x0100, 2, 6},
    {0x3D3D, 0x0301, 0x0301, 2, 6}, {0x3D3D, 0x3D04, 0x3D07, 2, 6},
    {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8}, {0x1002, 0x4C47, 0x4C54, 3, 8},
    {0x1002, 0x5041, 0x5058, 3, 9}, {0x1002, 0x5245, 0x534E, 3, 9}, {0x1002, 0x4C46, 0x4C46, 3, 9},
    {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11}, {0x1002, 0x4C59, 0x4C5A, 3, 11},
    {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13}, {0x1002, 0x4437, 0x4437, 3, 13}, {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13},
    {0x1002, 0x5144, 0x5144, 3, 14},
    {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16}, {0x1002, 0x5148, 0x5155, 3, 16},
    {0x1002, 0x4966, 0x496F, 3, 17}, {0x1002, 0x4C64, 0x4C64, 3, 17}, {0x1002, 0x4C66, 0x4C66, 3, 17},
    {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18}, {0x1002, 0x5833, 0x5838, 3, 18}, {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19}, {0x1002, 0x5940, 0x5942, 3, 19}, {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19}, {0x1002, 0x5C43, 0x5C43, 3, 19}, {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20},
    {0x1002, 0x4E44, 0x4E45, 3, 21}, {0x1002, 0x4E64, 0x4E65, 3, 21}, {0x1002, 0x4E50, 0x4E50, 3, 21},
    {0x1002, 0x4148, 0x4148, 3, 22}, {0x1002, 0x4168, 0x4168, 3, 22}, {0x1002, 0x4E48, 0x4E49, 3, 22},
    {0x1002, 0x4E4A, 0x4E4B, 3, 22}, {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23}, {0x1002, 0x5B70, 0x5B70, 3, 23}, {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23},
    {0x1002, 0x3E50, 0x3E50, 3, 24}, {0x1002, 0x3E70, 0x3E70, 3, 24}, {0x1002, 0x3E54, 0x3E54, 3, 24},
    {0x1002, 0x3E74, 0x3E74, 3, 24},
    {0x1002, 0x4A48, 0x4A4E, 3, 25}, {0x1002, 0x4A68, 0x4A6E, 3, 25}, {0x1002, 0x5548, 0x5554, 3, 25},
    {0x1002, 0x5568, 0x5568, 3, 25},
    {0x8086, 0x7800, 0x7800, 4, 26},
    {0x8086, 0x7120, 0x712A, 4, 27},
    {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29},
    {0x8086, 0x2582, 0x2582, 4, 30}, {0x8086, 0x2782, 0x2782, 4, 30}, {0x8086, 0x2592, 0x2592, 4, 30},
    {0x8086, 0x2792, 0x2792, 4, 30},
    {0x8086, 0x2772, 0x2772, 4, 31}, {0x8086, 0x2776, 0x2776, 4, 31}, {0x8086, 0x27A2, 0x27A2, 4, 31},
    {0x8086, 0x27A6, 0x27A6, 4, 31}, {0x8086, 0x2972, 0x2973, 4, 31},
    {0x8086, 0x29A2, 0x29A3, 4, 32}, {0x8086, 0x2A02, 0x2A03, 4, 32}, {0x8086, 0x2992, 0x2993, 4, 32},
    {0x102B, 0x1000, 0x1001, 5, 33},
    {0x102B, 0x0520, 0x0521, 5, 34},
    {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36},
    {0x102B, 0x1527, 0x1527, 5, 37}, {0x102B, 0x2527, 0x2527, 5, 37},
    {0x12D2, 0x0018, 0x0019, 6, 38},
    {0x10DE, 0x0020, 0x0020, 6, 39},
    {0x10DE, 0x0028, 0x002D, 6, 40}, {0x10DE, 0x00A0, 0x00A0, 6, 40}, {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41},
    {0x10DE, 0x0110, 0x011F, 6, 42}, {0x10DE, 0x0150, 0x015F, 6, 42}, {0x10DE, 0x0170, 0x0173, 6, 42},
    {0x10DE, 0x0174, 0x017C, 6, 45},
    {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0200, 0x020F, 6, 43},
    {0x10DE, 0x0250, 0x025F, 6, 44}, {0x10DE, 0x0280, 0x028F, 6, 44},
    {0x10DE, 0x0300, 0x030F, 6, 46}, {0x10DE, 0x0310, 0x031F, 6, 46},
    {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x0330, 0x0338, 6, 46}, {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x031A, 0x031B, 6, 48}, {0x10DE, 0x0324, 0x032C, 6, 48},
    {0x10DE, 0x014F, 0x014F, 6, 49}, {0x10DE, 0x0221, 0x0221, 6, 49}, {0x10DE, 0x00F3, 0x00F3, 6, 49},
    {0x10DE, 0x0161, 0x0162, 6, 49}, {0x10DE, 0x0167, 0x0167, 6, 49}, {0x10DE, 0x0164, 0x0164, 6, 49},
    {0x10DE, 0x00F1, 0x00F2, 6, 50}, {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51}, {0x10DE, 0x00F0, 0x00F0, 6, 51}, {0x10DE, 0x00F9, 0x00F9, 6, 51},
    {0x10DE, 0x00C0, 0x00C1, 6, 51}, {0x10DE, 0x00C2, 0x00C2, 6, 51}, {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51},
    {0x10DE, 0x0091, 0x0092, 6, 52}, {0x10DE, 0x0099, 0x0099, 6, 52},
    {0x5333, 0x8A20, 0x8A21, 7, 53},
    {0x5333, 0x8A22, 0x8A23, 7, 54}, {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},
    {0x1039, 0x6300, 0x6300, 8, 56},
    // Lowest above highest: no device matches, but the vendor still gets its family.
    {0x1023, 0x9880, 0x9800, 9, 57},
};
// Adding or removing a row means changing this count too, which catches a row lost or doubled by
// accident. The other two tables are pinned the same way.
static_assert(std::size(kDevices) == 129);

// Serves as a limit that is exclusive, so every version below all ones passes it.
constexpr uint64_t kAny = ~uint64_t(0);
// Rules compare versions as plain integers, so the first part has to be the most significant. For
// the same reason 4.14.10.5664 and 6.14.10.5664 lie far apart and need a rule each.
constexpr uint64_t Dx9CompatVer(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return Dx9DriverVersion(a, b, c, d); }

struct Rule {
  // Zero is a wildcard here, yet zero is also what the lookup uses for an unknown device or
  // Windows version. A rule can therefore not be aimed at unknown ones alone.
  uint8_t family, cls, windows;  // 0: any
  uint64_t lowest, limit;        // lowest <= version < limit
  // May hold several bits: 0x10800 sets both 0x10000 and 0x800.
  uint32_t flags;
};

// The order of these rows does not matter, since matching rows add bits and none takes one away. A
// range one build wide names a single driver: lowest 4.13.1.1240 with limit 4.13.1.1241 matches
// build 1240 and nothing else.
constexpr Rule kRules[] = {
    {3, 8, 0, 0, kAny, 0x8000},
    {3, 9, 0, 0, kAny, 0x8000},
    {6, 38, 0, 0, kAny, 0x20},
    {6, 0, 0, 0, Dx9CompatVer(6, 0, 0, 0), 0x4000},
    {6, 0, 0, Dx9CompatVer(4, 13, 1, 1240), Dx9CompatVer(4, 13, 1, 1241), 0x100},
    {6, 0, 0, Dx9CompatVer(5, 13, 1, 1240), Dx9CompatVer(5, 13, 1, 1241), 0x100},
    {6, 0, 0, 0, Dx9CompatVer(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, 0, kAny, 0x200000},
    {6, 42, 0, 0, kAny, 0x200000},
    {6, 43, 0, 0, kAny, 0x200000},
    {6, 43, 0, 0, kAny, 0x400},
    {6, 41, 0, 0, kAny, 0x1},
    {6, 42, 0, 0, kAny, 0x1},
    {6, 43, 0, 0, kAny, 0x1},
    {6, 44, 0, 0, kAny, 0x1},
    {6, 0, 0, 0, kAny, 0x1000000},
    {3, 13, 0, 0, kAny, 0x10},
    {3, 14, 0, 0, kAny, 0x10},
    {3, 15, 0, 0, kAny, 0x10},
    {6, 46, 0, Dx9CompatVer(4, 14, 10, 5664), Dx9CompatVer(4, 14, 10, 5673), 0x8},
    {6, 46, 0, Dx9CompatVer(6, 14, 10, 5664), Dx9CompatVer(6, 14, 10, 5673), 0x8},
    {6, 47, 0, Dx9CompatVer(4, 14, 10, 5664), Dx9CompatVer(4, 14, 10, 5673), 0x8},
    {6, 47, 0, Dx9CompatVer(6, 14, 10, 5664), Dx9CompatVer(6, 14, 10, 5673), 0x8},
    {6, 48, 0, Dx9CompatVer(4, 14, 10, 5664), Dx9CompatVer(4, 14, 10, 5673), 0x8},
    {6, 48, 0, Dx9CompatVer(6, 14, 10, 5664), Dx9CompatVer(6, 14, 10, 5673), 0x8},
    {4, 0, 0, 0, kAny, 0x80},
    {6, 0, 2, 0, kAny, 0x2},
    {6, 0, 3, 0, kAny, 0x2},
    {3, 13, 0, Dx9CompatVer(4, 14, 10, 6094), Dx9CompatVer(4, 14, 10, 6497), 0x40},
    {3, 13, 0, Dx9CompatVer(6, 14, 10, 6094), Dx9CompatVer(6, 14, 10, 6497), 0x40},
    {3, 10, 0, Dx9CompatVer(4, 14, 10, 6094), Dx9CompatVer(4, 14, 10, 6497), 0x40},
    {3, 10, 0, Dx9CompatVer(6, 14, 10, 6094), Dx9CompatVer(6, 14, 10, 6497), 0x40},
    {4, 27, 0, 0, kAny, 0x1000},
    {6, 39, 0, 0, kAny, 0x1000},
    {6, 40, 0, 0, kAny, 0x1000},
    {6, 0, 0, Dx9CompatVer(4, 14, 10, 5664), Dx9CompatVer(4, 14, 10, 5673), 0x200},
    {6, 0, 0, Dx9CompatVer(6, 14, 10, 5664), Dx9CompatVer(6, 14, 10, 5673), 0x200},
    {3, 16, 0, 0, kAny, 0x20000},
    {3, 17, 0, 0, kAny, 0x20000},
    {3, 18, 0, 0, kAny, 0x20000},
    {3, 19, 0, 0, kAny, 0x20000},
    {4, 30, 0, 0, kAny, 0x4000040},
    {4, 31, 0, 0, kAny, 0x4000040},
    {4, 32, 0, 0, kAny, 0x4000040},
    {4, 26, 0, 0, kAny, 0x8000000},
    {4, 27, 0, 0, kAny, 0x8000000},
    {4, 28, 0, 0, kAny, 0x8000000},
    {4, 29, 0, 0, kAny, 0x8000000},
    {4, 30, 0, 0, kAny, 0x10000000},
    {4, 31, 0, 0, kAny, 0x10000000},
    {4, 32, 0, 0, kAny, 0x10000000},
    {3, 0, 1, Dx9CompatVer(4, 14, 1, 512), kAny, 0x10800},
    {3, 0, 2, Dx9CompatVer(4, 14, 1, 512), kAny, 0x10800},
    {3, 0, 3, Dx9CompatVer(4, 14, 1, 512), kAny, 0x10800},
    {0, 0, 1, 0, kAny, 0x10800},
    {0, 0, 2, 0, kAny, 0x10800},
    {0, 0, 3, 0, kAny, 0x10800},
    {6, 0, 6, 0, kAny, 0x2000},
    {3, 0, 0, Dx9CompatVer(4, 14, 10, 0), Dx9CompatVer(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, Dx9CompatVer(6, 14, 10, 0), Dx9CompatVer(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, Dx9CompatVer(4, 14, 10, 0), Dx9CompatVer(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, Dx9CompatVer(6, 14, 10, 0), Dx9CompatVer(6, 14, 10, 6177), 0x400000},
};
static_assert(std::size(kRules) == 62);

// A class that has no row, such as 18 or the unknown class 0, keeps the values 2 and 2 that the
// lookup starts with.
struct ClassValues {
  uint8_t cls, value1, value2;
};
// Each class appears once. The lookup does not stop at a match, so with a second row for a class
// the later one would win.
constexpr ClassValues kClassValues[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0},
    {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1}, {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1},
    {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {43, 1, 1}, {44, 1, 1}, {46, 1, 1}, {49, 1, 1},
    {25, 2, 2}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
    {26, 0, 0}, {27, 0, 0}, {28, 0, 0}, {29, 0, 0}, {38, 0, 0}, {39, 0, 0}, {40, 0, 0}, {41, 0, 0}, {42, 0, 0},
    {45, 0, 1}, {47, 0, 1}, {48, 0, 1},
};
static_assert(std::size(kClassValues) == 34);

// Family names by family number; empty where a family has none.
const wchar* const kFamilyNames[] = {u"", u"", u"3dlabs", u"ati", u"intel", u"matrox", u"nvidia", u"", u"sis", u""};

struct WindowsVersion {
  uint16_t word;
  uint8_t id;
};
// Words are matched exactly: 0x0105 gives id 5, while an unlisted 0x0106 gives 0.
constexpr WindowsVersion kWindows[] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6}};

// Zero means that no test word is set, so a test cannot use it to stand for a version word of
// zero.
uint16_t g_testVersionWord = 0;

uint16_t VersionWord() { return g_testVersionWord ? g_testVersionWord : OsGetVersionWord(); }

}  // namespace

// An unlisted word gives 0, which no rule names, so such a system gets just the rules that hold
// for any Windows.
uint32_t Dx9WindowsId(uint16_t versionWord) {
  for (const WindowsVersion& w : kWindows)
    if (w.word == versionWord) return w.id;
  return 0;
}

// Works from its arguments and the constant tables alone, so it can be called without an adapter
// or a Direct3D object. Unknown input is no error: an unlisted vendor yields family 0, class 0 and
// the default class values.
Dx9CompatInfo Dx9CompatLookup(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t windowsId) {
  Dx9CompatInfo info{0, 0, 0, 2, 2, u""};
  for (const DeviceRow& row : kDevices) {
    if (row.vendor != vendorId) continue;
    // Set before the range is tested, so an unlisted device of a known vendor still gets the
    // family and its family-wide rules. Vendor 0x8086 with device 0x0001 ends as family 4, class
    // 0, and picks up flag 0x80 but none of the flags tied to a class.
    info.family = row.family;
    if (deviceId >= row.low && deviceId <= row.high) {
      info.cls = row.cls;
      // Stopping here is what makes the earlier of two overlapping ranges win.
      break;
    }
  }
  // For example, vendor 0x10DE, device 0x0200, driver 6.14.10.7000 and Windows id 5 give family 6
  // and class 43. The matching rules add 0x200000, 0x400, 0x1 and 0x1000000, which makes 0x1200401
  // before the flag set below the loop.
  for (const Rule& rule : kRules) {
    if ((rule.family && rule.family != info.family) || (rule.cls && rule.cls != info.cls) ||
        (rule.windows && rule.windows != windowsId))
      continue;
    if (driverVersion >= rule.lowest && driverVersion < rule.limit) info.flags |= rule.flags;
  }
  // Set for every adapter that is looked up, whatever the rules say. Dx9ApplyClipPlanes tests it
  // to decide whether clip planes may go to the device without a camera matrix.
  info.flags |= DX9_COMPAT_NO_USER_CLIP;
  for (const ClassValues& row : kClassValues)
    if (row.cls == info.cls) {
      info.value1 = row.value1;
      info.value2 = row.value2;
    }
  // No range check is made: the families in the device table run from 1 to 9, with 0 for an
  // unknown vendor, and the name table has ten entries.
  info.name = kFamilyNames[info.family];
  return info;
}

// The caller must have set the entry's ordinal and device type. For any type but HAL the entry
// gets class values of 2 and no flags, and its ids and vendor name are left as they were.
void Dx9CompatFlags(HostGfx* direct3d, Dx9AdapterEntry* entry) {
  EDASSERTMSG(direct3d, "Dx9Compat: no Direct3D object");
  entry->classValue1 = entry->classValue2 = 2;
  entry->compatFlags = 0;
  if (entry->deviceType != HOST_GFX_DEVTYPE_HAL) return;
  // Starts zeroed so that the lookup has defined input even where the call fills in nothing;
  // vendor 0 is in no device row.
  HostGfxAdapterId id{};
  HostGfxResult result = direct3d->AdapterIdentifier(entry->ordinal, 0, &id);
  if (HostGfxFailed(result)) Dx9CheckResult(result, __FILE__, __LINE__);
  entry->deviceId = id.deviceId;
  entry->vendorId = id.vendorId;
  Dx9CompatInfo info = Dx9CompatLookup(id.vendorId, id.deviceId, id.driverVersion, Dx9WindowsId(VersionWord()));
  entry->compatFlags = info.flags;
  entry->classValue1 = info.value1;
  entry->classValue2 = info.value2;
  entry->vendorName[0] = 0;
  StrCopyW(entry->vendorName, info.name, DX9_VENDOR_NAME_CHARS);
}

// The word stays in force for later calls of Dx9CompatFlags until it is set back to 0.
// Dx9CompatLookup does not see it, as it takes the Windows id as an argument.
void Dx9CompatTestSetVersionWord(uint16_t word) { g_testVersionWord = word; }
