// The props' per-frame update against a plain loop over every prop, on the
// same props and visibility bits; and sight queries through the sight
// data's tree against a test of every object.
#include "Engine/Map/MapFileApi.h"
#include "Engine/Props/PrInternal.h"
#include "Engine/Props/StInternal.h"
#include "support/BenchCompare.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentSight.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

// ---- props/update/20k ------------------------------------------------------------------

constexpr int kProps = 20000;
constexpr float kBlock = 3072;
constexpr int kBlocks = 24;
constexpr float kMap = kBlocks * kBlock;
// Half a block, so a block is two cells wide; the factor 2 on bx and by below relies on this. The
// map is 48 cells a side.
constexpr float kCell = 1536;
constexpr int kFrames = 256;
constexpr int kGridCells = 50;  // the level-3 window: 25 blocks of 2 cells
constexpr float kRange = 1e9f;  // the draw distance decides
const MapRect kRect{0, 0, kMap, kMap};

// Both sides read one Scene, so they meet the same props, route and bits. The constructor finishes
// the whole route before it marks any cells, since a frame's view direction needs the next frame's
// position.
struct Scene {
  PrPropSet* set = nullptr;
  std::vector<Vec3> route;
  // Per frame, main and reflection words (two a row).
  std::vector<std::array<std::vector<uint32_t>, 2>> grids;
  Scene() {
    std::mt19937 rng(179);
    std::uniform_real_distribution<float> pos(10, kMap - 10), radius(20, 600);
    std::uniform_int_distribution<int> name(0, 2);
    ContentProps props;
    for (int i = 0; i < kProps; ++i) {
      ContentProp p;
      p.nameIndex = uint16_t(name(rng));
      p.position = {pos(rng), pos(rng), 0};
      p.radius = radius(rng);
      p.flags = i % 500 == 0 ? 0x02 : 0;
      props.props.push_back(p);
    }
    const std::u16string names = ContentPropsNameList({u"a.mdl", u"b.mdl", u"c.mdl"});
    const ContentBytes bytes = ContentPropsBloated(props);
    set = PrImport(kRect, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
    // A seeded flight across the map.
    std::uniform_real_distribution<float> step(-200, 200);
    Vec3 at{kMap / 2, kMap / 2, -800};
    for (int f = 0; f < kFrames; ++f) {
      // The added 60 and 40 give the random steps a drift, so x changes by -140 to 260 a frame.
      // The clamp keeps the camera inside the map, which keeps the block and cell numbers cast
      // from its position at zero or above.
      at.x = std::clamp(at.x + step(rng) + 60, 100.0f, kMap - 100);
      at.y = std::clamp(at.y + step(rng) + 40, 100.0f, kMap - 100);
      route.push_back(at);
    }
    // Per frame the cells of a 90-degree view along the flight, four in
    // five of them seen (the rest hidden behind terrain), one in four of
    // those also reflected, and the cells next to the camera.
    std::uniform_int_distribution<int> roll(0, 19);
    for (int f = 0; f < kFrames; ++f) {
      const Vec3& c = route[f];
      // The view direction is the step to the next position; the last frame wraps round and looks
      // towards the first. If the two positions are equal, dl is 0 and only the near cells get
      // bits.
      const Vec3& n = route[(f + 1) % kFrames];
      const float dx = n.x - c.x, dy = n.y - c.y, dl = std::hypot(dx, dy);
      const int bx = int(c.x / kBlock), by = int((kMap - c.y) / kBlock);
      std::array<std::vector<uint32_t>, 2> grid{std::vector<uint32_t>(kGridCells * 2, 0),
                                                std::vector<uint32_t>(kGridCells * 2, 0)};
      for (int r = 0; r < kGridCells; ++r) {
        for (int col = 0; col < kGridCells; ++col) {
          // Centre of window cell (r, col). Index 24 is the first cell of the camera's block, and
          // rows count down from the map's top y: with bx = 12, col 24 is map cell 24 and x is 24
          // * 1536 + 768 = 37632.
          const float x = (col - 24 + 2 * bx) * kCell + kCell / 2, y = kMap - ((r - 24 + 2 * by) * kCell + kCell / 2);
          const float ex = x - c.x, ey = y - c.y, el = std::hypot(ex, ey);
          const bool near = el < 2 * kCell;
          // The dot product is compared with cos 45 degrees times both lengths, which allows 45
          // degrees to either side without a division or an angle.
          const bool ahead = dl > 0 && (ex * dx + ey * dy) >= 0.7071f * el * dl;
          // Drawn for every cell, ahead or not, so the random sequence does not depend on the
          // tests below. One roll serves both grids: under 4 is also under 16, so a reflected cell
          // is always a main cell too.
          const int v = roll(rng);
          const uint32_t bit = 1u << (col & 31);
          // A row of 50 cells takes two words: column 40 sets bit 8 of the row's second word.
          if (near || (ahead && v < 16)) grid[0][r * 2 + col / 32] |= bit;
          if (near || (ahead && v < 4)) grid[1][r * 2 + col / 32] |= bit;
        }
      }
      grids.push_back(grid);
    }
  }
};

Scene& TheScene() {
  // Built on the first call, which comes before the timed loop, so the import and the grids are
  // not measured.
  static Scene scene;
  return scene;
}

void PropsSide(benchmark::State& state) {
  Scene& scene = TheScene();
  PrPropSet* set = scene.set;
  uint32_t frame = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const Vec3& camera = scene.route[frame % kFrames];
    const auto& grid = scene.grids[frame % kFrames];
    PrUpdateWithBits(set, camera, {camera.x, camera.y + 300, 0}, kRange, grid[0].data(), grid[1].data());
    // The main pass's list work: each listed prop gets its slice and stamp.
    ++set->mainStamp;
    for (uint32_t i = 0; i < set->visible.Count(); ++i) {
      IProps::Prop* prop = PrListed(set->visible, i);
      prop->firstDrawable = i;
      prop->drawnStamp = set->mainStamp;
    }
    listed += set->visible.Count() + set->reflection.Count();
    ++frame;
  }
  benchmark::DoNotOptimize(listed);
}

// Every prop, its cell tested against the radius and the bits.
void PlainSide(benchmark::State& state) {
  Scene& scene = TheScene();
  const PrPropSet* set = scene.set;
  std::vector<IProps::Prop*> visible, reflection;
  visible.reserve(kProps);
  reflection.reserve(kProps);
  const int radius = int(std::ceil(std::min(kRange, set->drawDistance) / kCell));
  uint32_t frame = 0, stamp = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const Vec3& camera = scene.route[frame % kFrames];
    const auto& grid = scene.grids[frame % kFrames];
    visible.clear();
    reflection.clear();
    const int cc = int(camera.x / kCell), cr = int((kMap - camera.y) / kCell);
    const int bx = int(camera.x / kBlock), by = int((kMap - camera.y) / kBlock);
    for (IProps::Prop* prop : set->props) {
      // These are added from set->alwaysDrawn after the loop; taking them here too would list them
      // twice.
      if (prop->flags & PR_FLAG_ALWAYS_DRAWN) continue;
      const int c = int(prop->position.x / kCell), r = int((kMap - prop->position.y) / kCell);
      // Column and row are tested apart, so the reach is a square of cells around the camera's
      // cell, not a circle.
      if (std::abs(c - cc) > radius || std::abs(r - cr) > radius) continue;
      // Map cell to window cell, the inverse of the sum in Scene: with bx = 14, map cell 36
      // becomes column 32, bit 0 of the row's second word. The range check must come before the
      // lookup, since a grid holds only 50 rows of two words.
      const int lc = c - 2 * bx + 24, lr = r - 2 * by + 24;
      if (lc < 0 || lc >= kGridCells || lr < 0 || lr >= kGridCells) continue;
      const uint32_t word = uint32_t(lr * 2 + lc / 32), bit = 1u << (lc & 31);
      if (grid[0][word] & bit) visible.push_back(prop);
      if (grid[1][word] & bit) reflection.push_back(prop);
    }
    for (IProps::Prop* prop : set->alwaysDrawn) {
      visible.push_back(prop);
      reflection.push_back(prop);
    }
    ++stamp;
    for (size_t i = 0; i < visible.size(); ++i) {
      // The same two writes per main-list prop as in PropsSide, so both sides pay for the list
      // work; the reflection list is only counted.
      visible[i]->firstDrawable = uint32_t(i);
      visible[i]->drawnStamp = stamp;
    }
    listed += visible.size() + reflection.size();
    ++frame;
  }
  benchmark::DoNotOptimize(listed);
}

XQ_BENCH_PAIR("props/update/20k", 3.0, PropsSide, PlainSide);

// ---- st/segment -------------------------------------------------------------------------

constexpr int kSightObjects = 10000;
constexpr int kSightQueries = 100000;

// Sight data built from props over the map: buildings of a few boxes and
// trees of a trunk and a crown, their collision files written to a
// temporary folder for the build to read.
struct SightScene {
  // Stays null when the folder, the prop import or the build fails. Both sides test it before they
  // touch segments, which is empty if the folder could not be made.
  StSightSet* set = nullptr;
  std::vector<std::array<Vec3, 2>> segments;

  static ContentBytes ModelFile(const std::vector<std::vector<ContentSightPlane>>& volumes) {
    ContentModel m;
    for (const auto& planes : volumes) {
      ContentModel::Outline o;
      for (const ContentSightPlane& p : planes) o.records.push_back(ContentModelSightPlane(p));
      m.outlines.push_back(o);
    }
    return ContentModelCollision(m).Bytes();
  }

  SightScene() {
    char folder[] = "/tmp/xq-sight-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::vector<std::vector<std::vector<ContentSightPlane>>> models = {
        {ContentSightBox({200, 120, 150}, {0, 0, -150})},
        {ContentSightBox({300, 80, 100}, {0, 0, -100}), ContentSightBox({80, 200, 100}, {220, 0, -100})},
        {ContentSightBox({60, 60, 250}, {0, 0, -250})},
        {ContentSightBox({8, 8, 120}, {0, 0, -120}), ContentSightBox({60, 60, 60}, {0, 0, -200})},  // a tree
    };
    std::vector<std::u16string> names;
    for (size_t i = 0; i < models.size(); ++i) {
      const std::string path = std::string(folder) + "/sight" + std::to_string(i) + ".mdl";
      const ContentBytes bytes = ModelFile(models[i]);
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      names.push_back(std::u16string(path.begin(), path.end()));
    }
    std::mt19937 rng(180);
    std::uniform_real_distribution<float> pos(10, kMap - 10), unit(0, 1);
    ContentProps props;
    for (int i = 0; i < kSightObjects; ++i) {
      ContentProp p;
      // The other four in ten share the three buildings: props 6, 7, 8 and 9 take models 0, 1, 2
      // and 0.
      p.nameIndex = uint16_t(i % 10 < 6 ? 3 : i % 3);  // six in ten are trees
      p.position = {pos(rng), pos(rng), 0};
      const float heading = unit(rng) * 6.2831853f;
      p.forward = {std::sin(heading), std::cos(heading), 0};
      p.scale = 0.7f + 0.6f * unit(rng);
      props.props.push_back(p);
    }
    const std::u16string list = ContentPropsNameList(names);
    const ContentBytes bytes = ContentPropsBloated(props);
    PrPropSet* prs = PrImport(kRect, uint32_t(bytes.size()), bytes.data(), list.c_str(), false);
    MapBloatContext context{};
    context.params.bounds = kRect;
    const ContentBytes packed = ContentSightStripped();
    Array<uint8_t> out;
    // The build needs the props and the model files on disk, so the props are destroyed and the
    // folder removed only after it. StImport gets just the built bytes, not the prop set.
    if (prs && StBloat(&context, 0, uint32_t(packed.size()), packed.data(), prs, nullptr, nullptr, &out))
      set = StImport(nullptr, kRect, out.Count(), out.Data());
    if (prs) PrDestroy(prs);
    std::filesystem::remove_all(folder);
    for (int q = 0; q < kSightQueries; ++q) {
      // Starts have a z of -100 to -300. Ends lie 200 to 3000 away across the map with up to 100
      // of z change either way, so a segment may run past the map's edge.
      const Vec3 a{pos(rng), pos(rng), -100 - 200 * unit(rng)};
      const float angle = unit(rng) * 6.2831853f, length = 200 + 2800 * unit(rng);
      segments.push_back({a, Vec3{a.x + length * std::cos(angle), a.y + length * std::sin(angle),
                                  a.z + 200 * (unit(rng) - 0.5f)}});
    }
  }
};

SightScene& TheSightScene() {
  static SightScene scene;
  return scene;
}

void SightTreeSide(benchmark::State& state, float radius) {
  SightScene& scene = TheSightScene();
  if (!scene.set) return state.SkipWithError("no sight data");
  size_t q = 0, hits = 0;
  for (auto _ : state) {
    const auto& s = scene.segments[q++ % kSightQueries];
    float fraction = 1;
    hits += StIntersectSegment(scene.set, s[0], s[1], 12, &fraction, radius);
  }
  benchmark::DoNotOptimize(hits);
}

void SightEverySide(benchmark::State& state, float radius) {
  SightScene& scene = TheSightScene();
  if (!scene.set) return state.SkipWithError("no sight data");
  const uint32_t count = scene.set->data.objects.Count();
  size_t q = 0, hits = 0;
  for (auto _ : state) {
    const auto& s = scene.segments[q++ % kSightQueries];
    // The fraction starts at 1 and is handed from object to object, with no early way out. A value
    // below 1 at the end counts as one hit, however many objects were struck.
    float fraction = 1;
    for (uint32_t i = 0; i < count; ++i) StTestObject(scene.set, i, s[0], s[1], 12, radius, &fraction);
    hits += fraction < 1;
  }
  benchmark::DoNotOptimize(hits);
}

XQ_BENCH_PAIR("st/segment/ray", 10.0, [](benchmark::State& s) { SightTreeSide(s, 0); },
              [](benchmark::State& s) { SightEverySide(s, 0); });
XQ_BENCH_PAIR("st/segment/swept", 10.0, [](benchmark::State& s) { SightTreeSide(s, 20); },
              [](benchmark::State& s) { SightEverySide(s, 20); });

}  // namespace
