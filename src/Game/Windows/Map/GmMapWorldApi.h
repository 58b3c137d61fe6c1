#pragma once
// The world map control: one continent as a zoomable picture (the continent
// view through a viewport) with a tag for every location the player may see,
// the player's arrow, a title and a close button. It pans with a drag, zooms
// out to the overview after a held left press on a big continent and back in
// with a click there, and asks the game view to travel on a tag's double
// click. The game view opens it as its child 133 with the continent row as
// the creation value.
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Map/GmMapApi.h"

#include <cstdint>
#include <vector>

struct GmMapView;

enum GmMapWorldMode : uint32_t {
  GM_MAP_WORLD_DRAGGING = 0,
  GM_MAP_WORLD_DETAIL = 2,
  GM_MAP_WORLD_OVERVIEW = 3,
  GM_MAP_WORLD_ZOOM_IN = 4,
  GM_MAP_WORLD_ZOOM_OUT = 5,
  GM_MAP_WORLD_CONSTRUCTED = 6,
};

// The control's object ("GmMapWorld" in the design; the name is the
// continent row's view here).
struct GmMapWorldCtl {
  FrId frame = 0;
  uint32_t region = 0;
  uint32_t bigWorld = 1;
  Vec2 pressPoint = GmMapNoPoint();
  GmMapViewport viewport;
  Vec2 lastMouse = GmMapNoPoint();
  GmMapView* view = nullptr;
  uint32_t offContent = 0;
  uint32_t mode = GM_MAP_WORLD_CONSTRUCTED;
  float progress = 1;
  GmMapRectI currentArea;
  uint32_t fadeStep = 3;
  // Not in the design's record: the player point last known, the frame's
  // size, and the maps that have a tag (so that placing and fading them
  // walks the tags, not every map id).
  Vec2 playerPoint{0, 0};
  Vec2 size{0, 0};
  std::vector<uint32_t> tagged;
};

enum : int32_t {
  GM_MAP_WORLD_CHILD_CLOSE = 0,
  GM_MAP_WORLD_CHILD_ALLIANCE = 1,
  GM_MAP_WORLD_CHILD_AREA_BUTTON = 2,
  GM_MAP_WORLD_CHILD_SELECTION = 3,  // made by others; answers message 80 with a travel record
  GM_MAP_WORLD_CHILD_ARROW = 4,
  GM_MAP_WORLD_CHILD_PANEL = 5,
  GM_MAP_WORLD_CHILD_AREA_MAP = 6,
  GM_MAP_WORLD_CHILD_TITLE = 7,
  GM_MAP_WORLD_CHILD_TAG = 8,  // + mission id
};
constexpr uint32_t GM_MAP_WORLD_MSG_SHOWN = 70;
constexpr uint32_t GM_MAP_WORLD_TIMER_CLOSE = 0, GM_MAP_WORLD_TIMER_ZOOM_OUT = 1;
constexpr uint32_t GM_MAP_WORLD_CURSOR_DETAIL = 52795, GM_MAP_WORLD_CURSOR_OVERVIEW = 52793;
constexpr uint32_t GM_MAP_WORLD_CURSOR_DRAG = 89821;
constexpr float GM_MAP_WORLD_BIG = 2048;  // map pixels of content, either way

// The procedure the windows seam's slot GmMapWorldProc calls.
uint32_t GmMapWorldCtlProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The object behind a control frame; null for another frame.
GmMapWorldCtl* GmMapWorldCtlOf(FrId frame);

// The mode's zoom fraction, the tags' overview flag and whether tags take input.
struct GmMapWorldModeLook {
  float zoom;        // negative: unchanged
  uint32_t overview;
  uint32_t enabled;
};
GmMapWorldModeLook GmMapWorldModeOf(uint32_t mode, float progress, uint32_t fadeStep);
// A location's point on the world map: its marker point, else the centre of
// its area; no point when neither.
Vec2 GmMapWorldLocationPoint(uint32_t map);
// Whether the location gets a tag at all (without the visibility test):
// coordinates, the home-map rule for ports, guild halls, the status bits.
bool GmMapWorldWantsTag(uint32_t map, uint32_t region, bool homeListEmpty, bool hallsOnly);
// The travel the control asks for (redirects followed, ports refused):
// 0 nothing, 1 the guild-hall event, 2 the district move.
uint32_t GmMapWorldTravel(FrId frame, uint32_t map, int32_t territory, int32_t district, uint32_t extra);
// Frame pixels (y up) and map pixels through the control's visible rect.
Vec2 GmMapWorldFrameToMap(GmMapWorldCtl* w, Vec2 frame);
Vec2 GmMapWorldMapToFrame(GmMapWorldCtl* w, Vec2 map);
