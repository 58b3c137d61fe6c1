// The game events that open windows or hand notices to the HUD's queues: the
// windows other modules ask for, the NPC dialogue windows, speech and hints,
// the notify text, the party's and the heroes' notices, the boolean
// preferences and the change of target.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiFrameQueueApi.h"

namespace {
// Window kinds of the registry (child id = kind + 18).
enum : uint32_t {
  kGmEwAnnouncement = 7,
  kGmEwAutoTourn = 9,
  kGmEwDeckBuilder = 10,
  kGmEwDye = 11,
  kGmEwFeatBoard = 12,
  kGmEwHairStyle = 15,
  kGmEwHelpGuide = 16,
  kGmEwInvAccount = 18,
  kGmEwMercenaries = 24,
  kGmEwNpcInteract = 25,
  kGmEwPartyBattle = 27,
  kGmEwPartySearch = 29,
  kGmEwSkillCapture = 43,
  kGmEwSkillPlace = 44,
  kGmEwVote = 56,
};
constexpr uint32_t kGmEwWindowMessage = 70;
constexpr uint32_t kGmEwChild = 18;
// These are child ids already, so they go to FrGetChild without the 18 added: 58 is kind 40, 40 is
// kind 22 and 71 is kind 53.
constexpr uint32_t kGmEwChildSalvage = 58, kGmEwChildInvUpgrade = 40, kGmEwChildTrade = 71;
constexpr uint32_t kGmEwQueueNoWait = 4096;
constexpr uint32_t kGmEwChannelNotice = 10, kGmEwChannelHero = 11, kGmEwChannelError = 7;
// The hero mode texts are consecutive, so mode 0 is text 56359 and mode 2 is text 56361.
constexpr uint32_t kGmEwTextHeroLine = 1643, kGmEwTextHeroMode0 = 56359;
constexpr uint32_t kGmEwTradeAnswer = 71;
// Child 134 belongs to the observer's party frames, which makes 135 the next id above them.
constexpr int32_t kGmEwFirstFreeChild = 135;
constexpr uint32_t kGmEwMapPartyBattle = 0x80000;
constexpr int32_t kGmEwChildPregameBox = 6;
// Boolean preferences with an effect in the view.
enum : uint32_t {
  kGmEwPrefClickTargets = 21,
  kGmEwPrefInvertY = 22,
  kGmEwPrefGroundMove = 23,
  kGmEwPrefNamesWide = 59,
  kGmEwPrefDoubleTap = 66,
  kGmEwPrefNamesOne = 89,
  kGmEwPrefNamesTwo = 90,
};

// Asks for the window to close before it asks for it to open, so that one left from an earlier
// event does not stay up with the earlier record.
void GmEwReopen(FrId view, uint32_t kind, uintptr_t record) {
  GmViewOpenWindow(view, kind, 0, 0);
  GmViewOpenWindow(view, kind, 1, record);
}

// A queue child takes a notice only while it exists and no preference hides
// it (a missing one, as while observing, is skipped).
bool GmEwQueueReady(FrId view, uint32_t child) {
  // The preference is the sole reason tested: a queue hidden by the world map or with the whole
  // HUD still takes notices. The child id has to lie within the hide mask, or
  // GmViewHideReasonClear asserts.
  return FrGetChild(view, int32_t(child)) && GmViewHideReasonClear(child, GM_HIDE_PREFERENCE);
}

// The child must exist, which the callers test beforehand. The id given here is the key by which a
// hint is found again or removed.
void GmEwQueueAdd(FrId view, uint32_t child, uint32_t style, uint32_t id, FrProc proc, uintptr_t record) {
  // The placement record lives on this stack frame, so it is valid just for the length of the
  // send. The event's own record travels inside it as a pointer.
  UiPlacementChildRec rec{style, int32_t(id), proc, record};
  FrId notice = 0;
  FrSendMsg(FrGetChild(view, int32_t(child)), UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&rec),
            reinterpret_cast<uintptr_t>(&notice));
}

// Picks the queue by the record's value: nonzero goes to the first dialogue queue with style 0,
// zero to the second with the no-wait style. When that queue cannot take the notice, the speech
// becomes a chat line instead of being lost.
void GmEwNpcSpeech(FrId view, const GameEvtCharAgentSaysNamedRec* rec) {
  const uint32_t queue = rec->value ? GM_CHILD_NPC_DIALOGUE1 : GM_CHILD_NPC_DIALOGUE2;
  if (GmEwQueueReady(view, queue))
    return GmEwQueueAdd(view, queue, rec->value ? 0 : kGmEwQueueNoWait, rec->agent, GmAgentDialogueProc,
                        reinterpret_cast<uintptr_t>(rec));
  // The fallback goes out as an event and not as a direct call, so it reaches the listeners of
  // agent chat, the game view among them. Text and name are passed as the pointers from the
  // incoming record.
  GameEvtCharChatAgentRec chat{};
  chat.channel = 11;
  chat.text = rec->text;
  chat.tag = rec->name;
  chat.agent = rec->agent;
  GameEvtSend<GameEvtCharChatAgent>(&chat);
}

// Shows a hint once per id: the queue is asked for a notice with this id first, and a repeat of a
// hint still in it is dropped. The find and the add must use the same id, which is also the one
// GameEvtCharNotice123 removes by.
void GmEwHint(FrId view, const GameEvtCharNotice122Rec* rec) {
  if (!GmEwQueueReady(view, GM_CHILD_HINT)) return;
  FrId shown = 0;
  // The answer starts at 0 and stays so unless the queue writes a frame into it, so no answer
  // counts as not shown.
  FrSendMsg(FrGetChild(view, int32_t(GM_CHILD_HINT)), UI_FRAME_QUEUE_MSG_FIND, rec->first,
            reinterpret_cast<uintptr_t>(&shown));
  if (!shown) GmEwQueueAdd(view, GM_CHILD_HINT, 0, rec->first, GmHintProc, reinterpret_cast<uintptr_t>(rec));
}

void GmEwHeroMode(const GameEvtCharActiveHeroRec* rec) {
  // Modes 0 to 2 are accepted. The mode is added to a text id below, so mode 3 would ask for text
  // 56362, past the three mode texts.
  if (rec->aiMode > 2) return LOG_AT(2, "GmView: hero mode %u of agent %u ignored", rec->aiMode, rec->agentId);
  // The line's name is its parameter 10 and its message parameter 11.
  CommCliPostText(kGmEwChannelHero, TextFormatId(kGmEwTextHeroLine, 10, TextEncodedOrLiteral(ChCliGetAgentName(rec->agentId)), 11,
                                                  TextFromId(kGmEwTextHeroMode0 + rec->aiMode), 0));
}

// Carries a changed preference over into the view's flags, the camera, walking or the name labels.
// The new value comes with the message and is not read back from the preferences here.
void GmEwBoolPref(uint32_t pref, uint32_t value) {
  GmViewState& state = GmViewMutableState();
  auto set = [&state](uint32_t flag, bool on) { state.flags = on ? state.flags | flag : state.flags & ~flag; };
  switch (pref) {
    // The flag means the opposite of the preference, hence the negation: value 1 clears it and
    // value 0 sets it. The ground move case below works the same way.
    case kGmEwPrefClickTargets: return set(GM_VIEW_CLICK_TARGETS_ONCE, !value);
    case kGmEwPrefInvertY: return GmCamSetInvertY(value);
    case kGmEwPrefGroundMove: return set(GM_VIEW_NO_GROUND_MOVE, !value);
    // The value is not handed on, so this refresh has to find the setting by itself.
    case kGmEwPrefNamesWide: return GmViewRefreshNameFlags2();
    case kGmEwPrefDoubleTap: return GmWalkEnableDoubleTap(value);
    // The flag is stored before the refresh, so that a refresh reading the view's flags meets the
    // new state. The next case keeps the same order.
    case kGmEwPrefNamesOne:
      set(GM_VIEW_NAMES_ONE, value);
      return GmViewRefreshNameFlags();
    case kGmEwPrefNamesTwo:
      set(GM_VIEW_NAMES_TWO, value);
      return GmViewRefreshNameFlags();
    // The message comes for other boolean preferences too, and those change nothing in the view.
    default: return;
  }
}

// The customize dialog's question for the HUD frames it may place: the rows
// in use, their child ids, flags and preferences, and the first child id it may use.
void GmEwHudList(FrId view, GameEvtUiWindowRequestRec* rec) {
  // One array per column, because the request record takes a separate pointer for child ids, flags
  // and preferences.
  struct Columns {
    int32_t child[GM_VIEW_HUD_PLAYER_ROWS];
    uint32_t flags[GM_VIEW_HUD_PLAYER_ROWS];
    uint32_t pref[GM_VIEW_HUD_PLAYER_ROWS];
  };
  // Static because the record keeps pointers into it after the function returns. Playing and
  // observing have a set each, and the next request in the same mode overwrites the arrays.
  static Columns s_columns[2];
  uint32_t count = 0;
  const GmViewHudFrame* rows = GmViewHudFrames(&count);
  Columns& out = s_columns[GmViewObserving() ? 1 : 0];
  // The arrays are sized by the player table, so the loop is bounded by that size as well as by
  // the count.
  for (uint32_t i = 0; i < count && i < GM_VIEW_HUD_PLAYER_ROWS; ++i) {
    out.child[i] = int32_t(rows[i].child);
    out.flags[i] = rows[i].always;
    out.pref[i] = rows[i].pref;
  }
  rec->container = view;
  // This is the full row count and not the number of rows copied. The two agree as long as the
  // observer table has no more rows than the player table.
  rec->count = count;
  rec->childIds = out.child;
  rec->flags = out.flags;
  rec->prefIds = out.pref;
  rec->firstFreeChild = kGmEwFirstFreeChild;
}

// Shows or hides the trade button for the new target and, if the target itself changed, resets the
// hover state. The button needs a target that is another player's agent: not 0, not the own agent,
// and with a player number.
void GmEwTargets(FrId view, const GameEvtAvTargetsRec* rec) {
  const uint32_t own = ChCliGetPlayerAgentId();
  bool trade = rec->current && rec->current != own && ChCliGetPlayerNumberOfAgent(rec->current) != 0;
  if (trade)
    if (const FrId window = FrGetChild(view, int32_t(kGmEwChildTrade)))
      trade = FrSendMsg(window, kGmEwTradeAnswer, 0, 0) == 0;
  // The third argument means shown, in spite of the function's name, so true clears the button's
  // own hide reason.
  GmViewSetChildHidden(view, GM_CHILD_BTN_TRADE, trade, GM_HIDE_OWN_RULE);
  if (rec->currentChanged) {
    // The new target becomes the hovered agent, and the cursor counts as not moved since.
    GmViewMutableState().flags &= ~GM_VIEW_CURSOR_MOVED;
    GmViewCalls().avSetHoverAgent(rec->current);
  }
}
}  // namespace

// Returns 1 for an event it knows, even when a condition made it do nothing, and 0 to let
// GmViewOnGameEvent try its remaining handlers. What p1 holds depends on the event: a record
// pointer, a plain value or an id. Just the preference message uses p2.
int GmViewOnWindowEvent(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2) {
  switch (message) {
    case GameEvtCharNoticeText::kNumber: GmEwReopen(view, kGmEwAnnouncement, p1); return 1;
    case GameEvtCharAgentState0::kNumber: GmEwReopen(view, kGmEwInvAccount, p1); return 1;
    case GameEvtCharAgentState1::kNumber: GmViewOpenWindow(view, kGmEwAutoTourn, 1, p1); return 1;
    case GameEvtCharAgentState2::kNumber:
      // A board that is already open is left as it is and does not get the event.
      if (GmViewFindWindow(view, kGmEwFeatBoard)) return 1;
      // The board opens without a record, so the event is passed on to it under its own number.
      if (const FrId board = GmViewOpenWindow(view, kGmEwFeatBoard, 1, 0)) FrSendMsg(board, message, p1, 0);
      return 1;
    case GameEvtCharAgentState3::kNumber:
    case GameEvtGmHairStyleOpen::kNumber: GmViewOpenWindow(view, kGmEwHairStyle, 1, 0); return 1;
    case GameEvtCharAgentState4::kNumber: GmViewOpenWindow(view, kGmEwMercenaries, 1, 0); return 1;
    case GameEvtCharAgentState5::kNumber: GameEvtSend<GameEvtUiOffer>(1); return 1;
    case GameEvtCharService213::kNumber: GmEwReopen(view, kGmEwSkillCapture, p1); return 1;
    case GameEvtCharNotice254::kNumber: GmViewOpenWindow(view, kGmEwVote, 1, p1); return 1;
    case GameEvtGmAutoTournToggle::kNumber: GmViewToggleWindow(view, kGmEwAutoTourn); return 1;
    case GameEvtGmAutoTournOpen::kNumber:
      // The window opens without a record and receives p1 by message afterwards, provided a frame
      // came back.
      if (const FrId tourn = GmViewOpenWindow(view, kGmEwAutoTourn, 1, 0)) FrSendMsg(tourn, kGmEwWindowMessage, p1, 0);
      return 1;
    case GameEvtGmDeckBuilderToggle::kNumber:
      // Toggled by hand instead of through GmViewToggleWindow, because p1 has to go along with the
      // opening.
      GmViewOpenWindow(view, kGmEwDeckBuilder, !GmViewFindWindow(view, kGmEwDeckBuilder), p1);
      return 1;
    case GameEvtGmDyeOpen::kNumber: GmViewOpenWindow(view, kGmEwDye, 1, p1); return 1;
    case GameEvtGmHelpGuideOpen::kNumber: GmViewOpenWindow(view, kGmEwHelpGuide, 1, 0); return 1;
    case GameEvtGmPartySearchToggle::kNumber: GmViewToggleWindow(view, kGmEwPartySearch); return 1;
    case GameEvtPartyBusy::kNumber:
      // A nonzero value closes the party search window, and zero leaves it alone.
      if (GameEvtValueOf<GameEvtPartyBusy>(p1)) GmViewOpenWindow(view, kGmEwPartySearch, 0, 0);
      return 1;
    case GameEvtPartyMissionState::kNumber: {
      // Applies in instance type 0 and there just on maps whose flags have the party battle bit.
      if (MsCliGetInstanceType() != 0 || !(MsCliGetMapFlags() & kGmEwMapPartyBattle)) return 1;
      const bool idle = GameEvtValueOf<GameEvtPartyMissionState>(p1) == 0;
      // State 0 shows the party window and another state hides it, through the own-rule reason, so
      // the other hide reasons still count.
      GmViewSetChildHidden(view, GM_CHILD_PARTY, idle, GM_HIDE_OWN_RULE);
      // The battle window is held back while child 6 is present, and both party flags must be set.
      if (idle && PyCliTestFlag6() && !FrGetChild(view, kGmEwChildPregameBox) && PyCliTestFlag7())
        GmViewOpenWindow(view, kGmEwPartyBattle, 1, 0);
      return 1;
    }
    case GameEvtPartyWaiting::kNumber:
      if (GameEvtValueOf<GameEvtPartyWaiting>(p1) == 0 && PyCliTestFlag7())
        GmViewOpenWindow(view, kGmEwPartyBattle, 0, 0);
      return 1;
    case GameEvtGmPartyBattleShow::kNumber:
      // The value decides between opening and closing, but without party flag 7 neither happens.
      if (PyCliTestFlag7()) GmViewOpenWindow(view, kGmEwPartyBattle, GameEvtValueOf<GameEvtGmPartyBattleShow>(p1) != 0, 0);
      return 1;
    case GameEvtItemMsg360::kNumber:
      if (const FrId salvage = FrGetChild(view, int32_t(kGmEwChildSalvage))) FrDestroy(salvage);
      return 1;
    case GameEvtItemMsg367::kNumber:
      if (const FrId upgrade = FrGetChild(view, int32_t(kGmEwChildInvUpgrade))) FrDestroy(upgrade);
      return 1;
    case GameEvtSpeakerText::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtSpeakerText>(p1);
      // A missing or empty text ends the talk: the window closes and the pending agent stays as it
      // was.
      if (!rec->text || !rec->text[0]) {
        GmViewOpenWindow(view, kGmEwNpcInteract, 0, 0);
        return 1;
      }
      // Other NPC windows go first, so that the new one is not closed along with them. The speaker
      // is noted last, for the comparison made when the own character stops.
      GmViewCloseNpcWindows(view);
      GmViewOpenWindow(view, kGmEwNpcInteract, 1, p1);
      GmViewMutableState().pendingAgent = rec->speaker;
      return 1;
    }
    case GameEvtCharSkillOwned::kNumber:
      GmViewCloseNpcWindows(view);
      GmViewOpenWindow(view, kGmEwSkillPlace, 1, p1);
      GmViewMutableState().pendingAgent = GameEvtRecordOf<GameEvtCharSkillOwned>(p1)->agent;
      return 1;
    case GameEvtCharOwnStopped::kNumber:
      // The windows survive the stop while the target is still the agent who opened them. Walking
      // is suspended in both cases.
      if (AvGetTarget() != GmViewGetState().pendingAgent) GmViewCloseNpcWindows(view);
      GmWalkSuspend();
      return 1;
    case GameEvtCharAgentSaysNamed::kNumber:
      GmEwNpcSpeech(view, GameEvtRecordOf<GameEvtCharAgentSaysNamed>(p1));
      return 1;
    case GameEvtCharNotice122::kNumber: GmEwHint(view, GameEvtRecordOf<GameEvtCharNotice122>(p1)); return 1;
    case GameEvtCharNotice123::kNumber:
      // Here p1 is the hint's id itself and not a record.
      if (GmEwQueueReady(view, GM_CHILD_HINT))
        FrSendMsg(FrGetChild(view, int32_t(GM_CHILD_HINT)), UI_FRAME_QUEUE_MSG_REMOVE, p1, 0);
      return 1;
    case GameEvtMissionText::kNumber:
      // Existence is enough for this queue, so the text is queued even when a preference hides it.
      if (FrGetChild(view, int32_t(GM_CHILD_NOTIFY_TEXT))) GmEwQueueAdd(view, GM_CHILD_NOTIFY_TEXT, 0, 0, GmNotifyTextProc, p1);
      return 1;
    case GameEvtPartyRefused::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyRefused>(p1);
      // Text that is empty or not encoded is dropped. Channel 7 is also the one whose lines
      // GmViewOnGameEvent shows as the error popup.
      if (rec->text && rec->text[0] && TextIsEncoded(rec->text)) CommCliPostText(kGmEwChannelError, rec->text);
      return 1;
    }
    case GameEvtCharHeroAiMode::kNumber: GmEwHeroMode(GameEvtRecordOf<GameEvtCharHeroAiMode>(p1)); return 1;
    case GameEvtGmSelectHeld::kNumber:
      // The sender gets its answer through the pointer in the record. A null pointer means there
      // is nowhere to write it.
      if (uint32_t* held = GameEvtRecordOf<GameEvtGmSelectHeld>(p1)->held)
        *held = (GmViewGetState().flags & GM_VIEW_SELECT_ONLY) ? 1 : 0;
      return 1;
    case PR_MSG_BOOL_CHANGED: GmEwBoolPref(uint32_t(p1), uint32_t(p2)); return 1;
    case GameEvtUiWindowRequest::kNumber: GmEwHudList(view, GameEvtRecordOf<GameEvtUiWindowRequest>(p1)); return 1;
    case GameEvtTradeOpened::kNumber: GmViewOnTradeOpened(view, GameEvtRecordOf<GameEvtTradeOpened>(p1)); return 1;
    case GameEvtCharDialog::kNumber: GmViewOnVendorOpen(view, GameEvtRecordOf<GameEvtCharDialog>(p1)); return 1;
    case GameEvtAvTargets::kNumber: GmEwTargets(view, GameEvtRecordOf<GameEvtAvTargets>(p1)); return 1;
    case GameEvtGuildJoined::kNumber:
    case GameEvtGuildLeft::kNumber: {
      GmViewState& state = GmViewMutableState();
      // The map name waits for a guild event only when this flag asks for it. Clearing the flag
      // makes a second guild event do nothing.
      if (!(state.flags & GM_VIEW_TITLE_AFTER_GUILD)) return 1;
      state.flags &= ~GM_VIEW_TITLE_AFTER_GUILD;
      // While the cinematic flag is still set, the title is not shown from here.
      if (!(state.flags & GM_VIEW_TITLE_AFTER_CINEMATIC)) GmLabelShowMapName(view);
      return 1;
    }
    default:
      (void)kGmEwChild;
      (void)kGmEwChannelNotice;
      return 0;
  }
}
