// The world map control's frame procedure: it builds the continent view and
// the viewport, keeps the location tags for the widened visible rect, turns
// presses and drags into pans and the zoom between the detail picture and
// the overview, and sends the travel a tag's double click asks for.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Map/GmMapInfoApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "Game/Windows/Map/GmMapWorldApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kGmWorldClassClip = 0x40;
constexpr uint32_t kGmWorldMaskButtons = 1 | 2 | 16;  // left, middle, hover
// 688 takes the map's name and 689 stands in when there is no map to name; GmWorldTitle appends
// 698 to either one.
constexpr uint32_t kGmWorldTextTitle = 688, kGmWorldTextTitleNone = 689, kGmWorldTextTitleTail = 698;
constexpr uint32_t kGmWorldTextClose = 40, kGmWorldTextAlliance = 512, kGmWorldNoText = 100298;
constexpr uint32_t kGmWorldCloseStyle = 0x22100, kGmWorldButtonStyle = 0x20100, kGmWorldTitleStyle = 0x4100;
constexpr uint32_t kGmWorldTitleTextStyle = 8, kGmWorldTextMsgStyle = 75;
constexpr uint32_t kGmWorldKindGuildHall = 4, kGmWorldRegionHalls = 3;
constexpr uint32_t kGmWorldArrowFile = 23867, kGmWorldArrowCode = 7, kGmWorldArrowStage = 2450;
constexpr uint32_t kGmWorldMaterialFormat = 992;
constexpr float kGmWorldArrowSide = 32, kGmWorldArrowHalf = 16;
// Buttons by role: the middle button is the framework's button 1 and held bit 2.
constexpr uint32_t kGmWorldButtonLeft = 0, kGmWorldButtonMiddle = 1;
constexpr uint32_t kGmWorldHeldLeft = 1, kGmWorldHeldMiddle = 2;
// The drag threshold is a squared distance, so 9 means 3 frame units. In the detail picture of a
// big world a left press turns into a drag past that distance, or into the zoom out once 0.2 s
// have gone by.
constexpr float kGmWorldDragSq = 9, kGmWorldZoomOutDelay = 0.2f, kGmWorldCloseDelay = 0.5f;
constexpr float kGmWorldStep = 2.5f;  // progress a second: 0.4 s a transition
constexpr float kGmWorldFadeIn = 0.16f, kGmWorldFadeOut = 0.08f;
// The margins are in frame units. GmWorldRefreshTags multiplies them by the current scale before
// adding them to a rect in map pixels.
constexpr float kGmWorldWidenX = 200, kGmWorldWidenY = 100;
constexpr float kGmWorldButtonWidth = 120, kGmWorldRightInset = 4;
constexpr uint32_t kGmWorldPlaceTopRight = 137;
constexpr float kGmWorldKnown = 0.0001f;
constexpr uint32_t kGmWorldTextAreaMap = 699;
constexpr uint32_t kGmWorldAreaMapStyle = 4864, kGmWorldAreaMapPref = 70;
constexpr uint32_t kGmWorldTestKey = 84, kGmWorldTestKeyFlags = 41, kGmWorldTestKeyMods = 2 | 4;
constexpr uint32_t kGmWorldActionAreaMap = 182, kGmWorldActionFlags = 4;
constexpr uint32_t kGmWorldMsgSelection = 80, kGmWorldSelectionNotify = 11;
constexpr uint32_t kGmWorldAreaMapClosed = 1;
constexpr float kGmWorldAreaMapGap = 28, kGmWorldWorldUnits = 96, kGmWorldAreaButtonInset = 4;
// The control listens to each of these. An event added here needs its own case in GmWorldEvent,
// because the default branch there reads p1 as a quest record.
constexpr uint32_t kGmWorldEvents[] = {0x1000008E, 0x100000C9, 0x100000CA, 0x100000D9, GameEvtGuildListDone::kNumber, 0x10000149,
                                       0x1000014C, 0x1000014E, 0x1000014B, 0x1000014D};

// The live controls, added on attach and removed in GmWorldFree. GmMapWorldCtlOf searches the list
// by frame; the pointers are not owned here.
std::vector<GmMapWorldCtl*> s_gmWorlds;

// GmWorldNotify undoes this sum to get the map back from a child id, so the CONST_MAP_COUNT ids
// from GM_MAP_WORLD_CHILD_TAG on must stay free of other children.
int32_t GmWorldTagId(uint32_t map) { return GM_MAP_WORLD_CHILD_TAG + int32_t(map); }

void GmWorldCursor(GmMapWorldCtl* w, uint32_t file, uint32_t hot) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  FrSetCursorImage(w->frame, name, hot, hot);
}

GmMapRectF GmWorldVisible(GmMapWorldCtl* w) { return GmMapViewportVisibleRect(&w->viewport); }

// The camera over the visible rect: render space (x, -y) of map pixels.
struct GmWorldCamera {
  // Maps the rect onto the whole frame. For left 0, right 200, top 0, bottom 100 the centre is
  // (100, -50) and the half sizes are 100 and 50. The floor of 0.5 keeps the projection from
  // collapsing when the rect has no width or height.
  explicit GmWorldCamera(const GmMapRectF& r) {
    const float cx = (r.left + r.right) / 2, cy = -(r.top + r.bottom) / 2;
    const float hw = std::max((r.right - r.left) / 2, 0.5f), hh = std::max((r.bottom - r.top) / 2, 0.5f);
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, Vec3{cx, cy, -500}, Vec3{cx, cy, 0}, Vec3{0, 1, 0});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, GrRect4{-hw, -hh, hw, hh}, 1000);
  }
  // Balances the two pushes of the constructor, so the camera holds just for the scope it is
  // declared in and drawing must happen inside that scope.
  ~GmWorldCamera() {
    GrTransPop(GR_STACK_VIEW, 1);
    GrTransPop(GR_STACK_PROJECTION, 1);
  }
};

// ---- Tags ------------------------------------------------------------------------------------

// The locations' world-map points come from the map table, which never
// changes while the program runs: worked out once, not on every pan tick.
// Indexed by map id, one more entry (no point) for any id beyond the table.
const Vec2* GmWorldPoints() {
  static const std::vector<Vec2> points = [] {
    std::vector<Vec2> v(CONST_MAP_COUNT + 1, GmMapNoPoint());
    for (uint32_t m = 0; m < CONST_MAP_COUNT; ++m) v[m] = GmMapWorldLocationPoint(m);
    return v;
  }();
  return points.data();
}

// An id past the table is clamped to the extra last entry, which holds no point, so callers need
// no range check of their own.
const Vec2& GmWorldPoint(uint32_t map) { return GmWorldPoints()[std::min(map, CONST_MAP_COUNT)]; }

// The control makes each tag for its location (child id 8 + mission id,
// creation value the mission id), so the caller names the location instead
// of asking the tag on every pan tick.
void GmWorldPlaceTag(GmMapWorldCtl* w, FrId tag, uint32_t mission) {
  EDASSERTMSG(tag, "GmMapWorld: placing no tag");
  const Vec2 point = GmWorldPoint(mission);
  // A location without a point keeps whatever rect its tag has. Otherwise the tag is centred on
  // the point and rounded to whole frame units, so that its picture does not fall between pixels
  // while panning.
  if (GmMapIsNoPoint(point)) return;
  const Vec2 at = GmMapWorldMapToFrame(w, point);
  const Vec2 size = FrGetPreferredSize(tag, Vec2{0, 0});
  FrSetRect(tag, Vec2{std::round(at.x - size.x / 2), std::round(at.y - size.y / 2)}, size);
}

// Brings existing tags in line with mode, progress and fadeStep. Call it after changing any of
// these, since the tags hold their own copy of the look and do not read the control.
void GmWorldTagStates(GmMapWorldCtl* w) {
  const GmMapWorldModeLook look = GmMapWorldModeOf(w->mode, w->progress, w->fadeStep);
  for (uint32_t m : w->tagged)
    if (const FrId tag = FrGetChild(w->frame, GmWorldTagId(m))) {
      FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, look.overview, 0);
      FrEnable(tag, int(look.enabled));
    }
}

// The caller must have checked that the location has no tag yet, or the id would be listed twice
// in tagged. A new tag gets the current look here because it missed earlier GmWorldTagStates
// calls; a failed creation leaves the list untouched.
void GmWorldMakeTag(GmMapWorldCtl* w, uint32_t m, const GmMapWorldModeLook& look) {
  const FrId made = FrCreate(w->frame, GM_MAP_TAG_STYLE, GmWorldTagId(m), GmMapLocationTagFrameProc, m, nullptr);
  if (!made) return;
  w->tagged.push_back(m);
  FrSetLayer(made, 0);
  FrSendMsg(made, GM_MAP_TAG_MSG_OVERVIEW, look.overview, 0);
  FrEnable(made, int(look.enabled));
  GmWorldPlaceTag(w, made, m);
}

// Without the test, tags are settled for the whole region; with it, just for the widened visible
// rect. Kept tags are not moved in either case, so callers whose view has moved follow up with
// GmWorldPlaceTags.
void GmWorldRefreshTags(GmMapWorldCtl* w, bool visibilityTest) {
  GmMapRectF r = GmWorldVisible(w);
  const float scale = w->size.x > 0 ? (r.right - r.left) / w->size.x : 1;
  // The margin keeps its size on screen at any zoom. With 800 map pixels shown across 400 frame
  // units the scale is 2, and the rect grows by 400 map pixels left and right and 200 above and
  // below.
  r = {r.left - kGmWorldWidenX * scale, r.top - kGmWorldWidenY * scale, r.right + kGmWorldWidenX * scale,
       r.bottom + kGmWorldWidenY * scale};
  GmMapHomeList homes;
  GmMapHomeMaps(w->region, &homes);
  const bool hallsOnly = w->region == kGmWorldRegionHalls && !ChCliPlayerHasFlag11() && homes.count == 0;
  const GmMapWorldModeLook look = GmMapWorldModeOf(w->mode, w->progress, w->fadeStep);
  uint32_t count = 0;
  const uint32_t* list = ConstMissionRegionList(std::min(w->region, CONST_MISSION_GROUP_COUNT - 1), &count);
  const auto wants = [&](uint32_t m) { return GmMapWorldWantsTag(m, w->region, homes.count == 0, hallsOnly); };
  if (!visibilityTest) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t m = list[i];
      if (m >= CONST_MAP_COUNT) continue;
      const bool wanted = wants(m);
      const FrId tag = FrGetChild(w->frame, GmWorldTagId(m));
      if (wanted && !tag) {
        GmWorldMakeTag(w, m, look);
      } else if (!wanted && tag) {
        FrDestroy(tag);
        // The list must lose the id together with the child, or the same id would be pushed a
        // second time when the location is wanted again.
        w->tagged.erase(std::remove(w->tagged.begin(), w->tagged.end(), m), w->tagged.end());
      }
    }
    return;
  }
  // With the visibility test a location outside the widened rect wants no
  // tag: the rect is tested first, so a pan tick asks the location rules
  // only of the few inside it and of the tags there are.
  // The table is fetched once: the loop below asks it for every location.
  const Vec2* points = GmWorldPoints();
  const auto inside = [&r, points](uint32_t m) {
    const Vec2& p = points[std::min(m, CONST_MAP_COUNT)];
    return !GmMapIsNoPoint(p) && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
  };
  // Compacts the list in place: kept never runs ahead of i, so no unread entry is overwritten. Ids
  // whose child no longer exists drop out here too.
  size_t kept = 0;
  for (size_t i = 0; i < w->tagged.size(); ++i) {
    const uint32_t m = w->tagged[i];
    const FrId tag = FrGetChild(w->frame, GmWorldTagId(m));
    if (!tag) continue;
    if (inside(m) && wants(m)) w->tagged[kept++] = m;
    else FrDestroy(tag);
  }
  w->tagged.resize(kept);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t m = list[i];
    // The cheap tests come first and the location rules last. New tags are pushed only after the
    // compaction above has ended, so the list does not grow while that loop walks it.
    if (m >= CONST_MAP_COUNT || !inside(m) || FrGetChild(w->frame, GmWorldTagId(m)) || !wants(m)) continue;
    GmWorldMakeTag(w, m, look);
  }
}

void GmWorldPlaceTags(GmMapWorldCtl* w) {
  for (uint32_t m : w->tagged)
    if (const FrId tag = FrGetChild(w->frame, GmWorldTagId(m))) GmWorldPlaceTag(w, tag, m);
}

void GmWorldFadeTags(GmMapWorldCtl* w, float from, float to, float seconds) {
  for (uint32_t m : w->tagged)
    if (const FrId tag = FrGetChild(w->frame, GmWorldTagId(m))) FrFadeTo(tag, FR_FADE_FROM_START, from, to, seconds);
}

// ---- Player point and arrow ------------------------------------------------------------------

Vec2 GmWorldPlayerPoint(GmMapWorldCtl* w) {
  // (0, 0) serves as the unknown position, and GmWorldInit tests for it. Off the content the
  // location's own point stands in; otherwise the agent's live position is converted and stored.
  if (MsCliTestMissionFlag4()) return Vec2{0, 0};
  if (w->offContent) return GmMapWorldLocationPoint(MsCliGetMapId());
  const uint32_t agent = ChCliGetPlayerAgentId();
  if (agent && AvViewedAgentFlag(agent)) {
    Vec3 pos{0, 0, 0};
    AvGetAgentPos(agent, &pos);
    // A position that is not finite is ignored, so the last good point stays in use and no bad
    // number reaches the arrow or the view.
    if (std::isfinite(pos.x) && std::isfinite(pos.y)) w->playerPoint = GmMapWorldToMap(w->currentArea, Vec2{pos.x, pos.y});
  }
  return w->playerPoint;
}

void GmWorldPlaceArrow(GmMapWorldCtl* w) {
  const FrId arrow = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_ARROW);
  // World positions are converted through currentArea, so an empty area gives the arrow no
  // meaningful place. GmWorldMakeArrow and GmWorldShowArrow hide it under the same condition.
  if (!arrow || GmMapRectEmpty(w->currentArea)) return;
  const Vec2 point = GmWorldPlayerPoint(w);
  const Vec2 at = GmMapWorldMapToFrame(w, point);
  FrSetRect(arrow, Vec2{at.x - kGmWorldArrowHalf, at.y - kGmWorldArrowHalf}, Vec2{kGmWorldArrowSide, kGmWorldArrowSide});
  const Vec3 look = GmCamGetViewVector(0);
  const float len = std::sqrt(look.x * look.x + look.y * look.y);
  // Looking straight up or down leaves no heading to divide by, so the arrow keeps its last turn.
  if (len > 1e-4f) {
    // A turn of the texture about its centre: the picture points up (+y) at angle 0.
    const float c = look.y / len, s = look.x / len;
    // The last column keeps the centre (0.5, 0.5) fixed. Looking along +y gives c 1 and s 0, the
    // identity; looking along +x gives c 0 and s 1, with offsets 1 and 0, which sends (0.5, 0.5)
    // to (-0.5 + 1, 0.5), itself again.
    CtlImgTransform t{0, {{c, -s, 0, 0.5f - 0.5f * c + 0.5f * s}, {s, c, 0, 0.5f - 0.5f * s - 0.5f * c}, {0, 0, 1, 0}}};
    CtlImgTransformsRec rec{1, &t};
    FrSendMsg(arrow, 73, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  GmMapViewSetPlayerPoint(w->view, point);
}

void GmWorldMakeArrow(GmMapWorldCtl* w) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kGmWorldArrowFile, name);
  HGrTexture texture = GrTextureLoad(name, 0);
  const uint32_t code = kGmWorldArrowCode, stage = kGmWorldArrowStage;
  // When the texture does not load the material is null and the child is still created with it, so
  // the arrow's id exists for the later lookups.
  HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmWorldMaterialFormat, 0)
                                 : nullptr;
  HandleCloseSafe(texture);
  CtlImgRec rec{material, Vec2{1, 1}, Vec2{0, 0}, Vec2{kGmWorldArrowSide, kGmWorldArrowSide}};
  const FrId arrow = FrCreate(w->frame, 0, GM_MAP_WORLD_CHILD_ARROW, CtlImgProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  HandleCloseSafe(material);
  FrSetLayer(arrow, 1);
  FrShow(arrow, !GmMapRectEmpty(w->currentArea));
}

// ---- Info panel and embedded area map -----------------------------------------------------------

void GmWorldClosePanel(GmMapWorldCtl* w) {
  if (const FrId panel = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_PANEL)) FrDestroy(panel);
}

void GmWorldOpenPanel(GmMapWorldCtl* w, uint32_t map) {
  // The panel has one fixed child id, so the old one goes before another location's panel is made.
  GmWorldClosePanel(w);
  const ViewPoint p = GmMapMissionOf(map).mapPos();
  const Vec2 anchor = GmMapWorldMapToFrame(w, Vec2{float(p.x), float(p.y)});
  const GmMapInfoCreate rec{map, anchor.x, anchor.y};
  const FrId panel = FrCreate(w->frame, 0, GM_MAP_WORLD_CHILD_PANEL, GmMapInfoProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  if (!panel) return;
  FrSetLayer(panel, 3);
  // The panel can be measured only once it exists, so it is created with its anchor first and then
  // placed from its preferred size, the anchor and the control's size.
  const Vec2 size = FrGetPreferredSize(panel, Vec2{0, 0});
  const Vec2 at = GmMapInfoPlace(anchor, size, w->size);
  FrSetRect(panel, Vec2{std::round(at.x), std::round(at.y)}, size);
}

// The area map's rect in map pixels: the current map's size beside its marker point.
GmMapRectF GmWorldAreaMapRect(GmMapWorldCtl* w) {
  const uint32_t map = MsCliGetMapId();
  // A current map outside the table falls back on entry 0, which keeps the lookup in range.
  const GmMapMission m = GmMapMissionOf(map < CONST_MAP_COUNT ? map : 0);
  const ViewPoint p = m.mapPos();
  const GmMapRectI content = GmMapWorldOf(std::min(w->region, 8u)).contentRect();
  const MapRect world = MapGetRect();
  const float width = (world.x1 - world.x0) / kGmWorldWorldUnits, height = (world.y1 - world.y0) / kGmWorldWorldUnits;
  // The area map goes to the side of the marker that has more room. With a content width of 1000
  // and a map 100 wide, a marker at x 50 gives 78 to 178, and one at x 800 gives 672 to 772. The
  // vertical choice works the same way.
  const float left = float(p.x) < float(content.right - content.left) / 2 ? float(p.x) + kGmWorldAreaMapGap
                                                                             : float(p.x) - kGmWorldAreaMapGap - width;
  const float top = float(p.y) < float(content.bottom - content.top) / 2 ? float(p.y) + kGmWorldAreaMapGap
                                                                          : float(p.y) - kGmWorldAreaMapGap - height;
  return GmMapRectF{left, top, left + width, top + height};
}

void GmWorldPlaceAreaMap(GmMapWorldCtl* w) {
  const FrId map = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_AREA_MAP);
  if (!map) return;
  const ViewPoint p = GmMapMissionOf(MsCliGetMapId() < CONST_MAP_COUNT ? MsCliGetMapId() : 0).mapPos();
  const Vec2 anchor = GmMapWorldMapToFrame(w, Vec2{float(p.x), float(p.y)});
  const float words[2] = {anchor.x, anchor.y};
  // The message passes the marker's place in frame units as two floats. They live on this stack,
  // so the pointer is good only for the duration of the call.
  FrSendMsg(map, GM_MAP_WINDOW_MSG_ANCHOR, reinterpret_cast<uintptr_t>(words), 0);
  const GmMapRectF r = GmWorldAreaMapRect(w);
  // Map pixels grow downward, frame points upward: the rect's bottom is the frame's lower edge.
  const Vec2 a = GmMapWorldMapToFrame(w, Vec2{r.left, r.bottom}), b = GmMapWorldMapToFrame(w, Vec2{r.right, r.top});
  FrSetRect(map, Vec2{std::round(a.x), std::round(a.y)}, Vec2{std::round(b.x - a.x), std::round(b.y - a.y)});
}

void GmWorldShowArrow(GmMapWorldCtl* w, bool shown) {
  if (const FrId arrow = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_ARROW))
    FrShow(arrow, shown && !GmMapRectEmpty(w->currentArea) ? 1 : 0);
}

// The child's existence is the open state; no separate flag is kept. The arrow and the area map
// are shown in turn, and the preference written here is what GmWorldInit reads to open the map
// again.
void GmWorldToggleAreaMap(GmMapWorldCtl* w) {
  if (const FrId map = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_AREA_MAP)) {
    FrDestroy(map);
    GmWorldShowArrow(w, true);
    PrSetBool(kGmWorldAreaMapPref, 0);
    return;
  }
  GmWorldShowArrow(w, false);
  const FrId map = FrCreate(w->frame, kGmWorldAreaMapStyle, GM_MAP_WORLD_CHILD_AREA_MAP, GmMapWindowProc, 0, nullptr);
  if (!map) return;
  FrAddHandler(map, UiCtlDlgProc, 0);
  FrSetLayer(map, 1);
  GmWorldPlaceAreaMap(w);
  PrSetBool(kGmWorldAreaMapPref, 1);
  const GmMapRectF r = GmWorldAreaMapRect(w), v = GmMapViewportVisibleRect(&w->viewport);
  const Vec2 centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // The view pans only when the centre of the area map lies outside the visible rect, so opening
  // it does not disturb a view that already shows it.
  if (centre.x < v.left || centre.x > v.right || centre.y < v.top || centre.y > v.bottom)
    GmMapViewportSetTarget(&w->viewport, centre, false);
}

void GmWorldShowAreaMap(GmMapWorldCtl* w, bool shown) {
  // The children are hidden, not destroyed, so an open area map comes back after the overview and
  // its preference stays as it was.
  for (int32_t id : {GM_MAP_WORLD_CHILD_AREA_BUTTON, GM_MAP_WORLD_CHILD_AREA_MAP})
    if (const FrId child = FrGetChild(w->frame, id)) FrShow(child, shown ? 1 : 0);
}

// ---- View ------------------------------------------------------------------------------------

void GmWorldShowRect(GmMapWorldCtl* w, bool visible) {
  const GmMapRectF r = GmWorldVisible(w);
  // The clip follows every change, but the view's visible rect is left alone when visible is
  // false, as in the steps of a zoom transition.
  if (visible) GmMapViewSetVisibleRect(w->view, r);
  GmMapViewSetClip(w->view, r);
}

void GmWorldSetZoom(GmMapWorldCtl* w, float zoom) {
  GmMapViewportSetZoom(&w->viewport, zoom);
  GmMapViewSetZoomFade(w->view, zoom);
  // The scale is read back from the viewport, so this has to come after its zoom was set.
  GmMapViewSetScale(w->view, GmMapViewportScale(&w->viewport));
}

// Picks what the two marker points mean. On the current map, or with no map given, the converted
// point is the second one and the first stays empty; for another map the point becomes the first
// and that map's location point the second.
void GmWorldSetMarkers(GmMapWorldCtl* w, int32_t agent, uint32_t map, Vec2 point) {
  Vec2 first = GmMapNoPoint(), second = GmMapNoPoint();
  // The no-point value must pass through unconverted, or the area conversion would turn it into an
  // ordinary looking coordinate.
  const Vec2 converted = GmMapIsNoPoint(point) ? point : GmMapWorldToMap(w->currentArea, point);
  if (map == CONST_MAP_NONE || map == MsCliGetMapId()) {
    second = converted;
  } else {
    first = converted;
    second = GmMapLocationPoint(w->currentArea, map);
  }
  GmMapViewSetMarkers(w->view, agent, first, second);
  GmWorldPlaceTags(w);
}

void GmWorldMarkersFromTrack(GmMapWorldCtl* w) {
  uint32_t agent = 0, map = CONST_MAP_NONE;
  AgPos point{};
  // With nothing tracked, the markers already in the view stay as they are.
  if (!ChCliGetTrackedPosition(&agent, &point, &map)) return;
  const Vec2 p = std::isfinite(point.x) && std::isfinite(point.y) ? Vec2{point.x, point.y} : GmMapNoPoint();
  GmWorldSetMarkers(w, int32_t(agent), map, p);
}

// ---- Modes and transitions -------------------------------------------------------------------

void GmWorldDetailCursor(GmMapWorldCtl* w) {
  // A world that is not big has no overview to zoom to, so it gets the default cursor back instead
  // of the detail one.
  if (w->bigWorld) GmWorldCursor(w, GM_MAP_WORLD_CURSOR_DETAIL, 11);
  else FrClearCursor(w->frame);
}

// The caller sets lastMouse first, because the next GmWorldDragTo measures its pan from there.
void GmWorldStartDrag(GmMapWorldCtl* w) {
  w->mode = GM_MAP_WORLD_DRAGGING;
  GmWorldCursor(w, GM_MAP_WORLD_CURSOR_DRAG, 6);
}

// The mode, progress and fadeStep are set before the tags are touched, since their look is derived
// from these three. The refresh runs without the visibility test because the overview shows
// locations far outside the rect that was visible until now.
void GmWorldStartZoomOut(GmMapWorldCtl* w) {
  w->mode = GM_MAP_WORLD_ZOOM_OUT;
  GmWorldShowAreaMap(w, false);
  w->progress = 0;
  w->fadeStep = 0;
  GmWorldRefreshTags(w, false);
  GmWorldTagStates(w);
  GmWorldFadeTags(w, 1, 0, kGmWorldFadeOut);
  if (const FrId arrow = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_ARROW))
    FrFadeTo(arrow, FR_FADE_FROM_START, 1, 0, kGmWorldFadeOut);
  if (const FrId panel = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_PANEL)) {
    FrFadeTo(panel, FR_FADE_FROM_START | FR_FADE_RELEASE, 1, 0, kGmWorldFadeOut);
    // Disabled at once, so the panel takes no input while it fades away.
    FrEnable(panel, 0);
  }
}

void GmWorldStartZoomIn(GmMapWorldCtl* w, Vec2 framePoint) {
  // Taken before the viewport changes: the conversion reads the visible rect, and the clicked
  // point is only right against the overview the player clicked in.
  const Vec2 target = GmMapWorldFrameToMap(w, framePoint);
  w->mode = GM_MAP_WORLD_ZOOM_IN;
  w->progress = 0;
  // fadeStep counts down from 2 to 0 when zooming in and up from 0 to 2 when zooming out, so 2
  // means the overview look in both directions.
  w->fadeStep = 2;
  GmWorldTagStates(w);
  GmMapViewportSetTarget(&w->viewport, target, true);
  const Vec2 half{w->viewport.viewSize.x / 2, w->viewport.viewSize.y / 2};
  // The view gets its final rect up front, one map pixel to a frame unit: a view of 800 by 600
  // around (1000, 1000) covers 600 to 1400 and 700 to 1300. GmWorldTransition itself updates only
  // the clip.
  GmMapViewSetVisibleRect(w->view, GmMapRectF{target.x - half.x, target.y - half.y, target.x + half.x, target.y + half.y});
  GmWorldFadeTags(w, 1, 0, kGmWorldFadeIn);
}

void GmWorldTransition(GmMapWorldCtl* w, float dt) {
  // Progress is clamped to 1, so a long tick ends the transition exactly. A tick of 0.1 s adds
  // 0.25.
  w->progress = std::min(1.0f, w->progress + dt * kGmWorldStep);
  const float p = w->progress;
  if (w->mode == GM_MAP_WORLD_ZOOM_IN) {
    // The steps match the fades. The tags' fade out of 0.16 s ends at progress 0.4, where they
    // change look unseen; their fade in of 0.08 s starts at 0.8, which is 0.32 s, and ends with
    // the transition at 0.4 s.
    if (p >= 0.4f && w->fadeStep == 2) {
      w->fadeStep = 1;
      GmWorldTagStates(w);
    }
    // Separate tests, not an else chain: a single long tick can reach progress 1 and must still
    // run each step in order.
    if (p >= 0.8f && w->fadeStep == 1) {
      GmWorldFadeTags(w, 0, 1, kGmWorldFadeOut);
      if (const FrId arrow = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_ARROW))
        FrFadeTo(arrow, FR_FADE_FROM_START, 0, 1, kGmWorldFadeOut);
      w->fadeStep = 0;
      GmWorldTagStates(w);
    }
    if (p >= 1) {
      w->mode = GM_MAP_WORLD_DETAIL;
      GmWorldShowAreaMap(w, true);
      // Zooming out had made tags for the whole region; with the visibility test this drops those
      // outside the widened rect again.
      GmWorldRefreshTags(w, true);
      GmWorldTagStates(w);
      GmWorldCursor(w, GM_MAP_WORLD_CURSOR_DETAIL, 11);
    }
  } else {
    // The mirror of the zoom in: the fade out of 0.08 s ends at progress 0.2, and the fade in of
    // 0.16 s runs from 0.6, which is 0.24 s, to the end at 0.4 s.
    if (p >= 0.2f && w->fadeStep == 0) {
      w->fadeStep = 1;
      GmWorldTagStates(w);
    }
    if (p >= 0.6f && w->fadeStep == 1) {
      GmWorldFadeTags(w, 0, 1, kGmWorldFadeIn);
      w->fadeStep = 2;
      GmWorldTagStates(w);
    }
    if (p >= 1) {
      w->mode = GM_MAP_WORLD_OVERVIEW;
      GmWorldTagStates(w);
      GmWorldCursor(w, GM_MAP_WORLD_CURSOR_OVERVIEW, 11);
    }
  }
  // The look is worked out again because the mode may just have changed above. All frame positions
  // depend on the zoom, so the tags, arrow and area map are placed after it is set.
  const GmMapWorldModeLook look = GmMapWorldModeOf(w->mode, w->progress, w->fadeStep);
  const float zoom = w->mode == GM_MAP_WORLD_DETAIL ? 1 : w->mode == GM_MAP_WORLD_OVERVIEW ? 0 : look.zoom;
  GmWorldSetZoom(w, zoom);
  GmWorldPlaceTags(w);
  GmWorldPlaceArrow(w);
  GmWorldPlaceAreaMap(w);
  GmWorldShowRect(w, false);
}

// ---- Messages --------------------------------------------------------------------------------

void GmWorldTitle(GmMapWorldCtl* w) {
  const FrId title = FrCreate(w->frame, kGmWorldTitleStyle, GM_MAP_WORLD_CHILD_TITLE, CtlTextProc, 0, nullptr);
  FrAddHandler(title, UiCtlTip, 0);
  FrSetLayer(title, 2);
  FrSendMsg(title, kGmWorldTextMsgStyle, kGmWorldTitleTextStyle, 0);
  const wchar* text = nullptr;
  // A server can start a map before it names one (its map start without the
  // instance's record): the title then names no map, as when observing.
  const uint32_t map = MsCliGetMapId();
  if (MsCliTestMissionFlag4() || map >= CONST_MAP_COUNT) {
    text = TextFromId(kGmWorldTextTitleNone);
  } else {
    const uint32_t name = GmMapMissionOf(map).titleText();
    text = name && name != kGmWorldNoText ? TextFormatId(kGmWorldTextTitle, 10, TextFromId(name), 0)
                                          : TextFromId(kGmWorldTextTitle);
  }
  CtlTextSetText(title, TextAppendId(text, kGmWorldTextTitleTail));
}

void GmWorldInit(GmMapWorldCtl* w) {
  FrSetTransparent(w->frame, 0);
  const GmMapWorld row = GmMapWorldOf(std::min(w->region, 8u));
  const GmMapRectI content = row.contentRect();
  const ViewPoint tiles = row.detailTiles();
  // The world's size in pixels is its tile count times the side of one tile.
  w->viewport.worldSize = {tiles.x * int32_t(GM_MAP_TILE_SIDE), tiles.y * int32_t(GM_MAP_TILE_SIDE)};
  GmMapViewportSetContent(&w->viewport, content);
  w->view = new GmMapView;
  GmMapViewInit(w->view, w->region, 1);
  // The view works in render space, where y is negated. Content from top 0 to bottom 4096 becomes
  // -4096 to 0, so bottom and top trade places to keep the smaller value first.
  GmMapViewSetContent(w->view, GmMapRectF{float(content.left), -float(content.bottom), float(content.right), -float(content.top)});
  uint32_t pathDots = 0;
  bool areaMap = false;
  if (!MsCliTestMissionFlag4()) {
    const uint32_t map = MsCliGetMapId();
    if (map < CONST_MAP_COUNT) {
      w->currentArea = GmMapMissionArea(map);
      const GmMapMission rec = GmMapMissionOf(map);
      if (GmMapRectAllZero(w->currentArea)) {
        const ViewPoint p = rec.mapPos();
        // A map without an area gets a rect of no size at its marker point, so the comparison with
        // the content below still has a position to work on.
        w->currentArea = {p.x, p.y, p.x, p.y};
      }
      pathDots = GmMapShowPathDots(MsCliGetInstanceType(), rec.flags());
      // Set when the current map's area begins below the region's content. The player is then
      // shown at the location's point, and the area map becomes available if the map has a marker
      // point.
      w->offContent = content.bottom < w->currentArea.top ? 1 : 0;
      const ViewPoint pos = rec.mapPos();
      areaMap = w->offContent && (pos.x != 0 || pos.y != 0);
    }
  }
  w->bigWorld = (content.right - content.left) > GM_MAP_WORLD_BIG || (content.bottom - content.top) > GM_MAP_WORLD_BIG;
  // Reads currentArea and offContent, so both have to be settled before this call.
  const Vec2 point = GmWorldPlayerPoint(w);
  const bool known = std::fabs(point.x) >= kGmWorldKnown && std::fabs(point.y) >= kGmWorldKnown;
  // A small world opens in detail in any case, centred on its content if the player's point is
  // unknown. A big world opens in detail only around a known point, otherwise in the overview.
  if (!w->bigWorld || known) {
    w->mode = GM_MAP_WORLD_DETAIL;
    GmMapViewportSetZoom(&w->viewport, 1);
    GmMapViewSetZoomFade(w->view, 1);
    const Vec2 centre{float(content.left + content.right) / 2, float(content.top + content.bottom) / 2};
    GmMapViewportSetTarget(&w->viewport, known ? point : centre, true);
    if (w->bigWorld) GmWorldCursor(w, GM_MAP_WORLD_CURSOR_DETAIL, 11);
  } else {
    w->mode = GM_MAP_WORLD_OVERVIEW;
    GmMapViewportSetZoom(&w->viewport, 0);
    GmMapViewSetZoomFade(w->view, 0);
    GmWorldCursor(w, GM_MAP_WORLD_CURSOR_OVERVIEW, 11);
  }
  GmMapViewSetMapArea(w->view, w->currentArea);
  GmMapViewSetPathEnabled(w->view, pathDots);
  GmWorldMarkersFromTrack(w);
  GmWorldMakeArrow(w);
  GmWorldTitle(w);
  const FrId close = FrCreate(w->frame, kGmWorldCloseStyle, GM_MAP_WORLD_CHILD_CLOSE, UiCtlBtnProc,
                              reinterpret_cast<uintptr_t>(TextFromId(kGmWorldTextClose)), nullptr);
  FrSetLayer(close, 2);
  if (MsCliGetMapKind() == kGmWorldKindGuildHall) {
    const FrId alliance = FrCreate(w->frame, kGmWorldButtonStyle, GM_MAP_WORLD_CHILD_ALLIANCE, UiCtlBtnProc,
                                   reinterpret_cast<uintptr_t>(TextFromId(kGmWorldTextAlliance)), nullptr);
    FrSetLayer(alliance, 2);
  }
  // The hotkey is registered only under this flag, and GmWorldKey tests the flag again when the
  // key arrives.
  if (MsCliTestMissionFlag3()) FrAddHotkey(w->frame, kGmWorldTestKey, kGmWorldTestKeyFlags);
  FrListen(w->frame, FR_BCAST_TICK);
  for (uint32_t e : kGmWorldEvents) FrListen(w->frame, e);
  if (areaMap) {
    FrAddHotkey(w->frame, kGmWorldActionAreaMap, kGmWorldActionFlags);
    const FrId button = FrCreate(w->frame, kGmWorldButtonStyle, GM_MAP_WORLD_CHILD_AREA_BUTTON, UiCtlBtnProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kGmWorldTextAreaMap)), nullptr);
    FrSetLayer(button, 2);
    // GmWorldTick places the area map again on each tick in the detail mode, so the rect it gets
    // here is only the first one.
    if (PrIsLoaded() && PrGetBool(kGmWorldAreaMapPref)) GmWorldToggleAreaMap(w);
  }
}

Vec2 GmWorldMousePoint(GmMapWorldCtl* w, const FrMouseMsgRec* m) {
  // The mouse comes in as -1 to 1 across the frame. In a frame 800 wide, x -1 gives 0, x 0 gives
  // 400 and x 1 gives 800.
  return Vec2{(m->x + 1) / 2 * w->size.x, (m->y + 1) / 2 * w->size.y};
}

void GmWorldButtonDown(GmMapWorldCtl* w, const FrMouseMsgRec* m) {
  const Vec2 point = GmWorldMousePoint(w, m);
  if (w->mode == GM_MAP_WORLD_DETAIL) {
    if (m->value == kGmWorldButtonLeft && w->bigWorld) {
      // Releasing the button does not stop this timer, so a plain click zooms out after the delay
      // just as holding does. Starting a drag with the left button is what kills it.
      FrSetTimer(w->frame, GM_MAP_WORLD_TIMER_ZOOM_OUT, kGmWorldZoomOutDelay);
      w->pressPoint = point;
    } else if (m->value == kGmWorldButtonMiddle) {
      GmWorldClosePanel(w);
      w->lastMouse = point;
      GmWorldStartDrag(w);
    }
  } else if (w->mode == GM_MAP_WORLD_OVERVIEW && m->value == kGmWorldButtonLeft) {
    GmWorldStartZoomIn(w, point);
  }
}

void GmWorldDragTo(GmMapWorldCtl* w, Vec2 point) {
  // Both points are converted before the target moves, while they still share one visible rect.
  // The centre moves by a minus b, against the mouse, so the map follows the pointer: at scale 1 a
  // move of 30 to the right takes the centre 30 to the left.
  const Vec2 a = GmMapWorldFrameToMap(w, w->lastMouse), b = GmMapWorldFrameToMap(w, point);
  const Vec2 c = w->viewport.spring.current;
  GmMapViewportSetTarget(&w->viewport, Vec2{c.x + a.x - b.x, c.y + a.y - b.y}, true);
  GmWorldShowRect(w, true);
  GmWorldRefreshTags(w, true);
  GmWorldPlaceTags(w);
  GmWorldPlaceArrow(w);
  GmWorldPlaceAreaMap(w);
  w->lastMouse = point;
}

void GmWorldMouseMove(GmMapWorldCtl* w, const FrMouseMsgRec* m) {
  const Vec2 point = GmWorldMousePoint(w, m);
  if (GmMapIsNoPoint(w->lastMouse)) {
    w->lastMouse = point;
    if (GmMapIsNoPoint(w->pressPoint)) w->pressPoint = point;
  }
  if (w->mode == GM_MAP_WORLD_DETAIL && (m->held & kGmWorldHeldLeft) && !GmMapIsNoPoint(w->pressPoint)) {
    const float dx = point.x - w->pressPoint.x, dy = point.y - w->pressPoint.y;
    // A move of (3, 0) gives 9 and starts the drag; (2, 2) gives 8 and does not.
    if (dx * dx + dy * dy >= kGmWorldDragSq) {
      FrKillTimer(w->frame, GM_MAP_WORLD_TIMER_ZOOM_OUT);
      // The pan starts from the press, not from the last move, so the distance spent on reaching
      // the threshold is not lost.
      w->lastMouse = w->pressPoint;
      GmWorldStartDrag(w);
    }
  }
  if (w->mode != GM_MAP_WORLD_DRAGGING) {
    w->lastMouse = point;
    return;
  }
  GmWorldDragTo(w, point);
}

void GmWorldButtonUp(GmMapWorldCtl* w, const FrMouseMsgRec* m) {
  // The drag goes on while either the left or the middle button is still held, and ends only with
  // the release of the last one.
  if (w->mode != GM_MAP_WORLD_DRAGGING || (m->held & (kGmWorldHeldLeft | kGmWorldHeldMiddle))) return;
  w->mode = GM_MAP_WORLD_DETAIL;
  GmWorldTagStates(w);
  GmWorldDetailCursor(w);
}

void GmWorldSize(GmMapWorldCtl* w, float width, float height) {
  // A size of zero is ignored and the last one kept, which also keeps zero out of the scale in the
  // frame and map conversions.
  if (width == 0 || height == 0) return;
  w->size = Vec2{width, height};
  GmMapViewportSetViewSize(&w->viewport, width, height);
  GmMapViewSetScale(w->view, GmMapViewportScale(&w->viewport));
  // Depends on the numeric order of the mode constants: the detail mode and those numbered below
  // it get the visible rect and tags pruned to it, the others only a new clip and the region's
  // full set of tags.
  const bool still = w->mode <= GM_MAP_WORLD_DETAIL;
  GmWorldShowRect(w, still);
  GmWorldRefreshTags(w, still);
  GmWorldPlaceTags(w);
  GmWorldPlaceArrow(w);
  FrRect r{0, 0, width - kGmWorldRightInset, height};
  FrSizeSpec wide{4, kGmWorldButtonWidth, 0, 0, 0, 0, 0};
  for (int32_t id : {GM_MAP_WORLD_CHILD_CLOSE, GM_MAP_WORLD_CHILD_ALLIANCE})
    if (const FrId b = FrGetChild(w->frame, id)) FrPlaceInRect(b, kGmWorldPlaceTopRight, &r, &wide);
  if (const FrId title = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_TITLE)) {
    const Vec2 s = FrGetPreferredSize(title, Vec2{0, 0});
    // Frame y grows upward, so height minus the title's height puts it at the top edge. With a
    // width of 800 and r.x1 at 796 the buttons begin at 676: a title 300 wide ends at 550 and
    // stays, one 600 wide ends at 700 and moves down.
    float top = height - s.y;
    // Below the buttons when it would reach them.
    if ((width + s.x) / 2 > r.x1 - kGmWorldButtonWidth) top = r.y1 - s.y;
    FrSetRect(title, Vec2{std::round((width - s.x) / 2), std::round(top)}, s);
  }
  if (const FrId button = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_AREA_BUTTON)) {
    const Vec2 s = FrGetPreferredSize(button, Vec2{0, 0});
    FrSetRect(button, Vec2{kGmWorldAreaButtonInset, kGmWorldAreaButtonInset}, Vec2{std::max(s.x, kGmWorldButtonWidth), s.y});
  }
}

void GmWorldTick(GmMapWorldCtl* w, float dt) {
  // A bad or negative time counts as no time, so it can reach neither the viewport nor the
  // progress of a transition.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (!GmMapViewportUpdate(&w->viewport, dt)) {
    GmWorldShowRect(w, true);
    GmWorldRefreshTags(w, true);
    GmWorldPlaceTags(w);
  }
  // The player and the camera move without any input to this control, so the arrow is placed on
  // each tick in detail. While dragging, GmWorldDragTo does it instead.
  if (w->mode == GM_MAP_WORLD_DETAIL) {
    GmWorldPlaceArrow(w);
    GmWorldPlaceAreaMap(w);
  } else if (w->mode == GM_MAP_WORLD_ZOOM_IN || w->mode == GM_MAP_WORLD_ZOOM_OUT) GmWorldTransition(w, dt);
  GmMapViewTick(w->view, dt);
  GmMapViewSetOpacity(w->view, FrGetOpacity(w->frame));
}

void GmWorldNotify(GmMapWorldCtl* w, const FrNotifyRec* n) {
  if (!n) return;
  if (n->childId >= GM_MAP_WORLD_CHILD_TAG && n->childId < GM_MAP_WORLD_CHILD_TAG + int32_t(CONST_MAP_COUNT)) {
    const uint32_t map = uint32_t(n->childId - GM_MAP_WORLD_CHILD_TAG);
    // Clicks on a location that is not open to travel end here, so its tag opens no panel and asks
    // for no district.
    if (!(GmMapLocationStatus(map) & GM_MAP_STATUS_TRAVEL)) return;
    if (n->code == GM_MAP_TAG_NOTIFY_CLICK) return GmWorldOpenPanel(w, map);
    if (n->code == GM_MAP_TAG_NOTIFY_DOUBLE) {
      int32_t territory = 0;
      uint32_t language = 0;
      UiChooseDistrict(map, &territory, &language);
      GmMapWorldTravel(w->frame, map, territory, int32_t(language), 0);
    }
    return;
  }
  if (n->childId == GM_MAP_WORLD_CHILD_CLOSE && n->code == 6) return CtlNotifyCode6B(w->frame);
  if (n->childId == GM_MAP_WORLD_CHILD_ALLIANCE && n->code == 6) return UiBroadcastScreenReq();
  if (n->childId == GM_MAP_WORLD_CHILD_AREA_BUTTON && n->code == 6) return GmWorldToggleAreaMap(w);
  if (n->childId == GM_MAP_WORLD_CHILD_SELECTION && n->code == kGmWorldSelectionNotify) {
    uint32_t rec[4] = {CONST_MAP_NONE, 0, 0, 0};
    FrSendMsg(FrGetChild(w->frame, GM_MAP_WORLD_CHILD_SELECTION), kGmWorldMsgSelection, reinterpret_cast<uintptr_t>(rec), 0);
    // The selection child fills the record with map, territory, district and extra. The map starts
    // as CONST_MAP_NONE, so an unanswered message is caught here and the range test below sends
    // nothing.
    EDASSERTMSG(rec[0] != CONST_MAP_NONE, "GmMapWorld: a selection without a map");
    if (rec[0] < CONST_MAP_COUNT) GmMapWorldTravel(w->frame, rec[0], int32_t(rec[1]), int32_t(rec[2]), rec[3]);
    return;
  }
  if (n->childId == GM_MAP_WORLD_CHILD_PANEL && n->code == GM_MAP_INFO_NOTIFY_TRAVEL) {
    const FrId panel = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_PANEL);
    GmMapInfoTravelRec rec{0, -1, CONST_MAP_NONE, 7};
    FrSendMsg(panel, GM_MAP_INFO_MSG_TRAVEL, reinterpret_cast<uintptr_t>(&rec), 0);
    // Copied because the travel events may lead to this control's end. After the call w is not
    // used again, and both frames are checked before the panel is destroyed.
    const FrId frame = w->frame;
    if (rec.map < CONST_MAP_COUNT) GmMapWorldTravel(frame, rec.map, rec.territory, int32_t(rec.district), uint32_t(rec.extra));
    if (FrExists(frame) && FrExists(panel)) FrDestroy(panel);
    return;
  }
  // The area map reports its own closing, so only the arrow and the preference are put right here
  // and no child is destroyed.
  if (n->childId == GM_MAP_WORLD_CHILD_AREA_MAP && n->code == kGmWorldAreaMapClosed) {
    GmWorldShowArrow(w, true);
    PrSetBool(kGmWorldAreaMapPref, 0);
  }
}

void GmWorldKey(GmMapWorldCtl* w, const FrKeyMsgRec* k) {
  if (k->code == kGmWorldTestKey && MsCliTestMissionFlag3() && !MsCliTestMissionFlag4() &&
      (k->modifiers & kGmWorldTestKeyMods) == kGmWorldTestKeyMods) {
    ChCliSendMapTestRequest();
  } else if (k->code == kGmWorldActionAreaMap && w->mode == GM_MAP_WORLD_DETAIL && w->offContent) {
    GmWorldToggleAreaMap(w);
  }
}

void GmWorldEvent(GmMapWorldCtl* w, uint32_t event, uintptr_t p1) {
  switch (event) {
    case 0x1000008E: {
      const Vec2 p = GmWorldPlayerPoint(w);
      const float d = GM_MAP_EXPLORED_REFRESH;
      return GmMapViewRefreshExplored(w->view, GmMapRectF{p.x - d, p.y - d, p.x + d, p.y + d});
    }
    case 0x100000C9:
    case 0x100000CA:
    case 0x100000D9:
      // These refreshes skip the visibility test, so the region's full set of tags is brought up
      // to date; the next pan in detail trims it to the visible rect again.
      GmWorldRefreshTags(w, false);
      return GmWorldPlaceTags(w);
    // The guild list comes with the guild's value that gates the levels of
    // some locations (GmMapLevelStatus): the frontier's sources follow it.
    case GameEvtGuildListDone::kNumber:
      return GmMapViewRefreshFrontier(w->view);
    case 0x1000014B:
      return GmMapViewClearMarkers(w->view);
    case 0x1000014D: {
      const auto* quest = reinterpret_cast<const uint32_t*>(p1);
      // The markers are cleared only if they belong to the quest named in the event; another
      // quest's marks stay.
      if (quest && w->view->markedAgent == int32_t(*quest)) GmMapViewClearMarkers(w->view);
      return;
    }
    default: {
      // 0x10000149, 0x1000014C, 0x1000014E: the active quest's record; the
      // marks follow the quest the player tracks, or any when none.
      const auto* rec = reinterpret_cast<const GameEvtCharQuestRec*>(p1);
      if (!rec) return;
      uint32_t tracked = 0, map = CONST_MAP_NONE;
      AgPos at{};
      const bool has = ChCliGetTrackedPosition(&tracked, &at, &map);
      // While one quest is tracked, records of other quests must not take over its markers.
      if (has && tracked != rec->questId) return;
      const Vec2 p = std::isfinite(rec->marker.x) && std::isfinite(rec->marker.y) ? Vec2{rec->marker.x, rec->marker.y}
                                                                                    : GmMapNoPoint();
      return GmWorldSetMarkers(w, int32_t(rec->questId), rec->mapId, p);
    }
  }
}

GmMapWorldCtl* GmWorldObjectOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<GmMapWorldCtl*>(*msg->userData) : nullptr;
}

void GmWorldFree(GmMapWorldCtl* w) {
  // Unlisted before anything is released, so GmMapWorldCtlOf cannot hand out a control that is
  // being torn down.
  s_gmWorlds.erase(std::remove(s_gmWorlds.begin(), s_gmWorlds.end(), w), s_gmWorlds.end());
  if (w->view) {
    GmMapViewDestroy(w->view);
    delete w->view;
  }
  // The object was built by placement new in memory from MemAlloc, so it takes an explicit
  // destructor call and MemFree; the view came from plain new and is deleted.
  w->~GmMapWorldCtl();
  MemFree(w);
}

}  // namespace

GmMapWorldModeLook GmMapWorldModeOf(uint32_t mode, float progress, uint32_t fadeStep) {
  // The answer is zoom, overview look and enabled. A zoom of -1 means the mode has none to offer,
  // and GmWorldTransition uses this value only while zooming. Tags are disabled during drags and
  // both transitions, so they take no clicks then.
  switch (mode) {
    case GM_MAP_WORLD_DRAGGING: return {-1, 0, 0};
    case GM_MAP_WORLD_DETAIL: return {1, 0, 1};
    case GM_MAP_WORLD_OVERVIEW: return {0, 1, 1};
    case GM_MAP_WORLD_ZOOM_IN: return {GmMapSmoothstep(progress), fadeStep == 2 ? 1u : 0u, 0};
    case GM_MAP_WORLD_ZOOM_OUT: return {GmMapSmoothstep(1 - progress), fadeStep == 1 || fadeStep == 2 ? 1u : 0u, 0};
    default: return {-1, 0, 1};
  }
}

Vec2 GmMapWorldLocationPoint(uint32_t map) {
  if (map >= CONST_MAP_COUNT) return GmMapNoPoint();
  const ViewPoint p = GmMapMissionOf(map).mapPos();
  // (0, 0) counts as no marker point, and the centre of the map's area is used instead: an area
  // from 100 to 300 and 40 to 80 gives (200, 60).
  if (p.x != 0 || p.y != 0) return Vec2{float(p.x), float(p.y)};
  const GmMapRectI a = GmMapMissionArea(map);
  if (GmMapRectAllZero(a)) return GmMapNoPoint();
  return Vec2{float(a.left + a.right) / 2, float(a.top + a.bottom) / 2};
}

bool GmMapWorldWantsTag(uint32_t map, uint32_t region, bool homeListEmpty, bool hallsOnly) {
  (void)region;
  const GmMapMission m = GmMapMissionOf(map);
  const ViewPoint p = m.mapPos();
  if (p.x == 0 && p.y == 0 && GmMapRectAllZero(m.area()) && GmMapRectAllZero(m.instanceArea())) return false;
  // Locations with the port flag get a tag only when the region has home maps.
  if ((m.flags() & GM_MAP_FLAG_PORT) && homeListEmpty) return false;
  const bool hall = m.type() == kGmWorldKindGuildHall;
  if (hallsOnly && !hall) return false;
  // Of all the guild halls only the one of the player's own guild is wanted.
  if (hall && map != GuCliGetGuildHallMap()) return false;
  return (GmMapLocationStatus(map) & (GM_MAP_STATUS_TRAVEL | GM_MAP_STATUS_TAG)) != 0;
}

// Returns what was sent: 0 for nothing, 1 for the guild hall event, 2 for the district event. A
// redirect is followed once and the record read again, so the later tests apply to the target. A
// port sends nothing and leaves the map open.
uint32_t GmMapWorldTravel(FrId frame, uint32_t map, int32_t territory, int32_t district, uint32_t extra) {
  GmMapMission m = GmMapMissionOf(map);
  if (m.flags() & GM_MAP_FLAG_REDIRECT) {
    map = m.redirectMap();
    EDASSERTMSG(map != CONST_MAP_NONE, "GmMapWorld: a redirect without target");
    m = GmMapMissionOf(map);
  }
  EDASSERTMSG(map < CONST_MAP_COUNT, "GmMapWorld: travel to no map");
  if (m.flags() & GM_MAP_FLAG_PORT) return 0;
  uint32_t sent = 0;
  if (m.type() == kGmWorldKindGuildHall) {
    GameEvtGmTravelGuildHallRec rec{};
    // The record starts zeroed and stays so when there is no guild block to copy.
    if (const uint8_t* block = GuCliGetPlayerGuildBlock()) std::memcpy(rec.instance, block, sizeof rec.instance);
    GameEvtSend<GameEvtGmTravelGuildHall>(&rec);
    sent = 1;
  } else {
    GameEvtUiDistrictMoveRec rec{map, territory, district, int32_t(extra)};
    GameEvtSend<GameEvtUiDistrictMove>(&rec);
    sent = 2;
  }
  // The control closes half a second after the request, by way of its timer. Without a frame the
  // travel is sent and nothing is closed.
  if (frame) FrSetTimer(frame, GM_MAP_WORLD_TIMER_CLOSE, kGmWorldCloseDelay);
  return sent;
}

Vec2 GmMapWorldFrameToMap(GmMapWorldCtl* w, Vec2 frame) {
  const GmMapRectF r = GmWorldVisible(w);
  const float scale = w->size.x > 0 ? (r.right - r.left) / w->size.x : 1;
  // The frame's y grows upward and the map's downward, hence the flip. With a visible rect from
  // (100, 200), 800 wide, in a frame of 400 by 300, the scale is 2 and frame point (10, 290)
  // becomes (120, 220).
  return Vec2{r.left + frame.x * scale, r.top + (w->size.y - frame.y) * scale};
}

Vec2 GmMapWorldMapToFrame(GmMapWorldCtl* w, Vec2 map) {
  const GmMapRectF r = GmWorldVisible(w);
  const float scale = w->size.x > 0 ? (r.right - r.left) / w->size.x : 1;
  // The exact inverse of GmMapWorldFrameToMap: with the same rect, map point (120, 220) gives back
  // (10, 290). One scale, taken from the widths, serves both axes, so a change to one of the two
  // functions has to be made in the other.
  return Vec2{(map.x - r.left) / scale, w->size.y - (map.y - r.top) / scale};
}

GmMapWorldCtl* GmMapWorldCtlOf(FrId frame) {
  for (GmMapWorldCtl* w : s_gmWorlds)
    if (w->frame == frame) return w;
  return nullptr;
}

uint32_t GmMapWorldCtlProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  // Answered before the object is looked up, because the query is about the class and needs no
  // control.
  if (message == FR_MSG_CLASS_QUERY) {
    if (const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1); q && q->style) *q->style |= kGmWorldClassClip;
    return FrCallNextProc(msg, p1, p2);
  }
  if (message == FR_MSG_ATTACH) {
    EDASSERTMSG(msg->userData && !*msg->userData, "GmMapWorld: a second object");
    auto* w = new (MemAlloc(sizeof(GmMapWorldCtl), 0, "GmMapWorld", __LINE__)) GmMapWorldCtl();
    *msg->userData = reinterpret_cast<uintptr_t>(w);
    w->frame = msg->frameId;
    w->region = uint32_t(CtlCreationDatum(p1));
    s_gmWorlds.push_back(w);
    // GmWorldInit creates children under w->frame and reads w->region, so both are set first.
    GmWorldInit(w);
    return FrCallNextProc(msg, p1, p2);
  }
  GmMapWorldCtl* w = GmWorldObjectOf(msg);
  // Messages that arrive before the attach or after the detach find no object and are simply
  // passed on.
  if (!w) return FrCallNextProc(msg, p1, p2);
  switch (message) {
    case FR_MSG_DETACH:
      GmWorldFree(w);
      *msg->userData = 0;
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_KEY_DOWN:
      if (p1) GmWorldKey(w, reinterpret_cast<const FrKeyMsgRec*>(p1));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_MOUSE_DOWN:
      if (p1) GmWorldButtonDown(w, reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_MOUSE_MOVE:
      if (p1) GmWorldMouseMove(w, reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_MOUSE_UP:
      if (p1) GmWorldButtonUp(w, reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      GmWorldNotify(w, reinterpret_cast<const FrNotifyRec*>(p1));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_CUSTOM_RENDER: {
      // The camera lives until the end of this block, so it also covers the next procedure called
      // in the return.
      GmWorldCamera camera(GmWorldVisible(w));
      GmMapViewDraw(w->view);
      GmMapViewDrawMarker(w->view);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (size) GmWorldSize(w, size[0], size[1]);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_PREFERRED_SIZE: {
      // The next procedure runs first so that its answer is overwritten: the control asks for all
      // the space there is.
      FrCallNextProc(msg, p1, p2);
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, rec->availHeight};
      return 0;
    }
    case FR_MSG_TIMER: {
      const auto* timer = reinterpret_cast<const FrTimerRec*>(p1);
      if (!timer) break;
      // The mode is tested again because it may have changed since the press, and the overview
      // exists only for a big world.
      if (timer->id == GM_MAP_WORLD_TIMER_ZOOM_OUT && w->mode == GM_MAP_WORLD_DETAIL && w->bigWorld)
        GmWorldStartZoomOut(w);
      else if (timer->id == GM_MAP_WORLD_TIMER_CLOSE)
        if (const FrId close = FrGetChild(w->frame, GM_MAP_WORLD_CHILD_CLOSE)) FrSendMsg(close, 70, 0, 0);
      return 0;
    }
    case FR_BCAST_TICK: {
      const auto* tick = reinterpret_cast<const FrTickRec*>(p1);
      GmWorldTick(w, tick ? tick->smoothed : 0);
      return FrCallNextProc(msg, p1, p2);
    }
    case GM_MAP_WORLD_MSG_SHOWN:
      if (p1) FrSetMouseMask(w->frame, kGmWorldMaskButtons, 0);
      else FrSetMouseMask(w->frame, 0, kGmWorldMaskButtons);
      return 1;
    default:
      break;
  }
  // Game events share this number range. They are handled here and still passed on to the next
  // procedure.
  if (message >= 0x10000000u && message < 0x20000000u) GmWorldEvent(w, message, p1);
  return FrCallNextProc(msg, p1, p2);
}

namespace {
// Runs during static initialisation and enters the procedure in the windows table; the comma
// expression only gives the constant a value to hold.
const bool s_gmMapWorldFilled = (GmWindowsFill({.GmMapWorldProc = GmMapWorldCtlProc}), true);
}  // namespace
