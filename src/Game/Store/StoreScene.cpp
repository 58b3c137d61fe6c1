// The scene behind the store window: five background models faded in and out
// by the page state's or the shown product's theme over a gliding clear
// colour, and a textured overlay across the window.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Sound/SndApi.h"
#include "Game/Store/StoreApi.h"

namespace {

constexpr uint32_t kStoreSceneModelFlags = 0x82;
constexpr float kStoreSceneColourTime = 1.0f, kStoreSceneWeightTime = 0.25f;
constexpr float kStoreSceneAlphaScale = 102;
constexpr uint32_t kStoreSceneClearFlags = 3;  // colour and depth
constexpr uint32_t kStoreSceneClearDepth = 2;
constexpr uint32_t kStoreSceneStartState = 8;
constexpr float kStoreSceneBand = 105;
constexpr uint32_t kStoreOverlayFormat = 257;  // position and one coordinate pair
constexpr uint32_t kStoreOverlayTextureFlags = 48, kStoreOverlayCode = 7, kStoreOverlayStage = 402,
                   kStoreOverlayMaterialFlags = 992;

// Per page state: the model and the colour (blue, green, red bytes).
struct StoreSceneStateRow {
  uint32_t model;
  Vec3 colour;
};
constexpr StoreSceneStateRow kStoreSceneStates[STORE_STATES] = {
    {0, {4, 16, 97}},  {4, {95, 66, 22}},  {0, {42, 41, 71}}, {0, {4, 16, 97}},
    {0, {0, 51, 153}}, {0, {37, 75, 43}},  {0, {0, 51, 153}}, {2, {60, 25, 39}},
    {0, {77, 37, 26}}, {1, {95, 66, 22}},  {4, {37, 75, 43}},
};

// The product themes; any product not named here takes the state's row.
constexpr StoreTheme kStoreSceneProductThemes[4] = {
    {0, {4, 16, 97}, 0xA916DEDAu},
    {1, {95, 66, 22}, 0x41BDBC26u},
    {3, {113, 63, 106}, 0x6838B489u},
    {2, {60, 25, 39}, 0xF1145736u},
};

// The product theme of a store item index, -1 for none.
int StoreSceneProductTheme(uint32_t product) {
  if (product <= 6 || product == 27 || (product >= 31 && product <= 36) || (product >= 43 && product <= 48)) return 0;
  if ((product >= 7 && product <= 13) || product == 28) return 1;
  if (product == 14 || product == 15 || product == 29) return 2;
  if (product == 16 || product == 17) return 3;
  return -1;
}

struct StoreOverlayVertex {
  float x, y, z, u, v;
};

HGrModel StoreOverlayBuild(float top) {
  HGrMaterial material = StoreOverlayMaterialCreate();
  if (!material) return nullptr;
  StoreOverlayVertex v[4] = {{0, 0, 0, 0, 1}, {0, top, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, top, 0, 1, 0}};
  uint16_t indices[6] = {0, 3, 1, 0, 2, 3};
  HGrGeoset geoset = GrGeosetCreate(4, kStoreOverlayFormat, v, 6, indices, 0);
  HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
  HandleCloseSafe(geoset);
  HandleClose(material);
  return model;
}

}  // namespace

StoreTheme StoreSceneTheme(uint32_t state, uint32_t themeProduct) {
  const uint32_t row = state < STORE_STATES ? state : 0;
  if (state != kStoreSceneStartState) {
    const int theme = StoreSceneProductTheme(themeProduct);
    if (theme >= 0) return kStoreSceneProductThemes[theme];
  }
  return {kStoreSceneStates[row].model, kStoreSceneStates[row].colour, 0};
}

void StoreSceneCreate(StoreScene* scene) {
  const float origin[3] = {0, 0, 0};
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(STORE_FILE_SCENE_MODELS[i], name);
    scene->models[i] = ModelCreateFromFile(name, origin, kStoreSceneModelFlags, nullptr);
    scene->weights[i] = {kStoreSceneWeightTime, 0, 0, 0};
  }
  scene->colour = {kStoreSceneColourTime, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  scene->themeProduct = STORE_THEME_NONE;
}

void StoreSceneDestroy(StoreScene* scene) {
  for (HModel& model : scene->models) HandleCloseSafe(model), model = nullptr;
  HandleCloseSafe(scene->overlay);
  scene->overlay = nullptr;
  scene->drawList.FreeStorage();
  SndMusicPlayVars(STORE_MUSIC_AREA, STORE_MUSIC_DEFAULT);
}

void StoreFrameSetTheme(StoreScene* scene) {
  const StoreTheme theme = StoreSceneTheme(scene->state, scene->themeProduct);
  if (theme.music) SndMusicPlayVars(STORE_MUSIC_AREA, theme.music);
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) scene->weights[i].target = i == theme.model ? 1.0f : 0.0f;
  scene->colour.target = theme.colour;
}

void StoreFrameSetThemeProduct(StoreScene* scene, uint32_t product) {
  scene->themeProduct = product;
  StoreFrameSetTheme(scene);
}

void StoreFrameTick(StoreScene* scene, float dt) {
  StoreGlideStep(&scene->colour, dt);
  for (StoreGlide& weight : scene->weights) StoreGlideStep(&weight, dt);
}

float StoreOverlayTop(uint32_t state, float height) {
  if ((state == 9 || state == 10) && height > kStoreSceneBand) return 1 - kStoreSceneBand / height;
  // A window no taller than the band keeps no overlay to speak of: the
  // formula would turn the quad over.
  if (state == 9 || state == 10) return 0;
  return 1;
}

void StoreFramePaint(StoreScene* scene, FrId frame, uint32_t mask, float height) {
  (void)frame;
  if (!(mask & 1)) return;
  HandleCloseSafe(scene->overlay);
  scene->overlay = nullptr;
  if (scene->state == 7 || scene->state == 8) return;
  scene->overlay = StoreOverlayBuild(StoreOverlayTop(scene->state, height));
}

HGrMaterial StoreOverlayMaterialCreate() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(STORE_FILE_OVERLAY, name);
  HGrTexture texture = GrTextureLoad(name, kStoreOverlayTextureFlags);
  if (!texture) return nullptr;
  HGrMaterial material = GrMaterialCreate(1, &texture, &kStoreOverlayCode, &kStoreOverlayStage, nullptr, nullptr,
                                          kStoreOverlayMaterialFlags, 0);
  HandleClose(texture);
  return material;
}

namespace {

uint32_t StoreSceneByte(float component) {
  if (!(component > 0)) return 0;
  return component >= 255 ? 255u : uint32_t(component);
}

void StoreSceneRenderOverlay(StoreScene* scene, const FrCustomRenderRec& rec) {
  if (!scene->overlay) return;
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  const float w = rec.x1 - rec.x0, h = rec.y1 - rec.y0;
  if (w > 0 && h > 0) {
    GrTransWindow(GR_STACK_PROJECTION, {-w / 2, -h / 2, w / 2, h / 2}, 1.0f);
    // The unit square scaled over the rectangle and moved to the window's
    // depth. The renderer's projections keep w = z, so the placement goes on
    // the overlay's own transform rather than on the projection.
    const float row0[4] = {w, 0, 0, -w / 2}, row1[4] = {0, h, 0, -h / 2}, row2[4] = {0, 0, 1, 1};
    GrMatrix place;
    GrMatrixFromRows(&place, row0, row1, row2);
    GrModelSetTransformFrom(scene->overlay, 0, place);
    GrModelSetCamera(scene->overlay);
    GrDeviceRenderModels(nullptr, 1, &scene->overlay, 0);
    GrDeviceEndScene(nullptr);
  }
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}

}  // namespace

void StoreFrameRenderScene(StoreScene* scene, FrId frame, const FrCustomRenderRec& rec) {
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  FrSetPerspective(frame, 0, STORE_SCENE_FOV, STORE_SCENE_FAR);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, STORE_SCENE_EYE, Vec3{0, 0, 0}, STORE_SCENE_UP);
  GrDeviceSetRenderTarget(nullptr, nullptr, 1);
  GrDeviceSetViewport(nullptr, rec.x0, rec.y0, rec.x1, rec.y1);
  // The components are the colour word's blue, green and red bytes.
  const uint32_t argb = 0xFF000000u | StoreSceneByte(scene->colour.value.z) << 16 |
                        StoreSceneByte(scene->colour.value.y) << 8 | StoreSceneByte(scene->colour.value.x);
  GrDeviceClear(nullptr, kStoreSceneClearFlags, &argb);
  // The backdrop is drawn without whatever fog the world left set.
  GrDevicePushFog(nullptr);
  const uint32_t noFog = 0;
  GrDeviceSetFog(nullptr, &noFog, 0, 0);
  GrDeviceSetFadeRange(nullptr, 0, 0);
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) {
    if (!scene->models[i]) continue;
    // Every model is drawn on every frame, a hidden one with alpha 0. The
    // instance is told its opacity too, so that it draws with its
    // translucent materials and the blend shows; at least 1 there, since an
    // instance of opacity 0 lists nothing to draw.
    float weight = scene->weights[i].value;
    weight = weight < 0 ? 0 : weight > 1 ? 1 : weight;
    const auto alpha = uint8_t(weight * kStoreSceneAlphaScale);
    ModelSetAlpha(scene->models[i], alpha ? alpha : 1u);
    scene->drawList.SetCount(0);
    ModelUpdateForDraw(scene->models[i], &scene->drawList, rec.dt, 0);
    if (!scene->drawList.Count()) continue;
    for (uint32_t k = 0; k < scene->drawList.Count(); ++k) GrModelSetAlpha(scene->drawList[k], alpha);
    GrModelSetCameraMany(scene->drawList.Count(), scene->drawList.Data());
    GrDeviceRenderModels(nullptr, scene->drawList.Count(), scene->drawList.Data(), 0);
    GrDeviceEndScene(nullptr);
  }
  scene->drawList.SetCount(0);
  GrDevicePopFog(nullptr);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
  StoreSceneRenderOverlay(scene, rec);
  // The scene is the pages' backdrop: its depth would hide the parts of the
  // page's pictures that lie behind a column.
  GrDeviceClear(nullptr, kStoreSceneClearDepth, &argb);
  GrDeviceEndScene(nullptr);
}
