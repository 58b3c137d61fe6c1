// The composites' handles and the default player, the description and the poll.
#include "Engine/Graphics/GrBuildApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsApiKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCapItem = CPS_API_KIT_ITEM;  // kind 14 of profession 1

class CpsApiTest : public CpsApiKit {};

// ---- Handles and the default player -----------------------------------------------------------

TEST_F(CpsApiTest, EachCreateGivesOneHandleOfItsTypeAndTheLastCloseDestroys) {
  HModel model = nullptr;
  float scale = 0;
  HCompositePlayer p = Player(&model);
  HComposite c = CpsCreateComposite(CPS_KIT_BODY_FILE, 0, CPS_API_KIT_POSITION, nullptr, &scale);
  EXPECT_STREQ(p->typeName, "HCompositePlayer");
  EXPECT_STREQ(c->typeName, "HComposite");
  EXPECT_EQ(scale, 1.0f);
  ASSERT_NE(model, nullptr);
  HandleClose(model);
  // Closing the model handle leaves both composites alive; the count covers composites, not
  // models.
  EXPECT_EQ(CpsApiKitLiveCount(), 2u);

  // The base's entries take either type; a player's refuse a plain composite.
  for (HandleRec* h : {p, c}) {
    // Each call hands out a reference that the caller has to close.
    HModel m = CpsGetModel(h);
    EXPECT_NE(m, nullptr);
    HandleClose(m);
    EXPECT_EQ(CpsGetSlotItem(h, 0), 0u);
  }
  EXPECT_XQ_ASSERT(CpsSetPartMasks(c, 0, 0, 0, 0), "not a player composite");
  EXPECT_XQ_ASSERT(CpsClearEmblem(nullptr), "handle missing");
  EXPECT_XQ_ASSERT(CpsGetModel(nullptr), "handle missing");
  HGrTexture other = GrBuildSolidTexture(0xFFFFFFFF);
  EXPECT_XQ_ASSERT(CpsGetModel(other), "");
  HandleClose(other);

  // A duplicate is a second reference to the same player: closing the first handle leaves the
  // count at 2, and closing the duplicate brings it to 1, the plain composite.
  HCompositePlayer second = HandleDuplicate(p);
  HandleClose(p);
  EXPECT_EQ(CpsApiKitLiveCount(), 2u);
  HandleClose(second);
  EXPECT_EQ(CpsApiKitLiveCount(), 1u);
  HandleClose(c);
  EXPECT_EQ(CpsApiKitLiveCount(), 0u);
}

TEST_F(CpsApiTest, TheDefaultPlayerHoldsItsOwnReference) {
  HCompositePlayer p = Player();
  CpsSetDefaultPlayer(p);
  CpsSetDefaultPlayer(p);  // with itself: the new reference comes first
  // The test gives up its own handle, so from here only the default player's reference keeps the
  // composite alive.
  HandleClose(p);
  EXPECT_EQ(CpsApiKitLiveCount(), 1u);
  CpsCompositeInfo info;
  // A null handle stands for the default player, so the description is the one of the player set
  // above.
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 1u);
  EXPECT_EQ(info.appearance, CpsApiKitAppearance());
  EXPECT_NE(CpsDefaultPlayerGeometry(kCapItem), 0u);

  // The poll fills the part texture cache, so the release below has something to empty.
  CpsPollComposites();
  EXPECT_GT(CpsPartTextureCache().Count(), 0u);
  CpsReleaseAll();
  EXPECT_EQ(CpsApiKitLiveCount(), 0u);
  EXPECT_EQ(CpsPartTextureCache().Count(), 0u);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 0u);
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 0u);
}

TEST_F(CpsApiTest, TheDescriptionWithoutAPlayerIsZeros) {
  CpsCompositeInfo info;
  // Filled with a pattern first, so a byte the call fails to write shows up in the comparison with
  // zeros.
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 0u);
  const CpsCompositeInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  EXPECT_XQ_ASSERT(CpsGetCompositeInfo(nullptr, nullptr), "no description");
  EXPECT_XQ_ASSERT(CpsUpdateAppearance(nullptr, CpsApiKitAppearance(), nullptr), "no player");

  // A worn composite item with a dye of its own, through the handle.
  HCompositePlayer p = Player();
  Item(900, kCapItem, 0, 7, 0x1234, CPS_ITEM_COMPOSITE | CPS_ITEM_CUSTOM_DYE);
  CpsSetSlotItem(p, 4, 900, 0x1234);
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(CpsGetCompositeInfo(p, &info), 1u);
  EXPECT_EQ(info.count, 1u);
  EXPECT_EQ(info.ids[0], kCapItem);
  EXPECT_EQ(info.dyes[0], 0x1234u);
  EXPECT_EQ(info.colours[0], 7u);
  // The entry after the last worn item must be zero, not the 0xAB pattern left from before the
  // call.
  EXPECT_EQ(info.ids[1], 0u);
  HandleClose(p);
}

// ---- The poll ------------------------------------------------------------------------------------

// Stays pending for `rounds` polls; can take itself off the list from its update.
class CapPollComposite : public CpsTestComposite {
 public:
  // A non-zero result means finished. With rounds 0 the first visit ends it (1 > 0); with rounds 1
  // the first keeps it pending and the second ends it (2 > 1).
  uint32_t Update() override {
    ++visits;
    // Takes the composite off the list while the poll is walking it, so the poll can't rely on
    // this link to find the next one.
    if (unlinkSelf) ListLinkUnlink(&lists.pending);
    return visits > rounds;
  }
  uint32_t rounds = 0;
  uint32_t visits = 0;
  bool unlinkSelf = false;
};

TEST_F(CpsApiTest, OnePollRunsEveryPendingComposite) {
  std::vector<HCompositePlayer> players;
  for (int i = 0; i < 8; ++i) players.push_back(Player());
  // New players start out pending, and a single poll must finish all eight, not one per call.
  EXPECT_NE(CpsPendingFirst(), nullptr);
  CpsPollComposites();
  EXPECT_EQ(CpsPendingFirst(), nullptr);
  for (HCompositePlayer p : players) HandleClose(p);

  CapPollComposite a, b, c;
  a.unlinkSelf = true;
  b.rounds = 1;
  for (CapPollComposite* x : {&a, &b, &c}) CpsMarkPending(x);
  CpsPollComposites();
  EXPECT_EQ(a.visits, 1u);
  EXPECT_EQ(c.visits, 1u);  // reached after a took itself off the list
  EXPECT_TRUE(CpsIsPending(&b));
  EXPECT_FALSE(CpsIsPending(&c));
  CpsPollComposites();
  EXPECT_EQ(b.visits, 2u);
  // The second poll visits only b; a and c stay at one visit each.
  EXPECT_EQ(a.visits + c.visits, 2u);
  EXPECT_EQ(CpsPendingFirst(), nullptr);
}

}  // namespace
