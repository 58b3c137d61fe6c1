// The map's frame: the update that moves every map object to the camera,
// the water reflection pass, the main pass and a whole frame from another
// camera.
#include "Engine/Map/MapApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Environment/ShrApi.h"
#include "Engine/Environment/SoundApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapOverlayApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDrawApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlTexInternal.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/OccludersApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Sound/SndApi.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kMfrListenerReach = 360.0f;
// Up vector of both mirrored views in the reflection pass, used there in place of the map's own.
const Vec3 kMfrDown = {0, 0, -1};

MapState* MfrMap() {
  MapState* map = MapGetCurrent();
  EDASSERTMSG(map, "map frame without a map");
  return map;
}

// The lowest byte comes first and the top byte is dropped: 0x00332211 gives 0x11, 0x22, 0x33.
// MapDraw packs the fog colour in the same order.
void MfrColour(uint32_t packed, uint8_t out[3]) {
  out[0] = uint8_t(packed);
  out[1] = uint8_t(packed >> 8);
  out[2] = uint8_t(packed >> 16);
}

float MfrFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The occluders' corner points become the renderer's camera points (which
// copies them), gathered in the set's own array so that frames do not allocate.
void MfrApplyOccluders(MapState* map) {
  uint32_t count = 0;
  if (!map->occluders) {
    // Without occluders an empty set is still sent, so the call is made on both paths.
    GrTransCameraPoints(0, nullptr);
    return;
  }
  Array<Vec3>& points = map->occluders->cornerPoints;
  points.SetCount(0);
  OccludersApply(map->occluders, map->eye, &points, &count);
  GrTransCameraPoints(count, points.Data());
}

// Covers only the models from index `from` on, so a caller can collect a batch, set its cameras,
// change the view and do the same for the next batch.
void MfrSetCamera(Array<HandleRec*>& list, uint32_t from) {
  if (list.Count() > from) GrModelSetCameraMany(list.Count() - from, list.Data() + from);
}

// The surface the water is drawn at: the water's own level, waves and all,
// which stands at minus the environment's level.
float MfrWaterSurface(const MapState* map) {
  if (map->water) return map->water->level;
  return map->environment ? -EnvGetWaterLevel(map->environment) : 0.0f;
}

}  // namespace

// Replaces the top of transform stack 1, so a caller that needs the old view pushes first. Mode is
// a set of bits: 4 mirrors the view at the water level, 1 moves the eye to the origin in x and y,
// 2 does so in z. The shifts move the target along, which keeps the direction of view.
void MapSetView(uint32_t mode, const Vec3& eye, const Vec3& target, const Vec3& up, float waterLevel) {
  EDASSERTMSG(mode != 0, "MapSetView with mode 0");
  Vec3 e = eye, t = target;
  if (mode & 4) {
    // Mirroring comes before the shifts, because bit 2 clears the height it needs. With the level
    // at 10, an eye at -50 goes to 10 - (-60) = 70.
    e.z = waterLevel - (e.z - waterLevel);
    t.z = waterLevel - (t.z - waterLevel);
  }
  if (mode & 1) {
    // The target is shifted before the eye is cleared; the other way round it would be moved by
    // zero.
    t.x -= e.x;
    t.y -= e.y;
    e.x = e.y = 0;
  }
  if (mode & 2) {
    t.z -= e.z;
    e.z = 0;
  }
  GrTransIdentity(1);
  GrTransLookAt(1, e, t, up);
}

// Must run before the frame's draw passes: it stores the camera they read and decides whether
// water is drawn. The map objects are updated in turn from the same eye and target, and a missing
// object is skipped.
int MapUpdate(const Vec3& eye, const Vec3& target, float seconds, const Vec3& up, Vec3* direction) {
  MapState* map = MfrMap();
  ++map->frame;
  if (map->sounds) SoundMapUpdate(map->sounds, target.x, target.y);

  const Vec3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const float distance2 = d.x * d.x + d.y * d.y + d.z * d.z;
  // MathFastSqrt works in place, so the variable holds the square until the next line.
  float distance = distance2;
  MathFastSqrt(&distance);
  // An eye on the target has no direction: keep the last one rather than let
  // a NaN reach the models, the fog and the listener.
  if (distance2 > 0 && std::isfinite(distance2)) {
    const Vec3 dir = {d.x / distance, d.y / distance, d.z / distance};
    // Stored only when all three parts are finite, so one bad part keeps the whole previous
    // direction instead of mixing old and new.
    if (std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(dir.z)) map->direction = dir;
  }
  const Vec3 dir = map->direction;
  if (direction) *direction = dir;

  EnvState* env = map->environment;
  if (env) EnvUpdate(env, map->water, seconds, target, dir);
  // The shores stand at the surface the water is drawn at; the visibility
  // takes the environment's own level.
  if (map->shores) ShrUpdate(map->shores, eye, seconds, MfrWaterSurface(map));
  const float waterLevel = env ? EnvGetWaterLevel(env) : 0.0f;

  bool changed = false, water = false;
  MapVisUpdate(&changed, &water, eye.x, eye.y, eye.z, -waterLevel);
  // This bit gates the whole reflection pass and the shores and water of MapDraw, so both follow
  // the visibility answer of the latest update.
  map->drawFlags = water ? map->drawFlags | MAP_DRAW_REFLECTION : map->drawFlags & ~MAP_DRAW_REFLECTION;
  // MapRender clears the bit before each of its two updates, so both count as first ones and
  // discard the visibility state.
  const bool first = !(map->passFlags & MAP_PASS_UPDATED);
  if (first) MapVisInvalidate();
  // The flag is set together with the request, so later updates that find it set do not ask again.
  if (!(map->passFlags & MAP_PASS_RESET_ASKED)) {
    GrDeviceReset(nullptr);
    map->passFlags |= MAP_PASS_RESET_ASKED;
  }

  if (env) {
    // Words 0 and 2 are packed colours, ambient and sun; words 1 and 3 hold the bits of the floats
    // passed along with them.
    uint32_t info[5];
    EnvGetShadowInfo(env, info);
    const Vec3 sun = EnvGetSunDirection(env);
    uint8_t ambient[3], sunColour[3];
    MfrColour(info[0], ambient);
    MfrColour(info[2], sunColour);
    const float sunDir[3] = {sun.x, sun.y, sun.z};
    TrnTexSetLightConstants(sunColour, MfrFloat(info[3]), ambient, MfrFloat(info[1]), sunDir);
    if (map->shores) ShrUpdateCells(map->shores, sun, sunColour, MfrFloat(info[3]), ambient, MfrFloat(info[1]));
  }

  if (map->terrain) {
    const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
    // The frame the visibility window moved is busy enough: the terrain
    // skips its task slice then.
    TrnUpdateStep(map->terrain, e, t, !(!first && changed));
  }
  if (map->props) PrUpdate(map->props, eye, target, env ? EnvGetDrawRange(env) : 0.0f);
  if (map->zones) ZnUpdate(map->zones, eye, target);

  SndVec3 listener = {eye.x, eye.y, eye.z};
  // Outside cinematics the listener stays within 360 units of the target. With the eye 1000 away
  // it stands on the line of sight 360 short of the target, 640 ahead of the eye; at 360 or less
  // it stays at the eye.
  if (!map->cinematic && distance > kMfrListenerReach && std::isfinite(distance)) {
    listener = {target.x - dir.x * kMfrListenerReach, target.y - dir.y * kMfrListenerReach,
                target.z - dir.z * kMfrListenerReach};
  }
  const SndVec3 forward = {dir.x, dir.y, dir.z};
  SndSetListener(&listener, &forward);
  SndUpdate();

  auto same = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // An exact comparison with the camera of the previous update, so it has to come before the
  // stored one is overwritten. Any difference invalidates the overlays.
  if (!same(eye, map->eye) || !same(target, map->target) || !same(up, map->up)) {
    MapOverlayListInvalidate(map->overlays);
    map->eye = eye;
    map->target = target;
    map->up = up;
  }

  map->passFlags |= MAP_PASS_UPDATED;
  if (MapGetSetting(0) == 1) return MapVisDebugUpdate() ? 1 : 0;
  return 1;
}


// Uses the camera and the reflection bit that MapUpdate stored. Every return leaves the transform
// stacks as deep as they were.
void MapDrawReflection(uint32_t count, HandleRec* const* models, float seconds) {
  MapState* map = MfrMap();
  EnvState* env = map->environment;
  if (!(map->drawFlags & MAP_DRAW_REFLECTION) || !env || !EnvReflectionEnabled(env)) return;
  const uint32_t flags = EnvReflectionFlags(env);
  // The mirror is the plane the disc is drawn at and the clip plane cuts at.
  const float waterLevel = MfrWaterSurface(map);

  // Only the target's part under the water on the screen is read: the pass
  // draws nothing when none shows and that part alone when it does. The
  // mirrored view keeps the surface's screen places.
  float viewport[4] = {0, 0, 1, 1};
  bool narrowed = false;
  // Pushed before it is known whether water shows, since the projection may be narrowed below; the
  // early return and the end of the pass each pop it.
  GrTransPush(GR_STACK_PROJECTION);
  if (map->water) {
    float screen[4];
    // The water's screen rectangle is measured in the ordinary, unmirrored view, which is needed
    // only for this test and popped at once.
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, map->eye, map->target, map->up);
    const bool shows = MapVisWaterScreenRect(map->water->level, screen);
    GrTransPop(GR_STACK_VIEW, 1);
    if (!shows) {
      GrTransPop(GR_STACK_PROJECTION, 1);
      return;
    }
    if (MapWaterReflectionView(map->water, screen, viewport)) {
      // Maps the 0 to 1 viewport to the -1 to 1 range of clip space: 0.25 to 0.75 becomes -0.5 to
      // 0.5. If the projection is not narrowed, the water is later given no viewport.
      narrowed = GrTransNarrowProjection(
          {viewport[0] * 2 - 1, viewport[1] * 2 - 1, viewport[2] * 2 - 1, viewport[3] * 2 - 1});
    }
  }

  GrTransPush(1);
  MapSetView(4, map->eye, map->target, kMfrDown, waterLevel);
  // MapSetView mirrors its own copies, so the same reflection is worked out again here for the
  // models, which take a position and a unit direction. An eye on its target leaves the direction
  // zero.
  const Vec3 eye = {map->eye.x, map->eye.y, waterLevel - (map->eye.z - waterLevel)};
  const Vec3 tgt = {map->target.x, map->target.y, waterLevel - (map->target.z - waterLevel)};
  Vec3 look = {tgt.x - eye.x, tgt.y - eye.y, tgt.z - eye.z};
  const float len = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
  if (len > 0) look = {look.x / len, look.y / len, look.z / len};
  ModelViewChanged(eye.x, eye.y, eye.z, look.x, look.y, look.z);

  Array<HandleRec*>& list = map->drawList;
  // The list belongs to the map and is shared with MapRender, so each user must find it empty and
  // leave it empty.
  EDASSERTMSG(list.IsEmpty(), "the map's draw list is in use");
  // Level 3 collects models, props, zones and terrain whatever the environment's flags say. Level
  // 2 takes each group only if its flag is set, level 1 only the terrain under flag 4, and level 0
  // none of them. The environment itself is drawn at every level.
  const int32_t detail = MapGetSetting(1);
  if (detail >= 2) {
    if (count > 0 && models && ((flags & 1) || detail == 3)) list.Append(models, count);
    if ((flags & 2) || detail == 3) {
      if (map->props) PrDraw(map->props, 1, seconds, map->frame, &list, nullptr);
      if (map->zones) ZnDraw(map->zones, 1, seconds, EnvGetScaledRange(env), map->frame, &list);
    }
  }
  if (map->terrain && ((detail >= 1 && (flags & 4)) || detail == 3)) TrnCollectDrawModels(map->terrain, 1, &list);
  MfrApplyOccluders(map);
  MfrSetCamera(list, 0);

  // Mode 5 is the mirror plus the eye at the origin in x and y. The models gathered so far had
  // their cameras set before this change; those EnvDraw adds from `before` on get theirs after it.
  MapSetView(5, map->eye, map->target, kMfrDown, waterLevel);
  const uint32_t before = list.Count();
  EnvDraw(env, map->eye, &list);
  MfrSetCamera(list, before);
  if (map->water) MapWaterDrawReflection(map->water, list.Count(), list.Data(), narrowed ? viewport : nullptr);
  list.SetCount(0);
  GrTransPop(1, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}

// Collects models into the lists and sets their cameras; the caller renders them. The world is
// gathered first under the current view, then the environment and water under a view centred on
// the eye, so the order of the steps decides which view a model gets.
void MapDraw(Array<HandleRec*>* list, Array<HandleRec*>* extra, float seconds, uint32_t* fogFlag,
             uint32_t* fogColour) {
  EDASSERTMSG(list, "MapDraw without a draw list");
  EDASSERTMSG(!fogFlag || fogColour, "MapDraw asked for the fog without a colour");
  MapState* map = MfrMap();
  EnvState* env = map->environment;
  const bool water = map->drawFlags & MAP_DRAW_REFLECTION;
  if (map->props) PrDraw(map->props, 0, seconds, map->frame, list, extra);
  if (map->zones && env) ZnDraw(map->zones, 0, seconds, EnvGetScaledRange(env), map->frame, list);
  if (map->drawFlags & MAP_DRAW_OVERLAYS) MapOverlayListDraw(map->overlays, map, seconds, list);
  if (map->terrain) TrnCollectDrawModels(map->terrain, 0, list);
  if (water && map->shores) ShrDraw(map->shores, list);
  const bool debug = MapGetSetting(0) == 1;
  if (debug) MapVisDebugDraw(list);
  if (map->path) PathDrawDebug(map->path, list);
  if (map->occluders) OccludersAddToDraw(map->occluders, list);
  MfrApplyOccluders(map);
  // Has to precede the change of view below, which is meant for the environment and the water
  // alone.
  MfrSetCamera(*list, 0);
  if (extra) MfrSetCamera(*extra, 0);

  GrTransPush(1);
  // Without bit 4 the water level is not used, hence the 0. The eye keeps its height, as bit 2 is
  // not set.
  MapSetView(1, map->eye, map->target, map->up, 0);
  const uint32_t before = list->Count();
  if (env) EnvDraw(env, map->eye, list);
  if (water && map->water) MapWaterDraw(map->water, list);
  MfrSetCamera(*list, before);
  if (env) {
    // The sky and the water are lit by light zone B, everything else by the
    // default zone.
    MapEnvSelectLight(2);
    if (list->Count() > before) GrModelsUseDefaultLightZone(list->Count() - before, list->Data() + before);
    // Put back to 0 so that models set up later do not stay on the zone chosen for the sky and
    // water.
    MapEnvSelectLight(0);
  }
  GrTransPop(1, 1);
  if (debug) MapVisDebugDrawPost(list);

  if (fogFlag) {
    // Without water or an environment only the flag is written and the colour keeps the caller's
    // value. Colour bytes 0x10, 0x20, 0x30 give 0xFF302010.
    if (water && env) {
      uint8_t c[3];
      EnvGetFogColor(env, c);
      *fogFlag = 1;
      *fogColour = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u;
    } else {
      *fogFlag = 0;
    }
  }
}

// Draws one frame from another camera, then updates the map again with the saved one. Both updates
// pass zero seconds, so neither advances time, though each raises the frame counter.
void MapRender(const Vec3& eye, const Vec3& target, const Vec3& up, HandleRec* renderTarget) {
  MapState* map = MfrMap();
  map->passFlags &= ~MAP_PASS_UPDATED;
  // Copies, because the update below overwrites the stored camera.
  const Vec3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
  EDASSERTMSG(map->drawList.IsEmpty(), "the map's draw list is in use");

  Vec3 direction{};
  MapUpdate(eye, target, 0, up, &direction);
  ModelPushFadeOff(1);
  ModelPushSkipMaterialWait(1);
  MapDrawReflection(0, nullptr, 0);
  // The reflection pass may have left the models with the mirrored view, so the real one is
  // announced again before the main pass.
  ModelViewChanged(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
  // Read after the update, which may change the reflection bit. Only the overlay bit is restored
  // from it later, so other bits changed during the draw survive.
  const uint32_t drawFlags = map->drawFlags;
  map->drawFlags &= ~MAP_DRAW_OVERLAYS;
  uint32_t fogFlag = 0, fogColour = 0;
  MapDraw(&map->drawList, nullptr, 0, &fogFlag, &fogColour);
  map->drawFlags = (map->drawFlags & ~MAP_DRAW_OVERLAYS) | (drawFlags & MAP_DRAW_OVERLAYS);
  ModelPushFadeOff(0);
  ModelPushSkipMaterialWait(0);

  if (renderTarget) {
    GrDeviceSetRenderTarget(nullptr, renderTarget, 1);
    // The colour is still 0 here when MapDraw reported no fog.
    GrDeviceClear(nullptr, 1 | 2, &fogColour);
    GrDeviceRenderModels(nullptr, map->drawList.Count(), map->drawList.Data(), 0);
    GrDeviceEndScene(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
  } else {
    PostProcApply(map->drawList.Count(), map->drawList.Data(), 0, nullptr, int(fogFlag), fogColour);
  }
  // Emptied before the map is used again, since the next reflection pass or MapRender asserts that
  // it is.
  map->drawList.SetCount(0);
  map->passFlags &= ~MAP_PASS_UPDATED;
  MapUpdate(savedEye, savedTarget, 0, savedUp, &direction);
}
