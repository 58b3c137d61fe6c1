// A character's colours and surfaces: players' team colours on the
// composite's emblem, other characters' through the model's colour effect
// with glows beside them; the surface flags of body parts; attachments'
// scale and layer.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/AvKitMission.h"
#include "support/agentview/AvKitWorn.h"
#include "support/loopback/LoopbackScript.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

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

class AvCharColourTest : public AvWornKit {
 protected:
  // The mission of a map whose team colours count, as the agent map reads it.
  static void TeamColourMission() {
    uint32_t map = 0;
    while (map < CONST_MAP_COUNT && !(ConstGetMission(map)->words[MISSION_W_FLAGS] & AV_MISSION_TEAM_COLOURS)) ++map;
    ASSERT_LT(map, CONST_MAP_COUNT);
    MsCliGetContext()->mapId = map;
    AvMapStartup();
  }
};

// A player without a known guild wears its team colour on the composite's
// emblem while team colouring is on or the mission's colours count.
TEST_F(AvCharColourTest, PlayersTeamColourOnTheEmblem) {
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
  AvCharView* v = Wearing(54, {});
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

// The server's team colour for a player whose view is up already: the
// emblem takes it at once, and gives it back when the colour is cleared.
TEST_F(AvCharColourTest, ATeamColourSentAfterTheViewRecoloursIt) {
  AvMapReset();
  AvCharView* v = Wearing(58, {});
  ASSERT_NE(v, nullptr);
  auto* p = dynamic_cast<CICompositePlayer*>(CompositeOf(v->model));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->base[7].compositeId, 0u);
  AvCharSetTeamColorIndex(v->agentId, 3);
  EXPECT_NE(p->base[7].compositeId, 0u);
  EXPECT_FLOAT_EQ(ModelFromHandle(v->model)->effectParams[CPS_EFFECT_PARAM_TEAM][0],
                  float(ConstGetTeamColor(3) >> 16 & 0xFF) / 255);
  AvCharSetTeamColorIndex(v->agentId, 0);
  EXPECT_EQ(p->base[7].compositeId, 0u);
}

// A player of a known guild wears its cape: in the team colour only where
// the mission's colours count.
TEST_F(AvCharColourTest, AGuildsCapeTakesTheTeamColourOnlyOnTeamMissions) {
  ASSERT_NE(GuCliGetContext(), nullptr);
  constexpr uint32_t kGuild = 7;
  // The guild's short record: key, name, tag, state 20 and the cape's seven words.
  const std::string key = "hex:" + std::string(32, '7');
  Send(291, {{1, "7"}, {2, key}, {3, "\"Name\""}, {4, "\"TAG\""}, {5, "20"}, {6, "1"}, {7, "2"}, {8, "3"},
             {9, "4"}, {10, "5"}, {11, "6"}, {12, "0"}, {13, "1"}, {14, "10"}, {15, "0"}});
  ASSERT_NE(GuCliGetGuildDetail(kGuild), nullptr);
  AvCharView* v = Wearing(57, {});
  ASSERT_NE(v, nullptr);
  auto* p = dynamic_cast<CICompositePlayer*>(CompositeOf(v->model));
  ASSERT_NE(p, nullptr);
  const float before = ModelFromHandle(v->model)->effectParams[CPS_EFFECT_PARAM_TEAM][0];
  const float team = float(ConstGetTeamColor(3) >> 16 & 0xFF) / 255;
  ASSERT_NE(before, team);
  v->shown.guild = kGuild;
  v->shown.teamColour = 3;
  AvCharApplyTeamColor(v);  // colouring on, no team mission: the cape in its own colours
  EXPECT_NE(p->base[7].compositeId, 0u);
  EXPECT_EQ(ModelFromHandle(v->model)->effectParams[CPS_EFFECT_PARAM_TEAM][0], before);
  TeamColourMission();
  AvCharApplyTeamColor(v);
  EXPECT_NE(p->base[7].compositeId, 0u);
  EXPECT_FLOAT_EQ(ModelFromHandle(v->model)->effectParams[CPS_EFFECT_PARAM_TEAM][0], team);
}

// Non-players show a team colour through the model's colour effect; a glow
// keeps it; switching team colouring off drops a colour the mission does not ask for.
TEST_F(AvCharColourTest, TeamAndGlowColoursOfNonPlayers) {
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
TEST_F(AvCharColourTest, AttachmentsTakeTheDrawDistanceScaleAndLayerTwo) {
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
