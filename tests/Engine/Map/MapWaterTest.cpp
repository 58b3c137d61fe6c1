// The map's water: its chunk, the choice of mode over device features and
// validation answers, the reflection target, the waves, the disc, the
// procedural textures, the per-frame transforms, colours and constants, and
// the reflection pass as the capture back end records it.
#include "Engine/Map/MapWaterApi.h"

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapWaterInternal.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MapRows.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/TestTga.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <bit>
#include <string>
#include <vector>

namespace {

// Checks the water from its loose rules up to a loaded map: import, sizes, waves and texels need
// no device, while the fixture's tests drive MapWaterUpdateDraw on a recording device and then
// read the water's fields, its disc and the recorded commands. Device options are set before an
// update, because the update picks the mode, target size and textures from them. The disc, target
// and materials exist only after such an update, so the reflection tests run one first. One water
// lives through a test unless it is replaced, and several cases depend on what the case before
// left in it.
constexpr uint32_t kFullCaps = MAP_WATER_CAP_STAGES | MAP_WATER_CAP_BUMP | MAP_WATER_CAP_PROGRAMS;
// Stands for a refused validation; the scripted answer for success is 0.
constexpr uint32_t kRefuse = GR_DDI_NO_DEVICE;

// Joins the names with a zero after each, the form the import takes. The embedded zeros are why
// the list is built as a string object and not as a literal.
std::u16string WaterNameList(uint32_t count) {
  std::u16string list;
  for (const std::u16string& n : ContentMapWaterNames(count)) list += n + u'\0';
  return list;  // the string's own terminator ends the list
}

// A record whose three arguments choose the mode. Comments count parameters from 1 and the array
// from 0, so parameter 7 is params[6]. The wind (0.6, 0.8) has length 1, which keeps the expected
// scroll distances plain, and the colour bytes run blue, green, red, alpha.
MapWaterRecord WaterRecord(float p3 = 0, float p7 = 0, float p8 = 0) {
  MapWaterRecord r{};
  r.range = 33941.0f;
  for (float& p : r.params) p = 1.0f;
  r.params[2] = p3, r.params[6] = p7, r.params[7] = p8, r.params[8] = 0.5f;
  r.windX = 0.6f, r.windY = 0.8f;
  const uint8_t a[4] = {200, 100, 50, 128}, b[4] = {10, 20, 30, 64};
  std::memcpy(r.colorA, a, 4);
  std::memcpy(r.colorB, b, 4);
  return r;
}

// The textures a material samples, in stage order.
std::vector<CIGrTexture*> MaterialTextures(HGrMaterial m) {
  const CIGrTextureList* list = GrMaterialFromHandle(m)->texList;
  return std::vector<CIGrTexture*>(list->textures.begin(), list->textures.end());
}

// A 4 x 4 32-bit uncompressed image file in the test's home folder.
std::u16string WaterTextureFile(const std::string& name) {
  return TestTgaFile("water-" + name, 4, 4, [](uint32_t, uint32_t) { return 0x40404040u; });
}

// Tests compare textures by the object behind the handle, since two handles may name one texture.
// A null handle gives null, so absent textures can be compared too.
CIGrTexture* Tex(HGrTexture t) { return t ? GrTexFromHandle(t) : nullptr; }

// Reads a level's stored pixels, or null if the texture keeps none. The size that comes back is
// the whole texture's, whatever level is asked for.
const uint8_t* Texels(HGrTexture t, uint32_t level, PixelFormat* format, uint32_t size[2]) {
  auto* data = static_cast<CIGrTexture2dData*>(GrTexFromHandle(t)->data);
  uint32_t levels = 0, flags = 0;
  data->GetInfo(size, &levels, &flags);
  *format = data->GetFormat();
  return data->pixels ? static_cast<const uint8_t*>(data->pixels[level]) : nullptr;
}

// ---- Import -------------------------------------------------------------------------------

TEST(MapWaterImport, FlagAndNameList) {
  const ContentBytes on = ContentMapWaterPayload(1), off = ContentMapWaterPayload(0);
  const ContentBytes wrongVersion = ContentMapWaterPayload(1, 2);
  // Just the first four bytes of a good payload, so the body ends early.
  const ContentBytes shortBody(on.begin(), on.begin() + 4);
  struct Case {
    const char* what;
    const ContentBytes* data;
    uint32_t names;
    bool accepted, highRes;
    uint32_t frames;
  };
  // Without data high resolution is on, but data that is short or of another version turns it off.
  // Names are taken as none or at least 32: 1 and 20 are refused, and 40 are cut to the first 32.
  const Case cases[] = {
      {"no data", nullptr, 0, true, true, 0},
      {"flag on", &on, 0, true, true, 0},
      {"flag off", &off, 32, true, false, 32},
      {"short body", &shortBody, 0, true, false, 0},
      {"other version", &wrongVersion, 0, true, false, 0},
      {"twenty names", &on, 20, false, false, 0},
      {"one name", nullptr, 1, false, false, 0},
      {"forty names", &off, 40, true, false, 32},
      {"names without data", nullptr, 32, true, true, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to be a named string, because the import is given a pointer into it.
    const std::u16string names = WaterNameList(c.names);
    MapWater* w = MapWaterImport(c.data ? uint32_t(c.data->size()) : 0, c.data ? c.data->data() : nullptr,
                                 c.names ? names.c_str() : nullptr);
    ASSERT_EQ(w != nullptr, c.accepted);
    if (!w) continue;
    EXPECT_EQ(w->highRes, c.highRes);
    EXPECT_EQ(w->mode, MAP_WATER_NOT_SET_UP);
    ASSERT_EQ(w->frameNames.size(), c.frames);
    // The last name is the one that goes wrong if the list is split badly or the surplus of the
    // forty-name case is kept from the wrong end.
    if (c.frames) EXPECT_EQ(w->frameNames[31], ContentMapWaterNames(32)[31]);
    MapWaterDestroy(w);
  }
}

// ---- Pure rules -----------------------------------------------------------------------------

TEST(MapWaterRules, TargetSize) {
  struct Case {
    uint32_t w, h;
    bool highRes;
    uint32_t memory;
    uint32_t ew, eh;
  };
  // Low resolution halves both sides of the high one: 1280 x 1024 gives 512 x 256 instead of 1024
  // x 512. High resolution needs the full memory limit, and one unit less falls back to low. A
  // device side too small for a target gives 0 x 0.
  const Case cases[] = {
      {1280, 1024, false, 0, 512, 256},
      {1280, 1024, true, MAP_WATER_HIGH_RES_MEMORY, 1024, 512},
      {1280, 1024, true, MAP_WATER_HIGH_RES_MEMORY - 1, 512, 256},
      {640, 480, false, 0, 256, 128},
      {4096, 16, false, 0, 64, 8},    // the width at most 8 x the height
      {16, 4096, false, 0, 8, 8},     // the height at most the width
      {2, 2, true, ~0u, 2, 2},
      {2, 2, false, 0, 1, 1},
      {1, 768, true, ~0u, 0, 0},
      {1024, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ImgSize s = MapWaterTargetSize(c.w, c.h, c.highRes, c.memory);
    EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h << " " << c.highRes;
    EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h << " " << c.highRes;
    // These two limits are checked on every row, the 0 x 0 results included: the target is no
    // taller than wide and no wider than eight times its height.
    EXPECT_LE(s.height, s.width);
    EXPECT_LE(s.width, 8 * s.height);
  }
}

// Compares the level with three sines of the total time. With amplitude 3 the waves reach at most
// 2 x 3 x (0.75 + 0.5 + 0.25) = 9 from the rest level, and the record's level 5 enters negated
// because up is -z.
TEST(MapWaterRules, LevelFollowsThreeWavesAndPhasesWrap) {
  MapWater* w = MapWaterCreate();
  MapWaterRecord r = WaterRecord();
  r.params[0] = 3.0f, r.level = 5.0f;
  double t = 0;
  // The first step of 0 shows the rest level, -5. The step of 1000 passes some 370 periods of the
  // shortest wave at once, so wrapping by a single turn would not be enough.
  for (float dt : {0.0f, 1.5f, 4.0f, 30.0f, 1000.0f, 0.016f}) {
    MapWaterAnimateLevel(w, dt, r);
    t += dt;
    double expected = 0;
    const double periods[3] = {21.96, 6.73, 2.7}, weights[3] = {0.75, 0.5, 0.25};
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(w->phases[i], 0.0f);
      // Phases stay within one turn, so that a float keeps its precision however long the water
      // runs.
      EXPECT_LT(w->phases[i], 2 * std::numbers::pi_v<float>);
      expected += weights[i] * std::sin(2 * std::numbers::pi * t / periods[i]);
    }
    EXPECT_NEAR(w->level, 2 * 3.0 * expected - 5.0, 2e-3) << t;
  }
  MapWaterDestroy(w);
}

// Checks the three built-in images against their formulas, worked out here in double precision.
TEST(MapWaterRules, ProceduralTexels) {
  std::vector<uint8_t> falloff(256 * 4);
  MapWaterFalloffTexels(256, 4, falloff.data());
  for (uint32_t i : {0u, 1u, 64u, 128u, 255u})
    for (uint32_t row : {0u, 3u})
      EXPECT_EQ(falloff[row * 256 + i], uint8_t(std::floor(255 / std::pow(i / 256.0 + 1, 8)))) << i;
  // The falloff starts full at the left and drops fast: column 128 holds 255 / 1.5^8, rounded down
  // to 9, and column 255 holds 1. Rows 0 and 3 are both read because the image varies only along
  // u.
  EXPECT_EQ(falloff[0], 255);

  std::vector<uint8_t> radial(256 * 256);
  MapWaterRadialTexels(256, radial.data());
  EXPECT_EQ(radial[128 * 256 + 128], 255);
  // A quarter of the width from the centre the base is 1 - 0.41667 = 0.58333; its eighth power
  // times 255 is 3.4, stored as 3.
  EXPECT_EQ(radial[128 * 256 + 192], uint8_t(std::floor(255 * std::pow(1 - 1.6666666 * 0.25, 8))));
  // From 0.6 widths on the base is negative: its even power must not light the corners.
  for (uint32_t at : {0u, 255u, 255u * 256u, 256u * 256u - 1u, 20u * 256u + 20u}) EXPECT_EQ(radial[at], 0) << at;

  // The expected first component of a bump texel. The four weights add up to 112, so the sum fits
  // a signed byte with no clamping.
  auto first = [](double u, double v, double k) {
    const double a1 = (0.85 * u - v) * 150, a2 = (0.85 * v - u) * 80, a3 = (u + v) * 140, a4 = (u + v) * 55;
    return int8_t(std::lround((24 * std::cos(a3) + 32 * std::cos(a2) + 24 * std::cos(a1) + 32 * std::cos(a4)) * k));
  };
  std::vector<int8_t> bump(2 * 256 * 256);
  for (uint32_t level : {0u, 1u, 3u}) {
    // Level n has side 256 >> n and its heights scaled by 0.75^n: level 3 is 32 wide and at most
    // 47 high. The one buffer is sized for level 0 and reused for the smaller ones.
    const uint32_t side = 256 >> level;
    MapWaterBumpTexels(side, level, bump.data());
    EXPECT_EQ(bump[0], first(-0.5, -0.5, std::pow(0.75, level))) << level;
    // Different fractions for x and y, so swapped axes give another value; at level 0 this is
    // column 64, row 85.
    const uint32_t x = side / 4, y = side / 3;
    EXPECT_EQ(bump[2 * (y * side + x)], first(double(x) / side - 0.5, double(y) / side - 0.5, std::pow(0.75, level)));
  }
}

TEST(MapWaterRules, WantedMode) {
  struct Case {
    float p3, p7, p8;
    uint32_t mode;
  };
  // Parameter 7 above 0 wins over parameter 3 and gives mode 3, or mode 4 when parameter 8 is not
  // 0, even if negative. Parameter 8 does nothing by itself, as the last row shows.
  for (const Case& c : {Case{0, 0, 0, 1}, Case{-1, -1, 5, 1}, Case{0.5f, 0, 0, 2}, Case{0.5f, 0.5f, 0, 3},
                        Case{0, 0.5f, -1, 4}, Case{0, 0, 1, 1}})
    EXPECT_EQ(MapWaterWantedMode(WaterRecord(c.p3, c.p7, c.p8)), c.mode) << c.p3 << " " << c.p7 << " " << c.p8;
}

// ---- On a device --------------------------------------------------------------------------

class MapWaterTest : public GrFixture {
 protected:
  // Every test starts from a device of 1280 x 1024 with the full features and no reported video
  // memory, and from a water that has not been set up yet.
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    SetDevice(1280, 1024, kFullCaps, 0);
    water = MapWaterCreate();
  }
  void TearDown() override {
    // The water's handles are released before the base fixture tears down what they were made on.
    MapWaterDestroy(water);
    GrFixture::TearDown();
  }
  // Writes the device options the water reads: the size in 10 and 11, the features in 19 and the
  // video memory in 25. The water notices a change at its next update.
  void SetDevice(uint32_t w, uint32_t h, uint32_t caps, uint32_t memory) {
    GrDeviceSetOption(device, 2, 10, w);
    GrDeviceSetOption(device, 2, 11, h);
    GrDeviceSetOption(device, 2, 19, caps);
    GrDeviceSetOption(device, 2, 25, memory);
  }
  // One frame's update with a fixed eye and sun. It passes no reflect pointer, so the return value
  // alone says whether a reflection is wanted.
  bool Update(const MapWaterRecord& r, float dt = 0) {
    const uint8_t sun[3] = {255, 200, 100};
    return MapWaterUpdateDraw(water, {100, 200, -50}, dt, {0.3f, 0.4f, 0.866f}, sun, r, nullptr);
  }
  // Validation answers in order (after the last, success); the number asked.
  void ScriptValidation(std::vector<uint32_t> answers) {
    // The answers live in the fixture because the callback reads them long after this call
    // returns.
    answers_ = std::move(answers);
    asked_ = 0;
    // The first answer has to be in place before anything is asked; after that the callback
    // prepares the answer for the next question. With one refusal scripted, question 1 is refused
    // and the callback then sets 0, so question 2 succeeds.
    capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, answers_.empty() ? 0 : answers_[0]);
    capture->onRecord = [this](uint32_t, uint32_t type) {
      if (type != GR_CMD_VALIDATE_MATERIAL) return;
      ++asked_;
      capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, asked_ < answers_.size() ? answers_[asked_] : 0);
    };
  }
  // A green disc the reflection pass is given, its camera taken under a perspective.
  HGrModel ReflectedDisc() {
    // The model keeps its material alive, so this handle can be closed at once. The caller closes
    // the model.
    HGrMaterial material = GrBuildSolidMaterialDefault(0xFF00FF00u);
    HGrModel model = MapWaterBuildDisc(10, material);
    HandleClose(material);
    // The projection has to be loaded before the model takes its camera, which is read from the
    // transform stacks.
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 5000, 1.25f);
    GrModelSetCamera(model);
    return model;
  }
  CIGrModel* Disc() const { return GrModelFromHandle(water->disc); }
  // Finds a constant by its id and returns null if the disc does not carry it, which is how tests
  // show that a mode leaves a constant out.
  const float* Constant(uint32_t index) const {
    for (const GrModelConstant& c : Disc()->parts[0].constantList)
      if (c.id == water->constIds[index]) return c.value;
    return nullptr;
  }

  HGrDevice device = nullptr;
  MapWater* water = nullptr;
  std::vector<uint32_t> answers_;
  // Counts validation questions, so a test can tell a mode that was refused from one that was
  // never tried.
  size_t asked_ = 0;
};

TEST_F(MapWaterTest, ModeFromFeaturesAndValidation) {
  struct Case {
    const char* what;
    uint32_t caps;
    float p3, p7, p8;
    std::vector<uint32_t> answers;
    uint32_t mode;
    size_t asked;
    std::array<bool, 5> available;
  };
  // A mode that fails gives way to the next lower one, so a device that validates nothing is asked
  // four times, for 4, 3, 2 and 1. Missing features rule modes out without a question: with no
  // stages nothing is asked. In the last row mode 4 stays available because it was not tried.
  const Case cases[] = {
      {"full features, mode 4", kFullCaps, 0, 0.5f, 1, {}, 4, 1, {true, true, true, true, true}},
      {"no 0x8000: 2 then 1 then 0", kFullCaps & ~0x8000u, 0, 0.5f, 0, {kRefuse, kRefuse}, 0, 2,
       {true, false, false, false, false}},
      {"no 0x800000: 2 refused, 1 kept", kFullCaps & ~0x800000u, 0, 0.5f, 0, {kRefuse}, 1, 2,
       {true, true, false, false, false}},
      {"validates nothing", kFullCaps, 0, 0.5f, 1, {kRefuse, kRefuse, kRefuse, kRefuse}, 0, 4,
       {true, false, false, false, false}},
      {"no stages at all", 0, 0.5f, 0, 0, {}, 0, 0, {true, false, false, false, false}},
      {"mode 3 refused, 2 kept", kFullCaps, 1, 0.5f, 0, {kRefuse}, 2, 2, {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapWaterDestroy(water);
    // A fresh water for each row, since refusals stick to the water they were given to.
    water = MapWaterCreate();
    SetDevice(1280, 1024, c.caps, 0);
    ScriptValidation(c.answers);
    // The update asks for a reflection in each mode here but 0.
    EXPECT_EQ(Update(WaterRecord(c.p3, c.p7, c.p8)), c.mode != 0);
    EXPECT_EQ(water->mode, c.mode);
    EXPECT_EQ(asked_, c.asked);
    EXPECT_EQ((std::array<bool, 5>{water->available[0], water->available[1], water->available[2],
                                   water->available[3], water->available[4]}),
              c.available);
    // Mode 0 draws a disc as well; it merely goes without the reflection.
    ASSERT_TRUE(water->disc);
    EXPECT_EQ(Disc()->layer, MAP_WATER_LAYER);
  }
  // The callback points at this fixture, so it is taken off before the fixture goes away.
  capture->onRecord = nullptr;
}

TEST_F(MapWaterTest, RefusedModeStaysUnavailableWhileTheWaterLives) {
  ScriptValidation({kRefuse});
  Update(WaterRecord(0, 0.5f, 0));  // 3 refused, 2 kept
  ASSERT_EQ(water->mode, 2u);
  Update(WaterRecord(0, 0, 0));  // wanted 1: rebuilt
  EXPECT_EQ(water->mode, 1u);
  // The count so far; if it is unchanged after the next update, the refused mode was not put to
  // the device again.
  const size_t asked = asked_;
  // Although mode 2 passed before, the water does not go back to it: a wanted mode that is
  // unavailable leaves the current mode standing.
  Update(WaterRecord(0, 0.5f, 0));  // wanted 3 again: never tried, mode 1 stays
  EXPECT_EQ(water->mode, 1u);
  EXPECT_EQ(asked_, asked);
  HGrModel disc = water->disc;
  Update(WaterRecord(0, 0.5f, 0));
  EXPECT_EQ(water->disc, disc);  // nothing rebuilt
  capture->onRecord = nullptr;
}

TEST_F(MapWaterTest, RangeChangeRebuildsTheDiscAndABadRangeKeepsIt) {
  MapWaterRecord r = WaterRecord();
  Update(r);
  ASSERT_TRUE(water->disc);
  EXPECT_EQ(water->range, r.range);
  // The radius of the last ring, read from its first vertex, which lies 24 from the end of the
  // buffer. It goes through Disc() on each call because a rebuild replaces the model.
  auto outer = [&] {
    const CIGrGeosetData* d = Disc()->parts[0].geoset->data;
    float p[2];
    std::memcpy(p, d->vertices.Data() + (d->vertexCount - 24) * GrFvfVertexSize(d->format), sizeof p);
    return std::hypot(p[0], p[1]);
  };
  // Coarser than the check at 1000 below, because floats near 34000 are several thousandths apart.
  EXPECT_NEAR(outer(), r.range, 0.05);
  // None of these can be a radius. NaN matters most, since it compares unequal to everything and
  // could otherwise force a rebuild in each frame.
  for (float bad : {std::nanf(""), 0.0f, -5.0f, std::numeric_limits<float>::infinity()}) {
    const HGrModel disc = water->disc;
    r.range = bad;
    Update(r);
    EXPECT_EQ(water->disc, disc) << bad;
  }
  r.range = 1000;
  Update(r);
  EXPECT_EQ(water->range, 1000.0f);
  EXPECT_NEAR(outer(), 1000.0f, 1e-3);
}

TEST_F(MapWaterTest, EachModeKeepsAndSamplesItsTextures) {
  struct Case {
    float p3, p7, p8;
    uint32_t mode;
  };
  // The same water passes through the four modes, so each change must also drop the textures the
  // mode before it kept.
  for (const Case& c : {Case{0, 0, 0, 1}, Case{1, 0, 0, 2}, Case{0, 1, 0, 3}, Case{0, 1, 1, 4}}) {
    SCOPED_TRACE(c.mode);
    Update(WaterRecord(c.p3, c.p7, c.p8));
    ASSERT_EQ(water->mode, c.mode);
    // In the order of kept below: colour for modes 1 and 2, falloff for 3 and 4, pattern frames
    // for 1, bump from 2 up, base in every mode, and the radial texture for 4.
    const bool keeps[6] = {c.mode == 1 || c.mode == 2, c.mode >= 3, c.mode == 1, c.mode >= 2, true, c.mode == 4};
    const HGrTexture kept[6] = {water->color, water->falloff, water->frames[31], water->bump, water->base,
                                water->radial};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(kept[i] != nullptr, keeps[i]) << i;
    ASSERT_TRUE(water->target);
    // Each texture a material samples must be one the water itself holds. A stale material still
    // pointing at the last mode's texture would fail here.
    for (uint32_t f = 0; f < water->materialCount; ++f) {
      std::vector<CIGrTexture*> t = MaterialTextures(water->materials[f]);
      ASSERT_FALSE(t.empty());
      EXPECT_NE(std::find(t.begin(), t.end(), Tex(water->target)), t.end());
      for (CIGrTexture* used : t) {
        bool known = used == Tex(water->target);
        for (HGrTexture k : kept) known = known || (k && used == Tex(k));
        known = known || (c.mode == 1 && used == Tex(water->frames[f]));
        EXPECT_TRUE(known);
      }
      if (c.mode == 1) EXPECT_EQ(t.back(), Tex(water->frames[f]));
    }
    EXPECT_EQ(water->materialCount, c.mode == 1 ? MAP_WATER_FRAMES : 1u);
  }
  // Without names every frame is the solid grey.
  Update(WaterRecord());
  PixelFormat format;
  uint32_t size[2];
  const uint8_t* texels = Texels(water->frames[7], 0, &format, size);
  uint32_t block[4] = {};
  // The image builder chooses the block format itself, so the test takes the format from it and
  // then compares one block: 8 bytes for DXT1, otherwise 16.
  ASSERT_EQ(format, GrBuildSolidImage(0xFF808080u, block));
  ASSERT_TRUE(texels);
  EXPECT_EQ(std::memcmp(texels, block, format == PIXEL_DXT1 ? 8 : 16), 0);
}

TEST_F(MapWaterTest, BuiltTexturesHoldTheirImages) {
  Update(WaterRecord(0, 1, 1));
  ASSERT_EQ(water->mode, 4u);
  struct Case {
    HGrTexture texture;
    PixelFormat format;
    uint32_t width, height;
  };
  for (const Case& c : {Case{water->falloff, PIXEL_A8, 256, 4}, Case{water->radial, PIXEL_L8, 256, 256},
                        Case{water->bump, PIXEL_VU88, 256, 256}}) {
    PixelFormat format;
    uint32_t size[2];
    // Level 1 is read to show that the smaller levels are filled. The sizes checked below are
    // still those of the whole texture.
    const uint8_t* level1 = Texels(c.texture, 1, &format, size);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(size[0], c.width);
    EXPECT_EQ(size[1], c.height);
    ASSERT_TRUE(level1);
    if (c.format == PIXEL_VU88) {
      std::vector<int8_t> want(2 * 128 * 128);
      // Level 1 is computed from the formula with its own side and strength, not averaged from
      // level 0.
      MapWaterBumpTexels(128, 1, want.data());
      EXPECT_EQ(std::memcmp(level1, want.data(), want.size()), 0);
    }
  }
}

TEST_F(MapWaterTest, DeviceSizeChangeRecreatesTheTargetOnly) {
  SetDevice(1280, 1024, kFullCaps, 0);
  Update(WaterRecord(1, 0, 0));
  ASSERT_EQ(water->mode, 2u);
  EXPECT_EQ((std::array<uint32_t, 2>{water->targetWidth, water->targetHeight}), (std::array<uint32_t, 2>{512, 256}));
  // Handles kept from the first update; equality later shows that nothing was made again.
  const HGrModel disc = water->disc;
  const HGrTexture target = water->target, bump = water->bump;
  Update(WaterRecord(1, 0, 0));
  EXPECT_EQ(water->disc, disc);
  EXPECT_EQ(water->target, target);

  SetDevice(640, 480, kFullCaps, 0);
  Update(WaterRecord(1, 0, 0));
  EXPECT_EQ(water->mode, 2u);
  EXPECT_EQ((std::array<uint32_t, 2>{water->targetWidth, water->targetHeight}), (std::array<uint32_t, 2>{256, 128}));
  EXPECT_EQ(water->bump, bump);  // the other textures stay
  ASSERT_TRUE(water->disc && water->target);
  // The material samples the target directly, so a new target needs a new material, and the disc
  // must be pointed at that material in turn.
  const std::vector<CIGrTexture*> sampled = MaterialTextures(water->materials[0]);
  EXPECT_NE(std::find(sampled.begin(), sampled.end(), Tex(water->target)), sampled.end());
  EXPECT_EQ(Disc()->parts[0].material, GrMaterialFromHandle(water->materials[0]));

  // High resolution is kept only with enough video memory.
  MapWaterSetHighRes(water, true);
  SetDevice(1280, 1024, kFullCaps, MAP_WATER_HIGH_RES_MEMORY);
  Update(WaterRecord(1, 0, 0));
  EXPECT_EQ((std::array<uint32_t, 2>{water->targetWidth, water->targetHeight}), (std::array<uint32_t, 2>{1024, 512}));

  // A device too small for any target leaves mode 0 without a reflection,
  // and the wanted mode returns once it grows.
  SetDevice(1, 768, kFullCaps, 0);
  // A device 1 wide gives a target of 0 x 0, so no reflecting mode can be set up.
  EXPECT_FALSE(Update(WaterRecord(1, 0, 0)));
  EXPECT_EQ(water->mode, 0u);
  EXPECT_FALSE(water->target);
  const HGrModel small = water->disc;
  Update(WaterRecord(1, 0, 0));
  // Mode 0 for want of a target must not make the water rebuild its disc in each frame.
  EXPECT_EQ(water->disc, small);
  SetDevice(800, 600, kFullCaps, 0);
  EXPECT_TRUE(Update(WaterRecord(1, 0, 0)));
  // The failure came from the size and not from a refused validation, so mode 2 was not marked
  // unavailable.
  EXPECT_EQ(water->mode, 2u);
}

TEST_F(MapWaterTest, DiscRingsAndNormals) {
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFF0000FFu);
  HGrModel model = MapWaterBuildDisc(1000.0f, material);
  HandleClose(material);
  ASSERT_TRUE(model);
  const CIGrModel* m = GrModelFromHandle(model);
  EXPECT_EQ(m->layer, MAP_WATER_LAYER);
  const CIGrGeosetData* d = m->parts[0].geoset->data;
  // One centre vertex and 16 rings of 24, 385 in all.
  ASSERT_EQ(d->vertexCount, 1u + 16 * 24);
  // A fan of 24 triangles round the centre and 15 bands of 48 make 744 triangles, or 2232 indices.
  EXPECT_EQ(d->indices.Count(), 3u * (24 + 15 * 24 * 2));
  ASSERT_EQ(d->format & (GR_FVF_POSITION | GR_FVF_NORMAL), uint32_t(GR_FVF_POSITION | GR_FVF_NORMAL));
  const uint32_t stride = GrFvfVertexSize(d->format);
  for (uint32_t v = 0; v < d->vertexCount; ++v) {
    float f[6];
    std::memcpy(f, d->vertices.Data() + v * stride, sizeof f);
    EXPECT_EQ(f[2], 0.0f);
    // The normal points up, which is -z.
    EXPECT_EQ((std::array<float, 3>{f[3], f[4], f[5]}), (std::array<float, 3>{0, 0, -1})) << v;
    if (v == 0) continue;
    const uint32_t ring = (v - 1) / 24, i = (v - 1) % 24;
    // Radii grow with the square of the ring number, which packs the rings near the middle. For
    // range 1000, ring 0 lies on the centre, ring 1 at 4.4 and ring 15 at 1000.
    const float radius = (ring / 15.0f) * (ring / 15.0f) * 1000.0f;
    EXPECT_NEAR(std::hypot(f[0], f[1]), radius, 1e-2) << v;
    const double angle = 2 * std::numbers::pi * i / 24;
    EXPECT_NEAR(f[0], radius * std::cos(angle), 1e-2) << v;
    EXPECT_NEAR(f[1], radius * std::sin(angle), 1e-2) << v;
  }
  for (uint16_t i : d->indices) EXPECT_LT(i, d->vertexCount);
  HandleClose(model);
}

TEST_F(MapWaterTest, ColoursAndTheReflectionAnswer) {
  struct Case {
    uint8_t alphaA, alphaB;
    bool reflect, shown;
    uint8_t used;
  };
  // Colour A's alpha is kept within 1 to 254, so 0 is used as 1 and 255 as 254. There is no
  // reflection when A's alpha is 0 or B's is 255. With both 0 the water is not shown and the
  // update leaves colour A alone, so the last row still finds 128 from the row before.
  for (const Case& c : {Case{128, 64, true, true, 128}, Case{0, 64, false, true, 1}, Case{255, 64, true, true, 254},
                        Case{128, 255, false, true, 128}, Case{0, 0, false, false, 128}}) {
    MapWaterRecord r = WaterRecord();
    r.colorA[3] = c.alphaA, r.colorB[3] = c.alphaB;
    // Starts as the opposite of the expected answer, so an update that does not write it fails.
    bool reflect = !c.reflect;
    const uint8_t sun[3] = {};
    EXPECT_EQ(MapWaterUpdateDraw(water, {}, 0.1f, {0, 0, 1}, sun, r, &reflect), c.reflect) << int(c.alphaA);
    EXPECT_EQ(reflect, c.reflect);
    EXPECT_EQ(water->shown, c.shown);
    EXPECT_EQ(water->colorA[3], c.used);
    ASSERT_EQ(water->mode, 1u);
    // In mode 1 colour B tints the whole disc. Its bytes are stored blue first, so 10, 20, 30
    // packs as red 30, green 20, blue 10.
    EXPECT_EQ(Disc()->parts[0].color, uint32_t(c.alphaB) << 24 | 30u << 16 | 20u << 8 | 10u);
    Array<HandleRec*> list;
    MapWaterDraw(water, &list);
    EXPECT_EQ(list.Count(), c.shown ? 1u : 0u);
  }
  // A new colour A gives mode 1 a new colour texture and materials that sample
  // it. The old texture is held meanwhile: freed, its memory could come back as
  // the new one's.
  const HGrTexture old = HandleDuplicate(water->color);
  MapWaterRecord r = WaterRecord();
  r.colorA[0] = 7;
  Update(r);
  EXPECT_NE(Tex(water->color), Tex(old));
  EXPECT_EQ(MaterialTextures(water->materials[5])[1], Tex(water->color));
  HandleClose(old);
}

TEST_F(MapWaterTest, StageTransforms) {
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 5000, 1.25f);
  // Half the view's width and height at depth 1; a point at the screen's edge at depth z is this
  // times z from the axis.
  const Vec2 s = GrTransProjectionScale();
  MapWaterRecord r = WaterRecord(1, 0, 0);
  r.params[4] = 2.0f, r.params[5] = 3.0f, r.params[3] = 5.0f, r.params[1] = 4.0f;
  // Two updates of different length, so the offsets must add up over 0.75 s and not follow the
  // last step alone.
  Update(r, 0.5f);
  Update(r, 0.25f);
  ASSERT_EQ(water->mode, 2u);
  const Array<GrMatrix>& t = Disc()->texTransforms;
  // Pattern: scaled by p5 x 0.00025 and moved by the wind x p6 x dt x 0.01 so far.
  const float scale = 2.0f * 0.00025f, moved = 3.0f * 0.75f * 0.01f;
  EXPECT_NEAR(t[MAP_WATER_STAGE_PATTERN].m[0][0], scale, 1e-9);
  // The offset is scaled like the coordinates: 0.0005 x 0.6 x 0.0225 is 0.00000675, which is why
  // the allowed error is so small.
  EXPECT_NEAR(t[MAP_WATER_STAGE_PATTERN].m[0][3], scale * 0.6f * moved, 1e-9);
  EXPECT_NEAR(t[MAP_WATER_STAGE_PATTERN].m[1][3], scale * 0.8f * moved, 1e-9);
  // Detail: against the wind by p4 x dt x 0.02, scale p2 x 0.0005.
  const float detail = 4.0f * 0.0005f, against = -5.0f * 0.75f * 0.02f;
  EXPECT_NEAR(t[MAP_WATER_STAGE_DETAIL].m[0][0], detail, 1e-9);
  EXPECT_NEAR(t[MAP_WATER_STAGE_DETAIL].m[1][3], detail * 0.8f * against, 1e-9);
  EXPECT_NEAR(t[MAP_WATER_STAGE_BASE].m[0][0], 1.0f * 0.04f, 1e-9);
  // The bump stage's matrix moves the look-up after it evenly in both directions.
  ASSERT_GT(Disc()->bumpMatrices.Count(), MAP_WATER_STAGE_DETAIL);
  const GrMatrix& bump = Disc()->bumpMatrices[MAP_WATER_STAGE_DETAIL];
  EXPECT_GT(bump.m[0][0], 0.0f);
  EXPECT_EQ(bump.m[1][1], bump.m[0][0]);
  EXPECT_EQ(bump.m[0][1], 0.0f);
  EXPECT_EQ(bump.m[1][0], 0.0f);
  // Reflection: a camera-space point at the screen's corners lands on the target's.
  const GrMatrix& m = t[MAP_WATER_STAGE_REFLECTION];
  // The screen's -1 in y reads v 0. The last entry is the centre, which would expose a wrong
  // offset that the scales hide at the corners.
  const std::array<float, 4> corners[] = {{-1, -1, 0, 0}, {1, 1, 1, 1}, {1, -1, 1, 0}, {0, 0, 0.5f, 0.5f}};
  for (const auto& [x, y, u, v] : corners) {
    const float z = 700;
    const Vec3 p{x * s.x * z, y * s.y * z, z};
    // The transform gives u and v multiplied by depth. For the corner (1, 1) at depth 700, q.x and
    // q.y equal q.z, so the division gives 1 and 1.
    const Vec3 q = GrMatrixTransformPoint(m, p);
    EXPECT_NEAR(q.x / q.z, u, 1e-5) << x << " " << y;
    EXPECT_NEAR(q.y / q.z, v, 1e-5) << x << " " << y;
  }
  // The disc sits at the level.
  EXPECT_EQ(GrModelGetTransform(Disc(), 0)->m[2][3], water->level);
}

TEST_F(MapWaterTest, ConstantsOfModesThreeAndFour) {
  // The second round changes parameter 8 on the same water, which takes it from mode 3 to mode 4.
  for (float p8 : {0.0f, 0.5f}) {
    SCOPED_TRACE(p8);
    MapWaterRecord r = WaterRecord(0, 0.25f, p8);
    Update(r);
    ASSERT_EQ(water->mode, p8 != 0 ? 4u : 3u);
    const float* absorption = Constant(MAP_WATER_ABSORPTION);
    const float* pattern = Constant(MAP_WATER_PATTERN);
    const float* fresnel = Constant(MAP_WATER_FRESNEL);
    ASSERT_TRUE(absorption && pattern && fresnel);
    // Colour A's bytes 200, 100, 50 are blue, green, red, while the constant runs red first, so 50
    // comes first. The pattern constant below swaps colour B in the same way.
    EXPECT_EQ((std::array<float, 4>{absorption[0], absorption[1], absorption[2], absorption[3]}),
              (std::array<float, 4>{50 / 255.0f, 100 / 255.0f, 200 / 255.0f, 128 / 255.0f}));
    EXPECT_EQ((std::array<float, 4>{pattern[0], pattern[1], pattern[2], pattern[3]}),
              (std::array<float, 4>{30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 64 / 255.0f}));
    // Parameter 7 fills all four components, so a program may read it from whichever one it likes.
    EXPECT_EQ((std::array<float, 4>{fresnel[0], fresnel[1], fresnel[2], fresnel[3]}),
              (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    const float* specular = Constant(MAP_WATER_SPECULAR);
    // The sun's colour times parameter 8, with alpha 1. Mode 3 has no glint and so must not carry
    // the constant at all.
    ASSERT_EQ(specular != nullptr, p8 != 0);
    if (specular)
      EXPECT_EQ((std::array<float, 4>{specular[0], specular[1], specular[2], specular[3]}),
                (std::array<float, 4>{255 * 0.5f / 255, 200 * 0.5f / 255, 100 * 0.5f / 255, 1.0f}));
  }
  EXPECT_EQ(std::string(GrMatConstLookup(water->constIds[MAP_WATER_SPECULAR])), "waterSpecularColor");
}

// Modes 3 and 4 run their programs where the device does (bit 0x200):
// one surface pass over (bump, target, falloff, base), mode 4 the glint pass
// over (bump, radial, falloff) added; elsewhere one pass of stages. The
// programs read the stage mappings as constants; the stages read the
// falloff by the view angle.
TEST_F(MapWaterTest, ProgramModesAndTheirMappingConstants) {
  // Projection and view are loaded before the updates, because the stage transforms are worked out
  // from the stacks at that moment.
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 5000, 1.25f);
  GrTransLookAt(GR_STACK_VIEW, {0, -40, -25}, {0, 30, 0}, {0, 0, -1});
  struct Case {
    uint32_t caps;
    float p8;
    uint32_t mode, passes;
    bool programs;
  };
  for (const Case& c : {Case{kFullCaps, 0, 3, 1, true}, Case{kFullCaps, 0.5f, 4, 2, true},
                        Case{kFullCaps & ~MAP_WATER_CAP_PROGRAMS, 0.5f, 4, 1, false}}) {
    // Gives the three rows the distinct labels 13, 14 and 4, as two of them share mode 4.
    SCOPED_TRACE(c.mode + 10 * c.programs);
    MapWaterDestroy(water);
    water = MapWaterCreate();
    SetDevice(1280, 1024, c.caps, 0);
    MapWaterRecord r = WaterRecord(0, 0.25f, c.p8);
    r.params[1] = 4.0f, r.params[2] = 2.0f, r.params[3] = 5.0f;
    // A step above 0 is needed so that the bump stage has scrolled by the time its offset is
    // checked.
    Update(r, 0.5f);
    ASSERT_EQ(water->mode, c.mode);
    EXPECT_EQ(water->programs, c.programs);
    const CIGrMaterial* m = GrMaterialFromHandle(water->materials[0]);
    EXPECT_EQ(m->state->form, c.programs ? GR_FORM_PROGRAMS : GR_FORM_STAGES);
    EXPECT_EQ(m->state->passCounts.Count(), c.passes);
    // As Constant does, but over the ids of the mapping constants; null means the disc does not
    // carry the mapping.
    auto mapConstant = [&](uint32_t k) -> const float* {
      for (const GrModelConstant& mc : Disc()->parts[0].constantList)
        if (mc.id == water->mapIds[k]) return mc.value;
      return nullptr;
    };
    if (!c.programs) {
      EXPECT_FALSE(mapConstant(MAP_WATER_BUMP_MAP));
      // The reflection reads at the view-space position's screen place; the
      // falloff at the reflected eye vector through its own transform.
      const std::vector<CIGrTexture*> sampled = MaterialTextures(water->materials[0]);
      // Start values that differ from the expected ones, so the checks fail if no record samples
      // the texture.
      int32_t targetSet = 0, falloffSet = 0, falloffTransform = -1;
      for (const GrPassRecord& rec : m->state->records) {
        // Markers that close a pass and steps without a texture have nothing to look up.
        if (rec.alphaOp == GR_PASS_END || rec.texture < 0) continue;
        const CIGrTexture* t = sampled[size_t(rec.texture)];
        if (t == Tex(water->target)) targetSet = rec.coordSet;
        if (t == Tex(water->falloff)) falloffSet = rec.coordSet, falloffTransform = rec.transform;
      }
      EXPECT_EQ(targetSet, -1);
      EXPECT_EQ(falloffSet, -3);
      ASSERT_EQ(falloffTransform, int32_t(MAP_WATER_STAGE_FALLOFF));
      // u = parameter 7 x (1 - cos): 0 for a look straight down, all of it grazing.
      const GrMatrix& view = *GrTransGetTop(GR_STACK_VIEW);
      // World up in view space: up is -z, so it is the view matrix's third column negated. Looking
      // straight down, the reflected eye vector points this way, and the falloff must read 0.
      const Vec3 up{-view.m[0][2], -view.m[1][2], -view.m[2][2]};
      const GrMatrix& falloff = Disc()->texTransforms[MAP_WATER_STAGE_FALLOFF];
      EXPECT_NEAR(GrMatrixTransformPoint(falloff, up).x, 0.0f, 1e-6f);
      // At a right angle to up, since up.x x up.y - up.y x up.x is 0. It stands for a grazing
      // look, where the cosine is 0 and the coordinate is the whole of parameter 7, 0.25.
      const Vec3 across{up.y, -up.x, 0};
      const float length = std::hypot(across.x, across.y);
      EXPECT_NEAR(GrMatrixTransformPoint(falloff, {across.x / length, across.y / length, 0}).x, 0.25f, 1e-6f);
      continue;
    }
    // Textures are listed pass after pass in stage order, so mode 4 names the bump and the falloff
    // a second time for its glint pass.
    std::vector<CIGrTexture*> want = {Tex(water->bump), Tex(water->target), Tex(water->falloff), Tex(water->base)};
    if (c.mode == 4) want.insert(want.end(), {Tex(water->bump), Tex(water->radial), Tex(water->falloff)});
    EXPECT_EQ(MaterialTextures(water->materials[0]), want);
    // The pixel program comes first in each pair, because the state keeps it in programs and the
    // vertex program in secondPrograms.
    const uint32_t* streams[2][2] = {{g_mapWaterPixel, g_mapWaterVertex}, {g_mapWaterGlintPixel, g_mapWaterGlintVertex}};
    for (uint32_t j = 0; j < c.passes; ++j) {
      EXPECT_EQ(std::memcmp(m->state->programs[j]->bytes.Data(), streams[j][0], 8), 0) << j;
      ASSERT_TRUE(m->state->secondPrograms[j]);
      EXPECT_EQ(std::memcmp(m->state->secondPrograms[j]->bytes.Data(), streams[j][1], 8), 0) << j;
    }
    // The constants hold the stage transforms' scales and offsets.
    const Array<GrMatrix>& t = Disc()->texTransforms;
    const struct {
      uint32_t constant, stage;
    } maps[] = {{MAP_WATER_BUMP_MAP, MAP_WATER_STAGE_DETAIL}, {MAP_WATER_BASE_MAP, MAP_WATER_STAGE_BASE}};
    for (const auto& [constant, stage] : maps) {
      const float* v = mapConstant(constant);
      ASSERT_TRUE(v);
      const GrMatrix& s = t[stage];
      // A mapping constant is packed as scale u, scale v, offset u, offset v. Programs and stages
      // must read the same place, or the water would change its look with the device.
      EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}),
                (std::array<float, 4>{s.m[0][0], s.m[1][1], s.m[0][3], s.m[1][3]}));
    }
    EXPECT_NE(mapConstant(MAP_WATER_BUMP_MAP)[3], 0.0f);  // it scrolled
    const float* glint = mapConstant(MAP_WATER_GLINT_MAP);
    ASSERT_EQ(glint != nullptr, c.mode == 4);
    if (glint) {
      // The glint stage maps the screen's corners (-s, -s) and (s, s) to the glint map of 0 and 1.
      const Vec2 s = GrTransProjectionScale();
      const GrMatrix& g = t[MAP_WATER_STAGE_GLINT];
      for (const float corner : {-1.0f, 1.0f}) {
        const Vec3 q = GrMatrixTransformPoint(g, {corner * s.x * 10, corner * s.y * 10, 10});
        // Corner -1 is place 0 and corner 1 is place 1, so the first round tests the constant's
        // offset alone and the second the scale and offset together.
        const float place = (corner + 1) / 2;
        EXPECT_NEAR(q.x / q.z, glint[0] * place + glint[2], 1e-4f) << corner;
        EXPECT_NEAR(q.y / q.z, glint[1] * place + glint[3], 1e-4f) << corner;
      }
    }
  }
}

TEST_F(MapWaterTest, FrameClockPicksTheFrameMaterial) {
  MapWaterRecord r = WaterRecord();
  Update(r);
  ASSERT_EQ(water->mode, 1u);
  auto material = [&] { return Disc()->parts[0].material; };
  EXPECT_EQ(material(), GrMaterialFromHandle(water->materials[0]));
  struct Step {
    float dt;
    uint32_t frame;
  };
  // 10.666667 frames a second: 0.05 s is about half a frame.
  for (const Step& s : {Step{0.05f, 0}, Step{0.05f, 1}, Step{1.0f, 11}, Step{3.0f, 11}, Step{2.0f, 1}}) {
    Update(r, s.dt);
    EXPECT_EQ(water->frame, s.frame) << water->frameClock;
    EXPECT_LT(water->frameClock, 32.0f);
    // The frame changes by giving the disc another of the ready-made materials, with no rebuild.
    EXPECT_EQ(material(), GrMaterialFromHandle(water->materials[s.frame])) << s.frame;
  }
  // Without parameter 2 the clock stands still.
  r.params[1] = 0;
  const float clock = water->frameClock;
  Update(r, 0.5f);
  EXPECT_EQ(water->frameClock, clock);
}

TEST_F(MapWaterTest, FileSettersDropEverythingAndTheNextUpdateUsesTheNames) {
  Update(WaterRecord(1, 0, 0));
  ASSERT_EQ(water->mode, 2u);
  const std::u16string baseFile = WaterTextureFile("base"), bumpFile = WaterTextureFile("bump");
  MapWaterSetFileA(water, baseFile.c_str());
  // Setting a file name throws away what was built, since materials and disc depend on the
  // textures; the next update builds it all again.
  EXPECT_EQ(water->mode, MAP_WATER_NOT_SET_UP);
  EXPECT_FALSE(water->disc || water->base || water->bump || water->target || water->materials[0]);
  MapWaterSetFileB(water, bumpFile.c_str());
  Update(WaterRecord(1, 0, 0));
  ASSERT_EQ(water->mode, 2u);
  HGrTexture base = GrTextureLoad(baseFile.c_str(), 0), bump = GrTextureLoad(bumpFile.c_str(), 0);
  // Loading the same file again gives a texture with the same data object, so equal data shows
  // that the water loaded this very file.
  EXPECT_EQ(Tex(water->base)->data, Tex(base)->data);
  EXPECT_EQ(Tex(water->bump)->data, Tex(bump)->data);
  HandleClose(base);
  HandleClose(bump);
  // An empty name goes back to the built-in texture.
  MapWaterSetFileB(water, u"");
  Update(WaterRecord(1, 0, 0));
  PixelFormat format;
  uint32_t size[2];
  Texels(water->bump, 0, &format, size);
  // The loaded file was an ordinary colour image, so this signed two-channel format shows that the
  // built-in bump map is back.
  EXPECT_EQ(format, PIXEL_VU88);
}

TEST_F(MapWaterTest, ReflectionPassRendersIntoTheTarget) {
  Update(WaterRecord());
  ASSERT_TRUE(water->target);
  // Set by hand after the update, so that the clip plane below has a known height.
  water->level = 12.5f;
  HGrModel model = ReflectedDisc();
  // Drops what the update and the model recorded, so the list holds the pass alone.
  capture->Clear();
  MapWaterDrawReflection(water, 1, &model);
  std::vector<GrTypedRecord> records;
  for (const GrTypedRecord& rec : capture->Records())
    if (rec.type == GR_CMD_SET_RENDER_TARGET || rec.type == GR_CMD_CLEAR || rec.type == GR_CMD_SET_PLANES ||
        rec.type == GR_CMD_DRAW_BATCH)
      records.push_back(rec);
  std::vector<uint32_t> types;
  for (const GrTypedRecord& rec : records) types.push_back(rec.type);
  // The plane is set after the clear and taken off before the target is left, so later drawing is
  // not cut by it.
  const std::vector<uint32_t> want{GR_CMD_SET_RENDER_TARGET, GR_CMD_CLEAR, GR_CMD_SET_PLANES, GR_CMD_DRAW_BATCH,
                                   GR_CMD_SET_PLANES, GR_CMD_SET_RENDER_TARGET};
  ASSERT_EQ(types, want);
  EXPECT_EQ(records[0].fields, (std::vector<uint64_t>{Tex(water->target)->data->id, 1}));
  EXPECT_EQ(records[1].fields, (std::vector<uint64_t>{3, 0}));  // colour and depth, to 0
  ASSERT_EQ(records[2].fields.size(), 2u);
  // The second field is the number of planes: 1 before the draw and 0 after it.
  EXPECT_EQ(records[2].fields[1], 1u);
  ASSERT_EQ(records[2].tail.size(), 4u);
  float plane[4];
  std::memcpy(plane, records[2].tail.data(), sizeof plane);
  // Keeps points with 13.5 - z of at least 0. Up is -z, so that is what lies above the level 12.5
  // and one unit below it; the margin hides gaps along the shore.
  EXPECT_EQ((std::array<float, 4>{plane[0], plane[1], plane[2], plane[3]}), (std::array<float, 4>{0, 0, -1, 13.5f}));
  EXPECT_EQ(records[4].fields[1], 0u);
  // No target id means that drawing goes back to the back buffer.
  EXPECT_EQ(records[5].fields, (std::vector<uint64_t>{GR_ID_NONE, 1}));
  HandleClose(model);
}

// The target's part the water reads when it shows only within a screen
// rectangle: turned over (the screen's bottom reads the target's top), widened
// by the bump's furthest bend (0.04 of the target, 0.08 of the screen's -1..1)
// and put on whole texels; the whole target is no part.
TEST_F(MapWaterTest, ReflectionViewWidensTheScreenRectangleOntoWholeTexels) {
  Update(WaterRecord());
  ASSERT_TRUE(water->target);
  // Overwrites the size alone, so that the expected edges can be worked out in texels of 256 x
  // 128; the texture itself is not touched.
  water->targetWidth = 256, water->targetHeight = 128;
  struct Case {
    const char* name;
    float screen[4];
    bool part;
    float viewport[4];
  };
  // In the first row x from -0.5 to 0 widens to -0.58 and 0.08, or 53.76 and 138.24 texels, put on
  // 53 and 139. In y, -0.25 to 0 widens to -0.33 and 0.08 and turns over to 58.88 and 85.12, put
  // on 58 and 86. In the second row the widened edges pass the target's and stop at 1.
  const Case cases[] = {
      {"inside", {-0.5f, -0.25f, 0, 0}, true, {53 / 256.0f, 58 / 128.0f, 139 / 256.0f, 86 / 128.0f}},
      {"against the screen's right and lower edges", {0.95f, -1, 1, -0.9f}, true, {239 / 256.0f, 116 / 128.0f, 1, 1}},
      {"the whole screen", {-1, -1, 1, 1}, false, {}},
      {"widened onto the whole target", {-0.95f, -0.95f, 0.95f, 0.95f}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float viewport[4] = {};
    ASSERT_EQ(MapWaterReflectionView(water, c.screen, viewport), c.part);
    // When the answer is no part, the caller draws the whole target and the viewport values are
    // not used.
    if (!c.part) continue;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(viewport[k], c.viewport[k]) << k;
  }
  // A water without a target has no part to give either.
  water->targetWidth = 0;
  float viewport[4];
  const float screen[4] = {-0.5f, -0.5f, 0, 0};
  EXPECT_FALSE(MapWaterReflectionView(water, screen, viewport));
}

// With a viewport the pass sets it on the target before its clear (which
// then clears only that part) and gives the whole target back before leaving it.
TEST_F(MapWaterTest, ReflectionPassDrawsAndClearsOnlyItsViewport) {
  Update(WaterRecord());
  ASSERT_TRUE(water->target);
  HGrModel model = ReflectedDisc();
  // Recording starts after the set-up, so the order below is that of the pass alone.
  capture->Clear();
  const float viewport[4] = {0.25f, 0.5f, 0.75f, 0.625f};
  MapWaterDrawReflection(water, 1, &model, viewport);
  std::vector<std::string> got;
  // Turns the commands into words, so that a failure prints the order in readable form. Clip
  // planes and other commands are left out.
  for (const GrTypedRecord& rec : capture->Records()) {
    if (rec.type == GR_CMD_SET_VIEWPORT) {
      std::string v = "viewport";
      // The viewport's floats are stored as bits in wider integer fields, so they are narrowed to
      // 32 bits and read back as floats.
      for (int k = 0; k < 4; ++k) v += " " + std::to_string(std::bit_cast<float>(uint32_t(rec.fields[k])));
      got.push_back(v);
    } else if (rec.type == GR_CMD_SET_RENDER_TARGET) {
      got.push_back(rec.fields[0] == GR_ID_NONE ? "target none" : "target water");
    } else if (rec.type == GR_CMD_CLEAR) {
      got.push_back("clear");
    } else if (rec.type == GR_CMD_DRAW_BATCH) {
      got.push_back("draw");
    }
  }
  const std::vector<std::string> want{"target water",
                                      "viewport 0.250000 0.500000 0.750000 0.625000",
                                      "clear",
                                      "draw",
                                      "viewport 0.000000 0.000000 1.000000 1.000000",
                                      "target none"};
  EXPECT_EQ(got, want);
  HandleClose(model);
}

// ---- The chunk row -----------------------------------------------------------------------------

TEST_F(MapWaterTest, MapLoadMakesTheWaterAndForwardsItsLevel) {
  // Has to live as long as the loads below, which use the rows it stands in for.
  MapStandInRows standIns;
  const std::u16string name = u"maps/water.map";
  struct Case {
    const char* what;
    bool chunk;
    uint32_t names;
    bool loads, highRes;
  };
  // A map without the chunk still gets a water, with high resolution on as for an import without
  // data. A refused name list makes the whole map fail to load.
  for (const Case& c : {Case{"no chunk", false, 0, true, true}, Case{"flag off, 32 names", true, 32, true, false},
                        Case{"20 names", true, 20, false, false}}) {
    SCOPED_TRACE(c.what);
    ContentMapFile file = ContentMapClient(MapDataForm::Bloated, name);
    if (c.chunk)
      file.chunks.push_back(
          {CONTENT_MAP_WATER, MapDataForm::Bloated, ContentMapWaterPayload(0), ContentMapWaterNames(c.names)});
    const ContentBytes bytes = ContentMapFileBytes(file);
    MsProgress progress;
    MapState* map = MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, uint32_t(bytes.size()), bytes.data(), &progress);
    ASSERT_EQ(map != nullptr, c.loads);
    if (!map) continue;
    ASSERT_TRUE(map->water);
    EXPECT_EQ(map->water->highRes, c.highRes);
    EXPECT_EQ(map->water->frameNames.size(), c.names);
    // The level is asked of the current map and not of a given one, so the map is made current
    // first; with none current the answer is 0.
    MapSetCurrent(map);
    map->water->level = -3.5f;
    EXPECT_EQ(MapGetWaterLevel(), -3.5f);
    MapSetCurrent(nullptr);
    EXPECT_EQ(MapGetWaterLevel(), 0.0f);
  }
}

}  // namespace
