// The compass face: one quad of three textures over the square, its texture
// turned with the heading; and the small model helpers the layers share.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Compass/CompassInternal.h"
#include "Ui/UiArtApi.h"

namespace {
// The face is built once and afterwards changed only through its transforms: SetRect places and
// sizes the quad, and Update rewrites texture transform 0 from the direction. The helpers load
// textures, wrap a geoset and material into a model and add a model to a frame when the paint mask
// asks for it. Those that set transforms work on the shared transform stacks, so pushes and pops
// must stay paired.
constexpr uint32_t kCompassFaceLayer = 6, kCompassFaceContent = 5;
constexpr uint32_t kCompassFaceMaterialFlags = 992, kCompassFaceSort = 15;
constexpr uint32_t kCompassFaceTextureFlags = 16;

// The texture stage's coordinates over the quad run -1..1: the rows turn
// them by the direction and the half scale maps them onto 0..1.
void CompassFaceTexRows(float cx, float cy) {
  // The rows overwrite the top of the stack, so the caller pushes first and pops after. The scale
  // acts on the coordinates before the rows do, which leaves the 0.5 offset unhalved.
  const float r0[4] = {cx, -cy, 0, 0.5f}, r1[4] = {cy, cx, 0, 0.5f}, r2[4] = {0, 0, 1, 0};
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransMultiply(GR_STACK_TEXCOORD, r0, r1, r2);
  GrTransScaleUniform(GR_STACK_TEXCOORD, 0.5f);
}
}  // namespace

// The caller owns the returned handle and closes it once a material or a copy has been made from
// it.
HGrTexture CompassLoadTexture(uint32_t fileId, uint32_t flags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, flags);
}

void CompassSquareTexRows() {
  // The negative second row flips v: corner (-1, 1) maps to (0, 0) and corner (1, -1) to (1, 1).
  const float r0[4] = {1, 0, 0, 0.5f}, r1[4] = {0, -1, 0, 0.5f}, r2[4] = {0, 0, 1, 0};
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransMultiply(GR_STACK_TEXCOORD, r0, r1, r2);
  GrTransScaleUniform(GR_STACK_TEXCOORD, 0.5f);
}

// Here layer is the content number, tested as a mask bit: content 5 needs 0x20. A null model is
// skipped.
void CompassAddModel(FrId frame, uint32_t mask, HGrModel model, uint32_t layer) {
  if (model && (mask >> layer & 1)) FrAddModels(frame, 1, &model, layer);
}

void CompassIdentityTransform(HGrModel model) {
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

// Takes over both handles and closes them, so the caller must not use geoset or material
// afterwards; it owns only the returned model.
HGrModel CompassModelOf(HGrGeoset geoset, HGrMaterial material, uint32_t layer) {
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  GrModelSetLayer(model, layer);
  CompassIdentityTransform(model);
  return model;
}

CompassModel::CompassModel(const CompassRect& rect) : rect_(rect) {
  HGrTexture textures[3] = {CompassLoadTexture(UI_ART_COMPASS_FACE_0, kCompassFaceTextureFlags),
                            CompassLoadTexture(UI_ART_COMPASS_FACE_1, kCompassFaceTextureFlags),
                            CompassLoadTexture(UI_ART_COMPASS_FACE_2, kCompassFaceTextureFlags)};
  const uint32_t codes[3] = {7, 7, 14};
  const uint32_t stages[3] = {2432, 2432, 1051008};
  // The first two stages take the fixed transform 1, the third the turning one.
  const int32_t transforms[3] = {1, 1, 0};
  HGrMaterial material = GrMaterialCreate(3, textures, codes, stages, nullptr, transforms, kCompassFaceMaterialFlags,
                                          kCompassFaceSort);
  for (HGrTexture t : textures) HandleCloseSafe(t);
  model_ = CompassModelOf(GrBuildQuadGeoset(0, 0, 1, 1, 0, 0), material, kCompassFaceLayer);
  // One push covers both settings, because each row function starts again from identity. Transform
  // 1 is not touched again, while transform 0 holds the direction (0, 1) until the first Update.
  GrTransPush(GR_STACK_TEXCOORD);
  CompassSquareTexRows();
  GrModelSetTexTransform(model_, 1);
  CompassFaceTexRows(0, 1);
  GrModelSetTexTransform(model_, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
  SetRect(rect);
}

CompassModel::~CompassModel() { HandleCloseSafe(model_); }

void CompassModel::SetRect(const CompassRect& rect) {
  rect_ = rect;
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{rect.left, rect.base, 0});
  // The width scales both axes, so the face stays square whatever the height. The tiny fallback
  // keeps a zero or negative width from collapsing or mirroring the quad.
  GrTransScaleUniform(GR_STACK_OBJECT, rect.width > 0 ? rect.width : 1e-4f);
  GrModelSetTransform(model_, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

void CompassModel::AddModels(FrId frame, uint32_t mask) const {
  CompassAddModel(frame, mask, model_, kCompassFaceContent);
}

void CompassModel::Update(Vec2 dir) {
  GrTransPush(GR_STACK_TEXCOORD);
  CompassFaceTexRows(dir.x, dir.y);
  GrModelSetTexTransform(model_, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}
