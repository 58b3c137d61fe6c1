// A character's model as the character client's equipment builds it: slot
// words and dyes, part 2's model file, the creation and detail flags, the
// default player, the rebuild that keeps the parts, an override look and
// back, the doll.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsApi.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/AvKitMission.h"
#include "support/agentview/AvKitWorn.h"
#include "support/fakes/PrDefaultsScope.h"

#include <vector>

namespace {

constexpr uint32_t kAvLookTestDye = 5;

using AvCharLookTest = AvWornKit;

TEST_F(AvCharLookTest, SlotWordsReachTheCompositeWithTheirDyesAndPartTwosModelFile) {
  AvCharView* v = Wearing(50, {AV_LOOK_KIT_MAIN, AV_LOOK_KIT_OFF | kAvLookTestDye << 16, AV_KIT_PART_FILE,
                              AV_LOOK_KIT_ARMOUR, 0});
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->model, nullptr);
  const CompositeBase* c = CompositeOf(v->model);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->itemIds[0], AV_LOOK_KIT_MAIN);
  EXPECT_EQ(Dye(c, 0), AV_LOOK_DEFAULT_DYE);  // a word without a dye
  EXPECT_EQ(c->itemIds[1], AV_LOOK_KIT_OFF);
  EXPECT_EQ(Dye(c, 1), kAvLookTestDye);
  EXPECT_EQ(c->itemIds[3], AV_LOOK_KIT_ARMOUR);
  EXPECT_EQ(c->itemIds[4], 0u);
  // Body part 2's word is a loaded model file: linked, not worn.
  EXPECT_EQ(c->itemIds[2], 0u);
  ASSERT_NE(v->modelPart, nullptr);
  EXPECT_EQ(v->modelPartKey, ModelGetLinkKey(v->modelPart));
  EXPECT_NE(v->animSet, nullptr);
}

TEST_F(AvCharLookTest, CreationFlagsByOwnCharacterInstanceTypeAndPreference) {
  PrDefaultsScope prefs;
  struct Case {
    bool own;
    uint32_t instanceType;
    bool fullPlayers;  // preference 82
    uint32_t createFlags, lowRes;
  };
  const Case cases[] = {
      {false, 0, false, 0, 1}, {true, 0, false, 2, 0}, {false, 1, false, 0, 0}, {false, 0, true, 0, 0},
  };
  uint32_t id = 60;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "own " << k.own << " instance " << k.instanceType << " pref " << k.fullPlayers);
    ASSERT_TRUE(AvKitSetInstanceType(k.instanceType));
    PrSetBool(AV_LOOK_PREF_PLAYER_DETAIL, k.fullPlayers);
    AvCharView* v = Wearing(id++, {AV_LOOK_KIT_MAIN});
    ASSERT_NE(v, nullptr);
    if (k.own) {
      v->charFlags |= AV_CHAR_OWN;
      AvCharRebuildModel(v);
    }
    auto* p = dynamic_cast<CICompositePlayer*>(CompositeOf(v->model));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->createFlags & 2, k.createFlags);
    EXPECT_EQ(p->lowRes, k.lowRes);
    // The own character's composite is the default player.
    CpsCompositeInfo info;
    EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), k.own ? 1u : 0u);
    CpsSetDefaultPlayer(nullptr);
    AvManagerRemove(v);
  }
}

TEST_F(AvCharLookTest, ARebuildKeepsEveryPartAndPlaysSlotSix) {
  AvCharView* v = Wearing(51, {AV_LOOK_KIT_MAIN, 0, 0, AV_LOOK_KIT_ARMOUR});
  ASSERT_NE(v, nullptr);
  AvCharSetPart(v, 1, AV_LOOK_KIT_OFF);
  AvCharSetPart(v, 3, 0);
  AvCharAttach(v, AV_ATTACH_KEPT, 0, AV_KIT_PART_FILE, 1, 0);
  AvCharAttach(v, 8, 0, AV_KIT_PART_FILE, 1, 0);
  uint32_t before[AV_LOOK_PARTS];
  for (uint32_t s = 0; s < AV_LOOK_PARTS; ++s) before[s] = CpsGetSlotItem(v->composite, s);
  HModel old = HandleDuplicate(v->model);
  AvCharRebuildModel(v);
  EXPECT_NE(HandleGetObject(v->model, MODEL_HANDLE_KEY), HandleGetObject(old, MODEL_HANDLE_KEY));
  HandleClose(old);
  for (uint32_t s = 0; s < AV_LOOK_PARTS; ++s) EXPECT_EQ(CpsGetSlotItem(v->composite, s), before[s]) << s;
  EXPECT_EQ(Dye(CompositeOf(v->model), 0), AV_LOOK_DEFAULT_DYE);  // the word's dye stays
  EXPECT_EQ(v->animSlot, AV_SLOT_REBUILT);
  // Only kind 11 survives.
  ASSERT_EQ(KindsOf(v), std::vector<uint32_t>{AV_ATTACH_KEPT});
}

TEST_F(AvCharLookTest, AnOverrideLookAndBack) {
  constexpr uint32_t kClass = 3;
  MonsterAgent(kClass, CPS_KIT_BODY_FILE, 0, 0);
  AvCharView* v = Wearing(52, {AV_LOOK_KIT_MAIN});
  ASSERT_NE(v, nullptr);
  AvCharEquip(v, 0, AV_LOOK_KIT_MAIN);
  AvCharEquip(v, 1, AV_LOOK_KIT_OFF);
  AvCharAttach(v, AV_ATTACH_KEPT, 0, AV_KIT_PART_FILE, 1, 0);
  AvCharAttach(v, 3, 1, AV_KIT_PART_FILE, 1, 0);
  const float ownScale = v->scale;
  AvCharSetOverride(v, CH_CLI_ID_NPC + kClass);
  ASSERT_NE(v->overrideComposite, nullptr);
  EXPECT_EQ(v->overrideLook, CH_CLI_ID_NPC + kClass);
  const CompositeBase* look = CompositeOf(v->model);
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(dynamic_cast<const CICompositePlayer*>(look), nullptr);
  // The weapons in hand go to the look's hands.
  EXPECT_EQ(CpsGetSlotItem(v->overrideComposite, 0), AV_LOOK_KIT_MAIN);
  EXPECT_EQ(CpsGetSlotItem(v->overrideComposite, 1), AV_LOOK_KIT_OFF);
  EXPECT_NE(v->overrideAnimSet, nullptr);
  EXPECT_EQ(AvCharAnimSet(v), v->overrideAnimSet);
  ASSERT_EQ(KindsOf(v), std::vector<uint32_t>{AV_ATTACH_KEPT});
  // A rebuild meanwhile keeps the look on show.
  AvCharRebuildModel(v);
  EXPECT_EQ(CompositeOf(v->model), look);

  AvCharClearOverride(v);
  EXPECT_EQ(v->overrideComposite, nullptr);
  EXPECT_EQ(v->overrideLook, 0u);
  EXPECT_NE(dynamic_cast<CICompositePlayer*>(CompositeOf(v->model)), nullptr);
  EXPECT_EQ(v->scale, ownScale);
  EXPECT_EQ(AvCharAnimSet(v), v->animSet);
}

// On missions of types 3 and 19 players carry the map's model (kind 2):
// made with the model, gone under an override look and back after it, back
// on resurrection.
TEST_F(AvCharLookTest, PlayersCarryTheMapsModelOnSomeMissions) {
  uint32_t map = 0;
  while (map < CONST_MAP_COUNT && ConstGetMission(map)->words[MISSION_W_KIND] != 3) ++map;
  ASSERT_LT(map, CONST_MAP_COUNT);
  MsCliGetContext()->mapId = map;
  AvMapStartup();
  PutModel(ContentModelCube(), AV_LOOK_MAP_FILE);
  MonsterAgent(2, CPS_KIT_BODY_FILE, 0, 0);
  AvCharView* v = Wearing(56, {AV_LOOK_KIT_MAIN});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(KindsOf(v), std::vector<uint32_t>{AV_LOOK_MAP_KIND});
  AvCharSetOverride(v, CH_CLI_ID_NPC + 2);
  EXPECT_TRUE(KindsOf(v).empty());
  AvCharClearOverride(v);
  EXPECT_EQ(KindsOf(v), std::vector<uint32_t>{AV_LOOK_MAP_KIND});
  IAgentView::EffectChar* e = AvCharQueueEffect(v, 17);
  e->params[0] = AV_STATE_DEAD;
  AvCharRunEffect(e);
  AvCharStepQueue(v);
  ASSERT_TRUE(v->Dead());
  EXPECT_TRUE(KindsOf(v).empty());  // no particles: gone at once
  AvCharRunEffect(AvCharQueueEffect(v, 17));
  EXPECT_EQ(KindsOf(v), std::vector<uint32_t>{AV_LOOK_MAP_KIND});
  // Elsewhere none.
  AvMapReset();
  AvCharRebuildModel(v);
  EXPECT_TRUE(KindsOf(v).empty());
}

TEST_F(AvCharLookTest, TheDollCopiesThePartsOrTakesTheOverrideLook) {
  AvCharView* v = Wearing(53, {AV_LOOK_KIT_MAIN, AV_LOOK_KIT_OFF});
  ASSERT_NE(v, nullptr);
  AvCharSetPart(v, 3, AV_LOOK_KIT_ARMOUR);
  HModel m = nullptr;
  HandleRec* doll = AvCharBuildDollModel(v, &m);
  ASSERT_NE(doll, nullptr);
  ASSERT_NE(m, nullptr);
  for (uint32_t s = 0; s < AV_LOOK_PARTS; ++s)
    EXPECT_EQ(CpsGetSlotItem(doll, s), CpsGetSlotItem(v->composite, s)) << s;
  EXPECT_NE(dynamic_cast<CICompositePlayer*>(CompositeOf(m)), nullptr);
  HandleClose(m);
  HandleClose(doll);

  MonsterAgent(4, CPS_KIT_BODY_FILE, 0, 0);
  AvCharSetOverride(v, CH_CLI_ID_NPC + 4);
  doll = AvCharBuildDollModel(v, &m);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(dynamic_cast<CICompositePlayer*>(CompositeOf(m)), nullptr);
  HandleClose(m);
  HandleClose(doll);
}

// Equipment sent before the character had a view is kept by the character
// client; the view it gets wears it.
TEST_F(AvCharLookTest, AViewMadeLaterWearsTheEquipmentSentBefore) {
  constexpr uint32_t kLate = 53, kHead = 4;
  AvKitWorn(kLate, {AV_LOOK_KIT_MAIN});
  AgCreateAgent(WsStandingAgent(kLate, 1, CH_CLI_ID_PLAYER | 1, Flat().x, Flat().y));
  ChCliSetEquipmentSlot(kLate, ChCliGetViewSlotB(kHead), AV_LOOK_KIT_ARMOUR);
  ASSERT_EQ(ChCliGetAgentEquipView(kLate, kHead), AV_LOOK_KIT_ARMOUR);
  auto* v = new AvCharView(kLate, CH_CLI_ID_PLAYER | 1, 1, 7);
  ASSERT_TRUE(AvManagerAdd(v));
  ASSERT_NE(v->composite, nullptr);
  EXPECT_EQ(CpsGetSlotItem(v->composite, kHead), AV_LOOK_KIT_ARMOUR);
  EXPECT_EQ(CpsGetSlotItem(v->composite, 0), AV_LOOK_KIT_MAIN);
}

}  // namespace
