// The store's glide step, the scene's themes and the controls' pure rules:
// the banner's tables, the button's cells and colours, the flying picture's
// path and the overlay's band.
#include "Game/Store/StoreApi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the store's pure arithmetic with plain numbers, without creating a frame or drawing. The
// glide tests build a StoreGlide, step it and compare its value and velocity with a
// higher-precision reference or with a limit. The scene tests go from a state and product to a
// theme, then follow that theme into glide targets which the ticks approach. The control tests
// feed rows of inputs through rule functions that take everything as arguments. Each test makes
// its own data, so their order does not matter.
struct StoreGlideCase {
  float t, value, target, velocity, dt;
};

// The step in long double, in the formula's own order.
void StoreGlideReference(const StoreGlideCase& c, long double* value, long double* velocity) {
  const long double w = 2.0L / c.t, x = w * c.dt;
  // Stands in for exp(-x) as one over the series cut after the cubic term. The two part at large
  // steps: for x = 4 this gives 1 / 23.667 = 0.0423, where exp(-4) is 0.0183.
  const long double e = 1.0L / (1.0L + x + x * x / 2.0L + x * x * x / 6.0L);
  const long double d = (long double)c.value - c.target;
  // Both results need this term from the old velocity and offset, so a step must not overwrite
  // either before it is worked out.
  const long double t = ((long double)c.velocity + w * d) * c.dt;
  *value = c.target + (d + t) * e;
  *velocity = ((long double)c.velocity - w * t) * e;
}

TEST(StoreGlideTest, StepFollowsTheFormula) {
  // The rows cover rest, a velocity towards or away from the target, a start on the target and one
  // very long step. That last one (T 1, 250 to 4, velocity 30, dt 2) has d = 246 and t = 1044, so
  // it lands on 4 + 1290 / 23.667, about 58.5.
  const StoreGlideCase cases[] = {
      {1.0f, 1, 95, 0, 0.016f},     {0.25f, 0, 1, 0, 0.033f},  {0.25f, 1, 0, -2.5f, 0.1f},
      {0.5f, 0.95f, 0, 1.2f, 0.2f}, {1.0f, 250, 4, 30, 2.0f},  {0.25f, 0.5f, 0.5f, 0, 0.016f},
  };
  for (const StoreGlideCase& c : cases) {
    StoreGlide g{c.t, c.value, c.target, c.velocity};
    StoreGlideStep(&g, c.dt);
    long double value = 0, velocity = 0;
    StoreGlideReference(c, &value, &velocity);
    // Relative above 1 and absolute below it, so large values get room for float rounding and
    // results near zero do not demand an impossible match.
    const float tolerance = 1e-5f * std::max(1.0f, std::fabs(float(value)));
    EXPECT_NEAR(g.value, float(value), tolerance) << c.t << " " << c.value << " " << c.dt;
    EXPECT_NEAR(g.velocity, float(velocity), 1e-5f * std::max(1.0f, std::fabs(float(velocity))));
  }
}

TEST(StoreGlideTest, FromRestApproachesWithoutPassing) {
  StoreGlide g{0.25f, 0, 1, 0};
  for (int i = 0; i < 160; ++i) {  // 10 T in steps of 1/64 s
    StoreGlideStep(&g, 1.0f / 64);
    // From rest the offset is scaled by (1 + x) * e, which lies between 0 and 1, so it shrinks
    // without changing sign.
    ASSERT_LE(g.value, 1.0f);
  }
  EXPECT_NEAR(g.value, 1.0f, 0.001f);
}

TEST(StoreGlideTest, NoTimeNoChangeAndVectorIsThreeScalars) {
  // In float 1e-8 - 1 rounds to -1, so sending this value through the formula would return 0. The
  // exact comparison therefore requires a zero step to leave the value untouched.
  StoreGlide still{1.0f, 1e-8f, 1, 0.5f};
  StoreGlideStep(&still, 0);
  EXPECT_EQ(still.value, 1e-8f);
  EXPECT_EQ(still.velocity, 0.5f);

  StoreGlide3 v{1.0f, {1, 30, 200}, {4, 16, 97}, {0.5f, -3, 7}};
  StoreGlide xs[3] = {{1.0f, 1, 4, 0.5f}, {1.0f, 30, 16, -3}, {1.0f, 200, 97, 7}};
  StoreGlideStep(&v, 0.07f);
  for (StoreGlide& s : xs) StoreGlideStep(&s, 0.07f);
  // Exact equality holds only if each axis goes through the same float operations in the same
  // order as the scalar step.
  EXPECT_EQ(v.value.x, xs[0].value);
  EXPECT_EQ(v.value.y, xs[1].value);
  EXPECT_EQ(v.value.z, xs[2].value);
  EXPECT_EQ(v.velocity.z, xs[2].velocity);
}

TEST(StoreGlideTest, ButtonGlowTurnsAtTheEnds) {
  // One step by the formula carries 0.89 to about 0.933, past 0.9, and the target must flip to 0
  // in that same call. The second glide mirrors it below 0.1.
  StoreGlide up{0.5f, 0.89f, 1, 1};
  StoreButtonGlowStep(&up, 0.05f);
  EXPECT_GT(up.value, 0.9f);
  EXPECT_EQ(up.target, 0);
  StoreGlide down{0.5f, 0.11f, 0, -1};
  StoreButtonGlowStep(&down, 0.05f);
  EXPECT_LT(down.value, 0.1f);
  EXPECT_EQ(down.target, 1);
}

TEST(StoreSceneThemeTest, StateAndProduct) {
  // Product 14 comes with states 8 and 2 and gives models 0 and 3, so the product counts only in
  // some states.
  struct Case {
    uint32_t state, product, model;
    Vec3 colour;
    uint32_t music;
  } cases[] = {
      {8, 14, 0, {77, 37, 26}, 0},              // the start page whatever the product
      {2, 14, 3, {113, 63, 106}, 0x6838B489u},  // a model no state row uses
      {9, 100, 1, {95, 66, 22}, 0},             // no product: the state's row, music alone
      {5, 20, 0, {37, 75, 43}, 0},              // a product without a theme
      {4, 0, 0, {4, 16, 97}, 0xA916DEDAu},      {4, 28, 1, {95, 66, 22}, 0x41BDBC26u},
      {4, 17, 2, {60, 25, 39}, 0xF1145736u},    {10, 49, 4, {37, 75, 43}, 0},
      {7, 48, 0, {4, 16, 97}, 0xA916DEDAu},     {7, 30, 2, {60, 25, 39}, 0},
  };
  for (const Case& c : cases) {
    const StoreTheme t = StoreSceneTheme(c.state, c.product);
    EXPECT_EQ(t.model, c.model) << c.state << "/" << c.product;
    EXPECT_EQ(t.colour.x, c.colour.x) << c.state << "/" << c.product;
    EXPECT_EQ(t.colour.y, c.colour.y);
    EXPECT_EQ(t.colour.z, c.colour.z);
    EXPECT_EQ(t.music, c.music) << c.state << "/" << c.product;
  }
}

TEST(StoreSceneThemeTest, TickBlendsTowardTheTheme) {
  StoreScene scene;
  // The step divides by the glide's time, and StoreSceneCreate is not called here, so the times
  // are set by hand.
  for (StoreGlide& w : scene.weights) w.time = 0.25f;
  scene.state = 9;
  StoreFrameSetTheme(&scene);
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) EXPECT_EQ(scene.weights[i].target, i == 1 ? 1.0f : 0.0f);
  // Five seconds, or 20 times the weights' glide time, which leaves them settled.
  for (int i = 0; i < 100; ++i) StoreFrameTick(&scene, 0.05f);
  EXPECT_NEAR(scene.weights[1].value, 1, 0.001f);
  EXPECT_NEAR(scene.colour.value.x, 95, 0.1f);
  EXPECT_NEAR(scene.colour.value.z, 22, 0.1f);
  StoreFrameSetThemeProduct(&scene, 15);
  // No tick follows, so this checks the targets alone: a theme change redirects the glides.
  EXPECT_EQ(scene.weights[1].target, 0);
  EXPECT_EQ(scene.weights[3].target, 1);
}

TEST(StoreSceneThemeTest, OverlayBand) {
  // The band is 105 units tall whatever the window's height, and the result is a fraction of that
  // height: 0.85 at 700, 0.9 at 1050. State 3 has no band and gives 1.
  EXPECT_FLOAT_EQ(StoreOverlayTop(9, 700), 1 - 105.0f / 700);
  EXPECT_FLOAT_EQ(StoreOverlayTop(10, 1050), 0.9f);
  EXPECT_EQ(StoreOverlayTop(3, 700), 1);
  // A window no taller than the band keeps the quad flat rather than turned over.
  EXPECT_EQ(StoreOverlayTop(9, 100), 0);
}

TEST(StoreControlRulesTest, ButtonCellsAndColours) {
  struct Case {
    uint32_t style;
    bool enabled, over, selected;
    uint32_t look, cell;
    bool left;
  } cases[] = {
      {0x10000, true, false, true, 4, 2, true},  {0x10000, true, true, true, 4, 1, true},
      {0x1000, true, false, true, 0, 2, true},   {0, false, true, true, 0, 2, true},
      {0x2000, true, false, true, 1, 0, false},  {0x4000, true, true, false, 2, 1, false},
      {0x8000, false, true, false, 3, 0, false}, {0x1000 | 0x2000, true, false, false, 0, 0, true},
      {0x4000 | 0x2000, true, false, false, 2, 0, false},
  };
  // Where two style bits are set, 0x2000 gives way to both 0x1000 and 0x4000. Disabled buttons
  // ignore the mouse, yet look 0 still shows its selected cell.
  for (const Case& c : cases) {
    const uint32_t look = StoreButtonLook(c.style);
    EXPECT_EQ(look, c.look) << std::hex << c.style;
    EXPECT_EQ(StoreButtonCell(look, c.enabled, c.over, c.selected), c.cell) << std::hex << c.style;
    EXPECT_EQ(StoreButtonSquareLeft(look), c.left);
  }
  // Being disabled wins over the second flag, so the text is grey even when that is set.
  EXPECT_EQ(StoreButtonTextColour(false, true), 0xFF808080u);
  EXPECT_EQ(StoreButtonTextColour(true, true), 0xFFFFFFFFu);
  EXPECT_EQ(StoreButtonTextColour(true, false), 0xFFDCDCDCu);
}

TEST(StoreControlRulesTest, FlyingPicturePath) {
  const StoreFlyPictureRec rec{236000, 100, 100, 64, 64, 700, 40, 0, 16};
  // Halfway, size and position are plain midpoints: 64 and 16 give 40, 100 and 700 give 400. The
  // swing is zero here, as at the start.
  const StoreFlyPlace half = StoreFlyPicturePlace(rec, 0.5f);
  EXPECT_NEAR(half.w, 40, 1e-4f);
  EXPECT_NEAR(half.h, 40, 1e-4f);
  EXPECT_NEAR(half.x, 400, 1e-3f);
  EXPECT_NEAR(half.y, 70, 1e-3f);
  const StoreFlyPlace start = StoreFlyPicturePlace(rec, 0);
  EXPECT_NEAR(start.x, 100, 1e-3f);  // cos(pi / 2) = 0
  EXPECT_NEAR(start.y, 100, 1e-3f);
  const StoreFlyPlace quarter = StoreFlyPicturePlace(rec, 0.25f);
  // The swing takes half the starting width, 32, not half the width reached by then, and moves y
  // the opposite way to x.
  EXPECT_NEAR(quarter.x, 250 - 32, 1e-3f);  // cos(pi) swings it back half the width
  EXPECT_NEAR(quarter.y, 85 + 32, 1e-3f);
}

TEST(StoreControlRulesTest, BannerKinds) {
  for (uint32_t kind = 0; kind < STORE_BANNER_KINDS; ++kind) {
    const StoreBannerKindRow row = StoreBannerKind(kind);
    EXPECT_EQ(row.blue, kind >= 13 && kind <= 18) << kind;
    EXPECT_EQ(row.bodyStyle, kind == 4 || kind == 10 ? 10u : 9u) << kind;
    EXPECT_EQ(row.label, kind == 2 || kind == 3) << kind;
    EXPECT_EQ(row.picture, kind != 3) << kind;
  }
  // A 0 means the kind has no such text; kind 4, for one, has a body but no title.
  struct Texts {
    uint32_t kind, title, body;
  } texts[] = {{0, 0, 0},          {1, 78769, 78771},  {2, 80948, 80949},  {3, 78770, 78772}, {4, 0, 88095},
               {10, 93367, 92304}, {13, 0, 94706},     {15, 0, 94706},     {16, 94703, 94699}, {18, 94705, 94699},
               {19, 0, 96305},     {21, 0, 97841}};
  for (const Texts& t : texts) {
    EXPECT_EQ(StoreBannerKind(t.kind).title, t.title) << t.kind;
    EXPECT_EQ(StoreBannerKind(t.kind).body, t.body) << t.kind;
  }
}

TEST(StoreControlRulesTest, BannerPlacement) {
  const float w = 1000;
  struct Case {
    uint32_t kind;
    float v, e, d;
  } cases[] = {
      {1, 0.85f, 375, 575},  {2, 0.6f, 283.33f, 50}, {3, 0.6f, 283.33f, 50}, {4, 0.6f, 600, 400},
      {5, 0.37f, 350, 25},   {6, 0.47f, 350, 25},    {10, 0.45f, 750, -160}, {13, 0.47f, 400, 25},
      {18, 0.47f, 400, 25},  {7, 0.5f, 350, 25},     {12, 0.5f, 350, 25},    {21, 0.5f, 350, 25},
  };
  for (const Case& c : cases) {
    // Kinds 13 and 18, the ends of the blue range, share one placement, and 7, 12 and 21 share
    // another. The offsets get a tolerance because 283.33 is written to two decimals.
    const StoreBannerColumn col = StoreBannerPlacement(c.kind, w);
    EXPECT_FLOAT_EQ(col.v, c.v) << c.kind;
    EXPECT_NEAR(col.e, c.e, 0.01f) << c.kind;
    EXPECT_NEAR(col.d, c.d, 0.01f) << c.kind;
  }
}

}  // namespace
