// A character's assembled look on screen, through the renderer, the back end
// and the GL executor: a player composite holding its main hand, its second
// weapon holstered, an aura over its head and a glow, compared with a golden
// picture. XQ_UPDATE_GOLDEN=1 rewrites it.
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/CpsPlayerInternal.h"
#include "Client/Item/ItCliApi.h"
#include "support/agentview/AvKitMission.h"
#include "support/agentview/AvKitWorn.h"
#include "support/agentview/CpsPlayerKit.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModelComposite.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kAvLookGoldenSize = 128;
constexpr uint32_t kAvLookGoldenClear = 0xFF203040;
constexpr uint32_t kAvLookGoldenMain = 801;
constexpr uint32_t kAvLookGoldenMainFile = 0x3F150;
constexpr uint32_t kAvLookGoldenRed = 0x3F152, kAvLookGoldenYellow = 0x3F153, kAvLookGoldenBlue = 0x3F154;
constexpr uint32_t kAvLookGoldenHolsterFile = 153624;  // a bow's, on the main-hand side
constexpr uint32_t kAvLookGoldenAgent = 90;
// The attachment bones of the skeleton, placed about the panels.
struct AvLookGoldenBone {
  uint32_t key;
  float x, y, z;
};
constexpr AvLookGoldenBone kAvLookGoldenBones[] = {
    {0x0932B878, -28, -6, 4},  // the main hand
    {0x5F19EA9B, 28, -6, 4},   // the off hand and holsters
    {0x00008EBF, 0, -6, -42},  // over the head
};

// A cube of edge 2 * half in one solid texture.
ContentModel AvLookGoldenBox(float half, uint32_t texture) {
  ContentModel m = ContentModelCube();
  for (ContentModelGeoset& g : m.geosets)
    for (ContentVec3& p : g.positions)
      for (float& c : p) c *= half;
  m.textureNames = {ContentMapArchiveName(texture)};
  return m;
}

class AvCharLookGoldenTest : public CpsPlayerKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    CpsPlayerKit::SetUp();
    ScreenSize(kAvLookGoldenSize, kAvLookGoldenSize);
  }
  void TearDown() override {
    AvManagerShutdown();
    ItCliItemFree(kAvLookGoldenMain);
    CpsPlayerKit::TearDown();
  }
};

TEST_F(AvCharLookGoldenTest, APlayerWithMainHandHolsterAuraAndGlow) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // The skeleton lists the attachment bones (as its animation set's ids) and places them.
  ContentCompositeSet set = ContentModelCompositeSet();
  for (const AvLookGoldenBone& b : kAvLookGoldenBones) {
    std::array<uint8_t, 24> link{};
    const float at[3] = {b.x, b.y, b.z};
    std::memcpy(link.data(), &b.key, 4);
    std::memcpy(link.data() + 4, at, 12);
    set.base.linkPoints.push_back(link);
    ContentModelSequence s;
    s.id = b.key;
    set.base.sequences.push_back(s);
  }
  std::sort(set.base.sequences.begin(), set.base.sequences.end(),
            [](const ContentModelSequence& a, const ContentModelSequence& b) { return a.id < b.id; });
  PutModel(set.base, CPS_PLAYER_KIT_SKELETON);
  PutPanels();
  for (uint32_t id : {ids.faces[0][0][0], ids.faces[0][0][1], ids.hair[0][0][0], ids.hair[0][0][1], ids.body[0],
                      ids.body[1], ids.body[2], ids.body[3]})
    PutPictures(id);
  archive.Add(kAvLookGoldenRed, 0, ContentSolidDds(16, 0xFFE02020));
  archive.Add(kAvLookGoldenYellow, 0, ContentSolidDds(16, 0xFFE0E020));
  archive.Add(kAvLookGoldenBlue, 0, ContentSolidDds(16, 0xFF2080E0));
  PutModel(AvLookGoldenBox(5, kAvLookGoldenRed), kAvLookGoldenMainFile);
  PutModel(AvLookGoldenBox(4, kAvLookGoldenYellow), kAvLookGoldenHolsterFile);
  uint32_t aura = 0;
  while (aura < CONST_AURA_COUNT && !ConstGetAura(aura)->modelFile) ++aura;
  ASSERT_LT(aura, CONST_AURA_COUNT);
  ContentModel auraBox = AvLookGoldenBox(6, kAvLookGoldenBlue);
  auraBox.linkKey = 0x00008EBF;
  PutModel(auraBox, ConstGetAura(aura)->modelFile);
  Item(kAvLookGoldenMain, kAvLookGoldenMainFile, 2);

  ASSERT_TRUE(AvKitSetInstanceType(1));  // full detail for every player
  AvKitWorn(kAvLookGoldenAgent, {kAvLookGoldenMain});
  AgCreateAgent(WsStandingAgent(kAvLookGoldenAgent, 1, CH_CLI_ID_PLAYER | 1, Flat().x, Flat().y));
  auto* v = new AvCharView(kAvLookGoldenAgent, CH_CLI_ID_PLAYER | 1, 1, 7);
  ASSERT_TRUE(AvManagerAdd(v));
  ASSERT_NE(v->model, nullptr);
  // The main hand held; a bow holstered on the other side.
  AvCharEquip(v, 0, kAvLookGoldenMain);
  ASSERT_TRUE(AvCharAttach(v, 8, 0, kAvLookGoldenHolsterFile, 1, 0));
  AvCharSetAura(v, aura, true);
  AvCharApplyGlow(v, 3);
  uint32_t attached = 0;
  for (const IAgentView::LinkObject* o : v->attachments) attached += o->models[0] != nullptr;
  ASSERT_EQ(attached, 2u);
  // Painting the pictures waits for each frame's pixel budget.
  for (int i = 0; i < 16; ++i) {
    CpsPollComposites();
    Present();
  }

  const Vec3 at = v->position;
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 1000, 1.0f);
  GrTransLookAt(GR_STACK_VIEW, {at.x, at.y - 110, at.z - 8}, {at.x, at.y, at.z - 8}, {0, 0, -1});
  ModelDrawList list(16);
  ModelUpdateForDraw(v->model, &list, 0.0f, 0);
  for (HGrModel g : list) GrModelSetCamera(g);
  DrawFramesTwice(FrKit::device, list.Count(), list.Data(), kAvLookGoldenClear);
  GrChain::ExpectGolden(FrKit::device, "tests/AgentView/data/CharLook.png");
}

}  // namespace
