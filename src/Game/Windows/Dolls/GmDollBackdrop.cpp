// The doll's backdrop: a textured band round the figure whose two layers
// scroll at their own speeds, tinted by a colour that eases to its goal.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Windows/Dolls/GmDollInternal.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kGmDollBackdropRadius = 184.368744f;
constexpr float kGmDollBackdropExtent = 131.262527f;
constexpr uint32_t kGmDollBackdropSides = 32;
// Blending, both faces, lit by nothing: the band is seen from outside.
constexpr uint32_t kGmDollBackdropMaterialFlags = 992;
// Explicit stages' argument bits: the stage's texture in colour and alpha,
// and the texture factor as the current side; the alpha operation that keeps
// the current alpha.
constexpr uint32_t kGmDollStageTexture = 0x3, kGmDollStageOverFactor = 0x300, kGmDollKeepAlpha = 16;
constexpr float kGmDollBackdropScrollSpeed = 0.1f, kGmDollBackdropScrollWrap = 4096;
constexpr float kGmDollBackdropScale0 = 6.141414f, kGmDollBackdropScale1 = 3.878788f;
constexpr float kGmDollBackdropSpeed0 = 0.4f, kGmDollBackdropSpeed1 = -0.6f;
constexpr Vec3 kGmDollBackdropEye = {0, 220.220215f, 0};
constexpr float kGmDollBackdropFar = 48000;

HGrTexture GmDollBackdropTexture(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, 0);
}

// The first layer tinted by the model's colour, the second multiplied in
// and the third (the same texture, moving the other way) added.
HGrMaterial GmDollBackdropMaterial(uint32_t shaderFlag, bool* shaded) {
  HGrTexture textures[3] = {GmDollBackdropTexture(GM_DOLL_BACKDROP_FILE_A),
                            GmDollBackdropTexture(GM_DOLL_BACKDROP_FILE_B), nullptr};
  textures[2] = textures[1] ? HandleDuplicate(textures[1]) : nullptr;
  const uint32_t codes[3] = {0, 13, 3};
  // The model's colour reaches a stage as the texture factor (a diffuse
  // source would be the band's lighting, which it has none of).
  const uint32_t stageFlags[3] = {GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_ALPHA_FACTOR,
                                  GR_STAGE_USE_TRANSFORM, GR_STAGE_USE_TRANSFORM};
  const int32_t transforms[3] = {0, 0, 1};
  HGrMaterial material = nullptr;
  *shaded = false;
  if (shaderFlag) {
    // The same three layers as explicit stages: each takes its texture, the
    // first tinted by the model's colour (its current side is the factor, as
    // a first stage has no current value), the last adding colour only.
    const uint32_t blends[1] = {0}, stageCounts[1] = {3};
    const uint32_t arguments[3] = {kGmDollStageTexture | kGmDollStageOverFactor, kGmDollStageTexture,
                                   kGmDollStageTexture};
    const uint32_t colourOps[3] = {13, 13, 3}, alphaOps[3] = {13, 13, kGmDollKeepAlpha};
    const uint32_t explicitFlags[3] = {0, GR_STAGE_USE_TRANSFORM, GR_STAGE_USE_TRANSFORM};
    material = GrMaterialCreateEx(1, blends, stageCounts, 3, arguments, textures, colourOps, alphaOps, explicitFlags,
                                  nullptr, transforms, kGmDollBackdropMaterialFlags, 0);
    // A device that cannot draw the shaded form gets the fixed-function one.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) HandleReleaseIfSet(&material);
    *shaded = material != nullptr;
  }
  if (!material)
    material = GrMaterialCreate(3, textures, codes, stageFlags, nullptr, transforms, kGmDollBackdropMaterialFlags, 0);
  for (HGrTexture& t : textures) HandleReleaseIfSet(&t);  // the material keeps its own
  return material;
}

// The scroll then the scale, as the texture stack composes them (identity,
// translate, uniform scale), without its levels: every doll does this twice a
// frame. For a finite offset the product is exact, products of 0 and 1 (the
// sum turning -0 into +0); another goes the stack's way.
void GmDollBackdropTexTransform(HGrModel model, uint32_t n, float offset, float scale) {
  if (std::isfinite(offset) && std::isfinite(scale) && scale > 0) {
    const GrMatrix r{{{scale, 0, 0, offset + 0.0f}, {0, scale, 0, 0}, {0, 0, scale, 0}}, GR_MAT_SCALED};
    GrModelSetTexTransformFrom(model, n, r);
    return;
  }
  const GrMatrix s{{{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, scale, 0}}, GR_MAT_SCALED};
  GrMatrix t, r;
  GrMatrixIdentity(&t);
  GrMatrixTranslate(&t, t, Vec3{offset, 0, 0});
  GrModelSetTexTransformFrom(model, n, *GrMatrixCompose(&r, t, s));
}

}  // namespace

GmDollBackdrop* GmDollBackdropCreate(uint32_t shaderFlag) {
  auto* b = new (MemAlloc(sizeof(GmDollBackdrop), 0, XQ_SOURCE_NAME, __LINE__)) GmDollBackdrop();
  b->shaderFlag = shaderFlag;
  HGrMaterial material = GmDollBackdropMaterial(shaderFlag, &b->shaded);
  b->model = GrBuildPolygonModel(Vec3{0, 0, 0}, kGmDollBackdropExtent, -kGmDollBackdropExtent,
                                 kGmDollBackdropRadius, kGmDollBackdropSides, material);
  HandleCloseSafe(material);
  if (b->model) {
    // A built model's placement starts empty, which draws the band as a point.
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrModelSetTransform(b->model, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
  }
  return b;
}

void GmDollBackdropFree(GmDollBackdrop* b) {
  if (!b) return;
  HandleReleaseIfSet(&b->model);
  b->~GmDollBackdrop();
  MemFree(b);
}

void GmDollBackdropSetColour(GmDollBackdrop* b, uint32_t argb, bool immediate) {
  const float goal[4] = {float((argb >> 16) & 0xFF), float((argb >> 8) & 0xFF), float(argb & 0xFF),
                         float(argb >> 24)};
  for (uint32_t i = 0; i < 4; ++i) {
    b->colourGoal[i] = goal[i];
    if (immediate) b->colour[i] = goal[i], b->colourVelocity[i] = 0;
  }
}

void GmDollBackdropStep(GmDollBackdrop* b, float dt) {
  for (uint32_t i = 0; i < 4; ++i)
    MathSmoothDamp(&b->colour[i], b->colourGoal[i], &b->colourVelocity[i], b->colourSmooth, dt);
  b->scroll = std::fmod(b->scroll + kGmDollBackdropScrollSpeed * dt, kGmDollBackdropScrollWrap);
  if (!b->model) return;
  GmDollBackdropTexTransform(b->model, 0, kGmDollBackdropSpeed0 * b->scroll, kGmDollBackdropScale0);
  GmDollBackdropTexTransform(b->model, 1, kGmDollBackdropSpeed1 * b->scroll, kGmDollBackdropScale1);
  auto byte = [](float v) { return uint32_t(std::clamp(std::floor(v), 0.0f, 255.0f)); };
  const uint32_t argb = byte(b->alpha * 255) << 24 | byte(b->colour[0]) << 16 | byte(b->colour[1]) << 8 |
                        byte(b->colour[2]);
  GrModelSetColor(b->model, argb);
}

void GmDollBackdropAttachView(GmDollBackdrop* b) {
  if (!b->model) return;
  // The band's view is fixed but for the screen's shape: a new camera only
  // when that changes (making one per frame was a tenth of a doll's step).
  float aspect = 1;
  if (GrDeviceExists()) {
    const uint32_t width = GrDeviceGetOption(nullptr, 10), height = GrDeviceGetOption(nullptr, 11);
    if (width && height) aspect = float(width) / float(height);
  }
  if (aspect == b->viewAspect) return;
  b->viewAspect = aspect;
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, kGmDollBackdropEye, Vec3{0, 0, 0}, Vec3{0, 0, -1});
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspectiveForScreen(0, GM_DOLL_FOV, kGmDollBackdropFar);
  GrModelSetCamera(b->model);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}
