// The character's footprints: a footstep leaves a print of the character's
// sex and foot under its position, or under the foot's link while part
// models are drawn and the link is placed.
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvActKit.h"
#include "support/agentview/AvFootprintKit.h"
#include "support/content/ContentModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class AvCharFootprintTest : public AvActKit {};

// The footprint module started for one test and stopped whatever happens.
struct AvCharFootprintScope {
  explicit AvCharFootprintScope(MemArchive* archive) {
    AvFootprintKitPutTexture(archive);
    AvFootprintInit();
  }
  ~AvCharFootprintScope() { AvFootprintShutdown(); }
};

Vec2 AvCharPrintCentre(const std::vector<AvFpPlainVertex>& print) {
  Vec2 c{0, 0};
  for (size_t i = 0; i < 4; ++i) c = {c.x + print[i].x / 4, c.y + print[i].y / 4};
  return c;
}

TEST_F(AvCharFootprintTest, AFootstepLeavesAPrintOfTheSexAndFootUnderTheCharacter) {
  const AvCharFootprintScope prints(&archive);
  AvCharView* v = ActChar(31);
  struct Case {
    bool sex1;
    uint32_t foot;
    float uLow;  // the print's texture columns: kinds 0 and 1 from 0.5, kinds 2 and 3 from 0
    bool mirrored;
  };
  const Case cases[] = {{true, 0, 0.5f, false}, {true, 1, 0.5f, true}, {false, 0, 0, false}, {false, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sex1 " << c.sex1 << " foot " << c.foot);
    v->position.x += 10;  // a step away from the last print
    if (c.sex1) v->charFlags |= AV_CHAR_SEX1;
    else v->charFlags &= ~AV_CHAR_SEX1;
    AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, c.foot);
    AvTriggerStep(0);
    const std::vector<AvFpPlainVertex> print = AvFootprintKitLastPrint(v->position);
    ASSERT_GE(print.size(), 4u);
    float uMin = 1;
    for (const AvFpPlainVertex& p : print) uMin = std::min(uMin, p.u);
    EXPECT_GE(uMin, c.uLow);
    EXPECT_LT(uMin, c.uLow + 0.5f);
    // Corner 0 is on the +side edge, which has the higher u unless mirrored.
    EXPECT_EQ(print[0].u > print[1].u, !c.mirrored);
    const Vec2 centre = AvCharPrintCentre(print);
    EXPECT_NEAR(centre.x, v->position.x, 1e-3f);
    EXPECT_NEAR(centre.y, v->position.y, 1e-3f);
  }
}

TEST_F(AvCharFootprintTest, WithPartModelsThisFrameThePrintGoesUnderTheFootsLink) {
  constexpr uint32_t kFootFile = AV_KIT_ACT_FILE + 0x40;
  ContentModel m = AvKitActCharacter();
  std::array<uint8_t, 24> link{};
  const float offset[3] = {6, 4, 0};
  std::memcpy(link.data(), &AV_FP_FOOT_LINKS[1], 4);
  std::memcpy(link.data() + 4, offset, sizeof(offset));
  // The model's one bone carries the foot's link alone.
  m.linkPoints = {link};
  m.bones[0].flags = 1u << MODEL_BONE_LINK_SHIFT;
  AvKitPutModel(&archive, m, kFootFile);
  const AvCharFootprintScope prints(&archive);
  AvCharView* v = ActChar(32, kFootFile);
  // The centre of the print of one step, looked for in the area of `near`.
  const auto step = [&](uint16_t parts, const Vec3& near) {
    AvFootprintShutdown();
    AvFootprintInit();
    v->partCount = parts;
    AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, 1);
    AvTriggerStep(0);
    v->partCount = 0;
    const std::vector<AvFpPlainVertex> print = AvFootprintKitLastPrint(near);
    return print.size() >= 4 ? AvCharPrintCentre(print) : Vec2{INFINITY, INFINITY};
  };
  // Before the model is first posed its links are gone (at infinity): the position.
  Vec2 at = step(1, v->position);
  EXPECT_NEAR(at.x, v->position.x, 1e-3f);
  EXPECT_NEAR(at.y, v->position.y, 1e-3f);
  ModelUpdateForDraw(v->model, nullptr, 0, 0);  // the links placed
  Array<Vec3> found(2);
  ModelSetSlotData(v->model, AV_FP_FOOT_LINKS[1], &found, nullptr);
  ASSERT_EQ(found.Count(), 1u);
  const Vec3 foot = found[0];
  ASSERT_TRUE(std::isfinite(foot.x) && std::isfinite(foot.y));
  ASSERT_GT(std::hypot(foot.x - v->position.x, foot.y - v->position.y), 3.0f);
  at = step(0, v->position);
  EXPECT_NEAR(at.x, v->position.x, 1e-3f);
  EXPECT_NEAR(at.y, v->position.y, 1e-3f);
  at = step(1, foot);
  EXPECT_NEAR(at.x, foot.x, 1e-3f);
  EXPECT_NEAR(at.y, foot.y, 1e-3f);
}

}  // namespace
