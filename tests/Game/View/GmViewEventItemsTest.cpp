// The game view's item events and the pieces it makes on request, through
// the real view: the salvage decisions, the remembered upgrade values, the
// camera's buff effects, the screen flash, the credits, the score summary,
// the animation monitor, the bag preferences and trade requests for agents
// without a view.
#include "Client/Character/ChCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmUiSpy.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGmEiOwnAgent = 10;

class GmViewEventItemsTest : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    OwnAgent(kGmEiOwnAgent);
    GmCamGet()->effects.clear();
  }
  void TearDown() override {
    GmCamGet()->effects.clear();
    PyCliGetContext()->partyFlags = 0;
    ItCliReset();
    GmViewKit::TearDown();
  }
  static void Item(uint32_t id, uint32_t defId, uint32_t flags) {
    ItCliItemSet(id, 1, 2, 0, 0, defId + 1, 0, flags, 0, nullptr);
  }
  uint32_t CountChildren(uint32_t id) const {
    uint32_t n = 0;
    for (FrId c = FrGetRelative(gameView(), 1, 0); c; c = FrGetRelative(gameView(), 5, c))
      n += FrGetChildId(c) == int32_t(id) && !FrIsDestroying(c);
    return n;
  }
};

// A salvage request by the item's definition and flags: a special item that
// keeps nothing is refused in the chat; a plain item goes at once; an item
// with upgrades opens the salvage window; a rare one asks first.
TEST_F(GmViewEventItemsTest, SalvageRequestsByItemKind) {
  struct Case {
    const char* name;
    uint32_t defId, flags;
    std::vector<std::string> heard;
    bool window;
    uint32_t dialog;  // 0 none
  };
  const Case cases[] = {
      {"definition 1498 without kept parts", 1498, 0, {"post 7 2516{}"}, false, 0},
      {"special flags without kept parts", 3, 0x1100, {"post 7 2516{}"}, false, 0},
      {"special with kept parts", 1498, 0x10000, {}, true, 0},
      {"plain item", 3, 0, {}, false, 0},
      {"item with upgrades", 3, 0x400000, {}, true, 0},
      {"rare item", 3, 0x800000, {}, false, 99},
      {"one special bit only is plain", 3, 0x100, {}, false, 0},
  };
  CreateView();
  GmEventHeard heard({GameEvtCommText::kNumber});
  GameEvtItemSalvagePairRec pair{40, 41};
  GameEvtSend<GameEvtItemSalvagePair>(&pair);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmViewOpenWindow(gameView(), 40, 0, 0);
    for (uint32_t d : {98u, 99u})
      if (const FrId old = Child(d)) FrDestroy(old);
    Item(7, c.defId, c.flags);
    GameEvtItemListRec rec{0, 7, 1, 2, 3};
    GameEvtSend<GameEvtItemMsg359>(&rec);
    EXPECT_EQ(heard.Take(), c.heard);
    EXPECT_EQ(WindowOpen(40), c.window);
    EXPECT_EQ(Child(99) != 0, c.dialog == 99);
    EXPECT_EQ(Child(98) != 0, c.dialog == 98);
  }
  // A closed salvage window forgets the pending pair; an item the item
  // client does not know is not salvaged and leaves the pair as it is.
  EXPECT_EQ(GmViewGetState().salvagePair[0], 0u);
  GameEvtSend<GameEvtItemSalvagePair>(&pair);
  GameEvtItemListRec unknown{0, 12345, 0, 0, 0};
  GameEvtSend<GameEvtItemMsg359>(&unknown);
  EXPECT_TRUE(heard.Take().empty());
  EXPECT_EQ(GmViewGetState().salvagePair[0], 40u);
  EXPECT_EQ(GmViewGetState().salvagePair[1], 41u);
}

// The upgrade values of the query (a, b, c) and the step (d) make the upgrade
// window's record {b, a, d, c}.
TEST_F(GmViewEventItemsTest, UpgradeWindowGetsTheRememberedValues) {
  CreateView();
  GameEvtItemUpgradeQueryRec query{0, 11, 12, 13};
  GameEvtSend<GameEvtItemUpgradeQuery>(&query);
  GameEvtItemListRec step{0, 14, 0, 0, 0};
  GameEvtSend<GameEvtItemMsg366>(&step);
  GameEvtItemPairRec open{0, 0};
  GameEvtSend<GameEvtItemMsg365>(&open);
  const uint32_t* record = GmViewGetState().upgradeRecord;
  EXPECT_EQ(std::vector<uint32_t>(record, record + 4), (std::vector<uint32_t>{12, 11, 14, 13}));
  EXPECT_TRUE(WindowOpen(22));
  GameEvtSend<GameEvtItemMsg367>();
  EXPECT_FALSE(WindowOpen(22));
}

// A buff on the player's character adds the camera effect by its buff id; on
// another agent it adds none; the buff's removal drops it.
TEST_F(GmViewEventItemsTest, BuffsOnThePlayerAreCameraEffects) {
  CreateView();
  const BuffTarget buff{2310, 7, 900, 0, 0, 0};
  GameEvtCharBuffOnRec other{kGmEiOwnAgent + 1, &buff};
  GameEvtSend<GameEvtCharBuffOn>(&other);
  EXPECT_TRUE(GmCamGet()->effects.empty());
  GameEvtCharBuffOnRec own{kGmEiOwnAgent, &buff};
  GameEvtSend<GameEvtCharBuffOn>(&own);
  ASSERT_EQ(GmCamGet()->effects.size(), 1u);
  EXPECT_EQ(GmCamGet()->effects[0].id, 900u);
  EXPECT_EQ(GmCamGet()->effects[0].type, 2310u);
  GameEvtSend<GameEvtCharBuffOff>(901);
  EXPECT_EQ(GmCamGet()->effects.size(), 1u);
  GameEvtSend<GameEvtCharBuffOff>(900);
  EXPECT_TRUE(GmCamGet()->effects.empty());
}

// Pieces made once on request: a second request while the first lives makes
// no second one (the score summary takes the record instead).
TEST_F(GmViewEventItemsTest, PiecesMadeOnRequestExistOnce) {
  struct Case {
    const char* name;
    void (*send)();
    uint32_t child;
    int32_t layer;
  };
  static GameEvtAvDamageFlashRec flash{0xFFFF0000, 1};
  static GameEvtCharScoreNoticeRec score{1, nullptr, 2, nullptr, 3};
  static GameEvtGmAnimReportRec anim{5, nullptr, nullptr, nullptr};
  const Case cases[] = {
      {"screen flash", [] { GameEvtSend<GameEvtAvDamageFlash>(&flash); }, 9, 1},
      {"chapter credits", [] { GameEvtSend<GameEvtMissionMsg401>(4); }, 2, -4},
      {"credits window", [] { GameEvtSend<GameEvtGmShowCredits>(); }, 3, 0},
      {"score summary", [] { GameEvtSend<GameEvtCharScoreNotice>(&score); }, 100, 3},
      {"animation monitor", [] { GameEvtSend<GameEvtGmAnimReport>(&anim); }, 5, 0},
  };
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    c.send();
    EXPECT_EQ(CountChildren(c.child), 1u);
    if (const FrId child = Child(c.child)) EXPECT_EQ(FrFromId(child)->relation.layer, c.layer);
  }
  const FrId credits = Child(3);
  ASSERT_NE(credits, 0u);
  EXPECT_EQ(FrFromId(credits)->rect.minWidth, 300u);
  EXPECT_EQ(FrFromId(credits)->rect.minHeight, 300u);
}

// A carried bag's preference is set when the bag has one; a request to trade
// with an agent without a view or player opens and cancels nothing.
TEST_F(GmViewEventItemsTest, BagPreferencesAndTradeRequestsWithoutAView) {
  GmWindowsTable fill{};
  fill.VnBagPrefId = [](uint32_t bag) -> uint32_t { return bag == 2 ? 60 : GM_VN_BAG_PREF_NONE; };
  GmWindowsFillScope scope(fill);
  CreateView();
  PrSetBool(60, 0);
  GameEvtInvBagAttachedRec other{1, 3, 50};
  GameEvtSend<GameEvtInvBagAttached>(&other);
  EXPECT_EQ(PrGetBool(60), 0u);
  GameEvtInvBagAttachedRec bag{1, 2, 51};
  GameEvtSend<GameEvtInvBagAttached>(&bag);
  EXPECT_EQ(PrGetBool(60), 1u);

  GmViewOpenWindow(gameView(), 53, 1, 0);
  for (uint32_t agent : {0u, 77u, 0x10000u}) {
    GameEvtGmTradeRequestRec rec{agent};
    GameEvtSend<GameEvtGmTradeRequest>(&rec);
    EXPECT_TRUE(WindowOpen(53)) << agent;
  }
}

// The first pickup of the player's first visit to the world map opens the
// inventory once; gold, quest items, unknown items, other maps and a later
// visit (the preference cleared) open nothing.
TEST_F(GmViewEventItemsTest, FirstPickupOpensTheInventoryOnce) {
  struct Case {
    const char* name;
    uint32_t item, defByte;
    bool pref, worldMap, opens;
  };
  const Case cases[] = {
      {"a plain item", 7, 3, true, true, true},
      {"gold", 7, 6, true, true, false},
      {"a quest item", 7, 20, true, true, false},
      {"an unknown item", 12345, 3, true, true, false},
      {"on another map", 7, 3, true, false, false},
      {"after the first time", 7, 3, false, true, false},
  };
  const uint32_t world = GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_ZONE_CLASS] == 1; });
  const uint32_t other = GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_ZONE_CLASS] != 1; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnMap(c.worldMap ? world : other, 0);
    CreateView();
    ItCliItemSet(7, 1, 2, 0, 0, 100, c.defByte, 0, 0, nullptr);
    PrSetBool(48, c.pref);
    GameEvtSend<GameEvtAvItemPickedUp>(c.item);
    EXPECT_EQ(WindowOpen(17), c.opens);
    EXPECT_EQ(PrGetBool(48) != 0, c.pref && !c.opens);
    GmViewOpenWindow(gameView(), 17, 0, 0);  // windows outlive the view
    FrDestroy(gameView());
    ItCliReset();
  }
}

// The book, the skill tome, the deck builder offer and the refused-battle box
// come up on their events and only where their conditions hold.
TEST_F(GmViewEventItemsTest, EventsMakeTheirPiecesWhereTheyHold) {
  struct Case {
    const char* name;
    std::function<void()> send;
    uint32_t window, child;  // the window kind or the child that shows (0: neither)
  };
  static GameEvtItemPairRec page{1, 2};
  static GameEvtPartyBattleRefusedRec refused{0, 8, u"No"};
  const auto deck = [](uint32_t map, uint32_t counter, uint32_t word) {
    return [=] {
      MsCliGetContext()->mapId = map;
      ChCliGetContext()->counters[9][1] = word;
      GameEvtSend<GameEvtCharCounterChanged>(counter);
    };
  };
  const uint32_t plainMap = GmConstMapWhere([](const uint32_t* w) { return !(w[MISSION_W_FLAGS] & 0x40000); });
  const uint32_t noDeckMap = GmConstMapWhere([](const uint32_t* w) { return (w[MISSION_W_FLAGS] & 0x40000) != 0; });
  const Case cases[] = {
      {"a book page", [] { GameEvtSend<GameEvtItemMsg314>(&page); }, 0, GM_CHILD_BOOK},
      {"a skill tome", [] {
         GameEvtItemTripleRec rec{7, 1, 2};
         GameEvtSend<GameEvtItemMsg344>(&rec);
       }, 45, 0},
      {"a skill tome of an unknown item", [] {
         GameEvtItemTripleRec rec{12345, 1, 2};
         GameEvtSend<GameEvtItemMsg344>(&rec);
       }, 0, 0},
      {"the deck counter with the deck word", deck(plainMap, 9, 2), 10, 0},
      {"another counter", deck(plainMap, 8, 2), 0, 0},
      {"another deck word", deck(plainMap, 9, 1), 0, 0},
      {"a map without decks", deck(212, 9, 2), 0, 0},
      {"a map flagged without decks", deck(noDeckMap, 9, 2), 0, 0},
      {"a refused battle for the leader", [] {
         PyCliGetContext()->partyFlags = PY_FLAG_LEADER;
         GameEvtSend<GameEvtPartyBattleRefused>(&refused);
       }, 0, GM_CHILD_MESSAGE_BOX},
      {"a refused battle for a member", [] {
         PyCliGetContext()->partyFlags = 0;
         GameEvtSend<GameEvtPartyBattleRefused>(&refused);
       }, 0, 0},
      {"a refusal of another kind", [] {
         PyCliGetContext()->partyFlags = PY_FLAG_LEADER;
         GameEvtPartyBattleRefusedRec other{0, 7, u"No"};
         GameEvtSend<GameEvtPartyBattleRefused>(&other);
       }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnMap(plainMap, 0);
    CreateView();
    Item(7, 3, 0);
    c.send();
    c.send();  // a second event makes no second piece (a refusal replaces the box)
    for (uint32_t kind : {10u, 45u}) EXPECT_EQ(WindowOpen(kind), kind == c.window) << kind;
    for (uint32_t child : {GM_CHILD_BOOK, GM_CHILD_MESSAGE_BOX})
      EXPECT_EQ(CountChildren(child), child == c.child ? 1u : 0u) << child;
    for (uint32_t kind : {10u, 45u}) GmViewOpenWindow(gameView(), kind, 0, 0);  // windows outlive the view
    FrDestroy(gameView());
  }
}

// The district event and a whisper request reach the district selector and
// the chat: the selector gets the map, territory, block and district.
TEST_F(GmViewEventItemsTest, DistrictAndWhisperReachTheirChildren) {
  static std::vector<uint32_t> district;
  static std::vector<std::string> whispers;
  district.clear();
  whispers.clear();
  GmWindowsTable fill{};
  fill.UiDistrictSelectProc = [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) -> uint32_t {
    if (msg->message == 70) district.assign(reinterpret_cast<const uint32_t*>(p1), reinterpret_cast<const uint32_t*>(p1) + 4);
    return 0;
  };
  fill.GmChatProc = [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) -> uint32_t {
    if (msg->message == 75) whispers.push_back(GmTextSpy(GameEvtRecordOf<GameEvtGmWhisper>(p1)->name));
    return 0;
  };
  GmWindowsFillScope scope(fill);
  MsCliGetContext()->district = 2;  // the selector is made only where the district is known
  CreateView();
  ASSERT_NE(Child(GM_CHILD_DISTRICT), 0u);
  GameEvtMissionDistrictRec rec{3};
  GameEvtSend<GameEvtMissionDistrict>(&rec);
  EXPECT_EQ(district, (std::vector<uint32_t>{kGmViewKitMap, uint32_t(GcGetCurrentTerritory()),
                                             uint32_t(MsCliGetMissionBlock()), 3}));
  GameEvtGmWhisperRec whisper{u"Ann"};
  GameEvtSend<GameEvtGmWhisper>(&whisper);
  EXPECT_EQ(whispers, std::vector<std::string>{GmTextSpy(u"Ann")});
  MsCliGetContext()->district = MS_CLI_DISTRICT_UNKNOWN;
  FrDestroy(gameView());  // while the stand-in procedures are filled
}

}  // namespace
