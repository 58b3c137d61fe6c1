// The key tables and the key queries.
#include "Base/rtl/AssertApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <array>

namespace {

// Translates between virtual keys and the program's own key codes, and answers which keys are held
// or toggled. One hand-written table, ordered by key code, is the source; a second copy ordered by
// virtual key is built from it at compile time, so both directions can use binary search. Key
// messages go through the second table to a key code, and characters go through the first back to
// a virtual key. The state queries at the end skip the tables and ask the host directly.
constexpr uint32_t E = OS_VK_EXTENDED;

// By key code; the table by virtual key is sorted from it at compile time.
constexpr OsKeyRow kByKey[] = {
    {0x12, 0},      {0x11, 1},      {0x10, 2},      {0xDE, 3},      {0xDC, 4},      {0x14, 5},
    {0xBC, 6},      {0xBD, 7},      {0xBB, 8},      {0x1B, 9},      {0xDB, 10},     {E | 0x90, 11},
    {0xBE, 12},     {0xDD, 13},     {0xBA, 14},     {0xBF, 15},     {0xC0, 17},     {0x08, 18},
    {E | 0x2E, 19}, {0x0D, 20},     {0x20, 21},     {0x09, 22},     {E | 0x23, 23}, {E | 0x24, 24},
    {E | 0x2D, 25}, {E | 0x22, 26}, {E | 0x21, 27}, {E | 0x28, 28}, {E | 0x25, 29}, {E | 0x27, 30},
    {E | 0x26, 31}, {0x70, 32},     {0x71, 33},     {0x72, 34},     {0x73, 35},     {0x74, 36},
    {0x75, 37},     {0x76, 38},     {0x77, 39},     {0x78, 40},     {0x79, 41},     {0x7A, 42},
    {0x7B, 43},     {0x30, 48},     {0x31, 49},     {0x32, 50},     {0x33, 51},     {0x34, 52},
    {0x35, 53},     {0x36, 54},     {0x37, 55},     {0x38, 56},     {0x39, 57},     {0x41, 65},
    {0x42, 66},     {0x43, 67},     {0x44, 68},     {0x45, 69},     {0x46, 70},     {0x47, 71},
    {0x48, 72},     {0x49, 73},     {0x4A, 74},     {0x4B, 75},     {0x4C, 76},     {0x4D, 77},
    {0x4E, 78},     {0x4F, 79},     {0x50, 80},     {0x51, 81},     {0x52, 82},     {0x53, 83},
    {0x54, 84},     {0x55, 85},     {0x56, 86},     {0x57, 87},     {0x58, 88},     {0x59, 89},
    {0x5A, 90},     {0x6B, 91},     {0x2E, 92},     {E | 0xBF, 93}, {0x6A, 94},     {0x2D, 95},
    {0x23, 96},     {0x28, 97},     {0x22, 98},     {0x25, 99},     {0x0C, 100},    {0x27, 101},
    {0x24, 102},    {0x26, 103},    {0x21, 104},    {E | 0x0D, 105}, {0x6D, 106},   {0x15, 112},
    {0x19, 113},    {E | 0x12, 114}, {E | 0x11, 115},
};
constexpr uint32_t kRows = sizeof kByKey / sizeof kByKey[0];

// Sorts a copy, so kByKey keeps its own order. The first row of the result is {0x08, 18}, which
// stands in the middle of kByKey.
constexpr std::array<OsKeyRow, kRows> SortByVk() {
  std::array<OsKeyRow, kRows> rows{};
  for (uint32_t i = 0; i < kRows; ++i) rows[i] = kByKey[i];
  std::sort(rows.begin(), rows.end(), [](const OsKeyRow& a, const OsKeyRow& b) { return a.vk < b.vk; });
  return rows;
}
constexpr std::array<OsKeyRow, kRows> kByVk = SortByVk();

constexpr bool Sorted() {
  for (uint32_t i = 1; i < kRows; ++i) {
    // The comparison is >=, so a duplicate fails the build just as a misplaced row does. A new row
    // must therefore go at its key code's place in kByKey.
    if (kByKey[i - 1].key >= kByKey[i].key || kByVk[i - 1].vk >= kByVk[i].vk) return false;
  }
  return true;
}
static_assert(Sorted(), "key codes and virtual keys are each unique and in order");

const OsKeyRow* FindVk(uint32_t vk) {
  auto it = std::lower_bound(kByVk.begin(), kByVk.end(), vk,
                             [](const OsKeyRow& r, uint32_t v) { return r.vk < v; });
  // lower_bound gives the first row not below vk, so equality must still be checked: 0x0A lands on
  // the row of 0x0C and yields null.
  return it != kByVk.end() && it->vk == vk ? &*it : nullptr;
}

const OsKeyRow* FindKey(uint32_t key) {
  auto it = std::lower_bound(std::begin(kByKey), std::end(kByKey), key,
                             [](const OsKeyRow& r, uint32_t k) { return r.key < k; });
  return it != std::end(kByKey) && it->key == key ? &*it : nullptr;
}

constexpr uint32_t kVkSnapshot = 0x2C;

// The watchdog's dump combination: Ctrl, Shift, Alt, D and L held.
int DumpKeysHeld() {
  return HostKeyIsDown(HOST_VK_CONTROL) && HostKeyIsDown(HOST_VK_SHIFT) &&
         HostKeyIsDown(HOST_VK_MENU) && HostKeyIsDown('D') && HostKeyIsDown('L');
}
// The comma expression gives the call a value to initialise with, so the probe is registered
// during static initialisation, without an explicit set-up call.
[[maybe_unused]] const bool s_probe = (ExeWatchdogSetKeyProbe(DumpKeysHeld), true);

}  // namespace

const OsKeyRow* OsKeyTableByKey(uint32_t* count) {
  *count = kRows;
  return kByKey;
}

const OsKeyRow* OsKeyTableByVk(uint32_t* count) {
  *count = kRows;
  return kByVk.data();
}

uint32_t OsInputKeyFromScan(uintptr_t wParam, intptr_t lParam) {
  // Decided from wParam before the scan code is looked at: the table has no row for 0x2C, so a
  // lookup of it would end in OS_KEY_OTHER.
  if (wParam == kVkSnapshot) return OS_KEY_PRINT_SCREEN;
  uint32_t bits = static_cast<uint32_t>(lParam);
  uint32_t vk = HostKeyScanToVk((bits >> 16) & 0xFF);
  // The flag separates keys that share a virtual key: 0x0D alone finds key 20, with the flag key
  // 105.
  if (bits & HOST_KEY_EXTENDED) vk |= OS_VK_EXTENDED;
  const OsKeyRow* row = FindVk(vk);
  return row ? row->key : OS_KEY_OTHER;
}

uint32_t OsInputKeyChar(uint32_t key) {
  const OsKeyRow* row = FindKey(key);
  if (!row) return 0;
  // US virtual key, its scan code, and that scan code's key in the current layout.
  uint32_t scan = HostKeyVkToScan(row->vk & ~OS_VK_EXTENDED);
  return scan ? HostKeyVkToChar(HostKeyScanToVk(scan & 0xFF)) : 0;
}

int OsKeyIsDown(uint32_t key) {
  uint32_t vk;
  switch (key) {
    case OS_KEY_ALT: vk = HOST_VK_MENU; break;
    case OS_KEY_CTRL: vk = HOST_VK_CONTROL; break;
    case OS_KEY_SHIFT: vk = HOST_VK_SHIFT; break;
    case OS_KEY_SPACE: vk = 0x20; break;
    // Passed without the extended flag, unlike the table, which has separate rows for 0x27 with
    // and without it.
    case OS_KEY_RIGHT: vk = 0x27; break;
    default: EDASSERTMSG(false, "OsKeyIsDown: only Alt, Ctrl, Shift, Space and Right"); return 0;
  }
  return HostKeyIsDown(vk) ? 1 : 0;
}

int OsInputIsModifierDown(uint32_t modifier) {
  EDASSERTMSG(modifier == OS_KEY_SHIFT, "OsInputIsModifierDown: only Shift");
  return HostKeyIsDown(HOST_VK_SHIFT) ? 1 : 0;
}

int OsInputKeyToggled(uint32_t key) {
  EDASSERTMSG(key == OS_KEY_CAPS_LOCK, "OsInputKeyToggled: only Caps Lock");
  return HostKeyIsToggled(HOST_VK_CAPITAL) ? 1 : 0;
}
