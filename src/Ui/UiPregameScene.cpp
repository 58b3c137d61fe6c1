// The pre-game stage: the backdrop, pedestal, focus marker, sky and props of
// the art table, the scene light and the characters' light zone, fog, wind
// and the post-processing pass; and the camera rig of springs that frames
// the stage or the focused character and follows the mouse.
#include "Ui/UiPregameInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kUiPregamePi = 3.14159265358979f;
constexpr uint32_t kUiPregameStageFlags = 34, kUiPregameSkyFlags = 162;
// Entry i becomes stage[i] in UiPregameSceneCreate, so this order must stay that of the
// UI_PREGAME_BACKDROP to UI_PREGAME_PEDESTAL enum.
constexpr uint32_t kUiPregameStageFiles[UI_PREGAME_STAGE_MODELS] = {
    UI_ART_STAGE_BACKDROP, UI_ART_STAGE_FOCUS_MARKER, UI_ART_STAGE_DETAIL_LOW,
    UI_ART_STAGE_DETAIL_HIGH, UI_ART_STAGE_MIRROR,    UI_ART_STAGE_PEDESTAL};
constexpr uint32_t kUiPregamePropFiles[2] = {UI_ART_PROP_0, UI_ART_PROP_1};
// Colours (r, g, b) as words.
constexpr uint32_t kUiPregameSunDiffuse = 0xFF464950u;  // (70, 73, 80)
constexpr uint32_t kUiPregameSunAmbient = 0xFF634D34u;  // (99, 77, 52)
constexpr float kUiPregameSunDiffuseLevel = 0.8f, kUiPregameSunAmbientLevel = 0.35f;
constexpr uint32_t kUiPregameKeyDiffuse = 0xFF5792B7u;  // (87, 146, 183)
constexpr uint32_t kUiPregameKeyAmbient = 0xFF8B552Bu;  // (139, 85, 43)
constexpr float kUiPregameKeyDiffuseLevel = 0.553554f, kUiPregameKeyAmbientLevel = 0.503504f;
constexpr Vec3 kUiPregameKeyDirection = {-0.263263f, -0.801802f, -0.177177f};
constexpr float kUiPregameFillLevel = 0.618218f;
constexpr float kUiPregameSunPitch = 0.278309f, kUiPregameSunYaw = 1.0f;
constexpr uint32_t kUiPregameFogColour = 0xFF231511u;  // (35, 21, 17, 255)
constexpr float kUiPregameFogStart = 1190, kUiPregameFogEnd = 13503;
constexpr float kUiPregameFadeStart = 4999, kUiPregameFadeEnd = 5000;
constexpr uint32_t kUiPregamePostMode = 1;
constexpr float kUiPregamePostLevel = 0.5f;
constexpr uint32_t kUiPregameMirrorEffect = 3, kUiPregameMirrorSlot = 5;
constexpr uint32_t kUiPregameStageSlot = 36543, kUiPregameFocusSlot = 39456;
constexpr Vec3 kUiPregameFocusDefault = {0, 0, -60}, kUiPregameFocusForward = {1, 0, 0};
// Up is negative z throughout the scene, which is why heights above the focus point are subtracted
// from z.
constexpr Vec3 kUiPregameUp = {0, 0, -1};
constexpr uint32_t kUiPregameHighDetailFeature = 0x10000, kUiPregameFeatureOption = 19;
constexpr uint32_t kUiPregameDetailOption = 9, kUiPregameDetailLevel = 2;
constexpr float kUiPregameFar = 48000;
// The camera rig.
constexpr float kUiPregameFovWide = 1.3089969f, kUiPregameFovClose = 0.87266463f;
constexpr float kUiPregameCreatePitch = 0.0190058f;
constexpr float kUiPregameStageDistance = 100, kUiPregameWideDistance = 120.00001f, kUiPregameCloseDistance = 85;
constexpr Vec2 kUiPregameStageOffset = {-50, 75};
constexpr float kUiPregameTurnRate = 0.01f;
constexpr float kUiPregameZoomMin = 85, kUiPregameZoomMax = 250;
constexpr float kUiPregameWheelRate = -0.114583336f, kUiPregameDragTurn = 0.0013962634f, kUiPregameDragZoom = -750;
// A positive pitch raises the eye above the look-at point, so the limits, in radians, let the
// camera go about 14 degrees below level and 54 degrees above it.
constexpr float kUiPregamePitchMin = -0.24504423f, kUiPregamePitchMax = 0.9424779f;
constexpr float kUiPregameDefaultHeight = 70;
constexpr uint32_t kUiPregameAxisPitch = 1, kUiPregameAxisYaw = 2, kUiPregameAxisZoom = 4;
// Indexed by camera mode: the stage takes no mouse input, wide creation only yaw, close creation
// and selection all three axes (1 + 2 + 4 = 7).
constexpr uint32_t kUiPregameAxes[4] = {0, kUiPregameAxisYaw, 7, 7};
// Wind.
constexpr float kUiPregameWindSpeed = 5.6f, kUiPregameWindRateX = 2.223f, kUiPregameWindRateY = 3.223f,
                kUiPregameWindShiftY = 0.1243123f;
// Backdrop sounds.
constexpr uint32_t kUiPregameLoginSoundFlags = 65, kUiPregameAmbientSoundFlags = 67;
constexpr float kUiPregameAmbientRetry = 1.0f;

// Turns the two angles into a unit vector, about (0.52, 0.81, 0.27); the positive z means that it
// points downwards.
Vec3 UiPregameSun() {
  return {std::cos(kUiPregameSunPitch) * std::cos(kUiPregameSunYaw),
          std::cos(kUiPregameSunPitch) * std::sin(kUiPregameSunYaw), std::sin(kUiPregameSunPitch)};
}

// The caller owns the returned handle. The model is created at the origin, and those that belong
// elsewhere are moved later through UiPregamePlace.
HModel UiPregameModel(uint32_t fileId, uint32_t flags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  const float origin[3] = {0, 0, 0};
  return ModelCreateFromFile(name, origin, flags, nullptr);
}

// A direction flattened onto the ground and normalised; zero when it has no horizontal part.
Vec3 UiPregameFlat(const Vec3& v) {
  // Dividing by the horizontal length alone drops the slope: (3, 4, 12) has length 5 here and
  // gives (0.6, 0.8, 0).
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  return len > 0 ? Vec3{v.x / len, v.y / len, 0} : Vec3{0, 0, 0};
}

Vec3 UiPregameUnit(const Vec3& v) {
  const float len = std::sqrt(Vec3LengthSq(v));
  // A zero vector stays zero instead of turning into NaNs through the division.
  return len > 0 ? Vec3Scaled(v, 1 / len) : Vec3{0, 0, 0};
}

void UiPregamePlace(HModel model, const Vec3& position, const Vec3& forward) {
  const float pos[3] = {position.x, position.y, position.z};
  // A zero forward is the mark for "no direction known", as UiPregameFlat returns it, and selects
  // the model library's default facing.
  const bool none = forward.x == 0 && forward.y == 0 && forward.z == 0;
  const float fwd[3] = {forward.x, forward.y, forward.z};
  ModelSetPosition(model, pos, none ? MODEL_DEFAULT_FORWARD : fwd);
}

float UiPregameClamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Turns the yaw by `delta`, current and target together: when the target
// wraps past pi, the current value moves by the same turn, so the spring
// between them never takes the long way round.
void UiPregameTurn(UiSpring* yaw, float delta) {
  // Example: current 3.0 and target 3.1 turned by 0.1 give 3.1 and 3.2; the target is past pi, so
  // both lose a full turn and end at about -3.18 and -3.08, still 0.1 apart. The current value may
  // lie outside the range, which does no harm to the sines and cosines taken of it.
  yaw->current += delta;
  yaw->target += delta;
  const float turn = 2 * kUiPregamePi;
  while (yaw->target > kUiPregamePi) yaw->target -= turn, yaw->current -= turn;
  while (yaw->target < -kUiPregamePi) yaw->target += turn, yaw->current += turn;
}

// Framing and drawing both take the mode from here; if they differed, the view height measured for
// a figure would not be the one it is drawn with.
uint32_t UiPregameProjectionMode() { return ParamGetFlag(PARAM_OLDFOV) ? GR_FOV_DIAGONAL : GR_FOV_VERTICAL; }

}  // namespace

HSound (*g_uiPregamePlaySound)(const wchar* fileName, uint32_t flags) = SndCreate;

void UiSpringUpdate(UiSpring* spring, float dt) {
  // The velocity is kept between calls, so a target changed in mid-flight bends the motion instead
  // of restarting it.
  MathSmoothDamp(&spring->current, spring->target, &spring->velocity, spring->smoothTime, dt);
}

void UiSpringUpdate(UiSpring2* spring, float dt) {
  MathSmoothDamp(&spring->current.x, spring->target.x, &spring->velocity.x, spring->smoothTime, dt);
  MathSmoothDamp(&spring->current.y, spring->target.y, &spring->velocity.y, spring->smoothTime, dt);
}

// ---- The scene ---------------------------------------------------------------------------------

void UiPregameSceneCreate(UiPregame* p) {
  // Current and target values start out equal, so the camera begins at rest in the stage pose
  // instead of sliding into it.
  p->pitch.current = p->pitch.target = 0;
  p->offset.current = p->offset.target = kUiPregameStageOffset;
  p->distance.current = p->distance.target = kUiPregameStageDistance;
  p->fov.current = p->fov.target = kUiPregameFovWide;
  p->yaw.current = p->yaw.target = 0;
  // A provisional view with the eye at the origin, looking along +y; UiPregameDraw replaces it
  // with the real eye and ray.
  ModelViewChanged(0, 0, 0, 0, 1, 0);
  for (uint32_t i = 0; i < UI_PREGAME_STAGE_MODELS; ++i)
    p->stage[i] = UiPregameModel(kUiPregameStageFiles[i], kUiPregameStageFlags);
  p->sky = UiPregameModel(UI_ART_SKY, kUiPregameSkyFlags);
  for (uint32_t i = 0; i < 2; ++i) p->props[i] = UiPregameModel(kUiPregamePropFiles[i], kUiPregameStageFlags);

  const Vec3 sun = UiPregameSun();
  p->sceneLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, &kUiPregameSunDiffuse, kUiPregameSunDiffuseLevel);
  GrLightSetDirection(p->sceneLight, sun, 0);
  GrLightSetColor(p->sceneLight, &kUiPregameSunAmbient, kUiPregameSunAmbientLevel);
  // The zone's lights are for the characters: UiPregameOnTick assigns their draw lists to it,
  // while the stage models are left out.
  p->zone = GrLightZoneCreate(0);
  p->zoneLights[0] = GrLightCreateInZone(p->zone, GR_LIGHT_DIRECTIONAL, &kUiPregameKeyDiffuse, kUiPregameKeyDiffuseLevel);
  GrLightSetColor(p->zoneLights[0], &kUiPregameKeyAmbient, kUiPregameKeyAmbientLevel);
  GrLightSetDirection(p->zoneLights[0], kUiPregameKeyDirection, 0);
  // The second zone light shares the scene light's diffuse colour and direction but has its own
  // level.
  p->zoneLights[1] = GrLightCreateInZone(p->zone, GR_LIGHT_DIRECTIONAL, &kUiPregameSunDiffuse, kUiPregameFillLevel);
  GrLightSetDirection(p->zoneLights[1], sun, 0);

  PostProcResetSettings();
  PostProcSetBaseLevel(kUiPregamePostMode, kUiPregamePostLevel);
  // Runs before UiPregamePlaceStage, which reads the backdrop's slot points. No list is passed, as
  // nothing is to be drawn yet.
  ModelUpdateForDraw(p->stage[UI_PREGAME_BACKDROP], nullptr, 0, 0);
  UiPregamePlaceStage(p);
  GrDeviceSetFog(nullptr, &kUiPregameFogColour, kUiPregameFogStart, kUiPregameFogEnd);
  GrDeviceSetFadeRange(nullptr, kUiPregameFadeStart, kUiPregameFadeEnd);
  // This mode is not held per model, so UiPregameSceneFree has to set it back to 0.
  MdlTexSetShaderMode(1);
}

void UiPregameSceneFree(UiPregame* p) {
  // The lists still refer to the models of the last draw, so they are emptied before those models'
  // handles are closed.
  for (ModelDrawList& list : p->lists) list.FreeStorage();
  for (HModel& m : p->stage) HandleCloseSafe(m), m = nullptr;
  for (HModel& m : p->props) HandleCloseSafe(m), m = nullptr;
  HandleCloseSafe(p->sky);
  p->sky = nullptr;
  // The lights inside the zone are closed before the zone itself.
  for (HGrLight& l : p->zoneLights) HandleCloseSafe(l), l = nullptr;
  HandleCloseSafe(p->sceneLight);
  HandleCloseSafe(p->zone);
  p->sceneLight = p->zone = nullptr;
  MdlTexSetShaderMode(0);
}

void UiPregamePlaceStage(UiPregame* p) {
  Array<Vec3> points(4), directions(4);
  // The backdrop model itself says where the figures stand and which way they face. Characters and
  // camera both build on focusPoint and stageForward, so this has to run before either is placed.
  ModelSetSlotData(p->stage[UI_PREGAME_BACKDROP], kUiPregameStageSlot, &points, &directions);
  // A backdrop without the slot leaves the focus at the origin and the forward at zero, for which
  // the placing functions use the default facing.
  p->focusPoint = points.Count() ? points[0] : Vec3{0, 0, 0};
  p->stageForward = directions.Count() ? UiPregameFlat(directions[0]) : Vec3{0, 0, 0};
  UiPregamePlace(p->stage[UI_PREGAME_PEDESTAL], p->focusPoint, p->stageForward);
}

void UiPregamePlaceCharacter(const UiPregame* p, UiChModel* model) {
  const Vec3& f = p->stageForward;
  const bool none = f.x == 0 && f.y == 0 && f.z == 0;
  const float position[3] = {p->focusPoint.x, p->focusPoint.y, p->focusPoint.z};
  const float forward[3] = {f.x, f.y, f.z};
  UiChModelSetPosition(model, position, none ? MODEL_DEFAULT_FORWARD : forward);
}

void UiPregameFocusModel(UiPregame* p, UiChModel* model) {
  Array<Vec3> points(4), directions(4);
  // The marker's place comes from a slot of the character's model, so it has to be set again when
  // the figure changes; a model without the slot gets the fixed default point and facing.
  UiChModelGetSlotPoints(model, kUiPregameFocusSlot, &points, &directions);
  const Vec3 at = points.Count() ? points[0] : kUiPregameFocusDefault;
  const Vec3 flat = directions.Count() ? UiPregameFlat(directions[0]) : Vec3{0, 0, 0};
  // Testing x and y is enough, because UiPregameFlat returns a z of 0.
  const bool none = flat.x == 0 && flat.y == 0;
  UiPregamePlace(p->stage[UI_PREGAME_FOCUS_MARKER], at, none ? kUiPregameFocusForward : flat);
}

// ---- The camera ----------------------------------------------------------------------------------

uint32_t UiPregameCameraAxes(uint32_t mode) { return mode < 4 ? kUiPregameAxes[mode] : 0; }

void UiPregameUpdateCamera(UiPregame* p, float dt) {
  // The stage view circles slowly: at 0.01 radians per unit of dt, a full turn takes about 628
  // units. UiPregameTurn moves current and target alike, so the yaw spring does not lag behind
  // this turn.
  if (p->cameraMode == UI_PREGAME_CAMERA_STAGE) UiPregameTurn(&p->yaw, dt * kUiPregameTurnRate);
  UiSpringUpdate(&p->pitch, dt);
  UiSpringUpdate(&p->offset, dt);
  UiSpringUpdate(&p->distance, dt);
  UiSpringUpdate(&p->fov, dt);
  UiSpringUpdate(&p->yaw, dt);
}

void UiPregameCameraPose(const UiPregame* p, bool targets, Vec3* eye, Vec3* lookAt) {
  const float yaw = targets ? p->yaw.target : p->yaw.current;
  const float pitch = targets ? p->pitch.target : p->pitch.current;
  const Vec2 off = targets ? p->offset.target : p->offset.current;
  const float distance = targets ? p->distance.target : p->distance.current;
  // This direction runs from the look-at point to the eye, not the way the camera looks. The x
  // offset slides both points along its horizontal part, the y offset raises both. With the
  // stage's values, yaw 0 and the focus at the origin, the look-at is (0, -50, -75) and the eye
  // (0, 50, -75).
  const Vec3 forward = {std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), -std::sin(pitch)};
  *lookAt = Vec3Sum(Vec3Sum(p->focusPoint, Vec3{off.x * std::sin(yaw), off.x * std::cos(yaw), 0}), Vec3{0, 0, -off.y});
  *eye = Vec3Sum(*lookAt, Vec3Scaled(forward, distance));
}

UiChModel* UiPregameFramedModel(const UiPregame* p) {
  // A selected entry without a model falls through to the creation entry, whose model may be null
  // as well, so callers must expect null.
  if (p->selected >= 0 && uint32_t(p->selected) < p->list.Count() && p->list[uint32_t(p->selected)].model)
    return p->list[uint32_t(p->selected)].model;
  if (p->creationIndex >= 0 && uint32_t(p->creationIndex) < p->list.Count())
    return p->list[uint32_t(p->creationIndex)].model;
  return nullptr;
}

void UiPregameMeasure(const UiPregame* p, UiChModel* model, bool poll, float out[2], float* drawn) {
  (void)p;
  out[0] = out[1] = 0;
  if (drawn) *drawn = 0;
  if (model) {
    // Polling first lets composites that have just finished count in the measurement.
    // UiPregameOnTick passes false, as it polls once per tick itself.
    if (poll) CpsPollComposites();
    g_uiPregameModelCalls.measure(model, out, drawn);
  }
  // The default applies only when both values are zero; a single zero is kept as reported. The
  // drawn height stays 0 then, unless the measuring call set it.
  if (out[0] == 0 && out[1] == 0) out[0] = out[1] = kUiPregameDefaultHeight;
}

void UiPregameLookAt(const Vec3& eye, const Vec3& lookAt, bool mirrored, bool flattened) {
  Vec3 e = eye, a = lookAt;
  // Mirroring reflects both points in the plane z = 0.
  if (mirrored) e.z = -e.z, a.z = -a.z;
  if (flattened) {
    // Flattening moves the eye over the origin and keeps direction and height: eye (10, 20, -5)
    // and look-at (13, 24, -5) become (0, 0, -5) and (3, 4, -5). The look-at must be shifted
    // before the eye's x and y are cleared.
    a.x -= e.x, a.y -= e.y;
    e.x = e.y = 0;
  }
  // The look-at multiplies onto the top of the stack.
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, e, a, kUiPregameUp);
}

namespace {
// The camera posed from its targets on fresh tops of the projection and view
// stacks (UiPregamePopCamera takes them off); answers the eye.
Vec3 UiPregamePushTargetCamera(const UiPregame* p) {
  Vec3 eye, at;
  // Posing from the targets gives the view the springs will settle on, so results do not depend on
  // how far a camera move has got.
  UiPregameCameraPose(p, true, &eye, &at);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  UiPregameLookAt(eye, at, false, false);
  FrSetPerspective(p->frame, UiPregameProjectionMode(), p->fov.target, kUiPregameFar);
  return eye;
}
void UiPregamePopCamera() {
  // Each UiPregamePushTargetCamera needs exactly one call of this before its caller returns, or
  // the stacks keep growing.
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}
}  // namespace

void UiPregameFrameCamera(UiPregame* p, bool poll) {
  if (p->cameraMode == UI_PREGAME_CAMERA_STAGE) {
    // The stage view has a fixed offset, so no figure is measured for it.
    p->offset.target = kUiPregameStageOffset;
    return;
  }
  // The framing's pose looks straight at the focus point, as the framed
  // camera will: the stage's sideways offset left from mode 0 put the eye
  // half the distance nearer and framed the figure too low.
  p->offset.target.x = 0;
  const Vec3 eye = UiPregamePushTargetCamera(p);
  // Two points in the middle of the screen's bottom edge (a) and top edge (b). They must be taken
  // before the pop, while the target camera is on the stacks.
  Vec3 a = GrTransScreenToWorld(0, 0, -1), b = GrTransScreenToWorld(0, 0, 1);
  UiPregamePopCamera();
  // The horizontal distance from the bottom point to the focus point. Both points are pushed that
  // far along their rays from the eye, to about the figure's depth, so their difference in z
  // measures the world height visible there.
  const float g = std::sqrt((a.x - p->focusPoint.x) * (a.x - p->focusPoint.x) +
                            (a.y - p->focusPoint.y) * (a.y - p->focusPoint.y));
  a = Vec3Sum(a, Vec3Scaled(UiPregameUnit(Vec3Diff(a, eye)), g));
  b = Vec3Sum(b, Vec3Scaled(UiPregameUnit(Vec3Diff(b, eye)), g));
  const float view = a.z - b.z;
  float drawn = 0;
  UiPregameMeasure(p, UiPregameFramedModel(p), poll, p->framing, &drawn);
  // UiPregameOnTick compares later measurements with this height to notice that the figure has
  // changed.
  p->modelHeight = p->framing[0];
  const float h = p->framing[0], s = p->framing[1];
  // The first framing value is the figure's height at the shortest its
  // height setting makes it: a character drawn taller than that had the top
  // of its head above the view whenever the view shows only its top. So the
  // view's top goes to the height it is drawn at when that is the larger.
  const float top = std::max(h, drawn);
  // The height above the focus point to look at. Wide creation centres s while it fits in 80% of
  // the view: view 100 and s 70 give 35. A larger s is put at 40% of the view above the centre: s
  // 90 gives 90 - 40 = 50. The other modes centre h, but when top exceeds the view they align the
  // view's upper edge with it: top 80 and view 60 give 50.
  float m;
  if (p->cameraMode == UI_PREGAME_CAMERA_CREATE_WIDE)
    m = view * 0.8f >= s ? s * 0.5f : s - view * 0.4f;
  else
    m = top > view ? top - view * 0.5f : h * 0.5f;
  p->offset.target = {0, m};
  // The flag is kept until there is a figure, so a framing with nothing to show does not use up
  // the jump.
  if (p->snapToFraming && UiPregameFramedModel(p)) {
    p->snapToFraming = false;
    for (UiSpring* spring : {&p->pitch, &p->distance, &p->fov, &p->yaw}) spring->current = spring->target, spring->velocity = 0;
    // The velocities are cleared too; a leftover one would carry the camera off the spot it was
    // just put on.
    p->offset.current = p->offset.target, p->offset.velocity = {0, 0};
  }
}

Vec2 UiPregameScreenPoint(const UiPregame* p, const Vec3& world) {
  UiPregamePushTargetCamera(p);
  Vec3 seen = world;
  // The point goes through the view first and the projection second. Both read the stack tops, so
  // the pop has to wait until they are done.
  GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &seen);
  Vec4 point = {seen.x, seen.y, seen.z, 1};
  GrTransProjectPoints4(1, &point);
  UiPregamePopCamera();
  return point.w != 0 ? Vec2{point.x / point.w, point.y / point.w} : Vec2{0, 0};
}

void UiPregameScreenExtent(const UiPregame* p, const float heights[2], float out[2]) {
  float y[2];
  for (uint32_t i = 0; i < 2; ++i)
    y[i] = UiPregameScreenPoint(p, {p->focusPoint.x, p->focusPoint.y, p->focusPoint.z - heights[i]}).y;
  // The heights may come in either order, so the results are sorted by projected y.
  out[0] = y[0] < y[1] ? y[0] : y[1];
  out[1] = y[0] < y[1] ? y[1] : y[0];
}

void UiPregameSetCameraMode(UiPregame* p, uint32_t mode) {
  EDASSERTMSG(mode < 4, "UiPregameSetCameraMode: no such mode");
  // If execution goes on past the assertion, a bad mode leaves the camera as it was.
  if (mode >= 4) return;
  switch (mode) {
    case UI_PREGAME_CAMERA_STAGE:
      // The yaw is left alone, so the slow turn carries on from wherever the camera stands.
      p->pitch.target = 0, p->distance.target = kUiPregameStageDistance, p->fov.target = kUiPregameFovWide;
      break;
    case UI_PREGAME_CAMERA_CREATE_WIDE:
      p->pitch.target = kUiPregameCreatePitch, p->distance.target = kUiPregameWideDistance;
      p->fov.target = kUiPregameFovWide;
      break;
    case UI_PREGAME_CAMERA_CREATE_CLOSE:
      p->pitch.target = kUiPregameCreatePitch, p->distance.target = kUiPregameCloseDistance;
      // UiPregameTurn keeps the yaw target within pi of 0, so this return to the front is about
      // half a turn at most.
      p->fov.target = kUiPregameFovClose, p->yaw.target = 0;
      break;
    default:
      // Only the change from the stage sets pitch, distance and yaw. Coming from creation,
      // selection keeps the angle and distance the camera had, such as the close view's 85, and
      // changes just the field of view.
      if (p->cameraMode == UI_PREGAME_CAMERA_STAGE) {
        p->pitch.target = kUiPregameCreatePitch, p->distance.target = kUiPregameStageDistance;
        p->yaw.target = 0;
        p->snapToFraming = true;
      }
      p->fov.target = kUiPregameFovWide;
      break;
  }
  // A jump still waiting for a figure is dropped when selection is left; otherwise it would cut
  // short the next mode's glide.
  if (mode != UI_PREGAME_CAMERA_SELECT) p->snapToFraming = false;
  // Assigned after the switch, which tests the old mode, and before UiPregameFrameCamera, which
  // branches on the new one.
  p->cameraMode = mode;
  UiPregameFrameCamera(p, true);
}

void UiPregameZoomTarget(UiPregame* p, float delta) {
  if (!(UiPregameCameraAxes(p->cameraMode) & kUiPregameAxisZoom)) return;
  // The step starts from the current distance, not the target, and sets both, so it shows at once
  // and replaces a glide in progress. For example, 240 + 20 is held at 250.
  const float d = UiPregameClamp(p->distance.current + delta, kUiPregameZoomMin, kUiPregameZoomMax);
  p->distance.current = p->distance.target = d;
}

void UiPregameWheel(UiPregame* p, float wheel) {
  if (p->cameraMode == UI_PREGAME_CAMERA_STAGE) return;
  // A wheel value of 120 gives -13.75, which brings the camera closer.
  UiPregameZoomTarget(p, wheel * kUiPregameWheelRate);
}

void UiPregameDragCamera(UiPregame* p, float x, float y, uint32_t held) {
  const uint32_t axes = UiPregameCameraAxes(p->cameraMode);
  if (held & FrMaskMiddle) {
    // A drag of 100 turns the camera by about 0.14 radians, or 8 degrees.
    if (axes & kUiPregameAxisYaw) UiPregameTurn(&p->yaw, x * kUiPregameDragTurn);
    if (axes & kUiPregameAxisPitch) {
      const float delta = y * -kUiPregameDragTurn;
      // Current and target are clamped separately: both keep their distance from each other in
      // mid-range, and neither passes a limit.
      p->pitch.current = UiPregameClamp(p->pitch.current + delta, kUiPregamePitchMin, kUiPregamePitchMax);
      p->pitch.target = UiPregameClamp(p->pitch.target + delta, kUiPregamePitchMin, kUiPregamePitchMax);
    }
  }
  // This is a separate test, so with both buttons held one drag can turn and zoom.
  if (held & FrMaskRight) UiPregameZoomTarget(p, y * kUiPregameDragZoom);
}

// ---- Every frame ---------------------------------------------------------------------------------

void UiPregameOnTick(UiPregame* p, float dt) {
  if (UiChModel* model = UiPregameFramedModel(p)) {
    float now[2];
    UiPregameMeasure(p, model, false, now);
    // Changes of up to 1 are ignored: 70 to 70.8 keeps the framing, while 70 to 90, say after new
    // parts have loaded, places the marker and aims the camera again.
    if (std::fabs(now[0] - p->modelHeight) > 1) {
      UiPregameFocusModel(p, model);
      UiPregameFrameCamera(p, true);
    }
  }
  const Vec3 sun = UiPregameSun();
  // These repeat the values of UiPregameSceneCreate on each tick, so a change to the light there
  // alone would not last.
  GrLightSetDirection(p->sceneLight, sun, 0);
  GrLightSetColor(p->sceneLight, &kUiPregameSunAmbient, kUiPregameSunAmbientLevel);
  GrLightSetDiffuse(p->sceneLight, &kUiPregameSunDiffuse, kUiPregameSunDiffuseLevel);
  // Follows the reframing above, so the springs head for the new targets within the same tick.
  UiPregameUpdateCamera(p, dt);
  CpsPollComposites();
  ModelAdvanceTime(dt);
  PostProcSetBaseLevel(kUiPregamePostMode, kUiPregamePostLevel);
  PostProcUpdate(dt);
  for (const UiPregameEntry& e : p->list) {
    if (!e.model) continue;
    UiChModelUpdate(e.model, dt, nullptr);
    // The zone is assigned after the model's update, to the draw list as that leaves it.
    if (e.model->drawList.Count()) GrModelSetLightZone(e.model->drawList.Count(), e.model->drawList.Data(), p->zone);
  }
}

void UiPregameOnDraw(UiPregame* p, float dt) {
  p->windPhase += dt;
  // Sines of different rates make the wind's direction wander, and normalising keeps its strength
  // at 5.6. The shift keeps y off zero at phase 0, where the wind would otherwise vanish; it is
  // (0, 5.6, 0) there.
  const Vec3 along = UiPregameUnit({std::sin(kUiPregameWindRateX * p->windPhase),
                                    std::sin(kUiPregameWindRateY * p->windPhase + kUiPregameWindShiftY), 0});
  p->wind = Vec3Scaled(along, kUiPregameWindSpeed);
  const float wind[3] = {p->wind.x, p->wind.y, p->wind.z};
  ModelSetWind(wind);
  // The pose is stored because UiPregameDraw uses the same eye and look-at. It takes the current
  // values, so the springs' motion is visible.
  UiPregameCameraPose(p, false, &p->eye, &p->lookAt);
  const Vec3 facing = UiPregameUnit(Vec3Diff(p->lookAt, p->eye));
  const SndVec3 position = {p->eye.x, p->eye.y, p->eye.z}, forward = {facing.x, facing.y, facing.z};
  // The sound listener sits at the eye and faces the look-at point, so positioned sounds match the
  // picture.
  SndSetListener(&position, &forward);
  GrDeviceEndScene(nullptr);
  UiPregameDraw(p, dt);
}

void UiPregameDraw(UiPregame* p, float dt) {
  // The lists hold the last frame's models until now; they keep their storage.
  for (ModelDrawList& list : p->lists) list.SetCount(0);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  FrSetPerspective(p->frame, UiPregameProjectionMode(), p->fov.current, kUiPregameFar);
  const HGrTexture effect = PostProcGetEffect(kUiPregameMirrorEffect);
  // The texture is handed to the mirror only when it differs from the last one given.
  if (effect != p->effect) {
    p->effect = effect;
    ModelSetSlotTexture(p->stage[UI_PREGAME_MIRROR], kUiPregameMirrorSlot, effect);
  }
  // The view has to be set before the screen ray is taken from it, and ModelViewChanged must have
  // the new eye and ray before the models below are updated for drawing.
  UiPregameLookAt(p->eye, p->lookAt, false, false);
  const Vec3 ray = GrTransScreenDir(0, 0);
  ModelViewChanged(p->eye.x, p->eye.y, p->eye.z, ray.x, ray.y, ray.z);

  ModelDrawList& main = p->lists[UI_PREGAME_LIST_MAIN];
  ModelDrawList& reflection = p->lists[UI_PREGAME_LIST_REFLECTION];
  ModelUpdateForDraw(p->stage[UI_PREGAME_BACKDROP], &main, dt, 0);
  // Without an effect texture the mirror is left out and the reflection list stays empty.
  if (p->effect) ModelUpdateForDraw(p->stage[UI_PREGAME_MIRROR], &reflection, dt, 0);
  // High detail needs both the device's feature bit and a detail option of at least 2. One of the
  // two detail models is drawn, never both.
  const bool high = (GrDeviceGetOption(nullptr, kUiPregameFeatureOption) & kUiPregameHighDetailFeature) &&
                    GrDeviceGetOption(nullptr, kUiPregameDetailOption) >= kUiPregameDetailLevel;
  ModelUpdateForDraw(p->stage[high ? UI_PREGAME_DETAIL_HIGH : UI_PREGAME_DETAIL_LOW], &main, dt, 0);
  for (HModel prop : p->props) ModelUpdateForDraw(prop, &main, dt, 0);
  // Unlike UiPregameFramedModel, this has no fallback to the creation model, which is therefore
  // drawn only while it is the selected entry.
  UiChModel* selected =
      p->selected >= 0 && uint32_t(p->selected) < p->list.Count() ? p->list[uint32_t(p->selected)].model : nullptr;
  if (selected) {
    ModelUpdateForDraw(p->stage[UI_PREGAME_PEDESTAL], &main, dt, 0);
    ModelUpdateForDraw(p->stage[UI_PREGAME_FOCUS_MARKER], &main, dt, 0);
  }
  if (selected) UiChModelAppendDrawList(selected, &main);

  // Comes once both lists are complete and while the camera is still on the stacks.
  if (main.Count()) GrModelSetCameraMany(main.Count(), main.Data());
  if (reflection.Count()) GrModelSetCameraMany(reflection.Count(), reflection.Data());
  // The sky is not drawn: post-processing below clears the back buffer to
  // the fog's colour (so that where the sky's file or texture is missing the
  // pictures of earlier screens do not stay), or its composite overwrites it,
  // and a sky drawn into it first would never show. Its model stays.
  PostProcApply(main.Count(), main.Data(), reflection.Count(), reflection.Data(), 1, kUiPregameFogColour);
  // The camera stays on the stacks until post-processing has run.
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}

// ---- Backdrop sounds --------------------------------------------------------------------------------

void UiPregameStartSounds(UiPregame* p) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_LOGIN_SOUND, name);
  // Both sounds play without a handle, to their end.
  g_uiPregamePlaySound(name, kUiPregameLoginSoundFlags);
  // The ambient sound starts through the timer, with no delay, so its first try and its retries
  // share UiPregameSoundTimer.
  FrSetTimer(p->frame, UI_PREGAME_TIMER_SOUND, 0);
}

void UiPregameSoundTimer(UiPregame* p) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_AMBIENT_SOUND, name);
  // While the archive lacks the file, the timer is set again to retry after 1.0. Once the sound
  // has been played no timer is set, so it starts once per UiPregameStartSounds.
  if (!FileArchiveHasName(nullptr, name)) return FrSetTimer(p->frame, UI_PREGAME_TIMER_SOUND, kUiPregameAmbientRetry);
  g_uiPregamePlaySound(name, kUiPregameAmbientSoundFlags);
}
