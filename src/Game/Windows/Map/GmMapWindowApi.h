#pragma once
// The area map window: the surroundings of the current map (its own picture
// or the continent around it) with layers on top and the player's arrow. It
// follows the player, pans with a left drag, zooms with the wheel or a right
// drag, and offers clicks to its layers. The game window row "MapWindow" and
// the world map's embedded child (style 4864, the fixed projection) share
// the frame procedure.
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Map/GmMapLayersApi.h"

#include <cstdint>
#include <vector>

constexpr uint32_t GM_MAP_WINDOW_MSG_ANCHOR = 70;     // the callout's anchor: two words, the parent's coordinates
constexpr uint32_t GM_MAP_WINDOW_NOTIFY_DROP = 6;     // to the parent: p1 points at the dropped world point
constexpr uint32_t GM_MAP_WINDOW_CURSOR_FILE = 89821;  // the drag's cursor, hotspot (6, 6)
constexpr uint32_t GM_MAP_ARROW_FILE = 23867, GM_MAP_ARROW_FILE_MISSION = 158487;
constexpr float GM_MAP_WHEEL_STEP = 0.004166667f;     // zoom per wheel unit: one 120-unit notch is 0.5
constexpr float GM_MAP_DRAG_ZOOM = 0.25f;             // zoom per unit of a right drag in -1..1 frame space
constexpr float GM_MAP_OWN_PICTURE_ZOOM = 2.5f;

// The arrow's quad in pixels (its pivot 4.5 below its centre) and texture span.
struct GmMapArrowQuad {
  float x0, y0, x1, y1, u0, u1;
};
constexpr GmMapArrowQuad GM_MAP_ARROW_QUAD = {-16, -11.5f, 16, 20.5f, 0.015625f, 0.984375f};

struct GmMapAreaView {
  Vec2 size{0, 0};
  uint32_t active = 0;
  Vec2 pressPoint{0, 0};
  FrId frame = 0;
  Vec2 lastPlayerPoint{0, 0};
  std::vector<GmMapLayer*> layers;
  float fade = 1;
  HandleRec* arrow = nullptr;
  float followHold = 0;
  GmMapProjection* projection = nullptr;
  Vec2 anchor{0, 0};
  // Not in the picture: the arrow's picture, and its place, heading and alpha as last set.
  uint32_t arrowFile = 0;
  Vec2 arrowPoint{0, 0};
  Vec2 arrowHeading{0, 1};
  uint32_t arrowAlpha = 0;
};

uint32_t GmMapWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The followed agent's world point: the focus agent's view, else its
// recorded entry, else `previous`.
Vec2 GmMapFollowedWorldPoint(Vec2 previous);
// The per-frame step (broadcast 67): the followed point, the hold, the spring, the layers.
void GmMapWindowStep(GmMapAreaView* v, float dt);
// The window's object behind a frame made by the procedure; null for another frame.
GmMapAreaView* GmMapWindowOf(FrId frame);
// Adds a layer at the end of the window's array (the window frees it).
void GmMapWindowAddLayer(GmMapAreaView* v, GmMapLayer* layer);
// The arrow's colour word for the frame opacity and fade: white, alpha floor(opacity x fade x 255).
uint32_t GmMapArrowColour(float opacity, float fade);

// ---- The continent layer ---------------------------------------------------------------------
struct GmMapView;
struct GmMapLayerWorld : GmMapLayer {
  GmMapView* view = nullptr;
};
// A continent view without clouds over the projection's region, its content
// the projection's bounds, its area the mission area, at zoom fade 1.
GmMapLayerWorld* GmMapLayerWorldCreate(GmMapProjection* projection);
constexpr float GM_MAP_EXPLORED_REFRESH = 52.083332f;  // map pixels around the followed point

// ---- The party flag and the heroes' flags -------------------------------------------------------
constexpr uint32_t GM_MAP_HERO_FLAGS = 4;          // flag 0 the party's, 1 to 3 the first three heroes'
constexpr uint32_t GM_MAP_HERO_FLAG_FILE = 256682;  // cells of 32 x 32 on a 128 x 64 page
constexpr float GM_MAP_HERO_FLAG_NEAR_SQ = 147456;  // 384 world units, squared
struct GmMapHeroFlag {
  HandleRec* model = nullptr;
  Vec2 point = GmMapNoPoint();  // world units
  uint32_t nearCell = 0;        // the picture's lower row: a visible party entry within 384 units
};
struct GmMapLayerHeroFlags : GmMapLayer {
  HandleRec* images = nullptr;  // the image list
  GmMapHeroFlag flags[GM_MAP_HERO_FLAGS];
};
// The texture span of flag `index`: u from a quarter per flag, v the upper
// half (normal) or the lower one (near).
struct GmMapHeroFlagSpan {
  float u0, v0, u1, v1;
};
GmMapHeroFlagSpan GmMapHeroFlagTexture(uint32_t index, uint32_t nearCell);
// Whether an agent entry (its flags word and world point) shows on the map:
// flag bit 0, the map's own picture, or its explored cell; a point outside
// the explored grid, or an empty grid, counts as explored.
bool GmMapEntryVisible(const GmMapRectI& missionArea, uint32_t entryFlags, Vec2 world);
// Whether a window on the current map shows the flags: an instance other
// than type 0 whose player has heroes (or the second party list with the
// party's flag 7).
bool GmMapShowHeroFlags();
GmMapLayerHeroFlags* GmMapLayerHeroFlagsCreate(GmMapProjection* projection);
// Flag `index` to `world` (unset with no point), its cell chosen anew.
void GmMapHeroFlagSet(GmMapLayerHeroFlags* layer, uint32_t index, Vec2 world);

// ---- The callout of the embedded map ------------------------------------------------------------
// The triangles from the anchor (client-local, y up) to the ends of the
// edges of `frameRect` that face it, the rect first moved in by 5 on the
// left, 4 at the top, 4 on the right and 3 at the bottom: one for an anchor
// above, below, left or right of it, two for a diagonal one, none inside.
struct GmMapCallout {
  uint32_t count = 0;
  Vec2 triangles[2][3];
};
GmMapCallout GmMapCalloutTriangles(Vec2 anchor, const FrRect& frameRect);
constexpr uint32_t GM_MAP_CALLOUT_COLOUR = 0x60000000;  // black, alpha 96
