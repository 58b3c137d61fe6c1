// Whole frames of a reference scene: 2,000 parts over 4 meshes, 16 materials
// of two textures each (32 textures), 3 directional lights and a point light,
// distance fog, at 1024 x 768. Ours runs the renderer, the back end and the
// OpenGL executor (offscreen; the present keeps the frame on the GL side,
// reading nothing back); the reference is a minimal hand-written GL loop over
// the same meshes and textures with one equivalent program, drawing in
// material order. Both end with glFinish, so the figure includes
// llvmpipe's drawing. Rates are frames per second.
#include "Base/rtl/PropApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Win/HostWinApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kParts = 2000, kMaterials = 16, kTextures = 32, kMeshes = 4, kWidth = 1024, kHeight = 768;
constexpr uint32_t kColumns = 50;   // parts in a grid of 50 x 40, 3 units apart
constexpr float kSpacing = 3, kFov = 1.0f, kFar = 400;
const Vec3 kEye = {73.5f, -75, 70}, kTarget = {73.5f, 55, 0};
constexpr float kFogStart = 80, kFogEnd = 260;

struct Mesh {
  std::vector<GrBuildVertexRec> vertices;
  std::vector<uint16_t> indices;
};

// A box of half sizes (a, b, c) with a face's own normals.
Mesh Box(float a, float b, float c) {
  Mesh m;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& f : n) {
    // Two axes across the face: u, and v = n x u, so the corners turn
    // counter-clockwise seen from outside.
    const float uAxis[3] = {std::fabs(f[0]) > 0 ? 0.0f : 1.0f, std::fabs(f[0]) > 0 ? 1.0f : 0.0f, 0};
    const float vAxis[3] = {f[1] * uAxis[2] - f[2] * uAxis[1], f[2] * uAxis[0] - f[0] * uAxis[2],
                            f[0] * uAxis[1] - f[1] * uAxis[0]};
    const uint16_t base = uint16_t(m.vertices.size());
    for (int k = 0; k < 4; ++k) {
      const float su = (k == 1 || k == 2) ? 1.0f : -1.0f, sv = k >= 2 ? 1.0f : -1.0f;
      const float p[3] = {f[0] + su * uAxis[0] + sv * vAxis[0], f[1] + su * uAxis[1] + sv * vAxis[1],
                          f[2] + su * uAxis[2] + sv * vAxis[2]};
      GrBuildVertexRec v;
      GrBuildVertex(&v, {p[0] * a, p[1] * b, p[2] * c}, {f[0], f[1], f[2]}, (su + 1) / 2, (sv + 1) / 2);
      m.vertices.push_back(v);
    }
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) m.indices.push_back(uint16_t(base + k));
  }
  return m;
}

// A sphere of `rings` x `segments` quads.
Mesh Sphere(float r, uint32_t rings, uint32_t segments) {
  Mesh m;
  for (uint32_t i = 0; i <= rings; ++i) {
    const float phi = 3.14159265f * float(i) / float(rings);
    for (uint32_t j = 0; j <= segments; ++j) {
      const float theta = 6.2831853f * float(j) / float(segments);
      const Vec3 n = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
      GrBuildVertexRec v;
      GrBuildVertex(&v, {n.x * r, n.y * r, n.z * r}, n, float(j) / float(segments), float(i) / float(rings));
      m.vertices.push_back(v);
    }
  }
  for (uint32_t i = 0; i < rings; ++i)
    for (uint32_t j = 0; j < segments; ++j) {
      const uint16_t a = uint16_t(i * (segments + 1) + j), b = uint16_t(a + segments + 1);
      for (uint16_t k : {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)}) m.indices.push_back(k);
    }
  return m;
}

// Column-major matrices for column vectors.
void Multiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

void ViewProjection(float out[16]) {
  Vec3 f = {kTarget.x - kEye.x, kTarget.y - kEye.y, kTarget.z - kEye.z};
  const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  f = {f.x / fl, f.y / fl, f.z / fl};
  Vec3 s = {f.y * 1 - f.z * 0, f.z * 0 - f.x * 1, 0};   // f x up(0, 0, 1)
  const float sl = std::sqrt(s.x * s.x + s.y * s.y);
  s = {s.x / sl, s.y / sl, 0};
  const Vec3 u = {s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
  const float view[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0,
                          -(s.x * kEye.x + s.y * kEye.y + s.z * kEye.z), -(u.x * kEye.x + u.y * kEye.y + u.z * kEye.z),
                          f.x * kEye.x + f.y * kEye.y + f.z * kEye.z, 1};
  const float t = 1.0f / std::tan(kFov / 2), aspect = float(kWidth) / float(kHeight), n = 1;
  const float projection[16] = {t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (kFar + n) / (n - kFar), -1,
                                0, 0, 2 * kFar * n / (n - kFar), 0};
  Multiply(out, projection, view);
}

struct Rig {
  std::unique_ptr<HostGfxExecutor> exec;
  PropSet* block = nullptr;
  HGrDevice device = nullptr;
  std::vector<Mesh> meshes;
  std::vector<uint32_t> colors;
  std::vector<HGrModel> models;
  std::vector<HGrLight> lights;
  std::vector<HostGfxGlPlainPart> parts;   // in material order
  HostGfxGlPlainScene* plain = nullptr;
  uint32_t fog = 0xFF8090A0, clear = 0xFF404C59;

  // The renderer's calls run with the rig's property block current.
  struct Current {
    PropSet* old;
    explicit Current(PropSet* block) : old(ExeGetContext()) { ExeSetContext(block); }
    ~Current() { ExeSetContext(old); }
  };

  Rig() = default;
  Rig(Rig&&) = default;
  // Everything goes before the process's Direct3D binding checks its users at exit.
  ~Rig() {
    if (!exec) return;
    HostGfxGlPlainSceneDestroy(plain);
    if (block) {
      Current current(block);
      for (HGrModel m : models) HandleClose(m);
      for (HGrLight l : lights) HandleClose(l);
      if (device) HandleClose(device);
      Dx9BindExit();
      HostGfxSetOpener(nullptr);
    }
    PropDestroy(block);
  }

  bool Frame() {
    if (!device) return false;
    Current current(block);
    GrDeviceBeginScene(device);
    GrDeviceClear(device, 3, &clear);
    GrModelSetCameraMany(uint32_t(models.size()), models.data());
    GrDeviceRenderModels(device, uint32_t(models.size()), models.data(), 0);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
    GrDeviceFlush(GrDeviceFromHandle(device));
    HostGfxGlFinish(exec.get());
    return true;
  }
};

HostGfxExecutor* g_gfxFrameExec = nullptr;

// Made on first use and kept for both rows of the pair; released when a
// later benchmark takes the device binding over (made again if asked for).
std::unique_ptr<Rig>& RigSlot() {
  static std::unique_ptr<Rig> rig;
  return rig;
}

Rig MakeRig() {
  Rig r;
  r.exec = HostGfxGlCreate();
  r.models.reserve(kParts);
  if (!r.exec) return r;
  r.block = PropCreate(PROP_FLAG_INTERACTIVE);
  Rig::Current current(r.block);
  HostTestSetScreenSize(1600, 1200);
  g_gfxFrameExec = r.exec.get();
  Dx9BindExit();
  HostGfxSetOpener([]() -> HostGfx* { return HostGfxOpenWith(g_gfxFrameExec); });
  r.device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
  if (!r.device) return r;
  GrDeviceSetMode(r.device, 2);
  GrDeviceSetOption(r.device, 2, 10, kWidth);
  GrDeviceSetOption(r.device, 2, 11, kHeight);
  if (GrDeviceCommitOptions(r.device) != 1) {
    r.device = nullptr;
    return r;
  }

  r.meshes = {Box(1, 1, 1), Sphere(1.2f, 8, 12), Box(0.6f, 0.6f, 2), Sphere(0.8f, 6, 10)};
  for (uint32_t t = 0; t < kTextures; ++t)
    r.colors.push_back(0xFF000000u | ((0x40 + t * 37 % 0xC0) << 16) | ((0x60 + t * 53 % 0xA0) << 8) |
                       (0x50 + t * 71 % 0xB0));
  std::vector<HGrTexture> textures;
  for (uint32_t c : r.colors) textures.push_back(GrBuildSolidTexture(c));
  // Each material: its first texture by the lit colour, then by its second.
  std::vector<HGrMaterial> materials;
  for (uint32_t k = 0; k < kMaterials; ++k) {
    const HGrTexture pair[2] = {textures[2 * k], textures[2 * k + 1]};
    const uint32_t codes[2] = {0, 13};
    const uint32_t flags[2] = {GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_COLOR_DIFFUSE, 0};
    materials.push_back(GrMaterialCreate(2, pair, codes, flags, nullptr, nullptr, 0, 0));
  }
  // One model per (mesh, material), cloned for the parts that share it.
  std::vector<HGrModel> bases;
  for (uint32_t k = 0; k < kMaterials; ++k)
    for (const Mesh& m : r.meshes)
      bases.push_back(GrBuildModel(uint32_t(m.vertices.size()), m.vertices.data(), uint32_t(m.indices.size()),
                                   m.indices.data(), materials[k]));
  for (uint32_t i = 0; i < kParts; ++i) {
    const uint32_t mesh = i % kMeshes, material = (i / kMeshes) % kMaterials;
    const float x = float(i % kColumns) * kSpacing, y = float(i / kColumns) * kSpacing;
    HGrModel m = GrModelCreateClone(bases[material * kMeshes + mesh]);
    GrMatrix world;
    GrMatrixIdentity(&world);
    world.m[0][3] = x, world.m[1][3] = y, world.m[2][3] = 1;
    GrTransLoadTop(GR_STACK_OBJECT, world);
    GrModelSetTransform(m, 0);
    r.models.push_back(m);
    HostGfxGlPlainPart p{mesh, 2 * material, 2 * material + 1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 1, 1}};
    r.parts.push_back(p);
  }
  std::stable_sort(r.parts.begin(), r.parts.end(), [](const HostGfxGlPlainPart& a, const HostGfxGlPlainPart& b) {
    return a.texture0 != b.texture0 ? a.texture0 < b.texture0 : a.mesh < b.mesh;
  });
  for (HGrModel b : bases) HandleClose(b);
  for (HGrMaterial m : materials) HandleClose(m);
  for (HGrTexture t : textures) HandleClose(t);

  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, kFov, kFar, float(kWidth) / float(kHeight));
  GrTransLookAt(GR_STACK_VIEW, kEye, kTarget, {0, 0, 1});
  // Three directional lights (white, warm, cool) and a white point light over the middle.
  HostGfxGlPlainSceneDesc d;
  const Vec3 directions[3] = {{0.3f, 0.5f, -0.8f}, {-0.6f, 0.2f, -0.4f}, {0.1f, -0.7f, -0.3f}};
  const uint32_t lightColors[4] = {0xFFB0B0B0, 0xFF604020, 0xFF203060, 0xFF808080};
  const uint32_t ambient = 0xFF202020;
  for (uint32_t i = 0; i < 4; ++i) {
    HGrLight light = GrLightCreate(i < 3 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_POINT, &ambient, i == 0 ? 1.0f : 0.0f);
    r.lights.push_back(light);
    GrLightSetDiffuse(light, &lightColors[i], 1);
    if (i < 3) {
      GrLightSetDirection(light, directions[i], 0);
      const float l = std::sqrt(directions[i].x * directions[i].x + directions[i].y * directions[i].y +
                                directions[i].z * directions[i].z);
      d.lights[i][0] = directions[i].x / l, d.lights[i][1] = directions[i].y / l, d.lights[i][2] = directions[i].z / l;
    } else {
      GrLightSetPosition(light, {73.5f, 58, 20}, 0);
      GrLightSetRange(light, INFINITY, 200);
      d.lights[i][0] = 73.5f, d.lights[i][1] = 58, d.lights[i][2] = 20, d.lights[i][3] = 1;
    }
    for (uint32_t c = 0; c < 3; ++c) d.lightColors[i][c] = float((lightColors[i] >> (16 - 8 * c)) & 0xFF) / 255.0f;
  }
  GrModelsUseDefaultLightZone(uint32_t(r.models.size()), r.models.data());
  GrDeviceSetFog(r.device, &r.fog, kFogStart, kFogEnd);

  std::vector<HostGfxGlPlainMesh> plainMeshes;
  for (const Mesh& m : r.meshes)
    plainMeshes.push_back({&m.vertices[0].x, uint32_t(m.vertices.size()), m.indices.data(), uint32_t(m.indices.size())});
  d.meshes = plainMeshes.data();
  d.meshCount = uint32_t(plainMeshes.size());
  std::vector<uint32_t> blocks(2 * r.colors.size());
  for (size_t t = 0; t < r.colors.size(); ++t) {
    uint32_t block[4] = {};
    GrBuildSolidImage(r.colors[t], block);
    blocks[2 * t] = block[0], blocks[2 * t + 1] = block[1];
  }
  d.textureBlocks = blocks.data();
  d.textureCount = uint32_t(r.colors.size());
  ViewProjection(d.viewProjection);
  d.eye[0] = kEye.x, d.eye[1] = kEye.y, d.eye[2] = kEye.z;
  d.ambient[0] = d.ambient[1] = d.ambient[2] = float(0x20) / 255.0f;
  for (uint32_t c = 0; c < 3; ++c) d.fogColor[c] = float((r.fog >> (16 - 8 * c)) & 0xFF) / 255.0f;
  d.fogStart = kFogStart, d.fogEnd = kFogEnd;
  d.width = kWidth, d.height = kHeight;
  r.plain = HostGfxGlPlainSceneCreate(r.exec.get(), d);
  // Programs link and textures load on the first frames, outside the timing.
  for (int i = 0; i < 3; ++i) r.Frame();
  return r;
}

Rig& TheRig() {
  std::unique_ptr<Rig>& slot = RigSlot();
  if (!slot) {
    slot = std::make_unique<Rig>(MakeRig());
    static const bool registered = (BenchAddBindingHolder([] { RigSlot().reset(); }), true);
    (void)registered;
  }
  return *slot;
}

void Ours(benchmark::State& state) {
  Rig& r = TheRig();
  if (!r.device) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) r.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void PlainGl(benchmark::State& state) {
  Rig& r = TheRig();
  if (!r.plain) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) HostGfxGlPlainSceneRun(r.plain, r.parts.data(), uint32_t(r.parts.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
}

XQ_BENCH_PAIR("gfx/frame/2000-parts-1024x768/plain-gl", 0.8, Ours, PlainGl);

}  // namespace
