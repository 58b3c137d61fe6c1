// Models linked to a character: each kind's bone and the fallback, the
// duplicate and dead-character rules, removal by kind and key, and what a
// death keeps.
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvActKit.h"

#include <vector>

namespace {

class AvCharAttachTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    Pair();
  }
  static std::vector<uint32_t> Kinds(const AvCharView* v) {
    std::vector<uint32_t> kinds;
    for (const IAgentView::LinkObject* o : v->attachments) kinds.push_back(o->kind);
    return kinds;
  }
};

TEST_F(AvCharAttachTest, EachKindTakesItsBoneOrTheFallback) {
  constexpr uint32_t kFallback = 0x8EBF;
  struct Case {
    uint32_t kind;
    uint32_t first, second;  // second 0: one model
  };
  // The slot character's set lists 0x0932B878 and 0x5F19EA9B only; the
  // part model names no bone of its own.
  AvCharView* slotChar = ActChar(6, AV_KIT_SLOT_FILE);
  ASSERT_NE(slotChar, nullptr);
  const Case cases[] = {
      {0, 0x5F19EA9B, 0},          {1, kFallback, 0}, {2, kFallback, 0}, {3, kFallback, 0},
      {4, 0x0932B878, 0x5F19EA9B}, {5, 0x0932B878, 0x5F19EA9B},          {6, kFallback, 0},
      {7, 0x0932B878, 0x5F19EA9B}, {8, 0x0932B878, 0}, {9, 0x5F19EA9B, 0}, {10, kFallback, 0},
      {11, kFallback, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(AvCharAttach(slotChar, c.kind, 0, AV_KIT_PART_FILE, 1, 0));
    const IAgentView::LinkObject* o = slotChar->attachments.Last();
    EXPECT_EQ(o->kind, c.kind);
    EXPECT_EQ(o->bone[0], c.first);
    EXPECT_NE(o->models[0], nullptr);
    EXPECT_EQ(o->bone[1], c.second);
    EXPECT_EQ(o->models[1] != nullptr, c.second != 0);
  }
  EXPECT_FALSE(AvCharAttach(slotChar, AV_ATTACH_KINDS, 0, AV_KIT_PART_FILE, 1, 0));
}

TEST_F(AvCharAttachTest, DuplicatesAndTheDeadGetNone) {
  ASSERT_TRUE(AvCharAttach(target, 3, 5, AV_KIT_PART_FILE, 1, AV_ATTACH_ONCE));
  EXPECT_FALSE(AvCharAttach(target, 3, 5, AV_KIT_PART_FILE, 1, AV_ATTACH_ONCE));
  EXPECT_TRUE(AvCharAttach(target, 3, 6, AV_KIT_PART_FILE, 1, AV_ATTACH_ONCE));  // another key
  EXPECT_TRUE(AvCharAttach(target, 3, 5, AV_KIT_PART_FILE, 1, 0));               // duplicates allowed
  EXPECT_EQ(Kinds(target).size(), 3u);
  target->charFlags |= AV_CHAR_DEAD;
  EXPECT_FALSE(AvCharAttach(target, 1, 0, AV_KIT_PART_FILE, 1, AV_ATTACH_ANY_TIME));
}

TEST_F(AvCharAttachTest, RemovalByKindAndKeyAndAllButOneKind) {
  for (uint32_t kind : {1u, 3u, 3u, 11u})
    ASSERT_TRUE(AvCharAttach(target, kind, kind == 3 ? 2 : 0, AV_KIT_PART_FILE, 1, 0));
  AvCharAttach(target, 3, 9, AV_KIT_PART_FILE, 1, 0);
  AvCharDetach(target, 3, 2);  // both of key 2; no particles, so at once
  EXPECT_EQ(Kinds(target), (std::vector<uint32_t>{1, 11, 3}));
  AvCharDetachAllBut(target, true, AV_ATTACH_KEPT);
  EXPECT_EQ(Kinds(target), (std::vector<uint32_t>{11}));
}

TEST_F(AvCharAttachTest, DeathKeepsOnlyTheAuras) {
  AvCharSetAura(target, 2, true);
  AvCharAttach(target, 8, 0, AV_KIT_PART_FILE, 1, 0);
  AvCharAttach(target, 3, 4, AV_KIT_PART_FILE, 1, 0);
  ASSERT_EQ(Kinds(target).size(), 3u);
  IAgentView::EffectChar* e = AvCharQueueEffect(target, 17);
  e->params[0] = AV_STATE_DEAD;
  AvCharRunEffect(e);
  EXPECT_EQ(Kinds(target), (std::vector<uint32_t>{AV_ATTACH_AURA}));
  // An aura id outside the table is logged and ignored.
  AvCharSetAura(target, 44, true);
  EXPECT_EQ(log.Count("outside the table"), 1u);
}

}  // namespace
