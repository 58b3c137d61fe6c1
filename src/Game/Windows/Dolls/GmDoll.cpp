// The character doll: its composite (its own or a borrowed one), dressed and
// framed by an orbiting camera whose every value eases to its goal, drawn in
// the frame's custom render with two lights that turn with the camera.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/Windows/Dolls/GmDollInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/UiCharModelApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kGmDollPi = 3.14159265f;
constexpr float kGmDollDistance = 110;
// Together these make a distance of 110 again (110 * cos 7° = 109.18, 110 * sin 7° = 13.41), so
// the high and the level camera are equally far from the target and a zoom does not change the
// figure's size by distance alone.
constexpr float kGmDollHighAway = 109.18008f, kGmDollHighRise = 13.405627f;  // 7 degrees above the target
constexpr float kGmDollFar = 250;
// An unscaled figure is framed at 34 * 1.18 = 40.12, one brought to the reference span at 34.
constexpr float kGmDollBaseHeight = 34, kGmDollBaseRaise = 1.18f;
constexpr float kGmDollScaledSpan = 72;
constexpr float kGmDollTurnPerUnit = 0.002f, kGmDollZoomPerUnit = 0.001f;
constexpr float kGmDollKeyTurn = 0.253866f, kGmDollKeyTilt = 0.507732f;
constexpr uint32_t kGmDollKeyDiffuse = 0xFFD1A486u, kGmDollKeyColour = 0xFF626270u, kGmDollFillDiffuse = 0xFF7DCDFFu;
constexpr float kGmDollKeyIntensity = 0.347f * 1.5f, kGmDollFillIntensity = 0.323232f * 1.5f;
constexpr uint32_t kGmDollLastItemKind = 3803;  // kinds from here on are no worn items
constexpr uint32_t kGmDollClassFlag = 0x40;       // the render list sends message 49 only to such frames
constexpr uint32_t kGmDollNotifyButton = 6, kGmDollNotifyHover = 7;
// Up is negative z, so every height here is subtracted: a point with a smaller z is higher on the
// figure.
constexpr Vec3 kGmDollUp = {0, 0, -1};

// Rows 0-3 are fixed; the rest are filled once at start-up.
GmDollFocus s_gmDollFocus[GM_DOLL_FOCUS_COUNT] = {
    {0x8EBF, 8.7f, 0.22f, 0, 0},
    {0x8EBF, -13.5f, 0.51f, 0, 1},
    {0x9A20, -9.5f, 0.53f, 0, 0},
    {0x9A20, 0.1f, 0, 0, 0},
};
// The ten rows go to indices 4 to 13, so GM_DOLL_FOCUS_COUNT has to leave room for them.
// GmDollFocusRow asserts the flag, since a call from another static initialiser could come before
// this one has run.
const bool s_gmDollFocusFilled = [] {
  const GmDollFocus rows[] = {
      {0x9A20, 0, 0.09f, 0, 0},          {0x9A20, 0.1f, 0.18f, -27.7f, 0}, {0x2483CC, 34.0f, GM_DOLL_FOV, 0, 0},
      {0x5F19EA9B, 3.7f, 0.42f, 0, 0},   {0x932B878, 3.7f, 0.42f, 0, 0},   {0x8EBF, 0, 0.33f, 0, 0},
      {0x8EBF, -20.0f, 0.5f, 0, 0},      {0x9A20, 0, 0.22f, 0, 0},         {0x932A411, 12.0f, 0.4f, 0, 0},
      {0x932B878, 0, 0.25f, 0, 0},
  };
  std::copy(std::begin(rows), std::end(rows), s_gmDollFocus + 4);
  return true;
}();

GmDollListener s_gmDollListener = nullptr;
// Calls made through this table can be replaced by GmDollTestSetCompositeCalls; emblems, part
// masks and single items go straight to the Cps functions.
GmDollCompositeCalls s_gmDollCalls = {CpsCreatePlayer, CpsSetAppearance, CpsGetModel, UiCompositeSetPart};
// The list does not own its dolls. GmDollAttach adds one and GmDollDetach takes it out before
// freeing it, because GmDollStepsModel reads the other entries on every drawn frame.
Array<GmDoll*> s_gmDollLive{8};

// An own figure is held by two handles, ownComposite and its duplicate in composite. Composite
// alone therefore means a borrowed figure, and the two kinds must never be held at once.
bool GmDollBorrowing(const GmDoll* d) { return d->composite && !d->ownComposite; }

uint32_t GmDollWord(const GmDoll* d) { return d->appearance ? d->appearance : ChCliPackField(3, 1); }

// Clearing stepped matters as well: a doll that has let its figure go must not count as the one
// that advanced it in GmDollStepsModel.
void GmDollReleaseComposite(GmDoll* d) {
  HandleReleaseIfSet(&d->composite);
  HandleReleaseIfSet(&d->ownComposite);
  HandleReleaseIfSet(&d->model);
  d->stepped = false;
}

// Slot i with its part flags; the last call of a full refresh plays the idle stance.
void GmDollSetSlot(GmDoll* d, uint32_t slot, uint32_t item, uint32_t dye, bool last) {
  if (d->style & GM_DOLL_STYLE_NO_SLOTS) return;
  // The slot is remembered even while there is no figure, so that GmDollRefreshSlots can dress the
  // next one.
  d->items[slot] = item;
  d->dyes[slot] = dye;
  if (!d->composite) return;
  EDASSERTMSG(d->model, "GmDollProc: a composite without its model");
  uint32_t flags = last ? uint32_t(UI_COMPOSITE_IDLE) : 0u;
  if (d->visibility & GM_DOLL_HIDE_PART_4) flags |= UI_COMPOSITE_EMPTY_PART_4;
  if (d->visibility & GM_DOLL_HIDE_PART_7) flags |= UI_COMPOSITE_EMPTY_PART_7;
  // This bit is passed on unchanged, unlike the two above, so GM_DOLL_HIDE_PART_8 has to keep the
  // value that setPart expects.
  flags |= d->visibility & GM_DOLL_HIDE_PART_8;
  // The change for a borrowed figure is made on a copy; d->items stays whole for the doll's own
  // figure later.
  uint32_t items[GM_DOLL_SLOTS];
  std::memcpy(items, d->items, sizeof items);
  // A borrowed figure wears its own clothes: only what it holds is the doll's.
  if (GmDollBorrowing(d)) std::fill(items + 2, items + GM_DOLL_SLOTS, 0u);
  s_gmDollCalls.setPart(d->composite, d->model, items, d->dyes, slot, flags);
}

// Sends all slots to the figure again after it was made or borrowed. Items that no longer exist
// are dropped from the doll for good, then the model is scaled if the style asks for it, and slot
// 0 is sent a second time to start the idle stance once everything is on.
void GmDollRefreshSlots(GmDoll* d) {
  for (uint32_t i = 0; i < GM_DOLL_SLOTS; ++i) {
    if (d->items[i] && !ItCliItemExists(d->items[i])) d->items[i] = 0;
    GmDollSetSlot(d, i, d->items[i], d->dyes[i], false);
  }
  if ((d->style & GM_DOLL_STYLE_SCALED) && d->model) {
    float x = 0, y = 0, z = 0;
    ModelGetPoint(d->model, d->creatureMode ? 1 : 0, &x, &y, &z);
    const float span = y - z;
    if (span != 0) {
      // A span of 36 gives a scale of 2 and a span of 90 gives 0.8; a negative span gives a
      // negative scale and is refused below.
      const float scale = kGmDollScaledSpan / span;
      // The model takes scales strictly between 0 and 10,000: a reference
      // point that gives another keeps the model as it is.
      if (scale > 0 && scale < 10000) {
        ModelSetScale(d->model, scale);
      } else if (!d->scaleLogged) {
        d->scaleLogged = true;
        LogMsg(2, "GmDollProc: a figure whose reference span %g cannot be scaled", double(span));
      }
    }
  }
  GmDollSetSlot(d, 0, d->items[0], d->dyes[0], true);
}

// Hiding wins over everything, then a full design, then the plain value; with none of them the
// emblem is cleared. A borrowed figure is left alone, as its emblem belongs to its owner.
void GmDollApplyEmblem(GmDoll* d) {
  if (!d->ownComposite) return;
  if (d->visibility & GM_DOLL_HIDE_EMBLEM) {
    CpsClearEmblem(d->ownComposite);
  } else if (d->emblemDesign) {
    CpsSetEmblemDesign(d->ownComposite, d->emblemDesign, d->emblemValue);
  } else if (d->emblemValue) {
    CpsSetEmblem(d->ownComposite, d->emblemValue);
  } else {
    CpsClearEmblem(d->ownComposite);
  }
}

// The doll's mask names the parts to hide and the composite wants those to show, so 0x0001 becomes
// 0xFFFE. Only the low 16 bits get here. The caller makes sure that ownComposite is set.
void GmDollApplyPartMask(GmDoll* d) {
  const auto shown = uint16_t(~d->partMask);
  CpsSetPartMasks(d->ownComposite, shown, 0xFFFF, shown, 0xFFFF);
}

// The doll's own figure; content that cannot give one leaves the doll empty.
bool GmDollCreateOwn(GmDoll* d) {
  EDASSERTMSG(!d->ownComposite, "GmDollProc: a second own composite");
  const uint32_t kind = (d->style & GM_DOLL_STYLE_KIND_7) ? 7 : 6;
  const uint32_t flag = (d->style & GM_DOLL_STYLE_COMPOSITE_FLAG) ? 1 : 0;
  const float origin[3] = {0, 0, 0};
  HModel model = nullptr;
  HCompositePlayer player = s_gmDollCalls.createPlayer(kind, flag, GmDollWord(d), origin, &model, nullptr);
  if (!player || !model) {
    // A composite without a model, or the reverse, is of no use to the doll, so whichever one did
    // arrive is closed.
    HandleCloseSafe(player);
    HandleCloseSafe(model);
    if (!d->failedLogged) {
      d->failedLogged = true;
      LogMsg(2, "GmDollProc: no figure for appearance 0x%08X", GmDollWord(d));
    }
    return false;
  }
  d->ownComposite = player;
  d->model = model;
  // A new figure has to load and be drawn again before GmDollRender takes up a pending focus.
  d->loadedOnce = false;
  GmDollApplyEmblem(d);
  if (d->partMask) GmDollApplyPartMask(d);
  // The duplicate gives composite a handle of its own, which GmDollReleaseComposite releases
  // separately. It has to be set before the refresh, because GmDollSetSlot sends nothing without
  // it.
  d->composite = HandleDuplicate(player);
  GmDollRefreshSlots(d);
  return true;
}

// The velocities are cleared with the jump; a leftover one would carry the value off its goal at
// the next easing step.
void GmDollSnap(GmDoll* d) {
  d->fov = d->fovGoal, d->fovVelocity = 0;
  d->yaw = d->yawGoal, d->yawVelocity = 0;
  d->zoom = d->zoomGoal, d->zoomVelocity = 0;
  d->target = d->targetGoal, d->targetVelocity = {0, 0, 0};
}

Vec3 GmDollZoomBase(const GmDoll* d) {
  const float h = (d->style & GM_DOLL_STYLE_SCALED) ? kGmDollBaseHeight : kGmDollBaseHeight * kGmDollBaseRaise;
  return {0, 0, -h};
}

// The camera between the whole figure (zoom 0) and the point of a focus (zoom 1).
void GmDollZoomTo(GmDoll* d, float fov, const Vec3& point) {
  // At zoom 0 this is GM_DOLL_FOV, at zoom 1 the focus's own value, at 0.5 halfway between. Value
  // and goal are set together so that the easing in GmDollRender has nothing left to chase.
  d->fov = d->fovGoal = GM_DOLL_FOV + (fov - GM_DOLL_FOV) * d->zoom;
  const Vec3 base = GmDollZoomBase(d);
  d->target = d->targetGoal = Vec3Sum(base, Vec3Scaled(Vec3Diff(point, base), d->zoom));
}

// Aims the camera goals at a focus. A figure that is not loaded yet cannot answer, so the request
// is kept, a later one replacing it, and GmDollRender repeats it after the figure's first draw.
// With snap the camera jumps to its goals instead of easing.
void GmDollFocusOn(GmDoll* d, uint32_t focus, uint32_t snap) {
  GmDollFocusAnswer q;
  if (!GmDollQueryFocus(d, focus, &q)) {
    d->pendingFocus = focus;
    d->pendingSnap = snap;
    return;
  }
  // GmDollFollow reads this when the camera is free, to keep tracking focus 3.
  d->lastFocus = focus;
  const float fov = d->creatureMode ? GM_DOLL_CREATURE_FOV : q.fov;
  if (focus == d->focusMode || focus != GM_DOLL_FOCUS_FIGURE || d->focusMode == GM_DOLL_FOCUS_NONE) {
    // Only the focus the doll is following counts as a close-up; any other one pulls the zoom back
    // to 0.
    d->zoomGoal = focus == d->focusMode ? 1.0f : 0.0f;
    d->fovGoal = fov;
    d->targetGoal = q.point;
    if (q.face) d->yaw = q.yaw, d->yawGoal = q.yawGoal;
  } else if (d->zoomGoal > 0.9f) {
    // The whole figure asked for while following a part only ends a close-up.
    d->zoomGoal = 0;
  }
  if (snap) GmDollSnap(d);
}

void GmDollZoomBy(GmDoll* d, float x) {
  // The input counts double: a drag of 100 units arrives as 0.1 and moves the zoom by 0.2, so 500
  // units cover the whole range. The goal moves along, or the easing would pull the zoom back.
  d->zoom = d->zoomGoal = std::clamp(d->zoom + 2 * x, 0.0f, 1.0f);
  d->zoomVelocity = 0;
  GmDollFocusAnswer q;
  if (GmDollQueryFocus(d, d->focusMode, &q)) GmDollZoomTo(d, q.fov, q.point);
}

// The camera follows its focus mode, or focus 3 when free after asking for it.
void GmDollFollow(GmDoll* d) {
  GmDollFocusAnswer q;
  if (d->focusMode != GM_DOLL_FOCUS_NONE) {
    // Asked anew each frame, because the point moves with the figure's animation.
    const bool found = GmDollQueryFocus(d, d->focusMode, &q);
    GmDollZoomTo(d, found ? q.fov : d->fov, found ? q.point : d->target);
  } else if (d->lastFocus == 3 && GmDollQueryFocus(d, 3, &q)) {
    d->target = d->targetGoal = q.point;
  }
}

void GmDollSetMouseMask(GmDoll* d) {
  // The mask depends on rotationEnabled and focusMode, so it has to be set again whenever either
  // changes, as the view message does.
  uint32_t mask = d->rotationEnabled ? (FrMaskLeft | FrMaskMiddle | FrMaskHover) : (FrMaskLeft | FrMaskHover);
  if (d->focusMode != GM_DOLL_FOCUS_NONE) mask |= FrMaskRight | 32;
  FrSetMouseMask(d->frame, mask, ~mask);
}

void GmDollSetAppearance(GmDoll* d, uint32_t word) {
  // Taken before the new word is stored, for the height comparison at the end.
  const uint32_t before = GmDollWord(d);
  d->appearance = word;
  // The word is kept all the same, and dresses the own figure made when the borrowed one is given
  // back.
  if (GmDollBorrowing(d)) return;
  if (!d->ownComposite) {
    if (!GmDollCreateOwn(d)) return;
  } else if (!s_gmDollCalls.setAppearance(d->ownComposite, GmDollWord(d), nullptr)) {
    // A look the figure cannot take in place needs a new one.
    GmDollReleaseComposite(d);
    if (!GmDollCreateOwn(d)) return;
  }
  const uint32_t after = GmDollWord(d);
  // Packing all ones into a field gives the mask of its bits, which lets the two words be compared
  // field by field.
  const uint32_t build = ChCliPackField(3, 0xFFFFFFFFu), height = ChCliPackField(5, 0xFFFFFFFFu);
  if ((before & build) == (after & build) && (before & height) != (after & height) && d->model &&
      ModelIsLoaded(d->model)) {
    // Another height of the same figure: the camera keeps its framing at once.
    ModelUpdateForDraw(d->model, nullptr, 0, 0);
    // The update above poses the model without drawing or advancing it, so the focus points read
    // here already belong to the new height.
    GmDollFollow(d);
    d->fov = d->fovGoal, d->fovVelocity = 0;
    d->target = d->targetGoal, d->targetVelocity = {0, 0, 0};
  }
}

void GmDollBorrow(GmDoll* d, const HComposite* handle, bool creature) {
  // Must be read before the release, which clears the handles it is judged by.
  const bool wasBorrowing = GmDollBorrowing(d);
  GmDollReleaseComposite(d);
  d->creatureMode = creature;
  d->loadedOnce = false;
  // A null handle ends a loan and brings back the doll's own figure. If the doll was not
  // borrowing, it is left empty until a message that makes an own figure arrives.
  if (handle && *handle) {
    d->composite = HandleDuplicate(*handle);
    d->model = s_gmDollCalls.getModel(d->composite);
    if (!d->model) {
      HandleReleaseIfSet(&d->composite);
      LogMsg(2, "GmDollProc: a composite without a model");
      return;
    }
    GmDollRefreshSlots(d);
  } else if (wasBorrowing) {
    GmDollCreateOwn(d);
  }
}

void GmDollSetVisibility(GmDoll* d, uint32_t mask, uint32_t values) {
  const uint32_t before = d->visibility;
  d->visibility = (before & ~mask) | values;
  // Only flags that really changed cause work. The slots concerned are sent again with the same
  // item and dye, since GmDollSetSlot works out the part flags from the visibility word.
  const uint32_t changed = before ^ d->visibility;
  if ((changed & GM_DOLL_HIDE_EMBLEM) && d->ownComposite) GmDollApplyEmblem(d);
  if (!d->composite) return;
  static constexpr uint32_t kFlags[3] = {GM_DOLL_HIDE_PART_4, GM_DOLL_HIDE_PART_7, GM_DOLL_HIDE_PART_8};
  static constexpr uint32_t kSlots[3] = {4, 7, 8};
  for (uint32_t i = 0; i < 3; ++i)
    if (changed & kFlags[i]) GmDollSetSlot(d, kSlots[i], d->items[kSlots[i]], d->dyes[kSlots[i]], false);
}

void GmDollSetLights(GmDoll* d, const Vec3& view) {
  const float k = MdlTexGetShaderMode() ? 0.5f : 1.0f;
  // The lights are the doll's own, so their colours change only with the
  // shader mode's factor; their directions follow the camera every frame.
  if (k != d->lightFactor) {
    // GmDollAttach creates the lights black and they get their colours only here, so a new doll's
    // lightFactor has to start at something other than 0.5 or 1.
    d->lightFactor = k;
    const uint32_t none = 0;
    GrLightSetDiffuse(d->lights[0], &kGmDollKeyDiffuse, kGmDollKeyIntensity * k);
    GrLightSetColor(d->lights[0], &kGmDollKeyColour, 1.0f * k);
    GrLightSetDiffuse(d->lights[1], &kGmDollFillDiffuse, kGmDollFillIntensity * k);
    GrLightSetColor(d->lights[1], &none, 0);
  }
  GrLightSetDirection(d->lights[0], GmDollKeyLightDirection(view), 0);
  // The second light shines along the view, so it lights whatever faces the camera.
  GrLightSetDirection(d->lights[1], view, 0);
}

// Whether the doll is the one to advance its model this frame: not when
// another doll showing the same figure already has at this reading of the
// model clock. Should that clock stand still, the doll that advanced the
// figure last keeps doing so, since a doll draws once a frame.
bool GmDollStepsModel(const GmDoll* d, int64_t now) {
  // Each doll holds its own handle, so the instances behind the handles are compared, not the
  // handles.
  const ModelInstance* model = ModelFromHandle(d->model);
  for (const GmDoll* other : s_gmDollLive)
    if (other != d && other->stepped && other->steppedAt == now && other->model &&
        ModelFromHandle(other->model) == model)
      return false;
  return true;
}

// Draws one frame: ease the camera, settle a pending focus, follow the figure, set the lights and
// matrices, collect the models, then render them. The model update comes after the matrices
// because it takes its view from them, and everything pushed is popped before returning.
void GmDollRender(GmDoll* d, float dt) {
  if (!d->model) return;
  MathSmoothDamp(&d->fov, d->fovGoal, &d->fovVelocity, d->fovSmooth, dt);
  MathSmoothDamp(&d->yaw, d->yawGoal, &d->yawVelocity, d->yawSmooth, dt);
  MathSmoothDamp(&d->zoom, d->zoomGoal, &d->zoomVelocity, d->zoomSmooth, dt);
  Vec3SmoothDamp(&d->target, d->targetGoal, &d->targetVelocity, d->targetSmooth, dt);
  if (d->backdrop) GmDollBackdropStep(d->backdrop, dt);
  if (!d->loadedOnce && ModelIsLoaded(d->model) && ModelHasBeenDrawn(d->model)) {
    d->loadedOnce = true;
    const uint32_t pending = d->pendingFocus;
    // Cleared before the call, since GmDollFocusOn stores the request again if the focus still
    // cannot be answered.
    d->pendingFocus = GM_DOLL_FOCUS_NONE;
    if (pending != GM_DOLL_FOCUS_NONE) GmDollFocusOn(d, pending, d->pendingSnap);
  }
  // Runs after the easing on purpose: in a focus mode the field of view and the target are worked
  // out again from the eased zoom, so they stay on the moving point instead of trailing behind it.
  GmDollFollow(d);

  // Yaw 0 looks along negative x, which puts the eye on the positive x side of the target.
  const Vec3 view = {-std::cos(d->yaw), -std::sin(d->yaw), 0};
  const Vec3 eye = GmDollEyeAlong(d->target, view, d->zoom, d->heightOffset);
  GmDollSetLights(d, view);

  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  // The frame's perspective starts the projection from the identity itself;
  // only a field of view it refuses leaves that to the doll.
  if (!(d->fov > 0)) GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, d->target, kGmDollUp);
  FrSetPerspective(d->frame, 0, d->fov, kGmDollFar);

  d->drawList.SetCount(0);
  ModelViewPush();
  // Reads the camera back from the matrices set above, so it cannot move before them.
  const Vec3 at = GrTransScreenToWorld(0, 0, 0);
  const Vec3 along = GrTransScreenDir(0, 0);
  ModelViewChanged(at.x, at.y, at.z, along.x, along.y, along.z);
  // With all 32 bits of the mask set the model is not updated, the list stays empty and only a
  // backdrop is drawn.
  if (d->partMask != 0xFFFFFFFFu) {
    const int64_t now = ModelClock();
    // While freezeTime is above 0 the model is still updated and drawn, but with a step of 0,
    // which holds the pose. A freeze of 0.25 at a dt of 0.125 lasts two frames.
    d->stepped = !(d->freezeTime > 0) && GmDollStepsModel(d, now);
    d->steppedAt = now;
    ModelUpdateForDraw(d->model, &d->drawList, d->stepped ? dt : 0, 0);
    if (d->freezeTime > 0) d->freezeTime -= dt;
  } else {
    d->stepped = false;
  }
  ModelViewPop();

  // Counted before the backdrop joins the list, so that the doll's camera and light zone go to the
  // figure's models only.
  const uint32_t figure = d->drawList.Count();
  GrModelSetCameraMany(figure, d->drawList.Data());
  GrModelSetLightZone(figure, d->drawList.Data(), d->lightZone);
  GrDevicePushFog(nullptr);
  const uint32_t black = 0;
  GrDeviceSetFog(nullptr, &black, 0, 0);

  // The backdrop is left out while the device shows a debug view.
  const bool backdrop = d->backdrop && d->backdrop->model && !GrDeviceGetDebugView(nullptr);
  const uint32_t clear = 0xFF000000u;
  if (backdrop) {
    d->drawList.Add(d->backdrop->model);
    GmDollBackdropAttachView(d->backdrop);
  }
  // With this style the backdrop is rendered by a call of its own ahead of the figure; otherwise
  // both go in one list. The first count leaves out the backdrop, which sits last in the list.
  if (d->style & GM_DOLL_STYLE_BACKDROP_PASS) {
    GrDeviceClear(nullptr, 2, &clear);
    if (backdrop) GrDeviceRenderModels(nullptr, 1, &d->backdrop->model, 0);
    if (figure) GrDeviceRenderModels(nullptr, figure, d->drawList.Data(), 0);
  } else {
    GrDeviceClear(nullptr, 2, &clear);
    if (d->drawList.Count()) GrDeviceRenderModels(nullptr, d->drawList.Count(), d->drawList.Data(), 0);
  }
  // Drawn now, under this doll's camera, lights and pose: a figure lent to
  // another doll too is free for that doll's camera in the same frame.
  GrDeviceEndScene(nullptr);
  GrDevicePopFog(nullptr);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}

GmDoll* GmDollAttach(const FrMsgRec* msg) {
  auto* d = new (MemAlloc(sizeof(GmDoll), 0, XQ_SOURCE_NAME, __LINE__)) GmDoll();
  d->frame = msg->frameId;
  // The style is read once, here; the rest of the doll works from this copy.
  d->style = FrTestStyle(msg->frameId, 0xFFFFFFFFu);
  d->lightZone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
  const uint32_t black = 0;
  for (HGrLight& light : d->lights) light = GrLightCreateInZone(d->lightZone, GR_LIGHT_DIRECTIONAL, &black, 0);
  if (d->style & GM_DOLL_STYLE_BACKDROP) d->backdrop = GmDollBackdropCreate(d->style & GM_DOLL_STYLE_BACKDROP_PASS);
  GmDollSetMouseMask(d);
  // GmDollRender is driven by this message alone, so the frame has to ask for it.
  FrListen(d->frame, FR_MSG_CUSTOM_RENDER);
  s_gmDollLive.Add(d);
  return d;
}

void GmDollDetach(GmDoll* d) {
  for (uint32_t i = 0; i < s_gmDollLive.Count(); ++i)
    if (s_gmDollLive[i] == d) {
      // The last entry fills the gap, so the list keeps no order.
      s_gmDollLive[i] = s_gmDollLive[s_gmDollLive.Count() - 1];
      s_gmDollLive.SetCount(s_gmDollLive.Count() - 1);
      break;
    }
  for (HGrLight& light : d->lights) HandleReleaseIfSet(&light);
  HandleReleaseIfSet(&d->lightZone);
  GmDollReleaseComposite(d);
  GmDollBackdropFree(d->backdrop);
  if (d->emblemDesign) MemFree(d->emblemDesign);
  // The doll was built by placement new in MemAlloc memory, so its destructor is called by hand
  // before the memory goes back.
  d->~GmDoll();
  MemFree(d);
}

// Messages carry a float as its bits in the low 32 bits of p1, 1.0 being 0x3F800000.
// GmDollOpacityBits is the reverse.
float GmDollFloat(uintptr_t bits) {
  const auto word = uint32_t(bits);
  float value = 0;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

const uint32_t* GmDollRecord(uintptr_t p1) {
  EDASSERTMSG(p1, "GmDollProc: a control message without its record");
  return reinterpret_cast<const uint32_t*>(p1);
}

// Messages 71, 73, 79, 80 and 83 dress the doll's own figure: they make it
// first when the doll shows none.
void GmDollControl(GmDoll* d, uint32_t message, uintptr_t p1) {
  switch (message) {
    case GM_DOLL_MSG_FREEZE:
      d->freezeTime = GmDollFloat(p1);
      break;
    case GM_DOLL_MSG_ENTRY:
      GmDollSetAppearance(d, uint32_t(p1));
      break;
    case GM_DOLL_MSG_RANGE: {
      EDASSERTMSG(d->backdrop, "GmDollProc: a backdrop colour without a backdrop (style 0x1000)");
      const uint32_t* r = GmDollRecord(p1);
      if (d->backdrop) GmDollBackdropSetColour(d->backdrop, r[0], r[1] != 0);
      break;
    }
    case GM_DOLL_MSG_PART_MASK: {
      // The new figure still gets the old mask; the changed one is applied below, and an unchanged
      // one needs no second call.
      if (!d->composite) GmDollCreateOwn(d);
      const bool changed = d->partMask != uint32_t(p1);
      d->partMask = uint32_t(p1);
      if (changed && d->ownComposite) GmDollApplyPartMask(d);
      break;
    }
    case GM_DOLL_MSG_MODEL:
    case GM_DOLL_MSG_CREATURE:
      GmDollBorrow(d, reinterpret_cast<const HComposite*>(p1), message == GM_DOLL_MSG_CREATURE);
      break;
    case GM_DOLL_MSG_SLOT_ITEM: {
      // The record holds the item, the slot and the dye, in that order.
      const uint32_t* r = GmDollRecord(p1);
      if (r[1] >= GM_DOLL_SLOTS) {
        LogMsg(2, "GmDollProc: slot %u beyond the nine", r[1]);
        break;
      }
      GmDollSetSlot(d, r[1], r[0], r[2], false);
      break;
    }
    case GM_DOLL_MSG_VIEW: {
      const uint32_t* r = GmDollRecord(p1);
      d->rotationEnabled = r[0];
      // Larger values become GM_DOLL_FOCUS_NONE, the free camera.
      d->focusMode = std::min(r[2], GM_DOLL_FOCUS_NONE);
      GmDollSetMouseMask(d);
      if (r[1]) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(GM_DOLL_CURSOR_FILE, name);
        FrSetCursorImage(d->frame, name, 16, 16);
      } else {
        FrSetCursor(d->frame, 0);
      }
      break;
    }
    case GM_DOLL_MSG_OPACITY: {
      const float opacity = std::clamp(GmDollFloat(p1), 0.0f, 1.0f);
      // Rounded down: an opacity of 0.5 gives 127, and only 1.0 gives 255.
      if (d->model) ModelSetAlpha(d->model, uint32_t(std::floor(opacity * 255)));
      if (d->backdrop) d->backdrop->alpha = opacity;
      break;
    }
    case GM_DOLL_MSG_EMBLEM_DESIGN: {
      if (!d->composite) GmDollCreateOwn(d);
      const auto* design = reinterpret_cast<const CpsCapeDesc*>(p1);
      // The doll keeps a copy, so the sender's record need not outlive the message. The block is
      // reused by later designs; a null design frees it and the plain emblem value applies again.
      if (design && !d->emblemDesign)
        d->emblemDesign = static_cast<CpsCapeDesc*>(MemAlloc(sizeof(CpsCapeDesc), 0, XQ_SOURCE_NAME, __LINE__));
      if (design) {
        *d->emblemDesign = *design;
      } else if (d->emblemDesign) {
        MemFree(d->emblemDesign);
        d->emblemDesign = nullptr;
      }
      if (!(d->visibility & GM_DOLL_HIDE_EMBLEM)) GmDollApplyEmblem(d);
      break;
    }
    case GM_DOLL_MSG_EMBLEM_VALUE: {
      if (!d->composite) GmDollCreateOwn(d);
      const bool changed = d->emblemValue != uint32_t(p1);
      d->emblemValue = uint32_t(p1);
      if (changed && !(d->visibility & GM_DOLL_HIDE_EMBLEM)) GmDollApplyEmblem(d);
      break;
    }
    case GM_DOLL_MSG_VISIBILITY: {
      const uint32_t* r = GmDollRecord(p1);
      GmDollSetVisibility(d, r[0], r[1]);
      break;
    }
    case GM_DOLL_MSG_LOOK: {
      const uint32_t* r = GmDollRecord(p1);
      GmDollFocusOn(d, r[0], r[1]);
      break;
    }
    case GM_DOLL_MSG_SLOT: {
      if (!d->composite) GmDollCreateOwn(d);
      // The record's third word goes to CpsSetItem before its second.
      const uint32_t* r = GmDollRecord(p1);
      // Kind 0 is no item; kinds from 3803 on are not worn.
      if (d->ownComposite && r[0] && r[0] < kGmDollLastItemKind) CpsSetItem(d->ownComposite, r[0], r[2], r[1]);
      break;
    }
    default:
      break;
  }
}

}  // namespace

const GmDollFocus& GmDollFocusRow(uint32_t focus) {
  EDASSERTMSG(focus < GM_DOLL_FOCUS_COUNT && s_gmDollFocusFilled, "GmDollFocusRow: no such focus");
  return s_gmDollFocus[focus];
}

Vec3 GmDollEye(const Vec3& target, float yaw, float zoom, float heightOffset) {
  return GmDollEyeAlong(target, {-std::cos(yaw), -std::sin(yaw), 0}, zoom, heightOffset);
}

// Blends from the raised camera at zoom 0 to the level one at zoom 1. With the target at z -40,
// yaw 0 and no height offset, the eye goes from (109.18, 0, -53.41) to (110, 0, -40). The offset
// counts only as far as the zoom is in, and a negative one raises the eye.
Vec3 GmDollEyeAlong(const Vec3& target, const Vec3& view, float zoom, float heightOffset) {
  const Vec3 high = Vec3Diff(Vec3Diff(target, Vec3Scaled(view, kGmDollHighAway)), Vec3{0, 0, kGmDollHighRise});
  const Vec3 level = Vec3Sum(Vec3Diff(target, Vec3Scaled(view, kGmDollDistance)), Vec3{0, 0, heightOffset});
  return Vec3Sum(high, Vec3Scaled(Vec3Diff(level, high), zoom));
}

Vec3 GmDollKeyLightDirection(const Vec3& view) {
  // Every doll turns its key light by these two angles each frame.
  static const float turnCos = std::cos(kGmDollKeyTurn), turnSin = std::sin(kGmDollKeyTurn);
  static const float tiltCos = std::cos(kGmDollKeyTilt), tiltSin = std::sin(kGmDollKeyTilt);
  // First about 14.5 degrees round the up axis, then about 29 degrees round the horizontal axis
  // across the result. If that axis cannot be normalised, the tilt is left out.
  const Vec3 turned = Vec3RotateAxisCosSin(view, kGmDollUp, turnCos, turnSin);
  Vec3 across = Vec3Cross(turned, kGmDollUp);
  if (!Vec3NormalizeSelf(across)) return turned;
  return Vec3RotateAxisCosSin(turned, across, tiltCos, tiltSin);
}

// The angle that takes in y units above and below the centre at the camera's distance: y = 55
// gives 2 * atan(0.5) = 0.927, before the lower limit is applied.
float GmDollComputedFov(float y) { return std::max(2 * std::atan2(y, kGmDollDistance), GM_DOLL_CREATURE_FOV); }

// Works out where a focus lies on the figure now, its field of view and, for a facing row, the yaw
// to turn to. It returns false, leaving the answer untouched, for an unknown focus or a model that
// is not loaded. On success it also stores the row's height in the doll, so the last focus asked
// for decides the eye's height.
bool GmDollQueryFocus(GmDoll* d, uint32_t focus, GmDollFocusAnswer* out) {
  if (focus >= GM_DOLL_FOCUS_COUNT || !d->model || !ModelIsLoaded(d->model)) return false;
  if (!ModelHasBeenDrawn(d->model)) ModelUpdateForDraw(d->model, nullptr, 0, 0);
  const GmDollFocus& row = s_gmDollFocus[focus];
  *out = GmDollFocusAnswer{};
  out->fov = row.fov;
  Vec3 link = {0, 0, 0};
  float linkValue = 0;
  // Link point 2 wins over the row's own point, and the row's offset is then not used.
  const bool hasLink = ModelGetLinkPoint(d->model, 2, &link, &linkValue) != 0;
  if (hasLink) out->point = link;
  Vec3 position = {0, 0, 0}, direction = {0, 1, 0};
  if (!hasLink || row.face) {
    Array<Vec3>& positions = d->focusPositions;
    Array<Vec3>& directions = d->focusDirections;
    positions.SetCount(0);
    directions.SetCount(0);
    // Fills the two arrays, which the doll keeps so that their storage is reused. If the figure
    // lacks the point, the origin and the direction (0, 1, 0) set above stand.
    ModelSetSlotData(d->model, row.pointKey, &positions, &directions);
    if (positions.Count()) position = positions[0];
    if (directions.Count()) direction = directions[0];
    if (!hasLink) out->point = {position.x, position.y, position.z - row.offset};
    if (row.face) {
      // The camera turns to face the point the short way round.
      out->face = true;
      // With the yaw cut to less than one full turn, a single correction of 2 pi is enough. From
      // yaw 3 to a goal of -3 the gap is 6, so the goal becomes 3.283 and the camera turns 0.283
      // instead of 6.
      out->yaw = std::fmod(d->yaw, 2 * kGmDollPi);
      out->yawGoal = std::atan2(-direction.y, -direction.x);
      if (out->yawGoal - out->yaw >= kGmDollPi) out->yawGoal -= 2 * kGmDollPi;
      else if (out->yaw - out->yawGoal >= kGmDollPi) out->yawGoal += 2 * kGmDollPi;
    }
  }
  // A field of view of 0 in the row means it is computed from the figure's size, scaled as the
  // model is.
  if (row.fov == 0) {
    const float scale = ModelGetScale(d->model);
    float y = 0;
    if (hasLink) {
      y = scale * linkValue;
    } else {
      float px = 0, py = 0, pz = 0;
      ModelGetPoint(d->model, 1, &px, &py, &pz);
      y = 0.7f * std::fabs(scale * py + position.z);
    }
    out->fov = GmDollComputedFov(y);
  }
  d->heightOffset = row.height;
  return true;
}

uint32_t GmDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kGmDollClassFlag;
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH:
      EDASSERTMSG(msg->userData, "GmDollProc: no instance slot");
      *msg->userData = reinterpret_cast<uintptr_t>(GmDollAttach(msg));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH:
      if (msg->userData && *msg->userData) GmDollDetach(reinterpret_cast<GmDoll*>(*msg->userData));
      if (msg->userData) *msg->userData = 0;
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  auto* d = msg->userData ? reinterpret_cast<GmDoll*>(*msg->userData) : nullptr;
  // Messages that come before the attach or after the detach find no doll and are only passed on.
  if (!d) return FrCallNextProc(msg, p1, p2);
  if (s_gmDollListener && msg->message >= FR_MSG_FIRST_CONTROL) s_gmDollListener(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_MOUSE_DOWN: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // The capture is what makes later moves arrive as drags; without rotation enabled the press
      // is only reported to the parent.
      if (rec->value <= FrButtonRight && d->rotationEnabled) FrCaptureMouse(rec->value);
      FrNotifyParent(d->frame, kGmDollNotifyButton, p1, 0);
      break;
    }
    case FR_MSG_HOVER:
      FrNotifyParent(d->frame, kGmDollNotifyHover, p1, 0);
      break;
    case FR_MSG_MOUSE_CAPTURED_MOVE: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // A middle drag only zooms.
      if (!(rec->held & FrMaskMiddle)) d->yaw = d->yawGoal = d->yaw - kGmDollTurnPerUnit * rec->x;
      // Any other drag turns the doll as well, 100 units making 0.2 radians, and zooms by its
      // vertical part if a focus is followed.
      if (d->focusMode != GM_DOLL_FOCUS_NONE) GmDollZoomBy(d, rec->y * kGmDollZoomPerUnit);
      break;
    }
    case FR_MSG_MOUSE_WHEEL:
      // The wheel value is read as signed: -120 lowers the zoom by 0.24.
      if (d->focusMode != GM_DOLL_FOCUS_NONE)
        GmDollZoomBy(d, float(int32_t(reinterpret_cast<const FrMouseMsgRec*>(p1)->value)) * kGmDollZoomPerUnit);
      break;
    case FR_MSG_CUSTOM_RENDER:
      GmDollRender(d, reinterpret_cast<const FrCustomRenderRec*>(p1)->dt);
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      d->size[0] = size[0], d->size[1] = size[1];
      break;
    }
    default:
      if (msg->message >= GM_DOLL_MSG_FREEZE && msg->message <= GM_DOLL_MSG_SLOT) GmDollControl(d, msg->message, p1);
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uintptr_t GmDollOpacityBits(float opacity) {
  uint32_t bits = 0;
  std::memcpy(&bits, &opacity, sizeof bits);
  return bits;
}

void GmDollTestSetListener(GmDollListener listener) { s_gmDollListener = listener; }

GmDoll* GmDollTestFind(FrId frame) {
  for (GmDoll* d : s_gmDollLive)
    if (d->frame == frame) return d;
  return nullptr;
}

void GmDollTestSetCompositeCalls(const GmDollCompositeCalls* calls) {
  // Null puts back the same four functions the table starts with, so a change to one list has to
  // be made in the other.
  s_gmDollCalls = calls ? *calls : GmDollCompositeCalls{CpsCreatePlayer, CpsSetAppearance, CpsGetModel, UiCompositeSetPart};
}
