// What a character holds: equipping parts and hands, dropping a hand, the
// weapon-form models of the server's form bits and the holstered main hand,
// seen on the composite's parts, the attachments and the stance.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/agentview/AvActKit.h"

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kAvEquipTestOff = 650;  // an off-hand of a type without a stance of its own
constexpr uint32_t kAvEquipTestShield = 651;  // type 24
// The item of main-hand type t is 600 + t.
constexpr uint32_t AvEquipTestMain(uint32_t type) { return 600 + type; }

class AvCharEquipTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    Pair();
    const float at[3] = {target->position.x, target->position.y, target->position.z};
    target->composite = CpsCreateComposite(AV_KIT_ACT_FILE, 0, at, nullptr, nullptr);
    for (uint32_t type : {2u, 5u, 6u, 7u, 15u, 22u, 26u, 27u, 32u, 35u, 36u}) Item(AvEquipTestMain(type), type);
    Item(kAvEquipTestOff, 12);
    Item(kAvEquipTestShield, 24);
    PutGhostFiles({369360, 369359, 369356, 14392, 158394, 175885, 230701, 153621, 153624, 153627, 153630, 153633,
                   153636, 164529, 265607, 265608});
  }
  void TearDown() override {
    for (uint32_t id : items_) ItCliItemFree(id);
    AvActKit::TearDown();
  }
  void Item(uint32_t id, uint32_t type) {
    ItCliItemSet(id, 1000 + id, type, 0, 0, 0, 0, 0, 0, nullptr);
    items_.push_back(id);
  }
  // The server's state flags of the target, as the notice's effect runs them.
  void Flags(uint32_t flags) {
    IAgentView::EffectChar* e = AvCharQueueEffect(target, 17);
    e->params[0] = flags;
    AvCharRunEffect(e);
  }
  // The kind and file of each attachment's first model.
  static std::vector<std::pair<uint32_t, uint32_t>> Attached(const AvCharView* v) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const IAgentView::LinkObject* o : v->attachments) {
      wchar name[FILE_NAME_CHARS] = {};
      ModelGetFileName(o->models[0], FILE_NAME_CHARS, name);
      out.emplace_back(o->kind, FileNameToId(name));
    }
    return out;
  }
  uint32_t Part(uint32_t part) const { return CpsGetSlotItem(target->composite, part); }

 private:
  std::vector<uint32_t> items_;
};

using AvEquipTestList = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(AvCharEquipTest, FormBitsPickModelsStancesAndHiddenHands) {
  struct Row {
    uint32_t form, top, mainType;
    uint32_t stance;
    AvEquipTestList attached;
    bool mainShown, offShown;
  };
  const Row rows[] = {
      {1, 0, 2, 11, {{9, 369360}}, false, true},
      {2, 0, 2, 1, {{9, 369359}, {10, 369356}}, false, false},
      {3, 0, 27, 1, {{9, 14392}}, false, true},
      {3, 0, 2, 1, {{9, 14392}}, false, true},
      {4, 0, 2, 9, {{9, 14392}, {8, 158394}}, false, false},
      {5, 0, 2, 2, {{9, 14392}}, false, true},
      {7, 0, 2, 2, {}, true, true},  // an unknown form byte: the weapons' own stance
      {0, 1, 2, 2, {{8, 175885}}, true, false},
      {0, 2, 2, 9, {{8, 230701}}, true, false},
      {0, 2, 5, 4, {}, true, true},  // top byte 2 only with main-hand type 2
      {1, 0, 6, 6, {}, true, true},  // main-hand type 6 keeps both items
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "form " << r.form << " top " << r.top << " main type " << r.mainType);
    Flags(0);
    AvCharEquip(target, 0, AvEquipTestMain(r.mainType));
    AvCharEquip(target, 1, kAvEquipTestOff);
    Flags(r.form << 16 | r.top << 24);
    EXPECT_EQ(target->stance, r.stance);
    EXPECT_EQ(Attached(target), r.attached);
    EXPECT_EQ(Part(0), r.mainShown ? AvEquipTestMain(r.mainType) : 0);
    EXPECT_EQ(Part(1), r.offShown ? kAvEquipTestOff : 0);
  }
  // Forms off: both hands shown again, the form models gone.
  Flags(0);
  EXPECT_TRUE(Attached(target).empty());
  EXPECT_EQ(Part(0), AvEquipTestMain(6));
  EXPECT_EQ(Part(1), kAvEquipTestOff);
}

TEST_F(AvCharEquipTest, FormThreeWithABowChangesNothing) {
  AvCharEquip(target, 0, AvEquipTestMain(5));
  ASSERT_EQ(target->stance, 4u);
  Flags(3u << 16);
  EXPECT_EQ(target->stance, 4u);
  EXPECT_TRUE(Attached(target).empty());
  EXPECT_EQ(Part(0), AvEquipTestMain(5));
}

TEST_F(AvCharEquipTest, HolsteredMainHandsByType) {
  struct Row {
    uint32_t type;
    AvEquipTestList attached;
    bool mainShown;
  };
  const Row rows[] = {
      {2, {{9, 153621}}, false},  {5, {{8, 153624}}, false},  {15, {{8, 153627}}, false},
      {22, {{9, 153630}}, false}, {26, {{9, 153633}}, false}, {27, {{9, 153636}}, false},
      {32, {{7, 164529}}, false}, {35, {{8, 265607}}, false}, {36, {{9, 265608}}, false},
      {7, {}, false},             // no holster model for the type: the hand is only hidden
      {6, {}, true},              // type 6 is never holstered
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Flags(0);
    AvCharEquip(target, 0, AvEquipTestMain(r.type));
    Flags(AV_STATE_HOLSTER);
    EXPECT_EQ(Attached(target), r.attached);
    EXPECT_EQ(Part(0), r.mainShown ? AvEquipTestMain(r.type) : 0);
  }
  // Equipping under the holster flag holsters the new weapon.
  AvCharEquip(target, 0, AvEquipTestMain(2));
  EXPECT_EQ(Attached(target), (AvEquipTestList{{9, 153621}}));
  EXPECT_EQ(Part(0), 0u);
}

TEST_F(AvCharEquipTest, DroppingAHandEmptiesItsPartAndItsHolster) {
  AvCharEquip(target, 0, AvEquipTestMain(2));
  AvCharEquip(target, 1, kAvEquipTestShield);
  EXPECT_EQ(target->stance, 1u);  // the shield's stance
  AvCharDropHand(target, 1);
  EXPECT_EQ(target->offHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(Part(1), 0u);
  EXPECT_EQ(target->stance, 2u);
  EXPECT_EQ(Part(0), AvEquipTestMain(2));

  Flags(AV_STATE_HOLSTER);
  ASSERT_EQ(Attached(target).size(), 1u);
  AvCharDropHand(target, 0);
  EXPECT_EQ(target->mainHandType, AV_CHAR_NO_WEAPON);
  EXPECT_TRUE(Attached(target).empty());
  EXPECT_EQ(Part(0), 0u);
}

// A character that is not a player drops both hands when it dies: parts and
// holster go with them.
TEST_F(AvCharEquipTest, ADeadStrangerDropsBothHands) {
  AvCharEquip(target, 0, AvEquipTestMain(2));
  AvCharEquip(target, 1, kAvEquipTestOff);
  Flags(AV_STATE_HOLSTER);
  ASSERT_EQ(Attached(target).size(), 1u);
  Flags(AV_STATE_HOLSTER | AV_STATE_DEAD);
  EXPECT_EQ(target->mainHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(target->offHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(Part(0), 0u);
  EXPECT_EQ(Part(1), 0u);
  EXPECT_TRUE(Attached(target).empty());
}

TEST_F(AvCharEquipTest, EquipmentTheItemClientDoesNotReportIsLoggedAndIgnored) {
  AvCharEquip(target, 0, AvEquipTestMain(2));
  AvCharEquip(target, 0, 999);
  EXPECT_EQ(log.Count("equipped unreported item #999"), 1u);
  EXPECT_EQ(target->mainHandItem, AvEquipTestMain(2));
  EXPECT_EQ(Part(0), AvEquipTestMain(2));
  // Other parts take any reported item; outside the composite's nine, none.
  AvCharEquip(target, 4, kAvEquipTestOff);
  EXPECT_EQ(Part(4), kAvEquipTestOff);
  AvCharEquip(target, 9, kAvEquipTestOff);
  EXPECT_EQ(log.Count("outside the composite"), 1u);
}

// Bangs: one at a time at the kind's bone, the view's bang flag with it;
// ids outside the bang and glow tables are logged and ignored.
TEST_F(AvCharEquipTest, BangsReplaceEachOtherAndIdsOutsideTheTablesAreIgnored) {
  PutGhostFiles({ConstGetNpcBang(1)->modelFiles[0], ConstGetNpcBang(2)->modelFiles[0]});
  AvCharSetBang(target, 1);
  AvCharSetBang(target, 2);
  EXPECT_EQ(Attached(target), (AvEquipTestList{{AV_LOOK_BANG, ConstGetNpcBang(2)->modelFiles[0]}}));
  EXPECT_TRUE(target->charFlags & AV_CHAR_BANG);
  AvCharClearBang(target);
  EXPECT_TRUE(Attached(target).empty());
  EXPECT_FALSE(target->charFlags & AV_CHAR_BANG);
  AvCharSetBang(target, 8);
  AvCharApplyGlow(target, 11);
  EXPECT_EQ(log.Count("outside the table"), 2u);
  EXPECT_TRUE(Attached(target).empty());
  EXPECT_FALSE(target->charFlags & (AV_CHAR_BANG | AV_CHAR_GLOW));
}

// The queue's equip (9) and hand-change (27) actions reach the hands.
TEST_F(AvCharEquipTest, EquipAndHandChangeActionsRunInTheQueue) {
  IAgentView::ActionChar* equip = AvCharQueueAction(target, 9);
  equip->params[0] = 0;
  equip->params[1] = AvEquipTestMain(15);
  AvCharQueueAction(target, 27)->params[0] = 0;
  AvCharRunQueue(target);
  EXPECT_EQ(target->mainHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(Part(0), 0u);
  AvCharQueueAction(target, 9)->params[1] = AvEquipTestMain(15);
  AvCharRunQueue(target);
  EXPECT_EQ(target->mainHandType, 15u);
  EXPECT_EQ(target->stance, 3u);
}

}  // namespace
