// The gadgets' mission colours: the roster entry of the key, sent as the
// server sends it, gives its composite block drawn into texture slot 2 in its
// team colour, or its team colour alone.
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/agentview/AvGadgetKit.h"
#include "support/agentview/CpsTexKit.h"
#include "support/content/ContentEnv.h"
#include "support/worldstate/MsCliRoster.h"

#include <array>

namespace {

// The backgrounds of cape shapes 1 and 2, solid and apart; colours a 5-6-5
// texel holds exactly.
constexpr uint32_t kShapeColour[3] = {0, 0xFFFF0000, 0xFF0000FF};
constexpr uint32_t kTeam = 3, kCapeBackground = 0x6A;
constexpr uint32_t kTolerance = 12;

class AvGadgetMissionColourTest : public MsCliRosterOn<AvGadgetKit> {
 protected:
  void SetUp() override {
    MsCliStartup();
    AvGadgetKit::SetUp();
    CpsFreeTextureCaches();
    for (uint32_t shape : {1u, 2u}) archive.Add(ConstGetCapeShape(shape)[0], 0, ContentSolidDds(8, kShapeColour[shape]));
    // Clear emblem and icon: the background alone shows.
    archive.Add(*ConstGetCapeEmblem(kEmblem), 0, ContentSolidDds(8, 0x00808080));
    archive.Add(*ConstGetIconFileId(0), 0, ContentSolidDds(8, 0x00808080));
    MsCliGetContext()->instanceType = 1;
  }
  void TearDown() override {
    CpsFreeTextureCaches();
    AvGadgetKit::TearDown();
  }
  static constexpr uint32_t kEmblem = 5;
  static std::array<uint32_t, MSN_TEAM_VALUES_B> Block(uint32_t shape) {
    return {kCapeBackground, 0x8C, 0x88, shape, kEmblem, 0, 0};
  }
  // A solid colour with a colour record applied.
  static uint32_t Adjusted(uint32_t argb, const float* v) {
    HGrTexture t = GrBuildSolidTextureEx(argb, GR_TEX_MODIFIABLE);
    GrTextureAdjustColor(t, v[0], v[1], v[2], v[3], v[4]);
    GrFixture::RunTextureWork(t);
    const uint32_t texel = AvKitTexels(t)[0];
    HandleClose(t);
    return texel;
  }
};

// Each row a gadget and the roster entry of its key; `shape` 0: no block.
TEST_F(AvGadgetMissionColourTest, BlockInTeamColourTeamColourAloneOrNothing) {
  enum Want { kEmblemDrawn, kTeamColour, kUnchanged };
  struct Case {
    const char* what;
    uint32_t file, slot;
    bool member;
    uint32_t team, shape;
    Want want;
  };
  const Case cases[] = {
      {"the member in slot 0 with its block", AV_KIT_GADGET_SLOT2_FILE, 0, true, kTeam, 1, kEmblemDrawn},
      {"another block shape", AV_KIT_GADGET_SLOT2_FILE, 2, true, kTeam, 2, kEmblemDrawn},
      {"a block without team: the block's own colour", AV_KIT_GADGET_SLOT2_FILE, 3, true, 0, 2, kEmblemDrawn},
      {"no block", AV_KIT_GADGET_SLOT2_FILE, 4, true, kTeam, 0, kTeamColour},
      {"a block but no slot 2", AV_KIT_GADGET_SLOT1_FILE, 5, true, kTeam, 1, kTeamColour},
      {"a key the mission client does not know", AV_KIT_GADGET_SLOT2_FILE, 6, false, kTeam, 1, kUnchanged},
  };
  uint32_t agent = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t key = 100 + c.slot;
    if (c.member) {
      const uint32_t flags = c.shape ? MS_CLI_ROSTER_GUILD | MS_CLI_ROSTER_BLOCK : 0;
      SendMember(c.slot, key, flags, c.team, 0, "Member");
      if (c.shape) SendGuildRecord(c.slot, Block(c.shape), 0, 0, "Guild", "TAG");
    }
    const uint32_t slot = c.file == AV_KIT_GADGET_SLOT2_FILE ? 2 : 1;
    AvGadgetView* g = Gadget(++agent, c.file);
    const size_t logged = log.Count("no mission entry for key");
    AvGadgetSetMissionColour(g, key);
    const uint32_t got = SlotTexel(g->model, slot);
    switch (c.want) {
      case kEmblemDrawn: {
        const ConstColorRecord colour = c.team ? *ConstGetColor(c.team) : ConstGetColorRecord(kCapeBackground);
        const uint32_t want = Adjusted(kShapeColour[c.shape], colour.v);
        EXPECT_TRUE(CpsKitNear(got, want, kTolerance)) << std::hex << got << " " << want;
        break;
      }
      case kTeamColour: {
        AvGadgetView* plain = Gadget(++agent, c.file);
        AvGadgetSetTeamColour(plain, c.team);
        EXPECT_EQ(got, SlotTexel(plain->model, slot));
        EXPECT_NE(got, AV_KIT_GADGET_GREY);
        break;
      }
      case kUnchanged: EXPECT_EQ(got, AV_KIT_GADGET_GREY); break;
    }
    EXPECT_EQ(log.Count("no mission entry for key") - logged, c.want == kUnchanged ? 1u : 0u);
  }
}

// Outside a mission instance there is no roster to ask: the colours stay.
TEST_F(AvGadgetMissionColourTest, OutsideAMissionInstanceNothingChanges) {
  SendMember(1, 101, 0, kTeam, 0, "Member");
  MsCliGetContext()->instanceType = 0;
  AvGadgetView* g = Gadget(21, AV_KIT_GADGET_SLOT2_FILE);
  AvGadgetSetMissionColour(g, 101);
  EXPECT_EQ(SlotTexel(g->model, 2), AV_KIT_GADGET_GREY);
  EXPECT_EQ(log.Count("no mission entry for key 101"), 1u);
}

}  // namespace
