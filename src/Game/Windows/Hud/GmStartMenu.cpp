// The start menu's entry data and rules, the key lookup, and the shortcut
// icons' placement kept in the window preferences.
#include "Base/rtl/AssertApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"

#include <cmath>

namespace {

// Answers what a start menu entry is called, whether it is shown, greyed or usable, and which
// action and key it has, and keeps its shortcut icon's position in the preferences. A table
// indexed by entry number supplies the text id, rule flags, action and preference slot. The seam
// functions take one GmStartMenuState from the peers and hand it to the rule functions, which work
// from that state and the table alone. The icon functions share one preference record per slot: a
// drop writes it, a removal marks it, and placing reads it back. A static initialiser registers
// the seam functions at start-up.
constexpr GmStartMenuRow kGmSmRows[GM_START_MENU_ENTRIES] = {
    {843, 0x48, 184, 35},    {844, 0x48, 138, 36},  {35893, 0x40, 143, 37}, {846, 0, 135, 38},
    {847, 0, 185, 39},       {848, 0, 186, 40},     {69098, 0, 228, 41},    {849, 0x48, 139, 42},
    {850, 0, 140, 43},       {851, 0x4, 182, 44},   {852, 0x480, 194, 45},  {853, 0x100, 194, 45},
    {854, 0, 141, 46},       {855, 0x10, 191, 47},  {47732, 0x1200, 191, 47}, {856, 0x40, 142, 49},
    {1151, 0x2000, 189, 50},
};
constexpr uint32_t kGmSmEntryParty = 14, kGmSmEntryDeck = 2;
constexpr uint32_t kGmSmMapFlagInstance = 0x40000, kGmSmMapFlagNoParty = 0x80000, kGmSmMapKindHidden = 4;
constexpr uint32_t kGmSmPrefRemovedRecord = GM_SM_PREF_VALID | GM_SM_PREF_REMOVED;

// Record flag <-> placement flag, as the preferences and the framework number them.
constexpr uint32_t kGmSmReadBits[][2] = {
    {GM_SM_PREF_REMOVED, FR_ANCHOR_FORM},   {PR_WINDOW_ANCHOR_LEFT, FR_ANCHOR_MIN_X},
    {PR_WINDOW_ANCHOR_BOTTOM, FR_ANCHOR_MAX_Y}, {PR_WINDOW_ANCHOR_RIGHT, FR_ANCHOR_MAX_X},
    {PR_WINDOW_ANCHOR_TOP, FR_ANCHOR_MIN_Y},
};

void GmSmCheck(uint32_t entry, const char* where) {
  EDASSERTMSG(entry < GM_START_MENU_ENTRIES, where);
  (void)where;
}

uint32_t GmSmInstanceMap(const GmStartMenuState& s) {
  // The && reduces the masked bit to 0 or 1, so callers never see 0x40000 itself.
  return s.instanceType == 1 && (s.mapFlags & kGmSmMapFlagInstance);
}

// ---- The seam's names ------------------------------------------------------------------------

const wchar* GmSmEntryText(uint32_t entry) {
  GmSmCheck(entry, "GmStartMenuEntryText: no such entry");
  return TextFromId(GmStartMenuTextIdIn(entry, GmStartMenuPeersGet().State()));
}

uint32_t GmSmEntryShown(uint32_t entry) {
  GmSmCheck(entry, "GmStartMenuEntryShown: no such entry");
  return GmStartMenuShownIn(entry, GmStartMenuPeersGet().State());
}

uint32_t GmSmEntryEnabled(uint32_t entry) {
  GmSmCheck(entry, "GmStartMenuEntryEnabled: no such entry");
  return GmStartMenuEnabledIn(entry, GmStartMenuPeersGet().State());
}

// Stricter than shown plus enabled: entry 14 also needs a party id, so it can be listed ungreyed
// while this still answers 0. One state snapshot serves all the tests, so they can't disagree
// about the moment.
uint32_t GmSmEntryUsable(uint32_t entry) {
  GmSmCheck(entry, "GmStartMenuEntryUsable: no such entry");
  const GmStartMenuState s = GmStartMenuPeersGet().State();
  if (!GmStartMenuShownIn(entry, s) || !GmStartMenuEnabledIn(entry, s)) return 0;
  return entry != kGmSmEntryParty || s.partyId != 0;
}

void GmSmEntryAction(uint32_t entry, uint32_t* action, uint32_t* key) {
  GmSmCheck(entry, "GmStartMenuEntryAction: no such entry");
  const uint32_t a = kGmSmRows[entry].action;
  if (action) *action = a;
  if (key) *key = GmStartMenuPeersGet().KeyOf(a);
}

// Walks the entries that share an action, one per call; the caller starts the counter at 0 and
// keeps it between calls. For action 191 successive calls give 13, then 14, then
// GM_START_MENU_ENTRY_NONE. The counter advances on a miss too, so it must be reset before another
// search.
uint32_t GmSmFindEntryByAction(uint32_t action, uint32_t* counter) {
  EDASSERTMSG(counter, "GmStartMenuFindEntryByAction: no counter");
  const uint32_t wanted = (*counter)++;
  uint32_t seen = 0;
  // The && short-circuits, so seen counts matching rows only, not every row passed.
  for (uint32_t entry = 0; entry < GM_START_MENU_ENTRIES; ++entry)
    if (kGmSmRows[entry].action == action && seen++ == wanted) return entry;
  return GM_START_MENU_ENTRY_NONE;
}

uint32_t GmSmIconShown(uint32_t entry) {
  GmSmCheck(entry, "GmStartMenuIconShown: no such entry");
  // Zeroed first, so if GetPref writes nothing the record lacks the valid flag and counts as no
  // icon.
  PrWindowPlacement record{};
  GmStartMenuPeersGet().GetPref(kGmSmRows[entry].pref, &record);
  // A record never written (or a corrupt one) places no icon.
  return (record.flags & GM_SM_PREF_VALID) && !(record.flags & GM_SM_PREF_REMOVED);
}

// Applies whatever the record holds without testing its flags; GmSmIconShown is the function that
// tells whether the record stands for an icon.
void GmSmPlaceIcon(uint32_t entry, FrId parent, uint32_t child) {
  GmSmCheck(entry, "GmStartMenuPlaceIcon: no such entry");
  const FrId icon = GmStartMenuCreateIcon(entry, parent, child);
  if (!icon) return;
  PrWindowPlacement record{};
  GmStartMenuPeersGet().GetPref(kGmSmRows[entry].pref, &record);
  const FrPlacement placement{GmStartMenuPlacementFlags(record.flags), record.left, record.top, record.right,
                              record.bottom};
  FrSetPlacement(icon, &placement);
}

// Lets the framework work out the stored numbers: the icon is created and measured, anchored at
// the drop point, and its resulting placement is read back and saved. The read must follow
// FrSetRectAnchored, or the empty placement would be saved.
void GmSmDropIcon(uint32_t entry, FrId parent, uint32_t child, Vec2 point) {
  GmSmCheck(entry, "GmStartMenuDropIcon: no such entry");
  const FrId icon = GmStartMenuCreateIcon(entry, parent, child);
  if (!icon) return;
  const Vec2 size = FrGetPreferredSize(icon, Vec2{0, 0});
  FrSetRectAnchored(icon, point, size, GmStartMenuDropAnchors(point, size, FrGetScreenSize()));
  FrPlacement placement{};
  FrGetPlacement(icon, &placement);
  const PrWindowPlacement record{GmStartMenuPrefFlags(placement.flags), placement.minX, placement.maxY,
                                 placement.maxX, placement.minY};
  GmStartMenuPeersGet().SetPref(kGmSmRows[entry].pref, record);
}

// The record is written even when no icon child exists. Entries 10 and 11 share slot 45, and 13
// and 14 share slot 47, so removing the icon of one marks it removed for its partner as well.
void GmSmRemoveIcon(uint32_t entry, FrId parent, uint32_t child) {
  GmSmCheck(entry, "GmStartMenuRemoveIcon: no such entry");
  if (const FrId icon = FrGetChild(parent, int32_t(child))) FrDestroy(icon);
  GmStartMenuPeersGet().SetPref(kGmSmRows[entry].pref, PrWindowPlacement{kGmSmPrefRemovedRecord, 0, 0, 0, 0});
}

void GmSmToggle(FrId bar) {
  if (bar) FrSendMsg(bar, GM_SM_BAR_MSG_TOGGLE, 0, 0);
}

// The variable exists for the side effect of its initialiser: the comma operator drops the result
// of GmWindowsFill and leaves true. The designated names must stay in the order the struct
// declares them.
const bool s_gmWinStartMenuFilled = (GmWindowsFill({
                                         .GmStartMenuBarProc = GmStartMenuBarProcOwn,
                                         .GmStartMenuEntryText = GmSmEntryText,
                                         .GmStartMenuEntryShown = GmSmEntryShown,
                                         .GmStartMenuEntryEnabled = GmSmEntryEnabled,
                                         .GmStartMenuEntryUsable = GmSmEntryUsable,
                                         .GmStartMenuIconShown = GmSmIconShown,
                                         .GmStartMenuPlaceIcon = GmSmPlaceIcon,
                                         .GmStartMenuDropIcon = GmSmDropIcon,
                                         .GmStartMenuRemoveIcon = GmSmRemoveIcon,
                                         .GmStartMenuToggle = GmSmToggle,
                                         .GmStartMenuEntryAction = GmSmEntryAction,
                                         .GmStartMenuFindEntryByAction = GmSmFindEntryByAction,
                                     }),
                                     true);

}  // namespace

// Holds each of the 17 entries once plus three separators, which makes 20. Entries 10 and 11
// exclude each other by their flags, as do 13 and 14, and each pair sits together so that either
// one takes the same place in the list.
const int8_t kGmStartMenuOrder[GM_SM_ORDER_LENGTH] = {3,  12, 6, GM_SM_SEPARATOR, 16, 13, 14, 5, 4, GM_SM_SEPARATOR,
                                                      10, 11, 9, 8,  GM_SM_SEPARATOR, 15, 2, 0, 7, 1};

const GmStartMenuRow& GmStartMenuRowOf(uint32_t entry) {
  GmSmCheck(entry, "GmStartMenuRowOf: no such entry");
  // Falls back to row 0 so the index stays inside the table even if execution continues past the
  // check.
  return kGmSmRows[entry < GM_START_MENU_ENTRIES ? entry : 0];
}

uint32_t GmStartMenuTextIdIn(uint32_t entry, const GmStartMenuState& s) {
  const GmStartMenuRow& row = GmStartMenuRowOf(entry);
  return entry == kGmSmEntryDeck && s.mapType5 ? GM_SM_TEXT_DECK_TYPE5 : row.textId;
}

uint32_t GmStartMenuShownIn(uint32_t entry, const GmStartMenuState& s) {
  return GmStartMenuShownFor(GmStartMenuRowOf(entry).flags, s);
}

uint32_t GmStartMenuEnabledIn(uint32_t entry, const GmStartMenuState& s) {
  return GmStartMenuEnabledFor(GmStartMenuRowOf(entry).flags, s);
}

// Each set flag can only veto, so flags of 0 mean shown. Enabled bits in the same word are ignored
// here: 0x1200 on instance type 1 fails on its 0x200 part and gives 0, whatever 0x1000 would say.
uint32_t GmStartMenuShownFor(uint32_t f, const GmStartMenuState& s) {
  if ((f & GM_SM_SHOW_FLAG2) && !s.flag2) return 0;
  if ((f & GM_SM_SHOW_FLAG2_OR_3) && !s.flag2 && !s.flag3) return 0;
  if ((f & GM_SM_SHOW_INSTANCE1) && s.instanceType != 1) return 0;
  if ((f & GM_SM_SHOW_INSTANCE0) && s.instanceType != 0) return 0;
  if ((f & GM_SM_SHOW_OBSERVING) && !s.flag4) return 0;
  if ((f & GM_SM_SHOW_NOT_OBSERVING) && s.flag4) return 0;
  return 1;
}

uint32_t GmStartMenuEnabledFor(uint32_t f, const GmStartMenuState& s) {
  if ((f & GM_SM_ON_INSTANCE1_MAP40000) && !GmSmInstanceMap(s)) return 0;
  if ((f & GM_SM_ON_INSTANCE0) && s.instanceType != 0) return 0;
  if ((f & GM_SM_ON_NOT_OBSERVING) && s.flag4) return 0;
  // Despite the constant's name, map kind 4 greys the entry; it does not hide it.
  if ((f & GM_SM_ON_NOT_KIND4) && s.mapKind == kGmSmMapKindHidden) return 0;
  if ((f & GM_SM_ON_NOT_MAP80000) && (s.mapFlags & kGmSmMapFlagNoParty)) return 0;
  // Either condition is enough: an instance map enables the entry without a score column, and a
  // score column enables it anywhere.
  if ((f & GM_SM_ON_SCORES) && !GmSmInstanceMap(s) && !s.scoreColumn) return 0;
  if ((f & GM_SM_ON_NOT_TYPE5_INSTANCE) && s.instanceType == 1 && s.mapType5) return 0;
  return 1;
}

// Column 0 of the table is the record flag and column 1 the placement flag; GmStartMenuPrefFlags
// reads the same rows backwards. Flags without a row, such as GM_SM_PREF_VALID, are dropped.
uint32_t GmStartMenuPlacementFlags(uint32_t prefFlags) {
  uint32_t out = 0;
  for (const auto& b : kGmSmReadBits)
    if (prefFlags & b[0]) out |= b[1];
  return out;
}

uint32_t GmStartMenuPrefFlags(uint32_t placementFlags) {
  uint32_t out = GM_SM_PREF_VALID;
  // The form bit has no way back: a placed icon is never "removed".
  for (const auto& b : kGmSmReadBits)
    if (b[1] != FR_ANCHOR_FORM && (placementFlags & b[1])) out |= b[0];
  return out;
}

uint32_t GmStartMenuDropAnchors(Vec2 pos, Vec2 size, Vec2 screen) {
  // The nearer edge wins, the low one on a tie; the centre only when strictly nearer.
  const auto axis = [](float at, float extent, float whole, uint32_t low, uint32_t high) {
    // Distances are absolute, so an icon hanging 5 over an edge counts as 5 away from it. With a
    // 50 wide icon on a 1000 wide screen, position 100 gives 100, 850 and 375 to the centre, so
    // low wins; position 480 gives 480, 470 and 5, so the axis is centred.
    const float toLow = std::fabs(at), toHigh = std::fabs(at + extent - whole);
    const float toCentre = std::fabs(at + extent / 2 - whole / 2);
    const float edge = toLow <= toHigh ? toLow : toHigh;
    // The u suffix matters: all returns of the lambda must deduce the same type as low and high.
    if (toCentre < edge) return 0u;
    return toLow <= toHigh ? low : high;
  };
  return axis(pos.x, size.x, screen.x, FR_ANCHOR_MIN_X, FR_ANCHOR_MAX_X) |
         axis(pos.y, size.y, screen.y, FR_ANCHOR_MIN_Y, FR_ANCHOR_MAX_Y);
}

// Returns 0 without a parent, which GmSmPlaceIcon and GmSmDropIcon take as nothing to do. The
// entry number travels as the creation parameter of the icon's procedure.
FrId GmStartMenuCreateIcon(uint32_t entry, FrId parent, uint32_t child) {
  GmSmCheck(entry, "GmStartMenuCreateIcon: no such entry");
  if (!parent) return 0;
  if (const FrId old = FrGetChild(parent, int32_t(child))) FrDestroy(old);
  return FrCreate(parent, 0, int32_t(child), GmStartMenuIconProc, entry, nullptr);
}
