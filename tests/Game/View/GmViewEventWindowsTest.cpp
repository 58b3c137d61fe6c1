// The game view's events that open windows, hand notices to the HUD's queues
// and post in the chat, through the real view: the windows by event, NPC
// speech and hints with and without their queues (observing), the hero
// mode notice and the boolean preferences.
#include "Client/Event/GameEventApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/gameui/GmUiSpy.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a listener under the root hears of the chat: posted lines and agents' lines.
std::vector<std::string>* g_gmEwHeard = nullptr;
uint32_t GmEwListenerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  if (!g_gmEwHeard) return 0;
  if (msg->message == GameEvtCommText::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCommText>(p1);
    g_gmEwHeard->push_back("post " + std::to_string(rec->channel) + " " + GmTextSpy(rec->text));
  } else if (msg->message == GameEvtCharChatAgent::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharChatAgent>(p1);
    g_gmEwHeard->push_back("agent line " + std::to_string(rec->channel) + " " + std::to_string(rec->agent));
  }
  return 0;
}

class GmViewEventWindowsTest : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    g_gmEwHeard = &heard;
    listener_ = FrCreate(0, 0, 900, GmEwListenerProc, 0, nullptr);
    FrListen(listener_, GameEvtCommText::kNumber);
    FrListen(listener_, GameEvtCharChatAgent::kNumber);
  }
  void TearDown() override {
    if (FrExists(listener_)) FrDestroy(listener_);
    g_gmEwHeard = nullptr;
    Observing(false);
    PyCliGetContext()->partyFlags = 0;
    GmViewKit::TearDown();
  }
  bool Open(uint32_t kind) { return GmViewFindWindow(gameView(), kind) != 0; }
  std::vector<std::string> heard;
  FrId listener_ = 0;
};

// Each event opens its window kind; a toggle closes it again.
TEST_F(GmViewEventWindowsTest, EventsOpenTheirWindows) {
  struct Case {
    const char* name;
    void (*send)();
    uint32_t kind;
  };
  static GameEvtCharTextRec text{u"News"};
  const Case cases[] = {
      {"announcement", [] { GameEvtSend<GameEvtCharNoticeText>(&text); }, 7},
      {"hair style", [] { GameEvtSend<GameEvtCharAgentState3>(); }, 15},
      {"hair style by request", [] { GameEvtSend<GameEvtGmHairStyleOpen>(); }, 15},
      {"mercenaries", [] { GameEvtSend<GameEvtCharAgentState4>(); }, 24},
      {"help guide", [] { GameEvtSend<GameEvtGmHelpGuideOpen>(); }, 16},
      {"dye", [] {
         GameEvtGmDyeOpenRec rec{5, 6};
         GameEvtSend<GameEvtGmDyeOpen>(&rec);
       }, 11},
      {"tournament toggle", [] { GameEvtSend<GameEvtGmAutoTournToggle>(); }, 9},
      {"party search toggle", [] { GameEvtSend<GameEvtGmPartySearchToggle>(); }, 29},
  };
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmViewOpenWindow(gameView(), c.kind, 0, 0);
    c.send();
    EXPECT_TRUE(Open(c.kind));
  }
  GameEvtSend<GameEvtGmAutoTournToggle>();
  EXPECT_FALSE(Open(9));
  GameEvtSend<GameEvtPartyBusy>(0);
  EXPECT_TRUE(Open(29));
  GameEvtSend<GameEvtPartyBusy>(1);
  EXPECT_FALSE(Open(29));
}

// NPC speech goes to its queue, whose dialogue shows at once and copies the
// line into the chat; while observing there is no queue, and the line goes to
// the chat as the agent's directly. Hints without their queue change nothing.
TEST_F(GmViewEventWindowsTest, NpcSpeechAndHintsWithoutTheirQueues) {
  for (bool observing : {false, true}) {
    SCOPED_TRACE(observing ? "observer" : "player");
    Observing(observing);
    CreateView();
    heard.clear();
    GameEvtCharAgentSaysNamedRec says{42, u"Guard", u"Halt", 0, 1};
    GameEvtSend<GameEvtCharAgentSaysNamed>(&says);
    GameEvtCharNotice122Rec hint{7, u"hint", 0, 1000, 0};
    GameEvtSend<GameEvtCharNotice122>(&hint);
    GameEvtSend<GameEvtCharNotice123>(7);
    EXPECT_EQ(heard, std::vector<std::string>{"agent line 11 42"});
    FrDestroy(gameView());
  }
}

// An NPC's named line from the server (message 159) reaches the dialogue
// queue of its kind: a non-zero byte the first, which shows it at once.
TEST_F(GmViewEventWindowsTest, AServersNamedLineReachesTheDialogueQueue) {
  CreateView();
  const auto notices = [&](uint32_t queue) {
    uint32_t n = 0;
    for (FrId notice = FrGetRelative(Child(queue), 1, 0); notice; notice = FrGetRelative(Child(queue), 5, notice))
      n += !FrIsDestroying(notice);
    return n;
  };
  const uint32_t before1 = notices(GM_CHILD_NPC_DIALOGUE1), before2 = notices(GM_CHILD_NPC_DIALOGUE2);
  Send(159, {{1, "42"}, {2, "\"Guard\""}, {3, "1"}, {4, "\"Halt\""}});
  EXPECT_EQ(notices(GM_CHILD_NPC_DIALOGUE1), before1 + 1);
  Send(159, {{1, "42"}, {2, "\"Guard\""}, {3, "0"}, {4, "\"Move on\""}});
  EXPECT_EQ(notices(GM_CHILD_NPC_DIALOGUE2), before2 + 1);
}

// A server that floods the HUD's queues (mission texts, NPC lines, hints of
// new numbers) fills each only up to its limit: the newest notices wait, the
// oldest waiting ones made way, and a hint already queued is not queued again.
TEST_F(GmViewEventWindowsTest, NoticeFloodsKeepEachQueueBounded) {
  CreateView();
  const uint32_t flood = UI_FRAME_QUEUE_MAX_WAITING + 100;
  for (uint32_t i = 0; i < flood; ++i) {
    GameEvtCharNotice122Rec hint{1000 + i, u"hint", 0, 1000, 0};
    GameEvtSend<GameEvtCharNotice122>(&hint);
    GameEvtCharAgentSaysNamedRec says{42, u"Guard", u"Halt", 0, 1};
    GameEvtSend<GameEvtCharAgentSaysNamed>(&says);
    GameEvtMissionTextRec text{u"Mission"};
    GameEvtSend<GameEvtMissionText>(&text);
  }
  Frame();
  const auto waiting = [&](uint32_t queue) {
    uint32_t n = 0;
    for (FrId notice = FrGetRelative(Child(queue), 1, 0); notice; notice = FrGetRelative(Child(queue), 5, notice))
      n += !FrIsDestroying(notice) && FrGetAppValue(notice) != UI_FRAME_QUEUE_DONE;
    return n;
  };
  for (uint32_t queue : {GM_CHILD_HINT, GM_CHILD_NPC_DIALOGUE1, GM_CHILD_NOTIFY_TEXT}) {
    SCOPED_TRACE(queue);
    // Its limit, and the shown notice when the queue holds it.
    EXPECT_GE(waiting(queue), UI_FRAME_QUEUE_MAX_WAITING);
    EXPECT_LE(waiting(queue), UI_FRAME_QUEUE_MAX_WAITING + 1);
  }
  const auto hint = [&](uint32_t number) {
    const FrId notice = FrGetChild(Child(GM_CHILD_HINT), int32_t(number));
    return notice && !FrIsDestroying(notice);
  };
  EXPECT_TRUE(hint(1000 + flood - 1)) << "the newest waits";
  EXPECT_FALSE(hint(1000 + 50)) << "an old one made way";
  GameEvtCharNotice122Rec again{1000 + flood - 1, u"hint", 0, 1000, 0};
  const uint32_t before = waiting(GM_CHILD_HINT);
  GameEvtSend<GameEvtCharNotice122>(&again);
  EXPECT_EQ(waiting(GM_CHILD_HINT), before) << "a hint already waiting is not queued twice";
}

// Hero modes 0 to 2 name their text; another mode is ignored.
TEST_F(GmViewEventWindowsTest, HeroModeNotice) {
  CreateView();
  for (uint32_t mode : {0u, 2u, 3u}) {
    GameEvtCharActiveHeroRec rec{};
    rec.heroId = 1;
    rec.agentId = 50;
    rec.aiMode = mode;
    GameEvtSend<GameEvtCharHeroAiMode>(&rec);
  }
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NE(heard[0].find("post 11 1643{"), std::string::npos) << heard[0];
  // The name is the line's parameter 10 and the mode's text its message, 11.
  EXPECT_NE(heard[0].find(",11:56359"), std::string::npos) << heard[0];
  EXPECT_NE(heard[1].find(",11:56361"), std::string::npos) << heard[1];
}

// Boolean preferences that set view flags directly.
TEST_F(GmViewEventWindowsTest, BooleanPreferencesSetViewFlags) {
  struct Case {
    uint32_t pref, value, flag;
    bool set;
  };
  CreateView();
  for (const Case& c : {Case{21, 0, GM_VIEW_CLICK_TARGETS_ONCE, true}, Case{21, 1, GM_VIEW_CLICK_TARGETS_ONCE, false},
                        Case{23, 0, GM_VIEW_NO_GROUND_MOVE, true}, Case{23, 1, GM_VIEW_NO_GROUND_MOVE, false},
                        Case{89, 1, GM_VIEW_NAMES_ONE, true}, Case{90, 0, GM_VIEW_NAMES_TWO, false}}) {
    SCOPED_TRACE(c.pref);
    FrBroadcastMsg(PR_MSG_BOOL_CHANGED, c.pref, c.value);
    EXPECT_EQ((GmViewGetState().flags & c.flag) != 0, c.set);
  }
}

// The selection-held query reads view flag 0x10000.
TEST_F(GmViewEventWindowsTest, SelectHeldQueryAnswersTheFlag) {
  CreateView();
  uint32_t held = 7;
  GameEvtGmSelectHeldRec rec{&held};
  GameEvtSend<GameEvtGmSelectHeld>(&rec);
  EXPECT_EQ(held, 0u);
  GmViewMutableState().flags |= GM_VIEW_SELECT_ONLY;
  GameEvtSend<GameEvtGmSelectHeld>(&rec);
  EXPECT_EQ(held, 1u);
}

// The party battle window opens and closes by request only for a party leader,
// and closes when the waiting ends.
TEST_F(GmViewEventWindowsTest, PartyBattleWindowFollowsTheLeaderFlag) {
  CreateView();
  for (bool leader : {false, true}) {
    SCOPED_TRACE(leader ? "leader" : "member");
    PyCliGetContext()->partyFlags = leader ? PY_FLAG_LEADER : 0;
    GameEvtSend<GameEvtGmPartyBattleShow>(1);
    EXPECT_EQ(Open(27), leader);
    GameEvtSend<GameEvtPartyWaiting>(1);
    EXPECT_EQ(Open(27), leader);
    GameEvtSend<GameEvtPartyWaiting>(0);
    EXPECT_FALSE(Open(27));
    GmViewOpenWindow(gameView(), 27, 1, 0);
    GameEvtSend<GameEvtGmPartyBattleShow>(0);
    EXPECT_EQ(Open(27), !leader);
    GmViewOpenWindow(gameView(), 27, 0, 0);
  }
}

// A trade session with an unknown partner opens nothing; an incoming prompt
// opens the trade window alone; an own session also opens the inventory and
// hides the trade button; a session while the last window exists replaces it.
TEST_F(GmViewEventWindowsTest, TradeSessionsOpenTheTradeWindow) {
  constexpr uint32_t kPartner = 7;
  CreateView();
  GameEvtTradeOpenedRec unknown{1, kPartner};
  GameEvtSend<GameEvtTradeOpened>(&unknown);
  EXPECT_FALSE(Open(53));
  ChCliContext* ch = ChCliGetContext();
  ch->players.GrowToCount(kPartner + 1);
  ch->players[kPartner].plainName.Set(u"Ann");
  GameEvtTradeOpenedRec prompt{1, kPartner};
  GameEvtSend<GameEvtTradeOpened>(&prompt);
  EXPECT_TRUE(Open(53));
  EXPECT_FALSE(Open(17));
  GameEvtTradeOpenedRec own{0, kPartner};
  GameEvtSend<GameEvtTradeOpened>(&own);
  EXPECT_TRUE(Open(53));
  EXPECT_TRUE(Open(17));
  EXPECT_FALSE(GmViewHideReasonClear(GM_CHILD_BTN_TRADE, GM_HIDE_OWN_RULE));
}

// The customize dialog's question gets the HUD rows of the mode and 135.
TEST_F(GmViewEventWindowsTest, HudListQueryAnswersTheRowsOfTheMode) {
  for (bool observing : {false, true}) {
    SCOPED_TRACE(observing ? "observer" : "player");
    Observing(observing);
    CreateView();
    GameEvtUiWindowRequestRec rec{};
    GameEvtSend<GameEvtUiWindowRequest>(&rec);
    const GmViewHudFrame* rows = observing ? kGmViewHudObserver : kGmViewHudPlayer;
    ASSERT_EQ(rec.count, observing ? GM_VIEW_HUD_OBSERVER_ROWS : GM_VIEW_HUD_PLAYER_ROWS);
    EXPECT_EQ(rec.container, gameView());
    EXPECT_EQ(rec.firstFreeChild, 135);
    for (uint32_t i = 0; i < rec.count; ++i) {
      EXPECT_EQ(rec.childIds[i], int32_t(rows[i].child)) << i;
      EXPECT_EQ(rec.prefIds[i], rows[i].pref) << i;
      EXPECT_EQ(rec.flags[i], rows[i].always) << i;
    }
    FrDestroy(gameView());
  }
}

// The vendor window by type, existing window and renew: which kind opens,
// whether an existing window is kept or re-made, and its application value
// (1 for a large vendor).
TEST_F(GmViewEventWindowsTest, VendorWindowDecisions) {
  struct Case {
    const char* name;
    uint32_t type;
    int existing;  // -1 none, else the existing vendor window's application value
    uint32_t renew;
    uint32_t kind;
    bool sameWindow;
    uint32_t appValue;
  };
  const Case cases[] = {
      {"trader", 6, -1, 0, 55, false, 0},
      {"small new", 3, -1, 0, 54, false, 0},
      {"large new", 8, -1, 0, 54, false, 1},
      {"large 9 new", 9, -1, 0, 54, false, 1},
      {"small kept", 3, 0, 0, 54, true, 0},
      {"large over small window", 8, 0, 0, 54, true, 1},
      {"large kept", 9, 1, 0, 54, true, 1},
      {"small on large window kept", 3, 1, 0, 54, true, 1},
      {"renew re-makes", 3, 1, 1, 54, false, 0},
  };
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmViewOpenWindow(gameView(), 54, 0, 0);
    GmViewOpenWindow(gameView(), 55, 0, 0);
    FrId before = 0;
    if (c.existing >= 0) {
      before = GmViewOpenWindow(gameView(), 54, 1, 0);
      ASSERT_NE(before, 0u);
      FrSetAppValue(before, uint32_t(c.existing));
    }
    GameEvtCharDialogRec rec{};
    rec.kind = c.type;
    rec.partner = 77;
    rec.fresh = c.renew;
    GameEvtSend<GameEvtCharDialog>(&rec);
    const FrId window = GmViewFindWindow(gameView(), c.kind);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window == before, c.sameWindow);
    EXPECT_EQ(FrGetAppValue(window), c.appValue);
    if (c.renew) EXPECT_EQ(GmViewGetState().pendingAgent, 77u);
  }
}

}  // namespace
