// The game events of items and of the HUD pieces the view makes on request:
// salvage and upgrades with their remembered values, the first pickup, bag
// preferences and the icon store; the camera's buff effects and the screen
// flash; the credits, the book, the skill tome, the score summary, the
// district selector, whispers, the deck builder offer, a refused battle and
// the animation monitor.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiIconApi.h"

namespace {
// One message number for several children: the credits take a chapter with it, the book, the score
// summary and the district selector a record.
constexpr uint32_t kGmItMessageRecord = 70;
// Window kinds.
constexpr uint32_t kGmItKindDeckBuilder = 10, kGmItKindInventory = 17, kGmItKindUpgrade = 22,
                   kGmItKindSalvage = 40, kGmItKindSkillTome = 45;
// Salvage: the kits and items that ask first, and what they answer.
constexpr uint32_t kGmItDefSalvageSpecial = 1498;
// The special mask is compared as a whole, so both 0x1000 and 0x100 must be set. Of the other
// three masks any one bit is enough.
constexpr uint32_t kGmItFlagsSpecial = 0x1100, kGmItFlagsKept = 0x4110000, kGmItFlagsRare = 0x800000,
                   kGmItFlagsUpgraded = 0x420000;
constexpr uint32_t kGmItKitExpert = 3;
constexpr uint32_t kGmItTextNotSalvageable = 2516, kGmItTextAskExpert = 31618, kGmItTextAskRare = 44178;
constexpr uint32_t kGmItChannelError = 7;
constexpr uint32_t kGmItDialogStyle = 0x254030;
// Each button pairs the message it sends with the id of its text.
constexpr uint32_t kGmItMsgYes = 78, kGmItMsgNo = 76, kGmItTextYes = 25, kGmItTextNo = 26;
// First pickup.
constexpr uint32_t kGmItPrefFirstPickup = 48, kGmItInventoryMsgShow = 72;
constexpr uint32_t kGmItKindByteGold = 6, kGmItKindByteQuest = 20;
// Screen pieces.
constexpr uint32_t kGmItFlashStyle = 128;
constexpr int32_t kGmItFlashLayer = 1;
// The flash starts at this opacity and fades to 0 in this many seconds.
constexpr float kGmItFlashOpacity = 0.5f, kGmItFlashSeconds = 0.25f;
constexpr uint32_t kGmItFlashFade = FR_FADE_RELEASE | FR_FADE_FROM_START;
constexpr uint32_t kGmItCreditsStyle = 128, kGmItCreditsWindowStyle = 0x1020, kGmItCreditsDialogFlags = 89;
constexpr int32_t kGmItCreditsLayer = -4;
constexpr uint32_t kGmItCreditsSize = 300, kGmItCreditsChapter = 5;
constexpr float kGmItCreditsX = 362, kGmItCreditsY = 234;
constexpr uint32_t kGmItBookStyle = 32, kGmItScoreStyle = 256;
constexpr int32_t kGmItScoreLayer = 3;
constexpr uint32_t kGmItChatMsgWhisper = 75;
constexpr uint32_t kGmItMapNoDeck = 0x40000, kGmItMapDeckless = 212, kGmItDeckCounter = 9, kGmItDeckWord = 9,
                   kGmItDeckWordValue = 2;
constexpr uint32_t kGmItRefusedKind = 8, kGmItRefusedWide = 80;

// What the salvage window is opened with: the item, the request's three
// values and the salvage pair.
struct GmItSalvageRec {
  uint32_t item, values[3], pair[2];
};
struct GmItSkillTomeRec {
  uint32_t item, a, b;
};
// The three current values are read when the event arrives; the district alone comes from the
// event.
struct GmItDistrictRec {
  uint32_t map;
  int32_t territory, missionBlock, district;
};

// Names and modifiers are read only of items whose details have arrived.
bool GmItComplete(uint32_t item) { return ItCliItemExists(item) && (ItCliGetItemState(item) & IT_STATE_COMPLETE); }

// Asks a yes/no question about an item. If its details have not arrived, the name is left empty in
// the text, but the question is still asked. The child id tells the two salvage questions apart.
void GmItAsk(FrId view, uint32_t child, uint32_t text, uint32_t item) {
  const wchar* name = GmItComplete(item) ? ItCliGetItemName(item, 0, 0) : nullptr;
  UiCtlOpenMsgDialog(view, int32_t(child), kGmItDialogStyle, UiCtlMsgDlgProc,
                     TextFormatId(text, 10, name ? name : TextFromId(TextIdEmpty), 0),
                     {{kGmItMsgYes, kGmItTextYes}, {kGmItMsgNo, kGmItTextNo}});
}

// Decides in a fixed order: refuse the item, handle the expert kit, salvage a plain item at once,
// ask about a rare one, and open the salvage window for the rest. The first case that fits ends
// it, so moving a test changes which question is asked.
void GmItSalvage(FrId view, const GameEvtItemListRec* rec) {
  const uint32_t item = rec->b;
  // The item must be known before its data is read through the pointer below.
  if (!ItCliItemExists(item)) return LOG_AT(2, "GmView: salvage of unknown item %u ignored", item);
  const ItCliItemData* data = ItCliGetItemData(item);
  const GmViewState& state = GmViewGetState();
  // The kit comes from the pair GameEvtItemSalvagePair stored, so that event has to arrive before
  // the salvage request.
  const uint32_t kit = state.salvagePair[1];
  const uint32_t flags = data->flags;
  const bool special =
      ItCliGetItemDefId(item) == kGmItDefSalvageSpecial || (flags & kGmItFlagsSpecial) == kGmItFlagsSpecial;
  // A special item is refused with a chat error and message 126 unless one of the kept bits is
  // set. One that has such a bit goes on and can still reach the window.
  if (special && !(flags & kGmItFlagsKept)) {
    CommCliPostText(kGmItChannelError, TextFromId(kGmItTextNotSalvageable));
    ItCliSendMsg126();
    return;
  }
  // This comes before the rare test: a rare item with flags 0x800000 and an expert kit sends
  // message 128 without the rare question. A kit whose details have not arrived is treated as any
  // other kit.
  if (GmItComplete(kit) && ItCliGetItemMod606(kit) == kGmItKitExpert) {
    if (!(flags & kGmItFlagsUpgraded)) ItCliSendMsg128();
    else GmItAsk(view, GM_CHILD_SALVAGE_CONFIRM, kGmItTextAskExpert, item);
    return;
  }
  // None of the bits that need care is set, so message 128 goes out without a question.
  if (!special && !(flags & (kGmItFlagsKept | kGmItFlagsRare | kGmItFlagsUpgraded))) {
    ItCliSendMsg128();
    return;
  }
  // Rare wins over upgraded: flags 0x820000 ask the question, while 0x20000 alone opens the
  // salvage window.
  if (flags & kGmItFlagsRare) return GmItAsk(view, GM_CHILD_SALVAGE_CONFIRM2, kGmItTextAskRare, item);
  // A local record, good only until this function returns; the window has to take its values while
  // it opens.
  GmItSalvageRec open{item, {rec->v0, rec->v1, rec->v2}, {state.salvagePair[0], state.salvagePair[1]}};
  GmViewOpenWindow(view, kGmItKindSalvage, 1, reinterpret_cast<uintptr_t>(&open));
}

// Opens the inventory once, for the first item that counts. The preference is true while this is
// still to come. Gold and quest kinds return without clearing it, so a later item can still set it
// off.
void GmItFirstPickup(FrId view, uint32_t item) {
  if (!PrGetBool(kGmItPrefFirstPickup) || MsCliGetWorldMapRow() != 1 || !ItCliItemExists(item)) return;
  const uint32_t kind = ItCliGetItemKindByte(item);
  if (kind == kGmItKindByteGold || kind == kGmItKindByteQuest) return;
  if (const FrId inventory = GmViewOpenWindow(view, kGmItKindInventory, 1, 0))
    FrSendMsg(inventory, kGmItInventoryMsgShow, 0, 0);
  // Cleared even when the window could not be opened, so there is no second try.
  PrSetBool(kGmItPrefFirstPickup, 0);
}

// A second hit during a flash reuses the child and starts the fade again at 0.5. The record
// reaches the overlay only when the child is created.
void GmItFlash(FrId view, uintptr_t record) {
  FrId flash = FrGetChild(view, int32_t(GM_CHILD_SCREEN_FLASH));
  if (!flash) {
    flash = FrCreate(view, kGmItFlashStyle, int32_t(GM_CHILD_SCREEN_FLASH), GmOverlayProc, record, nullptr);
    if (!flash) return;
    FrSetLayer(flash, kGmItFlashLayer);
  }
  FrFadeTo(flash, kGmItFlashFade, kGmItFlashOpacity, 0.0f, kGmItFlashSeconds);
}

// While these credits are shown another request is ignored, even one for a different chapter.
void GmItCredits(FrId view, uint32_t chapter) {
  if (FrGetChild(view, int32_t(GM_CHILD_CREDITS_CHAPTER))) return;
  const FrId credits = FrCreate(view, kGmItCreditsStyle, int32_t(GM_CHILD_CREDITS_CHAPTER), CreditsProc, 0, nullptr);
  if (!credits) return;
  FrSetLayer(credits, kGmItCreditsLayer);
  FrSendMsg(credits, kGmItMessageRecord, chapter, 0);
}

// The framed window for credits on request has its own child id, so it can stand beside the
// chapter credits. It shows a fixed chapter in a 300 by 300 window, which is also its minimum
// size.
void GmItCreditsWindow(FrId view) {
  if (FrGetChild(view, int32_t(GM_CHILD_CREDITS))) return;
  const FrId credits =
      FrCreate(view, kGmItCreditsWindowStyle, int32_t(GM_CHILD_CREDITS), CreditsProc, 0, nullptr);
  if (!credits) return;
  FrAddHandler(credits, UiCtlDlgProc, kGmItCreditsDialogFlags);
  FrSetMinSize(credits, kGmItCreditsSize, kGmItCreditsSize);
  FrSetRect(credits, Vec2{kGmItCreditsX, kGmItCreditsY}, Vec2{float(kGmItCreditsSize), float(kGmItCreditsSize)});
  FrSendMsg(credits, kGmItMessageRecord, kGmItCreditsChapter, 0);
}

// There is one book: an open one is kept and gets the new record, a missing one is made first. The
// record is sent in both cases, after the NPC windows have been closed.
void GmItBook(FrId view, uintptr_t record) {
  GmViewCloseNpcWindows(view);
  FrId book = FrGetChild(view, int32_t(GM_CHILD_BOOK));
  if (!book) {
    book = FrCreate(view, kGmItBookStyle, int32_t(GM_CHILD_BOOK), BkBookProc, 0, u"Book");
    if (!book) return;
    FrApplyForm(view, u"GmView");
  }
  FrSendMsg(book, kGmItMessageRecord, record, 0);
}

// The window call with 0 comes before the test of the item, so for an unknown item it is the only
// thing that happens. For a known one the second call, with 1, passes the new record.
void GmItSkillTome(FrId view, const GameEvtItemTripleRec* rec) {
  GmViewOpenWindow(view, kGmItKindSkillTome, 0, 0);
  if (!ItCliItemExists(rec->a)) return;
  GmItSkillTomeRec open{rec->a, rec->b, rec->c};
  if (const FrId tome = GmViewOpenWindow(view, kGmItKindSkillTome, 1, reinterpret_cast<uintptr_t>(&open)))
    if (GmItComplete(rec->a))
      if (const wchar* name = ItCliGetItemName(rec->a, 0, 0)) FrSetTitle(tome, name);
}

// An open summary gets the record as a message; a new one gets it as its creation argument and
// needs no message.
void GmItScoreSummary(FrId view, uintptr_t record) {
  if (const FrId summary = FrGetChild(view, int32_t(GM_CHILD_SCORE_SUMMARY))) {
    FrSendMsg(summary, kGmItMessageRecord, record, 0);
    return;
  }
  if (const FrId summary =
          FrCreate(view, kGmItScoreStyle, int32_t(GM_CHILD_SCORE_SUMMARY), ScoreSummaryProc, record, nullptr))
    FrSetLayer(summary, kGmItScoreLayer);
}

void GmItAnimReport(FrId view, uint32_t message, uintptr_t record) {
  if (FrGetChild(view, int32_t(GM_CHILD_ANIM_MONITOR))) return;  // it hears the later reports itself
  const FrId monitor = FrCreate(view, 0, int32_t(GM_CHILD_ANIM_MONITOR), GmAnimMonitorProc, 0, u"AnimMonitor");
  if (!monitor) return;
  FrApplyForm(view, u"GmView");
  // The monitor was created by this report and so missed it; it is passed on under its own message
  // number.
  FrSendMsg(monitor, message, record, 0);
}
}  // namespace

void GmViewSetBagPref(const GameEvtInvBagAttachedRec* rec) {
  // Bags without a preference of their own give GM_VN_BAG_PREF_NONE and change nothing.
  const uint32_t pref = VnBagPrefId(rec->bagIndex);
  if (pref != GM_VN_BAG_PREF_NONE) PrSetBool(pref, 1);
}

int GmViewOnItemEvent(FrId view, uint32_t message, uintptr_t p1) {
  GmViewState& state = GmViewMutableState();
  switch (message) {
    // Kept for the later salvage request, which takes its kit and the window's pair from here.
    case GameEvtItemSalvagePair::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtItemSalvagePair>(p1);
      state.salvagePair[0] = rec->item;
      state.salvagePair[1] = rec->kit;
      return 1;
    }
    case GameEvtItemMsg359::kNumber: GmItSalvage(view, GameEvtRecordOf<GameEvtItemMsg359>(p1)); return 1;
    case GameEvtItemMsg362::kNumber:
    case GameEvtItemMsg363::kNumber: ItCliSendMsg127(); return 1;
    // First of three steps that fill the upgrade record: this query sets slots 0, 1 and 3, message
    // 366 sets slot 2, and message 365 opens the window. A query with a = 5, b = 7, c = 9 and then
    // a 366 with b = 8 gives {7, 5, 8, 9}.
    case GameEvtItemUpgradeQuery::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtItemUpgradeQuery>(p1);
      // Kept in the order the upgrade window is opened with: {b, a, d, c}.
      state.upgradeRecord[0] = rec->b;
      state.upgradeRecord[1] = rec->a;
      state.upgradeRecord[3] = rec->c;
      if (ItCliItemExists(rec->b))
        if (const uint32_t container = ItCliGetItemContainer(rec->b)) ItCliSendMsg134(container, rec->b);
      return 1;
    }
    case GameEvtItemMsg366::kNumber:
      state.upgradeRecord[2] = GameEvtRecordOf<GameEvtItemMsg366>(p1)->b;
      // Slots 1 and 3 must be in place from the query; in the example message 133 goes out with 5
      // and 9. With slot 3 at 0 nothing is sent.
      if (state.upgradeRecord[3]) ItCliSendMsg133(state.upgradeRecord[1], state.upgradeRecord[3]);
      return 1;
    case GameEvtItemMsg365::kNumber:
      // Points into the view state, not at a local, so the values stay in place after the call.
      GmViewOpenWindow(view, kGmItKindUpgrade, 1, reinterpret_cast<uintptr_t>(state.upgradeRecord));
      return 1;
    case GameEvtAvItemPickedUp::kNumber: GmItFirstPickup(view, GameEvtValueOf<GameEvtAvItemPickedUp>(p1)); return 1;
    case GameEvtInvBagAttached::kNumber: GmViewSetBagPref(GameEvtRecordOf<GameEvtInvBagAttached>(p1)); return 1;
    case GameEvtInvItemLeft::kNumber:
      // Item id 0 is skipped here and in the next two icon cases.
      if (const uint32_t item = GameEvtRecordOf<GameEvtInvItemLeft>(p1)->itemId) UiIconForgetItem(item);
      return 1;
    case GameEvtItemFreedByServer::kNumber:
      if (const uint32_t item = GameEvtValueOf<GameEvtItemFreedByServer>(p1)) UiIconForgetItem(item);
      return 1;
    case GameEvtItemChanged::kNumber:
    case GameEvtItemFilesReady::kNumber:
      if (p1) UiIconItemChanged(uint32_t(p1));
      return 1;
    case GameEvtCharBuffOn::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharBuffOn>(p1);
      // Only the player's own buffs affect the camera. The test for a nonzero agent keeps agent 0
      // from matching while the player's agent id is itself 0.
      if (rec->buff && rec->agent && rec->agent == ChCliGetPlayerAgentId())
        GmCamAddEffect(GmCamEffectRec{rec->buff->skillId, rec->buff->value, rec->buff->buffId});
      return 1;
    }
    // No agent test here: the value from the event is passed on, whoever lost the buff.
    case GameEvtCharBuffOff::kNumber: GmCamRemoveEffect(GameEvtValueOf<GameEvtCharBuffOff>(p1)); return 1;
    case GameEvtAvDamageFlash::kNumber: GmItFlash(view, p1); return 1;
    case GameEvtMissionMsg401::kNumber: GmItCredits(view, GameEvtValueOf<GameEvtMissionMsg401>(p1)); return 1;
    case GameEvtGmShowCredits::kNumber: GmItCreditsWindow(view); return 1;
    case GameEvtItemMsg314::kNumber: GmItBook(view, p1); return 1;
    case GameEvtItemMsg344::kNumber: GmItSkillTome(view, GameEvtRecordOf<GameEvtItemMsg344>(p1)); return 1;
    case GameEvtCharScoreNotice::kNumber: GmItScoreSummary(view, p1); return 1;
    case GameEvtMissionDistrict::kNumber: {
      // Lives only during the send below, so the district selector must take the values while it
      // handles the message.
      GmItDistrictRec rec{MsCliGetMapId(), GcGetCurrentTerritory(), MsCliGetMissionBlock(),
                          GameEvtRecordOf<GameEvtMissionDistrict>(p1)->district};
      GmViewSendToChild(view, GM_CHILD_DISTRICT, kGmItMessageRecord, reinterpret_cast<uintptr_t>(&rec));
      return 1;
    }
    case GameEvtGmWhisper::kNumber:
      GmViewSendToChild(view, GM_CHILD_CHAT, kGmItChatMsgWhisper, p1);
      return 1;
    case GameEvtCharCounterChanged::kNumber:
      // All four conditions must hold: the map lacks the no-deck flag, it is not map 212, the
      // changed counter is number 9, and character word 9 equals 2.
      if (!(MsCliGetMapFlags() & kGmItMapNoDeck) && MsCliGetMapId() != kGmItMapDeckless &&
          GameEvtValueOf<GameEvtCharCounterChanged>(p1) == kGmItDeckCounter &&
          ChCliGetCharWord(kGmItDeckWord) == kGmItDeckWordValue)
        GmViewOpenWindow(view, kGmItKindDeckBuilder, 1, 0);
      return 1;
    case GameEvtPartyBattleRefused::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyBattleRefused>(p1);
      // Other kinds of refusal are used up here without a message box.
      if (!PyCliTestFlag7() || rec->kind != kGmItRefusedKind) return 1;
      // A later refusal replaces the box still shown: two boxes under one
      // child id would leave the older one unreachable.
      if (const FrId old = FrGetChild(view, int32_t(GM_CHILD_MESSAGE_BOX))) FrDestroy(old);
      UiMessageBoxCreate(view, GM_CHILD_MESSAGE_BOX, rec->text, 0, rec->code == kGmItRefusedWide);
      return 1;
    }
    case GameEvtGmAnimReport::kNumber: GmItAnimReport(view, message, p1); return 1;
    case GameEvtGmTradeRequest::kNumber: GmViewOnTradeRequest(view, GameEvtRecordOf<GameEvtGmTradeRequest>(p1)); return 1;
    default:
      return 0;
  }
}
