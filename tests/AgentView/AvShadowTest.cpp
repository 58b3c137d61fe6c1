// Agent shadows: which casters are blobs, how the pool's textures are handed
// out around the focus with fades between classes, mode changes, the fitted
// rectangle, the colour and visibility, the silhouette pass.
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/agentview/AvShadowKit.h"
#include "support/graphics/GrCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

// Radians in one degree, pi / 180; the elevation test uses it to state its limits, so 40 degrees
// is about 0.698 and 85 about 1.484.
constexpr float kAvShTestDegree = 0.017453292f;

using AvShadowTest = AvShadowKit;

// ---- Setup -----------------------------------------------------------------------------------

TEST_F(AvShadowTest, CastersTooWideOrTallAreBlobsSizedByTheirRadius) {
  struct Case {
    const char* name;
    uint32_t mode;
    bool targets;
    float scale;
    // `textured` is what the shadow shows right after creation, `distributable` whether it may
    // compete for a texture at all. A small caster in mode 1 or without render targets stays
    // distributable but gets the blob, while one that is too big is left off the list even in mode
    // 4.
    bool textured, distributable;
    float blobRadius;  // checked for blobs
  };
  // The kit's caster is 40 tall with radius 10 at scale 1, and a blob's radius is 0.75 of the
  // caster's, at most 150. Scale 5.25 gives 52.5 x 0.75 = 39.375; scale 25 gives 250 x 0.75 =
  // 187.5, cut to 150.
  const Case cases[] = {
      {"small caster, mode 3", 3, true, 1, true, true, 0},
      {"210 tall (40 x 5.25)", 4, true, 5.25f, false, false, 52.5f * 0.75f},
      {"radius 150 exactly", 4, true, 15, false, false, 112.5f},
      {"blob capped at 150", 3, true, 25, false, false, 150},
      {"no render targets", 3, false, 1, false, true, 7.5f},
      {"mode 1", 1, true, 2, false, true, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.mode, c.targets);
    AvShadowRec* s = Make(-2000, 1900, false, c.scale);
    EXPECT_EQ(Textured(s), c.textured);
    EXPECT_EQ(s->distributable, c.distributable);
    const auto& list = AvShadowState().distributable;
    // Counting, rather than searching, also catches a shadow listed twice. The flag and the list
    // have to agree.
    EXPECT_EQ(std::count(list.begin(), list.end(), s), c.distributable ? 1 : 0);
    ASSERT_TRUE(Overlay(s));
    if (c.textured) {
      EXPECT_EQ(Layer(s), PoolTexture(uint32_t(s->texture)));
      EXPECT_FALSE(Overlay(s)->flags & MAP_OVERLAY_CIRCLE);
    } else {
      EXPECT_EQ(Layer(s), Blob());
      EXPECT_TRUE(Overlay(s)->flags & MAP_OVERLAY_CIRCLE);
      EXPECT_FLOAT_EQ(Overlay(s)->radius, c.blobRadius);
    }
    Close(s);
    EXPECT_TRUE(AvShadowState().distributable.empty());
  }
}

// Creation hands a free texture to the newcomer without looking at the shadows already there: the
// one at 200 stays a blob although it is nearer the origin than the one at 300, which gets the
// returned texture.
TEST_F(AvShadowTest, ClosingAShadowGivesItsTextureBack) {
  Start(2);
  AvShadowRec* a = Make(100, 0);
  ASSERT_TRUE(Textured(a));
  EXPECT_TRUE(AvShadowState().pool.free[0].empty());
  EXPECT_FALSE(Textured(Make(200, 0)));  // the one texture is taken
  Close(a);
  EXPECT_EQ(AvShadowState().pool.free[0].size(), 1u);
  EXPECT_TRUE(Textured(Make(300, 0)));
}

// ---- Distribution ----------------------------------------------------------------------------

TEST_F(AvShadowTest, InModeTwoTheNearestTakesTheTextureAfterTheFades) {
  Start(2);
  AvShadowRec* far = Make(500, 0);   // first come: takes the texture at creation
  AvShadowRec* near = Make(100, 0);
  ASSERT_TRUE(Textured(far));
  ASSERT_FALSE(Textured(near));
  AvShadowDistribute(0);  // no focus: around the origin
  // The key is the squared distance in three dimensions plus 0.0001. The small addition keeps it
  // above 0 even at the centre itself, and 0 is the key a priority shadow has.
  EXPECT_FLOAT_EQ(near->key, 100 * 100 + AV_KIT_GROUND * AV_KIT_GROUND + 0.0001f);
  EXPECT_FLOAT_EQ(far->key, 500 * 500 + AV_KIT_GROUND * AV_KIT_GROUND + 0.0001f);
  EXPECT_TRUE(near->waiting);
  // `target` is the pool class a waiting shadow will move to, with -1 for the blob. Both shadows
  // wait, since the loser has to fade out before it can give its texture up.
  EXPECT_EQ(near->target, 0);
  EXPECT_TRUE(far->waiting);
  EXPECT_EQ(far->target, -1);
  // A positive rate takes alpha away and a negative one brings it back, in units per second: 1 /
  // 0.25 = 4.
  EXPECT_FLOAT_EQ(near->fadeRate, 4);  // out over 0.25 s
  // The texture is promised to the near shadow while the far one still holds it, so the
  // reservation is counted apart from the free list.
  EXPECT_EQ(AvShadowState().pool.reserved[0], 1u);
  EXPECT_EQ(AvShadowState().waiting.size(), 2u);

  AvShadowDistribute(0);  // shadows still wait: nothing (a second mark would be fatal)
  AvShadowApplyPending();
  EXPECT_TRUE(Textured(far)) << "nothing moves before the fades end";

  // The end of the fade clears each shadow's own `waiting` flag, but the swap itself and the
  // emptying of the shared list are left to AvShadowApplyPending.
  Fade(0.25f);
  EXPECT_FALSE(near->waiting);
  EXPECT_FLOAT_EQ(near->alpha, 0);
  AvShadowApplyPending();
  EXPECT_TRUE(AvShadowState().waiting.empty());
  EXPECT_TRUE(Textured(near));
  EXPECT_FALSE(Textured(far));
  EXPECT_TRUE(far->needsSetup);
  EXPECT_EQ(Layer(near), PoolTexture(0));
  EXPECT_EQ(Layer(far), Blob());
  for (AvShadowRec* s : {near, far}) EXPECT_FLOAT_EQ(s->fadeRate, -4);  // in over 0.25 s
  Fade(0.125f);
  EXPECT_FLOAT_EQ(near->alpha, 0.5f);
  // 0.5 + 4 x 1 would overshoot, so alpha stops at 1 and the rate returns to 0.
  Fade(1);
  EXPECT_FLOAT_EQ(near->alpha, 1);
  EXPECT_EQ(near->fadeRate, 0);

  AvShadowDistribute(0);  // settled: nothing to move
  EXPECT_TRUE(AvShadowState().waiting.empty());
}

// The view stands at x = 2000, so the shadow at 1900 is 100 away and the one at the origin 2000.
// Measured around the origin the order would be the reverse, and nothing would move.
TEST_F(AvShadowTest, DistributionCentresOnTheFocusAgentsView) {
  Start(2);
  View(7, 2000, 0);
  AvShadowRec* nearOrigin = Make(0, 0);
  AvShadowRec* nearFocus = Make(1900, 0);
  ASSERT_TRUE(Textured(nearOrigin));
  AvShadowDistribute(7);
  EXPECT_TRUE(nearFocus->waiting);
  EXPECT_EQ(nearFocus->target, 0);
  EXPECT_EQ(nearOrigin->target, -1);
}

TEST_F(AvShadowTest, EachClassTakesItsShareAndAPriorityShadowGoesFirst) {
  Start(3);  // nine textures
  std::vector<AvShadowRec*> line;
  // The x positions run from 1100 down to 100, so the nine made first, 1100 to 300, hold all the
  // textures and the two nearest have none until the priority shadow arrives.
  for (int i = 0; i < 11; ++i) line.push_back(Make(100.0f * float(11 - i), 0));  // the farthest made first
  AvShadowRec* priority = Make(0, 0, true);  // handed out around its own position
  // Made with priority: handed out at once, no fades.
  EXPECT_TRUE(AvShadowState().waiting.empty());
  EXPECT_TRUE(Textured(priority));
  EXPECT_EQ(priority->key, 0);
  uint32_t textured = 0;
  for (AvShadowRec* s : line) {
    EXPECT_FLOAT_EQ(s->alpha, 1);
    EXPECT_EQ(s->fadeRate, 0);
    textured += Textured(s);
  }
  // The priority shadow takes one of the nine textures, which leaves eight for the line: those at
  // 100 to 800. The ones at 900, 1000 and 1100 go without.
  EXPECT_EQ(textured, 8u);
  // The three farthest (made first) lost their textures and show the blob.
  for (int i : {0, 1, 2}) {
    EXPECT_FALSE(Textured(line[i]));
    EXPECT_TRUE(line[i]->needsSetup);
    EXPECT_EQ(Layer(line[i]), Blob());
  }
  EXPECT_EQ(Layer(priority), PoolTexture(uint32_t(priority->texture)));
}

TEST_F(AvShadowTest, APriorityShadowEndsTheWaiting) {
  Start(2);
  AvShadowRec* a = Make(500, 0);
  AvShadowRec* b = Make(100, 0);
  AvShadowDistribute(0);
  ASSERT_TRUE(a->waiting && b->waiting);
  // Leaves `a` in the middle of its fade, at 1 - 4 x 0.1 = 0.6, so that the check for alpha 1
  // below proves the fade was cancelled and not merely never begun.
  AvShadowColour(a, 0.1f, 0);
  // The hand-out is now centred on x = 3000 and the single texture goes to the new shadow. `b`
  // loses the one it was promised and `a` the one it held, and both end as blobs.
  AvShadowRec* p = Make(3000, 0, true);
  EXPECT_TRUE(AvShadowState().waiting.empty());
  for (AvShadowRec* s : {a, b}) {
    EXPECT_FALSE(s->waiting);
    EXPECT_EQ(s->target, -1);
    EXPECT_FLOAT_EQ(s->alpha, 1);
    EXPECT_EQ(s->fadeRate, 0);
    EXPECT_FALSE(Textured(s));
  }
  EXPECT_TRUE(Textured(p));
  EXPECT_TRUE(AvShadowState().pool.free[0].empty());
}

// ---- Modes -------------------------------------------------------------------------------------

TEST_F(AvShadowTest, ModesChooseThePoolAndTheScratchTarget) {
  struct Case {
    uint32_t mode;
    uint32_t textures, size;
    bool scratch;
  };
  const Case cases[] = {{0, 0, 0, false}, {1, 0, 0, false}, {2, 1, 128, true}, {3, 9, 128, true}, {4, 32, 256, true}};
  Start(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    AvShadowSetMode(c.mode);
    EXPECT_EQ(AvShadowGetMode(), c.mode);
    const AvShadowPool& p = AvShadowState().pool;
    EXPECT_EQ(p.textures.size(), c.textures);
    // Each mode with a pool has its textures in class 0, described by their number, width and
    // height.
    if (c.textures) EXPECT_EQ(p.classes.at(0), (AvShadowClass{c.textures, c.size, c.size}));
    EXPECT_EQ(AvShadowState().scratch != nullptr, c.scratch);
    EXPECT_EQ(AvShadowState().quad != nullptr, c.scratch);
  }
  // Comparing the handle shows that setting the current mode again does not rebuild the pool,
  // which would take the textures away from the shadows using them.
  CHandleObject* kept = PoolTexture(0);
  AvShadowSetMode(4);  // the same mode: nothing
  EXPECT_EQ(PoolTexture(0), kept);
  AvShadowSetMode(7);  // from a bad preference: logged, kept
  EXPECT_EQ(AvShadowGetMode(), 4u);
}

TEST_F(AvShadowTest, FromModeFourToThreeEveryShadowIsABlobUntilTheNextFrame) {
  Start(4);
  AvShadowRec* a = Make(100, 0);
  AvShadowRec* b = Make(200, 0);
  ASSERT_TRUE(Textured(a) && Textured(b));
  AvShadowSetMode(3);
  for (AvShadowRec* s : {a, b}) {
    EXPECT_FALSE(Textured(s));
    EXPECT_TRUE(s->needsSetup);
    EXPECT_EQ(Layer(s), Blob());
  }
  // All nine textures of the new pool are free: a mode change hands none out, and the indices held
  // in the old pool of 32 no longer count.
  EXPECT_EQ(AvShadowState().pool.free[0].size(), 9u);
  // The next frame measures them again and they take textures of the new pool.
  for (HShadow h : shadows_) {
    AvShadowRec* s = AvShadowOf(h);
    // `models_` follows the order of creation, so index 0 is the caster of `a` and 1 that of `b`.
    // Each shadow has to be updated with its own caster, as the update measures the model it is
    // given.
    AvShadowUpdate(h, models_[s == a ? 0 : 1], s->position, 0, Vec2{1, 0}, 0.016f, 1, 0);
  }
  EXPECT_TRUE(Textured(a) && Textured(b));
  EXPECT_FALSE(a->needsSetup);
  EXPECT_EQ(AvShadowState().pool.free[0].size(), 7u);
}

// ---- Fitting -----------------------------------------------------------------------------------

TEST_F(AvShadowTest, TheRectangleGrowsAtOnceAndShrinksAfterFiveHundredFrames) {
  Start(3);
  const Vec3 at{-2000, 1900, AV_KIT_GROUND};
  AvShadowRec* s = Make(at.x, at.y);
  HShadow h = shadows_.back();
  // The caster's own extent, as the module measures it.
  ModelDrawList list(8);
  // The draw flags have to be the module's own, so that the list measured here holds the same
  // models as the one it fits the rectangle to.
  ModelUpdateForDraw(models_.back(), &list, 0, AV_SHADOW_DRAW_FLAGS);
  ASSERT_GT(list.Count(), 0u);
  float e = 0, range[2] = {};
  const float point[2] = {at.x, at.y};
  GrBoundModelsRange(list.Count(), list.Data(), point, &e, range);
  // Altitude grows downwards, so the smallest z in the range is the caster's top and the height is
  // the ground's z minus it.
  const float hgt = at.z - range[0];
  ASSERT_GT(e, 0);
  ASSERT_GT(hgt, 0);
  const float cot = AvShadowState().cot;
  // The rectangle reaches the caster's extent on three sides, and on the side away from the light
  // it adds the shadow's length, cot x height. With reach 20, height 50 and a cot of 1 it is -20,
  // -20, 70, 20.
  auto expectRect = [&](float reach, float height) {
    EXPECT_FLOAT_EQ(s->reach, reach);
    EXPECT_FLOAT_EQ(s->height, height);
    const float* r = Overlay(s)->rect;
    EXPECT_FLOAT_EQ(r[0], -reach);
    EXPECT_FLOAT_EQ(r[1], -reach);
    EXPECT_FLOAT_EQ(r[2], cot * height + reach);
    EXPECT_FLOAT_EQ(r[3], reach);
  };
  expectRect(e + 10, hgt + 10);  // fitted at creation
  // The time step is 0, so it is frames that are counted, not seconds. After 499 smaller frames
  // the margin of 10 still stands; the next update is the 500th and drops it.
  for (int frame = 0; frame < 499; ++frame) AvShadowUpdate(h, models_.back(), at, 0, Vec2{1, 0}, 0, 1, 0);
  expectRect(e + 10, hgt + 10);
  AvShadowUpdate(h, models_.back(), at, 0, Vec2{1, 0}, 0, 1, 0);
  expectRect(e, hgt);
  // Growth again: the margin at once.
  ModelSetScale(models_.back(), 2);
  AvShadowUpdate(h, models_.back(), at, 0, Vec2{1, 0}, 0, 1, 0);
  EXPECT_GT(s->reach, e + 10);
  EXPECT_GT(s->height, hgt + 10);
}

// ---- The silhouette pass ---------------------------------------------------------------------

// The device records of one textured shadow's frame: fog whitened, the
// silhouette drawn into the cleared scratch target inside its margin, the
// screen quad drawn into the shadow's own texture, the default target and
// the fog back.
TEST_F(AvShadowTest, ATexturedShadowDrawsItsSilhouetteThroughTheScratchTarget) {
  Start(3);
  AvShadowRec* s = Make(-2000, 1900);
  ASSERT_TRUE(Textured(s));
  auto id = [](HandleRec* t) { return uint64_t(GrTexGetId(GrTexFromHandle(t))); };
  const uint64_t scratch = id(AvShadowState().scratch);
  const uint64_t own = id(AvShadowState().pool.textures.at(uint32_t(s->texture)));
  // Drops the records made by the setup and the shadow's creation, so that what follows holds one
  // update's worth.
  capture->Clear();
  EXPECT_TRUE(AvShadowUpdate(shadows_.back(), models_.back(), s->position, 0, Vec2{1, 0}, 0.016f, 1, 0));
  GrDeviceEndScene(device);
  // Records keep floats as their 32-bit patterns widened to 64 bits, so the comparison below is
  // exact, not within a tolerance.
  auto bits = [](float f) { return uint64_t(std::bit_cast<uint32_t>(f)); };
  const float low = 0.01015625f, high = 0.9898437f;
  // Type and leading fields of the records that matter, in order.
  const std::vector<GrTypedRecord> expected = {
      {9, {0xFFFFFFFF, bits(1.0f / 1024), bits(1.0009766f)}, {}},
      {18, {scratch, 1}, {}},
      {0, {3, 0}, {}},
      {20, {bits(low), bits(low), bits(high), bits(high)}, {}},
      {24, {}, {}},  // the caster
      {18, {own, 1}, {}},
      {20, {bits(0), bits(0), bits(1), bits(1)}, {}},
      {24, {}, {}},  // the screen quad
      {18, {0xFFFFFFFF, 1}, {}},
      {9, {}, {}},  // the fog before
  };
  std::vector<GrTypedRecord> seen;
  for (GrTypedRecord r : capture->Records()) {
    // Other record types are skipped, so state changes between these steps do not disturb the
    // order checked here. Types 23 and 24 both count as a draw.
    if (r.type != 0 && r.type != 9 && r.type != 18 && r.type != 20 && r.type != 23 && r.type != 24) continue;
    if (r.type == 23) r.type = 24;
    seen.push_back(r);
  }
  // Has to stop the test on a mismatch, because the loop below indexes `expected` by the position
  // in `seen`.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].type, expected[i].type);
    // Compares just the leading fields listed; a row with an empty list checks its type alone.
    for (size_t f = 0; f < expected[i].fields.size(); ++f) EXPECT_EQ(seen[i].fields.at(f), expected[i].fields[f]);
  }
  EXPECT_NE(seen.back().fields.at(0), 0xFFFFFFFFu) << "the fog colour before, not the white";
}

// ---- Colour and visibility ------------------------------------------------------------------

TEST_F(AvShadowTest, VisibilityFollowsTheDistanceAndTheFades) {
  Start(3);
  AvShadowRec* s = Make(0, 0);
  struct Case {
    int32_t quality;
    float distance;
    float v;
  };
  const Case cases[] = {{4, 1750, 0.5f}, {3, 1250, 0.5f}, {4, 900, 1}, {3, 1500, 0}};
  EnvState* env = MapGetCurrent()->environment;
  ASSERT_TRUE(env);
  env->current.sunIntensity = 0;  // c = the offset
  env->current.ambientIntensity = 0;
  // A shadow colour of 0 makes the darkening term 0 whatever the light, so each colour byte is 255
  // x v: a v of 0.5 gives 127.5, rounded to 128.
  env->current.ambientColor[0] = env->current.ambientColor[1] = env->current.ambientColor[2] = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    PrSetOption(PR_OPTION_SHADOW_QUALITY, c.quality);
    EXPECT_EQ(AvShadowColour(s, 0, c.distance), c.v != 0);
    const uint8_t byte = uint8_t(std::lround(255 * c.v));
    EXPECT_EQ(Overlay(s)->colour[0], byte);
    EXPECT_EQ(Overlay(s)->colour[3], 255);
  }
  // Fades out over 2 s, so a step of 1 s leaves alpha at 0.5. The next step reaches 0, and the
  // call after it reports that there is nothing to draw.
  AvShadowFade(shadows_.back(), 2);
  AvShadowColour(s, 1, 0);
  EXPECT_FLOAT_EQ(s->alpha, 0.5f);
  EXPECT_EQ(Overlay(s)->colour[0], 128);
  AvShadowColour(s, 1, 0);
  EXPECT_FALSE(AvShadowColour(s, 1, 0)) << "faded out: not drawn";
  EXPECT_EQ(s->fadeRate, 0);
  EXPECT_TRUE(Overlay(s)->flags & MAP_OVERLAY_HIDDEN) << "not left on the ground in black";
  AvShadowFade(shadows_.back(), 0);  // shown fully at once
  EXPECT_TRUE(AvShadowColour(s, 0, 0));
  EXPECT_FLOAT_EQ(s->alpha, 1);
  EXPECT_FALSE(Overlay(s)->flags & MAP_OVERLAY_HIDDEN);
}

TEST_F(AvShadowTest, TheColourFollowsTheEnvironmentsLight) {
  Start(3);
  AvShadowRec* s = Make(0, 0);
  EnvState* env = MapGetCurrent()->environment;
  ASSERT_TRUE(env);
  env->current.ambientColor[0] = 40;  // the shadow colour word's bytes
  env->current.ambientColor[1] = 80;
  env->current.ambientColor[2] = 200;
  struct Case {
    uint8_t light[3];
    float intensity, offset;
  };
  // The light's weights add up to 1, so white at intensity 1 leaves k at its offset. The last row
  // gives 156.51 x 0.5 / 255 = 0.307 and k = 0.743, just under the cap. In the capped row the
  // first byte is 255 - 0.75 x 40 = 225.
  const Case cases[] = {
      {{255, 255, 255}, 1, 0.1f},   // c = 0.1
      {{0, 0, 0}, 1, 0.2f},         // c = 1.2, capped at 0.75
      {{10, 200, 60}, 0.5f, 0.05f},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) env->current.sunColor[i] = c.light[i];
    env->current.sunIntensity = c.intensity;
    env->current.ambientIntensity = c.offset;
    float k = 1 - (0.072169f * c.light[0] + 0.71516f * c.light[1] + 0.212671f * c.light[2]) * c.intensity / 255 +
              c.offset;
    k = std::min(k, 0.75f);
    for (float distance : {0.0f, 1250.0f}) {
      PrSetOption(PR_OPTION_SHADOW_QUALITY, 3);
      AvShadowColour(s, 0, distance);
      // At quality 3 a distance of 1250 halves the colour bytes, 225 becoming 113, while the
      // fourth byte stays at 255.
      const float v = distance > 1000 ? 0.5f : 1;
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Overlay(s)->colour[i], uint8_t(std::lround((255 - k * env->current.ambientColor[i]) * v)));
      EXPECT_EQ(Overlay(s)->colour[3], 255);
    }
  }
}

TEST_F(AvShadowTest, TheLightsElevationIsClampedToFortyToEightyFiveDegrees) {
  EnvState* env = MapGetCurrent()->environment;
  ASSERT_TRUE(env);
  struct Case {
    float angle, kept;
  };
  // In degrees the angles are about 5.7, raised to 40, then 57.3, kept, and 114.6, lowered to 85.
  // The lower limit bounds a shadow's length: cot 40 is about 1.19, so it stretches at most 1.19
  // times the caster's height.
  const Case cases[] = {{0.1f, 40 * kAvShTestDegree}, {1.0f, 1.0f}, {2.0f, 85 * kAvShTestDegree}};
  for (const Case& c : cases) {
    // Has to come before Start, since the sine, cosine and cotangent checked below are those the
    // state holds once it has started.
    env->defaults.s.sunAngle = c.angle;
    Start(3);
    EXPECT_NEAR(AvShadowState().sine, std::sin(c.kept), 1e-6);
    EXPECT_NEAR(AvShadowState().cosine, std::cos(c.kept), 1e-6);
    EXPECT_NEAR(AvShadowState().cot, std::cos(c.kept) / std::sin(c.kept), 1e-5);
  }
}

}  // namespace
