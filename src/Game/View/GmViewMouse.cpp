// Mouse input over the world: the camera's buttons and wheel, the click that
// selects an agent or walks to the ground, the selection and interaction
// rules behind the select events, and what dragged things do when dropped
// onto the world.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/View/GmViewInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <cmath>

namespace {

// Turns mouse and drag messages into camera requests, walk orders, target changes, interactions
// and item drops. A left click that picks an agent is sent out as a select event, which
// GmViewOnMouseEvent answers with GmViewSelect and then GmViewInteract; a pick that finds none
// becomes a walk order. Drags run in two steps: GmViewDropQuery writes an answer through the drag
// record and GmViewDrop reads it back. Where a drop needs a question, a dialog opens and its
// answer reaches GmViewOnDropNotify later, which tests the item again.
constexpr uint32_t kGmMouseKindCharacter = 219;
constexpr uint32_t kGmMouseKindDropTaker = 512;
// The camera-follow click needs all three low bits: 0x7 passes, while 0x5 takes the ordinary path,
// where bit 0x1 is read as the select modifier.
constexpr uint32_t kGmMouseKeyFlagsAll = 0x7, kGmMouseKeyModifier = 0x1;
constexpr uint32_t kGmMouseCamHeld = 5;
constexpr int32_t kGmMouseWheelStep = 120;
constexpr uint32_t kGmMouseMapNoGroundMove = 467;
constexpr uint32_t kGmMouseNoGroundFlags = GM_VIEW_SELECT_ONLY | GM_VIEW_NO_GROUND_MOVE;
// Window kinds are row numbers of the table in GmViewWindows.cpp, so these must change with it:
// rows 25 and 55 are the two named NPCInteract.
constexpr uint32_t kGmMouseNpcKinds[] = {25, 55};
constexpr uint32_t kGmMouseStateDead = 0x10;
constexpr uint32_t kGmMouseGadgetTakesDrops = 0x4;
// Core action kinds.
constexpr uint32_t kGmMouseCoreDefault = 0, kGmMouseCoreAttack = 1, kGmMouseCoreKeep = 4, kGmMouseCorePing = 6;
constexpr uint32_t kGmMouseCoreLastAttackable = 5;
// The quick-interaction hint: on maps of these kinds, unless the mission flag says otherwise.
constexpr uint32_t kGmMouseMissionWordKind = 2, kGmMouseMissionWordFlags = 4;
constexpr uint32_t kGmMouseHintKindA = 7, kGmMouseHintKindB = 11, kGmMouseHintMissionFlag = 0x40000;
constexpr float kGmMouseHintClicks = 5.0f;
constexpr uint32_t kGmMouseHintFirst = 0x10000000, kGmMouseHintText = 2243, kGmMouseHintMs = 15000,
                   kGmMouseHintKind = 18;
constexpr uint32_t kGmMousePingDead = 0, kGmMousePingAgent = 10;
// Drag kinds and drop answers.
constexpr uint32_t kGmDragCompass = 0, kGmDragGold = 3, kGmDragBagItem = 5, kGmDragEquipped = 6, kGmDragSeven = 7,
                   kGmDragSkill = 8, kGmDragNine = 9, kGmDragTen = 10, kGmDragOffer = 15;
// Values written through the drag record's answer. GmViewDrop insists on kGmDropTake before it
// handles gold or an item; 0 is a refusal.
constexpr int32_t kGmDropTake = 5, kGmDropOffer = 15, kGmDropCompass = 1;
constexpr uint32_t kGmDragSkillOutsideBar = 8;
constexpr uint32_t kGmMouseItemNoDrop = 0x100;
constexpr uint32_t kGmMouseCompassDrop = 70;
// The drop dialogs.
constexpr uint32_t kGmMouseTradeKind = 53, kGmMouseTradeBusyMsg = 71;
constexpr uint32_t kGmMouseTradeWaitMs = 60000;
constexpr uint32_t kGmMouseTextTradeBusy = 1111, kGmMouseTextAfterTrade = 1112;
constexpr uint32_t kGmMouseTextYes = 25, kGmMouseTextNo = 26, kGmMouseMsgYes = 78, kGmMouseMsgNo = 76;
constexpr uint32_t kGmMouseConfirmStyle = 0x94000, kGmMouseItemAmountStyle = 48;
constexpr uint32_t kGmMouseTextGoldOk = 808, kGmMouseTextGoldPrompt = 809;
constexpr uint32_t kGmMouseTextItemOk = 806, kGmMouseTextItemPrompt = 807;
constexpr uint32_t kGmMouseTextMoveOk = 32942, kGmMouseTextMovePrompt = 32945;
constexpr uint32_t kGmMouseNotifyAmount = 6, kGmMouseNotifyConfirm = 11;
constexpr uint32_t kGmMouseInstanceExplorable = 1;

// Button presses and the wheel stop here. Releases and motion do not ask, so a camera hold that
// began before the world map opened can still end.
bool GmMouseIgnored() {
  return (GmViewGetState().flags & GM_VIEW_WORLD_MAP_SHOWN) || GmViewCalls().cinematicActive();
}

// An agent the view can select: one with a character view.
bool GmMouseHasView(uint32_t agent) { return agent && AvViewedAgentFlag(agent); }

void GmMouseCloseNpcWindows(FrId view) {
  for (uint32_t kind : kGmMouseNpcKinds)
    if (const FrId window = FrGetChild(view, int32_t(GmViewChildId(GM_CHILD_WINDOW_FIRST, kind)))) FrDestroy(window);
}

// A dialog of the view in place of one already there, with the dialog frame pushed.
FrId GmMouseOpenDialog(FrId view, uint32_t child, uint32_t style, FrProc proc, const void* record) {
  // One child id holds one dialog, so an earlier one goes first, and its unanswered question goes
  // with it.
  if (const FrId open = FrGetChild(view, int32_t(child))) FrDestroy(open);
  // The record is a local of the caller at each use here, so proc must take what it needs while
  // FrCreate runs; the pointer is dead once the caller returns.
  const FrId dialog = FrCreate(view, style, int32_t(child), proc, reinterpret_cast<uintptr_t>(record), nullptr);
  if (dialog) FrAddHandler(dialog, UiCtlDlgProc, 0);
  return dialog;
}

// Gold and items are dropped only onto an explorable map and outside cinematics.
bool GmMouseCanDropHere() {
  return MsCliGetInstanceType() == kGmMouseInstanceExplorable && !GmViewCalls().cinematicActive();
}

// Called at once from GmViewDropItem and later from dialog answers, by which time the map may have
// changed, so the instance type is tested again. The cinematic test is made only in the drag
// query.
void GmMouseDropItemNow(uint32_t item, uint32_t amount) {
  if (MsCliGetInstanceType() == kGmMouseInstanceExplorable) ChCliSendMsg50(item, amount);
}

// Counts interactions of the default kind on maps where players tend to click
// rather than walk, and suggests the other way after a burst of them.
void GmMouseCountClick() {
  const ConstMissionRec* mission = GmViewMissionOf(MsCliGetMapId());
  // A map without a mission record counts nothing, nor does one whose mission flag is set.
  if (!mission || (mission->words[kGmMouseMissionWordFlags] & kGmMouseHintMissionFlag)) return;
  const uint32_t kind = mission->words[kGmMouseMissionWordKind];
  if (kind != kGmMouseHintKindA && kind != kGmMouseHintKindB) return;
  GmViewState& s = GmViewMutableState();
  s.clickCounter += 1.0f;
  // The fifth counted click brings the counter from 4 to 5 and passes; the first four return here.
  if (s.clickCounter < kGmMouseHintClicks) return;
  s.clickCounter = 0.0f;
  // The counter is already back at 0, so with the hint hidden by preference it takes five more
  // clicks to get here again.
  if (!GmViewHideReasonClear(GM_CHILD_HINT, GM_HIDE_PREFERENCE)) return;
  GameEvtCharNotice122Rec hint{kGmMouseHintFirst, TextFromId(kGmMouseHintText), 0, kGmMouseHintMs, kGmMouseHintKind};
  GameEvtSend<GameEvtCharNotice122>(&hint);
}

// Bag and equipped item drags carry the item number in the pointer value itself, cut here to 32
// bits. Skill drags carry a real address, for which this word means nothing.
uint32_t GmMouseDragWord(const void* payload) { return uint32_t(reinterpret_cast<uintptr_t>(payload)); }

// Where the item of the open move dialog goes, should the dialog not say.
uint32_t s_gmMouseMoveBag = 0, s_gmMouseMoveSlot = 0;

}  // namespace

// ---- Buttons, motion and the wheel ---------------------------------------------------------

uint32_t GmViewOnMouse(FrId view, uint32_t message, uintptr_t p1, uintptr_t) {
  // The result is 0 for handled and unhandled messages alike, so it tells the caller nothing about
  // which branch ran.
  if (!p1) return 0;
  // The same pointer is viewed as both record types and the message number decides which one is
  // real, so a new case must pass on the matching one.
  const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
  const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
  switch (message) {
    case FR_MSG_MOUSE_DOWN:
      GmViewMouseDown(view, mouse);
      break;
    case FR_MSG_MOUSE_UP:
      GmViewMouseUp(view, mouse);
      break;
    case FR_MSG_MOUSE_MOVE:
      GmViewMouseMove(view, mouse);
      break;
    case FR_MSG_MOUSE_CAPTURED_MOVE:
      GmViewMouseDrag(view, mouse);
      break;
    case FR_MSG_MOUSE_WHEEL:
      GmViewMouseWheel(view, mouse);
      break;
    case FR_MSG_DRAG_OVER:
      GmViewDropQuery(view, drag);
      break;
    case FR_MSG_DROP:
      GmViewDrop(view, drag);
      break;
    default:
      break;
  }
  return 0;
}

void GmViewMouseDown(FrId view, const FrMouseMsgRec* rec) {
  if (GmMouseIgnored()) return;
  const int observing = GmViewObserving();
  // The mask already includes the button that has just gone down, which is why a lone left press
  // arrives as exactly FrMaskLeft.
  const uint32_t held = rec->held;
  // Either of the two turning buttons looks around, unless the other one already does.
  if (rec->value == FrButtonRight && !(held & FrMaskMiddle)) {
    GmCamSetRequest(kGmMouseCamHeld, 1);
    FrCaptureMouse(FrButtonRight);
  } else if (rec->value == FrButtonMiddle && !(held & FrMaskRight)) {
    GmCamSetRequest(kGmMouseCamHeld, 1);
    FrCaptureMouse(FrButtonMiddle);
  } else if (rec->value == FrButtonLeft) {
    // With the right button down, the mask is left plus right, so the press goes to
    // GmWalkLeftPress and nothing is picked.
    if (held == FrMaskLeft) {
      GmViewClickPick(view, Vec2{rec->x, rec->y}, rec->modifiers);
    } else if (!observing) {
      // With another button held, the left one walks by the mouse.
      GmMouseCloseNpcWindows(view);
      GmWalkLeftPress();
    }
  }
  // Runs after every branch, so the walk code also hears of presses that matched none, such as the
  // right button while the middle one is held.
  if (!observing) GmWalkMouseButtons(held, 1);
}

void GmViewMouseUp(FrId, const FrMouseMsgRec* rec) {
  const int observing = GmViewObserving();
  if (rec->value == FrButtonLeft) {
    // Sent for each left release, including one whose press went to picking, so GmWalkLeftRelease
    // has to cope with no GmWalkLeftPress before it.
    if (!observing) GmWalkLeftRelease();
  } else if (rec->value == FrButtonRight || rec->value == FrButtonMiddle) {
    GmCamSetRequest(kGmMouseCamHeld, 0);
  }
  if (!observing) GmWalkMouseButtons(rec->held, 0);
}

void GmViewMouseMove(FrId, const FrMouseMsgRec* rec) {
  const Vec2 point{rec->x, rec->y};
  // The final 0 ends the drop picking that an offer drag switched on in GmViewDropQuery.
  GmViewTrackCursor(point, rec->inside, 0);
  if (!GmViewObserving()) GmWalkMouseMove(point);
}

void GmViewMouseDrag(FrId, const FrMouseMsgRec* rec) { GmCamMouseDrag(rec->held, rec->x, rec->y); }

void GmViewMouseWheel(FrId, const FrMouseMsgRec* rec) {
  if (GmMouseIgnored()) return;
  // The unsigned value is reinterpreted as signed, so both directions work, and the division cuts
  // toward zero: 240 gives 2 steps, -120 gives -1, and 60 gives 0.
  GmCamZoomSteps(int32_t(rec->value) / kGmMouseWheelStep);
}

// Writes the cursor fields of the shared view state. The over and drop-picking flags are set or
// cleared on each call, so they mirror the latest caller.
void GmViewTrackCursor(Vec2 point, uint32_t over, uint32_t dropPicking) {
  GmViewState& s = GmViewMutableState();
  if (point.x != s.cursorPoint.x || point.y != s.cursorPoint.y) {
    s.cursorPoint = point;
    // Raised only when the point differs from the stored one and not lowered in this function, so
    // a repeat of the same point keeps an earlier mark.
    s.flags |= GM_VIEW_CURSOR_MOVED;
  }
  s.flags = over ? (s.flags | GM_VIEW_CURSOR_OVER_VIEW) : (s.flags & ~GM_VIEW_CURSOR_OVER_VIEW);
  s.flags = dropPicking ? (s.flags | GM_VIEW_DROP_PICKING) : (s.flags & ~GM_VIEW_DROP_PICKING);
}

// ---- Picking and selection -----------------------------------------------------------------

void GmViewClickPick(FrId view, Vec2 point, uint32_t keyFlags) {
  // A NaN or infinite coordinate ends the click before any window is closed or the focus is
  // dropped.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  GmMouseCloseNpcWindows(view);
  FrSetFocus(0);
  const GmViewWorld& w = GmViewCalls();
  const int observing = GmViewObserving();
  // This branch returns even when the pick finds nothing, so with all three bits down and the
  // mission flag set a click neither selects nor walks.
  if ((keyFlags & kGmMouseKeyFlagsAll) == kGmMouseKeyFlagsAll && MsCliTestMissionFlag2()) {
    const uint32_t character = w.avPickAgentAt(kGmMouseKindCharacter, point.x, point.y);
    if (GmMouseHasView(character)) GmCamSetFollowed(character);
    return;
  }
  const uint32_t agent = w.avPickAgentAt(observing ? GM_VIEW_FILTER_PICK_OBSERVING : GM_VIEW_FILTER_PICK, point.x, point.y);
  if (GmMouseHasView(agent)) {
    // The click only reports its agent; the target changes when the event is handled, so clicks
    // and other senders of the event share one set of rules.
    GameEvtGmSelectAgentRec select{GM_SELECT_CLICK | ((keyFlags & kGmMouseKeyModifier) ? GM_SELECT_MODIFIER : 0u),
                                   agent};
    GameEvtSend<GameEvtGmSelectAgent>(&select);
    return;
  }
  // Reached only when no agent with a view lies under the point. While observing, under either
  // view flag or on that one map, the click has then done nothing beyond closing windows and
  // dropping the focus.
  if (observing || (GmViewGetState().flags & kGmMouseNoGroundFlags) || MsCliGetMapId() == kGmMouseMapNoGroundMove)
    return;
  GmCamNoteMoveOrder();
  GmWalkClickGround(point);
}

void GmViewSelect(uint32_t agent, uint32_t player) {
  // Callers may know only one of the two. A select by player number can come with agent 0: then
  // the target stays as it is, but the player test below still runs.
  if (!player && agent) player = AvGetCharPlayerNumber(agent);
  if (GmMouseHasView(agent)) AvTargetSet(agent);
  // In a select-only view the target above changes, but the character client is not told.
  if (GmViewGetState().flags & GM_VIEW_SELECT_ONLY) return;
  if (GmIsOwnOrPartyAgent(player))
    ChCliSendMsg74(player);
  else if (GmIsOwnOrPartyAgentId(agent))
    ChCliSendMsg72(agent);
}

// Tries a core action first and falls back to a party ping. An own dead character, the own agent
// as target, a target-only view and the ping kind all skip the action; a plain click stops before
// the ping.
void GmViewInteract(FrId, uint32_t agent, uint32_t attack, uint32_t flags) {
  // The select event never passes "select only" on; other callers must not either.
  EDASSERTMSG(!(flags & GM_SELECT_ONLY), "GmViewInteract: a selection without interaction");
  // A click with the modifier does not count as one from here on: it skips the stance rule and the
  // once-only target rule, and it may end in a ping. The camera is still told of it, as that test
  // reads the raw flag.
  const bool click = (flags & GM_SELECT_CLICK) && !(flags & GM_SELECT_MODIFIER);
  if (!GmMouseHasView(agent) || GmViewObserving()) return;
  const GmViewWorld& w = GmViewCalls();
  const uint32_t viewFlags = GmViewGetState().flags;
  const bool targetOnly = (viewFlags & GM_VIEW_SELECT_ONLY) || (click && (viewFlags & GM_VIEW_CLICK_TARGETS_ONCE));
  const uint32_t own = ChCliGetPlayerAgentId();
  if (!targetOnly && GmMouseHasView(own) && !(AvGetCharState(own) & kGmMouseStateDead) && own != agent) {
    if (click && w.agentKind(agent) == kGmMouseKindCharacter) {
      // A click on a character of these stances only selects it.
      const uint32_t stance = w.charStance(agent);
      if (stance == 1 || stance == 2 || stance == 4 || stance == 5) return;
    }
    uint32_t kind = GmCoreActionKind(agent);
    // An attack request turns kinds 0, 2, 3 and 5 into 1. Kind 4 is kept, 1 is an attack already,
    // and 6 lies above the limit, so a ping remains a ping.
    if (attack && kind <= kGmMouseCoreLastAttackable && kind != kGmMouseCoreAttack && kind != kGmMouseCoreKeep)
      kind = kGmMouseCoreAttack;
    if (kind != kGmMouseCorePing) {
      if (kind == kGmMouseCoreDefault) GmMouseCountClick();
      if (flags & GM_SELECT_CLICK) GmCamNoteMoveOrder();
      GmCoreActionPerform(kind, agent, click ? 1 : 0);
      return;
    }
  }
  if (click) return;
  // A key interaction with the announce key held tells the party about the agent.
  if (!GmAnnounceKeyHeld()) return;
  // A dead agent is announced with ping 0, any other with 10.
  ChCliSendHudPing((AvGetCharState(agent) & kGmMouseStateDead) ? kGmMousePingDead : kGmMousePingAgent, agent);
}

// ---- Drops ---------------------------------------------------------------------------------

void GmViewDropQuery(FrId, const FrDragMsgRec* rec) {
  // Answers through a pointer. Some cases return without writing, which leaves whatever the sender
  // put there, so 0 and no answer are different results.
  auto* answer = reinterpret_cast<int32_t*>(rec->answer);
  if (!answer) return;
  const uint32_t object = GmMouseDragWord(rec->payload);
  switch (rec->kind) {
    case kGmDragCompass:
      *answer = kGmDropCompass;
      return;
    case kGmDragGold:
      *answer = GmMouseCanDropHere() ? kGmDropTake : 0;
      return;
    case kGmDragBagItem: {
      // Existence is checked before the data is fetched; a vanished item leaves data null and is
      // refused with 0.
      const ItCliItemData* data = ItCliItemExists(object) ? ItCliGetItemData(object) : nullptr;
      *answer = GmMouseCanDropHere() && data && !(data->flags & kGmMouseItemNoDrop) ? kGmDropTake : 0;
      return;
    }
    case kGmDragEquipped: {
      // Both start at 0, so an item that no longer exists keeps place at 0 and is refused like one
      // without a place.
      uint32_t place = 0, second = 0;
      if (ItCliItemExists(object)) ItCliGetItemEquipPlace(object, &place, &second);
      *answer = GmMouseCanDropHere() && place != 0 && second == 0 ? kGmDropTake : 0;
      return;
    }
    case kGmDragSeven:
      *answer = kGmDropTake;
      return;
    case kGmDragSkill: {
      // A skill dragged off a skill bar is discarded by dropping it onto the world.
      const auto* skill = static_cast<const uint32_t*>(rec->payload);
      // The third word of the payload is compared with 8, so a payload that is not null must hold
      // at least three words. A null payload passes this test and is decided by the instance type
      // alone.
      if ((skill && skill[2] == kGmDragSkillOutsideBar) || MsCliGetInstanceType() != 0) return;
      *answer = kGmDropTake;
      return;
    }
    case kGmDragNine:
    case kGmDragTen:
      *answer = int32_t(rec->kind);
      return;
    case kGmDragOffer: {
      // Marks the view as drop picking at this point; the next plain motion resets it.
      GmViewTrackCursor(Vec2{rec->x, rec->y}, 1, 1);
      const uint32_t agent = GmViewCalls().avPickAgentAt(
          GmViewObserving() ? GM_VIEW_FILTER_DROP_OBSERVING : GM_VIEW_FILTER_DROP, rec->x, rec->y);
      const GmViewWorld& w = GmViewCalls();
      // No agent, or an agent of kind 0, leaves the answer untouched, while an agent of the wrong
      // kind gets an explicit 0.
      if (!agent || !w.agentKind(agent)) return;
      *answer = w.agentKind(agent) == kGmMouseKindDropTaker && (AvGetGadgetType(agent) & kGmMouseGadgetTakesDrops)
                    ? kGmDropOffer
                    : 0;
      return;
    }
    default:
      return;
  }
}

void GmViewDrop(FrId view, const FrDragMsgRec* rec) {
  const auto* answer = reinterpret_cast<const int32_t*>(rec->answer);
  // This is what the query left in the record; without an answer pointer it counts as 0, so gold
  // and items stay put.
  const int32_t given = answer ? *answer : 0;
  switch (rec->kind) {
    case kGmDragCompass:
      if (const FrId compass = FrGetChild(view, int32_t(GM_CHILD_COMPASS)))
        FrSendMsg(compass, kGmMouseCompassDrop, reinterpret_cast<uintptr_t>(rec), 0);
      return;
    case kGmDragGold: {
      if (given != kGmDropTake) return;
      // Too little to ask how much: 1 goes at once, none drops nothing.
      const uint32_t gold = ItCliHasPlayerInventory() ? ItCliGetCarriedGold() : 0;
      if (gold < 2) {
        if (gold == 1) ChCliSendMsg53(1);
        return;
      }
      const GmGoldSplitRec split{TextFromId(kGmMouseTextGoldPrompt), TextFromId(kGmMouseTextGoldOk)};
      GmMouseOpenDialog(view, GM_CHILD_GOLD_AMOUNT, 0, GmGoldSplitProc, &split);
      return;
    }
    case kGmDragBagItem:
    case kGmDragEquipped:
      if (given == kGmDropTake) GmViewDropItem(view, GmMouseDragWord(rec->payload));
      return;
    default:
      // Offering a dragged object to an agent has no request of the character client yet.
      return;
  }
}

void GmViewDropItem(FrId view, uint32_t item) {
  if (!ItCliItemExists(item)) {
    LOG_AT(2, "GmViewDropItem: item %u is gone", item);
    return;
  }
  // A stack returns here with its amount dialog open, so the trade question below concerns single
  // items.
  if (ItCliGetItemQuantity(item) > 1) {
    const GmItemSplitRec split{item, TextFromId(kGmMouseTextItemOk), TextFromId(kGmMouseTextItemPrompt)};
    GmMouseOpenDialog(view, GM_CHILD_ITEM_AMOUNT, kGmMouseItemAmountStyle, GmItemSplitProc, &split);
    return;
  }
  uint32_t text = kGmMouseTextTradeBusy;
  // The trade window fills this in during FrSendMsg; with no such window it stays 0.
  uint32_t busy = 0;
  if (const FrId trade = FrGetChild(view, int32_t(GmViewChildId(GM_CHILD_WINDOW_FIRST, kGmMouseTradeKind))))
    FrSendMsg(trade, kGmMouseTradeBusyMsg, reinterpret_cast<uintptr_t>(&busy), 0);
  if (!busy) {
    // The stamp is set when the trade window notifies code 6. With a stamp of 100000, a drop at
    // 130000 asks first, and one at 160000 goes through at once.
    if (TimeGetMs() - GmViewGetState().lastTradePromptMs >= kGmMouseTradeWaitMs) return GmMouseDropItemNow(item, 1);
    text = kGmMouseTextAfterTrade;
  }
  const wchar* name = ItCliGetItemName(item, 0, 0);
  const wchar* message = TextFormatId(text, 10, name ? name : TextFromId(TextIdEmpty), 0);
  const FrId dialog =
      UiCtlOpenMsgDialog(view, int32_t(GM_CHILD_DROP_CONFIRM), kGmMouseConfirmStyle, UiCtlMsgDlgProc, message,
                         {{kGmMouseMsgYes, kGmMouseTextYes}, {kGmMouseMsgNo, kGmMouseTextNo}});
  // The dialog remembers the item, since its answer names only the dialog; GmViewOnDropNotify
  // reads it back.
  if (dialog) FrSetAppValue(dialog, item);
}

// Returns 1 for the four drop dialogs, even when the code is ignored or the answer is empty, and 0
// for children that are not its own.
int GmViewOnDropNotify(FrId, const FrNotifyRec* rec) {
  const FrId dialog = rec->frameId;
  switch (uint32_t(rec->childId)) {
    case GM_CHILD_DROP_CONFIRM:
      if (rec->code != kGmMouseNotifyConfirm) return 1;
      if (ItCliItemExists(FrGetAppValue(dialog))) GmMouseDropItemNow(FrGetAppValue(dialog), 1);
      return 1;
    case GM_CHILD_GOLD_AMOUNT:
      // Here p1 is the amount itself, whereas the item dialogs below pass a pointer to a record.
      if (rec->code == kGmMouseNotifyAmount && rec->p1) ChCliSendMsg53(uint32_t(rec->p1));
      return 1;
    case GM_CHILD_ITEM_AMOUNT: {
      const auto* answer = reinterpret_cast<const GmItemSplitAnswer*>(rec->p1);
      if (rec->code != kGmMouseNotifyAmount || !answer) return 1;
      // The dialog may have been open for a while, so the item has to exist still; an amount of 0
      // drops nothing.
      if (answer->amount && ItCliItemExists(answer->item)) GmMouseDropItemNow(answer->item, answer->amount);
      return 1;
    }
    case GM_CHILD_MOVE_AMOUNT: {
      const auto* answer = reinterpret_cast<const GmItemSplitAnswer*>(rec->p1);
      if (rec->code != kGmMouseNotifyAmount || !answer) return 1;
      if (!answer->amount || !ItCliItemExists(answer->item)) return 1;
      // The remembered place is only a fallback: the dialog overwrites it if it answers the
      // message.
      uint32_t destination[2] = {s_gmMouseMoveBag, s_gmMouseMoveSlot};
      FrSendMsg(dialog, GM_ITEM_SPLIT_MSG_GET_VALUES, reinterpret_cast<uintptr_t>(destination), 0);
      GmItemMove(answer->item, answer->amount, destination[0], destination[1]);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- Item events from windows --------------------------------------------------------------

int GmViewOnMouseEvent(FrId view, uint32_t message, uintptr_t p1) {
  // Returns 1 for an event it owns, even when the record is rejected, and 0 for the rest.
  switch (message) {
    case GameEvtGmSelectAgent::kNumber:
    case GameEvtGmSelectChar::kNumber: {
      uint32_t flags = 0, agent = 0, player = 0;
      if (message == GameEvtGmSelectAgent::kNumber) {
        const auto* rec = GameEvtRecordOf<GameEvtGmSelectAgent>(p1);
        flags = rec->flags, agent = rec->agent;
      } else {
        const auto* rec = GameEvtRecordOf<GameEvtGmSelectChar>(p1);
        flags = rec->flags, player = rec->player, agent = ChCliGetPlayerAgent(player);
      }
      // The target is set before the interaction, and the select-only flag is filtered out
      // afterwards because GmViewInteract asserts that it is absent.
      GmViewSelect(agent, player);
      if (flags & GM_SELECT_CLICK) GmCamNoteAgentOrder();
      if (!(flags & GM_SELECT_ONLY)) GmViewInteract(view, agent, 0, flags);
      return 1;
    }
    case GameEvtGmItemUse::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmItemUse>(p1);
      // The item may have gone while the event was on its way.
      if (!rec->item || !rec->agent) {
        LOG_AT(2, "GmView: item use without item or agent (%u, %u) ignored", rec->item, rec->agent);
        return 1;
      }
      GmItemUseOnAgent(rec->item, rec->agent);
      return 1;
    }
    case GameEvtGmItemMove::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmItemMove>(p1);
      if (!rec->item || !ItCliItemExists(rec->item)) {
        LOG_AT(2, "GmView: move of item %u, which does not exist, ignored", rec->item);
        return 1;
      }
      const uint32_t quantity = ItCliGetItemQuantity(rec->item);
      if (!quantity) return 1;
      // A stack of one has no part to choose.
      if (!rec->split || quantity < 2) {
        GmItemMove(rec->item, quantity, rec->bag, rec->slot);
        return 1;
      }
      const GmItemSplitRec split{rec->item, TextFromId(kGmMouseTextMoveOk), TextFromId(kGmMouseTextMovePrompt)};
      if (const FrId dialog = GmMouseOpenDialog(view, GM_CHILD_MOVE_AMOUNT, 0, GmItemSplitProc, &split)) {
        // Stored only once the dialog exists, so a failed creation leaves the earlier values
        // alone. One pair is enough, because a second move dialog replaces the first.
        s_gmMouseMoveBag = rec->bag, s_gmMouseMoveSlot = rec->slot;
        const uint32_t destination[2] = {rec->bag, rec->slot};
        FrSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_VALUES, reinterpret_cast<uintptr_t>(destination), 0);
      }
      return 1;
    }
    default:
      return 0;
  }
}
