// Map overlays on an empty map whose ground slopes eastward, on the capture
// back end: shapes and their checks, the layers' values, when geometry is
// rebuilt (placement, camera, alpha), the texture mapping and the layers'
// animation, the handle's end and an overlay that outlives its map.
#include "Engine/Map/MapOverlayInternal.h"

#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/fixtures/MapFrameScope.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kMovtBogusKey = 0xBAD0BAD0u;  // no surface hashes to it: a rebuild replaces it
// Up is negative z here, so an eye at z -900 looks down on the ground and a height of -20 stands
// above one of -10.
const Vec3 kMovtUp = {0, 0, -1};

// Overlays made through Circle and Rectangle are recorded in handles and closed by TearDown, so a
// test that ends one early has to go through Close. Tests reach into the overlay's record with O
// to read or plant state that the public calls do not show.
class MapOverlaysTest : public ModelFixture {
 protected:
  // The order matters: the device is current and the frame scope open before the map is made, the
  // heights are final before the ranges are computed from them, and the map is current before
  // Update gives it a camera.
  void SetUp() override {
    ModelFixture::SetUp();
    // A fatal assert throws from here on, which lets EXPECT_XQ_ASSERT catch it and the test go on
    // with the next check.
    XqInstallThrowingAssertHook();
    GrDeviceSetCurrent(device_);
    scope_.emplace();
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
    ASSERT_TRUE(map && map->terrain);
    TrnTerrain* t = map->terrain;
    uint32_t rect[4];
    TrnGetCellRect(rect, t);
    // Vertex column i stands at height -2 i: the ground rises eastward.
    for (uint32_t y = 0; y < rect[3]; ++y)
      for (uint32_t x = 0; x < rect[2]; ++x) *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = -2.0f * x;
    // The loop wrote the heights straight into their tiles, so the ranges derived from them are
    // stale until they are computed again.
    TrnMapUpdateAllRanges(&t->map);
    MapSetCurrent(map);
    texture = GrTextureCreateTarget({16, 16}, 1);
    ASSERT_TRUE(texture);
    // The terrain's window over the middle of the map.
    Update({0, -600, -900});
  }
  // Handles go first, while their map still exists: an overlay still held when the map goes is
  // detached and logged. The scope closes before the base fixture takes down what it was opened
  // on.
  void TearDown() override {
    for (HMapOverlay h : handles) HandleClose(h);
    handles.clear();
    MapSetCurrent(nullptr);
    HandleCloseSafe(texture);
    scope_.reset();
    ModelFixture::TearDown();
  }

  // The camera looks at the origin from the eye. The direction MapUpdate hands back is not needed
  // by these tests.
  void Update(const Vec3& eye, const Vec3& up = kMovtUp) {
    Vec3 dir{};
    MapUpdate(eye, {0, 0, 0}, 0, up, &dir);
  }
  // Every layer gets the same texture. With flags given there must be one entry per layer, while
  // null leaves them to the overlay's defaults. Handles are kept in order of creation, which the
  // tests that pick handles[0] or handles[1] rely on.
  HMapOverlay Circle(float radius, uint32_t layers = 1, const uint32_t* flags = nullptr) {
    std::vector<const HandleRec*> t(layers, texture);
    HMapOverlay h = MapOverlayCreate(layers, t.data(), radius, flags);
    handles.push_back(h);
    return h;
  }
  // The rect is left, bottom, right, top, and the overlay has a single layer without flags.
  HMapOverlay Rectangle(const float rect[4]) {
    const HandleRec* t = texture;
    HMapOverlay h = MapOverlayCreateAt(rect, 1, &t, nullptr);
    handles.push_back(h);
    return h;
  }
  // The handle is forgotten before it is closed, otherwise TearDown would close it a second time.
  void Close(HMapOverlay h) {
    std::erase(handles, h);
    HandleClose(h);
  }
  static MapOverlay* O(HMapOverlay h) { return MapOverlayFromHandle(h); }
  // One draw of the overlays; answers what it appended.
  std::vector<HandleRec*> Draw(float seconds = 0) {
    Array<HandleRec*> list;
    MapOverlayListDraw(map->overlays, map, seconds, &list);
    return std::vector<HandleRec*>(list.begin(), list.end());
  }
  // Whether the next draw rebuilds the overlay: a rebuild replaces the key.
  bool Rebuilds(HMapOverlay h) {
    // The answer costs a real draw of zero seconds, which also settles a rebuild that was owed:
    // asking twice after one change gives true, then false. Without a rebuild the planted key
    // stays in the overlay.
    O(h)->key = kMovtBogusKey;
    Draw();
    return O(h)->key != kMovtBogusKey;
  }
  // This counts the references on the texture object behind the handle, whoever holds them, and
  // not the handles of one owner.
  static int32_t TextureRefs(HandleRec* t) { return HandleGetObject(t, HandleKey("grtx"))->RefCount(); }

  MsProgress progress;
  // The current-map slot owns the map: MapSetCurrent(nullptr) ends it, and this pointer must not
  // be used afterwards.
  MapState* map = nullptr;
  HGrTexture texture = nullptr;
  std::vector<HMapOverlay> handles;

 private:
  // Optional, because the scope must open after the base SetUp and close before the base TearDown,
  // which a plain member could not do.
  std::optional<MapFrameScope> scope_;
};

TEST_F(MapOverlaysTest, ShapesAreWidenedToAtLeastOneUnit) {
  struct Case {
    const char* what;
    float radius;          // a circle when the rect is empty
    float rect[4];
    float expected[4];     // left, bottom, right, top
    float expectedRadius;
    // A circle has 0.5 / radius both ways. A rectangle has 1 / width and -1 / height, negative
    // because its v runs from top to bottom.
    Vec2 texScale;
  };
  // Widening moves the right or top edge and leaves the left and bottom where they are. The rect
  // 10, 10, 10.5, 30 is 0.5 wide, so its right edge goes to 11. Its radius is then half the
  // diagonal of 1 by 20, sqrt(1 + 400) / 2, and its scale 1 / 1 and -1 / 20.
  const Case cases[] = {
      {"radius 0.5 becomes 1", 0.5f, {}, {-1, -1, 1, 1}, 1, {0.5f, 0.5f}},
      {"radius 40", 40, {}, {-40, -40, 40, 40}, 40, {0.5f / 40, 0.5f / 40}},
      {"a narrow rectangle is widened", 0, {10, 10, 10.5f, 30}, {10, 10, 11, 30}, std::sqrt(401.0f) / 2,
       {1, -1.0f / 20}},
      {"a flat rectangle is heightened", 0, {-5, 2, 25, 2.25f}, {-5, 2, 25, 3}, std::sqrt(901.0f) / 2,
       {1.0f / 30, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty rect is all zeros, so the right edge tells the two shapes apart, and no rectangle
    // in the table may have its right edge at 0.
    const bool circle = c.rect[2] == 0;
    MapOverlay* o = O(circle ? Circle(c.radius) : Rectangle(c.rect));
    EXPECT_EQ(bool(o->flags & MAP_OVERLAY_CIRCLE), circle);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(o->rect[i], c.expected[i]) << i;
    EXPECT_FLOAT_EQ(o->radius, c.expectedRadius);
    EXPECT_FLOAT_EQ(o->texScale.x, c.texScale.x);
    EXPECT_FLOAT_EQ(o->texScale.y, c.texScale.y);
    EXPECT_EQ(o->inverseFactor, 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o->colour[i], 255);
  }
  // Shape changes take the same rules.
  HMapOverlay h = handles[0];
  const float flat[4] = {0, 0, 8, 0.5f};
  // The top goes from 0.5 to 1 and the overlay stops being a circle. Setting a radius afterwards
  // makes it one again, with 0 raised to 1.
  MapOverlaySetBounds(h, flat);
  EXPECT_FALSE(O(h)->flags & MAP_OVERLAY_CIRCLE);
  EXPECT_EQ(O(h)->rect[3], 1.0f);
  MapOverlaySetRadius(h, 0);
  EXPECT_TRUE(O(h)->flags & MAP_OVERLAY_CIRCLE);
  EXPECT_EQ(O(h)->radius, 1.0f);
}

TEST_F(MapOverlaysTest, MisuseIsFatal) {
  HMapOverlay h = Circle(10, 2);
  // The first rect has its right edge equal to its left, the second its top below its bottom. Only
  // a rect with some positive size is widened; one with none is refused.
  const float inverted[4] = {10, 0, 10, 5}, upsideDown[4] = {0, 5, 10, 4};
  const HandleRec* t = texture;
  // The overlay has two layers, so layer 2 is the first one out of range. A layer's values end at
  // index 6.
  const MapOverlayValue badLayer = {2, 0, 0.5f}, badIndex = {0, 7, 0.5f};
  EXPECT_XQ_ASSERT(MapOverlayCreateAt(inverted, 1, &t, nullptr), "right or top");
  EXPECT_XQ_ASSERT(MapOverlayCreateAt(upsideDown, 1, &t, nullptr), "right or top");
  EXPECT_XQ_ASSERT(MapOverlaySetBounds(h, inverted), "right or top");
  EXPECT_XQ_ASSERT(MapOverlaySetFactor(h, 1.5f), "above 1");
  EXPECT_XQ_ASSERT(MapOverlaySetTexture(h, 2, texture), "layer index");
  EXPECT_XQ_ASSERT(MapOverlayGetLayerTexture(h, 2), "layer index");
  EXPECT_XQ_ASSERT(MapOverlaySetValues(h, 1, &badLayer), "layer index");
  EXPECT_XQ_ASSERT(MapOverlaySetValues(h, 1, &badIndex), "value index");
  // A handle to another kind of object is refused instead of being read as an overlay.
  EXPECT_XQ_ASSERT(MapOverlayFromHandle(texture), "");
}

TEST_F(MapOverlaysTest, TheMaterialHasAStagePerLayerWithItsCodes) {
  struct Case {
    const char* what;
    std::vector<uint32_t> flags;
    std::vector<uint32_t> codes, stageFlags;  // as the renderer is given them
  };
  // The extra stage changes only a layer's code, from 7 to 15, and the other blend only its stage
  // flags, from 2432 to 2458. Rotation changes neither, since it works through the texture
  // transform.
  const Case cases[] = {
      {"one plain layer", {0}, {7}, {2432}},
      {"the extra stage and the other blend", {MAP_OVERLAY_EXTRA_STAGE | MAP_OVERLAY_ALT_BLEND}, {15}, {2458}},
      {"layers in order", {MAP_OVERLAY_ALT_BLEND, MAP_OVERLAY_ROTATION, MAP_OVERLAY_EXTRA_STAGE}, {7, 7, 15},
       {2458, 2432, 2432}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t n = uint32_t(c.flags.size());
    MapOverlay* o = O(Circle(10, n, c.flags.data()));
    const std::vector<HandleRec*> textures(n, texture);
    // Each layer uses the texture transform of its own index, which lets one layer turn or pulse
    // in scale without moving the others.
    std::vector<int32_t> sets(n, -1), transforms(n);
    for (uint32_t i = 0; i < n; ++i) transforms[i] = int32_t(i);
    // Equal materials are one object.
    HGrMaterial expected = GrMaterialCreate(n, textures.data(), c.codes.data(), c.stageFlags.data(), sets.data(),
                                            transforms.data(), 64, 4);
    // The two handles may differ, so the objects behind them are compared. A single different
    // code, flag or transform, or another order of layers, would give a different material.
    EXPECT_EQ(HandleGetObject(o->material, HandleKey("grmt")), HandleGetObject(expected, HandleKey("grmt")));
    HandleClose(expected);
  }
}

TEST_F(MapOverlaysTest, ValuesCheck) {
  using V = MapOverlayValue;
  struct Case {
    const char* what;
    uint32_t flags[2];
    std::vector<V> values;
    bool ok;
  };
  // Value indices 0 to 2 are the alpha pulse's amount, phase and frequency, and 3 to 5 the same
  // for the scale pulse. An amount must lie above 0 and up to 1, and a frequency must not be
  // negative. Layers that both pulse alpha must agree, because the pulse is written to the model's
  // one colour. Values of a pulse the layer lacks are not checked.
  const uint32_t pulse = MAP_OVERLAY_ALPHA_PULSE, scale = MAP_OVERLAY_SCALE_PULSE;
  const Case cases[] = {
      {"the defaults pass", {pulse | scale, pulse}, {}, true},
      {"two alpha pulses alike", {pulse, pulse}, {{0, 2, 3}, {1, 2, 3}, {0, 0, 1}, {1, 0, 1}}, true},
      {"two alpha pulses of different frequencies", {pulse, pulse}, {{1, 2, 0.25f}}, false},
      {"two alpha pulses of different phases", {pulse, pulse}, {{0, 1, 0.25f}}, false},
      {"an alpha amount of 0", {pulse, 0}, {{0, 0, 0}}, false},
      {"an alpha amount above 1", {pulse, 0}, {{0, 0, 1.01f}}, false},
      {"a negative alpha frequency", {pulse, 0}, {{0, 2, -1}}, false},
      {"an alpha amount that is no number", {pulse, 0}, {{0, 0, NAN}}, false},
      {"alpha values without the pulse are free", {0, scale}, {{0, 0, 7}, {0, 2, -7}}, true},
      {"a scale amount of 1", {scale, 0}, {{0, 3, 1}}, true},
      {"a scale amount of 0", {scale, 0}, {{0, 3, 0}}, false},
      {"a negative scale frequency", {0, scale}, {{1, 5, -0.5f}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapOverlay* o = O(Circle(10, 2, c.flags));
    // The values are written past the setter, which would assert on a failing set before the
    // check's own answer could be seen.
    for (const V& v : c.values) o->layers[v.layer].values[v.index] = v.value;
    EXPECT_EQ(MapOverlayCheckValues(o), c.ok);
  }
  // Through the setter a failing set is fatal, a passing one lands.
  HMapOverlay h = handles[1];
  // Both layers of this overlay pulse alpha. The good set gives both frequency 3 in one call; the
  // bad one changes layer 1 alone to 4 and breaks the agreement.
  const V good[2] = {{0, 2, 3}, {1, 2, 3}}, bad = {1, 2, 4};
  MapOverlaySetValues(h, 2, good);
  EXPECT_EQ(O(h)->layers[1].values[2], 3.0f);
  EXPECT_XQ_ASSERT(MapOverlaySetValues(h, 1, &bad), "fail the check");
}

TEST_F(MapOverlaysTest, GeometryIsRebuiltOnlyWhenThePlacementOrShapeChanges) {
  HMapOverlay h = Circle(150);
  const PathPosition at = {300, 200, 0, nullptr};
  MapOverlaySet(h, at, {1, 0});
  std::vector<HandleRec*> drawn = Draw();
  MapOverlay* o = O(h);
  ASSERT_TRUE(o->model && o->geoset);
  EXPECT_EQ(drawn, std::vector<HandleRec*>{o->model});
  // The first draw built the geometry and cleared the request, so the steps below start with
  // nothing owed.
  EXPECT_FALSE(o->flags & MAP_OVERLAY_REBUILD);
  // The model lies half a unit above the gathered surface.
  const GrMatrix* placed = GrModelGetTransform(GrModelFromHandle(o->model), 0);
  EXPECT_EQ(placed->m[0][3], 0.0f);
  EXPECT_EQ(placed->m[1][3], 0.0f);
  EXPECT_EQ(placed->m[2][3], -0.5f);

  struct Step {
    const char* what;
    void (*change)(HMapOverlay h);
    bool rebuilds;
  };
  // The steps run on one overlay, each from the state the last one left: the turn keeps x at 310,
  // so only the direction differs. The trapezoid is a made-up address that serves for comparison
  // alone. The alpha of 128 is not 0 because a clear overlay is skipped by the draw, which would
  // hide a rebuild. Setting a texture counts as a change even when it is the same one.
  const Step steps[] = {
      {"nothing", [](HMapOverlay) {}, false},
      {"the same placement", [](HMapOverlay h) { MapOverlaySet(h, {300, 200, 0, nullptr}, {1, 0}); }, false},
      {"another trapezoid only",
       [](HMapOverlay h) { MapOverlaySet(h, {300, 200, 0, reinterpret_cast<PathTrapezoid*>(uintptr_t(64))}, {1, 0}); },
       false},
      {"moved", [](HMapOverlay h) { MapOverlaySet(h, {310, 200, 0, nullptr}, {1, 0}); }, true},
      {"turned", [](HMapOverlay h) { MapOverlaySet(h, {310, 200, 0, nullptr}, {0, 1}); }, true},
      {"the colour", [](HMapOverlay h) { MapOverlaySetAlpha(h, 128); }, false},
      {"the radius", [](HMapOverlay h) { MapOverlaySetRadius(h, 90); }, true},
      {"the factor", [](HMapOverlay h) { MapOverlaySetFactor(h, 0.5f); }, true},
      {"the texture", [](HMapOverlay h) { MapOverlaySetTexture(h, 0, MapOverlayFromHandle(h)->layers[0].texture); },
       true},
      {"hidden and shown", [](HMapOverlay h) { MapOverlayHide(h), MapOverlayShow(h); }, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(h);
    EXPECT_EQ(Rebuilds(h), s.rebuilds);
    // The draw inside the first call used up the request, so a second one must find nothing to do.
    EXPECT_FALSE(Rebuilds(h));  // once only
  }
}

TEST_F(MapOverlaysTest, AClearOrHiddenOverlayIsNeitherRebuiltNorDrawnAndItsRebuildWaits) {
  HMapOverlay h = Circle(100);
  MapOverlaySet(h, {0, 0, 0, nullptr}, {1, 0});
  Draw();
  ASSERT_TRUE(O(h)->model);
  struct Case {
    const char* what;
    void (*off)(HMapOverlay h);
    void (*on)(HMapOverlay h);
  };
  const Case cases[] = {
      {"alpha 0", [](HMapOverlay h) { MapOverlaySetAlpha(h, 0); }, [](HMapOverlay h) { MapOverlaySetAlpha(h, 9); }},
      {"colour with alpha 0", [](HMapOverlay h) {
         const uint8_t c[4] = {1, 2, 3, 0};
         MapOverlaySetColor(h, c);
       },
       [](HMapOverlay h) { MapOverlaySetAlpha(h, 255); }},
      {"hidden", MapOverlayHide, MapOverlayShow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.off(h);
    // The move comes while the overlay is off, so the draw has to leave the request standing for
    // the moment it is shown again.
    MapOverlaySet(h, {50, 0, 0, nullptr}, {1, 0});  // owes a rebuild
    O(h)->key = kMovtBogusKey;
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(O(h)->key, kMovtBogusKey);
    EXPECT_TRUE(O(h)->flags & MAP_OVERLAY_REBUILD);
    c.on(h);
    EXPECT_EQ(Draw().size(), 1u);
    EXPECT_NE(O(h)->key, kMovtBogusKey);
    // Back to the origin and drawn, so that the move to 50 is a real change again in the next
    // case.
    MapOverlaySet(h, {0, 0, 0, nullptr}, {1, 0});
    Draw();
  }
}

TEST_F(MapOverlaysTest, ACameraChangeRebuildsEveryOverlayOnce) {
  HMapOverlay a = Circle(100), b = Circle(60);
  MapOverlaySet(a, {0, 0, 0, nullptr}, {1, 0});
  MapOverlaySet(b, {200, 0, 0, nullptr}, {1, 0});
  Array<HandleRec*> list;
  // One game frame through MapUpdate and MapDraw; the answer tells for each overlay whether that
  // frame rebuilt it.
  auto frame = [&](const Vec3& up) {
    Update({0, -600, -900}, up);
    O(a)->key = O(b)->key = kMovtBogusKey;
    list.SetCount(0);
    MapDraw(&list, nullptr, 0.016f, nullptr, nullptr);
    return std::vector<bool>{O(a)->key != kMovtBogusKey, O(b)->key != kMovtBogusKey};
  };
  // The first frame takes the rebuilds owed by the fresh placements, so the next one shows what an
  // unchanged camera does.
  frame(kMovtUp);
  EXPECT_EQ(frame(kMovtUp), (std::vector<bool>{false, false}));
  EXPECT_EQ(frame({0, 1, 0}), (std::vector<bool>{true, true}));  // only the up vector changed
  EXPECT_EQ(frame({0, 1, 0}), (std::vector<bool>{false, false}));
  // A whole frame from another camera draws no overlays, and the game's camera afterwards rebuilds them.
  MapRender({500, 500, -900}, {0, 0, 0}, kMovtUp, nullptr);
  // The key is planted after the other camera's frame, so only the MapDraw that follows can
  // replace it.
  O(a)->key = kMovtBogusKey;
  list.SetCount(0);
  MapDraw(&list, nullptr, 0, nullptr, nullptr);
  EXPECT_NE(O(a)->key, kMovtBogusKey);
}

// Texture coordinates come from view-space positions through the layer's transform.
Vec2 MovtTexAt(const MapOverlay* o, uint32_t layer, const Vec3& world) {
  // The view on the stack must be the one the layer's transform was computed under, so a test may
  // not change it between the draw and this lookup.
  const Vec3 view = GrMatrixTransformPoint(*GrTransGetTop(GR_STACK_VIEW), world);
  const Vec3 uv = GrMatrixTransformPoint(GrModelFromHandle(o->model)->texTransforms[layer], view);
  return {uv.x, uv.y};
}

TEST_F(MapOverlaysTest, TheTextureCoversTheTurnedRectangleOnceAtFactorOne) {
  // A slanted view stays on the stack for the whole test. The layer transforms must undo it, which
  // an identity view would not show.
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {100, -500, -800}, {0, 0, 0}, kMovtUp);
  struct Case {
    const char* what;
    float rect[4];  // empty: a circle of radius 25
    float angle;
    float factor;
  };
  // With the angle at pi / 2 the direction is (0, 1) and the local axes fall on the world's x and
  // y. At angle 0 the local x axis runs along world y instead.
  const Case cases[] = {
      {"a circle", {}, 0, 1},
      {"a centred rectangle, not turned", {-30, -10, 30, 10}, std::numbers::pi_v<float> / 2, 1},
      {"a centred rectangle, turned", {-30, -10, 30, 10}, 0.6f, 1},
      {"an off-centre rectangle, turned", {5, -20, 45, 0}, -2.2f, 1},
      {"a circle at factor 0.5", {}, 1, 0.5f},
  };
  const PathPosition at = {120, -80, 0, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool circle = c.rect[2] == 0;
    HMapOverlay h = circle ? Circle(25) : Rectangle(c.rect);
    const float cs = std::cos(c.angle), sn = std::sin(c.angle);
    MapOverlaySet(h, at, {cs, sn});
    if (c.factor != 1) MapOverlaySetFactor(h, c.factor);
    Draw();
    MapOverlay* o = O(h);
    ASSERT_TRUE(o->model);
    const float* r = o->rect;
    // Corners in the order (left, bottom), (left, top), (right, top), (right, bottom).
    const Vec2 local[4] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}};
    // The factor shrinks the texture about its centre: at 0.5 the coordinates spread twice as far,
    // so the edges at 0 and 1 move to -0.5 and 1.5.
    const float k = 1 / c.factor;
    for (int i = 0; i < 4; ++i) {
      // Left to right across u; a rectangle runs v from top to bottom, a circle from bottom to top.
      const float w = r[2] - r[0], ht = r[3] - r[1];
      // For the rectangle 5, -20, 45, 0 the left bottom corner gives u = 0 / 40 = 0 and v = (0 +
      // 20) / 20 = 1.
      const Vec2 want = {(local[i].x - r[0]) / w, circle ? (local[i].y - r[1]) / ht : (r[3] - local[i].y) / ht};
      // All corners take the same height although the ground slopes: the texture is laid on from
      // straight above, so z has no say in the coordinates.
      const Vec3 world = {at.x + sn * local[i].x - cs * local[i].y, at.y + cs * local[i].x + sn * local[i].y, -40};
      const Vec2 uv = MovtTexAt(o, 0, world);
      EXPECT_NEAR(uv.x, 0.5f + (want.x - 0.5f) * k, 2e-3f) << i;
      EXPECT_NEAR(uv.y, 0.5f + (want.y - 0.5f) * k, 2e-3f) << i;
    }
    Close(h);
  }
  GrTransPop(GR_STACK_VIEW, 1);
}

TEST_F(MapOverlaysTest, PulsesAndRotationFollowTheTime) {
  const uint32_t flags[3] = {MAP_OVERLAY_ALPHA_PULSE, MAP_OVERLAY_SCALE_PULSE, MAP_OVERLAY_ROTATION};
  HMapOverlay h = Circle(20, 3, flags);
  const MapOverlayValue values[] = {{0, 0, 0.5f}, {0, 1, 0.25f}, {0, 2, 1},   // alpha: amount, phase, frequency
                                    {1, 3, 0.5f}, {1, 4, 0}, {1, 5, 1},       // scale
                                    {2, 6, 2}};                               // two radians a second
  MapOverlaySetValues(h, 7, values);
  const uint8_t colour[4] = {10, 20, 30, 200};
  MapOverlaySetColor(h, colour);
  const PathPosition at = {0, 0, 0, nullptr};
  MapOverlaySet(h, at, {0, 1});  // turned by a quarter: the plain frame
  // The draw makes the model, whose colour and texture transforms the layer updates below write
  // to.
  Draw();
  MapOverlay* o = O(h);
  ASSERT_TRUE(o->model);
  struct Case {
    double t;
    uint8_t alpha;  // 200 x (1 - (cos(2π (0.25 + t)) + 1) x 0.25)
    float scale;    // 2 / (2 - (cos(2π t) + 1) x 0.5)
  };
  // At t 0.75 the alpha's cosine is at its peak of 1, so the alpha is 200 x (1 - 2 x 0.25) = 100,
  // its lowest. At t 0 the scale is 2 / (2 - 1) = 2, its highest. The last row lies past a whole
  // period; its scale of 0 means that the value is computed below.
  const Case cases[] = {{0, 150, 2}, {0.25, 200, 4.0f / 3}, {0.5, 150, 1}, {0.75, 100, 4.0f / 3}, {1.1, 179, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // The layers are updated directly with an absolute time, so the cases do not depend on the
    // time the list has summed up.
    for (uint32_t i = 0; i < 3; ++i) MapOverlayUpdateLayer(o, i, c.t);
    // The colour is packed with alpha in the top byte, then red, green and blue: 10, 20, 30 is
    // 0x0A141E.
    EXPECT_EQ(GrModelFromHandle(o->model)->parts[0].color, 0x000A141Eu | uint32_t(c.alpha) << 24);
    // 10 units east of the centre, at 1 / 40 of the texture per unit.
    const float scale = c.scale != 0 ? c.scale : float(2 / (2 - (std::cos(2 * std::numbers::pi * c.t) + 1) * 0.5));
    // The radius of 20 makes the texture 40 units wide. At t 0 the scale is 2, so u is 0.5 + 2 x
    // 10 / 40 = 1; a larger scale shows a smaller picture.
    Vec2 uv = MovtTexAt(o, 1, {10, 0, 0});
    EXPECT_NEAR(uv.x, 0.5f + scale * 10 / 40, 1e-4f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-4f);
    // The turning layer: the point seen in a frame turned by 2t.
    const float a = float(2 * c.t);
    uv = MovtTexAt(o, 2, {10, 0, 0});
    // The turning angle takes the place of the overlay's own direction. At t 0 the frame is that
    // of direction (1, 0), not of the (0, 1) set above, so the point lies at u 0.5, v 0.25.
    EXPECT_NEAR(uv.x, 0.5f + std::sin(a) * 10 / 40, 1e-4f);
    EXPECT_NEAR(uv.y, 0.5f - std::cos(a) * 10 / 40, 1e-4f);
  }
  // The stored colour is the one set: the pulse touches only the model.
  EXPECT_EQ(o->colour[3], 200);
}

TEST_F(MapOverlaysTest, TheListsTimeRunsWhileItHoldsOverlays) {
  Draw(5);  // no list yet
  HMapOverlay h = Circle(10);
  MapOverlaySet(h, {0, 0, 0, nullptr}, {1, 0});
  Draw(0.5f);
  Draw(0.25f);
  // Only the 0.5 and 0.25 drawn with an overlay in the list count; the 5 seconds before it are not
  // caught up.
  EXPECT_DOUBLE_EQ(map->overlays->time, 0.75);
  Close(h);
  Draw(0.25f);
  // The draw that finds the list empty puts its time back to 0 instead of adding its 0.25.
  EXPECT_EQ(map->overlays->time, 0.0);
}

TEST_F(MapOverlaysTest, ClosingTheHandleDestroysTheOverlayAndItLeavesTheList) {
  HMapOverlay keep = Circle(10);  // keeps the shared material alive
  // Counted with one overlay and its material already there, so each further overlay adds just its
  // layer's reference.
  const int32_t refs = TextureRefs(texture);
  HMapOverlay a = Circle(10), b = Circle(10), c = Circle(10);
  EXPECT_EQ(TextureRefs(texture), refs + 3);  // each layer holds its texture
  MapOverlay *ok = O(keep), *oa = O(a), *ob = O(b);
  // A second handle to the same overlay: it must stay in the list until both are closed.
  HandleRec* second = HandleDuplicate(a);
  Close(a);
  EXPECT_EQ(ok->next, oa);  // still held
  HandleClose(second);
  // New overlays join at the end, so the list was keep, a, b, c, and taking a out joins keep to b.
  // The pointer to a is dead from here on.
  EXPECT_EQ(ok->next, ob);
  EXPECT_EQ(ob->prev, ok);
  Close(c);
  EXPECT_EQ(map->overlays->last, ob);
  EXPECT_EQ(ob->next, nullptr);
  EXPECT_EQ(TextureRefs(texture), refs + 1);
  // The getter hands out a handle of its own, which the caller has to close.
  HandleRec* got = MapOverlayGetLayerTexture(b, 0);
  EXPECT_EQ(HandleGetObject(got, HandleKey("grtx")), HandleGetObject(texture, HandleKey("grtx")));
  HandleClose(got);
  Close(b);
  Close(keep);
  EXPECT_EQ(map->overlays->first, nullptr);
  EXPECT_EQ(map->overlays->last, nullptr);
}

TEST_F(MapOverlaysTest, AnOverlayOutlivingItsMapIsDetachedAndDrawsNothing) {
  HMapOverlay held = Circle(50), closed = Circle(50);
  MapOverlaySet(held, {0, 0, 0, nullptr}, {1, 0});
  Draw();
  ASSERT_TRUE(O(held)->model);
  // An overlay closed before the map goes must not be counted in the log line, which names one.
  Close(closed);
  {
    LogLines log;
    MapSetCurrent(nullptr);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Has("1 overlays still held"));
  }
  MapOverlay* o = O(held);
  EXPECT_EQ(o->list, nullptr);
  EXPECT_EQ(o->model, nullptr);
  EXPECT_EQ(o->geoset, nullptr);
  // Still usable, and never rebuilt.
  MapOverlaySet(held, {20, 0, 0, nullptr}, {0, 1});
  MapOverlaySetAlpha(held, 40);
  MapOverlaySetTexture(held, 0, texture);
  // The old map is gone, so the pointer is replaced before Draw uses it. The new map does not
  // adopt the detached overlay, even though its placement and texture were set meanwhile.
  map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
  MapSetCurrent(map);
  Update({0, -600, -900});
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(o->model, nullptr);
  // Made without a map, an overlay starts detached too.
  MapSetCurrent(nullptr);
  HMapOverlay orphan = Circle(5);
  EXPECT_EQ(O(orphan)->list, nullptr);
  // The map went with the MapSetCurrent above, so no pointer to it is kept. TearDown then closes
  // two overlays that have no list to leave.
  map = nullptr;
}

}  // namespace
