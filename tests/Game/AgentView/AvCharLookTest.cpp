// A character's model as the character client's equipment builds it: slot
// words and dyes, part 2's model file, the creation and detail flags, the
// rebuild that keeps the parts, an override look and back, the doll; team
// and glow colours of the model; the surface flags of body parts.
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/AvCharLookInternal.h"
#include "Game/AgentView/CpsApi.h"
#include "Game/AgentView/CpsBaseInternal.h"
#include "Item/ItCliApi.h"
#include "support/agentview/AvKitMission.h"
#include "support/agentview/CpsKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/fakes/PrDefaultsScope.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kAvLookTestMain = 701, kAvLookTestOff = 702, kAvLookTestArmour = 703;
constexpr uint32_t kAvLookTestDye = 5;
constexpr uint32_t kAvLookTestCharKind = 1;  // the agent world's kind of a character

TEST(AvCharSurfaceFlagsTable, EachFileBitMapsToItsSurfaceAndNoneToEight) {
  struct Row {
    uint32_t file, surface;
  };
  const Row rows[] = {
      {0x1, 0x1},   {0x800, 0x2},   {0x400, 0x4},    {0x8, 0x40},     {0x10, 0x20},  {0x80, 0x80},
      {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}, {0, 0x8},      {0x2, 0x8},    {0x1 | 0x4000, 0x201},
  };
  for (const Row& r : rows) EXPECT_EQ(AvCharSurfaceFlags(r.file), r.surface) << std::hex << r.file;
}

class AvCharLookTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    GrTextureSetUnpackBudget(0);
    PutCatalogue(ContentCompositeCatalogueForProfession(1));
    ASSERT_EQ(CpsLoadData(), 1);
    Item(kAvLookTestMain, CPS_KIT_ITEM_PLAIN_FILE, 2);
    Item(kAvLookTestOff, CPS_KIT_ITEM_PLAIN_FILE, 12);
    Item(kAvLookTestArmour, CPS_KIT_ITEM_MASKED_FILE, 0);
  }
  void TearDown() override {
    AvManagerShutdown();
    for (uint32_t id : {kAvLookTestMain, kAvLookTestOff, kAvLookTestArmour}) ItCliItemFree(id);
    CpsShutdown();
    CpsKit::TearDown();
  }
  // The character client's equipment of an agent: the appearance of a
  // profession-1 player and the body parts' words.
  static void Worn(uint32_t agent, std::initializer_list<uint32_t> words) {
    ChCliContext* c = ChCliGetContext();
    if (c->slots.Count() <= agent) c->slots.GrowToCount(agent + 1);
    ChCliAgentSlot& s = c->slots[agent];
    s = ChCliAgentSlot{};
    s.word0 = ChCliPackField(3, 1);
    std::copy(words.begin(), words.end(), s.words);
  }
  // A player character (player number 7) of agent `id` wearing `words`.
  AvCharView* Player(uint32_t id, std::initializer_list<uint32_t> words) {
    AgCreateAgent(WsStandingAgent(id, kAvLookTestCharKind, CH_CLI_ID_PLAYER | 1, Flat().x, Flat().y));
    Worn(id, words);
    auto* v = new AvCharView(id, CH_CLI_ID_PLAYER | 1, 1, 7);
    return AvManagerAdd(v) ? v : nullptr;
  }
  // The composite behind a view's model.
  static CompositeBase* CompositeOf(HModel model) {
    for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c))
      if (HandleGetObject(c->model, MODEL_HANDLE_KEY) == HandleGetObject(model, MODEL_HANDLE_KEY)) return c;
    return nullptr;
  }
  static std::vector<uint32_t> KindsOf(const AvCharView* v) {
    std::vector<uint32_t> kinds;
    for (const IAgentView::LinkObject* o : v->attachments) kinds.push_back(o->kind);
    return kinds;
  }
  // The mission of a map whose team colours count, as the agent map reads it.
  static void TeamColourMission() {
    uint32_t map = 0;
    while (map < CONST_MAP_COUNT && !(ConstGetMission(map)->words[MISSION_W_FLAGS] & AV_MISSION_TEAM_COLOURS)) ++map;
    ASSERT_LT(map, CONST_MAP_COUNT);
    MsCliGetContext()->mapId = map;
    AvMapStartup();
  }
  static uint32_t Dye(const CompositeBase* c, uint32_t slot) { return CpsLookDye(c->slots[slot].look); }
};

TEST_F(AvCharLookTest, SlotWordsReachTheCompositeWithTheirDyesAndPartTwosModelFile) {
  AvCharView* v = Player(50, {kAvLookTestMain, kAvLookTestOff | kAvLookTestDye << 16, AV_KIT_PART_FILE,
                              kAvLookTestArmour, 0});
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->model, nullptr);
  const CompositeBase* c = CompositeOf(v->model);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->itemIds[0], kAvLookTestMain);
  EXPECT_EQ(Dye(c, 0), AV_LOOK_DEFAULT_DYE);  // a word without a dye
  EXPECT_EQ(c->itemIds[1], kAvLookTestOff);
  EXPECT_EQ(Dye(c, 1), kAvLookTestDye);
  EXPECT_EQ(c->itemIds[3], kAvLookTestArmour);
  EXPECT_EQ(c->itemIds[4], 0u);
  // Part 2's word is a loaded model file: linked, not worn.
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
    AvCharView* v = Player(id++, {kAvLookTestMain});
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
  AvCharView* v = Player(51, {kAvLookTestMain, 0, 0, kAvLookTestArmour});
  ASSERT_NE(v, nullptr);
  AvCharSetPart(v, 1, kAvLookTestOff);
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
  AvCharView* v = Player(52, {kAvLookTestMain});
  ASSERT_NE(v, nullptr);
  AvCharEquip(v, 0, kAvLookTestMain);
  AvCharEquip(v, 1, kAvLookTestOff);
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
  EXPECT_EQ(CpsGetSlotItem(v->overrideComposite, 0), kAvLookTestMain);
  EXPECT_EQ(CpsGetSlotItem(v->overrideComposite, 1), kAvLookTestOff);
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

TEST_F(AvCharLookTest, TheDollCopiesThePartsOrTakesTheOverrideLook) {
  AvCharView* v = Player(53, {kAvLookTestMain, kAvLookTestOff});
  ASSERT_NE(v, nullptr);
  AvCharSetPart(v, 3, kAvLookTestArmour);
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

// A player without a known guild wears its team colour on the composite's
// emblem while team colouring is on or the mission's colours count.
TEST_F(AvCharLookTest, PlayersTeamColourOnTheEmblem) {
  constexpr uint32_t kEmblemComponent = 7;
  struct Case {
    bool missionColours;
    uint32_t index;
    bool colouringOn;
    bool emblem;
  };
  const Case cases[] = {
      {false, 3, true, true}, {false, 3, false, false}, {false, 0, true, false},
      {true, 3, false, true}, {true, 0, false, false},
  };
  AvCharView* v = Player(54, {});
  ASSERT_NE(v, nullptr);
  auto* p = dynamic_cast<CICompositePlayer*>(CompositeOf(v->model));
  ASSERT_NE(p, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mission " << c.missionColours << " index " << c.index << " on "
                                    << c.colouringOn);
    if (c.missionColours) TeamColourMission();
    else AvMapReset();
    v->shown.teamColour = uint8_t(c.index);
    AvCharSetTeamColoring(v, !c.colouringOn);
    AvCharSetTeamColoring(v, c.colouringOn);  // recolours on the change
    EXPECT_EQ(p->base[kEmblemComponent].compositeId != 0, c.emblem);
    if (c.emblem)
      EXPECT_FLOAT_EQ(ModelFromHandle(v->model)->effectParams[CPS_EFFECT_PARAM_TEAM][0],
                      float(ConstGetTeamColor(c.index) >> 16 & 0xFF) / 255);
  }
}

// Non-players show a team colour through the model's colour effect; a glow
// keeps it; switching team colouring off drops a colour the mission does not ask for.
TEST_F(AvCharLookTest, TeamAndGlowColoursOfNonPlayers) {
  constexpr uint32_t kClass = 5;
  const uint32_t agent = MonsterAgent(kClass, CPS_KIT_BODY_FILE, 0, 0);
  auto* v = new AvCharView(agent, CH_CLI_ID_NPC + kClass, 3, 0);
  ASSERT_TRUE(AvManagerAdd(v));
  ASSERT_NE(v->model, nullptr);
  auto effect = [&] {
    const ModelInstance* inst = ModelFromHandle(v->model);
    return std::count(std::begin(inst->effectIds), std::end(inst->effectIds), AV_LOOK_TEAM_EFFECT) != 0;
  };
  auto colour = [&] { return ModelFromHandle(v->model)->effectParams[0][0]; };

  v->shown.teamColour = 2;
  AvCharApplyTeamColor(v);
  EXPECT_FALSE(effect());  // no team colours on this mission
  EXPECT_FALSE(v->charFlags & AV_CHAR_GLOW);

  TeamColourMission();
  AvCharApplyTeamColor(v);
  EXPECT_TRUE(effect());
  EXPECT_FLOAT_EQ(colour(), float(ConstGetTeamColor(2) >> 16 & 0xFF) / 255);
  AvCharSetTeamColoring(v, false);  // the mission's colours count all the same
  EXPECT_TRUE(effect());
  v->shown.teamColour = 0;
  AvCharApplyTeamColor(v);
  EXPECT_FALSE(effect());

  AvCharApplyGlow(v, 3);
  EXPECT_TRUE(effect());
  EXPECT_FLOAT_EQ(colour(), float(ConstGetGlow(3)->colour & 0xFF) / 255);
  AvCharApplyTeamColor(v);
  EXPECT_TRUE(effect());  // the glow's stays
}

// An attachment takes the character model's draw-distance value as its
// scale when the file gives one, and draws on layer 2.
TEST_F(AvCharLookTest, AttachmentsTakeTheDrawDistanceScaleAndLayerTwo) {
  for (const uint32_t body : {CPS_KIT_BODY_FILE, CPS_KIT_SCALED_FILE}) {
    SCOPED_TRACE(body);
    const uint32_t agent = MonsterAgent(6, body, 0, 0);
    auto* v = new AvCharView(agent, CH_CLI_ID_NPC + 6, 1, 0);
    ASSERT_TRUE(AvManagerAdd(v));
    ASSERT_TRUE(AvCharAttach(v, 8, 0, CPS_KIT_ITEM_PLAIN_FILE, 3, 0));
    const HModel m = v->attachments.First()->models[0];
    EXPECT_FLOAT_EQ(ModelFromHandle(m)->scale, body == CPS_KIT_SCALED_FILE ? CPS_KIT_LINK_SCALE : 3.0f);
    EXPECT_EQ(Layer(m), 2u);
  }
}

}  // namespace
