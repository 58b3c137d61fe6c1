// The area map's agent layer (while observing): a dot for every agent
// around in its group's look, a ring on the camera's focus agent, the name
// of the agent under the cursor, and a click that selects an agent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cfloat>

// Turns the agent view's lists into one batch of textured quads, rebuilt in full on each update.
// AgentsUpdate gathers the agents group by group, fills the dynamic vertex buffer and places the
// ring, and AgentsDraw then submits both models. The agent and position lists it leaves behind are
// what AgentsClick and AgentsHover search, so hit testing answers for the last update and not for
// the current world. A click and the focus event that may follow it are tied together by the
// clicked flag.
const GmMapAgentGroup GM_MAP_AGENT_GROUP_TABLE[GM_MAP_AGENT_GROUPS] = {
    {0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2}, {0x1F808, 0}, {0x5F900, 0}, {0x801, 0}};

namespace {

constexpr uint32_t kAgentsFormat = GR_FVF_POSITION | GR_FVF_COLOR | GR_FVF_TEX0;
constexpr uint32_t kAgentsCode = 7, kAgentsStage = 482, kAgentsMaterialFlags = 992, kAgentsSort = 10;
constexpr uint32_t kAgentsLayer = 6;
constexpr uint32_t kAgentsPlainColour = 0xFF808080;
constexpr uint32_t kAgentsSelectClick = 6, kAgentsSelectModified = 3;

GmMapLayerAgents* AgentsOf(GmMapLayer* l) { return static_cast<GmMapLayerAgents*>(l); }
float AgentsZoom(const GmMapLayer* l) { return l->projection->ops->zoom(l->projection); }

// The nearest agent with a character view within 7/zoom map pixels of the
// mouse point; a later one must be strictly nearer.
uint32_t AgentsNearest(GmMapLayerAgents* a, const FrMouseMsgRec* m) {
  // The stored positions have y negated for drawing, while the mouse point is in map space with y
  // downwards, so y is negated back below before the two are compared.
  const Vec2 at = GmMapProjectionScreenToMap(a->projection, Vec2{m->x, m->y});
  const float reach = GM_MAP_AGENT_DOT_HALF / AgentsZoom(a);
  // Distances are compared squared, which spares a square root. At zoom 2 the reach is 3.5 map
  // pixels and the search starts from 12.25.
  float best = reach * reach;
  uint32_t found = 0;
  for (size_t i = 0; i < a->agents.size() && i < a->positions.size(); ++i) {
    const uint32_t agent = a->agents[i];
    // Agents that fail this test also get the plain colour in AgentsUpdate, so such dots are drawn
    // but can be neither named nor clicked.
    if (!AvViewedAgentFlag(agent)) continue;
    const float dx = a->positions[i].x - at.x, dy = -a->positions[i].y - at.y;
    const float d = dx * dx + dy * dy;
    if (d < best) best = d, found = agent;
  }
  return found;
}

// Starts from a hidden ring and empty lists, then makes one pass over the groups that fills the
// agent, position and vertex lists together. The upload comes last, once the number of quads and
// the bounds are known.
void AgentsUpdate(GmMapLayer* layer, float) {
  GmMapLayerAgents* a = AgentsOf(layer);
  // The ring is hidden first and gets its colour back only when the focus agent turns up in the
  // lists below, so a focus agent that is gone or in no group shows none.
  a->ringColour = 0;
  GrModelSetColor(a->ring, 0);
  a->focus = AvGetFocusAgent();
  uint32_t masks[GM_MAP_AGENT_GROUPS];
  for (uint32_t g = 0; g < GM_MAP_AGENT_GROUPS; ++g) {
    masks[g] = GM_MAP_AGENT_GROUP_TABLE[g].mask;
    a->groups[g].SetCount(0);
  }
  AvListAgentsEach(masks, GM_MAP_AGENT_GROUPS, a->groups);
  // These lists run in parallel: entry i of agents belongs to entry i of positions and to the four
  // vertices from 4 * i. An agent must be added to all of them or to none.
  a->agents.clear();
  a->positions.clear();
  a->vertices.clear();
  // Half the dot's side in map pixels. Dividing by the zoom keeps the size on screen constant: at
  // zoom 2 the half side is 3.5 map pixels, which is 7 again on screen.
  const float s = GM_MAP_AGENT_DOT_HALF / AgentsZoom(a);
  Vec3 lo{FLT_MAX, FLT_MAX, 0}, hi{-FLT_MAX, -FLT_MAX, 0};
  for (uint32_t g = 0; g < GM_MAP_AGENT_GROUPS; ++g) {
    // Bit 1 of the group's flags halves the colour, and bit 2 takes the dot from the right half of
    // the texture (u from 0.5 to 1) instead of the left.
    const uint32_t flags = GM_MAP_AGENT_GROUP_TABLE[g].flags;
    const float d = (flags & 2) ? 0.5f : 0.0f;
    for (uint32_t agent : a->groups[g]) {
      // A view whose agent the world no longer holds has no place to show.
      if (!AgIsAgentPresent(agent)) continue;
      float wx = 0, wy = 0;
      AgGetAgentPosition2(&wx, &wy, agent);
      const Vec2 m = GmMapWorldToMap(a->projection->missionArea, Vec2{wx, wy});
      const Vec2 p{m.x, -m.y};
      // Only characters have a display colour; the others' would be asked
      // (and refused) every frame.
      uint32_t colour = kAgentsPlainColour;
      if (AvViewedAgentFlag(agent)) AvGetAgentColor(&colour, agent, 0);
      // Halves red, green and blue in one step and keeps alpha. The mask removes the bit that each
      // channel's shift pushes into its neighbour: 0xFF808080 becomes 0xFF404040.
      if (flags & 1) colour = (colour & 0xFF000000u) | (colour >> 1 & 0x7F7F7Fu);
      a->agents.push_back(agent);
      a->positions.push_back(p);
      // The corners go top left, top right, bottom left, bottom right; the index pattern further
      // down relies on this order.
      a->vertices.push_back({p.x - s, p.y + s, 0, colour, d, 0});
      a->vertices.push_back({p.x + s, p.y + s, 0, colour, d + 0.5f, 0});
      a->vertices.push_back({p.x - s, p.y - s, 0, colour, d, GM_MAP_AGENT_DOT_V});
      a->vertices.push_back({p.x + s, p.y - s, 0, colour, d + 0.5f, GM_MAP_AGENT_DOT_V});
      lo = Vec3{std::min(lo.x, p.x), std::min(lo.y, p.y), 0};
      hi = Vec3{std::max(hi.x, p.x), std::max(hi.y, p.y), 0};
      // The second test matters when there is no focus agent: a listed id of 0 would otherwise
      // match a focus of 0.
      if (agent == a->focus && agent) {
        GrTransPush(GR_STACK_OBJECT);
        GrTransIdentity(GR_STACK_OBJECT);
        GrTransTranslate(GR_STACK_OBJECT, Vec3{p.x, p.y, 0});
        GrTransScaleUniform(GR_STACK_OBJECT, 3 * s);
        GrModelSetTransform(a->ring, 0);
        GrTransPop(GR_STACK_OBJECT, 1);
        GrTransPush(GR_STACK_TEXCOORD);
        GrTransIdentity(GR_STACK_TEXCOORD);
        // The ring takes the same horizontal offset d as the dot, so it comes from the same half
        // of its own texture.
        GrTransTranslate(GR_STACK_TEXCOORD, Vec3{d, 0, 0});
        GrTransScale(GR_STACK_TEXCOORD, Vec3{0.5f, 0.5f, 1});
        GrModelSetTexTransform(a->ring, 0);
        GrTransPop(GR_STACK_TEXCOORD, 1);
        a->ringColour = GM_MAP_AGENT_RING_COLOUR;
        GrModelSetColor(a->ring, a->ringColour);
      }
    }
  }
  const uint32_t count = uint32_t(a->vertices.size());
  EDASSERTMSG(count == 4 * a->agents.size(), "GmMapLayers: four vertices per listed agent");
  // 16-bit indices reach 16,384 quads; the server decides how many agents
  // there are, so the rest are left undrawn rather than wrapped onto others.
  constexpr uint32_t kMaxQuads = 65536 / 4;
  // With 16,384 quads the last one starts at vertex 65,532 and ends at 65,535, the highest value a
  // 16-bit index can hold.
  const uint32_t quads = std::min(count / 4, kMaxQuads);
  if (quads < count / 4 && !a->overflowLogged) {
    a->overflowLogged = true;
    LOG_AT(2, "GmMapLayers: %u agents listed, the first %u drawn", count / 4, quads);
  }
  // The index pattern depends on the quad's number alone, so the list only ever grows and keeps
  // what earlier updates added. Quad 1 gives 4, 5, 6 and 6, 5, 7. A list longer than needed does
  // no harm, since the count passed below is quads * 6.
  for (uint32_t q = uint32_t(a->indices.size() / 6); q < quads; ++q) {
    const uint16_t b = uint16_t(q * 4);
    for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)})
      a->indices.push_back(i);
  }
  // Without agents the bounds would still be the inverted FLT_MAX start values, so they collapse
  // to the origin.
  if (!count) lo = hi = Vec3{0, 0, 0};
  auto* v = static_cast<GmMapAgentVertex*>(GrDynasetLockVertices(a->dynaset, quads * 4));
  if (v && quads) std::copy(a->vertices.begin(), a->vertices.begin() + quads * 4, v);
  GrDynasetUnlockVertices(a->dynaset, lo, hi);
  GrDynasetSetIndices(a->dynaset, quads * 6, a->indices.data());
}

// Returns 1 when an agent was hit and 0 when the click met no dot, in which case nothing is sent
// and no flag changes.
uint32_t AgentsClick(GmMapLayer* layer, const void* mouse) {
  GmMapLayerAgents* a = AgentsOf(layer);
  const auto* m = static_cast<const FrMouseMsgRec*>(mouse);
  const uint32_t agent = AgentsNearest(a, m);
  if (!agent) return 0;
  // Raised before the event goes out, so that a focus change arriving during the send already
  // finds it set.
  a->clicked = 1;
  GameEvtGmSelectAgentRec rec{(m->doubleClick & 1) ? kAgentsSelectModified : kAgentsSelectClick, agent};
  GameEvtSend<GameEvtGmSelectAgent>(&rec);
  return 1;
}

// The tip is touched only when the agent under the cursor changes. Leaving a dot gives agent 0,
// whose null name clears the tip.
void AgentsHover(GmMapLayer* layer, const void* mouse) {
  GmMapLayerAgents* a = AgentsOf(layer);
  const auto* m = static_cast<const FrMouseMsgRec*>(mouse);
  const uint32_t agent = AgentsNearest(a, m);
  if (agent == a->hovered) return;
  a->hovered = agent;
  GmMapShowAgentTip(a->projection->frame, agent ? ChCliGetAgentName(agent) : nullptr, Vec2{m->x, m->y},
                    a->projection->viewSize);
}

// Recentres on the projection's last point when the focus changes from elsewhere. The clicked flag
// is spent on the first focus event after a click, so the next one moves the view again.
void AgentsEvent(GmMapLayer* layer, uint32_t event, const void*) {
  if (event != GameEvtAvFocusAgent::kNumber) return;
  GmMapLayerAgents* a = AgentsOf(layer);
  // A focus change this layer's click caused leaves the view where it is.
  if (a->clicked) {
    a->clicked = 0;
    return;
  }
  a->projection->ops->setCentre(a->projection, a->projection->lastPoint, false);
}

// Both models are always submitted; it is the ring's zero colour that keeps it unseen.
void AgentsDraw(GmMapLayer* layer) {
  GmMapLayerAgents* a = AgentsOf(layer);
  HandleRec* models[2] = {a->dots, a->ring};
  GrModelSetCameraMany(2, models);
  GrDeviceRenderModels(nullptr, 2, models, 0);
}

void AgentsDestroy(GmMapLayer* layer, uint32_t free) {
  GmMapLayerAgents* a = AgentsOf(layer);
  HandleReleaseIfSet(&a->dots);
  HandleReleaseIfSet(&a->dynaset);
  HandleReleaseIfSet(&a->ring);
  if (free) delete a;
}

// The slot before AgentsDraw, where the other layers put their zoom handler, stays empty because
// AgentsUpdate reads the zoom anew each time.
const GmMapLayerOps kAgentsOps = {AgentsDestroy, AgentsUpdate, AgentsClick, AgentsHover,
                                  AgentsEvent,   nullptr,      AgentsDraw,  nullptr};

}  // namespace

const GmMapLayerOps& GM_MAP_AGENTS_OPS = kAgentsOps;

// Also serves the party layer. A null or empty name removes the tip instead of showing an empty
// one.
void GmMapShowAgentTip(FrId frame, const wchar* name, Vec2 mouse, Vec2 view) {
  if (!name || !*name) return FrClearTooltip(frame);
  FrSetTooltip(frame, 0, UiTipTextProc, name, uint32_t((TextTermOf(name) - name) * sizeof(wchar)));
  FrSetTooltipPlacement(frame, 10, 10, GmMapTipOffset(mouse, view));
}

// The dots' model is built once around the dynamic buffer, and updates only refill that buffer.
// The local texture and material references are closed as soon as the object built from them
// exists.
GmMapLayerAgents* GmMapLayerAgentsCreate(GmMapProjection* projection) {
  auto* a = new GmMapLayerAgents;
  a->ops = &kAgentsOps;
  a->projection = projection;
  a->dynaset = GrDynasetCreate(kAgentsFormat, 0);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_MAP_AGENT_DOTS_FILE, name);
  HandleRec* texture = GrTextureLoad(name, 0);
  const uint32_t code = kAgentsCode, stage = kAgentsStage;
  HandleRec* material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kAgentsMaterialFlags, kAgentsSort);
  HandleCloseSafe(texture);
  const HandleRec* geometry = a->dynaset;
  a->dots = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(material);
  GrModelSetLayer(a->dots, kAgentsLayer);
  GrTransPush(GR_STACK_OBJECT);
  // The dots keep an identity transform because their vertices are written in map pixels. The
  // ring's transforms set here are starting values that AgentsUpdate replaces when it finds the
  // focus agent.
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(a->dots, 0);
  GrTransScaleUniform(GR_STACK_OBJECT, GM_MAP_AGENT_DOT_HALF);
  FileIdToName(GM_MAP_AGENT_RING_FILE, name);
  a->ring = GmMapBuildIconModelOwn(name);
  GrModelSetTransform(a->ring, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransScale(GR_STACK_TEXCOORD, Vec3{0.5f, 0.5f, 1});
  GrModelSetTexTransform(a->ring, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
  GrModelSetColor(a->ring, 0);
  return a;
}
