// The area map's party and agent layers, each frame on the demo map:
//   gmmap/area/agents-2000  one update and draw of the agent layer with 2,000
//                           agents spread over its seven groups, against a
//                           plain loop listing the same groups and writing the
//                           same quads into a vector, uploaded with one lock
//                           and drawn once (budget 0.4 ms beside);
//   gmmap/area/party-48     48 party members on three atlas pages, one of
//                           them changing its visibility each frame, against
//                           the same layer made to rebuild every page each
//                           frame (budget 0.1 ms beside).
#include "Client/Character/ChCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/agentview/AvTestView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name);
void ChCliMarkerClear(uint32_t number);

namespace {

// One kind a group's mask takes for each of the seven groups (some take more).
constexpr uint32_t kGmlbKinds[GM_MAP_AGENT_GROUPS] = {0x8, 0x100, 0x1, 0x10, 0x800, 0x40000, 0x10000};
constexpr uint32_t kGmlbAgents = 2000, kGmlbMembers = 48, kGmlbFirstMember = 100;

[[noreturn]] void GmlbFail(const char* what) {
  fprintf(stderr, "gmmap/area: %s\n", what);
  abort();
}

// The demo map with the fixed projection (zoom 1) over a 2,048-pixel area.
struct GmlbScene : BenchMapScene {
  GmMapProjection projection;
  GmlbScene() {
    if (const char* failed = LoadDemoMap()) GmlbFail(failed);
    projection.ops = &GmMapProjectionFixed;
    projection.missionArea = GmMapRectI{0, 0, 2048, 2048};
    projection.bounds = projection.missionArea;
    projection.viewSize = Vec2{400, 300};
  }
  Vec2 World(Vec2 map) const { return GmMapMapToWorld(projection.missionArea, map); }
};

struct GmlbAgents : GmlbScene {
  GmMapLayerAgents* layer = nullptr;
  explicit GmlbAgents(uint32_t agents) {
    StartFramework();
    AvManagerInit();
    std::mt19937 rng(388);
    std::uniform_real_distribution<float> place(64, 1984);
    for (uint32_t id = 1; id <= agents; ++id) {
      const Vec2 w = World({place(rng), place(rng)});
      AgAgentDesc desc{};
      desc.id = id;
      desc.kind = 1;
      desc.speedFactor = 1;
      desc.radius = 20;
      desc.facing[0] = 1;
      desc.position = {w.x, w.y, 0, 0};
      desc.moveTarget = desc.destination = AgPosUnset();
      AgCreateAgent(desc);
      auto* v = new AvTestView(id, kGmlbKinds[id % GM_MAP_AGENT_GROUPS], 0);
      v->position = Vec3{w.x, w.y, 0};
      if (!AvManagerAdd(v)) GmlbFail("a view was refused");
    }
    AvSetFocusAgent(1);
    layer = GmMapLayerAgentsCreate(&projection);
    Frame();
    if (layer->agents.size() < agents) GmlbFail("the layer listed too few agents");
  }
  ~GmlbAgents() {
    GmMapLayerDestroy(layer);
    AvManagerShutdown();
    FrShutdown();
    FrReleaseIds();
    AgWorldClear(1);
    EvtGrTestRunExitHook();
  }
  GmlbAgents(const GmlbAgents&) = delete;
  GmlbAgents& operator=(const GmlbAgents&) = delete;
  void Frame() const {
    GrDeviceBeginScene(nullptr);
    GmMapLayerUpdate(layer, 0.016f);
    GmMapLayerDraw(layer);
    GrDeviceEndScene(nullptr);
  }
};

void GmlbAgentsOurs(benchmark::State& state) {
  BenchSetBudget("gmmap/area/agents-2000", 0.4, "ms");
  GmlbAgents scene(BenchIsSmoke() ? kGmlbAgents / 10 : kGmlbAgents);
  for (auto _ : state) scene.Frame();
}

// The same dots with nothing else: the groups listed, one quad per listed
// agent into a vector, one upload and one draw.
void GmlbAgentsRef(benchmark::State& state) {
  GmlbAgents scene(BenchIsSmoke() ? kGmlbAgents / 10 : kGmlbAgents);
  // The layer's own vertex set and model, written and drawn directly.
  HandleRec* dynaset = scene.layer->dynaset;
  HandleRec* model = scene.layer->dots;
  uint32_t masks[GM_MAP_AGENT_GROUPS];
  for (uint32_t g = 0; g < GM_MAP_AGENT_GROUPS; ++g) masks[g] = GM_MAP_AGENT_GROUP_TABLE[g].mask;
  Array<uint32_t> lists[GM_MAP_AGENT_GROUPS];
  std::vector<GmMapAgentVertex> vertices;
  std::vector<uint16_t> indices;
  for (uint32_t q = 0; q < 4 * kGmlbAgents; ++q)
    for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(q * 4 + i));
  const GmMapRectI area = scene.projection.missionArea;
  const float s = GM_MAP_AGENT_DOT_HALF;
  for (auto _ : state) {
    GrDeviceBeginScene(nullptr);
    for (Array<uint32_t>& l : lists) l.SetCount(0);
    AvListAgentsEach(masks, GM_MAP_AGENT_GROUPS, lists);
    vertices.clear();
    for (uint32_t g = 0; g < GM_MAP_AGENT_GROUPS; ++g) {
      const uint32_t flags = GM_MAP_AGENT_GROUP_TABLE[g].flags;
      const float d = (flags & 2) ? 0.5f : 0.0f;
      for (uint32_t agent : lists[g]) {
        float wx = 0, wy = 0;
        AgGetAgentPosition2(&wx, &wy, agent);
        const Vec2 m = GmMapWorldToMap(area, Vec2{wx, wy});
        uint32_t colour = 0xFF808080;
        if (AvViewedAgentFlag(agent)) AvGetAgentColor(&colour, agent, 0);
        if (flags & 1) colour = (colour & 0xFF000000u) | (colour >> 1 & 0x7F7F7Fu);
        vertices.push_back({m.x - s, -m.y + s, 0, colour, d, 0});
        vertices.push_back({m.x + s, -m.y + s, 0, colour, d + 0.5f, 0});
        vertices.push_back({m.x - s, -m.y - s, 0, colour, d, GM_MAP_AGENT_DOT_V});
        vertices.push_back({m.x + s, -m.y - s, 0, colour, d + 0.5f, GM_MAP_AGENT_DOT_V});
      }
    }
    const uint32_t n = uint32_t(vertices.size());
    if (auto* v = static_cast<GmMapAgentVertex*>(GrDynasetLockVertices(dynaset, n)))
      std::copy(vertices.begin(), vertices.end(), v);
    GrDynasetUnlockVertices(dynaset, Vec3{0, -2048, 0}, Vec3{2048, 0, 0});
    GrDynasetSetIndices(dynaset, std::min<uint32_t>(n / 4 * 6, uint32_t(indices.size())), indices.data());
    GrModelSetCamera(model);
    GrDeviceRenderModels(nullptr, 1, &model, 0);
    GrDeviceEndScene(nullptr);
  }
}

XQ_BENCH_PAIR("gmmap/area/agents-2000", 0.5, GmlbAgentsOurs, GmlbAgentsRef, 3);

// 48 members inside a clear explored grid: each shows by its flag bit 0.
struct GmlbParty : GmlbScene {
  GmMapLayerParty* layer = nullptr;
  std::vector<Vec2> points;
  uint32_t turn = 0;
  GmlbParty() {
    ChCliContext* c = ChCliGetContext();
    if (!c) GmlbFail("no character client");
    c->mapCellWidth = c->mapCellHeight = 64;  // 2,048 map pixels, every cell unexplored
    c->mapCellBits.GrowToCount(64 * 64 / 32);
    for (uint32_t i = 0; i < 64 * 64 / 32; ++i) c->mapCellBits[i] = 0;
    std::mt19937 rng(48);
    std::uniform_real_distribution<float> place(64, 1984);
    for (uint32_t i = 0; i < kGmlbMembers; ++i) {
      const Vec2 w = World({place(rng), place(rng)});
      points.push_back(w);
      Set(kGmlbFirstMember + i, 1);
    }
    layer = GmMapLayerPartyCreate(&projection);
    GmMapLayerUpdate(layer, 0.016f);
    if (layer->pages.size() != 3) GmlbFail("not three pages");
  }
  ~GmlbParty() {
    GmMapLayerDestroy(layer);
    for (uint32_t i = 0; i < kGmlbMembers; ++i) ChCliMarkerClear(kGmlbFirstMember + i);
    ChCliContext* c = ChCliGetContext();
    c->mapCellWidth = c->mapCellHeight = 0;
  }
  GmlbParty(const GmlbParty&) = delete;
  GmlbParty& operator=(const GmlbParty&) = delete;
  void Set(uint32_t agent, uint32_t flags) const {
    const Vec2 w = points[agent - kGmlbFirstMember];
    const MsgPoint p{w.x, w.y, 0, 0};
    ChCliMarkerSet(agent, &p, 0, flags, 0, u"Member");
  }
  // One member turns hidden or shown (as event 0x1000008F tells the layer),
  // then the update and draw; `all` drops every page first.
  void Frame(bool all) {
    const uint32_t agent = kGmlbFirstMember + turn % kGmlbMembers;
    Set(agent, (turn / kGmlbMembers) % 2);
    ++turn;
    GmMapPartyRefresh(layer, agent);
    if (all) GmMapLayerZoomChanged(layer);
    GrDeviceBeginScene(nullptr);
    GmMapLayerUpdate(layer, 0.016f);
    GmMapLayerDraw(layer);
    GrDeviceEndScene(nullptr);
  }
};

void GmlbPartyOurs(benchmark::State& state) {
  BenchSetBudget("gmmap/area/party-48", 0.1, "ms");
  GmlbParty scene;
  for (auto _ : state) scene.Frame(false);
}

void GmlbPartyRef(benchmark::State& state) {
  GmlbParty scene;
  for (auto _ : state) scene.Frame(true);
}

XQ_BENCH_PAIR("gmmap/area/party-48", 1.0, GmlbPartyOurs, GmlbPartyRef, 3);

}  // namespace
