// The score history graph's curves rebuilt for a long match:
//   score/graph/rebuild-3600   8 teams of 3,600 samples each at a width of
//                              1,920, each band written through its line
//                              buffer's locks (the renderer's capture back
//                              end), against a plain loop that writes the
//                              same samples as one quad per segment (no
//                              bend rule) through the same locks; the budget
//                              of 4 ms (0.5 ms a team) beside.
#include "Engine/Graphics/GrGeoApi.h"
#include "Game/Windows/Party/ScoreHistoryApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kShbTeams = 8, kShbSamples = 3600;
constexpr float kShbWidth = 1920, kShbHeight = 240;
constexpr double kShbTarget = 0.5, kShbBudgetMs = 4;

[[noreturn]] void ShbFail(const char* what) {
  fprintf(stderr, "score/graph: %s\n", what);
  abort();
}

struct ShbScene : BenchMapScene {
  std::vector<HGrDynaset> lines;
  std::vector<std::vector<uint32_t>> samples;

  ShbScene() {
    uint32_t seed = 12345;
    for (uint32_t t = 0; t < kShbTeams; ++t) {
      lines.push_back(GrDynasetCreate(GR_FVF_POSITION | GR_FVF_TEX0, 0));
      if (!lines.back()) ShbFail("no line buffer");
      std::vector<uint32_t> s;
      uint32_t v = 128;
      for (uint32_t k = 0; k < kShbSamples; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Mostly small steps, now and then a jump: both kinds of bend.
        const uint32_t r = (seed >> 16) & 0xFF;
        if (r < 8) v = r * 32;
        else v = std::min(255u, uint32_t(std::max(0, int32_t(v) + int32_t(r % 5) - 2)));
        s.push_back(v);
      }
      samples.push_back(std::move(s));
    }
  }
  ~ShbScene() {
    for (HGrDynaset d : lines) HandleClose(d);
  }
  ShbScene(const ShbScene&) = delete;
  ShbScene& operator=(const ShbScene&) = delete;

  // Every team's band as the graph writes it.
  uint32_t Bands() {
    uint32_t written = 0;
    for (uint32_t t = 0; t < kShbTeams; ++t) {
      const ScoreBandBudget b = ScoreBandBudgetOf(kShbSamples, 0, kShbWidth);
      auto* v = static_cast<ScoreBandVertex*>(GrDynasetLockVertices(lines[t], b.vertices));
      uint16_t* i = GrDynasetLockIndices(lines[t], b.indices);
      if (!v || !i) ShbFail("a lock failed");
      written += ScoreBandBuild(samples[t].data(), kShbSamples, 0, kShbWidth, kShbHeight, v, i, b);
      GrDynasetUnlockIndices(lines[t]);
      GrDynasetUnlockVertices(lines[t], Vec3{0, 0, 0}, Vec3{kShbWidth, kShbHeight, 0});
    }
    return written;
  }

  // The same segments as plain quads: four vertices and six indices each.
  uint32_t Quads() {
    uint32_t written = 0;
    for (uint32_t t = 0; t < kShbTeams; ++t) {
      const ScoreBandBudget b = ScoreBandBudgetOf(kShbSamples, 0, kShbWidth);
      const uint32_t segments = (b.vertices - 1) / 3;
      auto* v = static_cast<ScoreBandVertex*>(GrDynasetLockVertices(lines[t], 4 * segments));
      uint16_t* i = GrDynasetLockIndices(lines[t], 6 * segments);
      if (!v || !i) ShbFail("a lock failed");
      const std::vector<uint32_t>& s = samples[t];
      for (uint32_t k = 0; k < segments; ++k) {
        const float x0 = ScoreSampleX(k), x1 = ScoreSampleX(k + 1);
        const float y0 = ScoreValueY(s[k], kShbHeight), y1 = ScoreValueY(s[k + 1], kShbHeight);
        v[4 * k + 0] = {x0, y0 + SCORE_BAND_HALF_WIDTH, {0, 0, 0}};
        v[4 * k + 1] = {x0, y0 - SCORE_BAND_HALF_WIDTH, {0, 0, 0}};
        v[4 * k + 2] = {x1, y1 + SCORE_BAND_HALF_WIDTH, {0, 0, 0}};
        v[4 * k + 3] = {x1, y1 - SCORE_BAND_HALF_WIDTH, {0, 0, 0}};
        const uint16_t b0 = uint16_t(4 * k);
        const uint16_t q[6] = {b0, uint16_t(b0 + 1), uint16_t(b0 + 2), uint16_t(b0 + 1), uint16_t(b0 + 3),
                               uint16_t(b0 + 2)};
        for (uint32_t j = 0; j < 6; ++j) i[6 * k + j] = q[j];
      }
      written += 6 * segments;
      GrDynasetUnlockIndices(lines[t]);
      GrDynasetUnlockVertices(lines[t], Vec3{0, 0, 0}, Vec3{kShbWidth, kShbHeight, 0});
    }
    return written;
  }
};

const int s_shbPair = BenchComparePair(
    "score/graph/rebuild-3600", kShbTarget,
    [](benchmark::State& state) {
      BenchSetBudget("score/graph/rebuild-3600", kShbBudgetMs * 1000, "us");
      ShbScene scene;
      for (auto _ : state) benchmark::DoNotOptimize(scene.Bands());
    },
    [](benchmark::State& state) {
      ShbScene scene;
      for (auto _ : state) benchmark::DoNotOptimize(scene.Quads());
    },
    3);

}  // namespace
