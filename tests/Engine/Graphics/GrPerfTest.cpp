// Performance counters over the fake clock, and performance graphs as the
// back end's overlay reads them.
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using GrPerfTest = GrFixture;

std::vector<uint32_t> AllKinds(uint32_t index) {
  std::vector<uint32_t> out;
  for (uint32_t kind = 0; kind < GR_PERF_KINDS; ++kind) out.push_back(GrPerfGetCounter(index, kind));
  return out;
}

TEST_F(GrPerfTest, KindsAnswerFromTheSnapshotsOfTheLastSecond) {
  // Counter 16 under each kind: average, current frame, last frame, last second, total.
  struct Step {
    const char* name;
    uint32_t advanceMs, add;
    bool endFrame;
    std::vector<uint32_t> kinds;
  };
  const Step steps[] = {
      {"start: one zero snapshot; no frame to average", 0, 0, false, {0, 0, 0, 0, 0}},
      {"added within the frame", 0, 5, false, {0, 5, 0, 0, 0}},
      {"first frame ends", 100, 0, true, {5, 0, 5, 5, 5}},
      {"second frame: the average rounds 5.5 up", 100, 6, true, {6, 0, 6, 11, 11}},
      // The start and the 100 ms snapshots leave; the 200 ms one is exactly a second old and stays.
      {"a second later", 1000, 4, true, {4, 0, 4, 4, 15}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    AdvanceMs(s.advanceMs);
    if (s.add) GrPerfAdd(16, s.add);
    if (s.endFrame) GrPerfEndFrame();
    EXPECT_EQ(AllKinds(16), s.kinds);
  }
  EXPECT_EQ(AllKinds(GR_PERF_FRAMES), (std::vector<uint32_t>{1, 0, 1, 1, 3}));
}

TEST_F(GrPerfTest, SixtyFramesASecondReadAsSixtyOrSixtyOne) {
  EXPECT_EQ(GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_LAST_FRAME), 0u);
  EXPECT_EQ(GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_AVERAGE), 0u);
  EXPECT_EQ(GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_LAST_SECOND), 0u);
  // Past the first second the snapshots are reused.
  std::optional<AllocCounter> counter;
  for (int i = 0; i < 300; ++i) {
    if (i == 70) counter.emplace();
    AdvanceMs(i % 3 ? 17 : 16);
    GrPerfAdd(2, 10);
    GrPerfEndFrame();
    if (i < 60) continue;
    uint32_t rate = GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_LAST_SECOND);
    ASSERT_TRUE(rate == 60 || rate == 61) << "frame " << i << ": " << rate;
    ASSERT_EQ(GrPerfGetCounter(2, GR_PERF_AVERAGE), 10u);
    ASSERT_EQ(GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_LAST_FRAME), 1u);
  }
  EXPECT_EQ(counter->Stop().allocs, 0u);
}

TEST_F(GrPerfTest, ARisingFrameRateAllocatesOnFewFrames) {
  // Steady at 30 frames a second, then at 100: the window gains a snapshot
  // on most frames for a while, and only a few of those frames may allocate.
  for (int i = 0; i < 40; ++i) AdvanceMs(33), GrPerfEndFrame();
  constexpr int kRising = 64;
  int allocatingFrames = 0;
  for (int i = 0; i < kRising; ++i) {
    AdvanceMs(10);
    AllocCounter counter;
    GrPerfEndFrame();
    if (counter.Stop().allocs) ++allocatingFrames;
  }
  EXPECT_GE(GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_LAST_SECOND), 70u);  // from about 30
  EXPECT_LE(allocatingFrames, kRising / 16 + 1);
}

TEST_F(GrPerfTest, TheBackEndAddsOnlyToItsOwnCounters) {
  for (uint32_t index = 0; index <= GR_PERF_COUNTERS; ++index) {
    SCOPED_TRACE(index);
    bool accepted = index == 2 || index == 6 || index == 7 || (index >= 14 && index <= 17);
    if (accepted) {
      GrPerfAdd(index, 0xFFFFFFFF);
      GrPerfAdd(index, 3);  // wraps
      EXPECT_EQ(GrPerfGetCounter(index, GR_PERF_CURRENT), 2u);
    } else {
      EXPECT_XQ_ASSERT(GrPerfAdd(index, 1), "GrPerfAdd");
    }
  }
  // The renderer's own path takes any counter.
  GrPerfCount(0, 4);
  EXPECT_EQ(GrPerfGetCounter(0, GR_PERF_CURRENT), 4u);
  EXPECT_XQ_ASSERT(GrPerfGetCounter(18, 0), "GrPerfGetCounter");
  EXPECT_XQ_ASSERT(GrPerfGetCounter(0, 5), "GrPerfGetCounter");
  EXPECT_EQ(g_grDdiCallbacks.perfAdd, &GrPerfAdd);
}

TEST_F(GrPerfTest, OneSnapshotPerFrame) {
  GrPerfCount(GR_PERF_FRAMES, 1);  // as if a frame ended without its snapshot
  EXPECT_XQ_ASSERT(GrPerfEndFrame(), "one snapshot per frame");
}

// ---- Graphs ----------------------------------------------------------------------------------

struct GraphView {
  const wchar* title = nullptr;
  uint32_t seriesCount = 99;
  const wchar* const* names = nullptr;
  const uint32_t* colors = nullptr;
  float range[2] = {-1, -1};
  uint32_t toggleCount = 99;
  const wchar* const* toggles = nullptr;
  uint32_t mask = 0x5A5A5A5A;
};

GraphView Read(uint32_t id) {
  GraphView v;
  g_grDdiCallbacks.perfGraphGet(id, &v.title, &v.seriesCount, &v.names, &v.colors, v.range, &v.toggleCount,
                                &v.toggles, &v.mask);
  return v;
}

const wchar* const kSeries[] = {u"Sent", u"Received"};
const uint32_t kColors[] = {0xFF00FF00, 0xFFFF0000};
const float kRange[] = {0, 50};

uint32_t IdOf(HGrPerfGraph graph) { return GrObjectFromHandle(GR_ID_PERF_GRAPH, graph)->id; }

TEST_F(GrPerfTest, AGraphDescribesItselfToTheOverlay) {
  std::vector<std::u16string> labels;
  for (int i = 0; i < 33; ++i) labels.push_back(u"t" + std::u16string(1, char16_t('a' + i % 26)));
  std::vector<const wchar*> labelPtrs;
  for (const std::u16string& l : labels) labelPtrs.push_back(l.c_str());

  EXPECT_XQ_ASSERT(GrPerfGraphCreate(u"Net", 2, kSeries, kColors, kRange, 33, labelPtrs.data()), "32 toggles");
  HGrPerfGraph graph = GrPerfGraphCreate(u"Net", 2, kSeries, kColors, kRange, 32, labelPtrs.data());
  GraphView v = Read(IdOf(graph));
  EXPECT_EQ(std::u16string(v.title), u"Net");
  ASSERT_EQ(v.seriesCount, 2u);
  EXPECT_EQ(std::u16string(v.names[1]), u"Received");
  EXPECT_EQ(v.colors[0], 0xFF00FF00u);
  EXPECT_EQ(v.range[1], 50.0f);
  ASSERT_EQ(v.toggleCount, 32u);
  EXPECT_EQ(std::u16string(v.toggles[31]), labels[31]);
  EXPECT_EQ(v.mask, 0xFFFFFFFFu);
  // The overlay writes the toggles back through slot 22.
  g_grDdiCallbacks.perfGraphSet(IdOf(graph), 0x5);
  EXPECT_EQ(Read(IdOf(graph)).mask, 0x5u);

  // An id not in use: only the two counts.
  uint32_t id = IdOf(graph);
  HandleClose(graph);
  GraphView gone = Read(id);
  EXPECT_EQ(gone.seriesCount, 0u);
  EXPECT_EQ(gone.toggleCount, 0u);
  EXPECT_EQ(gone.title, nullptr);
  EXPECT_EQ(gone.names, nullptr);
  EXPECT_EQ(gone.range[0], -1.0f);
  EXPECT_EQ(gone.mask, 0x5A5A5A5Au);
  EXPECT_XQ_ASSERT(g_grDdiCallbacks.perfGraphSet(id, 1), "grint");

  const wchar* const nullName[] = {u"a", nullptr};
  EXPECT_XQ_ASSERT(GrPerfGraphCreate(nullptr, 2, kSeries, kColors, kRange, 0, nullptr), "GrPerfGraphCreate");
  EXPECT_XQ_ASSERT(GrPerfGraphCreate(u"x", 0, kSeries, kColors, kRange, 0, nullptr), "GrPerfGraphCreate");
  EXPECT_XQ_ASSERT(GrPerfGraphCreate(u"x", 2, nullptr, kColors, kRange, 0, nullptr), "GrPerfGraphCreate");
  EXPECT_XQ_ASSERT(GrPerfGraphCreate(u"x", 2, kSeries, nullptr, kRange, 0, nullptr), "GrPerfGraphCreate");
  EXPECT_XQ_ASSERT(GrPerfGraphCreate(u"x", 2, nullName, kColors, kRange, 0, nullptr), "GrPerfGraphCreate");
}

TEST_F(GrPerfTest, SamplesGoToTheCurrentDevicesThirdArray) {
  HGrPerfGraph graph = GrPerfGraphCreate(u"Net", 2, kSeries, kColors, kRange, 0, nullptr);
  const float early[2] = {1, 2};
  GrPerfGraphAddSample(graph, early);  // no device yet: kept, nothing recorded

  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  auto* object = static_cast<CIGrPerfGraph*>(GrObjectFromHandle(GR_ID_PERF_GRAPH, graph));
  EXPECT_EQ(std::vector<float>(object->samples.begin(), object->samples.end()), (std::vector<float>{1, 2}));
  const float values[2] = {3.5f, 4.5f};
  GrPerfGraphAddSample(graph, values);
  EXPECT_EQ(Pending(d, 2), (std::vector<GrTypedRecord>{
                         {GR_CMD_PERF_GRAPH, {IdOf(graph), uint64_t(uintptr_t(object->samples.Data()))}, {}}}));
  EXPECT_EQ(std::vector<float>(object->samples.begin(), object->samples.end()), (std::vector<float>{3.5f, 4.5f}));

  // The back end took its own copy of the graph: closing it tells the back end
  // to forget it, and a sample still waiting no longer points into the graph.
  g_grDdiCallbacks.idMarkUsed(d->id, GR_ID_PERF_GRAPH, IdOf(graph));
  uint32_t id = IdOf(graph);
  GrDeviceEndScene(device);
  GrPerfGraphAddSample(graph, values);
  capture->Clear();
  HandleClose(graph);
  GrDeviceEndScene(device);
  EXPECT_EQ(capture->Records(), (std::vector<GrTypedRecord>{{GR_CMD_FORGET_OBJECT, {GR_ID_PERF_GRAPH, id}, {}},
                                              {GR_CMD_PERF_GRAPH, {GR_ID_NONE, 0}, {}}}));
}

}  // namespace
