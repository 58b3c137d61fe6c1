// The area map's party layer: an icon for every agent entry the character
// client keeps (the party and the others it tracks), copied into shared
// 128 x 128 atlas pages so that all draw as one model with a part per page,
// a marker on the followed member, the name of the member under the cursor,
// and a click that selects a member while observing.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a table of members indexed by agent id, gives each a slot in a texture atlas and draws
// them from one geometry per atlas page. GmMapPartyRefresh brings a single member up to date and
// drops the geometry of its page; PartyUpdate later builds the dropped pages and hooks them into
// the model. Several changes between two updates therefore cost one rebuild per page. Positions
// are not stored: they are read from the character client whenever a page is built or the mouse is
// tested.
constexpr uint32_t kPartyFormat = GR_FVF_POSITION | GR_FVF_COLOR | GR_FVF_TEX0;
constexpr uint32_t kPartyTextureFlags = 112;
constexpr uint32_t kPartyCode = 7, kPartyStage = 66, kPartyMaterialFlags = 992;
constexpr uint32_t kPartyLayer = 6;
constexpr uint32_t kPartyFollowCode = 4;
// Agent ids come from the server: the slots grow no further than the entries' own limit.
constexpr uint32_t kPartyAgentLimit = 65536;

GmMapLayerParty* PartyOf(GmMapLayer* l) { return static_cast<GmMapLayerParty*>(l); }
float PartyZoom(const GmMapLayer* l) { return l->projection->ops->zoom(l->projection); }

// A page without geometry is one that PartyUpdate must build, so releasing it is how a change is
// announced. Dropping a page twice or naming one past the end does nothing.
void DropPage(GmMapLayerParty* p, uint32_t page) {
  if (page < p->pages.size()) HandleReleaseIfSet(&p->pages[page].geometry);
}

// Appends a page with a blank texture. Its geometry starts out empty, so the next update builds
// it, and rebuildModel is set because the model's number of parts changes. pageVertices grows in
// step, as both are indexed by page.
void AddPage(GmMapLayerParty* p) {
  GmMapPartyPage page;
  page.texture = GrTextureCreateBlank(PIXEL_ARGB8888, ImgSize{GM_MAP_PARTY_PAGE, GM_MAP_PARTY_PAGE}, 0,
                                      kPartyTextureFlags);
  const uint32_t code = kPartyCode, stage = kPartyStage;
  page.material = GrMaterialCreate(1, &page.texture, &code, &stage, nullptr, nullptr, kPartyMaterialFlags, 0);
  p->pages.push_back(page);
  p->pageVertices.emplace_back();
  p->rebuildModel = 1;
}

// The entry's icon, recoloured by its colour entry, into its cell; the cell
// is cleared first, so that a slot a former member held shows nothing of its
// icon when the new one has none or it does not load.
void CopyIcon(GmMapLayerParty* p, uint32_t slot, const ChCliMarkerInfo& e) {
  HandleRec* page = p->pages[GmMapPartyPageOf(slot)].texture;
  // One zeroed 32-bit value per pixel of a cell, shared by all calls as the source for clearing.
  static uint32_t s_gmPartyClearCell[GM_MAP_PARTY_CELL * GM_MAP_PARTY_CELL] = {};
  void* levels[1] = {s_gmPartyClearCell};
  HandleRec* clear = GrTextureCreate(levels, PIXEL_ARGB8888, ImgSize{GM_MAP_PARTY_CELL, GM_MAP_PARTY_CELL}, 1,
                                     GR_TEX_ONE_LEVEL);
  GrTextureCopy(page, GmMapPartyCellOf(slot), clear, 0);
  HandleClose(clear);
  // Leaving here or after a failed load keeps the cell cleared, so the member stays in the table
  // with a transparent icon.
  if (e.valueB == 0 || e.valueB > FILE_ID_MAX) return;  // the server's id names no file
  wchar name[FILE_NAME_CHARS];
  FileIdToName(e.valueB, name);
  HandleRec* icon = GrTextureLoad(name, kPartyTextureFlags);
  if (!icon) return;
  // A kind of 0 leaves the icon's own colours. Otherwise the recolouring must come before the
  // copy, since the atlas gets the pixels as they are at that moment.
  if (e.kind) {
    if (const ConstColorRecord* c = ConstGetColor(e.kind))
      GrTextureAdjustColor(icon, c->v[0], c->v[1], c->v[2], c->v[3], c->v[4]);
  }
  GrTextureCopy(page, GmMapPartyCellOf(slot), icon, 0);
  HandleClose(icon);
}

// Gives the map's origin when the entry is gone, so callers that must tell the two apart have to
// ask for the entry themselves.
Vec2 EntryPoint(const GmMapLayerParty* p, uint32_t agent) {
  ChCliMarkerInfo e{};
  if (!ChCliGetAgentEntry(agent, &e)) return {0, 0};
  return GmMapWorldToMap(p->projection->missionArea, Vec2{e.point.x, e.point.y});
}

// Builds the geometry of one page from the active members whose slots lie on it. The page's old
// geometry must have been dropped before, because the handle is overwritten without a release.
void BuildPage(GmMapLayerParty* p, uint32_t page) {
  // The zoom is worked into the vertices here, which is why PartyZoomChanged has to drop the
  // pages.
  const float h = GM_MAP_PARTY_HALF / PartyZoom(p);
  std::vector<GmMapPartyVertex>& v = p->pageVertices[page];
  v.clear();
  for (uint32_t agent : p->active) {
    const GmMapPartyMember& m = p->members[agent];
    if (GmMapPartyPageOf(m.iconSlot) != page) continue;
    const Vec2 at = EntryPoint(p, m.agent);
    const ImgPoint cell = GmMapPartyCellOf(m.iconSlot);
    // Turns the cell's pixel corner into a fraction of the page: a cell that starts at x 32 on the
    // 128-pixel page starts at u 0.25.
    const float u0 = float(cell.x) / GM_MAP_PARTY_PAGE, v0 = float(cell.y) / GM_MAP_PARTY_PAGE;
    const float u1 = u0 + float(GM_MAP_PARTY_CELL) / GM_MAP_PARTY_PAGE;
    const float v1 = v0 + float(GM_MAP_PARTY_CELL) / GM_MAP_PARTY_PAGE;
    // A hidden member keeps its quad with alpha 0, so becoming visible is just a change of colour
    // when the page is built.
    const uint32_t colour = m.visible ? 0xFFFFFFFFu : 0x00FFFFFFu;
    v.push_back({at.x - h, -at.y + h, 0, colour, u0, v0});
    v.push_back({at.x + h, -at.y + h, 0, colour, u1, v0});
    v.push_back({at.x - h, -at.y - h, 0, colour, u0, v1});
    v.push_back({at.x + h, -at.y - h, 0, colour, u1, v1});
  }
  // Guards the fixed index array below, which has room for exactly one full page.
  EDASSERTMSG(v.size() <= 4 * GM_MAP_PARTY_PAGE_ICONS, "GmMapLayers: more than 16 icons on a page");
  uint16_t indices[6 * GM_MAP_PARTY_PAGE_ICONS];
  const uint32_t quads = uint32_t(v.size() / 4);
  for (uint32_t q = 0; q < quads; ++q) {
    const uint16_t b = uint16_t(q * 4);
    // Two triangles over corners stored as top left, top right, bottom left, bottom right. Quad 1
    // gives 4, 5, 6 and 6, 5, 7.
    const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
    for (uint32_t k = 0; k < 6; ++k) indices[q * 6 + k] = six[k];
  }
  // A page whose members all went keeps one unseen quad: a model part needs geometry.
  GmMapPartyVertex none[4] = {};
  const bool empty = v.empty();
  if (empty) {
    const uint16_t six[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t k = 0; k < 6; ++k) indices[k] = six[k];
  }
  p->pages[page].geometry = GrGeosetCreate(empty ? 4 : uint32_t(v.size()), kPartyFormat, empty ? none : v.data(),
                                           empty ? 6 : quads * 6, indices, 0);
  ++p->pagesBuilt;
}

// Works in two steps: first it builds the dropped pages, then it brings the model in line with
// them. When no page was dropped, the model is left alone and only the follow marker is placed
// again.
void PartyUpdate(GmMapLayer* layer, float) {
  GmMapLayerParty* p = PartyOf(layer);
  p->pagesBuilt = 0;
  bool dropped = false;
  // Only the pages a change dropped are built again.
  for (uint32_t i = 0; i < p->pages.size(); ++i)
    if (!p->pages[i].geometry) {
      BuildPage(p, i);
      dropped = true;
    }
  if (dropped) {
    // A new page changes the number of parts, which calls for a new model. With the number
    // unchanged it is enough to hand the parts their geometry again, and part i stays page i
    // because both were filled in page order.
    if (p->rebuildModel || !p->sprites) {
      HandleReleaseIfSet(&p->sprites);
      std::vector<const HandleRec*> geometry;
      std::vector<HandleRec*> materials;
      for (const GmMapPartyPage& page : p->pages) {
        EDASSERTMSG(page.geometry && page.material, "GmMapLayers: a page without geometry or material");
        geometry.push_back(page.geometry);
        materials.push_back(page.material);
      }
      p->sprites = GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr, nullptr);
      GrModelSetLayer(p->sprites, kPartyLayer);
      GrTransPush(GR_STACK_OBJECT);
      // The quads already hold map coordinates, so the model itself needs no transform.
      GrTransIdentity(GR_STACK_OBJECT);
      GrModelSetTransform(p->sprites, 0);
      GrTransPop(GR_STACK_OBJECT, 1);
      p->rebuildModel = 0;
    } else {
      for (uint32_t i = 0; i < p->pages.size(); ++i) GrModelSetPartGeoset(p->sprites, i, p->pages[i].geometry);
    }
  }
  // The marker on the followed entry; a followed agent without an entry shows none.
  p->followShown = 0;
  ChCliMarkerInfo e{};
  if (const uint32_t followed = AvGetFocusEntryAgent(); followed && ChCliGetAgentEntry(followed, &e)) {
    const Vec2 at = GmMapWorldToMap(p->projection->missionArea, Vec2{e.point.x, e.point.y});
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, Vec3{at.x, -at.y, 0});
    // The marker's quad has sides of 1, so this scale is its side in map pixels; the division by
    // the zoom keeps it the same size on screen.
    GrTransScaleUniform(GR_STACK_OBJECT, GM_MAP_PARTY_FOLLOW_SCALE / PartyZoom(p));
    GrModelSetTransform(p->followMarker, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    p->followShown = 1;
  }
}

// The nearest visible member within 13/zoom map pixels; a later one must be strictly nearer.
uint32_t PartyNearest(GmMapLayerParty* p, const FrMouseMsgRec* m) {
  const Vec2 at = GmMapProjectionScreenToMap(p->projection, Vec2{m->x, m->y});
  // At zoom 2 the reach is 6.5 map pixels, and the squared search limit starts at 42.25.
  const float reach = GM_MAP_PARTY_REACH / PartyZoom(p);
  float best = reach * reach;
  uint32_t found = 0;
  for (uint32_t agent : p->active) {
    const GmMapPartyMember& s = p->members[agent];
    ChCliMarkerInfo e{};
    // Hidden members are passed over, so the cursor cannot reveal one in unexplored ground. A
    // member whose entry has gone since the last refresh is skipped as well.
    if (!s.visible || !ChCliGetAgentEntry(s.agent, &e)) continue;
    const Vec2 q = GmMapWorldToMap(p->projection->missionArea, Vec2{e.point.x, e.point.y});
    // Both points are in map space here, so y is not negated as it is for the vertices.
    const float dx = q.x - at.x, dy = q.y - at.y, d = dx * dx + dy * dy;
    if (d < best) best = d, found = s.agent;
  }
  return found;
}

// Returns 1 for a click on a member even when the mission flag is not set and nothing is selected;
// 0 means that no member was hit.
uint32_t PartyClick(GmMapLayer* layer, const void* mouse) {
  GmMapLayerParty* p = PartyOf(layer);
  const uint32_t agent = PartyNearest(p, static_cast<const FrMouseMsgRec*>(mouse));
  if (!agent) return 0;
  if (MsCliTestMissionFlag4()) ChCliSendSelectAgent(agent);
  return 1;
}

void PartyHover(GmMapLayer* layer, const void* mouse) {
  GmMapLayerParty* p = PartyOf(layer);
  const auto* m = static_cast<const FrMouseMsgRec*>(mouse);
  const uint32_t agent = PartyNearest(p, m);
  // The tip changes only with the member under the cursor, so moving within one icon does not set
  // it again.
  if (agent == p->hovered) return;
  p->hovered = agent;
  ChCliMarkerInfo e{};
  // No member, or one whose entry is gone, gives a null name, which clears the tip.
  const wchar* name = agent && ChCliGetAgentEntry(agent, &e) ? e.name : nullptr;
  GmMapShowAgentTip(p->projection->frame, name, Vec2{m->x, m->y}, p->projection->viewSize);
}

void PartyEvent(GmMapLayer* layer, uint32_t event, const void* record) {
  GmMapLayerParty* p = PartyOf(layer);
  // Newly uncovered ground may change the visibility of any entry, so the whole list is refreshed,
  // not one member.
  if (event == GameEvtCharMapCellsUncovered::kNumber) {
    uint32_t cursor = 0;
    ChCliMarkerInfo e{};
    while (ChCliNextAgentEntry(&cursor, &e)) GmMapPartyRefresh(p, e.number);
    // Members whose entries went give their slots back too.
    const std::vector<uint32_t> active = p->active;
    for (uint32_t agent : active)
      if (!ChCliGetAgentEntry(agent, &e)) GmMapPartyRefresh(p, agent);
    return;
  }
  // For this event the record argument is the agent id itself, carried in the pointer's value, and
  // must not be dereferenced.
  if (event == GameEvtCharMarkerChanged::kNumber)
    GmMapPartyRefresh(p, uint32_t(reinterpret_cast<uintptr_t>(record)));
}

// Only the geometry depends on the zoom; the atlas textures and the icons in them stay as they
// are.
void PartyZoomChanged(GmMapLayer* layer) {
  GmMapLayerParty* p = PartyOf(layer);
  for (uint32_t i = 0; i < p->pages.size(); ++i) DropPage(p, i);
}

void PartyDraw(GmMapLayer* layer) {
  GmMapLayerParty* p = PartyOf(layer);
  // The sprites are missing until the first update that finds a page, and the marker is left out
  // when nothing is followed, so the list can hold none, one or both.
  HandleRec* models[2];
  uint32_t count = 0;
  if (p->followShown) models[count++] = p->followMarker;
  if (p->sprites) models[count++] = p->sprites;
  if (!count) return;
  GrModelSetCameraMany(count, models);
  GrDeviceRenderModels(nullptr, count, models, 0);
}

// Releases the models, then the pages' geometry, materials and textures. The object itself is
// deleted only when free is set.
void PartyDestroy(GmMapLayer* layer, uint32_t free) {
  GmMapLayerParty* p = PartyOf(layer);
  HandleReleaseIfSet(&p->sprites);
  HandleReleaseIfSet(&p->followMarker);
  for (GmMapPartyPage& page : p->pages) {
    HandleReleaseIfSet(&page.geometry);
    HandleReleaseIfSet(&page.material);
    HandleReleaseIfSet(&page.texture);
  }
  if (free) delete p;
}

const GmMapLayerOps kPartyOps = {PartyDestroy, PartyUpdate,      PartyClick, PartyHover,
                                 PartyEvent,   PartyZoomChanged, PartyDraw,  nullptr};

}  // namespace

const GmMapLayerOps& GM_MAP_PARTY_OPS = kPartyOps;

// Adds, updates or removes one member according to whether the character client still has its
// entry. A member is in p->active exactly while its agent field is not 0, and it holds its icon
// slot for just as long. Ids of 0 or from 65,536 up are ignored.
void GmMapPartyRefresh(GmMapLayerParty* p, uint32_t agent) {
  if (agent == 0 || agent >= kPartyAgentLimit) return;
  // The table is indexed by id, so id 40 needs 41 places. It must grow before the reference below
  // is taken, because growing can move the members.
  if (p->members.size() <= agent) p->members.resize(agent + 1);
  GmMapPartyMember& m = p->members[agent];
  ChCliMarkerInfo e{};
  if (!ChCliGetAgentEntry(agent, &e)) {
    if (m.agent) {
      // The entry went: its slot serves the next member.
      DropPage(p, GmMapPartyPageOf(m.iconSlot));
      p->freeSlots.push_back(m.iconSlot);
      // The search cannot fail, because a non-zero agent field means that the id is in the list.
      p->active.erase(std::find(p->active.begin(), p->active.end(), agent));
      // Clearing the member last keeps its slot readable above, and makes a later entry with the
      // same id count as new.
      m = GmMapPartyMember{};
    }
    return;
  }
  const uint32_t visible = GmMapEntryVisible(p->projection->missionArea, e.valueA, Vec2{e.point.x, e.point.y}) ? 1 : 0;
  bool copy = e.valueB != m.iconFile || e.kind != m.iconColour;
  if (!m.agent) {
    m.agent = agent;
    // Freed slots are used again before a new one is taken, so the atlas grows only when more
    // members are present at once than ever before.
    if (!p->freeSlots.empty()) {
      m.iconSlot = p->freeSlots.back();
      p->freeSlots.pop_back();
    } else {
      m.iconSlot = p->iconSlots++;
      // Slots are handed out in sequence, so the first slot of each group of 16 opens the page
      // that the group will use: slot 0 adds page 0 and slot 16 adds page 1. The page must exist
      // before CopyIcon writes to it.
      if (m.iconSlot % GM_MAP_PARTY_PAGE_ICONS == 0) AddPage(p);
    }
    p->active.push_back(agent);
    // A new member needs the copy even when its file and colour equal the defaults, since a reused
    // cell still shows the former member's icon.
    copy = true;
  }
  m.visible = visible;
  // A move or a visibility change re-places the quad (its page is built
  // again); the icon is copied only when it changes.
  DropPage(p, GmMapPartyPageOf(m.iconSlot));
  if (copy) {
    // Remembered whether or not the icon loads, so a file that fails is not tried again until the
    // entry's file or colour changes.
    m.iconFile = e.valueB, m.iconColour = e.kind;
    CopyIcon(p, m.iconSlot, e);
  }
}

// The follow marker gets a texture and model of its own, outside the atlas. The entries already
// known are then taken in one by one, which creates the pages; their geometry and the sprite model
// wait for the first PartyUpdate.
GmMapLayerParty* GmMapLayerPartyCreate(GmMapProjection* projection) {
  auto* p = new GmMapLayerParty;
  p->ops = &kPartyOps;
  p->projection = projection;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_MAP_PARTY_FOLLOW_FILE, name);
  HandleRec* texture = GrTextureLoad(name, 0);
  const uint32_t code = kPartyFollowCode, stage = 0;
  HandleRec* material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kPartyMaterialFlags, 0);
  HandleCloseSafe(texture);
  // A quad of side 1 around the origin, so that the transform in PartyUpdate alone sets its place
  // and size.
  const HandleRec* geoset = GrBuildQuadGeoset(-0.5f, -0.5f, 0.5f, 0.5f, 1, 0);
  p->followMarker = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  GrModelSetLayer(p->followMarker, kPartyLayer);
  uint32_t cursor = 0;
  ChCliMarkerInfo e{};
  while (ChCliNextAgentEntry(&cursor, &e)) GmMapPartyRefresh(p, e.number);
  return p;
}
