// The drawing globals: the model clock and its housekeeping, the model view
// stack and its billboard rows, the detail counters and the driver entries,
// and the placement setters of an instance.
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlImpostorInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "Main/ExeStartupApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/Content.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/ModelFixture.h"
#include "support/graphics/GrTexStackMark.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool DrawLogged(const LogLines& log, const std::string& text) {
  for (const std::string& line : log.Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(MdlDrawClock, StepsTruncateAndHousekeepingRunsPastTheLimit) {
  const int64_t start = ModelClock();
  ModelAdvanceTime(1.0f / 60.0f);
  EXPECT_EQ(ModelClock() - start, 1666);
  // Housekeeping empties the accumulator once it exceeds 999,999 units.
  while (ModelHousekeepingUnits() != 0) ModelAdvanceTime(0.5f);
  ModelAdvanceTime(9.99999f);  // 999,999 units: not yet
  EXPECT_EQ(ModelHousekeepingUnits(), 999999);
  ModelAdvanceTime(0.00002f);  // 0.00001 s would truncate to 0 units
  EXPECT_EQ(ModelHousekeepingUnits(), 0);
  // Past 2^31 units the clock still moves forward (it would have wrapped in 32 bits).
  const int64_t before = ModelClock();
  for (int i = 0; i < 23; ++i) ModelAdvanceTime(1000.0f);
  EXPECT_GT(ModelClock(), before + (int64_t(1) << 31));
}

// Times read from model files become clock units whatever their size: past
// the 32-bit range they saturate, and one that is not a number is no time.
TEST(MdlDrawClock, UnitsOfAnyTimeAreInRange) {
  struct Case {
    float seconds;
    int32_t units;
  };
  const Case cases[] = {
      {0.5f, 50000},
      {-0.5f, -50000},
      {0.000019f, 1},  // truncated
      {21474.83f, 2147483007},
      {21474.84f, INT32_MAX},
      {1e30f, INT32_MAX},
      {-1e30f, INT32_MIN},
      {INFINITY, INT32_MAX},
      {-INFINITY, INT32_MIN},
      {NAN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ModelClockUnits(c.seconds), c.units) << c.seconds;
}

TEST(MdlDrawView, StackHoldsNineEntriesAndKeepsTheLast) {
  XqInstallThrowingAssertHook();
  ASSERT_EQ(ModelViewDepth(), 1u);
  for (uint32_t i = 1; i < MODEL_VIEW_STACK_MAX; ++i) ModelViewPush();
  EXPECT_EQ(ModelViewDepth(), 9u);
  EXPECT_XQ_ASSERT(ModelViewPush(), "g_viewDepth < MODEL_VIEW_STACK_MAX");
  while (ModelViewDepth() > 1) ModelViewPop();
  EXPECT_XQ_ASSERT(ModelViewPop(), "g_viewDepth > 1");
}

TEST(MdlDrawView, CameraGivesBillboardRowsAndAVerticalCameraKeepsThem) {
  LogLines log;
  ModelViewPush();
  // Looking along -y from (0, 10, 0): model y faces the camera, x stays the camera's right.
  ModelViewChanged(0, 10, 0, 0, -1, 0);
  const ModelView v = ModelViewCurrent();
  // B = (0, 1, 0) (towards the camera), R = (1, 0).
  const float facing[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const float vertical[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(v.facing[r][c], facing[r][c]) << r << c;
      EXPECT_FLOAT_EQ(v.vertical[r][c], vertical[r][c]) << r << c;
    }
  // A diagonal camera tilted downwards: the rows are an orthonormal frame
  // whose y axis points back at the camera.
  ModelViewChanged(5, 5, 5, 1, 1, 1);
  const ModelView t = ModelViewCurrent();
  const float s = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(t.facing[0][1], -s, 1e-6f);
  EXPECT_NEAR(t.facing[1][1], -s, 1e-6f);
  EXPECT_NEAR(t.facing[2][1], -s, 1e-6f);
  EXPECT_NEAR(t.vertical[0][0], t.vertical[1][1], 1e-6f);
  EXPECT_NEAR(t.vertical[0][0] * t.vertical[0][0] + t.vertical[1][0] * t.vertical[1][0], 1.0f, 1e-6f);
  for (int c = 0; c < 3; ++c) {
    float dot = 0, len = 0;
    for (int r = 0; r < 3; ++r) {
      dot += t.facing[r][c] * t.facing[r][(c + 1) % 3];
      len += t.facing[r][c] * t.facing[r][c];
    }
    EXPECT_NEAR(dot, 0.0f, 1e-5f) << c;
    EXPECT_NEAR(len, 1.0f, 1e-5f) << c;
  }
  // Straight down: the position moves, the rows stay, one line is logged.
  ModelViewChanged(1, 2, 3, 0, 0, 1);
  ModelViewChanged(1, 2, 4, 0, 0, -1);
  const ModelView d = ModelViewCurrent();
  EXPECT_EQ(d.position[2], 4.0f);
  EXPECT_EQ(std::memcmp(d.facing, t.facing, sizeof d.facing), 0);
  EXPECT_EQ(std::memcmp(d.vertical, t.vertical, sizeof d.vertical), 0);
  int lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find("vertical camera") != std::string::npos;
  EXPECT_EQ(lines, 1);
  // Popping brings the outer view's rows back to the bones.
  ModelViewPop();
  EXPECT_EQ(ModelViewCurrent().facing[0][0], 1.0f);
}

TEST(MdlDrawSwitches, CountersPairAndTheDriverEntriesReachThem) {
  XqInstallThrowingAssertHook();
  ExeDriverGetServices()->modelPushFadeOff(1);
  ExeDriverGetServices()->modelPushFullDetail(1);
  ModelPushFullDetail(1);
  EXPECT_EQ(ModelFadeOffCount(), 1u);
  EXPECT_EQ(ModelFullDetailCount(), 2u);
  ModelPushFadeOff(0);
  ModelPushFullDetail(0);
  ModelPushFullDetail(0);
  EXPECT_EQ(ModelFadeOffCount(), 0u);
  EXPECT_EQ(ModelFullDetailCount(), 0u);
  EXPECT_XQ_ASSERT(ModelPushFadeOff(0), "*counter > 0");
  const float wind[3] = {1, 2, 3};
  ModelSetWind(wind);
  EXPECT_EQ(ModelGetWind()[2], 3.0f);
  const bool flag = ModelDebugFlag();
  ModelToggleDebugFlag();
  EXPECT_NE(ModelDebugFlag(), flag);
  ModelToggleDebugFlag();
}

// ---- Placement --------------------------------------------------------------------------------

class MdlDrawPlaceTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    XqInstallThrowingAssertHook();
    model = Make(ContentModelTriangle(), 0x5B0);
  }
  HModel Make(const ContentModel& content, uint32_t id) {
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateFromFile(PutModel(content, id).c_str(), at, 0, nullptr);
    made_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (HModel h : made_) HandleClose(h);
    ModelFixture::TearDown();
  }
  ModelInstance* Inst() const { return ModelFromHandle(model); }

  HModel model = nullptr;

 private:
  std::vector<HModel> made_;
};

TEST_F(MdlDrawPlaceTest, ForwardVectorsNearUnitAreKeptAndOthersLoggedOrReplaced) {
  const float p[3] = {1, 2, 3};
  const float a = std::sqrt(0.992f), b = std::sqrt(0.9801f);
  const float fineF[3] = {0, a, 0}, badF[3] = {0, b, 0}, side[3] = {1, 0, 0}, badUp[3] = {0, 0, -b};
  {
    LogLines log;
    ModelSetPosition(model, p, fineF);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Inst()->forward[1], a);
    EXPECT_EQ(Inst()->up[2], -1.0f);
    EXPECT_TRUE(Inst()->state & MODEL_STATE_ORIENTED);
    EXPECT_TRUE(Inst()->state & MODEL_STATE_DIRTY);
  }
  {
    LogLines log;
    ModelSetPosition(model, p, badF);
    EXPECT_TRUE(DrawLogged(log, "ModelSetPosition: Invalid forward(0.000000,0.990000,0.000000)"));
    EXPECT_EQ(Inst()->forward[1], b);  // used anyway
  }
  {
    LogLines log;
    ModelSetPositionFwdUp(model, p, side, badUp);
    EXPECT_TRUE(DrawLogged(log, "or up(0.000000,0.000000,-0.990000) mag 0.980100"));
    EXPECT_EQ(Inst()->forward[0], 0.0f);  // both replaced by the defaults
    EXPECT_EQ(Inst()->forward[1], 1.0f);
    EXPECT_EQ(Inst()->up[2], -1.0f);
  }
  ModelPlaceAt(model, p);
  EXPECT_FALSE(Inst()->state & MODEL_STATE_ORIENTED);
  EXPECT_EQ(Inst()->position[2], 3.0f);
}

TEST_F(MdlDrawPlaceTest, ScaleBoundsAndTheBasisMatchTheWorldTransform) {
  for (float bad : {0.0f, -1.0f, 10000.0f, std::nanf("")}) EXPECT_XQ_ASSERT(ModelSetScale(model, bad), "scale");
  ModelSetScale(model, 2.5f);
  EXPECT_EQ(ModelGetScale(model), 2.5f);
  const float p[3] = {4, 5, 6};
  const float f[3] = {0.6f, 0.8f, 0}, u[3] = {0, 0, -1};
  ModelSetPositionFwdUp(model, p, f, u);
  GrTransPush(GR_STACK_OBJECT);
  ModelLoadWorldTransform(Inst(), false);
  float rows[3][4];
  MathBasisFromVectors(p, f, u, 2.5f, rows);
  const GrMatrix& top = *GrTransGetTop(GR_STACK_OBJECT);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(top.m[r][c], rows[r][c], 1e-5f) << r << c;
  GrTransPop(GR_STACK_OBJECT, 1);
}

// ---- The pose pass ----------------------------------------------------------------------------

namespace {

glm::mat4 PoseLocal(const ContentModelBone& b) {
  // The bone's keys are constant, so any time samples the first one.
  glm::vec3 p(b.pivot[0], b.pivot[1], b.pivot[2]);
  if (!b.translations.empty()) p += glm::vec3(b.translations[0].value[0], b.translations[0].value[1],
                                              b.translations[0].value[2]);
  glm::mat4 m(1.0f);
  if (!b.rotations.empty()) {
    const auto& q = b.rotations[0].value;
    float rows[3][4];
    QuatToMatrix({q[0], q[1], q[2], q[3]}, {0, 0, 0}, rows);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[c][r] = rows[r][c];
  }
  m[3] = glm::vec4(p, 1.0f);
  if (!b.scales.empty()) m = glm::scale(m, glm::vec3(b.scales[0].value[0], b.scales[0].value[1], b.scales[0].value[2]));
  return glm::translate(m, -glm::vec3(b.pivot[0], b.pivot[1], b.pivot[2]));
}

// Five bones: 0 the root; 1 its child (pop 0); 2 a sibling of 1 (pop 1);
// 3 a child of 2 without a slot; 4 a child of 0 again (pop 2).
ContentModel PoseChain() {
  ContentModel content = ContentModelTriangle();
  const float h = 0.70710678f;
  auto bone = [](ContentVec3 pivot, uint32_t flags, ContentVec3 t, ContentVec4 q, ContentVec3 s) {
    ContentModelBone b;
    b.pivot = pivot;
    b.flags = flags;
    b.translations = {{0, t}, {100000, t}};
    b.rotations = {{0, q}, {100000, q}};
    b.scales = {{0, s}, {100000, s}};
    return b;
  };
  content.bones = {bone({1, 0, 0}, 0, {0, 0, 2}, {0, 0, h, h}, {1, 1, 1}),
                   bone({2, 0, 0}, 0, {1, 0, 0}, {h, 0, 0, h}, {2, 2, 2}),
                   bone({0, 3, 0}, 1, {0, 1, 0}, {0, h, 0, h}, {1, 1, 1}),
                   bone({0, 0, 4}, MODEL_BONE_NO_SLOT, {0, 0, 5}, {0, 0, 0, 1}, {3, 3, 3}),
                   bone({5, 5, 5}, 2, {1, 1, 1}, {0, 0, -h, h}, {1, 2, 1})};
  content.finalPopCount = 2;
  // Groups of one bone each make the renderer model carry four pose slots.
  content.geosets[0].vertexGroups = {0, 1, 2};
  content.geosets[0].groupValues = {1, 1, 1, 1};
  content.geosets[0].boneIndices = {0, 1, 2, 3};
  return content;
}

// A link point record: the key, then the position in its bone's frame.
std::array<uint8_t, 24> LinkPointAt(uint32_t key, ContentVec3 at) {
  std::array<uint8_t, 24> rec{};
  std::memcpy(rec.data(), &key, 4);
  std::memcpy(rec.data() + 4, at.data(), 12);
  return rec;
}

glm::mat4 GlmOf(const GrMatrix& m) {
  glm::mat4 g(1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) g[c][r] = m.m[r][c];
  return g;
}

void ExpectNearVec(const float* got, const glm::vec3& want, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << what << " " << i;
}

void ExpectNearMat(const GrMatrix& got, const glm::mat4& want, const char* what) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want[c][r], 1e-3f) << what << " " << r << c;
}

}  // namespace

TEST_F(MdlDrawPlaceTest, PoseSlotsFollowThePopCountsAndSkipUnslottedBones) {
  const ContentModel content = PoseChain();
  HModel hm = Make(content, 0x5B1);
  ModelInstance* m = ModelFromHandle(hm);
  ASSERT_TRUE(ModelIsLoaded(hm));
  ASSERT_EQ(m->animation->boneCount, 5u);
  m->primary.time = 50000;
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransPush(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {10, 20, 30});  // the world matrix
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 30));
  ModelEvaluatePose(m, 0);
  // The final pop leaves the world matrix on top.
  EXPECT_EQ(GrTransGetTop(GR_STACK_OBJECT)->m[1][3], 20.0f);
  GrTransPop(GR_STACK_OBJECT, 2);

  const auto& b = content.bones;
  const glm::mat4 m0 = world * PoseLocal(b[0]);
  const glm::mat4 m2 = m0 * PoseLocal(b[2]);
  const glm::mat4 want[4] = {m0, m0 * PoseLocal(b[1]), m2, m0 * PoseLocal(b[4])};
  CIGrModel* gm = GrModelFromHandle(m->mainModel);
  for (uint32_t slot = 0; slot < 4; ++slot) {
    const GrMatrix* got = GrModelGetTransform(gm, slot);
    ASSERT_NE(got, nullptr) << slot;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got->m[r][c], want[slot][c][r], 1e-3f) << slot << ":" << r << c;
  }
}

// ---- Drawing update ---------------------------------------------------------------------------

TEST(MdlDrawLod, DistanceScaledBySizeChoosesTheLevel) {
  struct Case {
    float size, distance;
    uint32_t level;
  } cases[] = {
      {72, 0, 1},   {72, 499.9f, 1}, {72, 500.1f, 2},  {72, 1249.9f, 2}, {72, 1250.1f, 4},
      {144, 706, 1}, {144, 708, 2},  {144, 1767, 2},   {144, 1769, 4},
      {0, 100000, 1},  // no bounds keep full detail instead of dividing by 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModelLodLevel(c.distance * c.distance, c.size), c.level) << c.size << " at " << c.distance;
}

TEST_F(MdlDrawPlaceTest, LevelOfDetailFollowsTheViewUnlessFullDetailIsAsked) {
  ModelInstance* m = Inst();
  ASSERT_TRUE(m->state & MODEL_STATE_REAL_GEOMETRY);
  // Bounds of radius 36 and height 72: size 72.
  m->animation->points[0][0] = 36;
  m->animation->points[0][1] = 72;
  m->animation->points[0][2] = 0;
  ModelViewPush();
  ModelViewChanged(0, 1000, 0, 0, -1, 0);
  ModelSelectLod(m, 0);
  EXPECT_EQ(m->detailState & MODEL_DETAIL_LEVEL_MASK, 2u);
  ModelSelectLod(m, MODEL_DRAW_NO_LOD);  // stays where it was
  EXPECT_EQ(m->detailState & MODEL_DETAIL_LEVEL_MASK, 2u);
  ModelPushFullDetail(1);
  ModelSelectLod(m, 0);
  EXPECT_EQ(m->detailState & MODEL_DETAIL_LEVEL_MASK, 1u);
  ModelPushFullDetail(0);
  ModelViewChanged(0, 2000, 0, 0, -1, 0);
  ModelSelectLod(m, 0);
  EXPECT_EQ(m->detailState & MODEL_DETAIL_LEVEL_MASK, 4u);
  m->state |= MODEL_STATE_FULL_DETAIL;
  ModelSelectLod(m, 0);
  EXPECT_EQ(m->detailState & MODEL_DETAIL_LEVEL_MASK, 1u);
  ModelViewPop();
}

TEST_F(MdlDrawPlaceTest, FadeInRisesOverTheClockOnlyWhenMaterialsWaited) {
  const HModel waited = Make(ContentModelTriangle(), 0x5B2);
  ModelDrawList list(4);
  GrTransPush(GR_STACK_OBJECT);
  // Ready at the first check: drawn at full opacity at once.
  ModelInstance* m = Inst();
  m->state |= MODEL_STATE_DIRTY;
  ModelUpdateForDraw(model, &list, 0.0f, 0);
  EXPECT_EQ(m->currentOpacity, 255u);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], m->mainModel);
  // Not ready at the first check: nothing drawn, then a fade over 0.4 s of clock.
  ModelInstance* w = ModelFromHandle(waited);
  ModelSetMaterialsReadyForTest(false);
  list.SetCount(0);
  w->state |= MODEL_STATE_DIRTY;
  ModelUpdateForDraw(waited, &list, 0.0f, 0);
  EXPECT_EQ(list.Count(), 0u);
  ModelSetMaterialsReadyForTest(true);
  // Readiness is asked again only while the bit is clear; the fade starts from the ready time.
  w->state |= MODEL_STATE_DIRTY;
  w->detailState &= ~MODEL_DETAIL_MATERIALS_READY;
  ModelUpdateForDraw(waited, &list, 0.0f, 0);
  EXPECT_EQ(w->currentOpacity, 0u);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 3; ++i) {
    ModelAdvanceTime(0.1f);
    w->state |= MODEL_STATE_DIRTY;
    ModelUpdateForDraw(waited, &list, 0.1f, 0);
    seen.push_back(w->currentOpacity);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{63, 127, 191}));
  ModelAdvanceTime(0.2f);
  w->state |= MODEL_STATE_DIRTY;
  ModelUpdateForDraw(waited, &list, 0.2f, 0);
  EXPECT_EQ(w->currentOpacity, 255u);
  EXPECT_FALSE(w->detailState & MODEL_DETAIL_FADING_IN);
  // Update only: nothing appended.
  list.SetCount(0);
  w->state |= MODEL_STATE_DIRTY;
  ModelUpdateForDraw(waited, &list, 0.0f, MODEL_DRAW_UPDATE_ONLY);
  EXPECT_EQ(list.Count(), 0u);
  GrTransPop(GR_STACK_OBJECT, 1);
}

TEST_F(MdlDrawPlaceTest, FramesAfterWarmUpAllocateNothing) {
  // The pose chain and the 30-bone humanoid playing its walk.
  const HModel models[2] = {Make(PoseChain(), 0x5B3), Make(ContentModelHumanoid(), 0x5C0)};
  ModelInstance* humanoid = ModelFromHandle(models[1]);
  ASSERT_TRUE(ModelIsLoaded(models[1]));
  ASSERT_EQ(humanoid->animation->boneCount, CONTENT_HUMANOID_BONES);
  humanoid->primary.sequence = &humanoid->animation->sequences[1];
  ModelDrawList list(8);
  list.Reserve(8);
  GrTransPush(GR_STACK_OBJECT);
  ModelViewPush();
  ModelViewChanged(0, 100, 0, 0, -1, 0);
  auto frame = [&](int i) {
    list.SetCount(0);
    ModelAdvanceTime(1.0f / 60.0f);
    humanoid->primary.time = 100000 + i * 1666;
    for (HModel h : models) {
      ModelFromHandle(h)->state |= MODEL_STATE_DIRTY;
      ModelUpdateForDraw(h, &list, 1.0f / 60.0f, 0);
    }
  };
  for (int i = 0; i < 2; ++i) frame(i);
  AllocCounter counter;
  for (int i = 2; i < 32; ++i) frame(i);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  EXPECT_EQ(list.Count(), 2u);
  ModelViewPop();
  GrTransPop(GR_STACK_OBJECT, 1);
}

TEST_F(MdlDrawPlaceTest, LinksAreDrawnAtActiveLinkPointsOrWhenAlwaysDrawn) {
  ContentModel parentContent = PoseChain();
  std::array<uint8_t, 24> point{};
  const uint32_t key = 0x77;
  std::memcpy(point.data(), &key, 4);
  parentContent.linkPoints = {point};
  const HModel parent = Make(parentContent, 0x5B4);
  const HModel child = Make(ContentModelTriangle(), 0x5B5);
  ModelApiLink(parent, key, child, 0);
  ModelInstance* p = ModelFromHandle(parent);
  ModelInstance* c = ModelFromHandle(child);
  ASSERT_EQ(p->linkPointCount, 1u);
  ASSERT_TRUE(c->state & MODEL_STATE_LINKED);
  struct Case {
    uint32_t active;
    uint32_t childBits;
    uint32_t drawFlags;
    uint32_t drawn;
  } cases[] = {
      {0, 0, 0, 1},                                         // inactive: the parent alone
      {1, 0, 0, 2},                                         // active: both
      {0, MODEL_STATE_LINK_ALWAYS_DRAWN, 0, 2},             // drawn even when inactive
      {1, 0, MODEL_DRAW_UPDATE_ONLY, 0},                    // update only: nothing
  };
  GrTransPush(GR_STACK_OBJECT);
  for (const Case& k : cases) {
    p->linkPoints[0].active = k.active;
    c->state = (c->state & ~MODEL_STATE_LINK_ALWAYS_DRAWN) | k.childBits;
    p->state |= MODEL_STATE_DIRTY;
    ModelDrawList list(4);
    ModelUpdateForDraw(parent, &list, 0.0f, k.drawFlags);
    EXPECT_EQ(list.Count(), k.drawn) << k.active << " " << k.childBits;
    if (k.drawn == 2) EXPECT_EQ(list[1], c->mainModel);
  }
  GrTransPop(GR_STACK_OBJECT, 1);
  ModelApiUnlink(parent, key, child);
}

TEST_F(MdlDrawPlaceTest, PoseTextureTransformsShiftLoopAndMapIntoTheUnitSquare) {
  ContentModel content = PoseChain();
  ContentModelTexTransform plain;
  plain.values = {0.25f, 0, 0};
  plain.translations = {{0, {0, 0, 0}}, {100000, {1, 0, 0}}};
  ContentModelTexTransform square = plain;
  square.flags = MODEL_TEX_TRANSFORM_UNIT_SQUARE;
  ContentModelTexTransform looping = plain;
  looping.flags = MODEL_TEX_TRANSFORM_LOOPS;
  content.texTransforms = {plain, square, looping};
  const HModel h = Make(content, 0x5B6);
  ModelInstance* m = ModelFromHandle(h);
  ASSERT_EQ(m->animation->texTransformCount, 3u);
  m->primary.time = 50000;
  const float loopAt = float(ModelClock() % 100000) / 100000.0f;  // where the 1 s loop stands
  GrTransPush(GR_STACK_OBJECT);
  {
    const GrTexStackMark mark;
    ModelEvaluatePose(m, 0);
    EXPECT_TRUE(mark.Kept()) << "the pose leaves the shared texture stack as it found it";
  }
  GrTransPop(GR_STACK_OBJECT, 1);
  CIGrModel* gm = GrModelFromHandle(m->mainModel);
  // Plain: 0.25 + 0.5 - 0.5. Unit square: the shift undone and the scale
  // (0.5, -0.5) applied to the coordinates first. Looping: the clock modulo its 1 s.
  EXPECT_NEAR(gm->texTransforms[0].m[0][3], 0.25f, 1e-6f);
  EXPECT_NEAR(gm->texTransforms[0].m[1][3], -0.5f, 1e-6f);
  EXPECT_NEAR(gm->texTransforms[1].m[0][3], 0.75f, 1e-6f);
  EXPECT_NEAR(gm->texTransforms[1].m[0][0], 0.5f, 1e-6f);
  EXPECT_NEAR(gm->texTransforms[1].m[1][1], -0.5f, 1e-6f);
  EXPECT_NEAR(gm->texTransforms[1].m[1][3], 0.0f, 1e-6f);
  EXPECT_NEAR(gm->texTransforms[2].m[0][3], 0.25f + loopAt - 0.5f, 1e-5f);
}

TEST_F(MdlDrawPlaceTest, AttachmentsPlaceLinkPointsLinkedModelsAndCloudFrames) {
  // Bone 1 carries two link points: a plain and an oriented link at the
  // first, and a cloud shape without a bone at the second.
  ContentModel content = PoseChain();
  content.bones[1].flags |= 2u << MODEL_BONE_LINK_SHIFT;
  content.linkPoints = {LinkPointAt(0x77, {1, 2, 3}), LinkPointAt(0x78, {0, 0, 1})};
  ContentModelEmitter e;
  e.shapes.push_back({});
  e.shapes[0].sortKey = 1;  // emits at link point 1
  content.emitters = {e};
  const HModel parent = Make(content, 0x5B7);
  const HModel plain = Make(ContentModelTriangle(), 0x5B8);
  const HModel oriented = Make(ContentModelTriangle(), 0x5B9);
  ModelApiLink(parent, 0x77, plain, 0);
  ModelApiLink(parent, 0x77, oriented, MODEL_LINK_ORIENTED);
  ModelInstance* m = ModelFromHandle(parent);
  ASSERT_TRUE(ModelIsLoaded(parent));
  ASSERT_EQ(m->cloudCount, 1u);
  m->primary.time = 50000;
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransPush(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {10, 20, 30});
  ModelEvaluatePose(m, 0);
  GrTransPop(GR_STACK_OBJECT, 2);

  // Bone 1's matrix before its pivot is taken off.
  const auto& b = content.bones;
  const glm::mat4 bone = glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 30)) * PoseLocal(b[0]) * PoseLocal(b[1]) *
                         glm::translate(glm::mat4(1.0f), glm::vec3(b[1].pivot[0], b[1].pivot[1], b[1].pivot[2]));
  const ModelLinkPointState& p0 = m->linkPoints[0];
  const ModelLinkPointState& p1 = m->linkPoints[1];
  ExpectNearVec(p0.position, glm::vec3(bone * glm::vec4(1, 2, 3, 1)), "point 0");
  ExpectNearVec(p1.position, glm::vec3(bone * glm::vec4(0, 0, 1, 1)), "point 1");
  ExpectNearVec(p0.direction, glm::vec3(bone * glm::vec4(0, 1, 0, 0)), "direction 0");
  EXPECT_EQ(p0.key, 0x77u);
  EXPECT_EQ(p1.key, 0x78u);

  // The plain link gets the link point's matrix and its untransformed position.
  const glm::mat4 at0 = bone * glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  ModelInstance* c = ModelFromHandle(plain);
  ExpectNearMat(*GrModelGetTransform(GrModelFromHandle(c->mainModel), 0), at0, "plain link");
  ExpectNearVec(c->position, glm::vec3(1, 2, 3), "plain position");
  // The oriented link is placed with the turned default axes.
  ModelInstance* o = ModelFromHandle(oriented);
  ExpectNearVec(o->position, glm::vec3(bone * glm::vec4(1, 2, 3, 1)), "oriented position");
  ExpectNearVec(o->forward, glm::vec3(bone * glm::vec4(0, 1, 0, 0)), "oriented forward");
  ExpectNearVec(o->up, glm::vec3(bone * glm::vec4(0, 0, -1, 0)), "oriented up");
  EXPECT_EQ(o->state & MODEL_PLACE_ORIENTED, MODEL_PLACE_ORIENTED);

  // The shape's frame is relative to the reference slot of clouds without a bone.
  CIGrModel* gm = GrModelFromHandle(m->mainModel);
  const glm::mat4 reference = GlmOf(*GrModelGetTransform(gm, m->geometry->boneCount));
  const glm::mat4 frame = glm::inverse(reference) * bone * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1));
  auto* cloud = dynamic_cast<CIGrCloud*>(GrGeometryFromHandle(m->clouds[0].cloud));
  ASSERT_NE(cloud, nullptr);
  ASSERT_EQ(cloud->emitters.Count(), 1u);
  ExpectNearMat(cloud->emitters[0].transform, frame, "cloud frame");

  ModelApiUnlink(parent, 0x77, plain);
  ModelApiUnlink(parent, 0x77, oriented);
}

// A pose asked for without a draw list (a doll framing a figure's head before
// its first drawing) stands where the model is placed, not under whatever
// matrix the last drawn object left on the stack.
TEST_F(MdlDrawPlaceTest, AnUpdateWithoutAListPosesAtTheModelsPlacement) {
  ContentModel content = PoseChain();
  content.bones[1].flags |= 1u << MODEL_BONE_LINK_SHIFT;
  content.linkPoints = {LinkPointAt(0x77, {1, 2, 3})};
  const HModel figure = Make(content, 0x5C7);
  ModelInstance* m = ModelFromHandle(figure);
  ASSERT_TRUE(ModelIsLoaded(figure));
  GrTransPush(GR_STACK_OBJECT);
  const auto pose = [&](ModelDrawList* list, const Vec3& stale) {
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, stale);
    m->state |= MODEL_STATE_DIRTY;
    ModelUpdateForDraw(figure, list, 0.0f, 0);
    Array<Vec3> at;
    ModelSetSlotData(figure, 0x77, &at, nullptr);
    EXPECT_EQ(at.Count(), 1u);
    return at.Count() ? at[0] : Vec3{0, 0, 0};
  };
  ModelDrawList list(4);
  const Vec3 drawn = pose(&list, {0, 0, 0});
  const Vec3 asked = pose(nullptr, {768, 2827, -400});
  GrTransPop(GR_STACK_OBJECT, 1);
  EXPECT_NEAR(asked.x, drawn.x, 1e-3f);
  EXPECT_NEAR(asked.y, drawn.y, 1e-3f);
  EXPECT_NEAR(asked.z, drawn.z, 1e-3f);
}

TEST_F(MdlDrawPlaceTest, OnlyAFinishedVanishingLinkIsUnlinked) {
  // A link made with "needs geometry" leaves once its update finds nothing
  // left to show. One that needs no pose this frame is drawn and stays.
  ContentModel parentContent = PoseChain();
  parentContent.bones[0].flags |= 1u << MODEL_BONE_LINK_SHIFT;
  parentContent.linkPoints = {LinkPointAt(0x77, {0, 0, 0})};
  const HModel parent = Make(parentContent, 0x5BA);
  ModelInstance* p = ModelFromHandle(parent);
  struct Case {
    const char* name;
    uint32_t childBits;  // animated or still, never dirty
    bool stays;
  } cases[] = {
      {"still", 0, true},
      {"animated, finished", MODEL_STATE_ANIMATED, false},
  };
  GrTransPush(GR_STACK_OBJECT);
  uint32_t id = 0x5BB;
  for (const Case& k : cases) {
    const HModel child = Make(ContentModelTriangle(), id++);
    ModelApiLink(parent, 0x77, child, MODEL_LINK_NEEDS_GEOMETRY);
    ModelInstance* c = ModelFromHandle(child);
    ASSERT_TRUE(c->state & MODEL_STATE_LINKED_WHEN_REAL) << k.name;
    if (!k.stays) {
      // Its sequence plays clamped and has ended: nothing is left to show.
      c->primaryFlags |= MODEL_PLAY_CLAMP;
      c->primary.time = INT32_MAX;
    }
    for (int frame = 0; frame < 2; ++frame) {
      c->state = (c->state & ~(MODEL_STATE_DIRTY | MODEL_STATE_ANIMATED)) | k.childBits;
      p->state |= MODEL_STATE_DIRTY;
      ModelDrawList list(4);
      ModelUpdateForDraw(parent, &list, 1.0f / 60.0f, 0);
      EXPECT_EQ(list.Count(), k.stays ? 2u : 1u) << k.name << " frame " << frame;
      EXPECT_EQ((c->state & MODEL_STATE_LINKED) != 0, k.stays) << k.name << " frame " << frame;
      if (!k.stays) break;
    }
    if (k.stays) ModelApiUnlink(parent, 0x77, child);
  }
  GrTransPop(GR_STACK_OBJECT, 1);
}

TEST_F(MdlDrawPlaceTest, AModelWithAnImpostorTakesItsRequestedOpacityWhileFadingIsOff) {
  // Without a list only the impostor's choice sets the opacity: with fading
  // off the model takes its requested opacity; otherwise an impostor that did
  // not take part in the decision leaves it as it was.
  ModelInstance* m = Inst();
  m->state |= MODEL_STATE_IMPOSTOR_IN_USE;
  m->impostor = ImpostorRegister(m->geometry, m->animation, m->position, m->forward, m->up, 8, 0);
  ImpostorGetManager().enabled = true;
  // A model nearer than its distance with draw flag 0x1 gives the impostor no
  // part; without the flag the impostor decides on the model alone.
  struct Case {
    int fadeOff;
    uint32_t drawFlags;
    uint32_t opacity;
  } cases[] = {{1, 0, 100}, {0, MODEL_DRAW_BILLBOARD_ONLY, 255}, {0, 0, 100}};
  for (const Case& k : cases) {
    ModelApplyAlpha(m, 255, false);
    m->requestedOpacity = 100;
    if (k.fadeOff) ModelPushFadeOff(1);
    ModelUpdateForDraw(model, nullptr, 0.0f, k.drawFlags);
    if (k.fadeOff) ModelPushFadeOff(0);
    EXPECT_EQ(m->currentOpacity, k.opacity) << "fade off " << k.fadeOff << " flags " << k.drawFlags;
  }
  ImpostorGetManager().enabled = false;
  ImpostorUnregister(m->impostor);
  m->impostor = 0;
  m->state &= ~MODEL_STATE_IMPOSTOR_IN_USE;
}
