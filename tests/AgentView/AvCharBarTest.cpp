#include "Engine/Graphics/GrModelInternal.h"
#include "AgentView/AvInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AvKit.h"

#include <algorithm>
#include <cmath>

namespace {

TEST(AvCharBarGeometry, SplitsKeepTheCapsAt1Over63FromTwoCapsOn) {
  struct Case {
    float f, m;
  };
  const Case cases[] = {{1, 1.0f / 63}, {0.5f, 1.0f / 63}, {2.0f / 63, 1.0f / 63}, {0.02f, 0.01f}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    float s[5];
    AvCharBarSplits(c.f, s);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[1], c.m, 1e-7f);
    EXPECT_NEAR(s[2], c.f - c.m, 1e-7f);
    EXPECT_NEAR(s[3], 1 - c.m, 1e-7f);
    EXPECT_EQ(s[4], 1.0f);
  }
}

// v by the style's row: the filled look for the left cap and the filled
// part, the empty look (two rows down) for the rest unless the bar is full.
TEST(AvCharBarGeometry, TheStripSpansItsWidthWithUAndVByStyleRow) {
  struct Case {
    uint32_t style;
    float fraction;
    uint32_t rows[4];  // by quad: left cap, filled, empty, right cap
  };
  const Case cases[] = {{0, 0.5f, {0, 0, 2, 2}}, {1, 0.5f, {1, 1, 3, 3}}, {0, 1, {0, 0, 2, 0}}, {1, 0.02f, {1, 1, 3, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " at " << c.fraction);
    AvCharBarVertex v[AV_BAR_VERTICES];
    AvCharBarVertices(c.fraction, c.style, v);
    // The left cap's outer edge, the filled part's end, the right cap's outer edge.
    const float m = std::min(c.fraction / 2, 1.0f / 63);
    EXPECT_FLOAT_EQ(v[0].y, -AV_BAR_WIDTH / 2);
    EXPECT_FLOAT_EQ(v[0].u0, 2.0f / 256);
    EXPECT_FLOAT_EQ(v[5].y, (c.fraction - m - 0.5f) * AV_BAR_WIDTH);
    EXPECT_FLOAT_EQ(v[13].y, AV_BAR_WIDTH / 2);
    EXPECT_FLOAT_EQ(v[13].u0, 254.0f / 256);
    for (uint32_t k = 0; k < AV_BAR_VERTICES; ++k) {
      const bool top = k % 4 >= 2;
      const float vTop = float(c.rows[k / 4] * 32 + 2) / 128, vBottom = vTop + 7.0f / 32;
      EXPECT_EQ(v[k].z, top ? AV_BAR_HEIGHT : 0) << k;
      EXPECT_FLOAT_EQ(v[k].v0, top ? vTop : vBottom) << k;
      EXPECT_EQ(v[k].u1, v[k].u0);
      EXPECT_EQ(v[k].x, 0.0f);
    }
  }
}

TEST(AvCharBarGeometry, TheTransformFacesTheCamera) {
  float rows[3][4];
  const float dx = 0.6f, dy = 0.8f;
  AvCharBarTransform({10, 20, 30}, {dx, dy, 0}, AV_BAR_LARGE, rows);
  const float expected[3][4] = {{-dx * 2.25f, dy * 2.25f, 0, 10}, {-dy * 2.25f, -dx * 2.25f, 0, 20}, {0, 0, -2.25f, 14}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(rows[i][j], expected[i][j]) << i << "," << j;
}

TEST(AvCharBarGeometry, WhenTheBarShows) {
  struct Case {
    uint32_t charFlags, instanceType;
    float distance;
    uint32_t viewFlags;
    float fraction;
    bool shown;
  };
  const Case cases[] = {
      {0, 1, 500, AV_FLAG_HOVERED, 1, true},
      {0, 1, 500, AV_FLAG_TARGET, 1, true},
      {0, 1, 500, AV_FLAG_AUTO_TARGET, 1, true},
      {0, 1, 500, 0, 1, false},           // full health, nobody looks
      {0, 1, 500, 0, 0.99f, true},
      {AV_CHAR_DEAD, 1, 500, AV_FLAG_HOVERED, 0.5f, false},
      {AV_CHAR_OWN, 1, 500, AV_FLAG_HOVERED, 0.5f, false},
      {0, 0, 500, AV_FLAG_HOVERED, 0.5f, false},  // towns show no bars
      {0, 1, 100, 0, 0.5f, true},
      {0, 1, 99, 0, 0.5f, false},
      {0, 1, 3000, 0, 0.5f, true},
      {0, 1, 3001, 0, 0.5f, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(AvCharBarShown(c.charFlags, c.instanceType, c.distance, c.viewFlags, c.fraction, true), c.shown);
  }
}

class AvCharBarTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    AvCharCreateTemplate();
  }
  AvCharBarVertex Vertex(AvCharBar& bar, uint32_t k) {
    auto* v = static_cast<AvCharBarVertex*>(GrDynasetLockVertices(bar.geometry, AV_BAR_VERTICES));
    const AvCharBarVertex out = v[k];
    GrDynasetUnlockVertices(bar.geometry, {0, -14, 0}, {0, 14, 3});
    return out;
  }
};

TEST_F(AvCharBarTest, TheBarIsRefilledForAVisibleChangeOrADropToZero) {
  Agent(30, Flat().x, Flat().y);
  AvCharView v(30, 0, 3, 0);
  ASSERT_NE(v.bar.model, nullptr);
  ASSERT_NE(v.bar.marker, nullptr);
  EXPECT_FLOAT_EQ(Vertex(v.bar, 5).y, (1 - 1.0f / 63 - 0.5f) * AV_BAR_WIDTH);
  v.bar.SetFraction(0.997f);  // too small a change
  EXPECT_EQ(v.bar.filled, 1.0f);
  v.bar.SetFraction(0.5f);
  EXPECT_EQ(v.bar.filled, 0.5f);
  EXPECT_FLOAT_EQ(Vertex(v.bar, 5).y, (0.5f - 1.0f / 63 - 0.5f) * AV_BAR_WIDTH);
  v.bar.SetFraction(0.003f);
  v.bar.SetFraction(0.0f);
  EXPECT_EQ(v.bar.filled, 0.0f);
}

// The strip as the back end reads it: the filled part's end, the empty
// part's row and the right cap's edge follow the fraction.
TEST_F(AvCharBarTest, TheBackEndReadsTheStripOfTheShownFraction) {
  Agent(36, Flat().x, Flat().y);
  AvCharView v(36, 0, 3, 0);
  struct Case {
    float fraction;
    float filledEnd;  // y of the filled part's end
    float emptyTop;   // v of the empty part's top edge
  };
  const Case cases[] = {{1, (1 - 1.0f / 63 - 0.5f) * 27, 66.0f / 128},
                        {0.5f, (0.5f - 1.0f / 63 - 0.5f) * 27, 66.0f / 128},
                        {0.02f, (0.01f - 0.5f) * 27, 66.0f / 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    v.bar.SetFraction(c.fraction);
    // Never drawn, the bar stands at the origin.
    const std::vector<AvCharBarVertex> got =
        AvKitReceived<AvCharBarVertex>(capture.get(), device, v.bar.model, v.bar.geometry, {0, 0, 0});
    ASSERT_EQ(got.size(), AV_BAR_VERTICES);
    EXPECT_NEAR(got[5].y, c.filledEnd, 1e-4f);
    EXPECT_NEAR(got[10].v0, c.emptyTop, 1e-6f);
    EXPECT_NEAR(got[13].y, 13.5f, 1e-6f);
    EXPECT_NEAR(got[13].u0, 254.0f / 256, 1e-6f);
  }
}

TEST_F(AvCharBarTest, TheUpdateShowsTheHealthOfAHoveredOrHurtCharacter) {
  Agent(31, Flat().x, Flat().y);
  AvCharView v(31, 0, 3, 0);
  // With no effect waiting, the shown values follow the character's data.
  v.data->health.value = 0.4f;
  v.Update(0.016f);
  EXPECT_EQ(v.bar.fraction, 0.4f);
  v.charFlags |= AV_CHAR_DEAD;
  v.data->health.value = 0.2f;
  v.Update(0.016f);
  EXPECT_EQ(v.bar.fraction, 0.4f);  // the dead keep their last bar
}

TEST_F(AvCharBarTest, TheBarTakesTheLivingNameColour) {
  struct Case {
    uint32_t id, allegiance;
    bool dead;
    uint32_t colour;
  };
  const Case cases[] = {{32, 3, false, 0xFFFF0000}, {33, 6, false, 0xFFA0FF00}, {34, 1, false, 0xFF00FF00},
                        {35, 3, true, 0xFFFF0000}};  // not the dead's grey: a revived foe is red again
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Agent(c.id, Flat().x, Flat().y);
    if (c.dead) AvCharDataGet(c.id, true)->stateFlags = AV_STATE_DEAD;
    AvCharView v(c.id, 0, c.allegiance, 0);
    EXPECT_EQ(v.Dead(), c.dead);
    EXPECT_EQ(GrModelFromHandle(v.bar.model)->parts[0].color, c.colour);
  }
}

TEST_F(AvCharBarTest, TheMarkerBobsAtEightRadiansASecond) {
  const float before = AvCharBarBob();
  AvCharUpdateBarBob(0.1f);
  EXPECT_NEAR(std::fmod(AvCharBarBob() - before + 6.2831853f, 6.2831853f), 0.8f, 1e-5f);
  AvCharUpdateBarBob(1000);
  EXPECT_GE(AvCharBarBob(), 0.0f);
  EXPECT_LT(AvCharBarBob(), 6.2831853f);
}

TEST_F(AvCharBarTest, MakingTheSharedResourcesTwiceIsFatal) {
  XqInstallThrowingAssertHook();
  EXPECT_XQ_ASSERT(AvCharBarStartup(), "exist");
}

}  // namespace
