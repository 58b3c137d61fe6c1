// The continent view over an explored grid as the server may send it: the
// input picks a continent (world rows 2, 5, 6 and 7: tiles, no pictures),
// a grid of any size up to 160 x 160 cells whose bits may stop short of it
// or run past it, then rects to refresh, visible rects and player points,
// eight bytes each, and party entries at points over the grid, each taken
// by the area map's party layer, updated and clicked. The view is built,
// refreshed, moved, ticked and drawn on the stub back end. No input may
// fail an assertion, crash or write outside a texture.
#include "Base/rtl/PropApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/FrFuzzWorld.h"

#include <cstring>

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name);
void ChCliMarkerClear(uint32_t number);

namespace {

constexpr uint32_t kMeRows[4] = {2, 5, 6, 7};
constexpr uint32_t kMeSideMax = 160;
constexpr uint32_t kMeEntries = 40;  // entry numbers 1 to 40: three atlas pages

int16_t MeShort(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  FrFuzzWorld world;
  ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  const uint32_t row = kMeRows[data[0] % 4];
  const uint32_t width = data[1] % (kMeSideMax + 1), height = data[2] % (kMeSideMax + 1);
  // Words as given, up to two past what the size needs, at least none.
  const size_t need = (size_t(width) * height + 31) / 32;
  const size_t words = std::min<size_t>(need + data[3] % 3, (size - 4) / 4 / 2);
  c->mapCellWidth = width, c->mapCellHeight = height;
  c->mapCellBits.GrowToCount(uint32_t(words));
  if (words) std::memcpy(c->mapCellBits.Data(), data + 4, words * 4);
  size_t at = 4 + words * 4;

  GmMapView v;
  GmMapViewInit(&v, row, data[0] & 4 ? 1 : 0);
  GmMapViewSetMapArea(&v, {100, 100, 600, 400});
  GmMapViewSetPathEnabled(&v, 1);
  // The party layer over the same area at zoom 1.
  GmMapProjection projection;
  projection.ops = &GmMapProjectionFixed;
  projection.missionArea = GmMapRectI{100, 100, 600, 400};
  projection.bounds = projection.missionArea;
  projection.viewSize = Vec2{400, 300};
  projection.spring.current = projection.spring.target = Vec2{350, 250};
  GmMapLayerParty* party = GmMapLayerPartyCreate(&projection);
  for (; at + 8 <= size; at += 8) {
    const float l = MeShort(data + at), t = MeShort(data + at + 2);
    const float r = l + float(uint16_t(MeShort(data + at + 4)) % 4096), b = t + float(uint16_t(MeShort(data + at + 6)) % 4096);
    switch ((data[at] ^ data[at + 7]) % 5) {
      case 0: GmMapViewRefreshExplored(&v, {l, t, r, b}); break;
      case 1:
        GmMapViewSetVisibleRect(&v, {l, t, r, b});
        GmMapViewSetClip(&v, {l, t, r, b});
        break;
      case 2:
        GmMapViewSetPlayerPoint(&v, {l, t});
        GmMapViewSetMarkers(&v, 1, {r, b}, {l, b});
        break;
      case 3: GmMapViewSetZoomFade(&v, float(data[at + 1]) / 255.0f); break;
      default: {
        // Entry n at map point (l, t) with the input's flags and icon, or
        // cleared; then a click at a frame point of the input's.
        const uint32_t n = 1 + data[at + 4] % kMeEntries;
        const Vec2 w = GmMapMapToWorld(projection.missionArea, Vec2{l, t});
        const MsgPoint p{w.x, w.y, 0, 0};
        if (data[at + 5] == 0xFF) ChCliMarkerClear(n);
        else ChCliMarkerSet(n, &p, data[at + 5] % 4, data[at + 3], data[at + 5] & 1 ? 0 : 0x3F000 + data[at + 3], u"E");
        GmMapPartyRefresh(party, n);
        if (data[at + 3] & 1) GmMapLayerEvent(party, GameEvtCharMapCellsUncovered::kNumber, nullptr);
        GmMapLayerUpdate(party, 0.016f);
        const FrMouseMsgRec m{0, data[at + 6] & 1u, float(int8_t(data[at + 6])) / 64, float(int8_t(data[at + 2])) / 64,
                              1, 0, 0, 0, 0};
        GmMapLayerClick(party, &m);
        break;
      }
    }
    GmMapViewTick(&v, float(data[at + 3] % 64) / 64.0f);
    GrDeviceBeginScene(nullptr);
    GmMapViewDraw(&v);
    GmMapViewDrawMarker(&v);
    GmMapLayerDraw(party);
    GrDeviceEndScene(nullptr);
  }
  GmMapLayerDestroy(party);
  for (uint32_t n = 1; n <= kMeEntries; ++n) ChCliMarkerClear(n);
  GmMapViewDestroy(&v);
  return 0;
}
