// Performance counters with their one-second snapshot history, and the
// performance graphs that the back end's overlay shows.
#include "Engine/Graphics/GrInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"

namespace {

constexpr uint32_t kWindowMs = 1000;

struct Snapshot {
  uint32_t counters[GR_PERF_COUNTERS];
  uint32_t timeMs;
  Snapshot* next;
};

// Drawing thread only. The history runs oldest to newest; released snapshots
// wait on the free list, so a steady frame rate allocates nothing.
struct PerfState {
  uint32_t live[GR_PERF_COUNTERS];
  Snapshot* oldest;
  Snapshot* newest;
  Snapshot* previous;  // the one before the newest (the newest while it is the only one)
  Snapshot* free;
};
PerfState g_perf;

// Snapshots are made a batch at a time: a frame rate that keeps rising (one
// more snapshot in the window every frame) then allocates on one frame in a
// batch rather than on every frame.
constexpr uint32_t kSnapshotBatch = 16;

Snapshot* TakeSnapshot() {
  if (!g_perf.free) {
    for (uint32_t i = 0; i < kSnapshotBatch; ++i) {
      auto* fresh = static_cast<Snapshot*>(MEMALLOC(sizeof(Snapshot), 0));
      fresh->next = g_perf.free;
      g_perf.free = fresh;
    }
  }
  Snapshot* s = g_perf.free;
  g_perf.free = s->next;
  s->next = nullptr;
  return s;
}

// The history starts with one zero snapshot stamped with the time of first use.
void EnsureHistory() {
  if (g_perf.oldest) return;
  Snapshot* s = TakeSnapshot();
  for (uint32_t& c : s->counters) c = 0;
  s->timeMs = TimeGetMs();
  g_perf.oldest = g_perf.newest = g_perf.previous = s;
}

void FreeList(Snapshot* s) {
  while (s) {
    Snapshot* next = s->next;
    MemFree(s);
    s = next;
  }
}

}  // namespace

void GrPerfCount(uint32_t index, uint32_t value) {
  EDASSERTMSG(index < GR_PERF_COUNTERS, "GrPerf: counter index");
  g_perf.live[index] += value;
}

void GrPerfAdd(uint32_t index, uint32_t value) {
  constexpr uint32_t kBackEndCounters = 1u << 2 | 1u << 6 | 1u << 7 | 1u << 14 | 1u << 15 | 1u << 16 | 1u << 17;
  EDASSERTMSG(index < GR_PERF_COUNTERS && (kBackEndCounters >> index & 1), "GrPerfAdd: counter index");
  g_perf.live[index] += value;
}

void GrPerfEndFrame() {
  EnsureHistory();
  g_perf.live[GR_PERF_FRAMES] += 1;
  EDASSERTMSG(g_perf.live[GR_PERF_FRAMES] == g_perf.newest->counters[GR_PERF_FRAMES] + 1,
              "GrPerfEndFrame: one snapshot per frame");
  Snapshot* s = TakeSnapshot();
  std::memcpy(s->counters, g_perf.live, sizeof s->counters);
  uint32_t now = TimeGetMs();
  s->timeMs = now;
  g_perf.newest->next = s;
  g_perf.previous = g_perf.newest;
  g_perf.newest = s;
  // Keep the newest snapshot that is at least a window old as the oldest. The
  // newest is stamped now, so the previous one is never trimmed.
  while (g_perf.oldest->next && now - g_perf.oldest->next->timeMs >= kWindowMs) {
    Snapshot* old = g_perf.oldest;
    g_perf.oldest = old->next;
    old->next = g_perf.free;
    g_perf.free = old;
  }
}

void GrPerfEndFrameHook(uint32_t) { GrPerfEndFrame(); }

uint32_t GrPerfGetCounter(uint32_t index, uint32_t kind) {
  EDASSERTMSG(index < GR_PERF_COUNTERS, "GrPerfGetCounter: counter index");
  EDASSERTMSG(kind < GR_PERF_KINDS, "GrPerfGetCounter: kind");
  EnsureHistory();
  const uint32_t* n = g_perf.newest->counters;
  const uint32_t* o = g_perf.oldest->counters;
  switch (kind) {
    case GR_PERF_AVERAGE: {
      // No frame ended within the window yet (right after start): nothing to average.
      uint32_t frames = n[GR_PERF_FRAMES] - o[GR_PERF_FRAMES];
      if (frames == 0) return 0;
      return (n[index] - o[index] + frames / 2) / frames;
    }
    case GR_PERF_CURRENT:
      return g_perf.live[index] - n[index];
    case GR_PERF_LAST_FRAME:
      return n[index] - g_perf.previous->counters[index];
    case GR_PERF_LAST_SECOND:
      return n[index] - o[index];
    default:
      return n[index];
  }
}

void GrPerfTestReset() {
  FreeList(g_perf.oldest);
  FreeList(g_perf.free);
  g_perf = PerfState{};
  EnsureHistory();
}

// ---- Graphs ----------------------------------------------------------------------

namespace {

// A sample record still waiting in a device's arrays points into the graph's
// memory. When the graph goes first, the record is turned into one for no
// graph: the back end finds no graph behind the id and reads no samples.
void DetachPendingSamples(uint32_t graphId) {
  GrIdManager* devices = GrIdManagerOf(GR_ID_DEVICE);
  for (uint32_t id = devices->SlotCount(); id-- > 1;) {
    CIGrObject* object = devices->Find(id);
    if (!object || object->kind != GR_ID_DEVICE) continue;
    for (Array<uint8_t>& array : static_cast<CIGrDevice*>(object)->commands) {
      uint8_t* data = array.Data();
      for (uint32_t at = 0; at + GR_CMD_HEAD <= array.Count();) {
        uint32_t size = GrRd32(data + at, GR_CMD_SIZE);
        if (size < GR_CMD_HEAD) break;
        if (GrRd32(data + at, GR_CMD_TYPE) == GR_CMD_PERF_GRAPH && GrRd32(data + at, GrRec::GRAPH_ID) == graphId) {
          GrWr32(data + at, GrRec::GRAPH_ID, GR_ID_NONE);
          GrWrAddr(data + at, GrRec::GRAPH_SAMPLES, nullptr);
        }
        at += size;
      }
    }
  }
}

}  // namespace

CIGrPerfGraph::~CIGrPerfGraph() {
  MemFree(title);
  for (wchar* name : seriesNames) MemFree(name);
  for (wchar* label : toggleLabels) MemFree(label);
  if (id == GR_ID_NONE) return;
  DetachPendingSamples(id);
  // Tells every back end that holds the graph to forget it (command 28, kind 6).
  GrObjectReleaseId(this);
}

CIGrPerfGraph* GrPerfGraphNew(const wchar* title, uint32_t seriesCount, const wchar* const* seriesNames,
                              const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                              const wchar* const* toggleLabels) {
  EDASSERTMSG(title && seriesCount && seriesNames && seriesColors && range, "GrPerfGraphCreate: arguments");
  EDASSERTMSG(toggleCount <= GR_PERF_MAX_TOGGLES, "GrPerfGraphCreate: more than 32 toggles");
  EDASSERTMSG(toggleCount == 0 || toggleLabels, "GrPerfGraphCreate: toggle labels");
  for (uint32_t i = 0; i < seriesCount; ++i) EDASSERTMSG(seriesNames[i], "GrPerfGraphCreate: series name");
  for (uint32_t i = 0; i < toggleCount; ++i) EDASSERTMSG(toggleLabels[i], "GrPerfGraphCreate: toggle label");
  auto* graph = new CIGrPerfGraph;
  graph->title = StrDupW(title);
  for (uint32_t i = 0; i < seriesCount; ++i) {
    graph->seriesNames.Add(StrDupW(seriesNames[i]));
    graph->seriesColors.Add(seriesColors[i]);
    graph->samples.Add(0.0f);
  }
  graph->range[0] = range[0];
  graph->range[1] = range[1];
  for (uint32_t i = 0; i < toggleCount; ++i) {
    graph->toggleLabels.Add(StrDupW(toggleLabels[i]));
  }
  GrObjectRegister(graph, GR_ID_PERF_GRAPH);
  graph->AddRef();
  return graph;
}

HGrPerfGraph GrPerfGraphCreate(const wchar* title, uint32_t seriesCount, const wchar* const* seriesNames,
                               const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                               const wchar* const* toggleLabels) {
  CIGrPerfGraph* graph =
      GrPerfGraphNew(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleLabels);
  HGrPerfGraph handle = HandleCreate(graph, "HGrPerfGraph", HandleKey("grpg"));
  graph->Release();  // the handle holds it now
  return handle;
}

void GrPerfGraphSampleObject(CIGrPerfGraph* graph, const float* values) {
  EDASSERTMSG(values, "GrPerfGraphAddSample: null values");
  std::memcpy(graph->samples.Data(), values, sizeof(float) * graph->samples.Count());
  // Without a device there is no overlay to show the sample; it is kept.
  uint32_t device = GrDeviceGetCurrentId();
  if (device == GR_ID_NONE) return;
  uint8_t* rec = GrDeviceReserveCommand(device, 2, GrRec::GRAPH_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_PERF_GRAPH);
  GrWr32(rec, GrRec::GRAPH_ID, graph->id);
  GrWrAddr(rec, GrRec::GRAPH_SAMPLES, graph->samples.Data());
}

void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values) {
  GrPerfGraphSampleObject(static_cast<CIGrPerfGraph*>(GrObjectFromHandle(GR_ID_PERF_GRAPH, graph)), values);
}

void GrPerfGraphCbGet(uint32_t graphId, const wchar** title, uint32_t* seriesCount, const wchar* const** names,
                      const uint32_t** colors, float range[2], uint32_t* toggleCount,
                      const wchar* const** toggleLabels, uint32_t* toggleMask) {
  CIGrObject* object = GrIdManagerOf(GR_ID_PERF_GRAPH)->Find(graphId);
  if (!object) {
    // The overlay may ask about a graph that is already gone.
    *seriesCount = 0;
    *toggleCount = 0;
    return;
  }
  EDASSERTMSG(object->kind == GR_ID_PERF_GRAPH, "grint: id object of another kind");
  const auto* graph = static_cast<const CIGrPerfGraph*>(object);
  *title = graph->title;
  *seriesCount = graph->seriesNames.Count();
  *names = graph->seriesNames.Data();
  *colors = graph->seriesColors.Data();
  range[0] = graph->range[0];
  range[1] = graph->range[1];
  *toggleCount = graph->toggleLabels.Count();
  *toggleLabels = graph->toggleLabels.Data();
  *toggleMask = graph->toggleMask;
}

void GrPerfGraphCbSet(uint32_t graphId, uint32_t toggleMask) {
  static_cast<CIGrPerfGraph*>(GrCbLookup(GR_ID_PERF_GRAPH, graphId))->toggleMask = toggleMask;
}
