// The character view's draw away from towns (instance type 1): hidden and
// targeted characters.
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvKitMission.h"

#include <cmath>

namespace {

class AvCharDrawTest : public AvKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // contexts made from here on hold a mission client (the instance type)
    AvKit::SetUp();
    AvCharCreateTemplate();
    ASSERT_TRUE(AvKitSetInstanceType(1));
  }
  AvCharView* Char(uint32_t id) {
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, 0, 1, 0);
    return AvManagerAdd(v) ? v : nullptr;
  }
  void LookAt(const AvCharView* v) {
    Look({v->position.x - 500, v->position.y, v->position.z - 300}, v->position);
  }
};

// Hidden, a view only advances its model; drawn, a hovered character's
// bar shows, with nothing else collected than its model's and the bar.
TEST_F(AvCharDrawTest, AHiddenViewOnlyAdvancesItsModel) {
  AvCharView* v = Char(90);
  HModel blade = AvKitModel(AV_KIT_BLADE_FILE, v->position);
  v->SetModel(blade);
  HandleClose(blade);
  ModelPlaySequence(v->model, 1, MODEL_PLAY_NO_FADE | MODEL_PLAY_CLAMP);
  ModelInstance* m = ModelFromHandle(v->model);
  const int32_t start = m->primary.time;
  v->flags |= AV_FLAG_HOVERED;
  LookAt(v);
  drawn.SetCount(0);
  EXPECT_FALSE(v->CollectDraw(true, 0.1f, &drawn));
  EXPECT_EQ(drawn.Count(), 0u);
  EXPECT_FALSE(v->flags & AV_FLAG_DRAWN);
  EXPECT_EQ(m->primary.time - start, 10000);  // 0.1 s of the sequence
  EXPECT_TRUE(v->CollectDraw(false, 0.1f, &drawn));
  EXPECT_TRUE(v->flags & AV_FLAG_DRAWN);
  EXPECT_EQ(m->primary.time - start, 20000);
  EXPECT_EQ(drawn[drawn.Count() - 1], v->bar.model);
}

// The target's marker stands 29 units over the character's top, bobbing
// 2.5 units, at one and a half times its size; the bar is the large one.
TEST_F(AvCharDrawTest, TheTargetsMarkerBobsOverTheLargeBar) {
  AvCharView* v = Char(91);
  HModel body = AvKitModel(AV_KIT_CHARACTER_FILE, v->position);
  v->SetModel(body);
  HandleClose(body);
  v->flags |= AV_FLAG_TARGET;
  LookAt(v);
  const Vec3 d = AvSeqCameraDirection();
  const float top = v->position.z - v->PickBound().height;
  for (float bob : {0.0f, 1.5707963f, 4.712389f}) {
    SCOPED_TRACE(bob);
    AvCharUpdateBarBob(std::fmod(bob - AvCharBarBob() + 6.2831853f, 6.2831853f) / AV_BAR_BOB_RATE);
    drawn.SetCount(0);
    ASSERT_TRUE(v->CollectDraw(false, 0, &drawn));
    const GrMatrix* marker = GrModelGetTransform(GrModelFromHandle(v->bar.marker), 0);
    const GrMatrix* bar = GrModelGetTransform(GrModelFromHandle(v->bar.model), 0);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(bar, nullptr);
    const float expected[3][4] = {{-d.x * 1.5f, d.y * 1.5f, 0, v->position.x},
                                  {-d.y * 1.5f, -d.x * 1.5f, 0, v->position.y},
                                  {0, 0, -1.5f, top - 29 + 2.5f * std::sin(AvCharBarBob())}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(marker->m[i][j], expected[i][j], 1e-3f) << i << "," << j;
    EXPECT_NEAR(bar->m[2][2], -AV_BAR_LARGE, 1e-5f);
    EXPECT_NEAR(bar->m[2][3], top - AV_BAR_RAISE, 1e-3f);
  }
}

}  // namespace
