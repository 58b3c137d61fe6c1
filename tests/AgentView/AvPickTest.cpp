#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvManagerInternal.h"
#include "support/agentview/AvKit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class AvPickTest : public AvKit {
 protected:
  // The camera `back` units behind (x, y) along -x, `up` units above its ground, looking at it.
  void LookFrom(float x, float y, float back, float up) {
    const float z = Ground(x, y);
    Look({x - back, y, z - up}, {x, y, z - 40});
  }
  // A frame: update and collect at the current camera.
  void Step() {
    AvManagerUpdate(0.016f);
    Collect();
  }
  // The screen point of a world point.
  static Vec2 Screen(Vec3 p) {
    GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &p);
    Vec4 h{p.x, p.y, p.z, 1};
    GrTransProjectPoints4(1, &h);
    return {h.x / h.w, h.y / h.w};
  }
  static Vec2 Middle(const AvAgent* v) {
    return Screen({v->position.x, v->position.y, v->position.z - AV_KIT_PICK_HEIGHT / 2});
  }
};

TEST_F(AvPickTest, WithoutAFocusViewHitsNearerThan500AreIgnored) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y);
  struct Case {
    float back;
    bool picked;
  };
  for (const Case& c : {Case{400, false}, Case{700, true}}) {
    SCOPED_TRACE(c.back);
    LookFrom(p.x, p.y, c.back, 0);
    Step();
    ASSERT_TRUE(v->DrawnThisFrame());
    const Vec2 s = Middle(v);
    EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), c.picked ? v : nullptr);
  }
}

TEST_F(AvPickTest, AnEqualScoreGoesToTheLaterView) {
  const Vec2 p = Flat();
  View(3, p.x, p.y);
  AvTestView* later = View(8, p.x, p.y);
  LookFrom(p.x, p.y, 900, 200);
  Step();
  const Vec2 s = Middle(later);
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), later);
}

TEST_F(AvPickTest, APriorityPushesTheScoreBack) {
  const Vec2 p = Flat();
  AvTestView* nearer = View(3, p.x, p.y);
  AvTestView* behind = View(4, p.x + 100, p.y);
  LookFrom(p.x, p.y, 900, 0);
  Step();
  const Vec2 s = Middle(nearer);
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), nearer);
  nearer->priority = 1;  // 200 units further: behind the second view
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), behind);
}

TEST_F(AvPickTest, TheTerrainShortensTheRay) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y);
  LookFrom(p.x, p.y, 900, 600);
  Step();
  const Vec2 s = Middle(v);
  ASSERT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), v);
  // Sunk deep under the ground, the view is behind the terrain's hit.
  v->position.z += 1500;
  const Vec2 sunk = Middle(v);
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, sunk.x, sunk.y), nullptr);
}

TEST_F(AvPickTest, PartsPickTheirViewWhereNoCylinderIsHit) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y, AV_KIND_CHAR, 1);
  LookFrom(p.x, p.y, 900, 300);
  Step();
  ASSERT_EQ(v->partCount, 2u) << "its model and the part";
  // The part: a cube of 10 units 10 units along +x of the view, beside the
  // cylinder's axis; a point on its side away from the view's middle.
  v->bounds[1].radius = 1;  // the cylinder shrinks to its axis
  const Vec2 s = Screen({v->position.x + 10, v->position.y + 8, v->position.z - 5});
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), v);
  // A cylinder hit anywhere wins over a part hit.
  AvTestView* other = View(4, v->position.x + 10, v->position.y + 8);
  Step();
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), other);
  AvManagerRemove(other);
  Step();
  v->bounds[1].radius = 1;
  // Transparent views keep their parts out of picking.
  v->currentOpacity = 0;
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, s.x, s.y), nullptr);
}

// The hover highlight: a view not highlighted takes it where the ray passes
// within its radius plus 0.025 a unit of the ray beside it (or as far above
// its top), a highlighted one keeps it up to 0.125 a unit. The camera stands
// 900 units away; each point lies `share` x 900 beside or above the view.
TEST_F(AvPickTest, HoverHighlightTakesAtSmallToleranceAndKeepsAtLarger) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y);
  const float kAway = 900;
  LookFrom(p.x, p.y, kAway, 0);
  Step();
  struct Case {
    float share;
    bool above;  // above the top, else beside
    bool taken, kept;
  };
  const Case cases[] = {
      {0.02f, false, true, true},  {0.03f, false, false, true}, {0.11f, false, false, true},
      {0.14f, false, false, false}, {0.02f, true, true, true},   {0.03f, true, false, true},
      {0.11f, true, false, true},  {0.14f, true, false, false},
  };
  const float top = v->position.z - AV_KIT_PICK_HEIGHT;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.share << (c.above ? " above" : " beside"));
    const Vec3 at = c.above ? Vec3{p.x, p.y, top - c.share * kAway}
                            : Vec3{p.x, p.y + AV_KIT_PICK_RADIUS + c.share * kAway, v->position.z - 40};
    const Vec2 s = Screen(at);
    // Highlighted at its middle first: kept or not.
    const Vec2 middle = Middle(v);
    AvPickView(AV_KIND_CHAR, middle.x, middle.y);
    ASSERT_TRUE(v->flags & AV_FLAG_HIGHLIGHT);
    AvPickView(AV_KIND_CHAR, s.x, s.y);
    EXPECT_EQ((v->flags & AV_FLAG_HIGHLIGHT) != 0, c.kept);
    // Not highlighted: taken or not.
    AvPickView(AV_KIND_CHAR, -0.95f, 0.95f);
    ASSERT_FALSE(v->flags & AV_FLAG_HIGHLIGHT);
    AvPickView(AV_KIND_CHAR, s.x, s.y);
    EXPECT_EQ((v->flags & AV_FLAG_HIGHLIGHT) != 0, c.taken);
    AvPickView(AV_KIND_CHAR, -0.95f, 0.95f);
  }
}

TEST_F(AvPickTest, RightAndLeftStepAcrossTheScreenAndWrap) {
  const Vec2 p = Flat();
  AvTestView* focus = View(1, p.x - 300, p.y);
  focus->passes = false;
  AvManagerSetFocus(1);
  std::vector<AvTestView*> views = {View(2, p.x, p.y - 150), View(3, p.x + 50, p.y), View(4, p.x, p.y + 150)};
  LookFrom(p.x, p.y, 800, 300);
  Step();
  std::sort(views.begin(), views.end(), [](AvTestView* a, AvTestView* b) { return Middle(a).x < Middle(b).x; });
  AvAgent* start = AvCycleNearest(AV_KIND_CHAR);
  ASSERT_NE(start, nullptr);
  // From the leftmost, right walks to the right and wraps to the leftmost.
  AvManagerState& m = g_avManager;
  m.cycleCurrent = views[0];
  EXPECT_EQ(AvCycleRight(AV_KIND_CHAR), views[1]);
  EXPECT_EQ(AvCycleRight(AV_KIND_CHAR), views[2]);
  EXPECT_EQ(AvCycleRight(AV_KIND_CHAR), views[0]);
  EXPECT_EQ(AvCycleLeft(AV_KIND_CHAR), views[2]);
  EXPECT_EQ(m.visited.First(), &views[2]->links);  // linked at the head
  // When nothing else qualifies the current view stays.
  views[0]->passes = views[1]->passes = false;
  EXPECT_EQ(AvCycleLeft(AV_KIND_CHAR), views[2]);
}

}  // namespace
