// The sky: a dome of up to two blended skies, a second dome for a third sky
// texture (with programs only) and the sun billboard. Made on the first
// advance; its materials follow the (at most two) strongest sky keys.
#include "Base/rtl/AssertApi.h"
#include "Engine/Environment/EnvInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kEnvSkyTwoPi = 2 * kPi;
// Scales a scroll setting into a phase in radians: a setting of 1 adds 1 to the phase over 32
// units of dt, and a phase of 2 pi is one full texture width.
constexpr float kScrollRate = 1.0f / 32.0f;
constexpr uint32_t kEnvSkyVertexCount = ENV_SKY_RINGS * ENV_SKY_RING_VERTICES;
// The last vertex of a ring repeats the position of its first, so 24 vertices give 23 quads: 10 *
// 23 * 6 = 1380 indices over 264 vertices, which fits 16-bit indices.
constexpr uint32_t kEnvSkyIndexCount = (ENV_SKY_RINGS - 1) * (ENV_SKY_RING_VERTICES - 1) * 6;
constexpr uint32_t kFixedFlags = 448, kFixedSort = 3;
constexpr uint32_t kSunFlags = 448, kSunSort = 4;
constexpr uint32_t kSunCode = 7, kSunStage = 384;
constexpr uint32_t kBlendOpaque = 0, kBlendPremultiplied = 11;

// Per ring: height, radius share and texture v.
constexpr float kRings[ENV_SKY_RINGS][3] = {
    {0, 1, 1},       {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},  {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f}, {1, 1, 0.25f},          {1, 0.5f, 0.125f},      {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953125f},
};

using Program = GrProgramSource;
#define XQ_ENV_PROGRAM(sym) GR_PROGRAM_SOURCE(sym)
// Pixel: main dome one and two skies, second dome one and two; vertex: second, main.
const Program kPixel[4] = {XQ_ENV_PROGRAM(g_envSkyPixel1), XQ_ENV_PROGRAM(g_envSkyPixel2),
                           XQ_ENV_PROGRAM(g_envSkySecondPixel1), XQ_ENV_PROGRAM(g_envSkySecondPixel2)};
const Program kVertex[2] = {XQ_ENV_PROGRAM(g_envSkySecondVertex), XQ_ENV_PROGRAM(g_envSkyVertex)};
#undef XQ_ENV_PROGRAM

struct Image {
  uint32_t bytes;
  const uint8_t* data;
};
const Image kMainImage[2] = {{g_envSkyShaded1ImageBytes, g_envSkyShaded1Image},
                             {g_envSkyShaded2ImageBytes, g_envSkyShaded2Image}};
const Image kSecondImage[2] = {{g_envSkySecondShaded1ImageBytes, g_envSkySecondShaded1Image},
                               {g_envSkySecondShaded2ImageBytes, g_envSkySecondShaded2Image}};

// Without a device this gives 0, so each capability test fails and the sky takes the path without
// programs.
uint32_t Features() { return GrDeviceExists() ? GrDeviceGetOption(nullptr, 19) : 0; }

// Nulls the handle after closing it, so calling it on an empty or already closed member does
// nothing.
void EnvSkyClose(HandleRec** h) {
  if (*h) HandleClose(*h);
  *h = nullptr;
}

// The transform goes through the object stack; the push and pop leave the caller's own top of that
// stack as it was.
void IdentityTransform(HGrModel model) {
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

// The black material is only there to create the model with; RebuildMaterials replaces it before
// the dome is drawn. The geoset and material handles are closed here, and the caller owns the
// returned model.
HGrModel DomeModel(float radius, HGrTexture black) {
  EnvSkyVertex vertices[kEnvSkyVertexCount];
  uint16_t indices[kEnvSkyIndexCount];
  EnvSkyDomeGeometry(radius, vertices, indices);
  HGrGeoset geoset = GrGeosetCreate(kEnvSkyVertexCount, ENV_SKY_FORMAT, vertices, kEnvSkyIndexCount, indices, 0);
  const uint32_t code = 0;
  HGrMaterial plain = GrMaterialCreate(1, &black, &code, nullptr, nullptr, nullptr, 0, 0);
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &plain, nullptr, nullptr);
  HandleClose(plain);
  HandleClose(geoset);
  GrModelSetLayer(model, ENV_SKY_LAYER);
  IdentityTransform(model);
  return model;
}

// A new reference to the cached texture of `name`, loaded on first use.
HGrTexture CacheLoad(EnvSky* sky, const wchar* name) {
  auto it = sky->cache.find(std::u16string(name));
  if (it == sky->cache.end()) {
    HGrTexture t = nullptr;
    if (sky->programs) {
      t = GrTextureLoad(name, 0);
    } else {
      // Without programs the sky is drawn from 16-bit colour.
      ImgLevelTable mem = nullptr;
      PixelFormat format = PIXEL_NONE;
      ImgSize size{};
      uint32_t levels = 0;
      // A load can fail and still leave an image in mem, so the test needs both and the release
      // below looks at mem alone.
      if (GrImageLoadFile(name, &mem, nullptr, &format, &size, &levels) && mem) {
        ImgLevelTable converted = GrImageAlloc(PIXEL_RGB565, size, levels, nullptr);
        GrImageBlt(converted, nullptr, PIXEL_RGB565, mem, nullptr, format, size, levels, 0);
        t = GrTextureCreate(converted, PIXEL_RGB565, size, levels, 0);
        GrImageFree(converted);
      } else {
        // A file that can't be read is cached as another reference to black, so later requests for
        // that name get black without trying the file again until EnvSkyDestroy empties the cache.
        t = HandleDuplicate(sky->black);
      }
      if (mem) GrImageFree(mem);
    }
    it = sky->cache.emplace(std::u16string(name), t).first;
  }
  // The map keeps its own reference and the caller must close this one.
  return HandleDuplicate(it->second);
}

// Only a settings record's first texture goes through the cache; the second and third are loaded
// anew on each call. A missing name yields black, so that stage still has a texture. In each case
// the caller owns the result.
HGrTexture LoadTexture(EnvSky* sky, const wchar* name, uint32_t number) {
  if (!name) return HandleDuplicate(sky->black);
  return number == 0 ? CacheLoad(sky, name) : GrTextureLoad(name, 0);
}

void DropKeptSuns(EnvSky* sky) {
  for (EnvSky::KeptSun& k : sky->keptSuns) {
    EnvSkyClose(&k.model);
    if (k.texture) EnvNameRelease(k.texture);
    k = {};
  }
  sky->keptSunNext = 0;
}

// Names are compared by pointer, so a hit needs the settings to hold the same interned pointer
// that BuildSun stored. The floats must match exactly; a near miss just builds another sun.
bool SameSun(const EnvSky::KeptSun& k, const EnvSettings& s, const Vec3& direction, float radius) {
  return k.model && k.texture == s.sunTexture && k.size == s.sunSize && k.radius == radius &&
         k.direction.x == direction.x && k.direction.y == direction.y && k.direction.z == direction.z;
}

// Replaces sky.sun. The old sun is closed first, so settings with no sun texture or a size of 0
// leave it null, and EnvSkyDraw then adds no sun.
void BuildSun(EnvState* env, const EnvSettings& s) {
  EnvSky& sky = env->sky;
  EnvSkyClose(&sky.sun);
  Vec3 c[4];
  const Vec3 direction = env->light.sunDirection;
  if (!s.sunTexture || !EnvSkySunQuad(direction, sky.radius, s.sunSize, c)) return;
  for (const EnvSky::KeptSun& k : sky.keptSuns)
    if (SameSun(k, s, direction, sky.radius)) {
      // The kept slot and sky.sun each hold a reference, so the slot can be reused later without
      // taking away the sun on show.
      sky.sun = HandleDuplicate(k.model);
      return;
    }
  struct SunVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
  };
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  SunVertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = {c[i].x, c[i].y, c[i].z, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  HGrGeoset geoset = GrGeosetCreate(4, ENV_SKY_FORMAT, v, 6, indices, 0);
  HGrTexture texture = GrTextureLoad(s.sunTexture, 0);
  HGrMaterial material = GrMaterialCreate(1, &texture, &kSunCode, &kSunStage, nullptr, nullptr, kSunFlags, kSunSort);
  const HandleRec* geometry = geoset;
  sky.sun = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleClose(material);
  HandleClose(texture);
  HandleClose(geoset);
  GrModelSetLayer(sky.sun, ENV_SKY_LAYER);
  IdentityTransform(sky.sun);
  // The four slots are filled in turn, so a fifth new sun takes the place of the first. A slot not
  // used yet holds nulls, which the two releases below skip.
  EnvSky::KeptSun& k = sky.keptSuns[sky.keptSunNext];
  sky.keptSunNext = (sky.keptSunNext + 1) % (sizeof sky.keptSuns / sizeof sky.keptSuns[0]);
  EnvSkyClose(&k.model);
  if (k.texture) EnvNameRelease(k.texture);
  k = {EnvNameIntern(s.sunTexture), s.sunSize, sky.radius, direction, HandleDuplicate(sky.sun)};
}

// Runs once, from the first EnvSkyAdvance. The programs flag has to be settled before the second
// dome is made and before CacheLoad runs, since both depend on it. The domes keep their black
// material until the rebuild later in the same advance.
void EnvSkyCreate(EnvState* env, const EnvSettings& s) {
  EnvSky& sky = env->sky;
  EDASSERTMSG(sky.radius != 0, "EnvSky");
  // A texture cached before the first advance made the black texture already.
  if (!sky.black) sky.black = GrBuildSolidTexture(0);
  // Both bits of the mask are required; a device reporting just one of them is treated as having
  // no programs.
  sky.programs = (Features() & ENV_SKY_CAP_PROGRAMS) == ENV_SKY_CAP_PROGRAMS;
  sky.createdRadius = sky.radius;
  sky.dome = DomeModel(sky.radius, sky.black);
  if (sky.programs) {
    sky.dome2 = DomeModel(sky.radius, sky.black);
    for (int i = 0; i < 4; ++i)
      sky.pixel[i] = GrMaterialProgramCreate(0, kPixel[i].words * 4, kPixel[i].tokens, kPixel[i].nameCount,
                                             kPixel[i].names);
    for (int i = 0; i < 2; ++i)
      sky.vertex[i] = GrMaterialProgramCreate(1, kVertex[i].words * 4, kVertex[i].tokens, kVertex[i].nameCount,
                                              kVertex[i].names);
    // The ids are looked up once here, so the advance and the draw can set these constants by id.
    sky.hazeId = GrMatConstGetId("skyHazeScale");
    sky.blendIds[0] = GrMatConstGetId("skyBlendWeights0");
    sky.blendIds[1] = GrMatConstGetId("skyBlendWeights1");
    sky.scrollIds[0] = GrMatConstGetId("skyCloudScroll1");
    sky.scrollIds[1] = GrMatConstGetId("skyCloudScroll2");
  }
  sky.created = true;
  BuildSun(env, s);
  HGrTexture t = nullptr;
  // Loads the first texture of the defaults and of each sky region ahead of use. The returned
  // reference is closed at once because the cache holds its own, so entering a region later finds
  // the texture ready.
  if (env->defaults.s.skyTexture[0] && (t = CacheLoad(&sky, env->defaults.s.skyTexture[0]))) HandleClose(t);
  for (EnvRegion* r : env->regions)
    if ((r->s.groups & ENV_GROUP_SKY) && r->s.skyTexture[0] && (t = CacheLoad(&sky, r->s.skyTexture[0])))
      HandleClose(t);
}

HGrMaterial FromPrograms(HGrMaterialProgram pixel, HGrMaterialProgram vertex, uint32_t stages,
                         const HGrTexture* textures, uint32_t blend, uint32_t flags) {
  // The vertex program makes every stage's coordinates from the one set the dome has.
  const int32_t sets[4] = {0, 0, 0, 0};
  return GrMaterialCreateFromPrograms(1, &pixel, &vertex, &stages, textures, nullptr, sets, nullptr, &blend, flags,
                                      0);
}

// Picks the textures to match the stage layout EnvSkyFixedStages chose. Two stages mean either
// both textures of a single sky or the first texture of each of two skies. If only one of two
// skies has a second texture, four stages are used and black fills the gap.
HGrMaterial Fixed(uint32_t entries, HGrTexture (*t)[3], const bool* second) {
  HGrTexture textures[4];
  uint32_t colorCodes[4], stageFlags[4];
  const uint32_t n = EnvSkyFixedStages(entries, second, colorCodes, stageFlags);
  if (n == 1) {
    textures[0] = t[0][0];
  } else if (n == 2) {
    textures[0] = t[0][0];
    textures[1] = entries == 1 ? t[0][1] : t[1][0];
  } else {
    textures[0] = t[0][0], textures[1] = t[0][1], textures[2] = t[1][0], textures[3] = t[1][1];
  }
  return GrMaterialCreate(n, textures, colorCodes, stageFlags, nullptr, nullptr, kFixedFlags, kFixedSort);
}

// Clearing keptReady is what makes the next RebuildMaterials build the regions' sets again. The
// counters must go back to 0 with the array, because Keep indexes it by keptMade + keptNext.
void EnvSkyDropKept(EnvSky* sky) {
  for (EnvSky::Kept& k : sky->kept) {
    EnvSkyClose(&k.dome);
    EnvSkyClose(&k.dome2);
  }
  sky->kept.SetCount(0);
  sky->keptMade = 0;
  sky->keptNext = 0;
  sky->keptReady = false;
}

// Puts back the materials kept for these keys, if there are any.
bool Reuse(EnvSky* sky, int32_t bits, const EnvKeySet& keys, uint32_t features) {
  for (const EnvSky::Kept& k : sky->kept) {
    if (!k.dome || k.bits != bits || !(k.keys == keys) || k.features != features) continue;
    // While there is a second dome, an entry lacking its material can't be used, or that dome
    // would keep the material of the previous keys.
    if (sky->dome2 && !k.dome2) continue;
    GrModelSetMaterial(sky->dome, k.dome);
    if (sky->dome2) GrModelSetMaterial(sky->dome2, k.dome2);
    // These two must change together with the materials: EnvSkyDraw reads third to decide whether
    // the second dome is drawn.
    sky->form = k.form;
    sky->third = k.third;
    return true;
  }
  return false;
}

// The materials of one or two keys, strongest first; the dome's is null
// only when the device refuses every form.
EnvSky::Kept MakeMaterials(EnvState* env, const EnvKeySet& keys, uint32_t features) {
  EnvSky& sky = env->sky;
  const uint32_t n = keys.count;
  EDASSERTMSG(n >= 1 && n <= 2, "EnvSky");
  EnvSky::Kept out;
  out.keys = keys;
  out.features = features;
  uint32_t bits = 0;
  // Must pack as EnvKeysBits does, since Reuse compares the two. Keys 3 and 5 give 3 * 256 + 5 =
  // 773. Unsigned arithmetic lets the defaults' -1 wrap: -1 and 2 give 0xFFFFFF02, which is -254
  // as a signed value.
  for (uint32_t e = 0; e < n; ++e) bits = bits * 256 + uint32_t(keys.keys[e]);
  out.bits = int32_t(bits);
  HGrTexture t[2][3] = {};
  bool second[2] = {};
  for (uint32_t e = 0; e < n; ++e) {
    const EnvSettings& s = EnvSettingsOfKey(env, keys.keys[e]);
    for (uint32_t k = 0; k < 3; ++k) t[e][k] = LoadTexture(&sky, s.skyTexture[k], k);
    // Taken from the name, not the handle, because LoadTexture returns black for a missing name
    // and the handle wouldn't show the difference.
    second[e] = s.skyTexture[1] != nullptr;
    if (s.skyTexture[2]) out.third = true;
  }
  // Grouped by sky, so the first 2 * n entries are the right ones for either count: two for one
  // sky, four for two.
  const HGrTexture ordered[4] = {t[0][0], t[0][1], t[1][0], t[1][1]};
  HGrMaterial dome = nullptr;
  if (sky.programs) {
    if (features & ENV_SKY_CAP_PROGRAM_FORM) {
      dome = FromPrograms(sky.pixel[n - 1], sky.vertex[1], 2 * n, ordered, kBlendOpaque, ENV_SKY_SORT);
      out.form = EnvSkyForm::Programs;
    } else {
      dome = GrMaterialCreateShaded(kMainImage[n - 1].bytes, kMainImage[n - 1].data, 2 * n, ordered, 0, nullptr,
                                    ENV_SKY_SORT);
      out.form = EnvSkyForm::Shaded;
    }
    // Both forms run programs: one the device refuses falls back to the stages.
    if (dome && !GrDeviceValidateMaterial(nullptr, dome)) EnvSkyClose(&dome);
  }
  // Reached with no dome material when there are no programs, when creation gave null, or when
  // validation failed and the material was closed just above.
  if (!dome) {
    dome = Fixed(n, t, second);
    out.form = EnvSkyForm::Fixed;
  }
  out.dome = dome;
  if (sky.dome2) {
    const HGrTexture thirds[2] = {t[0][2], t[1][2]};
    // The second dome's pixel programs follow the main dome's two, so one sky uses pixel[2] and
    // two skies pixel[3]. With one sky, thirds[1] is null, but the stage count n leaves it out.
    out.dome2 = (features & ENV_SKY_CAP_PROGRAM_FORM)
                    ? FromPrograms(sky.pixel[1 + n], sky.vertex[0], n, thirds, kBlendPremultiplied,
                                   ENV_SKY_SORT_SECOND)
                    : GrMaterialCreateShaded(kSecondImage[n - 1].bytes, kSecondImage[n - 1].data, n, thirds, 0,
                                             nullptr, ENV_SKY_SORT_SECOND);
  }
  // The materials are made, so the references taken by LoadTexture are given back. With one key
  // the second row is still null, which EnvSkyClose skips.
  for (auto& entry : t)
    for (HGrTexture& texture : entry) EnvSkyClose(&texture);
  return out;
}

// Keeps materials whole (both domes' where there are two): the regions'
// sets for good, others in turn in a few places past them.
void Keep(EnvSky* sky, EnvSky::Kept&& k, bool forRegions) {
  constexpr uint32_t kOthers = 4;
  // An incomplete set is closed instead of stored, so Reuse can't hand it out. Keep takes over the
  // handles either way and the caller must not close them.
  if (!k.dome || (sky->dome2 && !k.dome2)) {
    EnvSkyClose(&k.dome);
    EnvSkyClose(&k.dome2);
    return;
  }
  // The regions' sets form the front of the array. They must be added before any other set,
  // because keptMade marks where the replaceable places begin.
  if (forRegions) {
    sky->kept.Add(k);
    sky->keptMade = sky->kept.Count();
    return;
  }
  if (sky->kept.Count() < sky->keptMade + kOthers) {
    sky->kept.Add(k);
    return;
  }
  // With 10 region sets the others use places 10 to 13, and a fifth other set replaces the one in
  // place 10.
  EnvSky::Kept& old = sky->kept[sky->keptMade + sky->keptNext];
  sky->keptNext = (sky->keptNext + 1) % kOthers;
  EnvSkyClose(&old.dome);
  EnvSkyClose(&old.dome2);
  old = k;
}

// The box a region's weight can be above 0 in: x0, y0, x1, y1.
void RegionBox(const EnvRegion& r, float box[4]) {
  // A region without an outline is a circle, and outerSq is its squared outer radius: 400 gives a
  // reach of 20. The clamp keeps a negative value from turning the box into NaN.
  if (r.outline.IsEmpty()) {
    const float reach = std::sqrt(std::max(0.0f, r.s.outerSq));
    box[0] = r.s.centreX - reach, box[1] = r.s.centreY - reach;
    box[2] = r.s.centreX + reach, box[3] = r.s.centreY + reach;
    return;
  }
  box[0] = box[2] = r.outline[0].x, box[1] = box[3] = r.outline[0].y;
  for (const Vec2& p : r.outline) {
    box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
  }
}

// The materials of every key set the blend can give: each key alone, each
// sky region with the defaults and with each sky region it overlaps, in
// either order. A map of very many overlapping regions keeps its first
// sets only; the others are made as they are blended.
void EnvSkyMakeEveryKept(EnvState* env, uint32_t features) {
  constexpr uint32_t kMostSets = 64;
  EnvSky& sky = env->sky;
  Array<const EnvRegion*> regions(16);
  for (const EnvRegion* r : env->regions)
    if (r->s.groups & ENV_GROUP_SKY) regions.Add(r);
  uint32_t sets = 0;
  const auto make = [&](uint32_t count, int32_t a, int32_t b) {
    EnvKeySet keys;
    // A single key stores 0 in the unused place, because EnvKeySet's comparison looks at both
    // places whatever the count.
    keys.count = count, keys.keys[0] = a, keys.keys[1] = count == 2 ? b : 0;
    if (sets >= kMostSets || (count == 2 && a == b)) return;
    for (const EnvSky::Kept& k : sky.kept)
      if (k.keys == keys) return;
    // Counts each set attempted, even one Keep then discards, so the limit bounds the work done
    // and not just the entries stored.
    ++sets;
    Keep(&sky, MakeMaterials(env, keys, features), true);
  };
  // Single keys come first, then pairs with the defaults, then overlapping regions, so the limit
  // cuts off the last of these first. Three regions that don't overlap give 1 + 3 + 6 = 10 sets;
  // one overlapping pair among them adds 2.
  make(1, ENV_KEY_DEFAULT, 0);
  for (const EnvRegion* r : regions) make(1, r->index, 0);
  // Both orders are needed because the stronger key comes first and its textures take the first
  // stages, so the pair swaps when the weights cross.
  for (const EnvRegion* r : regions) make(2, r->index, ENV_KEY_DEFAULT), make(2, ENV_KEY_DEFAULT, r->index);
  for (uint32_t i = 0; i < regions.Count(); ++i) {
    float a[4];
    RegionBox(*regions[i], a);
    for (uint32_t j = i + 1; j < regions.Count(); ++j) {
      float b[4];
      RegionBox(*regions[j], b);
      // Boxes that only touch count as overlapping: x ranges 0 to 10 and 10 to 20 pass this test.
      // Boxes can also overlap where the outlines don't, which costs an unneeded set but misses
      // none.
      if (a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3]) continue;
      make(2, regions[i]->index, regions[j]->index), make(2, regions[j]->index, regions[i]->index);
    }
  }
  sky.keptMade = sky.kept.Count();
  sky.keptFeatures = features;
  sky.keptReady = true;
}

// Gives the domes the materials for the current keys, which must already be cut down to two. The
// regions' sets are made first if they were dropped or the device features have changed; a set not
// among them is made on the spot.
void RebuildMaterials(EnvState* env) {
  EnvSky& sky = env->sky;
  const uint32_t features = Features();
  if (!sky.keptReady || sky.keptFeatures != features) {
    EnvSkyDropKept(&sky);
    EnvSkyMakeEveryKept(env, features);
  }
  const int32_t bits = EnvKeysBits(env->skyKeys);
  const EnvKeySet keys = EnvKeysSet(env->skyKeys);
  if (Reuse(&sky, bits, keys, features)) return;
  EnvSky::Kept k = MakeMaterials(env, keys, features);
  // The domes must get the materials before Keep runs, since Keep may close the handles.
  GrModelSetMaterial(sky.dome, k.dome);
  if (sky.dome2) GrModelSetMaterial(sky.dome2, k.dome2);
  sky.form = k.form;
  sky.third = k.third;
  Keep(&sky, std::move(k), false);
}

// Uses floor rather than truncation so a backward scroll wraps the same way: -0.25 gives 0.75.
float Fraction(float x) { return x - std::floor(x); }

}  // namespace

// Builds a wall and a flat lid: the first six rings have full radius and rising height, the rest
// stay at full height and shrink to the centre. Height is written as negative z. The arrays must
// hold kEnvSkyVertexCount and kEnvSkyIndexCount entries.
void EnvSkyDomeGeometry(float radius, EnvSkyVertex* vertices, uint16_t* indices) {
  constexpr uint32_t n = ENV_SKY_RING_VERTICES;
  for (uint32_t r = 0; r < ENV_SKY_RINGS; ++r) {
    const float h = kRings[r][0], rho = kRings[r][1], v = kRings[r][2];
    // The vertex grey rises from the rim to the top: v = 1 gives the minimum 1, v = 0.75 gives 15
    // and v = 0.25 gives 143.
    const float grey = std::max(1.0f, (1 - v) * (1 - v) * 255.0f);
    const uint32_t g = uint32_t(grey);
    for (uint32_t i = 0; i < n; ++i) {
      // Dividing by n - 1 puts the last vertex back on the first at a full turn, but with u = 0
      // instead of 1, so the texture closes at the seam without running backwards across one quad.
      const float a = float(i) / float(n - 1) * kEnvSkyTwoPi;
      vertices[r * n + i] = {std::cos(a) * radius * rho, std::sin(a) * radius * rho, -radius * h,
                             0xFF000000u | g << 16 | g << 8 | g, 1 - float(i) / float(n - 1), v};
    }
  }
  uint32_t k = 0;
  for (uint32_t r = 0; r + 1 < ENV_SKY_RINGS; ++r)
    for (uint32_t i = 0; i + 1 < n; ++i) {
      // a and b lie on this ring, c and d on the next. The first quad has 0, 1, 24 and 25 and
      // gives triangles 0, 25, 1 and 0, 24, 25.
      const uint16_t a = uint16_t(n * r + i), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
      const uint16_t tri[6] = {a, d, b, a, c, d};
      for (uint16_t x : tri) indices[k++] = x;
    }
}

// Places a square facing the dome's centre, opposite to the direction the light travels. A size of
// 0 returns false and leaves the corners unwritten.
bool EnvSkySunQuad(const Vec3& sunDirection, float radius, float size, Vec3 corners[4]) {
  if (size == 0) return false;
  const Vec3 p{-sunDirection.x, -sunDirection.y, -sunDirection.z};
  const Vec3 centre{p.x * radius, p.y * radius, p.z * radius};
  // u is horizontal and at right angles to p, and v is the cross product of p and u. For p = (1,
  // 0, 0) that gives u = (0, -1, 0) and v = (0, 0, -1).
  Vec3 u{p.y, -p.x, 0};
  Vec3 v{p.y * u.z - p.z * u.y, p.z * u.x - p.x * u.z, p.x * u.y - p.y * u.x};
  const float lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A sun straight overhead has no horizontal axis: its quad lies along x and y.
  if (lu == 0 || lv == 0) u = {1, 0, 0}, v = {0, 1, 0};
  else u = {u.x / lu, u.y / lu, 0}, v = {v.x / lv, v.y / lv, v.z / lv};
  // Half the side of the square: a size of 0.1 gives 2500, so a sun 5000 across.
  const float e = size * ENV_SUN_EXTENT;
  const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i)
    corners[i] = {centre.x + e * (su[i] * u.x + sv[i] * v.x), centre.y + e * (su[i] * u.y + sv[i] * v.y),
                  centre.z + e * (su[i] * u.z + sv[i] * v.z)};
  return true;
}

// Chooses the stage layout for drawing without programs and returns 1, 2 or 4. Only that many
// entries of codes and flags are written, and Fixed must supply its textures in the same order.
uint32_t EnvSkyFixedStages(uint32_t entries, const bool second[2], uint32_t codes[4], uint32_t flags[4]) {
  static const uint32_t kCodes[4] = {0, 7, 7, 7};
  if (entries == 1 && !second[0]) {
    codes[0] = 0, flags[0] = 768;
    return 1;
  }
  if (entries == 1) {
    codes[0] = 0, codes[1] = 7, flags[0] = 768, flags[1] = 2816;
    return 2;
  }
  if (!second[0] && !second[1]) {
    codes[0] = 0, codes[1] = 7, flags[0] = 768, flags[1] = 786;
    return 2;
  }
  // Stages run sky by sky, first texture then second. This layout also serves when just one of the
  // two skies has a second texture.
  static const uint32_t kFlags[4] = {768, 2816, 786, 2834};
  for (int i = 0; i < 4; ++i) codes[i] = kCodes[i], flags[i] = kFlags[i];
  return 4;
}

// Forces a rebuild at the next advance: the emptied key set has count 0, which can't equal a set
// with a key in it. The sun, the texture cache and the scroll phases are left alone.
void EnvSkyResetKey(EnvState* env) {
  env->skyKey = ENV_KEY_REBUILD;
  env->sky.keys = EnvKeySet{};
  EnvSkyDropKept(&env->sky);
}

// Expects env->current to hold the previous settings still, since a changed sun is found by
// comparing them with now. The blend must have filled skyKeys with at least one entry beforehand.
void EnvSkyAdvance(EnvState* env, float dt, const EnvSettings& now) {
  EnvSky& sky = env->sky;
  const EnvSettings& cur = env->current;
  if (!sky.created) {
    EnvSkyCreate(env, now);
  } else if (now.sunSize != cur.sunSize || now.sunTexture != cur.sunTexture || now.sunAngle != cur.sunAngle) {
    BuildSun(env, now);
  }
  Array<EnvKeyWeight>& keys = env->skyKeys;
  EDASSERTMSG(!keys.IsEmpty(), "EnvSky");
  // Must come before the keys are packed and compared, as the rest of the sky handles two entries
  // at most.
  EnvKeysKeepStrongest(&keys);
  const int32_t bits = EnvKeysBits(keys);
  const EnvKeySet set = EnvKeysSet(keys);
  if (bits != env->skyKey || !(set == sky.keys)) {
    RebuildMaterials(env);
    env->skyKey = bits;
    sky.keys = set;
  }
  if (keys.Count() == 2) {
    if (sky.programs) {
      // Weights change without a rebuild, so they are sent on each advance with two keys. Each
      // goes in the fourth component of its vector.
      const float w0[4] = {0, 0, 0, keys[0].weight}, w1[4] = {0, 0, 0, keys[1].weight};
      GrDeviceSetVector(nullptr, sky.blendIds[0], w0);
      GrDeviceSetVector(nullptr, sky.blendIds[1], w1);
    } else {
      // The second sky's share as a byte, copied into all four channels: a first weight of 0.75
      // gives 255 - 191 = 64, so the colour is 0x40404040.
      const uint32_t c = 255 - uint32_t(std::floor(keys[0].weight * 255));
      GrModelSetColor(sky.dome, c * 0x01010101u);
    }
  }
  sky.scroll1 += cur.scroll1 * kScrollRate * dt;
  sky.scroll2 += cur.scroll2 * kScrollRate * dt;
}

void EnvSkyDraw(EnvState* env, Array<HandleRec*>* list) {
  EnvSky& sky = env->sky;
  if (!sky.created) return;
  const EnvSettings& s = env->current;
  if (sky.programs) {
    const float w = s.hazeWidth;
    // A haze width of 0.5 gives a scale of 4. A width of 0 would divide by zero, so a very large
    // scale stands in for it.
    const float haze[4] = {w != 0 ? 1 / (w * w) : 1e8f, -s.hazeOffset, 0, 0};
    GrDeviceSetVector(nullptr, sky.hazeId, haze);
    // The phase is in radians, so pi becomes half a texture width. Only the fraction is sent,
    // which keeps the value small however long the sky has scrolled.
    const float scroll1[4] = {Fraction(sky.scroll1 / kEnvSkyTwoPi), 0, 0, 0};
    GrDeviceSetVector(nullptr, sky.scrollIds[0], scroll1);
    if (sky.dome2) {
      const float scroll2[4] = {Fraction(sky.scroll2 / kEnvSkyTwoPi), 0, 0, 0};
      GrDeviceSetVector(nullptr, sky.scrollIds[1], scroll2);
    }
  } else {
    // Without programs the same scroll is applied as a texture transform on the dome; the second
    // scroll has no use here because there is no second dome.
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransTranslate(GR_STACK_TEXCOORD, {Fraction(sky.scroll1 / kEnvSkyTwoPi), 0, 0});
    GrModelSetTexTransform(sky.dome, 0);
    GrTransPop(GR_STACK_TEXCOORD, 1);
  }
  list->Add(sky.dome);
  if (sky.dome2 && sky.third) {
    // Both domes are built with the same radius, so the second is shrunk to sit inside the first.
    // A skyA of 0.5 gives 0.75, and the cap at 0.95 holds the scale to 0.975 at most.
    const float k = (std::min(s.skyA, 0.95f) + 1) * 0.5f;
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransScale(GR_STACK_OBJECT, {k, k, k});
    GrModelSetTransform(sky.dome2, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    list->Add(sky.dome2);
  }
  if (sky.sun) list->Add(sky.sun);
}

// Can run before the sky exists. It then sets up the black texture and the programs flag itself,
// because CacheLoad needs both to choose the texture's form and its fallback.
void EnvSkyCacheTexture(EnvState* env, const wchar* name) {
  EnvSky& sky = env->sky;
  if (!sky.created) {
    // The cache's form follows the device as the sky's creation will find it.
    if (!sky.black) sky.black = GrBuildSolidTexture(0);
    sky.programs = (Features() & ENV_SKY_CAP_PROGRAMS) == ENV_SKY_CAP_PROGRAMS;
  }
  // Only the cache's own reference is meant to remain, so the one returned is closed.
  if (HGrTexture t = CacheLoad(&sky, name)) HandleClose(t);
}

void EnvSkyDestroy(EnvSky* sky) {
  EnvSkyDropKept(sky);
  DropKeptSuns(sky);
  EnvSkyClose(&sky->dome);
  EnvSkyClose(&sky->dome2);
  EnvSkyClose(&sky->sun);
  for (HandleRec*& p : sky->pixel) EnvSkyClose(&p);
  for (HandleRec*& p : sky->vertex) EnvSkyClose(&p);
  // Each entry owns a separate reference, including those that stand for black, so they are closed
  // one by one apart from sky->black.
  for (auto& entry : sky->cache) HandleClose(entry.second);
  sky->cache.clear();
  EnvSkyClose(&sky->black);
  // Lets a later EnvSkyAdvance create the sky again.
  sky->created = false;
}
