// Impostors: the views' geometry, the fade between model and billboard, the
// groups that share pictures, the sheets and their rebalance, and device
// resets, on the capture back end with the render-target feature switched on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlImpostorInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Model/MdlTexInternal.h"
#include "support/fixtures/ModelFixture.h"
#include "support/graphics/GrTexStackMark.h"
#include "support/shader/Ps11Interpreter.h"
#include "support/shader/Vs11Interpreter.h"

namespace {

constexpr uint32_t kImpRtAlpha = 0x100000;
constexpr float kImpDistance = 1000.0f;

class MdlImpostorTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    GrDeviceSetOption(device_, 2, 19, kImpRtAlpha);
  }
  void TearDown() override {
    for (HModel h : made_) HandleClose(h);
    ImpostorShutdown();
    ImpostorManager& m = ImpostorGetManager();
    m.dirty = false;
    m.lastPeriodic = 0;
    m.lastResetCount = 0;
    m.sheetWidth = m.sheetHeight = 256;
    ModelFixture::TearDown();
  }
  // A model that may have an impostor, of radius `r` between heights `top` and `bottom`.
  HModel Make(float r = 25, float top = 60, float bottom = -60, uint32_t id = 0x6A0) {
    ContentModel c = ContentModelGrid(10);
    c.animFlags = 0x02;
    c.impostorDistance = kImpDistance;
    c.points = {{0, {r, top, bottom}}};
    std::array<std::vector<uint16_t>, 3>& levels = c.geosets[0].levels;
    levels[1] = levels[0];
    levels[2] = levels[0];
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateFromFile(PutModel(c, id).c_str(), at, 0, nullptr);
    made_.push_back(h);
    return h;
  }
  void Face(HModel h, float x, float y) {
    const float p[3] = {0, 0, 0}, f[3] = {x, y, 0};
    ModelSetPosition(h, p, f);
  }
  static uint32_t Index(HModel h) { return ModelFromHandle(h)->impostor; }
  static ImpostorInstance& Rec(HModel h) { return ImpostorGetManager().instances[Index(h)]; }
  static ImpostorGroup& Group(HModel h) { return ImpostorGetManager().groups[Rec(h).group]; }
  // A camera at (x, y, 0).
  static ModelView Camera(float x, float y) {
    ModelView v{};
    v.position[0] = x;
    v.position[1] = y;
    for (uint32_t k = 0; k < 3; ++k) v.facing[k][k] = 1.0f;
    return v;
  }
  // Decides at `clock` with the limit of the impostor distance.
  static bool Decide(HModel h, const ModelView& view, int64_t clock, uint32_t flags = 0, bool* took = nullptr) {
    bool dummy = false;
    return ImpostorDecide(Index(h), view, kImpDistance * kImpDistance, clock, flags, took ? took : &dummy);
  }

  std::vector<HModel> made_;
};

// The camera's side of a model picks the view whose eye lies within 22.5
// degrees of the camera's direction, so the sectors split at multiples of 45.
TEST(MdlImpostorGeometry, OctantsPickTheViewOnTheCamerasSide) {
  // The camera 100 along +x and 10 along +y from the model.
  EXPECT_EQ(ImpostorViewOctant(-100, -10), 7u);
  const float* eye7 = ImpostorEyeDirection(7);
  EXPECT_FLOAT_EQ(eye7[0], 0.89239901f);
  EXPECT_FLOAT_EQ(eye7[1], 0.36964399f);
  for (int deg = 1; deg < 360; deg += 2) {
    if (deg % 45 == 0) continue;
    const float a = float(deg) * 3.14159265f / 180.0f;
    const float cx = std::cos(a), cy = std::sin(a);  // model to camera
    const uint32_t col = ImpostorViewOctant(-cx, -cy);
    const float* e = ImpostorEyeDirection(col);
    const float along = (e[0] * cx + e[1] * cy) / 0.9659258f;
    EXPECT_GT(along, std::cos(22.5f * 3.14159265f / 180.0f) - 1e-4f) << deg << " degrees, view " << col;
  }
  // The eye of view k lies at -22.5 - 45 k degrees.
  for (uint32_t k = 0; k < IMPOSTOR_VIEWS; ++k) {
    const float a = (-22.5f - 45.0f * float(k)) * 3.14159265f / 180.0f;
    EXPECT_NEAR(ImpostorEyeDirection(k)[0], 0.9659258f * std::cos(a), 1e-5f) << k;
    EXPECT_NEAR(ImpostorEyeDirection(k)[1], 0.9659258f * std::sin(a), 1e-5f) << k;
  }
}

TEST(MdlImpostorGeometry, PictureSizesFollowTheBounds) {
  const struct {
    float r, h;
    uint32_t w, hh;
  } cases[] = {{25, 120, 32, 64}, {30, 120, 64, 64}, {100, 40, 64, 32}, {40, 80, 32, 32}, {46, 10, 64, 32}};
  for (const auto& k : cases) {
    const ImgSize s = ImpostorPictureSize(k.r, k.h / 2, -k.h / 2);
    EXPECT_EQ(s.width, k.w) << k.r << " " << k.h;
    EXPECT_EQ(s.height, k.hh) << k.r << " " << k.h;
  }
}

TEST(MdlImpostorGeometry, TiltQuaternionsOfUprightAndTiltedModels) {
  const float c = 1.0f / std::sqrt(1.1296f), s = 0.36f / std::sqrt(1.1296f);
  const struct {
    float up[3];
    float first[4], second[4];
  } cases[] = {
      {{0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}},
      {{0.6f, 0, -0.8f}, {0, 0, 0, -1}, {0, s, 0, -c}},
      {{0, 0.6f, -0.8f}, {0, -s, 0, -c}, {0, 0, 0, -1}},
      {{0.6f, 0, 0.8f}, {0, -1, 0, 0}, {0, -c, 0, s}},
  };
  const float forward[2] = {1, 0};
  for (const auto& k : cases) {
    float first[4], second[4];
    ImpostorTilt(k.up, forward, first, second);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(first[i], k.first[i], 1e-5f) << k.up[0] << "," << k.up[1] << "," << k.up[2] << " [" << i << "]";
      EXPECT_NEAR(second[i], k.second[i], 1e-5f) << k.up[0] << "," << k.up[1] << "," << k.up[2] << " [" << i << "]";
    }
  }
}

TEST_F(MdlImpostorTest, SheetsAreMadeOnlyOnACapableDevice) {
  GrDeviceSetOption(device_, 2, 19, 0);
  ImpostorInit();
  EXPECT_FALSE(ImpostorsEnabled());
  EXPECT_TRUE(ImpostorGetManager().freeSheets.empty());
  GrDeviceSetOption(device_, 2, 19, kImpRtAlpha);
  capture->Clear();
  ImpostorInit();
  EXPECT_TRUE(ImpostorsEnabled());
  EXPECT_EQ(ImpostorGetManager().freeSheets.size(), 14u);
  EXPECT_NE(ImpostorGetManager().placeholder, nullptr);
  for (HGrTextureSheet s : ImpostorGetManager().freeSheets) {
    EXPECT_TRUE(GrTextureSheetCanFit(s, {256, 256}));
    EXPECT_FALSE(GrTextureSheetCanFit(s, {256, 257}));
  }
}

// Fade timer, requests and the billboard's share of the opacity.
TEST_F(MdlImpostorTest, DecisionsFadeBetweenModelAndBillboard) {
  ImpostorInit();
  const ModelView far = Camera(2000, 0), near = Camera(100, 0);
  {
    // A first decision beyond the distance starts on the billboard.
    HModel h = Make();
    EXPECT_TRUE(Decide(h, far, 500000));
    EXPECT_EQ(ImpostorGetFade(Index(h)), 150000);
    uint32_t share = 0;
    EXPECT_TRUE(ImpostorSplitOpacity(Index(h), &share, 200));
    EXPECT_EQ(share, 0u);
  }
  HModel h = Make(25, 60, -60, 0x6A1);
  bool took = true;
  // Near with draw flag 0x1: no billboard and no part in the decision.
  EXPECT_FALSE(Decide(h, near, 1000, MODEL_DRAW_BILLBOARD_ONLY, &took));
  EXPECT_FALSE(took);
  EXPECT_EQ(ImpostorGetFade(Index(h)), 0);
  // Crossing the distance: half the opacity after 0.75 s, all after 1.5 s.
  const struct {
    int64_t clock;
    int32_t fade;
    uint32_t model;
    bool done;
  } steps[] = {{76000, 75000, 100, false}, {151000, 150000, 0, true}, {200000, 150000, 0, true}};
  for (const auto& k : steps) {
    EXPECT_TRUE(Decide(h, far, k.clock, 0, &took));
    EXPECT_TRUE(took);
    EXPECT_EQ(ImpostorGetFade(Index(h)), k.fade) << k.clock;
    uint32_t model = 0;
    EXPECT_EQ(ImpostorSplitOpacity(Index(h), &model, 200), k.done) << k.clock;
    EXPECT_EQ(model, k.model) << k.clock;
    EXPECT_EQ(uint32_t(Rec(h).share) + model, 200u) << k.clock;
  }
  // Draw flag 0x2 freezes the timer and counts no request.
  const uint32_t col = ImpostorViewOctant(-100, 0);
  ImpostorView& v = Group(h).views[col];
  const uint32_t requests = v.requests;
  EXPECT_TRUE(Decide(h, near, 260000, MODEL_DRAW_NO_LOD));
  EXPECT_EQ(ImpostorGetFade(Index(h)), 150000);
  EXPECT_EQ(v.requests, requests);
  // The next decision counts the clock from the last one that moved the timer.
  Decide(h, near, 300000);
  EXPECT_EQ(ImpostorGetFade(Index(h)), 50000);
}

TEST_F(MdlImpostorTest, RequestsAreCountedPerClockWithTheLargestFade) {
  ImpostorInit();
  HModel a = Make(), b = Make();
  const ModelView far = Camera(2000, 0), near = Camera(100, 0);
  Decide(a, near, 1000);  // timer 0
  Decide(b, far, 1000);   // timer 150000
  ImpostorView& v = Group(a).views[ImpostorViewOctant(-1, 0)];
  ASSERT_EQ(&Group(a), &Group(b));
  // Near with a zero timer asks for nothing.
  EXPECT_EQ(v.requests, 1u);
  EXPECT_EQ(v.largestFade, 150000);
  Decide(a, far, 41000);
  EXPECT_EQ(v.requests, 1u);
  EXPECT_EQ(v.largestFade, 40000);
  Decide(b, far, 41000);
  EXPECT_EQ(v.requests, 2u);
  EXPECT_EQ(v.largestFade, 150000);
  EXPECT_EQ(v.requestClock, 41000);
}

// The picture's rectangle, inset by 0.006, maps the billboard's coordinates.
TEST_F(MdlImpostorTest, TheBillboardShowsItsViewsRectangle) {
  ImpostorInit();
  HModel h = Make();
  {
    const GrTexStackMark stack;
    ASSERT_TRUE(Decide(h, Camera(2000, 0), 1000));
    EXPECT_TRUE(stack.Kept()) << "the shared texture stack as it was";
  }
  const ImpostorView& v = Group(h).views[ImpostorViewOctant(-1, 0)];
  ASSERT_TRUE(v.rendered);
  EXPECT_EQ(Rec(h).shown, v.material);
  EXPECT_EQ(v.rect[2] - v.rect[0], 32.0f / 256.0f);
  EXPECT_EQ(v.rect[3] - v.rect[1], 64.0f / 256.0f);
  const CIGrModel* billboard = GrModelFromHandle(Rec(h).billboard);
  ASSERT_GE(billboard->texTransforms.Count(), 1u);
  const GrMatrix* t = &billboard->texTransforms[0];
  EXPECT_NEAR(t->m[0][3], v.rect[0] + 0.006f, 1e-6f);
  EXPECT_NEAR(t->m[1][3], 1.0f - (v.rect[1] + 0.006f), 1e-6f);
  EXPECT_NEAR(t->m[0][0], (v.rect[2] - 0.006f) - (v.rect[0] + 0.006f), 1e-6f);
  EXPECT_NEAR(t->m[1][1], -((v.rect[3] - 0.006f) - (v.rect[1] + 0.006f)), 1e-6f);
}

TEST_F(MdlImpostorTest, ModelsFacingOneWayShareTheirPictures) {
  auto turn = [&](HModel h, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    Face(h, std::cos(a), std::sin(a));
  };
  HModel a = Make(), b = Make();
  turn(a, 20);
  turn(b, 20);
  EXPECT_EQ(Rec(a).group, Rec(b).group);
  EXPECT_EQ(Group(a).references, 2u);
  const uint32_t shared = Rec(a).group;
  // Ten degrees stay within the octant; ninety move to another group.
  turn(b, 30);
  EXPECT_EQ(Rec(b).group, shared);
  turn(b, 110);
  EXPECT_NE(Rec(b).group, shared);
  EXPECT_EQ(ImpostorGetManager().groups[shared].references, 1u);
  // Turning back joins the group again; the other one is free.
  const uint32_t other = Rec(b).group;
  turn(b, 20);
  EXPECT_EQ(Rec(b).group, shared);
  EXPECT_EQ(ImpostorGetManager().groups[other].references, 0u);
}

// Sheet space goes to the pictures asked for: with no room for a 32 x 32
// picture, the periodic step releases the views nobody asked for, whose
// billboards show the placeholder, and the next decision finds room.
TEST_F(MdlImpostorTest, TheRebalanceFreesUnrequestedViews) {
  ImpostorManager& m = ImpostorGetManager();
  ImpostorCreateSheets(1, 64, 64);  // room for four small pictures
  const float dirs[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-0.6f, 0.8f}};
  std::vector<HModel> models;
  for (const auto& d : dirs) {
    models.push_back(Make(20, 20, -20));
    Face(models.back(), d[0], d[1]);
  }
  const ModelView far = Camera(2000, 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Decide(models[size_t(i)], far, 1000)) << i;
  EXPECT_EQ(m.renderedViews, 4u);
  bool took = false;
  EXPECT_FALSE(Decide(models[4], far, 1000, 0, &took));
  EXPECT_TRUE(took);
  // The periodic step waits for half a second of clock.
  m.lastPeriodic = 1000;
  ImpostorUpkeep(51000);
  EXPECT_EQ(m.renderedViews, 4u);
  // Only the fifth model asks at the next clock.
  Decide(models[4], far, 52000);
  ImpostorUpkeep(52000);
  EXPECT_EQ(m.renderedViews, 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Rec(models[size_t(i)]).shown, m.placeholder) << i;
  EXPECT_FALSE(m.dirty);
  EXPECT_TRUE(Decide(models[4], far, 53000));
  EXPECT_EQ(m.renderedViews, 1u);
  // With room for a small picture the step only clears the flag.
  EXPECT_TRUE(m.dirty);
  ImpostorUpkeep(200000);
  EXPECT_FALSE(m.dirty);
  EXPECT_EQ(m.renderedViews, 1u);
}

TEST_F(MdlImpostorTest, ADeviceResetRendersThePicturesAgainOrReleasesThem) {
  ImpostorManager& m = ImpostorGetManager();
  ImpostorInit();
  HModel h = Make();
  ASSERT_TRUE(Decide(h, Camera(2000, 0), 1000));
  ImpostorUpkeep(1000);  // takes in the device's count
  ImpostorView& v = Group(h).views[ImpostorViewOctant(-1, 0)];
  ASSERT_TRUE(v.rendered);
  capture->Clear();
  GrDeviceReset(device_);
  ImpostorUpkeep(2000);
  EXPECT_TRUE(v.rendered);
  EXPECT_NE(v.material, nullptr);
  uint32_t targets = 0;
  for (const GrTypedRecord& r : capture->Records())
    if (r.type == GR_CMD_SET_RENDER_TARGET) ++targets;
  EXPECT_EQ(targets, 2u);  // the view's texture, then the back buffer

  GrDeviceSetOption(device_, 2, 19, 0);
  GrDeviceReset(device_);
  ImpostorUpkeep(3000);
  EXPECT_FALSE(ImpostorsEnabled());
  EXPECT_FALSE(v.rendered);
  EXPECT_EQ(m.renderedViews, 0u);
  EXPECT_EQ(Rec(h).billboard, nullptr);
  EXPECT_TRUE(m.freeSheets.empty());
}

// Through the drawing update: while the timer moves, model and billboard
// share the requested opacity.
TEST_F(MdlImpostorTest, TheDrawingUpdateSplitsTheOpacityWhileFading) {
  ImpostorInit();
  HModel h = Make();
  ModelInstance* inst = ModelFromHandle(h);
  inst->requestedOpacity = 200;
  ModelViewPush();
  ModelViewChanged(100, 0, 0, -1, 0, 0);
  ModelDrawList list(4);
  ModelUpdateForDraw(h, &list, 0.0f, 0);
  EXPECT_EQ(ImpostorGetFade(Index(h)), 0);
  ModelViewChanged(2000, 0, 0, -1, 0, 0);
  for (int step = 0; step < 4; ++step) {
    ModelAdvanceTime(0.5f);
    list.SetCount(0);
    ModelUpdateForDraw(h, &list, 0.0f, 0);
    const int32_t fade = ImpostorGetFade(Index(h));
    EXPECT_EQ(fade, std::min(150000, 50000 * (step + 1))) << step;
    if (fade < 150000) EXPECT_EQ(inst->currentOpacity + uint32_t(Rec(h).share), 200u) << step;
  }
  ModelViewPop();
}

}  // namespace

namespace {

// The records of a picture's rendering that set the device's state, and the
// number of flushed buffers that draw.
struct ImpRendered {
  std::vector<GrTypedRecord> state;
  uint32_t renders = 0;
};

ImpRendered ImpRecords(const GrCapture& capture) {
  ImpRendered out;
  for (const GrCapturedBuffer& b : capture.Buffers()) {
    bool draws = false;
    for (const GrTypedRecord& r : GrDecodeAll(b.bytes)) {
      switch (r.type) {
        case GR_CMD_SHOW_PERF_OVERLAY: case GR_CMD_SET_RENDER_TARGET: case GR_CMD_SET_FOG:
        case GR_CMD_SET_FADE_RANGE: case GR_CMD_SET_VIEWPORT: case GR_CMD_CLEAR:
          out.state.push_back(r);
          break;
        case GR_CMD_DRAW_BATCH:
          draws = true;
          break;
        default:
          break;
      }
    }
    out.renders += draws;
  }
  return out;
}

// A picture is rendered into its rectangle with fog, fade and the debug view
// off, colour and depth cleared to 0, one render or two with the second
// effect; the target, the stacks and the debug view are restored.
TEST_F(MdlImpostorTest, RenderingAViewDrawsIntoItsRectangle) {
  ImpostorInit();
  HModel h = Make();
  const uint32_t g = Rec(h).group;
  ImpostorGroup& group = Group(h);
  const struct {
    uint32_t features;
    bool singlePass;
    uint32_t debugView;
    uint32_t renders;
  } cases[] = {
      {kImpRtAlpha, false, 2, 1},
      {kImpRtAlpha | 0x8000, false, 0, 2},
      {kImpRtAlpha | 0x8000, true, 1, 1},
  };
  uint32_t col = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.features);
    GrDeviceSetOption(device_, 2, 19, k.features);
    GrDeviceSetDebugView(device_, k.debugView);
    group.singlePass = k.singlePass;
    ASSERT_TRUE(ImpostorAllocView(g, col));
    const ImpostorView& v = group.views[col];
    const GrMatrix projection = *GrTransGetTop(GR_STACK_PROJECTION), view = *GrTransGetTop(GR_STACK_VIEW);
    GrDeviceEndScene(device_);  // sends the debug view's record
    capture->Clear();
    ImpostorRenderView(g, col);
    EXPECT_NE(v.material, nullptr);
    EXPECT_EQ(GrDeviceGetDebugView(device_), k.debugView);
    EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_PROJECTION)->m, projection.m, sizeof projection.m), 0);
    EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_VIEW)->m, view.m, sizeof view.m), 0);
    const ImpRendered r = ImpRecords(*capture);
    EXPECT_EQ(r.renders, k.renders);
    std::vector<uint32_t> types;
    for (const GrTypedRecord& s : r.state) types.push_back(s.type);
    std::vector<uint32_t> expected = {GR_CMD_SET_RENDER_TARGET, GR_CMD_SET_FOG, GR_CMD_SET_FADE_RANGE,
                                      GR_CMD_SET_VIEWPORT, GR_CMD_CLEAR, GR_CMD_SET_RENDER_TARGET};
    if (k.debugView != 1) expected.insert(expected.begin(), GR_CMD_SHOW_PERF_OVERLAY);
    ASSERT_EQ(types, expected);
    const size_t at = k.debugView != 1;
    EXPECT_EQ(r.state[at + 1].fields[0], 0u);  // fog colour
    EXPECT_EQ(r.state[at + 2].fields, (std::vector<uint64_t>{0, 0, r.state[at + 2].fields[2]}));
    const GrTypedRecord& viewport = r.state[at + 3];
    for (uint32_t i = 0; i < 4; ++i) {
      float f;
      const uint32_t bits = uint32_t(viewport.fields[i]);
      std::memcpy(&f, &bits, 4);
      EXPECT_EQ(f, v.rect[i]) << i;
    }
    EXPECT_EQ(r.state[at + 4].fields, (std::vector<uint64_t>{3, 0}));
    EXPECT_EQ(r.state.back().fields[0], 0xFFFFFFFFu);
    ++col;
  }
  GrDeviceSetDebugView(device_, 0);
}

}  // namespace

namespace {

using ImpM4 = std::array<std::array<float, 4>, 4>;

ImpM4 ImpMul(const ImpM4& a, const ImpM4& b) {
  ImpM4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[size_t(i)][size_t(j)] += a[size_t(i)][size_t(k)] * b[size_t(k)][size_t(j)];
  return r;
}

// The picture's vertex program hands on as its haze amount 1 minus the fog
// the renderer's generated programs compute (height haze) from the same
// constants; its pixel program blends the picture toward the haze colour as
// that amount rises, premultiplied by the picture's alpha.
TEST(MdlImpostorImage, HazeFollowsTheGeneratedProgramsAndBlendsTowardTheHazeColour) {
  const ImpM4 world = {{{0.8f, -0.6f, 0, 30}, {0.6f, 0.8f, 0, -20}, {0, 0, 1, 5}, {0, 0, 0, 1}}};
  const ImpM4 view = {{{0, 1, 0, 4}, {0, 0, -1, 10}, {1, 0, 0, 400}, {0, 0, 0, 1}}};
  const ImpM4 proj = {{{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.01f, -1}, {0, 0, 1, 0}}};
  const ImpM4 wv = ImpMul(view, world), wvp = ImpMul(proj, wv);
  const std::array<float, 4> height = {0, 0.0005f, 0.004f, 0.9f}, params = {0, 0, 0.0012f, 1.1f};
  auto named = [&](uint32_t id, uint32_t row) -> std::array<float, 4> {
    switch (id) {
      case DDI_CONST_WORLD: return world[row];
      case DDI_CONST_VIEW: return view[row];
      case DDI_CONST_WORLD_VIEW: return wv[row];
      case DDI_CONST_WORLD_VIEW_PROJ: return wvp[row];
      case DDI_CONST_VIEW_PROJ: return ImpMul(proj, view)[row];
      case DDI_CONST_HAZE_HEIGHT: return height;
      case DDI_CONST_HAZE_PARAMS: return params;
      default: return {0, 0, 0, 0};
    }
  };
  std::vector<uint32_t> tokens, constants;
  ASSERT_TRUE(Dx9ShaderGenEntry(tokens, constants, 0x100 | 1 << 6, 0x2, 0, nullptr, 86));
  const uint32_t ours[] = {DDI_CONST_WORLD_VIEW_PROJ, DDI_CONST_WORLD, DDI_CONST_WORLD_VIEW, DDI_CONST_TEX_TRANS0,
                           DDI_CONST_HAZE_HEIGHT, DDI_CONST_HAZE_PARAMS};
  const uint32_t ourRegs[][2] = {{0, 4}, {4, 3}, {7, 3}, {10, 3}, {13, 1}, {14, 1}};
  for (const float z : {-40.0f, 0.0f, 25.0f, 160.0f}) {
    SCOPED_TRACE(z);
    const Vs11Vec at{{3, -7, z, 1}};
    Vs11Io gen;
    for (size_t k = 0; k + 1 < constants.size(); k += 2)
      for (uint32_t r = 0; r < constants[k + 1] >> 16; ++r) {
        const auto v = named(constants[k], r);
        for (int q = 0; q < 4; ++q) gen.constants[(constants[k + 1] & 0xFFFF) + r][q] = v[size_t(q)];
      }
    gen.inputs[0] = at;
    ASSERT_TRUE(Vs11Run(tokens.data(), uint32_t(tokens.size()), gen));
    Vs11Io mine;
    for (size_t i = 0; i < std::size(ours); ++i)
      for (uint32_t r = 0; r < ourRegs[i][1]; ++r) {
        const auto v = ours[i] == DDI_CONST_TEX_TRANS0 ? std::array<float, 4>{float(r == 0), float(r == 1), 0, 0} : named(ours[i], r);
        for (int q = 0; q < 4; ++q) mine.constants[ourRegs[i][0] + r][q] = v[size_t(q)];
      }
    mine.inputs[0] = at;
    mine.inputs[1] = Vs11Vec{{0.25f, 0.75f, 0, 0}};
    ASSERT_TRUE(Vs11Run(g_mdlImpostorVertex, g_mdlImpostorVertexWords, mine));
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(mine.pos[q], gen.pos[q], 1e-3f) << q;
    EXPECT_NEAR(mine.colours[0][3], 1.0f - gen.fog[0], 1e-5f);
    EXPECT_NEAR(mine.texcoords[0][0], 0.25f, 1e-6f);
    EXPECT_NEAR(mine.texcoords[0][1], 0.75f, 1e-6f);
  }
  const Ps11Vec picture{{0.8f, 0.4f, 0.2f, 0.5f}}, haze{{0.1f, 0.3f, 0.9f, 1}};
  for (const float h : {0.0f, 0.5f, 1.0f}) {
    Ps11Io io;
    io.samples[0] = picture;
    io.colours[0] = Ps11Vec{{0, 0, 0, h}};
    io.constants[0] = haze;
    ASSERT_TRUE(Ps11Run(g_mdlImpostorImage, g_mdlImpostorImageWords, io));
    for (int q = 0; q < 3; ++q)
      EXPECT_NEAR(io.result[q], picture[3] * (h * haze[q] + (1 - h) * picture[q]), 1e-5f) << h << " " << q;
    EXPECT_NEAR(io.result[3], picture[3], 1e-6f) << h;
  }
}

// The haze constants a draw hands the picture's vertex program: fog off
// gives no haze (its 0 - 0 ranges would give infinities), fog without fade
// the distance fog alone, fog with fade the device's own values.
TEST(MdlImpostorImage, HazeConstantsOfTheDeviceFogStates) {
  const float depth = 500;   // view depth of the vertex
  struct Case {
    const char* what;
    bool fogOn, fadeOn;
    float haze;
  } cases[] = {
      {"fog off", false, false, 0.0f},
      {"fog off, fade on", false, true, 0.0f},
      {"fog on, fade off", true, false, 1.0f - (1000.0f - depth) / (1000.0f - 200.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dx9Device device{};
    device.fogOn = c.fogOn;
    device.fadeOn = c.fadeOn;
    // The device's values of a fog of 200 - 1000 and a fade range of 0 - 0 in
    // the first cases, which divide by zero.
    device.fogStart = c.fogOn ? 200.0f : 0.0f;
    device.fogEnd = c.fogOn ? 1000.0f : 0.0f;
    device.fogScale = 1.0f / (device.fogEnd - device.fogStart);
    device.fogOffset = device.fogEnd / (device.fogEnd - device.fogStart);
    device.fadeHalfScale = c.fadeOn ? 0.01f : 1.0f / 0.0f;
    device.fadeScale = c.fadeOn ? 0.02f : 1.0f / 0.0f;
    device.fadeOffset = c.fadeOn ? 1.4f : std::nanf("");
    float height[4], params[4];
    Dx9DrawHazeConstants(device, height, params);
    Vs11Io io;
    for (int q = 0; q < 4; ++q) {
      io.constants[0 + q][q] = 1;   // world-view-projection, world, world-view: identity rows
      io.constants[13][q] = height[q];
      io.constants[14][q] = params[q];
    }
    for (int r = 0; r < 3; ++r) io.constants[4 + r][r] = io.constants[7 + r][r] = 1;
    io.inputs[0] = Vs11Vec{{0, 0, depth, 1}};
    ASSERT_TRUE(Vs11Run(g_mdlImpostorVertex, g_mdlImpostorVertexWords, io));
    EXPECT_NEAR(io.colours[0][3], c.haze, 1e-5f);
  }
}

}  // namespace
