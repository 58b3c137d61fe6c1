// The framework's fonts: the font table by set, scale level and slot that the
// user-interface start-up fills, the fonts resolved from it for the current
// selection, and the UI scale that the screen metrics and every layout follow.
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrInternal.h"

#include <algorithm>

namespace {

using Level = Array<FrFontSlot>;
using Set = Array<Level>;

// One entry per slot number. A null font marks an entry not resolved yet; a non-null one is a
// handle the entry owns until FrFontDropResolved closes it.
struct Resolved {
  HGrFont font;
  uint32_t flags;
  int32_t size;  // pixels
};

struct Fonts {
  Array<Set> table{8};
  // Cells refer to names and ranges by index, not by pointer, so both arrays may move as they
  // grow.
  Array<wchar> names{256};        // zero-terminated face names, one after another
  Array<FrFontRange> ranges{64};  // one per name
  // Set and level are kept as asked for, even when the table lacks them; LevelEntry applies the
  // fallback at each lookup.
  uint32_t set = 0;
  int32_t level = 0;
  Array<Resolved> resolved{16};
};
Fonts s_fonts;

constexpr int32_t kBuiltInSize = 14;
// The start-up tables use a handful of each; a wild number would grow the
// table (or the resolved fonts) by gigabytes.
constexpr uint32_t kMaxIndex = 1024;

// The level entry for (set, level): an unknown or empty set falls back to set
// 0, the level is clamped to the set's levels. Null when there is none.
const Level* LevelEntry(uint32_t set, int32_t level) {
  Array<Set>& t = s_fonts.table;
  if (set >= t.Count() || t[set].IsEmpty()) set = 0;
  if (set >= t.Count() || t[set].IsEmpty()) return nullptr;
  const Set& levels = t[set];
  // The set is known to be non-empty here, so the upper bound is at least 0. With three levels, -2
  // gives level 0 and 7 gives level 2.
  return &levels[uint32_t(std::clamp<int32_t>(level, 0, int32_t(levels.Count()) - 1))];
}

// Fills entry n from the nearest defined slot k at or below it. With slots 0 and 1 defined in a
// level of four, n = 5 starts at 3 and walks down to 1; entry 1 gets the font and entry 5 a
// duplicate of it.
void ResolveSlot(uint32_t n) {
  Array<Resolved>& r = s_fonts.resolved;
  if (r.Count() <= n) {
    uint32_t from = r.Count();
    r.GrowToCount(n + 1);
    r.ZeroRange(from, n + 1 - from);
  }
  const Level* entry = LevelEntry(s_fonts.set, s_fonts.level);
  uint32_t k = 0;
  if (entry) {
    EDASSERTMSG(entry->Count() && (*entry)[0].size, "FrFont: slot 0 of the font level is undefined");
    k = std::min(n, entry->Count() - 1);
    while (k && !(*entry)[k].size) --k;
    // Entry k may be filled already, by its own lookup or by another slot that fell back to it.
    if (!r[k].font) {
      const FrFontSlot& slot = (*entry)[k];
      r[k].flags = slot.flags;
      if (slot.nameCount) {
        const int desc[2] = {slot.firstSize, slot.size};
        HGrFont font = GrFontCreate(0, desc);
        const wchar* name = s_fonts.names.Data() + slot.firstName;
        for (uint32_t i = 0; i < slot.nameCount; ++i) {
          const FrFontRange& range = s_fonts.ranges[slot.firstRange + i];
          // An empty name adds no range, but the step past its terminator still happens, so name i
          // stays paired with range i.
          if (*name) GrFontAddRange(font, range.first, range.end, name);
          name += StrLenW(name) + 1;
        }
        int metrics[2];
        GrFontGetMetrics(metrics, font);
        r[k].font = font;
        // A font built from names takes its size from its metrics; one without names keeps the
        // registered size.
        r[k].size = metrics[1];
      } else {
        r[k].font = GrFontCreateEx();
        r[k].size = slot.size;
      }
    }
  } else {
    // With no table, k stays 0, so the other slots duplicate this entry below.
    if (!r[0].font) r[0] = {GrFontCreateEx(), 0, kBuiltInSize};
  }
  // Each entry needs a handle of its own because FrFontDropResolved closes them one by one. The
  // size is taken over from slot k, the flags are not.
  if (k != n) r[n] = {HandleDuplicate(r[k].font), 0, r[k].size};
}

void RelayoutAll() {
  FrRefreshScreenMetrics();
  if (FrIsStarted()) FrResetLayout(FrGetRootRec());
}

}  // namespace

void FrFontRegister(uint32_t set, uint32_t level, uint32_t slot, uint32_t flags, const int32_t desc[2],
                    uint32_t nameCount, const wchar* const* names, const FrFontRange* ranges) {
  EDASSERTMSG(desc && desc[1], "FrFont: a font of size 0");
  EDASSERTMSG(!nameCount || (names && ranges), "FrFont: names or ranges missing");
  EDASSERTMSG(set < kMaxIndex && level < kMaxIndex && slot < kMaxIndex, "FrFont: font cell out of range");
  if (!desc || !desc[1] || (nameCount && !(names && ranges))) return;
  if (set >= kMaxIndex || level >= kMaxIndex || slot >= kMaxIndex) return;
  Array<Set>& t = s_fonts.table;
  if (t.Count() <= set) t.GrowToCount(set + 1);
  Set& levels = t[set];
  if (levels.Count() <= level) levels.GrowToCount(level + 1);
  Level& slots = levels[level];
  if (slots.Count() <= slot) {
    uint32_t from = slots.Count();
    slots.GrowToCount(slot + 1);
    // Skipped slots must read as size 0, which ResolveSlot takes as undefined: registering slot 3
    // first leaves 0 to 2 that way.
    slots.ZeroRange(from, slot + 1 - from);
  }
  FrFontSlot& cell = slots[slot];
  EDASSERTMSG(!cell.nameCount, "FrFont: a font slot registered twice");
  if (cell.nameCount) return;
  cell.flags = flags;
  cell.firstSize = desc[0];
  cell.size = desc[1];
  cell.nameCount = nameCount;
  cell.firstName = s_fonts.names.Count();
  cell.firstRange = s_fonts.ranges.Count();
  for (uint32_t i = 0; i < nameCount; ++i) {
    // A null name is stored as an empty one to keep names and ranges in step.
    const wchar* name = names[i] ? names[i] : u"";
    s_fonts.names.Append(name, uint32_t(StrLenW(name)) + 1);
    s_fonts.ranges.Add(ranges[i]);
  }
}

// Resolves the slot on first use, and a font registered after that shows only once the resolved
// fonts are dropped. The caller gets a duplicate handle of its own; any of the three outputs may
// be null.
void FrFontLookup(uint32_t slot, HGrFont* font, float* size, uint32_t* flags) {
  EDASSERTMSG(slot < kMaxIndex, "FrFont: font slot out of range");
  if (slot >= s_fonts.resolved.Count() || !s_fonts.resolved[slot].font) ResolveSlot(slot);
  const Resolved& r = s_fonts.resolved[slot];
  if (font) *font = HandleDuplicate(r.font);
  if (size) *size = float(r.size) * FrGetPixelUnit();
  if (flags) *flags = r.flags;
}

void FrFontDropResolved() {
  for (Resolved& r : s_fonts.resolved)
    if (r.font) HandleClose(r.font);
  s_fonts.resolved.SetCount(0);
}

void FrFontSelectSet(uint32_t set) {
  s_fonts.set = set;
  FrFontDropResolved();
}

void FrFontSelectLevel(int32_t level) {
  s_fonts.level = level;
  FrFontDropResolved();
}

void FrFontShutdown() { FrFontDropResolved(); }

void FrFontTestReset() {
  FrFontDropResolved();
  s_fonts.table = Array<Set>(8);
  s_fonts.names.SetCount(0);
  s_fonts.ranges.SetCount(0);
  s_fonts.set = 0;
  s_fonts.level = 0;
}

// Bit 0 of the flags leaves the selection and layout alone; bit 1 is passed on in the broadcast as
// 0 or 1. Titles are redecoded and the broadcast is sent either way.
void FrSetFontSet(uint32_t set, uint32_t flags) {
  if (!(flags & 1)) {
    FrFontSelectSet(set);
    RelayoutAll();
  }
  FrNonClientRedecodeTitles();
  FrBroadcastInt(FR_BCAST_FONT_SET, set, (flags >> 1) & 1);
}

void FrSetUiScale(int32_t level) {
  FrFontSelectLevel(level);
  RelayoutAll();
}

int32_t FrGetUiScale() { return s_fonts.level; }

int FrIsUiScaleAuto() { return 0; }

float FrGetTextScale() {
  const int32_t level = s_fonts.level;
  EDASSERTMSG(level >= -9, "FrFont: UI scale level below -9");
  // Negative levels shrink in tenths: -3 gives 0.7 and -9 gives 0.1, while -10 would reach 0.
  if (level < 0) return float(1 + 0.1 * level);
  const Level* current = LevelEntry(s_fonts.set, level);
  const Level* base = LevelEntry(0, 0);
  // Also true when nothing is registered, as both are null then.
  if (current == base) return 1;
  EDASSERTMSG(current && base && current->Count() && base->Count(), "FrFont: a font level without slot 0");
  if (!(*base)[0].size) return 1;
  // The ratio of the registered slot 0 sizes: 18 over 12 gives 1.5.
  return float((*current)[0].size) / float((*base)[0].size);
}
