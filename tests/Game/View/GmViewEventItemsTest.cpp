// The game view's item events and the pieces it makes on request, through
// the real view: the salvage decisions, the remembered upgrade values, the
// camera's buff effects, the screen flash, the credits, the score summary,
// the animation monitor, the bag preferences and trade requests for agents
// without a view.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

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
  // An item the item client does not know is not salvaged.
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

}  // namespace
