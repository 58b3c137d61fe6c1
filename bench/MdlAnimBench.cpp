// Key track sampling: a translation and a rotation track per bone over 1,000
// tracks of 8 to 128 keys at random times, each turned into a matrix, against
// a plain scalar sampler (std::upper_bound on the times, glm's mix and
// normalize, mat3_cast) over the same keys held in vectors.
#include "support/BenchCompare.h"

#include "Engine/Model/MdlAnimApi.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct SampleTrackSet {
  // Packed as the files hold them: times then values.
  std::vector<std::vector<uint8_t>> packedT, packedR;
  std::vector<uint32_t> counts;
  // The same keys for the plain sampler.
  std::vector<std::vector<int32_t>> times, rotationTimes;
  std::vector<std::vector<glm::vec3>> vecs;
  std::vector<std::vector<glm::quat>> quats;
  std::vector<int32_t> queries;
};

const SampleTrackSet& Tracks() {
  static const SampleTrackSet set = [] {
    SampleTrackSet s;
    std::mt19937 rng(145);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int t = 0; t < 1000; ++t) {
      const uint32_t n = 8 + rng() % 121;
      std::vector<int32_t> times(n);
      int32_t at = 0;
      for (auto& k : times) k = at += 1 + int32_t(rng() % 5000);
      std::vector<glm::vec3> v(n);
      std::vector<glm::quat> q(n);
      for (uint32_t k = 0; k < n; ++k) {
        v[k] = {u(rng), u(rng), u(rng)};
        q[k] = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
      }
      std::vector<uint8_t> pt(4 * n + 12 * n), pr(4 * n + 16 * n);
      std::memcpy(pt.data(), times.data(), 4 * n);
      std::memcpy(pr.data(), times.data(), 4 * n);
      for (uint32_t k = 0; k < n; ++k) {
        std::memcpy(pt.data() + 4 * n + 12 * k, &v[k], 12);
        const float xyzw[4] = {q[k].x, q[k].y, q[k].z, q[k].w};
        std::memcpy(pr.data() + 4 * n + 16 * k, xyzw, 16);
      }
      s.queries.push_back(int32_t(rng() % uint32_t(at + 2000)) - 1000);
      s.packedT.push_back(std::move(pt));
      s.packedR.push_back(std::move(pr));
      s.counts.push_back(n);
      s.rotationTimes.push_back(times);
      s.times.push_back(std::move(times));
      s.vecs.push_back(std::move(v));
      s.quats.push_back(std::move(q));
    }
    return s;
  }();
  return set;
}

void OursSample(benchmark::State& st) {
  const SampleTrackSet& s = Tracks();
  for (auto _ : st) {
    float sum = 0;
    for (size_t i = 0; i < s.counts.size(); ++i) {
      const Vec3 t = TrackSampleVec3(s.packedT[i].data(), s.counts[i], s.queries[i]);
      float rows[3][4];
      QuatToMatrix(TrackSampleQuat(s.packedR[i].data(), s.counts[i], s.queries[i]), t, rows);
      for (const auto& row : rows) sum += row[0] + row[1] + row[2] + row[3];
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(s.counts.size()));
}

void RefSegment(const std::vector<int32_t>& k, int32_t time, size_t* lo, float* f) {
  if (time <= k.front()) {
    *lo = 0, *f = 0;
  } else if (time >= k.back()) {
    *lo = k.size() - 2, *f = 1;
  } else {
    *lo = size_t(std::upper_bound(k.begin(), k.end(), time) - k.begin()) - 1;
    *f = float(time - k[*lo]) / float(k[*lo + 1] - k[*lo]);
  }
}

void RefSample(benchmark::State& st) {
  const SampleTrackSet& s = Tracks();
  for (auto _ : st) {
    float sum = 0;
    for (size_t i = 0; i < s.counts.size(); ++i) {
      // Each track is searched on its own, as the two samplers do.
      size_t lo;
      float f;
      RefSegment(s.times[i], s.queries[i], &lo, &f);
      const glm::vec3 t = glm::mix(s.vecs[i][lo], s.vecs[i][lo + 1], f);
      RefSegment(s.rotationTimes[i], s.queries[i], &lo, &f);
      const glm::quat a = s.quats[i][lo];
      glm::quat b = s.quats[i][lo + 1];
      if (glm::dot(a, b) < 0) b = -b;
      const glm::mat3 r = glm::mat3_cast(glm::normalize(a * (1 - f) + b * f));
      for (int c = 0; c < 3; ++c) sum += r[c][0] + r[c][1] + r[c][2] + t[c];
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(s.counts.size()));
}

}  // namespace

XQ_BENCH_PAIR("mdl/sample", 1.0, OursSample, RefSample);
