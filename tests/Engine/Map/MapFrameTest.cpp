// The map's frame on an empty map of every object, on the capture back end:
// the update's camera answers (direction, listener, first-update work), the
// fog answer of the main pass, a whole frame from another camera, and the
// misuse that stays fatal.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Model/MdlDrawApi.h"

#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Sound/SndApi.h"
#include "support/TestAssert.h"
#include "support/fixtures/MapFrameScope.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// The map is built only after a device is current and the frame scope stands, and it is made
// current last, so a test can call MapUpdate, MapDraw and MapRender straight away. TearDown goes
// back the other way: the map stops being current while the scope and the device still exist.
class MapFrameTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    GrDeviceSetCurrent(device);
    scope_.emplace();
    MsProgress progress;
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE, &progress);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    scope_.reset();
    GrFixture::TearDown();
  }

  HGrDevice device = nullptr;
  MapState* map = nullptr;

 private:
  std::optional<MapFrameScope> scope_;
};

bool MfrtFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The eye looks straight along y from y 0, so the answered direction must be (0, 1, 0) and the
// listener's y alone tells how far it moved towards the target. At a distance of 360 it stays at
// 0, at 720 it stands at 360, and in a cinematic the same 720 leaves it at 0.
TEST_F(MapFrameTest, ListenerFollowsTheCameraWithinReach) {
  const Vec3 up = {0, 0, -1};
  struct Case {
    const char* what;
    float distance;
    uint32_t cinematic;
    float listenerY;  // the listener's y; the eye is at y 0, the target at `distance`
  };
  const Case cases[] = {
      {"360 apart: at the eye", 360, 0, 0},
      {"720 apart: half way", 720, 0, 360},
      {"720 apart in a cinematic: at the eye", 720, 1, 0},
  };
  float base = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map->cinematic = c.cinematic;
    // Each case far from the last, so the listener's move is never too small to take.
    base += 5000;
    const Vec3 eye = {base, 0, 100}, target = {base, c.distance, 100};
    Vec3 dir{};
    EXPECT_EQ(MapUpdate(eye, target, 0.016f, up, &dir), 1);
    EXPECT_NEAR(dir.y, 1.0f, 5e-3f);  // a fast square root
    EXPECT_NEAR(dir.x, 0.0f, 1e-6f);
    const SndVec3 at = SndGetListenerPosition();
    EXPECT_NEAR(at.x, base, 1e-2f);
    EXPECT_NEAR(at.y, c.listenerY, 2.0f);
    EXPECT_NEAR(at.z, 100, 1e-2f);
    EXPECT_NEAR(SndGetListenerForward().y, 1.0f, 5e-3f);
  }
}

// With the eye on the target their difference is the zero vector, and dividing it by its length
// would give NaN. The update must answer the direction the map already holds, and neither the
// answer nor the listener's position and forward may stop being finite.
TEST_F(MapFrameTest, EyeOnTheTargetKeepsTheLastDirection) {
  const Vec3 up = {0, 0, -1};
  struct Case {
    const char* what;
    Vec3 before;  // the direction of an update run first; zero: none
    Vec3 expected;
  };
  const Case cases[] = {
      {"before any direction", {0, 0, 0}, {0, 1, 0}},
      {"after looking along x", {1, 0, 0}, {1, 0, 0}},
  };
  float base = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One map serves both cases, so its stored direction is put back to the y axis here; a case
    // would otherwise start from what the one before it left.
    map->direction = {0, 1, 0};
    base += 7000;
    const Vec3 eye = {base, 500, 50};
    Vec3 dir{};
    // A non-zero x marks the case that needs an earlier update. Its target lies 1000 further along
    // x, and (1000, 0, 0) normalises to the expected (1, 0, 0).
    if (c.before.x != 0) {
      MapUpdate(eye, {base + 1000, 500, 50}, 0, up, &dir);
    }
    // Cleared so that the values checked below must come from the second update and cannot be left
    // over from the first.
    dir = {};
    MapUpdate(eye, eye, 0, up, &dir);
    EXPECT_TRUE(MfrtFinite(dir));
    EXPECT_NEAR(dir.x, c.expected.x, 5e-3f);
    EXPECT_NEAR(dir.y, c.expected.y, 5e-3f);
    const SndVec3 at = SndGetListenerPosition(), fwd = SndGetListenerForward();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_TRUE(std::isfinite(fwd.x) && std::isfinite(fwd.y) && std::isfinite(fwd.z));
  }
}

TEST_F(MapFrameTest, FirstUpdateOfARecordResetsTheDeviceOnceAndRenderMakesTheNextFirst) {
  const Vec3 eye = {0, 0, 300}, target = {0, 400, 0}, up = {0, 0, -1};
  // Counted relative to the start, so resets made while the fixture was set up do not matter.
  const uint32_t resets = GrDeviceGetResetCount(device);
  Vec3 dir{};
  // The bit is still clear on a new map, which makes the next update the record's first. That
  // update sets it, so the second call finds it set and the count stays at resets + 1.
  EXPECT_EQ(map->passFlags & MAP_PASS_UPDATED, 0u);
  MapUpdate(eye, target, 0, up, &dir);
  EXPECT_EQ(GrDeviceGetResetCount(device), resets + 1);
  EXPECT_NE(map->passFlags & MAP_PASS_UPDATED, 0u);
  MapUpdate(eye, target, 0, up, &dir);
  EXPECT_EQ(GrDeviceGetResetCount(device), resets + 1);
  EXPECT_TRUE(map->eye.x == eye.x && map->eye.y == eye.y && map->eye.z == eye.z);

  // A frame from another camera, through post-processing, ends with an
  // update at the game's camera again; the device is not reset again.
  MapRender({900, 900, 900}, {0, 0, 0}, up, nullptr);
  // The rendered camera stood at 900 on each axis and looked at the origin. An eye at z 300 and a
  // target at y 400 therefore show that the earlier camera is back.
  EXPECT_TRUE(map->drawList.IsEmpty());
  EXPECT_EQ(map->eye.x, eye.x);
  EXPECT_EQ(map->eye.z, eye.z);
  EXPECT_EQ(map->target.y, target.y);
  EXPECT_EQ(GrDeviceGetResetCount(device), resets + 1);
}

TEST_F(MapFrameTest, FogAnswerFollowsTheWaterOfTheLastUpdate) {
  ASSERT_TRUE(map->environment);
  Vec3 dir{};
  MapUpdate({0, 0, 300}, {0, 400, 0}, 0, {0, 0, -1}, &dir);
  uint8_t fog[3];
  EnvGetFogColor(map->environment, fog);
  // The first fog byte lands in the lowest eight bits and the alpha on top: bytes 0x11, 0x22, 0x33
  // would pack to 0xFF332211.
  const uint32_t expected = uint32_t(fog[0]) | uint32_t(fog[1]) << 8 | uint32_t(fog[2]) << 16 | 0xFF000000u;
  struct Case {
    const char* what;
    bool water;
    uint32_t flag, colour;
  };
  const Case cases[] = {
      {"no water: 0, colour untouched", false, 0, 0x12345678u},
      {"water: 1 and the fog with alpha 255", true, 1, expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bit is set or cleared by hand after the update, so the test needs no water in view to
    // get either answer.
    map->drawFlags = c.water ? map->drawFlags | MAP_DRAW_REFLECTION : map->drawFlags & ~MAP_DRAW_REFLECTION;
    Array<HandleRec*> list;
    // Both start at values MapDraw would not answer with, which tells a flag written as 0 from one
    // left alone and shows whether the colour was touched.
    uint32_t flag = 7, colour = 0x12345678u;
    MapDraw(&list, nullptr, 0, &flag, &colour);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(colour, c.colour);
  }
}

TEST_F(MapFrameTest, MisuseIsFatal) {
  // The hook turns a fatal assert into an exception, so the checks can follow each other in one
  // process.
  XqInstallThrowingAssertHook();
  const Vec3 a = {0, 0, 0}, b = {1, 1, 1}, up = {0, 0, -1};
  uint32_t flag = 0;
  Array<HandleRec*> list;
  EXPECT_XQ_ASSERT(MapSetView(0, a, b, up, 0), "mode 0");
  EXPECT_XQ_ASSERT(MapDraw(nullptr, nullptr, 0, nullptr, nullptr), "without a draw list");
  // Both answers may be left out together, but asking for the flag without a place for the colour
  // is refused.
  EXPECT_XQ_ASSERT(MapDraw(&list, nullptr, 0, &flag, nullptr), "without a colour");
  // A null entry is enough, since a list that is not empty already counts as in use. It is emptied
  // again below so that TearDown does not meet it.
  map->drawList.Add(nullptr);
  EXPECT_XQ_ASSERT(MapRender(b, a, up, nullptr), "draw list is in use");
  map->drawList.SetCount(0);
}

}  // namespace

namespace {

constexpr uint64_t kMfrtBackBuffer = 0xFFFFFFFFu;  // the target id of "none"

TEST_F(MapFrameTest, RenderIntoATargetClearsDrawsAndPutsTheTargetBack) {
  Vec3 dir{};
  MapUpdate({0, 0, 300}, {0, 400, 0}, 0, {0, 0, -1}, &dir);
  HGrTexture target = GrTextureCreateTarget({64, 64}, 0);
  ASSERT_TRUE(target);
  capture->Clear();
  MapRender({900, 900, 900}, {0, 0, 0}, {0, 0, -1}, target);
  GrDeviceFlush(GrDeviceFromHandle(device));
  // The target is set, cleared (colour and depth) with the fog answer (none:
  // no water), drawn into and let go again.
  std::vector<GrTypedRecord> marks;
  size_t drawn = 0;
  for (const GrTypedRecord& r : capture->Records()) {
    // The marks double as the position in the frame: with two of them the target is set and
    // cleared but not yet let go, so only records in that stretch count as drawing. Applied state
    // changes are left out because they draw nothing.
    if (r.type == GR_CMD_CLEAR || r.type == GR_CMD_SET_RENDER_TARGET)
      marks.push_back(r);
    else if (marks.size() == 2 && r.type != GR_CMD_APPLY_CHANGES)
      ++drawn;
  }
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].type, uint32_t(GR_CMD_SET_RENDER_TARGET));
  EXPECT_NE(marks[0].fields[0], kMfrtBackBuffer);
  EXPECT_EQ(marks[0].fields[1], 1u);
  EXPECT_EQ(marks[1].type, uint32_t(GR_CMD_CLEAR));
  // The value 3 covers both colour and depth, and the 0 in the next field is the clear colour, as
  // MapDraw gives no fog colour without water.
  EXPECT_EQ(marks[1].fields[0], 3u);
  EXPECT_EQ(marks[1].fields[1], 0u);
  EXPECT_EQ(marks[2].type, uint32_t(GR_CMD_SET_RENDER_TARGET));
  EXPECT_EQ(marks[2].fields[0], kMfrtBackBuffer);
  EXPECT_GT(drawn, 0u);
  EXPECT_TRUE(map->drawList.IsEmpty());
  EXPECT_EQ(map->eye.z, 300);
  HandleClose(target);
}

}  // namespace

namespace {

// The mode is a set of bits: 1 moves the eye to the origin in x and y, 2 does so in z, and 4
// mirrors both points about the given height. Moving the eye shifts the target by the same amount,
// so the view direction is kept.
TEST_F(MapFrameTest, SetViewMovesCopiesOfTheCamera) {
  const Vec3 eye = {100, 200, 50}, target = {130, 260, 10}, up = {0, 0, -1};
  struct Case {
    uint32_t mode;
    Vec3 eye, target;  // the camera the view looks from and at
  };
  // Mode 7 fixes the order. Mirroring about 10 first takes the eye's z from 50 to 2 * 10 - 50 =
  // -30 and leaves the target at 10; moving the eye to 0 then puts the target at 40. Moving first
  // would end at 20 and 60.
  const Case cases[] = {
      {1, {0, 0, 50}, {30, 60, 10}},
      {2, {100, 200, 0}, {130, 260, -40}},
      {4, {100, 200, -30}, {130, 260, 10}},  // mirrored about 10
      {5, {0, 0, -30}, {30, 60, 10}},
      {7, {0, 0, 0}, {30, 60, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // MapSetView writes to the top of this stack, so each case works on a pushed entry and pops
    // it, leaving what lay beneath as it was.
    GrTransPush(1);
    MapSetView(c.mode, eye, target, up, 10);
    GrMatrix expected;
    GrMatrixLookAt(&expected, c.eye, c.target, up);
    const GrMatrix* got = GrTransGetTop(1);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got->m[r][k], expected.m[r][k], 1e-3f) << r << "," << k;
    GrTransPop(1, 1);
  }
}

}  // namespace
