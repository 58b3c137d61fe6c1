// The map module's settings, shared by every context, and the developer
// toggles of the current map's views.
#include "Engine/Map/MapApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/PrApi.h"

#include <algorithm>

namespace {

constexpr int32_t kMsetDefaultDetail = 2;
// Equals full coverage in MapPathImageExpand: b is 256 there, (256 * 15 + 128) >> 8 is 15, and 15
// << 11 is 0x7800, so copied and resampled images share one shade.
constexpr uint16_t kMsetBlocked = 0x7800;  // red 15 of 31

int32_t s_visDebug = 0;
int32_t s_detail = kMsetDefaultDetail;
// The last state applied; MapSetSetting compares against it so that a repeated value does not run
// the setters again.
bool s_highDetail = false;

// Fans one switch out to environment, zones, props, terrain and models. Without a current map the
// terrain is null and is passed on as such; the other calls need no map.
void MsetApplyHighDetail(bool on) {
  const MapState* map = MapGetCurrent();
  TrnTerrain* terrain = map ? map->terrain : nullptr;
  EnvSetRangeFactor(on ? 1.55f : 1.0f);
  ZnSetDistanceScale(on ? 2 : 1);
  PrSetDetailSetting(on ? 2 : 1);
  TrnSetRadiusMultiplier(on ? 2 : 1);
  TrnSetLodScale(terrain, on ? 10.0f : 1.0f);
  ModelPushFullDetail(on ? 1 : 0);
  ModelPushFadeOff(on ? 1 : 0);
}

// A power of two has a single bit set, which v & (v - 1) clears: 64 & 63 is 0, 96 & 95 is 64. Zero
// is refused separately.
bool MsetIsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Rounds up to a power of two: 300 gives 512, 256 stays, 0 and 1 give 1. v must not exceed 2^31,
// the largest power p can hold.
uint32_t MsetRaise(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Adapts the map's altitude query to the callback PathToggleDebugModel takes; the context pointer
// is unused, so MapTogglePathDebug passes null.
float MsetAltitude(void*, float x, float y) { return MapGetAltitude({x, y, 0, nullptr}, 0); }

}  // namespace

// Setting 3 can be set but not read: it lands in the assertion here, while MapSetSetting silently
// ignores numbers it does not know.
int32_t MapGetSetting(uint32_t setting) {
  switch (setting) {
    case 0: return s_visDebug;
    case 1: return s_detail;
    case 2: return TrnPrefsGet(2);
    default: EDASSERTMSG(false, "MapGetSetting: no such setting"); return 0;
  }
}

void MapSetSetting(uint32_t setting, int32_t value) {
  switch (setting) {
    case 0: s_visDebug = value; break;
    case 1:
      s_detail = value;
      TrnPrefsSet(0, value, 1);
      break;
    case 2: TrnPrefsSet(0, value, 2); break;
    case 3:
      // Compared as on or off, so going from 1 to 2 changes nothing.
      if ((value != 0) != s_highDetail) {
        s_highDetail = value != 0;
        MsetApplyHighDetail(s_highDetail);
      }
      break;
    default: break;
  }
}

void MapApplyTerrainPrefs() {
  const MapState* map = MapGetCurrent();
  if (map && map->terrain) TrnPrefsApply(map->terrain);
}

void MapToggleOcclusionPlanes() { LogMsg(0, "Occlusion plane rendering is only enabled for Dev. build versions."); }

void MapTogglePathDebug(uint32_t colour) {
  const MapState* map = MapGetCurrent();
  if (map && map->path && PathPlaneCount(map->path) > 0) PathToggleDebugModel(map->path, colour, MsetAltitude, nullptr);
}

void MapToggleTerrainDebug() {
  const MapState* map = MapGetCurrent();
  // Flips the lowest bit only; the other debug bits keep their state.
  if (map && map->terrain) map->terrain->debug ^= 1;
}

void NoOpC(uint32_t) {}

// Resamples by area. Along x both images are laid over sw * tw units, so a target texel covers sw
// of them and a source texel tw, all in whole numbers. With sw 3, tw 4, one row and only source
// texel 0 blocked, target texel 1 spans 3 to 6 and overlaps it by 1 unit: b is (256 + 1) / 3 = 85
// and the red value 5, a third of 15.
void MapPathImageExpand(const uint8_t* source, uint32_t sw, uint32_t sh, uint16_t* target, uint32_t tw,
                        uint32_t th) {
  EDASSERTMSG(source && target && sw && sh, "MapPathImageExpand: no image");
  EDASSERTMSG(tw >= sw && th >= sh && MsetIsPowerOfTwo(tw) && MsetIsPowerOfTwo(th),
              "MapPathImageExpand: target smaller than the source or not powers of two");
  if (tw == sw && th == sh) {
    for (uint32_t i = 0; i < sw * sh; ++i) target[i] = source[i] ? kMsetBlocked : 0;
    return;
  }
  // Target texel k spans [k S, (k + 1) S), source texel j [j T, (j + 1) T):
  // a target texel meets at most two source texels per direction.
  const uint64_t weights = uint64_t(sw) * sh;
  for (uint32_t ky = 0; ky < th; ++ky) {
    const uint64_t y0 = uint64_t(ky) * sh, y1 = y0 + sh;
    for (uint32_t kx = 0; kx < tw; ++kx) {
      const uint64_t x0 = uint64_t(kx) * sw, x1 = x0 + sw;
      uint64_t sum = 0;
      // Starts at the first source row that reaches into this target row and stops at the first
      // one beginning at or after its end.
      for (uint64_t jy = y0 / th; jy < sh && jy * th < y1; ++jy) {
        const uint64_t oy = std::min(y1, (jy + 1) * th) - std::max(y0, jy * th);
        for (uint64_t jx = x0 / tw; jx < sw && jx * tw < x1; ++jx) {
          const uint64_t ox = std::min(x1, (jx + 1) * tw) - std::max(x0, jx * tw);
          // Any non-zero byte is blocked, so the red field cannot overflow.
          sum += ox * oy * 256 * (source[jy * sw + jx] ? 1 : 0);
        }
      }
      // The overlaps of one target texel add up to weights, so b is the blocked share from 0 to
      // 256, rounded to nearest.
      const uint64_t b = (sum + weights / 2) / weights;
      target[size_t(ky) * tw + kx] = uint16_t(((b * 15 + 128) >> 8) << 11);
    }
  }
}

void MapTogglePathOverlay() {
  MapState* map = MapGetCurrent();
  if (!map || !map->terrain) return;
  // Switching off only clears the flag; switching on again renders the path image anew.
  if (map->pathOverlay) {
    map->pathOverlay = 0;
  } else if (map->path && PathPlaneCount(map->path) > 0) {
    const MapRect& b = map->params.bounds;
    const float rect[4] = {b.x0, b.y0, b.x1, b.y1};
    uint32_t size[2] = {0, 0};
    Array<uint8_t> image;
    PathRenderToImage(map->path, rect, size, &image);
    // An empty image leaves pathOverlay at 0, so the overlay stays off.
    if (size[0] && size[1]) {
      const uint32_t th = MsetRaise(size[1]);
      // The texture is never narrower than high: a 100 x 300 image gets 512 x 512, a 300 x 100 one
      // 512 x 128.
      const uint32_t tw = std::max(MsetRaise(size[0]), th);
      const ImgSize texSize{tw, th};
      ImgLevelTable mem = GrImageAlloc(PIXEL_RGB565, texSize, 1, nullptr);
      EDASSERTMSG(mem, "MapTogglePathOverlay: no image memory");
      MapPathImageExpand(image.Data(), size[0], size[1], static_cast<uint16_t*>(mem[0]), tw, th);
      HGrTexture texture = GrTextureCreate(mem, PIXEL_RGB565, texSize, 1, GR_TEX_ONE_LEVEL);
      GrImageFree(mem);
      TrnSetOverlayTexture(map->terrain, texture);
      // Closes the handle made here, and only after the terrain has been given the texture.
      if (texture) HandleClose(texture);
      map->pathOverlay = 1;
    }
  }
  // Reached by both directions and by a failed switch-on, so the terrain's mode follows the flag.
  TrnSetOverlayMode(map->terrain, map->pathOverlay);
}
