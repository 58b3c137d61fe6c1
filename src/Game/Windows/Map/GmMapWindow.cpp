// The area map window's frame procedure: it makes the projection and the
// layers, follows the player, turns the mouse into pans, zooms and layer
// clicks, answers drops on the map, and draws the layers and the arrow.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr uint32_t kGmMapTextTitle = 699, kGmMapTextTitleOf = 55784;
constexpr uint32_t kGmMapMaskRight = 4, kGmMapMaskDrop = 8, kGmMapMaskWheel = 32;
constexpr uint32_t kGmMapHeldLeft = 1, kGmMapHeldRight = 4;
constexpr uint32_t kGmMapModControl = 2, kGmMapModShift = 4;
constexpr uint32_t kGmMapClassClip = 0x40;
// Compared with the squared length of the followed point's step, so a player counts as moving
// beyond 0.02 map pixels per step.
constexpr float kGmMapMovedSq = 0.0004f;
// How long a drag keeps the view from following the player again, in the units of the step's dt.
constexpr float kGmMapHoldDrag = 1.0f, kGmMapHoldDragMission = 6.0f;
constexpr float kGmMapEdgeShare = 0.125f;
constexpr uint32_t kGmMapArrowCode = 7, kGmMapArrowStage = 402, kGmMapArrowFlags = 992;

// The windows alive, for GmMapWindowOf.
std::vector<GmMapAreaView*> s_gmMapLive;

// A number added here must lie from 0x10000000 to 0x10000166, or GmMapWindowProc won't hand it to
// the layers.
const uint32_t kGmMapEvents[] = {0x1000008E, 0x1000009E, 0x1000009F, GameEvtGuildListDone::kNumber, 0x10000149,
                                 0x1000014B, 0x1000014C, 0x1000014E, 0x1000014D, 0x1000014F};
// The party and agent layers' events besides.
const uint32_t kGmMapLayerEvents[] = {0x1000008F, 0x10000022};

// The field order must match the vertex format given to GrGeosetCreate: three position floats,
// then one texture pair.
struct GmMapArrowVertex {
  float x, y, z, u, v;
};

HandleRec* GmMapArrowModel(uint32_t file) {
  // The texture span is the same on both axes, so u0 and u1 also serve as the v coordinates below.
  const GmMapArrowQuad& q = GM_MAP_ARROW_QUAD;
  // The picture's top row at the arrow's tip (+y).
  GmMapArrowVertex vs[4] = {{q.x0, q.y1, 0, q.u0, q.u0},
                            {q.x1, q.y1, 0, q.u1, q.u0},
                            {q.x1, q.y0, 0, q.u1, q.u1},
                            {q.x0, q.y0, 0, q.u0, q.u1}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  const HandleRec* geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEX0, vs, 6, indices, 0);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HandleRec* texture = GrTextureLoad(name, 0);
  const uint32_t code = kGmMapArrowCode, stage = kGmMapArrowStage;
  HandleRec* material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapArrowFlags, 0);
  // The local references to the texture, geoset and material are dropped once the next object has
  // been made from them. The model's reference goes to the caller, and GmMapFree releases it.
  HandleCloseSafe(texture);
  HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  return model;
}

float GmMapZoom(const GmMapAreaView* v) { return v->projection->ops->zoom(v->projection); }

// The camera over the visible rect: render space (x, -y) of map pixels.
struct GmMapCameraScope {
  // Pushes the projection and view stacks, which the destructor pops, so whatever is drawn while
  // the scope lives uses the map camera and the earlier one returns at the closing brace.
  explicit GmMapCameraScope(GmMapProjection* p) {
    const GmMapRectF r = GmMapProjectionVisibleRect(p);
    // Map y grows downward and render y upward, hence the minus. A rect from (100, 200) to (300,
    // 300) gives the centre (200, -250) and the half sizes 100 and 50.
    const float cx = (r.left + r.right) / 2, cy = -(r.top + r.bottom) / 2;
    // The floor of 0.5 keeps an empty rect from giving the orthographic projection a zero width or
    // height.
    const float hw = std::max((r.right - r.left) / 2, 0.5f), hh = std::max((r.bottom - r.top) / 2, 0.5f);
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, Vec3{cx, cy, -500}, Vec3{cx, cy, 0}, Vec3{0, 1, 0});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, GrRect4{-hw, -hh, hw, hh}, 1000);
  }
  ~GmMapCameraScope() {
    GrTransPop(GR_STACK_VIEW, 1);
    GrTransPop(GR_STACK_PROJECTION, 1);
  }
};

// Reads lastPoint, the zoom, the frame's opacity and the fade, so it has to run after the step has
// updated them. The values it used stay in the view's arrow fields.
void GmMapArrowPlace(GmMapAreaView* v) {
  if (!v->arrow) return;
  Vec2 point = v->projection->lastPoint;
  // With this flag set, the arrow stands at the point the camera looks at instead of the followed
  // point.
  if (MsCliTestMissionFlag4()) {
    Vec3 eye{}, target{};
    float fov = 0;
    GmCamGetView(&eye, &target, &fov);
    point = GmMapWorldToMap(v->projection->missionArea, Vec2{target.x, target.y});
  }
  const Vec3 look = GmCamGetViewVector(0);
  const float len = std::sqrt(look.x * look.x + look.y * look.y);
  // Looking almost straight up or down leaves no usable horizontal direction, and dividing by that
  // length would blow up; the previous heading stays, at first (0, 1).
  if (len > 1e-4f) v->arrowHeading = Vec2{look.x / len, look.y / len};
  v->arrowPoint = point;
  v->arrowAlpha = GmMapArrowColour(FrGetOpacity(v->frame), v->fade) >> 24;
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{point.x, -point.y, 0});
  // The quad points along +y; turn it to the heading (world y is render y).
  // The rotation turns +y toward +x for a positive angle.
  GrTransRotate(GR_STACK_OBJECT, Vec3{0, 0, 1}, std::atan2(v->arrowHeading.x, v->arrowHeading.y));
  // Cancels the map's zoom so that the arrow keeps its size on screen: at zoom 2 the 32-wide quad
  // spans 16 map pixels, which the camera doubles again.
  GrTransScaleUniform(GR_STACK_OBJECT, 1.0f / GmMapZoom(v));
  // Has to come before the pop, while the matrix built above is still on top of the object stack.
  GrModelSetTransform(v->arrow, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetColor(v->arrow, GmMapArrowColour(FrGetOpacity(v->frame), v->fade));
}

// Two passes over the layers, so the top part of an early layer still lies above the body of a
// later one. The arrow comes last, over both.
void GmMapRender(GmMapAreaView* v) {
  GmMapCameraScope camera(v->projection);
  for (GmMapLayer* l : v->layers) GmMapLayerDraw(l);
  for (GmMapLayer* l : v->layers) GmMapLayerDrawTop(l);
  // With an empty mission area there is no map rect to place the player in, so the arrow is left
  // out.
  if (v->arrow && !GmMapRectEmpty(v->projection->missionArea)) {
    GrModelSetCamera(v->arrow);
    GrDeviceRenderModels(nullptr, 1, &v->arrow, 0);
  }
}

void GmMapTitle(FrId frame) {
  const uint32_t title = GmMapMissionOf(MsCliGetMapId()).titleText();
  if (!title) return FrSetTitle(frame, TextFromId(kGmMapTextTitle));
  FrSetTitle(frame, TextFormatId(kGmMapTextTitleOf, 10, TextFromId(kGmMapTextTitle), 11, TextFromId(title), 0));
}

GmMapAreaView* GmMapMake(FrId frame, uint32_t style) {
  // Placement new over MemAlloc memory: plain delete would not match it, which is why GmMapFree
  // calls the destructor by hand and then MemFree.
  auto* v = new (MemAlloc(sizeof(GmMapAreaView), 0, "GmMapAreaView", __LINE__)) GmMapAreaView();
  v->frame = frame;
  v->projection = GmMapProjectionCreate(frame, style);
  if (GmMapHasAreaImage()) {
    GmMapProjectionSetZoom(v->projection, GM_MAP_OWN_PICTURE_ZOOM);
    GmMapWindowAddLayer(v, GmMapLayerTerrainCreate(v->projection));
  } else {
    GmMapWindowAddLayer(v, GmMapLayerWorldCreate(v->projection));
  }
  // The order of these calls is the drawing order, and GmMapButtonDown walks it backward to offer
  // clicks.
  if (GmMapShowHeroFlags()) GmMapWindowAddLayer(v, GmMapLayerHeroFlagsCreate(v->projection));
  GmMapWindowAddLayer(v, GmMapLayerPartyCreate(v->projection));
  if (MsCliTestMissionFlag4()) GmMapWindowAddLayer(v, GmMapLayerAgentsCreate(v->projection));
  FrSetMouseMask(frame, kGmMapMaskRight | kGmMapMaskWheel, 0);
  // Initialisation.
  GmMapTitle(frame);
  FrSetMouseMask(frame, kGmMapMaskDrop, 0);
  FrListen(frame, FR_BCAST_LAID_OUT);
  for (uint32_t e : kGmMapEvents) FrListen(frame, e);
  for (uint32_t e : kGmMapLayerEvents) FrListen(frame, e);
  v->arrowFile = MsCliTestMissionFlag4() ? GM_MAP_ARROW_FILE_MISSION : GM_MAP_ARROW_FILE;
  v->arrow = GmMapArrowModel(v->arrowFile);
  // The projection's own point, turned into world units, is the fallback: with no agent to follow
  // it comes back unchanged and maps to where it was.
  const Vec2 world = GmMapFollowedWorldPoint(GmMapProjectionMapToWorld(v->projection, v->projection->lastPoint));
  v->projection->lastPoint = GmMapWorldToMap(v->projection->missionArea, world);
  // Starting both points equal keeps the first step from seeing the initial placement as a
  // player's move.
  v->lastPlayerPoint = v->projection->lastPoint;
  v->projection->ops->setCentre(v->projection, v->projection->lastPoint, true);
  GmMapArrowPlace(v);
  s_gmMapLive.push_back(v);
  return v;
}

// The layers were created with a pointer to the projection, so they go before it. The view leaves
// the live list first, so GmMapWindowOf can no longer find it.
void GmMapFree(GmMapAreaView* v) {
  s_gmMapLive.erase(std::remove(s_gmMapLive.begin(), s_gmMapLive.end(), v), s_gmMapLive.end());
  HandleReleaseIfSet(&v->arrow);
  for (GmMapLayer* l : v->layers) GmMapLayerDestroy(l);
  v->layers.clear();
  GmMapProjectionDestroy(v->projection);
  v->~GmMapAreaView();
  MemFree(v);
}

// The projection takes the new zoom before the layers are told, so a layer that reads it in the
// callback sees the new value.
void GmMapZoomBy(GmMapAreaView* v, float delta) {
  GmMapProjectionSetZoom(v->projection, GmMapZoom(v) + delta);
  for (GmMapLayer* l : v->layers) GmMapLayerZoomChanged(l);
}

void GmMapButtonDown(GmMapAreaView* v, const FrMouseMsgRec* m) {
  const Vec2 point{m->x, m->y};
  // This chord ends the press here: no layer is offered the click and no drag starts.
  if (MsCliTestMissionFlag2() && (m->modifiers & kGmMapModControl) && (m->modifiers & kGmMapModShift)) {
    (void)GmMapProjectionMapToWorld(v->projection, GmMapProjectionScreenToMap(v->projection, point));
    ChCliSendMapTestRequest();
    return;
  }
  // From the last layer to the first, so what is drawn on top gets the click first; the first
  // layer to take it ends the press without a drag. The decrement inside the test keeps the
  // unsigned index from wrapping, also with no layers.
  for (size_t i = v->layers.size(); i-- > 0;)
    if (GmMapLayerClick(v->layers[i], m)) return;
  // From here until the button goes up, moves pan or zoom instead of hovering over the layers.
  v->active = 1;
  v->pressPoint = point;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_MAP_WINDOW_CURSOR_FILE, name);
  FrSetCursorImage(v->frame, name, 6, 6);
}

void GmMapMouseMove(GmMapAreaView* v, const FrMouseMsgRec* m) {
  if (!v->active) {
    for (GmMapLayer* l : v->layers) GmMapLayerHover(l, m);
    return;
  }
  const Vec2 point{m->x, m->y};
  if (m->held & kGmMapHeldLeft) {
    // Both points are converted under the same view, before the centre moves. If the cursor went
    // from map x 100 to 110, the centre shifts by -10, which keeps the grabbed spot under the
    // cursor.
    const Vec2 a = GmMapProjectionScreenToMap(v->projection, v->pressPoint);
    const Vec2 b = GmMapProjectionScreenToMap(v->projection, point);
    const Vec2 c = v->projection->spring.current;
    v->projection->ops->setCentre(v->projection, Vec2{c.x + a.x - b.x, c.y + a.y - b.y}, true);
  } else if (m->held & kGmMapHeldRight) {
    // A y change of 0.4 in frame space changes the zoom by 0.1.
    GmMapZoomBy(v, (point.y - v->pressPoint.y) * GM_MAP_DRAG_ZOOM);
  }
  // Moves the reference along, so the next message adds its own distance and not the whole drag
  // again.
  v->pressPoint = point;
}

// Writes the world point even when the answer is false; the bounds themselves count as inside.
bool GmMapInsideWorld(const GmMapAreaView* v, float x, float y, Vec2* world) {
  *world = GmMapProjectionMapToWorld(v->projection, GmMapProjectionScreenToMap(v->projection, Vec2{x, y}));
  const MapRect r = MapGetRect();
  return world->x >= r.x0 && world->x <= r.x1 && world->y >= r.y0 && world->y <= r.y1;
}

// The callout joins the embedded map to its location on the parent's picture.
void GmMapPaintCallout(GmMapAreaView* v, const FrPaintRec* paint) {
  // Needs bit 0 of the paint mask, and the fixed projection, which marks the embedded map.
  if (!paint || !(paint->mask & 0x1) || v->projection->ops != &GmMapProjectionFixed) return;
  const FrId parent = FrGetParent(v->frame);
  // The anchor is kept in the parent's coordinates and converted at each paint, so it stays right
  // when this frame moves within the parent.
  const Vec2 anchor = FrMapPoint(parent, v->anchor, v->frame);
  GmMapAddCallout(v->frame, anchor, paint->outer, 0);
}

// Null both when the frame has no user slot and when the slot is still or again 0.
GmMapAreaView* GmMapOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<GmMapAreaView*>(*msg->userData) : nullptr;
}

}  // namespace

// An anchor can be beyond one horizontal and one vertical edge at most, so the two-triangle array
// cannot overflow.
GmMapCallout GmMapCalloutTriangles(Vec2 anchor, const FrRect& frameRect) {
  // For a rect from (0, 0) to (100, 50) the edges become left 5, right 96, top 46 and bottom 3. An
  // anchor at (-20, 80) is above 46 and left of 5, which gives the top and the left triangle.
  const float left = frameRect.x0 + 5, right = frameRect.x1 - 4;
  const float top = frameRect.y1 - 4, bottom = frameRect.y0 + 3;
  GmMapCallout c;
  const auto add = [&c, anchor](Vec2 a, Vec2 b) {
    c.triangles[c.count][0] = anchor;
    c.triangles[c.count][1] = a;
    c.triangles[c.count][2] = b;
    ++c.count;
  };
  if (anchor.y > top) add({left, top}, {right, top});
  else if (anchor.y < bottom) add({left, bottom}, {right, bottom});
  if (anchor.x < left) add({left, bottom}, {left, top});
  else if (anchor.x > right) add({right, bottom}, {right, top});
  return c;
}

uint32_t GmMapArrowColour(float opacity, float fade) {
  // The clamp keeps the alpha within one byte before the shift. Opacity 0.5 at fade 1 gives 127.5,
  // floored to 127, so the word is 0x7FFFFFFF.
  const float a = std::clamp(opacity * fade, 0.0f, 1.0f) * 255.0f;
  return uint32_t(std::floor(a)) << 24 | 0xFFFFFFu;
}

// A source whose coordinates are not finite is passed over for the next, so a bad position does
// not reach the projection or the spring.
Vec2 GmMapFollowedWorldPoint(Vec2 previous) {
  if (const uint32_t agent = AvGetFocusAgent(); agent && AvViewedAgentFlag(agent)) {
    Vec3 p{0, 0, 0};
    AvGetAgentPos(agent, &p);
    if (std::isfinite(p.x) && std::isfinite(p.y)) return Vec2{p.x, p.y};
  }
  if (const uint32_t entry = AvGetFocusEntryAgent()) {
    ChCliMarkerInfo info{};
    if (ChCliGetAgentEntry(entry, &info) && std::isfinite(info.point.x) && std::isfinite(info.point.y))
      return Vec2{info.point.x, info.point.y};
  }
  return previous;
}

// A layer's kind is told by the address of its table, so the argument must be the table itself,
// not a copy.
GmMapLayer* GmMapWindowFindLayer(const GmMapAreaView* v, const GmMapLayerOps& ops) {
  for (GmMapLayer* l : v->layers)
    if (l->ops == &ops) return l;
  return nullptr;
}

// A null layer is dropped here, which lets the loops over the array go without a test.
void GmMapWindowAddLayer(GmMapAreaView* v, GmMapLayer* layer) {
  if (layer) v->layers.push_back(layer);
}

// Order matters: the followed point first, then the hold and the spring, then a new centre, and
// last the layers and the arrow, which are placed from the results.
void GmMapWindowStep(GmMapAreaView* v, float dt) {
  // A negative, infinite or NaN time counts as no time, since it would otherwise spoil the hold
  // and the spring for good.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  GmMapProjection* p = v->projection;
  const Vec2 world = GmMapFollowedWorldPoint(GmMapProjectionMapToWorld(p, p->lastPoint));
  const Vec2 point = GmMapWorldToMap(p->missionArea, world);
  p->lastPoint = point;
  const float dx = point.x - v->lastPlayerPoint.x, dy = point.y - v->lastPlayerPoint.y;
  const bool moved = dx * dx + dy * dy > kGmMapMovedSq;
  v->lastPlayerPoint = point;
  // The floor makes the hold end at exactly 0, which the equality tests below rely on.
  v->followHold = std::max(0.0f, v->followHold - dt);
  // Runs before a new centre is chosen, so a target set below starts to pull in the next step.
  Vec2SmoothDamp(&p->spring, dt);
  const bool mission = MsCliTestMissionFlag4() != 0;
  // While dragging, the hold is armed again in each step with the mission flag, otherwise just in
  // steps where the player moves. So after a drag beside a standing player, the view stays put
  // until that player walks.
  if (v->active) {
    if (mission) v->followHold = kGmMapHoldDragMission;
    else if (moved) v->followHold = kGmMapHoldDrag;
  } else if (mission) {
    const float z = GmMapZoom(v);
    // An eighth of the shorter visible side in map pixels: a 400 x 200 view at zoom 2 shows 200 x
    // 100, so the margin is 12.5. In a mission the view thus follows near the edge, not at every
    // move.
    const float margin = std::min(p->viewSize.x / z, p->viewSize.y / z) * kGmMapEdgeShare;
    if (!GmMapProjectionInside(p, point, margin) && v->followHold == 0) p->ops->setCentre(p, point, false);
  } else if (moved && v->followHold == 0) {
    p->ops->setCentre(p, point, false);
  }
  for (GmMapLayer* l : v->layers) GmMapLayerUpdate(l, dt);
  GmMapArrowPlace(v);
}

// The class query and the attach come before the lookup of the view, because no view exists yet at
// that time.
uint32_t GmMapWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  if (message == FR_MSG_CLASS_QUERY) {
    if (const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1); q && q->style) *q->style |= kGmMapClassClip;
    return FrCallNextProc(msg, p1, p2);
  }
  if (message == FR_MSG_ATTACH) {
    // A slot already filled means a view exists; making a second would leak the first and leave it
    // in the live list.
    if (!msg->userData || *msg->userData) return FrCallNextProc(msg, p1, p2);
    *msg->userData = reinterpret_cast<uintptr_t>(GmMapMake(msg->frameId, msg->style));
    return FrCallNextProc(msg, p1, p2);
  }
  GmMapAreaView* v = GmMapOf(msg);
  if (!v) return FrCallNextProc(msg, p1, p2);
  switch (message) {
    case FR_MSG_DETACH:
      // The slot is cleared right after the free, so a later message finds no view and goes
      // straight to the next procedure.
      GmMapFree(v);
      *msg->userData = 0;
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_MOUSE_DOWN:
      GmMapButtonDown(v, reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_MOUSE_MOVE:
      GmMapMouseMove(v, reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_MOUSE_UP:
      v->active = 0;
      FrClearCursor(v->frame);
      return 0;
    case FR_MSG_MOUSE_WHEEL: {
      const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // The value is read as signed, so turning back by 120 gives -0.5 and not a huge positive
      // step.
      GmMapZoomBy(v, float(int32_t(m->value)) * GM_MAP_WHEEL_STEP);
      return 0;
    }
    // Only a record of kind 0 is answered; for others the word keeps what the sender put there.
    case FR_MSG_DRAG_OVER: {
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      Vec2 world{};
      // The answer is the target's word the record points at.
      if (rec && rec->answer && rec->kind == 0)
        *reinterpret_cast<int32_t*>(rec->answer) = GmMapInsideWorld(v, rec->x, rec->y, &world) ? 1 : 0;
      return 0;
    }
    case FR_MSG_DROP: {
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      Vec2 world{};
      // The parent gets a pointer to this local point, so it must copy the value if it needs it
      // after the notification.
      if (rec && GmMapInsideWorld(v, rec->x, rec->y, &world))
        FrNotifyParent(v->frame, GM_MAP_WINDOW_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&world), 0);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS:
      GmMapPaintCallout(v, reinterpret_cast<const FrPaintRec*>(p1));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_CUSTOM_RENDER:
      GmMapRender(v);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      v->size = Vec2{size[0], size[1]};
      // The new view size goes in before the centre is set again, so that centring works with the
      // new size.
      v->projection->viewSize = v->size;
      v->projection->ops->setCentre(v->projection, v->projection->spring.target, true);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_BCAST_LAID_OUT:
      GmMapWindowStep(v, *reinterpret_cast<const float*>(p1));
      return 0;
    case GM_MAP_WINDOW_MSG_ANCHOR: {
      const auto* words = reinterpret_cast<const float*>(p1);
      // Without words the old anchor stays, though the frame is still repainted.
      if (words) v->anchor = Vec2{words[0], words[1]};
      FrInvalidate(v->frame);
      return 0;
    }
    default:
      break;
  }
  // The layers see the event first, and the next procedure still gets it afterward.
  if (message >= 0x10000000u && message <= 0x10000166u) {
    for (GmMapLayer* l : v->layers) GmMapLayerEvent(l, message, reinterpret_cast<const void*>(p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

GmMapAreaView* GmMapWindowOf(FrId frame) {
  for (GmMapAreaView* v : s_gmMapLive)
    if (v->frame == frame) return v;
  return nullptr;
}

namespace {
// The comma expression exists for its side effect: it enters the procedure in the window table
// during static initialisation.
const bool s_gmMapWindowFilled = (GmWindowsFill({.MapWindowProc = GmMapWindowProc}), true);
}  // namespace

void GmMapAddCallout(FrId frame, Vec2 anchor, const FrRect& rect, uint32_t layer) {
  const GmMapCallout c = GmMapCalloutTriangles(anchor, rect);
  if (!c.count) return;
  // Room for two triangles of three corners, the most GmMapCalloutTriangles returns.
  GrBuildVertexRec vertices[6];
  uint16_t indices[6];
  for (uint32_t t = 0; t < c.count; ++t) {
    const Vec2* q = c.triangles[t];
    // Clockwise (y up), the way the frame's own quads face the viewer.
    const float turn = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
    // For the anchor (50, 80) and the edge from (5, 46) to (96, 46) the turn is 1530 + 1564 =
    // 3094. That is counterclockwise, so the last two corners swap.
    const uint32_t order[3] = {0, turn <= 0 ? 1u : 2u, turn <= 0 ? 2u : 1u};
    for (uint32_t k = 0; k < 3; ++k) {
      const Vec2 p = q[order[k]];
      GrBuildVertex(&vertices[t * 3 + k], Vec3{p.x, p.y, 0}, Vec3{0, 0, 1}, 0, 0);
      indices[t * 3 + k] = uint16_t(t * 3 + k);
    }
  }
  HGrMaterial material = GrBuildSolidMaterial(GM_MAP_CALLOUT_COLOUR, GM_MAP_CALLOUT_MATERIAL_FLAGS, 0);
  HGrModel model = GrBuildModel(c.count * 3, vertices, c.count * 3, indices, material);
  // Closed before the test of the model, so the early return does not leak it.
  HandleCloseSafe(material);
  if (!model) return;
  // The vertices are already in frame coordinates, so the model gets an identity transform instead
  // of whatever the stack held.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  FrAddModels(frame, 1, &model, layer);
  // Gives up the local reference once the frame has been handed the model.
  HandleClose(model);
}
