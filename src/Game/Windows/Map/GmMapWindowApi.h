#pragma once
// The area map window: the surroundings of the current map (its own picture
// or the continent around it) with layers on top and the player's arrow. It
// follows the player, pans with a left drag, zooms with the wheel or a right
// drag, and offers clicks to its layers. The game window row "MapWindow" and
// the world map's embedded child (style 4864, the fixed projection) share
// the frame procedure.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Image/ImgApi.h"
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
// The slot tables of the window's own layers, and the first layer of the
// window with the given table (null when none).
extern const GmMapLayerOps& GM_MAP_HERO_FLAGS_OPS;
extern const GmMapLayerOps& GM_MAP_PARTY_OPS;
extern const GmMapLayerOps& GM_MAP_AGENTS_OPS;
GmMapLayer* GmMapWindowFindLayer(const GmMapAreaView* v, const GmMapLayerOps& ops);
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
// Drawn over whatever depth the game's scene left below the windows: neither
// tested against the depth buffer nor written to it, and seen from both sides.
constexpr uint32_t GM_MAP_CALLOUT_MATERIAL_FLAGS = 992;
// Adds the callout's triangles (frame coordinates) as one model on `layer`.
void GmMapAddCallout(FrId frame, Vec2 anchor, const FrRect& rect, uint32_t layer);

// ---- The agents around (while observing) ---------------------------------------------------------
constexpr uint32_t GM_MAP_AGENT_GROUPS = 7;
constexpr uint32_t GM_MAP_AGENT_DOTS_FILE = 50465, GM_MAP_AGENT_RING_FILE = 50466;
constexpr float GM_MAP_AGENT_DOT_HALF = 7;  // map pixels at zoom 1
constexpr float GM_MAP_AGENT_DOT_V = 0.484375f;
constexpr uint32_t GM_MAP_AGENT_RING_COLOUR = 0xFFFFFF00;
// The groups in drawing order (later over earlier): the agent list's mask
// and the flags (bit 0 halves the colour, bit 1 the right half of the picture).
struct GmMapAgentGroup {
  uint32_t mask, flags;
};
extern const GmMapAgentGroup GM_MAP_AGENT_GROUP_TABLE[GM_MAP_AGENT_GROUPS];
struct GmMapAgentVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct GmMapLayerAgents : GmMapLayer {
  std::vector<uint32_t> agents;  // every listed agent, in group order
  HandleRec* dynaset = nullptr;
  Array<uint32_t> groups[GM_MAP_AGENT_GROUPS];
  uint32_t clicked = 0;
  HandleRec* dots = nullptr;
  std::vector<Vec2> positions;  // map points, y negated
  uint32_t focus = 0;
  HandleRec* ring = nullptr;
  uint32_t hovered = 0;
  // Not in the picture: the quads as last written, and their indices.
  std::vector<GmMapAgentVertex> vertices;
  std::vector<uint16_t> indices;
  uint32_t ringColour = 0;
  bool overflowLogged = false;  // more agents than 16-bit indices reach, said once
};
GmMapLayerAgents* GmMapLayerAgentsCreate(GmMapProjection* projection);

// ---- The tooltips of the party and agent layers ------------------------------------------------
// The tip's offset from the frame's lower-left corner for a mouse point p
// (-1..1) on a view of W x H frame pixels: 32 right of and above the cursor.
inline Vec2 GmMapTipOffset(Vec2 p, Vec2 view) {
  return {(p.x + 1) / 2 * view.x + 32, (p.y + 1) / 2 * view.y - view.y - 32};
}
// The frame's tooltip shows `name` (cleared for null or empty).
void GmMapShowAgentTip(FrId frame, const wchar* name, Vec2 mouse, Vec2 view);

// ---- The party's icons ---------------------------------------------------------------------------
constexpr uint32_t GM_MAP_PARTY_PAGE = 128;         // texels a side of an atlas page
constexpr uint32_t GM_MAP_PARTY_CELL = 32;          // texels a side of an icon
constexpr uint32_t GM_MAP_PARTY_PAGE_ICONS = 16;
constexpr float GM_MAP_PARTY_HALF = 16;             // map pixels at zoom 1
constexpr float GM_MAP_PARTY_REACH = 13;            // a click's reach at zoom 1
constexpr uint32_t GM_MAP_PARTY_FOLLOW_FILE = 191421;
constexpr float GM_MAP_PARTY_FOLLOW_SCALE = 32;
// Icon slot n's page and its cell's corner on that page.
inline uint32_t GmMapPartyPageOf(uint32_t slot) { return slot >> 4; }
inline ImgPoint GmMapPartyCellOf(uint32_t slot) {
  return {(slot & 3) * GM_MAP_PARTY_CELL, ((slot >> 2) & 3) * GM_MAP_PARTY_CELL};
}
struct GmMapPartyMember {
  uint32_t agent = 0;
  uint32_t iconSlot = 0;
  uint32_t visible = 0;
  // The icon file and colour entry its cell holds (copied again only when they change).
  uint32_t iconFile = 0, iconColour = 0;
};
struct GmMapPartyPage {
  HandleRec* geometry = nullptr;  // null: dropped, rebuilt at the next update
  HandleRec* material = nullptr;
  HandleRec* texture = nullptr;
};
struct GmMapPartyVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct GmMapLayerParty : GmMapLayer {
  std::vector<GmMapPartyMember> members;  // by agent id
  HandleRec* sprites = nullptr;
  uint32_t rebuildModel = 0;
  uint32_t iconSlots = 0;
  std::vector<GmMapPartyPage> pages;
  HandleRec* followMarker = nullptr;
  uint32_t hovered = 0;
  // Not in the picture: each page's quads as last built, and the follow
  // marker's state.
  std::vector<std::vector<GmMapPartyVertex>> pageVertices;
  uint32_t followShown = 0;
  uint32_t pagesBuilt = 0;  // geometries built by the last update
  // The agents holding an icon slot, and the slots their entries gave back
  // (taken again before new ones, so the pages grow only with the members at once).
  std::vector<uint32_t> active;
  std::vector<uint32_t> freeSlots;
};
GmMapLayerParty* GmMapLayerPartyCreate(GmMapProjection* projection);
// The party entry of `agent` taken again (event 0x1000008F).
void GmMapPartyRefresh(GmMapLayerParty* layer, uint32_t agent);
