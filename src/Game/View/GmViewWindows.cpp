// The game view's window registry: every game window is a child of the view
// (child id kind + 18) described by one row of a fixed table, which says how
// it is built, whether its open state and placement are remembered, its
// title and the key shown beside it. Windows are opened, raised, re-created
// and closed here; what survives a map change is only the preferences.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "AgentView/AvApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Looks up a window's fixed row by its kind and builds, raises, replaces or destroys the frame
// that belongs to it. Template events, start-menu entries and child notifications lead to
// GmViewOpenWindow, which records the open state, creates the frame, lays it out and then applies
// the saved placement; GmViewSaveWindowPlacement is the way back into the preferences. No list of
// open windows is kept: the view is asked for the child each time. GmViewOnChildNotify sorts
// notifications by child id and hands those it does not know to GmViewOnHudNotify.
constexpr uint32_t kGmWinTitleNone = 100298;
constexpr uint32_t kGmWinActionNone = 298;
// Entry 0 is a real start-menu entry, so a row without one needs this marker rather than 0.
constexpr uint32_t kGmWinEntryNone = GM_START_MENU_ENTRY_NONE;
// Used as an upper limit, not only as a marker: a pref has to lie below 102 to be loaded or saved.
constexpr uint32_t kGmWinPrefNone = 102;
// Without these bits the saved width or height is thrown away and the form's default size is used;
// see GmViewApplyPlacement.
constexpr uint32_t kGmWinDlgKeepWidth = 0x8, kGmWinDlgKeepHeight = 0x10;
// The first bit makes GmViewOpenWindow record open and closed. The second lets GmViewReopenWindows
// bring back a window that has no start-menu entry.
constexpr uint32_t kGmWinStateKeepsOpen = 0x1, kGmWinStateReopensAlone = 0x2;
constexpr uint32_t kGmWinKindVendor = 54, kGmWinPrefVendor = 92, kGmWinPrefParty = 72;
constexpr uint32_t kGmWinKindTrade = 53;
constexpr uint32_t kGmWinKindNpc = 25, kGmWinKindVendorNpc = 55;
constexpr uint32_t kGmWinChatMsgClosedAll = 70;
// The template windows by template index 0 to 6: kind 46 + index.
constexpr uint32_t kGmWinTemplateFirst = 46, kGmWinTemplates = 7;
// These repeat row positions of the table below and have to move with it.
constexpr uint32_t kGmWinKindCodeSkill = 47, kGmWinKindCodeEquip = 46;
constexpr uint32_t kGmWinKindLoadEquip = 48, kGmWinKindLoadSkill = 49, kGmWinKindManage = 50;
constexpr uint32_t kGmWinKindSaveEquip = 51, kGmWinKindSaveSkill = 52;

// The position of a row is its window kind, and kind constants here and in GmViewMouse.cpp rely on
// it, so a row inserted in the middle shifts every later window to another child id. The last four
// values are title text, key action, start-menu entry and placement preference, each with its own
// marker for none.
const GmViewWindowDesc kGmViewWindowRows[GM_CHILD_WINDOW_KINDS] = {
    {AgentCommanderProc, u"AgentCommander0", 0x63, 0x20, 0x1, kGmWinTitleNone, 220, kGmWinEntryNone, 51},
    {AgentCommanderProc, u"AgentCommander1", 0x63, 0x20, 0x1, kGmWinTitleNone, 221, kGmWinEntryNone, 52},
    {AgentCommanderProc, u"AgentCommander2", 0x63, 0x20, 0x1, kGmWinTitleNone, 222, kGmWinEntryNone, 53},
    {AgentCommanderProc, u"AgentCommander3", 0x63, 0x20, 0x1, kGmWinTitleNone, 294, kGmWinEntryNone, 94},
    {AgentCommanderProc, u"AgentCommander4", 0x63, 0x20, 0x1, kGmWinTitleNone, 295, kGmWinEntryNone, 95},
    {AgentCommanderProc, u"AgentCommander5", 0x63, 0x20, 0x1, kGmWinTitleNone, 296, kGmWinEntryNone, 96},
    {AgentCommanderProc, u"AgentCommander6", 0x63, 0x20, 0x1, kGmWinTitleNone, 297, kGmWinEntryNone, 97},
    {AnnouncementProc, u"Announcement", 0x59, 0x20, 0x0, 823, kGmWinActionNone, kGmWinEntryNone, kGmWinPrefNone},
    {AttributesProc, u"Attributes", 0x59, 0x20, 0x1, 706, 138, 1, 54},
    {AutoTournProc, u"AutoTourn", 0x59, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone, 55},
    {DeckBuilderProc, u"DeckBuilder", 0x59, 0x20, 0x1, kGmWinTitleNone, 143, 2, 56},
    {DyeProc, u"Dye", 0x59, 0x20, 0x0, 56399, kGmWinActionNone, kGmWinEntryNone, 57},
    {FeatBoardProc, u"FeatBoard", 0x59, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone,
     kGmWinPrefNone},
    {FriendsProc, u"Friends", 0x59, 0x20, 0x1, 1343, 185, 4, 58},
    {GuildProc, u"Guild", 0x59, 0x20, 0x1, 1344, 186, 5, 59},
    {HairStyleProc, u"HairStyle", 0x41, 0x20, 0x0, 84433, kGmWinActionNone, kGmWinEntryNone, 60},
    {HelpGuideProc, u"HelpGuide", 0x59, 0x20, 0x1, 69097, 228, 6, 61},
    {InvProc, u"Inventory", 0x41, 0x20, 0x1, kGmWinTitleNone, 139, 7, 62},
    {InvAccountProc, u"InvAccount", 0x41, 0x20, 0x0, 795, kGmWinActionNone, kGmWinEntryNone, 63},
    {InvAggregateProc, u"InvAggregate", 0x59, 0x20, 0x1, 843, 184, 0, 64},
    {InvAuxiliaryProc, u"InvAuxiliary", 0x41, 0x0, 0x20, 802, kGmWinActionNone, kGmWinEntryNone, 65},
    {InvEquipSetProc, u"InvEquipSet", 0x41, 0x20, 0x0, 1161, kGmWinActionNone, kGmWinEntryNone, kGmWinPrefNone},
    {InvUpgradeProc, u"InvUpgrade", 0x41, 0x30, 0x0, 39909, kGmWinActionNone, kGmWinEntryNone, 91},
    {MapWindowProc, u"MapWindow", 0x59, 0x20, 0x1, kGmWinTitleNone, 182, 9, 66},
    {MercenaryRosterProc, u"MercenaryRoster", 0x41, 0x20, 0x0, 93655, kGmWinActionNone, kGmWinEntryNone,
     kGmWinPrefNone},
    {NPCInteractProc, u"NPCInteract", 0x1, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone,
     kGmWinPrefNone},
    {ObserveSelectProc, u"ObserveSelect", 0x59, 0x20, 0x1, 827, 194, 10, 68},
    {PtBattleGuideProc, u"PartyBattle", 0x59, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone, 71},
    {PartyMinionsProc, u"PartyMinions", 0x59, 0x20, 0x3, 88052, 253, kGmWinEntryNone, 93},
    {PartySearchProc, u"PartySearch", 0x59, 0x20, 0x1, 52266, 191, 14, 73},
    {PetCommanderProc, u"PetCommanderPlayer", 0x63, 0x20, 0x0, kGmWinTitleNone, 223, kGmWinEntryNone, 74},
    {PetCommanderProc, u"PetCommanderHero0", 0x63, 0x20, 0x0, kGmWinTitleNone, 224, kGmWinEntryNone, 75},
    {PetCommanderProc, u"PetCommanderHero1", 0x63, 0x20, 0x0, kGmWinTitleNone, 225, kGmWinEntryNone, 76},
    {PetCommanderProc, u"PetCommanderHero2", 0x63, 0x20, 0x0, kGmWinTitleNone, 226, kGmWinEntryNone, 77},
    {PetCommanderProc, u"PetCommanderHero3", 0x63, 0x20, 0x0, kGmWinTitleNone, 254, kGmWinEntryNone, 98},
    {PetCommanderProc, u"PetCommanderHero4", 0x63, 0x20, 0x0, kGmWinTitleNone, 255, kGmWinEntryNone, 99},
    {PetCommanderProc, u"PetCommanderHero5", 0x63, 0x20, 0x0, kGmWinTitleNone, 256, kGmWinEntryNone, 100},
    {PetCommanderProc, u"PetCommanderHero6", 0x63, 0x20, 0x0, kGmWinTitleNone, 257, kGmWinEntryNone, 101},
    {PvpItemCreateProc, u"PvpItemCreate", 0x59, 0x20, 0x0, 50515, 218, kGmWinEntryNone, 78},
    {QuestLogProc, u"Quest", 0x59, 0x20, 0x1, 1116, 142, 15, 79},
    {SalvageProc, u"Salvage", 0x41, 0x30, 0x0, 38526, kGmWinActionNone, kGmWinEntryNone, 80},
    {ScoreChartProc, u"ScoreChart", 0x59, 0x20, 0x1, 1151, 189, 16, 81},
    {SelectMissionProc, u"SelectMission", 0x59, 0x20, 0x0, 836, kGmWinActionNone, kGmWinEntryNone, 83},
    {DlgSkillCaptureProc, u"DlgSkillCapture", 0x59, 0x20, 0x0, 860, kGmWinActionNone, kGmWinEntryNone,
     kGmWinPrefNone},
    {DlgSkillPlaceProc, u"DlgSkillPlace", 0x1, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone,
     kGmWinPrefNone},
    {SkillTomeProc, u"SkillTome", 0x59, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone, 84},
    {TemplatesCodeProc, u"TempltCodeEquip", 0x41, 0x20, 0x0, 50525, 209, kGmWinEntryNone, kGmWinPrefNone},
    {TemplatesCodeProc, u"TempltCodeSkill", 0x41, 0x20, 0x0, 50526, 210, kGmWinEntryNone, kGmWinPrefNone},
    // Both load windows keep one placement: preference files written before
    // keep their meaning.
    {TemplatesLoadProc, u"TempltLoadEquip", 0x59, 0x20, 0x0, 50525, 209, kGmWinEntryNone, 85},
    {TemplatesLoadProc, u"TempltLoadSkill", 0x59, 0x20, 0x0, 50526, 210, kGmWinEntryNone, 85},
    {TemplatesManageProc, u"TempltManage", 0x59, 0x20, 0x0, 54203, 211, kGmWinEntryNone, 87},
    {TemplatesSaveProc, u"TempltSaveEquip", 0x59, 0x20, 0x0, 50530, 212, kGmWinEntryNone, 88},
    {TemplatesSaveProc, u"TempltSaveSkill", 0x59, 0x20, 0x0, 50531, 213, kGmWinEntryNone, 89},
    {DlgTradeProc, u"DlgTrade", 0x41, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone, 90},
    {VendorProc, u"Vendor", 0x59, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone, kGmWinPrefNone},
    {VnFrameProc, u"NPCInteract", 0x41, 0x20, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone,
     kGmWinPrefNone},
    {VoteProc, u"Vote", 0x0, 0x30, 0x0, kGmWinTitleNone, kGmWinActionNone, kGmWinEntryNone, kGmWinPrefNone},
};

// The one range check for kinds that come from callers; loops that stay below
// GM_CHILD_WINDOW_KINDS index the table directly.
const GmViewWindowDesc& GmWinRow(uint32_t kind) {
  EDASSERTMSG(kind < GM_CHILD_WINDOW_KINDS, "GmViewWindows: window kind above 56");
  return kGmViewWindowRows[kind];
}

int32_t GmWinChild(uint32_t kind) { return int32_t(GM_CHILD_WINDOW_FIRST + kind); }

// The title and the name of the first key bound to the row's action.
void GmWinSetTitles(FrId window, const GmViewWindowDesc& row) {
  // A row without a title text leaves the title alone, so the window can set its own.
  if (row.title < kGmWinTitleNone) FrSetTitle(window, TextFromId(row.title));
  if (row.action == kGmWinActionNone) return;
  uint32_t index = 0, key = 0;
  // With no key bound to the action, the title key is not touched.
  if (FrFindKeyMapping(row.action, &index, &key)) FrSetTitleKey(window, ConstGetKeyName(key));
}

}  // namespace

const GmViewWindowDesc& GmViewWindowRow(uint32_t kind) { return GmWinRow(kind); }

FrId GmViewFindWindow(FrId view, uint32_t kind) {
  // Called only for its range check; the row is not used.
  GmWinRow(kind);
  return view ? FrGetChild(view, GmWinChild(kind)) : 0;
}

// With open at 0 the frame is destroyed and the result is 0. Otherwise the result is the raised,
// rebuilt or new frame, or 0 if creation fails.
FrId GmViewOpenWindow(FrId view, uint32_t kind, int open, uintptr_t userData) {
  const GmViewWindowDesc& row = GmWinRow(kind);
  // Recorded before the frame is looked at, so closing a window that is not open still clears its
  // preference. A row with this state bit therefore needs a real pref.
  if (row.state & kGmWinStateKeepsOpen) PrSetWindowVisible(row.pref, open ? 1 : 0);
  FrId window = FrGetChild(view, GmWinChild(kind));
  if (!open) {
    if (window) FrDestroy(window);
    return 0;
  }
  if (window) {
    // User data is handed over only at creation, so an open window can be raised when there is
    // none but must be rebuilt to receive some.
    if (!userData) {
      FrBringToFront(window);
      return window;
    }
    FrDestroy(window);
  }
  window = FrCreate(view, row.style, GmWinChild(kind), row.proc, userData, row.name);
  if (!window) return 0;
  // The child may be hidden at the moment; the window is then created all the same and kept
  // invisible.
  if (!GmViewIsChildShown(uint32_t(GmWinChild(kind)))) FrShow(window, 0);
  FrAddHandler(window, UiCtlDlgProc, row.dialogFlags);
  GmWinSetTitles(window, row);
  // The form goes first and the saved placement after it, so the remembered position has the last
  // word.
  FrApplyForm(view, u"GmView-Dialog");
  if (row.pref < kGmWinPrefNone)
    GmViewApplyPlacement(window, row.dialogFlags & kGmWinDlgKeepWidth, row.dialogFlags & kGmWinDlgKeepHeight,
                         row.pref);
  return window;
}

FrId GmViewToggleWindow(FrId view, uint32_t kind) {
  // Passes no user data, so a toggle opens a window without any context.
  return GmViewOpenWindow(view, kind, GmViewFindWindow(view, kind) ? 0 : 1, 0);
}

// The two keep arguments are tested only for zero, so masked flag bits can be passed as they are.
// Dialog flags of 0x18 keep both saved dimensions; 0x08 keeps the width and resets the height.
void GmViewApplyPlacement(FrId window, uint32_t keepWidth, uint32_t keepHeight, uint32_t pref) {
  PrWindowPlacement saved{};
  PrGetWindow(pref, &saved);
  PrFramePlacement converted{};
  // Preferences store a placement in their own form, which is converted into frame terms here;
  // GmViewSaveWindowPlacement converts the other way.
  PrWindowToFrame(&saved, &converted);
  const FrPlacement placement{converted.flags, converted.left, converted.top, converted.right, converted.bottom};
  FrSetPlacement(window, &placement);
  // Zero is the form's default size.
  if (!keepWidth) FrSetWidth(window, 0);
  if (!keepHeight) FrSetHeight(window, 0);
}

int GmViewWindowKeepsOpen(uint32_t kind) { return (GmWinRow(kind).state & kGmWinStateKeepsOpen) ? 1 : 0; }
int GmViewWindowReopensAlone(uint32_t kind) { return (GmWinRow(kind).state & kGmWinStateReopensAlone) ? 1 : 0; }

// Reopens from the preferences without user data, so windows that need a context to show anything
// should not carry the state bits.
void GmViewReopenWindows(FrId view) {
  for (uint32_t kind = 0; kind < GM_CHILD_WINDOW_KINDS; ++kind) {
    const GmViewWindowDesc& row = kGmViewWindowRows[kind];
    if (!(row.state & kGmWinStateKeepsOpen)) continue;
    // State 1 without an entry is remembered but not reopened here; state 3 without an entry comes
    // back on its preference alone.
    if (row.entry == kGmWinEntryNone && !(row.state & kGmWinStateReopensAlone)) continue;
    if (!PrIsWindowVisible(row.pref)) continue;
    // A row with an entry also needs that entry to be usable now; if it is not, the preference is
    // left unchanged for a later call.
    if (row.entry == kGmWinEntryNone || GmStartMenuEntryUsable(row.entry)) GmViewOpenWindow(view, kind, 1, 0);
  }
}

// Key names are looked up only when titles are set, so an open window shows an old binding until
// this runs. Windows that are closed get theirs when they are opened.
void GmViewRefreshWindowTitles(FrId view) {
  for (uint32_t kind = 0; kind < GM_CHILD_WINDOW_KINDS; ++kind)
    if (const FrId window = FrGetChild(view, GmWinChild(kind))) GmWinSetTitles(window, kGmViewWindowRows[kind]);
}

void GmViewSaveWindowPlacement(FrId view, FrId window) {
  // Only direct children of the view have a placement to save here, because the child id is
  // meaningful only under its own parent.
  if (!view || !window || FrGetParent(window) != view) return;
  const int32_t child = FrGetChildId(window);
  uint32_t pref = kGmWinPrefNone;
  if (child >= int32_t(GM_CHILD_WINDOW_FIRST) && child <= int32_t(GM_CHILD_WINDOW_LAST)) {
    const uint32_t kind = uint32_t(child) - GM_CHILD_WINDOW_FIRST;
    // The vendor row has no pref, so GmViewOpenWindow does not place that window, yet its
    // placement is stored under 92.
    pref = kind == kGmWinKindVendor ? kGmWinPrefVendor : kGmViewWindowRows[kind].pref;
  } else if (child == int32_t(GM_CHILD_PARTY)) {
    // The party window is not in the table, so its pref is fixed here.
    pref = kGmWinPrefParty;
  }
  // Children without a pref, and those that are neither registry windows nor the party window,
  // stop here.
  if (pref >= kGmWinPrefNone) return;
  FrPlacement placement{};
  FrGetPlacement(window, &placement);
  const PrFramePlacement frame{placement.flags, placement.minX, placement.minY, placement.maxX, placement.maxY};
  PrWindowPlacement stored{};
  PrWindowFromFrame(&frame, pref, &stored);
  PrSetWindow(pref, &stored);
}

// The trade window is left open. The chat is told once after the loop, whether or not anything was
// open.
void GmViewCloseAllWindows(FrId view) {
  for (uint32_t kind = 0; kind < GM_CHILD_WINDOW_KINDS; ++kind)
    if (kind != kGmWinKindTrade)
      if (const FrId window = FrGetChild(view, GmWinChild(kind))) FrClose(window);
  if (const FrId chat = FrGetChild(view, int32_t(GM_CHILD_CHAT))) FrSendMsg(chat, kGmWinChatMsgClosedAll, 0, 0);
}

// Goes through GmViewOpenWindow with open at 0, which does nothing for a kind that is not there.
void GmViewCloseNpcWindows(FrId view) {
  GmViewOpenWindow(view, kGmWinKindNpc, 0, 0);
  GmViewOpenWindow(view, kGmWinKindVendorNpc, 0, 0);
}

// ---- Template windows ----------------------------------------------------------------------------

int GmViewOnTemplateEvent(FrId view, uint32_t message, uintptr_t p1) {
  switch (message) {
    case GameEvtGmTemplateQuery::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmTemplateQuery>(p1);
      // Indices 0 to 6 map to kinds 46 to 52, so index 4 is the template manager, 50. A higher
      // index leaves the open answer unwritten.
      if (rec->index >= kGmWinTemplates) {
        LogMsg(2, "GmViewWindows: template query of index %u ignored", rec->index);
        return 1;
      }
      *rec->open = GmViewFindWindow(view, kGmWinTemplateFirst + rec->index) ? 1 : 0;
      return 1;
    }
    case GameEvtGmTemplateClose::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmTemplateClose>(p1);
      // A window that closed on its own meanwhile: nothing to close.
      if (rec->index >= kGmWinTemplates || !GmViewFindWindow(view, kGmWinTemplateFirst + rec->index)) {
        LogMsg(2, "GmViewWindows: close of template window %u that is not open ignored", rec->index);
        return 1;
      }
      GmViewOpenWindow(view, kGmWinTemplateFirst + rec->index, 0, 0);
      return 1;
    }
    case GameEvtGmTemplateLoad::kNumber:
    case GameEvtGmTemplateSave::kNumber: {
      // Load and save share one record type; its kind is 0 for skills and 1 for equipment.
      const auto* rec = reinterpret_cast<const GameEvtGmTemplateOpenRec*>(p1);
      if (rec->kind > 1) {
        LogMsg(2, "GmViewWindows: template window of kind %u ignored", rec->kind);
        return 1;
      }
      const bool load = message == GameEvtGmTemplateLoad::kNumber;
      // Loading is refused in instance type 1, while saving remains possible; the event still
      // counts as handled.
      if (load && MsCliGetInstanceType() == 1) return 1;
      const uint32_t kind = load ? (rec->kind ? kGmWinKindLoadEquip : kGmWinKindLoadSkill)
                                 : (rec->kind ? kGmWinKindSaveEquip : kGmWinKindSaveSkill);
      // A window that is already open stays as it is, neither raised nor rebuilt. Otherwise the
      // event record goes along as creation data.
      if (!GmViewFindWindow(view, kind)) GmViewOpenWindow(view, kind, 1, p1);
      return 1;
    }
    case GameEvtGmTemplateManage::kNumber:
      // The sender has to make sure that the manager is closed; the query event above answers that
      // with index 4.
      EDASSERTMSG(!GmViewFindWindow(view, kGmWinKindManage), "GmViewWindows: the template manager is open");
      GmViewOpenWindow(view, kGmWinKindManage, 1, p1);
      return 1;
    case GameEvtGmTemplateCode::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmTemplateCode>(p1);
      if (rec->kind > 1) {
        LogMsg(2, "GmViewWindows: template code window of kind %u ignored", rec->kind);
        return 1;
      }
      const uint32_t kind = rec->kind ? kGmWinKindCodeEquip : kGmWinKindCodeSkill;
      // Closing first means that the code window is rebuilt with the data of this request instead
      // of being raised with the old.
      GmViewOpenWindow(view, kind, 0, 0);
      GmViewOpenWindow(view, kind, 1, p1);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- Start menu and child notifications ----------------------------------------------------------

void GmViewSendToChild(FrId view, uint32_t child, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  // A message to a child that does not exist is dropped without notice, so callers need not check
  // first.
  if (const FrId c = FrGetChild(view, int32_t(child))) FrSendMsg(c, msg, p1, p2);
}

// Only asks the question. The answer arrives at GmViewOnChildNotify, where code 11 sends the
// travel event.
void GmViewAskLeaveObserving(FrId view) {
  constexpr uint32_t kStyle = 0x254000, kText = 830, kYes = 25, kNo = 26, kYesMsg = 78, kNoMsg = 76;
  UiCtlOpenMsgDialog(view, int32_t(GM_CHILD_LEAVE_OBSERVING), kStyle, UiCtlMsgDlgProc, TextFromId(kText),
                     {{kYesMsg, kYes}, {kNoMsg, kNo}});
}

void GmViewActivateStartMenuEntry(FrId view, uint32_t entry) {
  // Checked before anything else, since menu and icons may still show an entry that cannot be used
  // at present.
  if (!GmStartMenuEntryUsable(entry)) return;
  // The windows the entries toggle; 57 where the entry does something else.
  static constexpr uint8_t kGmWinEntryKinds[GM_CHILD_START_ICON_ENTRIES] = {19, 8,  10, 57, 13, 14, 16, 17, 57,
                                                                            23, 26, 57, 57, 57, 29, 39, 41};
  switch (entry) {
    case 3:
      return GameEvtSend<GameEvtUiAskQuit>();
    case 8:
      return GmViewToggleWorldMap(view);
    case 11:
      return GmViewAskLeaveObserving(view);
    case 12:
      return GameEvtSend<GameEvtUiOpenOptions>();
    case 13:
      return GmViewTogglePartyWindow(view);
    default:
      // Entry numbers can come straight from a notification, so the limit protects the array.
      if (entry < GM_CHILD_START_ICON_ENTRIES) GmViewToggleWindow(view, kGmWinEntryKinds[entry]);
      return;
  }
}

namespace {

constexpr uint32_t kGmWinNotifyClose = 1;
constexpr uint32_t kGmWinKindInventory = 17, kGmWinKindAggregate = 19, kGmWinKindEquipSet = 21;
constexpr uint32_t kGmWinKindPvpItem = 38, kGmWinKindMap = 23, kGmWinKindSelectMission = 42;
constexpr uint32_t kGmWinKindDeckBuilder = 10, kGmWinKindPartyBattle = 27;
constexpr uint32_t kGmWinKindCharacter = 219, kGmWinStanceNoTrade = 3;

// The current target is another player's character that may trade.
bool GmWinTargetIsOtherPlayer() {
  // No target gives 0 and ends the test before any agent call. The own agent, agents without a
  // player number and those of allegiance 3 are ruled out as well.
  const uint32_t target = AvGetTarget();
  return target && AvGetAgentKind(target) == kGmWinKindCharacter && ChCliGetPlayerNumberOfAgent(target) &&
         target != ChCliGetPlayerAgentId() && AvGetCharAllegiance(target) != kGmWinStanceNoTrade;
}

// A window's own notification, by its kind.
void GmWinNotifyWindow(FrId view, uint32_t kind, const FrNotifyRec* rec) {
  // Code 1 means close for every kind and is handled before the pairs below. Closing through
  // GmViewOpenWindow also clears the remembered open state.
  if (rec->code == kGmWinNotifyClose) {
    GmViewOpenWindow(view, kind, 0, 0);
    return;
  }
  // Kind and code are folded into one number: inventory, 17, with code 7 gives 1707. This stays
  // unambiguous only while codes are below 100, as 17 with 107 would read as kind 18, code 7.
  switch (kind * 100 + rec->code) {
    case kGmWinKindInventory * 100 + 7:
      GmViewOpenWindow(view, kGmWinKindAggregate, 0, 0);
      return;
    case kGmWinKindInventory * 100 + 8:
      // The asker passes the address of a 32-bit word and gets 1 or 0 in it; with no address
      // nothing is answered.
      if (rec->p1) *reinterpret_cast<uint32_t*>(rec->p1) = GmViewFindWindow(view, kGmWinKindAggregate) ? 1 : 0;
      return;
    case kGmWinKindInventory * 100 + 9:
      GmViewToggleWindow(view, kGmWinKindEquipSet);
      return;
    case kGmWinKindInventory * 100 + 10:
      // Needs both the player flag and instance type 0; otherwise the notification is swallowed.
      if (ChCliPlayerHasFlag11() && MsCliGetInstanceType() == 0) GmViewToggleWindow(view, kGmWinKindPvpItem);
      return;
    case kGmWinKindAggregate * 100 + 2:
    case kGmWinKindAggregate * 100 + 3:
      // Code 2 becomes message 70 and code 3 becomes 71; neither arrives if the inventory is
      // closed.
      return GmViewSendToChild(view, GM_CHILD_WINDOW_FIRST + kGmWinKindInventory, rec->code == 2 ? 70 : 71);
    case kGmWinKindMap * 100 + 6:
      return GmViewSendToChild(view, GM_CHILD_COMPASS, 71, rec->p1);
    case kGmWinKindSelectMission * 100 + 3:
      return GmViewSendToChild(view, GM_CHILD_PARTY, 73);
    case kGmWinKindSelectMission * 100 + 6:
      return GmViewSendToChild(view, GM_CHILD_PARTY, 71, rec->p1, rec->p2);
    case kGmWinKindTrade * 100 + 3:
      GmViewSetChildHidden(view, GM_CHILD_BTN_TRADE, GmWinTargetIsOtherPlayer() ? 1 : 0, GM_HIDE_OWN_RULE);
      return;
    case kGmWinKindTrade * 100 + 6:
      // Starts the 60 seconds in which GmViewDropItem asks before it drops a single item.
      GmViewMutableState().lastTradePromptMs = TimeGetMs();
      return;
    case kGmWinKindTrade * 100 + 7:
      // Opening the inventory may apply the dialog form, so the trade form has to follow it to
      // decide the final layout.
      GmViewOpenWindow(view, kGmWinKindInventory, 1, 0);
      FrApplyForm(view, u"GmView-Trade");
      GmViewSetChildHidden(view, GM_CHILD_BTN_TRADE, 0, GM_HIDE_OWN_RULE);
      return;
    default:
      return;
  }
}

// A start-menu shortcut icon's notification.
void GmWinNotifyIcon(FrId view, uint32_t entry, const FrNotifyRec* rec) {
  // The menu functions need the child id as well as the entry; it is the inverse of the
  // subtraction in GmViewOnChildNotify.
  const uint32_t child = GM_CHILD_START_ICON_FIRST + entry;
  switch (rec->code) {
    case 6:
      return GmViewActivateStartMenuEntry(view, entry);
    case 9:
      // The icon's frame goes first, then the start menu is told to forget it.
      FrDestroy(rec->frameId);
      return GmStartMenuRemoveIcon(entry, view, child);
    case 11: {
      // Copied before the frame is destroyed, so nothing behind p1 is needed afterwards. Without a
      // point the icon lands at 0, 0.
      const Vec2 point = rec->p1 ? *reinterpret_cast<const Vec2*>(rec->p1) : Vec2{0, 0};
      FrDestroy(rec->frameId);
      return GmStartMenuDropIcon(entry, view, child, point);
    }
    default:
      return;
  }
}

}  // namespace

// Tests the two id ranges first and then single ids. Window ids start at 18, so child 71 is turned
// into kind 53, the trade window.
void GmViewOnChildNotify(FrId view, const FrNotifyRec* rec) {
  if (!rec) return;
  const int32_t child = rec->childId;
  if (child >= int32_t(GM_CHILD_WINDOW_FIRST) && child <= int32_t(GM_CHILD_WINDOW_LAST))
    return GmWinNotifyWindow(view, uint32_t(child) - GM_CHILD_WINDOW_FIRST, rec);
  if (child >= int32_t(GM_CHILD_START_ICON_FIRST) && child <= int32_t(GM_CHILD_START_ICON_LAST))
    return GmWinNotifyIcon(view, uint32_t(child) - GM_CHILD_START_ICON_FIRST, rec);
  const uint32_t code = rec->code;
  switch (uint32_t(child)) {
    case GM_CHILD_MESSAGE_BOX:
      if (code != 6 || !PyCliTestFlag6()) return;
      // Opens the party battle window only with the second flag; the mission status message below
      // is sent either way, provided the frames exist.
      if (PyCliTestFlag7()) GmViewOpenWindow(view, kGmWinKindPartyBattle, 1, 0);
      if (const FrId status = FrGetChild(view, int32_t(GM_CHILD_MISSION_STATUS)))
        if (const FrId first = FrGetRelative(status, 1, 0)) FrSendMsg(first, 70, 1, 0);
      return;
    case GM_CHILD_LEVEL_PROGRESS:
      if (code == 6) GmViewOpenWindow(view, kGmWinKindDeckBuilder, 1, 0);
      return;
    case GM_CHILD_LEAVE_OBSERVING:
      if (code == 11) GameEvtSend<GameEvtUiTravelPending>();
      return;
    case GM_CHILD_PARTY:
    case GM_CHILD_OBSERVER_PARTIES:
      if (code == 8) {
        // Only the party window chooses a mission; the observer frames have none to choose.
        if (uint32_t(child) == GM_CHILD_PARTY) GmViewOpenWindow(view, kGmWinKindSelectMission, 1, rec->p1);
        return;
      }
      GmViewOnHudNotify(view, rec);
      return;
    case GM_CHILD_DROP_CONFIRM:
    case GM_CHILD_GOLD_AMOUNT:
    case GM_CHILD_ITEM_AMOUNT:
    case GM_CHILD_MOVE_AMOUNT:
      // The result can be ignored, because the four ids listed here are exactly those that
      // GmViewOnDropNotify handles.
      GmViewOnDropNotify(view, rec);
      return;
    case GM_CHILD_NOTIFY_TEXT:
      if (code == 11) EvtQuit();
      return;
    case GM_CHILD_SALVAGE_CONFIRM:
      // The two salvage dialogs differ only in what code 11 sends, 128 here and 127 for the
      // second; code 9 sends 126 from both.
      if (code == 11) ItCliSendMsg128();
      if (code == 9) ItCliSendMsg126();
      return;
    case GM_CHILD_SALVAGE_CONFIRM2:
      if (code == 11) ItCliSendMsg127();
      if (code == 9) ItCliSendMsg126();
      return;
    case GM_CHILD_START_MENU_BAR:
      // For code 9 p1 points to a drop record with entry and point; for code 10 it is the entry
      // number itself.
      if (code == 9 && rec->p1) {
        const auto* drop = reinterpret_cast<const GmViewStartMenuDrop*>(rec->p1);
        if (drop->entry < GM_CHILD_START_ICON_ENTRIES)
          GmStartMenuDropIcon(drop->entry, view, GM_CHILD_START_ICON_FIRST + drop->entry, drop->point);
      }
      if (code == 10) GmViewActivateStartMenuEntry(view, uint32_t(rec->p1));
      return;
    case GM_CHILD_BTN_TRADE:
      if (code == 6) {
        // The target is read when the button is pressed, so the request goes to whoever is
        // selected at that moment.
        GameEvtGmTradeRequestRec trade{AvGetTarget()};
        GameEvtSend<GameEvtGmTradeRequest>(&trade);
      }
      return;
    default:
      // Children without a case of their own belong to the HUD handler, so a new dialog needs a
      // case above to be handled here.
      GmViewOnHudNotify(view, rec);
      return;
  }
}
