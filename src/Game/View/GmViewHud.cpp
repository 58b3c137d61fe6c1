// The game view's HUD: its children in their creation order, the hide
// reasons that keep each one shown or hidden, the saved placements, the world
// map overlay, the party window and the observer's party frames, and the two
// popups the view places itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/LdApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/Controls/UiCtlApi.h"

// The columns are the child id, the frame's name, the window preference with its saved placement,
// and whether the frame shows regardless of the saved visibility. Chat has preference 4 here and 5
// in the observer's table, so the two modes keep separate placements.
const GmViewHudFrame kGmViewHudPlayer[GM_VIEW_HUD_PLAYER_ROWS] = {
    {11, u"Bundle", 3, 1},        {12, u"Chat", 4, 0},           {13, u"Compass", 7, 0},
    {14, u"DamageMonitor", 8, 0}, {15, u"StClock", 6, 0},        {76, u"District", 10, 0},
    {77, u"DnStat", 11, 0},       {75, u"Effects", 12, 0},       {79, u"LevelProgress", 29, 0},
    {84, u"MissionProgress", 14, 0}, {85, u"MissionStatus", 15, 1}, {92, u"NpcDialogue1", 0, 0},
    {93, u"NpcDialogue2", 1, 0},  {94, u"Blurb", 2, 0},          {95, u"Hint", 13, 0},
    {96, u"NotifyText", 17, 0},   {101, u"SkillBar", 20, 0},     {102, u"SkillMonitor", 21, 0},
    {103, u"SkillUpkeep", 23, 0}, {104, u"SkillWarmup", 24, 0},  {110, u"StartMenuBar", 26, 1},
    {108, u"StatEnergy", 28, 0},  {109, u"StatHealth", 30, 0},   {111, u"Target", 31, 0},
    {112, u"BtnTrade", 33, 0},    {113, u"WeaponBar", 34, 0},
};
// MissionStatus follows its saved visibility here, while the player's row forces it to show. Child
// 12 and the others that appear in both tables differ in their preference number.
const GmViewHudFrame kGmViewHudObserver[GM_VIEW_HUD_OBSERVER_ROWS] = {
    {12, u"Chat", 5, 0},         {14, u"DamageMonitor", 9, 0},        {85, u"MissionStatus", 16, 0},
    {86, u"ObserveAuto", 18, 0}, {88, u"ObservedPartiesHud", 19, 0},  {102, u"SkillMonitor", 22, 0},
    {104, u"SkillWarmup", 25, 0}, {110, u"StartMenuBar", 27, 1},      {111, u"Target", 32, 0},
};

namespace {

constexpr uint32_t kGmHudMaskLastId = GM_CHILD_HIDE_MASK_SIZE - 1;
// A reason is a bit number in the child's mask byte, and the last one used is bit 3.
constexpr uint32_t kGmHudReasonLast = GM_HIDE_PREFERENCE;
constexpr uint32_t kGmHudMsgPlayer = 70, kGmHudMsgSkillBarPlayer = 71, kGmHudMsgQueueAdd = 75;
constexpr uint32_t kGmHudTimerPopup = 0, kGmHudTimerWorldMap = 1;
// The fade and the timer that marks its end share this length, so the HUD is hidden when the map
// has faded in.
constexpr float kGmHudWorldMapFade = 0.3f;
// Used twice for the error text: it stands for 1.5 seconds and then fades for another 1.5, about 3
// seconds in all.
constexpr float kGmHudPopupSeconds = 1.5f;
constexpr uint32_t kGmHudWorldMapStyle = 160;
constexpr uint32_t kGmHudPartyStyle = 32;
constexpr uint32_t kGmHudPartyPref = 72;
constexpr uint32_t kGmHudPrefObserverParty = 36;
constexpr uint32_t kGmHudSelectMissionChild = GM_CHILD_WINDOW_FIRST + 42;
constexpr uint32_t kGmHudPartyMsgSelectMission = 73, kGmHudPartyMsgSplit = 72;
constexpr uint32_t kGmHudOverlayMsgOpen = 70;
constexpr uint32_t kGmHudNotifyClosed = 6, kGmHudNotifySplit = 7;
constexpr uint32_t kGmHudErrorStyle = 0x24020, kGmHudErrorTextStyle = 8, kGmHudErrorColour = 0xFFFC423B;
constexpr uint32_t kGmHudErrorStyleFlags = 8;
constexpr uint32_t kGmHudErrorSound = 230194;
constexpr uint32_t kGmHudTradeText = 1094;
constexpr uint32_t kGmHudStartEntryLast = GM_CHILD_START_ICON_ENTRIES - 1;
// The notice queues' priorities, handed over by address.
const int32_t kGmHudQueuePriority[4] = {0, 1, 2, 3};

// The arguments for one HUD child, gathered so that GmHudCreate can treat the children alike. The
// child id is also the index into the hide mask.
struct GmHudChildSpec {
  uint32_t child;
  const char16_t* name;
  FrProc proc;
  uint32_t style;
  uintptr_t data;
  uint32_t title;  // 0: none
  // 0 leaves the frame on the layer it was created with.
  int32_t layer;
};

// Creates one HUD child and gives it a title and layer where the spec has them. It returns 0 when
// the frame could not be made. The id must be 133 or lower, because the hide mask is consulted for
// the initial style.
FrId GmHudCreate(FrId view, const GmHudChildSpec& spec) {
  // A child hidden by a reason already set (the whole HUD at a cinematic) starts hidden.
  const uint32_t style = spec.style | (GmViewIsChildShown(spec.child) ? 0 : FR_STYLE_HIDDEN);
  const FrId child = FrCreate(view, style, int32_t(spec.child), spec.proc, spec.data, spec.name);
  if (!child) return 0;
  if (spec.title) FrSetTitle(child, TextFromId(spec.title));
  if (spec.layer) FrSetLayer(child, spec.layer);
  return child;
}

// The priorities have static storage, so the address stays valid for as long as a queue may read
// it. The argument must be 0 to 3.
uintptr_t GmHudQueue(uint32_t priority) { return reinterpret_cast<uintptr_t>(&kGmHudQueuePriority[priority]); }

// Accepts a child of 0, so the result of GmHudCreate can be passed in without a test.
void GmHudSendPlayer(FrId child, uint32_t msg) {
  if (child) FrSendMsg(child, msg, ChCliGetPlayerChar(), 0);
}

// Each observer party frame (child 134), oldest first.
template <typename F>
void GmHudForEachPartyFrame(FrId view, F&& f) {
  // The frames share one child id, so they have to be found by walking the view's children. The
  // next child is looked up from the current one after the callback, so the callback must not
  // destroy the frame it is given.
  for (FrId c = FrGetRelative(view, 1, 0); c; c = FrGetRelative(view, 5, c))
    if (FrGetChildId(c) == int32_t(GM_CHILD_OBSERVER_PARTIES) && !FrIsDestroying(c)) f(c);
}

// True when the window exists and no hide reason is set. A window that exists but is hidden counts
// as not shown.
bool GmHudPartyWindowShown(FrId view) {
  const FrId party = FrGetChild(view, int32_t(GM_CHILD_PARTY));
  return party && GmViewIsChildShown(GM_CHILD_PARTY);
}

// Gives the number that caps how many party frames an observer can have open, and 0 outside
// instance type 1.
uint32_t GmHudMatchParties() {
  // The roster is only readable inside a match.
  return MsCliGetInstanceType() == 1 ? MsCliGetAgentTable() : 0;
}

// Creates the children that only a player has. Frames that follow the player's character are sent
// it right after creation, the skill bar under a message number of its own.
void GmHudPlayerHud(FrId view) {
  const uint32_t instanceType = MsCliGetInstanceType();
  GmHudCreate(view, {GM_CHILD_NPC_DIALOGUE1, u"NpcDialogue1", UiFrameQueueProc, 0, GmHudQueue(3), 731, 0});
  GmHudCreate(view, {GM_CHILD_NPC_DIALOGUE2, u"NpcDialogue2", UiFrameQueueProc, 0, GmHudQueue(3), 732, 0});
  GmHudCreate(view, {GM_CHILD_BUNDLE, u"Bundle", GmBundleProc, 0, 0, 734, 2});
  GmHudCreate(view, {GM_CHILD_COMPASS, u"Compass", CompassProc, 0, 0, 735, -1});
  GmHudSendPlayer(GmHudCreate(view, {GM_CHILD_EFFECTS, u"Effects", GmEffectProc, 0x1000, 0, 737, -2}),
                  kGmHudMsgPlayer);
  // The hint queue has priority 2, between the dialogue queues with 3 and the blurb and notify
  // text with 0.
  GmHudCreate(view, {GM_CHILD_HINT, u"Hint", UiFrameQueueProc, 0, GmHudQueue(2), 741, 0});
  GmHudCreate(view, {GM_CHILD_LEVEL_PROGRESS, u"LevelProgress", GmLevelProgressProc, 0, 0, 739, 0});
  GmHudCreate(view, {GM_CHILD_MISSION_PROGRESS, u"MissionProgress", GmMissionProgressProc, 0, 0, 742, 0});
  // Instance type 0 gets the additional style bit 0x2000: 0xE000 is 0xC000 with that bit.
  GmHudSendPlayer(GmHudCreate(view, {GM_CHILD_SKILL_BAR, u"SkillBar", GmSkBarProc,
                                     instanceType != 0 ? 0xC000u : 0xE000u, 0, 745, 0}),
                  kGmHudMsgSkillBarPlayer);
  GmHudCreate(view, {GM_CHILD_SKILL_WARMUP, u"SkillWarmup", GmSkWarmupProc, 0, 0, 747, 1});
  GmHudSendPlayer(GmHudCreate(view, {GM_CHILD_SKILL_UPKEEP, u"SkillUpkeep", GmEffectProc, 0x3000, 0, 748, 0}),
                  kGmHudMsgPlayer);
  GmHudSendPlayer(GmHudCreate(view, {GM_CHILD_STAT_ENERGY, u"StatEnergy", GmAgentStatusProc, 0x92000, 0, 738, 1}),
                  kGmHudMsgPlayer);
  GmHudSendPlayer(GmHudCreate(view, {GM_CHILD_STAT_HEALTH, u"StatHealth", GmAgentStatusProc, 0xA2000, 0, 740, 1}),
                  kGmHudMsgPlayer);
  // The trade button shows only by its own rule (the target and the trade window).
  GmViewSetChildHidden(view, GM_CHILD_BTN_TRADE, 0, GM_HIDE_OWN_RULE);
  // The hide reason is set just before, so GmHudCreate makes the button hidden. GmEwTargets clears
  // the reason when the target is another player.
  GmHudCreate(view, {GM_CHILD_BTN_TRADE, u"BtnTrade", CtlBtnProc, 0x20000,
                     reinterpret_cast<uintptr_t>(TextFromId(kGmHudTradeText)), 39368, 0});
  // In instance type 1 on a map of type 5 there is no weapon bar. Code that looks for this child
  // has to expect 0.
  if (!(instanceType == 1 && MsCliIsMapType5()))
    GmHudCreate(view, {GM_CHILD_WEAPON_BAR, u"WeaponBar", GmWeaponBarProc, 0, 0, 752, 0});
}

}  // namespace

// ---- Creation ----------------------------------------------------------------------------------

const GmViewHudFrame* GmViewHudFrames(uint32_t* count) {
  // Count and table come from the same reading of the mode, so they fit each other. The rows are
  // constants and need no release.
  const bool observing = GmViewObserving();
  *count = observing ? GM_VIEW_HUD_OBSERVER_ROWS : GM_VIEW_HUD_PLAYER_ROWS;
  return observing ? kGmViewHudObserver : kGmViewHudPlayer;
}

// Builds the HUD for the current mode: first the children that differ between observer and player,
// then the shared ones, with the start menu's icons last. Saved placements are not applied here,
// since GmViewApplyHudPlacements does that for frames that exist.
void GmViewCreateHud(FrId view) {
  const uint32_t instanceType = MsCliGetInstanceType();
  if (GmViewObserving()) {
    GmHudCreate(view, {GM_CHILD_OBSERVE_AUTO, u"ObserveAuto", ObGameSelectHudProc, 0, 0, 743, 0});
    GmHudCreate(view, {GM_CHILD_OBSERVED_PARTIES, u"ObservedPartiesHud", ObservedPartiesHudProc, 0, 0, 744, -3});
  } else {
    GmHudPlayerHud(view);
  }
  // The blurb queue is given its single notice at once. The record describing it is a local and
  // need last no longer than the send.
  if (const FrId blurb = GmHudCreate(view, {GM_CHILD_BLURB, u"Blurb", UiFrameQueueProc, 0, GmHudQueue(0), 733, 0})) {
    UiPlacementChildRec content{0, 0, GmBlurbProc, 0};
    FrId notice = 0;
    FrSendMsg(blurb, kGmHudMsgQueueAdd, reinterpret_cast<uintptr_t>(&content), reinterpret_cast<uintptr_t>(&notice));
  }
  GmHudCreate(view, {GM_CHILD_CHAT, u"Chat", GmChatProc, 0, 0, 845, 0});
  GmHudCreate(view, {GM_CHILD_DAMAGE_MONITOR, u"DamageMonitor", GmDmgMonitorProc, 0, 0, 51742, 1});
  const int32_t district = MsCliGetDistrict();
  // The district selector belongs to instance type 0 and needs a known district to start with.
  if (instanceType == 0 && district != MS_CLI_DISTRICT_UNKNOWN) {
    if (const FrId d = GmHudCreate(view, {GM_CHILD_DISTRICT, u"District", UiDistrictSelectProc, 0x2000, 0, 736, 0})) {
      // The selector receives the address of this record, so the order and width of the four
      // fields are part of the message.
      struct {
        uint32_t map;
        int32_t territory;
        int32_t missionBlock;
        int32_t district;
      } rec{MsCliGetMapId(), GcGetCurrentTerritory(), MsCliGetMissionBlock(), district};
      FrSendMsg(d, kGmHudMsgPlayer, reinterpret_cast<uintptr_t>(&rec), 0);
    }
  }
  GmHudCreate(view, {GM_CHILD_DOWNLOAD_STATUS, u"DnStat", LdStatusIndicatorProc, 0, 0, 57883, 0});
  GmHudCreate(view, {GM_CHILD_CLOCK, u"StClock", LdClockProc, 0x800, 0, 78872, 9});
  // The inventory may not have arrived yet: then there is no bag to show.
  if (instanceType == 0 && ItCliHasPlayerInventory() && ItCliGetInventoryBagFlags(6)) GmViewOpenWindow(view, 20, 1, 0);
  // The named frame is just a container that holds the placement. The actual status view is
  // created inside it by the message that follows.
  if (const FrId status =
          GmHudCreate(view, {GM_CHILD_MISSION_STATUS, u"MissionStatus", UiPlacementContainerProc, 0, 0, 59866, 4})) {
    UiPlacementChildRec inner{0, 0, GmMissionStatusProc, 0};
    FrSendMsg(status, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&inner), 0);
  }
  GmHudCreate(view, {GM_CHILD_NOTIFY_TEXT, u"NotifyText", UiFrameQueueProc, 0, GmHudQueue(0), 51771, 0});
  // Made on request of the parameter. It has no title and no row in the HUD table, so no placement
  // is saved or restored for it.
  if (ParamGetFlag(PARAM_PERF)) GmHudCreate(view, {GM_CHILD_PERF, u"Perf", GmPerfProc, 0, 0, 0, 8});
  GmHudCreate(view, {GM_CHILD_SKILL_MONITOR, u"SkillMonitor", GmSkMonitorProc, 0, 0, 746, 1});
  GmHudCreate(view, {GM_CHILD_START_MENU_BAR, u"StartMenuBar", GmStartMenuBarProc, 32, 0, 749, 7});
  GmHudCreate(view, {GM_CHILD_TARGET, u"Target", GmTargetProc, 0, 0, 750, 0});
  GmViewCreateStartMenuIcons(view);
}

void GmViewCreateStartMenuIcons(FrId view) {
  // Runs from the last entry down to 0. The decrement sits in the test, so the unsigned counter
  // stops after entry 0 without wrapping inside the body.
  for (uint32_t entry = kGmHudStartEntryLast + 1; entry-- > 0;) {
    const uint32_t child = GM_CHILD_START_ICON_FIRST + entry;
    // An icon that already exists is skipped, so a repeated call adds just the missing ones.
    if (GmStartMenuEntryShown(entry) && GmStartMenuIconShown(entry) && !FrGetChild(view, int32_t(child)))
      GmStartMenuPlaceIcon(entry, view, child);
  }
}

// ---- Hide reasons ------------------------------------------------------------------------------

int GmViewIsChildShown(uint32_t id) {
  EDASSERTMSG(id <= kGmHudMaskLastId, "GmViewIsChildShown: child id above 133");
  // One set bit is enough to hide the child. It shows when the whole mask byte is 0.
  return GmViewGetState().hideMask[id] == 0 ? 1 : 0;
}

// Looks at a single reason and ignores the others, so a clear reason does not mean that the child
// is visible.
int GmViewHideReasonClear(uint32_t id, uint32_t reason) {
  EDASSERTMSG(id <= kGmHudMaskLastId, "GmViewHideReasonClear: child id above 133");
  EDASSERTMSG(reason <= kGmHudReasonLast, "GmViewHideReasonClear: reason above 3");
  return (GmViewGetState().hideMask[id] & (1u << reason)) == 0 ? 1 : 0;
}

// Sets or clears one hide reason and then shows or hides the frame by the whole mask. A nonzero
// third argument clears the reason, zero sets it. The mask is kept even without a view or frame,
// so that a frame created later starts in the right state.
void GmViewSetChildHidden(FrId view, uint32_t id, int shown, uint32_t reason) {
  EDASSERTMSG(id <= kGmHudMaskLastId, "GmViewSetChildHidden: child id above 133");
  EDASSERTMSG(reason <= kGmHudReasonLast, "GmViewSetChildHidden: reason above 3");
  uint8_t& byte = GmViewMutableState().hideMask[id];
  // With a mask of 0x05, clearing reason 2 leaves 0x01, so the child stays hidden for reason 0.
  // Clearing that one as well gives 0, and the child shows.
  byte = shown ? uint8_t(byte & ~(1u << reason)) : uint8_t(byte | (1u << reason));
  if (const FrId child = view ? FrGetChild(view, int32_t(id)) : 0) FrShow(child, GmViewIsChildShown(id));
}

// Kind 1 covers children 10 to 133 and stands for the whole HUD, kind 2 covers 11 to 131 and
// stands for the world map. Each has its own reason bit, so ending one does not bring back what
// the other still hides.
void GmViewSetHudHidden(FrId view, uint32_t kind, int shown) {
  EDASSERTMSG(kind == 1 || kind == 2, "GmViewSetHudHidden: kind other than 1 or 2");
  const uint32_t first = kind == 1 ? 10 : 11, last = kind == 1 ? 133 : 131;
  const uint32_t reason = kind == 1 ? GM_HIDE_WHOLE_HUD : GM_HIDE_WORLD_MAP;
  for (uint32_t id = first; id <= last; ++id) GmViewSetChildHidden(view, id, shown, reason);
  // The extra party frames have child 134, which is past the mask. They follow the party window's
  // state instead.
  if (GmViewObserving()) {
    const int partyShown = GmViewIsChildShown(GM_CHILD_PARTY);
    GmHudForEachPartyFrame(view, [&](FrId c) { FrShow(c, partyShown); });
  }
}

// ---- Placements ----------------------------------------------------------------------------------

void GmViewApplyHudPlacement(FrId view, const GmViewHudFrame& row) {
  // A row whose frame was not created is passed over, and its preference reason is left untouched.
  const FrId child = FrGetChild(view, int32_t(row.child));
  if (!child) return;
  PrWindowPlacement saved{};
  // Passes through two conversions: the saved form becomes a frame placement of the preferences
  // module, whose fields are then copied into the type that FrSetPlacement takes.
  PrGetWindow(row.pref, &saved);
  PrFramePlacement converted{};
  PrWindowToFrame(&saved, &converted);
  const FrPlacement placement{converted.flags, converted.left, converted.top, converted.right, converted.bottom};
  FrSetPlacement(child, &placement);
  // A row marked as always shown ignores the saved visible flag. Just the preference reason
  // changes, so a frame hidden by a cinematic or the map stays hidden.
  GmViewSetChildHidden(view, row.child, row.always ? 1 : int(saved.flags & PR_WINDOW_VISIBLE), GM_HIDE_PREFERENCE);
}

void GmViewApplyHudPlacements(FrId view) {
  uint32_t count = 0;
  const GmViewHudFrame* rows = GmViewHudFrames(&count);
  for (uint32_t i = 0; i < count; ++i) GmViewApplyHudPlacement(view, rows[i]);
}

// Looks for the preference in the current mode's table alone. While playing, a change of the
// observer's chat placement, number 5, matches no row and does nothing.
void GmViewOnWindowPrefChanged(FrId view, uint32_t pref) {
  uint32_t count = 0;
  const GmViewHudFrame* rows = GmViewHudFrames(&count);
  for (uint32_t i = 0; i < count; ++i)
    if (rows[i].pref == pref) return GmViewApplyHudPlacement(view, rows[i]);
}

// ---- World map overlay -----------------------------------------------------------------------------

void GmViewToggleWorldMap(FrId view) {
  const FrId overlay = FrGetChild(view, int32_t(GM_CHILD_WORLD_MAP));
  // An overlay that is fading out counts as closed, so toggling during that fade opens it again.
  // One that is fading in or shown is closed.
  GmViewShowWorldMap(view, !overlay || FrGetAppValue(overlay) == GM_WORLD_MAP_FADING_OUT);
}

// The overlay's app value holds its state: fading in, then shown once the timer fires, then fading
// out until the fade releases the frame. The HUD is hidden only in the shown state.
void GmViewShowWorldMap(FrId view, int open) {
  FrId overlay = FrGetChild(view, int32_t(GM_CHILD_WORLD_MAP));
  if (open) {
    // An overlay that is opening or open needs nothing. One that is fading out goes on below and
    // is used again.
    if (overlay && FrGetAppValue(overlay) != GM_WORLD_MAP_FADING_OUT) return;
    if (!overlay) {
      overlay = FrCreate(view, kGmHudWorldMapStyle, int32_t(GM_CHILD_WORLD_MAP), GmMapWorldProc,
                         MsCliGetWorldMapRow(), nullptr);
      if (!overlay) return;
      // The new frame starts transparent, so it is not seen at full strength before the fade
      // begins.
      FrSetOpacity(overlay, 0);
    }
    FrSetAppValue(overlay, GM_WORLD_MAP_FADING_IN);
    FrFadeTo(overlay, 0, 0, 1, kGmHudWorldMapFade);
    // The timer runs on the view and not on the overlay, and GmViewOnTimer completes the opening.
    FrSetTimer(view, kGmHudTimerWorldMap, kGmHudWorldMapFade);
    FrSendMsg(overlay, kGmHudOverlayMsgOpen, 1, 0);
    return;
  }
  if (!overlay) return;
  const uint32_t value = FrGetAppValue(overlay);
  // The opening is called off, so the timer that would hide the HUD must not fire any more.
  if (value == GM_WORLD_MAP_FADING_IN) FrKillTimer(view, kGmHudTimerWorldMap);
  // The HUD was hidden only if the opening had completed, so only then is it brought back. This
  // happens before the fade out, which leaves the HUD visible behind the fading map.
  if (value == GM_WORLD_MAP_SHOWN) {
    GmViewMutableState().flags &= ~GM_VIEW_WORLD_MAP_SHOWN;
    GmViewSetHudHidden(view, 2, 1);
  }
  FrSendMsg(overlay, kGmHudOverlayMsgOpen, 0, 0);
  FrSetAppValue(overlay, GM_WORLD_MAP_FADING_OUT);
  // The release flag makes the fade remove the overlay at its end, so nothing here destroys it.
  FrFadeTo(overlay, FR_FADE_RELEASE, 1, 0, kGmHudWorldMapFade);
}

void GmViewOnTimer(FrId view, uint32_t timer) {
  if (timer == kGmHudTimerWorldMap) {
    const FrId overlay = FrGetChild(view, int32_t(GM_CHILD_WORLD_MAP));
    // A timer that fires after the map was closed finds no overlay or another state, and the HUD
    // stays as it is.
    if (!overlay || FrGetAppValue(overlay) != GM_WORLD_MAP_FADING_IN) return;
    FrSetAppValue(overlay, GM_WORLD_MAP_SHOWN);
    GmViewMutableState().flags |= GM_VIEW_WORLD_MAP_SHOWN;
    // The last argument means shown, so 0 sets the world map reason on the HUD's children.
    GmViewSetHudHidden(view, 2, 0);
  } else if (timer == kGmHudTimerPopup) {
    // The first 1.5 seconds are over, and the popup now fades and is released at the end. It may
    // have gone already, hence the lookup.
    if (const FrId popup = FrGetChild(view, int32_t(GM_CHILD_ERROR_TEXT)))
      FrFadeTo(popup, FR_FADE_RELEASE, 1, 0, kGmHudPopupSeconds);
  }
}

// ---- Party window and observer party frames ------------------------------------------------------

void GmViewShowPartyWindow(FrId view, int show) {
  const FrId existing = FrGetChild(view, int32_t(GM_CHILD_PARTY));
  // Hiding destroys the window instead of setting a reason, so a later show creates it anew.
  if (!show) {
    if (existing) FrDestroy(existing);
    return;
  }
  // An observer belongs to no party, so the match's roster is asked instead of the player's own
  // party.
  const bool hasParty = GmViewObserving() ? GmHudMatchParties() != 0 : PyCliGetPlayerPartyId() != 0;
  if (!hasParty) return;
  if (existing) return FrBringToFront(existing);
  // A hide reason that is already set applies to the new window as well, as it does for the HUD's
  // children.
  const uint32_t style = kGmHudPartyStyle | (GmViewIsChildShown(GM_CHILD_PARTY) ? 0 : FR_STYLE_HIDDEN);
  const FrId party = FrCreate(view, style, int32_t(GM_CHILD_PARTY), PtPartyProc, 0, u"Party");
  if (!party) return;
  // If the mission selection is already open, the new party window is told so now, since it was
  // not there when that window appeared.
  if (FrGetChild(view, int32_t(kGmHudSelectMissionChild))) FrSendMsg(party, kGmHudPartyMsgSelectMission, 1, 0);
  FrApplyForm(view, u"GmView-Party");
  // Only the saved width: the form places it.
  PrWindowPlacement saved{};
  PrGetWindow(kGmHudPartyPref, &saved);
  // A saved left of 100 and right of 300 give a width of 200. With nothing saved both are 0, and
  // the form's width remains.
  if (saved.right > saved.left) FrSetWidth(party, saved.right - saved.left);
}

// An observer's toggle hides and shows by the own-rule reason and remembers the choice. For a
// player the window is created and destroyed, except in instance type 0, where an existing one is
// just brought to the front.
void GmViewTogglePartyWindow(FrId view) {
  const FrId party = FrGetChild(view, int32_t(GM_CHILD_PARTY));
  if (GmViewObserving()) {
    // This is the state to change to: a clear reason means the window is shown now, so the result
    // is 0.
    const int shown = GmViewHideReasonClear(GM_CHILD_PARTY, GM_HIDE_OWN_RULE) ? 0 : 1;
    GmViewSetChildHidden(view, GM_CHILD_PARTY, shown, GM_HIDE_OWN_RULE);
    PrSetBool(kGmHudPrefObserverParty, uint32_t(shown));
    bool anyFrame = false;
    GmHudForEachPartyFrame(view, [&](FrId c) {
      anyFrame = true;
      FrShow(c, shown);
    });
    // With neither the window nor an extra frame there is nothing to show, so the window is
    // created. Its reason was cleared above, otherwise it would be created hidden.
    if (shown && !anyFrame && !party) GmViewShowPartyWindow(view, 1);
    return;
  }
  if (MsCliGetInstanceType() != 0)
    GmViewShowPartyWindow(view, party ? 0 : 1);
  else if (party)
    FrBringToFront(party);
}

// Handles notices from the world map and the party frames. It returns 1 when the child is one of
// these, even if nothing was done, and 0 for other children.
int GmViewOnHudNotify(FrId view, const FrNotifyRec* rec) {
  const uint32_t id = uint32_t(rec->childId);
  if (id == GM_CHILD_WORLD_MAP) {
    if (rec->code == kGmHudNotifyClosed) GmViewShowWorldMap(view, 0);
    return 1;
  }
  if (id != GM_CHILD_PARTY && id != GM_CHILD_OBSERVER_PARTIES) return 0;
  // Splitting and the bookkeeping on closing apply to observers. A player's party window is
  // acknowledged and left alone.
  if (!GmViewObserving()) return 1;
  GmViewState& s = GmViewMutableState();
  if (rec->code == kGmHudNotifySplit) {
    // The party window counts as one frame when it is shown. With two parties and just the window
    // open, 1 is below 2 and a split is allowed, while the next one finds 2 and is refused.
    const uint32_t open = s.observerFrames + (GmHudPartyWindowShown(view) ? 1 : 0);
    if (open >= GmHudMatchParties()) return 1;
    ++s.observerFrames;
    const FrId frame =
        FrCreate(view, kGmHudPartyStyle, int32_t(GM_CHILD_OBSERVER_PARTIES), PtPartyProc, 0, nullptr);
    if (!frame) return 1;
    // For a split p1 points to a rectangle in the notifying frame, and the new frame gets the same
    // pointer. The position below is computed from it too.
    FrSendMsg(frame, kGmHudPartyMsgSplit, rec->p1, 0);
    Vec2 size{};
    // The new frame takes over the size and the minimum size of the frame it was split from.
    FrGetGeometry(rec->frameId, nullptr, &size, nullptr, nullptr);
    const Vec2 minimum = FrGetMinSize(rec->frameId);
    FrSetMinSize(frame, uint32_t(minimum.x), uint32_t(minimum.y));
    // Centred below the rectangle the notifier gave, in the view's coordinates.
    const auto* r = reinterpret_cast<const FrRect*>(rec->p1);
    const Vec2 low = FrMapPoint(rec->frameId, Vec2{r->x0, r->y0}, view);
    const Vec2 high = FrMapPoint(rec->frameId, Vec2{r->x1, r->y1}, view);
    // A rectangle from x 100 to 300 with its lower edge at y 500, and a frame of 160 by 200, give
    // x = (100 + 300 - 160) / 2 = 120 and y = 500 - 200 = 300.
    FrSetRect(frame, Vec2{(low.x + high.x - size.x) * 0.5f, low.y - size.y}, size);
    return 1;
  }
  if (rec->code == kGmHudNotifyClosed) {
    if (id == GM_CHILD_OBSERVER_PARTIES) {
      // The count is unsigned, so it is not taken below 0.
      if (s.observerFrames) --s.observerFrames;
    } else {
      // The party window is kept and hidden by its own rule, which lets the toggle show the same
      // frame again.
      GmViewSetChildHidden(view, GM_CHILD_PARTY, 0, GM_HIDE_OWN_RULE);
    }
    // Tested after the changes above, so closing the last visible frame also switches the saved
    // preference off.
    if (s.observerFrames == 0 && !GmHudPartyWindowShown(view)) PrSetBool(kGmHudPrefObserverParty, 0);
  }
  return 1;
}

// ---- Popups --------------------------------------------------------------------------------------------

void GmViewShowErrorText(FrId view, const wchar* text) {
  // A new error replaces the one on screen. The old timer has to go too, or it would start the
  // fade of the new text early.
  if (const FrId old = FrGetChild(view, int32_t(GM_CHILD_ERROR_TEXT))) {
    FrDestroy(old);
    FrKillTimer(view, kGmHudTimerPopup);
  }
  const FrId popup = FrCreate(view, kGmHudErrorStyle, int32_t(GM_CHILD_ERROR_TEXT), CtlTextProc,
                              reinterpret_cast<uintptr_t>(text), u"TxtError");
  if (!popup) return;
  FrSetLayer(popup, 1);
  FrSetTextStyle(popup, kGmHudErrorTextStyle);
  FrSendMsg(popup, 74, kGmHudErrorColour, 0);
  FrSendMsg(popup, 75, kGmHudErrorStyleFlags, 0);
  // Restarts the full waiting time for this text. GmViewOnTimer then fades the popup out.
  FrSetTimer(view, kGmHudTimerPopup, kGmHudPopupSeconds);
  wchar sound[FILE_NAME_CHARS];
  // The sound is known by its file id and has to be turned into a name, in a buffer of the size
  // that names need, before it can be played.
  FileIdToName(kGmHudErrorSound, sound);
  UiPlaySound(sound, 0);
  // The form is applied once the popup exists, so that it has a frame to place.
  FrApplyForm(view, u"GmView-Popup");
}

// Replaces an earlier redirect popup with a new one, so there is at most one. Unlike the error
// text it gets no timer and does not fade by itself.
void GmViewShowRedirect(FrId view) {
  if (const FrId old = FrGetChild(view, int32_t(GM_CHILD_REDIRECT))) FrDestroy(old);
  const FrId popup = FrCreate(view, 0, int32_t(GM_CHILD_REDIRECT), PtRedirectProc, 0, u"DlgRedirect");
  if (!popup) return;
  // It draws as a tip box around the redirect's text.
  FrAddHandler(popup, UiCtlTipProc, 0);
  // Layer 2 puts it above the error text, which is on layer 1.
  FrSetLayer(popup, 2);
  FrApplyForm(view, u"GmView-Popup");
}
