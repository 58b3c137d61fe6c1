// The collect page opened by the collector's notice (132 then 198) with the
// player's stacks from the server half: the missing line, the collect
// button, the exchange with the smallest stacks first, a collector without
// a sample, the inventory's events, answers, and the reward box's room.
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVnCollectBag = 100, kVnCollectSet = 7, kVnCollectSample = 50;

class VnCollectTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, "0"}, {4, std::to_string(kVnCollectBag)},
               {5, "64"}, {6, "0"}});
    sound.Start();
  }
  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }
  // An item of collection `set` (0: its own) with this quantity.
  void Item(uint32_t id, uint32_t quantity, uint32_t set = kVnCollectSet) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"},
               {9, "0"}});
    Send(356, {{1, std::to_string(id)}, {2, std::to_string(set ? set : 1000 + id)}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
  }
  void Carry(uint32_t item, uint32_t slot) {
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)}, {3, std::to_string(kVnCollectBag)},
               {4, std::to_string(slot)}});
  }
  // The collector's page: a sample asking for `required` (0: none) and rewards 61 and 62.
  FrId Page(uint32_t required) {
    Item(61, 1, 0);
    Item(62, 1, 0);
    if (required) Item(kVnCollectSample, required);
    Begin(11);
    Send(132, {{2, LoopbackHexWords({required ? kVnCollectSample : 0, 61, 62})}});
    Send(198, {{1, "2"}, {2, "\"Bring me pelts.\""}});
    return GmVendorKit::Page(VN_PAGE_COLLECT);
  }
  static FrId Kid(FrId page, int32_t id) { return FrGetChild(page, id); }
  static bool Enabled(FrId page) { return FrIsEnabled(Kid(page, VN_COLLECT_CHILD_COLLECT)) != 0; }
  static std::string Missing(FrId page) {
    const FrId line = Kid(page, VN_COLLECT_CHILD_MISSING);
    if (!line || !FrIsVisible(line)) return "";
    Array<wchar> source;
    FrSendMsg(line, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : "";
  }
  // The exchanges the server half got, decoded as
  // "<kind>: <item>x<quantity> ... | <reward>" (a plain 80 gives whole stacks).
  std::vector<std::string> Exchanges() {
    std::vector<std::string> out;
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      std::vector<uint32_t> w(rec.size() / 4);
      std::memcpy(w.data(), rec.data(), w.size() * 4);
      if (w.empty() || (w[0] != 80 && w[0] != 83)) continue;
      const bool quantities = w[0] == 83;
      std::string line = std::to_string(w[1]) + ":";
      const uint32_t count = w[3];
      for (uint32_t i = 0; i < count; ++i) {
        line += " " + std::to_string(w[4 + i]);
        if (quantities) line += "x" + std::to_string(rec[4 * 21 + i]);
      }
      const size_t received = quantities ? 4 + 16 + 5 : 4 + 16;
      line += " |";
      for (uint32_t i = 0; i < w[received + 1]; ++i) line += " " + std::to_string(w[received + 2 + i]);
      out.push_back(line);
    }
    return out;
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

TEST_F(VnCollectTest, TheExchangeGivesTheSmallestStacksFirst) {
  Item(41, 4);
  Item(42, 3);
  Item(43, 7);
  Item(44, 9, 0);  // another collection
  for (uint32_t i = 0; i < 4; ++i) Carry(41 + i, i);
  const FrId page = Page(10);
  ASSERT_TRUE(page);
  EXPECT_TRUE(Kid(page, VN_COLLECT_CHILD_ICON));
  EXPECT_EQ(Missing(page), "") << "enough held";
  EXPECT_TRUE(Enabled(page)) << "the first reward is chosen";
  // The player chooses the second reward, then collects.
  FrSendMsg(CtlViewGetContent(Kid(page, VN_COLLECT_CHILD_LIST)), 88, 62, 0);
  Exchanges();
  Press(page, VN_COLLECT_CHILD_COLLECT);
  Press(page, VN_COLLECT_CHILD_COLLECT);
  EXPECT_EQ(Exchanges(), (std::vector<std::string>{"2: 42x3 41x4 43x3 | 62"})) << "one exchange at a time";
  EXPECT_FALSE(Enabled(page));
  Send(199, {{1, "2"}, {2, "3"}});
  EXPECT_TRUE(Kid(page, VN_COLLECT_CHILD_BOX)) << "the refusal's box";
  EXPECT_TRUE(Enabled(page));
  // A double click on a reward row presses the button.
  const FrId row = CtlFrameListGetItem(CtlViewGetContent(Kid(page, VN_COLLECT_CHILD_LIST)), 62);
  FrNotifyParent(row, 8, 0, 0);
  EXPECT_EQ(Exchanges().size(), 1u);
  Send(205, {{1, "2"}});
  EXPECT_TRUE(sound.Played(VN_SOUND_COLLECT));
}

TEST_F(VnCollectTest, TheMissingLineFollowsThePlayersStacks) {
  Item(41, 2);
  Item(42, 2);
  Carry(41, 0);
  Carry(42, 1);
  const FrId page = Page(5);
  const std::string name = GmTextSpy(ItCliGetItemName(kVnCollectSample, 0, 1));
  EXPECT_EQ(Missing(page), "969{1:1,10:" + name + "}");
  EXPECT_FALSE(Enabled(page)) << "a reward chosen, one piece missing";
  // Another matching stack arrives: nothing is missing.
  Item(43, 3);
  Carry(43, 2);
  EXPECT_EQ(Missing(page), "");
  EXPECT_TRUE(Enabled(page));
  // One more while enough is held changes nothing; one leaving counts again.
  Item(44, 1);
  Carry(44, 3);
  EXPECT_TRUE(Enabled(page));
  GameEvtInvItemSlotRec left{ItCliGetPlayerOwnerKey(), 43, 0, 2};
  GameEvtSend<GameEvtInvItemLeft>(&left);
  EXPECT_EQ(Missing(page), "") << "2 + 2 + 1";
  GameEvtInvItemSlotRec gone{ItCliGetPlayerOwnerKey(), 44, 0, 3};
  GameEvtSend<GameEvtInvItemLeft>(&gone);
  EXPECT_EQ(Missing(page), "969{1:1,10:" + name + "}");
  EXPECT_FALSE(Enabled(page));
}

// The exchange carries at most 255 of one stack: a larger stack counts for
// no more than it can hand over.
TEST_F(VnCollectTest, AStackCountsForWhatOneExchangeEntryCarries) {
  Item(41, 300);
  Carry(41, 0);
  const FrId page = Page(300);
  ASSERT_TRUE(page);
  const std::string name = GmTextSpy(ItCliGetItemName(kVnCollectSample, 0, 1));
  EXPECT_EQ(Missing(page), "969{1:45,10:" + name + "}");
  EXPECT_FALSE(Enabled(page));
  Press(page, VN_COLLECT_CHILD_COLLECT);
  EXPECT_EQ(Exchanges(), std::vector<std::string>{}) << "not 255 sent as if it were 300";
  Item(42, 50);
  Carry(42, 1);
  EXPECT_EQ(Missing(page), "");
  Press(page, VN_COLLECT_CHILD_COLLECT);
  EXPECT_EQ(Exchanges(), (std::vector<std::string>{"2: 42x50 41x250 | 61"}));
}

// Every carried item counts, however many the player carries.
TEST_F(VnCollectTest, StacksBeyondTheFiftyFourthItemCount) {
  for (uint32_t i = 0; i < 58; ++i) {
    Item(100 + i, 1, 0);
    Carry(100 + i, i);
  }
  Item(41, 3);
  Item(42, 3);
  Carry(41, 58);
  Carry(42, 59);
  const FrId page = Page(6);
  EXPECT_EQ(Missing(page), "");
  EXPECT_TRUE(Enabled(page));
}

TEST_F(VnCollectTest, ACollectorWithoutASampleGivesItsRewardsForNothing) {
  const FrId page = Page(0);
  ASSERT_TRUE(page);
  for (int32_t id : {VN_COLLECT_CHILD_ICON, VN_COLLECT_CHILD_COUNT, VN_COLLECT_CHILD_MISSING})
    EXPECT_FALSE(Kid(page, id)) << id;
  EXPECT_TRUE(Enabled(page));
  Exchanges();
  Press(page, VN_COLLECT_CHILD_COLLECT);
  EXPECT_EQ(Exchanges(), (std::vector<std::string>{"2: | 61"}));
}

TEST_F(VnCollectTest, ASampleWithoutACollectionDisablesCollecting) {
  Item(41, 9);
  Carry(41, 0);
  // Only the sample's file part: its details (and so its collection) never came.
  Send(354, {{1, std::to_string(kVnCollectSample)}, {2, "0x3E0FF"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"},
             {8, "0"}, {9, "0"}});
  Item(61, 1, 0);
  Begin(11);
  Send(132, {{2, LoopbackHexWords({kVnCollectSample, 61})}});
  Send(198, {{1, "2"}, {2, "\"Bring me pelts.\""}});
  const FrId page = GmVendorKit::Page(VN_PAGE_COLLECT);
  ASSERT_TRUE(page);
  EXPECT_FALSE(Enabled(page));
  EXPECT_EQ(log.Count("a sample without a collection"), 1u);
}

// {page height} -> whether the reward's box shows: it needs about 90 units above the list.
TEST_F(VnCollectTest, TheRewardBoxGivesWayToTheList) {
  // The page alone under the view, made from a record as the window hands it over.
  Item(61, 1, 0);
  const uint32_t rewards[1] = {61};
  VnPageRecord rec{};
  rec.kind = VN_PAGE_COLLECT;
  rec.count = 1;
  rec.values = rewards;
  const FrId page = view().Open(20, VnCollectProc, reinterpret_cast<uintptr_t>(&rec), 0, u"VnCollect");
  ASSERT_TRUE(page);
  FrShow(page, 1);
  for (const auto& [height, shown] : std::vector<std::pair<float, bool>>{{400, true}, {180, false}, {400, true}}) {
    FrSetRect(page, Vec2{4, 4}, Vec2{400, height});
    Frame();
    EXPECT_EQ(FrIsVisible(Kid(page, VN_COLLECT_CHILD_DETAIL)) != 0, shown) << height;
  }
}

}  // namespace
