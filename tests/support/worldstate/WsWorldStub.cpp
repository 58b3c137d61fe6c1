#include "support/worldstate/WsWorldStub.h"

#include "Base/rtl/RtlMathApi.h"
#include "Net/Proto/MissionMsgApi.h"

#include <cmath>

namespace {

WsWorldStub* s_stub = nullptr;

WsWorldStub& Stub() { return *s_stub; }

const WorldSvc kStubTable = {
    [] { return Stub().map.exists; },
    [] { return Stub().map.mapId; },
    [] { return Stub().map.rect; },
    [] { return Stub().map.pathUpToDate; },
    [](uint32_t target, uint32_t source, float seconds) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapEnvFade");
      call.AddU32(target);
      call.AddU32(source);
      call.AddFloat(seconds);
    },
    [](int32_t enable) { Stub().map.calls.Add("MapTerrainEnableTasks").AddU32(uint32_t(enable)); },
    [](HGrTexture texture, float brightness, float contrast, float hue, float saturation, float value) {
      MsgRecordedCall& call = Stub().map.calls.Add("GrTextureAdjustColor");
      call.AddNull(texture);
      for (float f : {brightness, contrast, hue, saturation, value}) call.AddFloat(f);
    },
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
      Stub().downloads.requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    },
    [](DnWaitProc proc, int list) {
      Stub().downloads.waits.push_back({proc, list});
      return 1;
    },
    [](DnWaitProc proc) {
      auto& waits = Stub().downloads.waits;
      for (size_t i = 0; i < waits.size(); ++i)
        if (waits[i].proc == proc) waits.erase(waits.begin() + i--);
    },
    [] { Stub().downloads.calls.Add("DnFlushRequests"); },
    [] {
      Stub().downloads.calls.Add("DnTrackIsMode2");
      return Stub().downloads.trackIsMode2;
    },
    [](int paused) { Stub().downloads.calls.Add("DnSetPaused").AddU32(uint32_t(paused)); },
    [](float x, float y) { return Stub().map.Altitude(Vec2{x, y}); },
    [](float seconds) { Stub().map.calls.Add("PostProcStartFade").AddFloat(seconds); },
    [](float amount) { Stub().map.calls.Add("PostProcSetAmountTarget").AddFloat(amount); },
    [](float first, float second) {
      MsgRecordedCall& call = Stub().map.calls.Add("PostProcSetPairTarget");
      call.AddFloat(first);
      call.AddFloat(second);
    },
    [](float seconds) { Stub().map.calls.Add("PostProcStopFade").AddFloat(seconds); },
    [](uint32_t colour, float first, float second) {
      MsgRecordedCall& call = Stub().map.calls.Add("PostProcSetColorTarget");
      call.AddU32(colour);
      call.AddFloat(first);
      call.AddFloat(second);
    },
    [](void (*play)(uint32_t)) { Stub().map.music = play; },
};

// The map's side of the mission block.
class MapMsWorld : public MsWorld {
 public:
  void MapEnvFade(uint32_t a, uint32_t b, float seconds) override { kStubTable.MapEnvFade(a, b, seconds); }
  void MapStartFireworks(uint32_t set) override { Stub().map.calls.Add("MapStartFireworks").AddU32(set); }
  void MapStopFireworks() override { Stub().map.calls.Add("MapStopFireworks"); }
  void AvPlayMusic(uint32_t entry) override {
    if (Stub().map.music) Stub().map.music(entry);
  }
} s_msWorld;

float Length(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

float WsMapStub::PathDistance(Vec2 a, Vec2 b) const { return Inside(a) && Inside(b) ? Length(a, b) : -1.0f; }

std::vector<Vec2> WsMapStub::WayPoints(Vec2 a, Vec2 b) const {
  if (!Inside(a) || !Inside(b)) return {};
  return {a, b};
}

int WsMapStub::ObstacleAt(Vec2 p) const {
  for (size_t i = 0; i < obstacles.size(); ++i)
    if (Length(p, obstacles[i].centre) <= obstacles[i].radius) return int(i);
  return -1;
}

bool WsMapStub::SightHit(Vec2 a, Vec2 b, Vec2* hit) const {
  // The smallest t in [0, 1] where a + t (b - a) lies on or in a circle.
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float qa = dx * dx + dy * dy;
  float best = 2;
  for (const WsObstacle& o : obstacles) {
    const float fx = a.x - o.centre.x, fy = a.y - o.centre.y;
    const float c = fx * fx + fy * fy - o.radius * o.radius;
    if (c <= 0) {
      best = 0;  // starts inside
      continue;
    }
    if (qa == 0) continue;
    const float qb = 2 * (fx * dx + fy * dy);
    const float disc = qb * qb - 4 * qa * c;
    if (disc < 0) continue;
    const float t = (-qb - std::sqrt(disc)) / (2 * qa);
    if (t >= 0 && t <= 1 && t < best) best = t;
  }
  if (best > 1) return false;
  if (hit) *hit = Vec2{a.x + best * dx, a.y + best * dy};
  return true;
}

bool WsDownloadRecorder::Complete(size_t index) {
  if (index >= waits.size()) return false;
  const Wait wait = waits[index];
  waits.erase(waits.begin() + index);
  wait.proc();
  return true;
}

size_t WsDownloadRecorder::CompleteAll() {
  // A procedure that always waits again would otherwise never let go.
  constexpr size_t kMaxRuns = 4096;
  size_t n = 0;
  while (n < kMaxRuns && Complete(0)) ++n;
  return n;
}

WsWorldStub::WsWorldStub() : savedStub_(s_stub), savedMsWorld_(MsWorldGet()) {
  s_stub = this;
  saved_ = WorldSvcInstall(&kStubTable);
  MsWorldSet(&s_msWorld);
}

WsWorldStub::~WsWorldStub() {
  MsWorldSet(savedMsWorld_);
  WorldSvcInstall(saved_);
  s_stub = savedStub_;
}
