// Key track sampling: a translation and a rotation track per bone over 1,000
// tracks of 8 to 128 keys at random times (new ones each pass, from 64 rounds
// made beforehand), each turned into a matrix, against
// a plain scalar sampler (std::upper_bound on the times, glm's mix and
// normalize, mat3_cast) over the same keys held in vectors. Target 0.7: ours
// runs about 1.4 times the reference's instructions a sample (callgrind:
// 590 against 424; the one-key and clamped tracks, keys read unaligned from
// the file's block, both normalisation factors worked out), and both sides
// wait mostly on the searches' mispredicted branches.
// mdl/pose/plain: the drawing update of 200 instances of the 30-bone humanoid
// playing its three sequences, on a device whose back end does nothing,
// against the same plain sampler over the same keys multiplying each bone
// down its parent chain into an array of 3 x 4 matrices (no transform stack,
// no renderer). Heap calls of one frame after warm-up are reported as "allocs".
#include "support/BenchCompare.h"

#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/content/Content.h"
#include "support/fakes/AllocCounter.h"
#include "support/BenchNullDevice.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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
  // Each pass samples every track once at the next round's times. One round
  // asked again and again is a fixed run of some 12,000 search branches,
  // which the branch predictor learns in part, by an amount that hangs on
  // where the code lands, and which a game, whose times move on, never sees.
  static constexpr size_t kRounds = 64;
  std::vector<std::vector<int32_t>> queries;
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
      s.packedT.push_back(std::move(pt));
      s.packedR.push_back(std::move(pr));
      s.counts.push_back(n);
      s.rotationTimes.push_back(times);
      s.times.push_back(std::move(times));
      s.vecs.push_back(std::move(v));
      s.quats.push_back(std::move(q));
    }
    // Some times fall before the first key or after the last.
    std::mt19937 when(146);
    s.queries.resize(SampleTrackSet::kRounds);
    for (std::vector<int32_t>& round : s.queries)
      for (const std::vector<int32_t>& k : s.times)
        round.push_back(int32_t(when() % uint32_t(k.back() + 2000)) - 1000);
    return s;
  }();
  return set;
}

void OursSample(benchmark::State& st) {
  const SampleTrackSet& s = Tracks();
  size_t pass = 0;
  for (auto _ : st) {
    const std::vector<int32_t>& at = s.queries[pass++ % SampleTrackSet::kRounds];
    float sum = 0;
    for (size_t i = 0; i < s.counts.size(); ++i) {
      const Vec3 t = TrackSampleVec3(s.packedT[i].data(), s.counts[i], at[i]);
      float rows[3][4];
      QuatToMatrix(TrackSampleQuat(s.packedR[i].data(), s.counts[i], at[i]), t, rows);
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
  size_t pass = 0;
  for (auto _ : st) {
    const std::vector<int32_t>& at = s.queries[pass++ % SampleTrackSet::kRounds];
    float sum = 0;
    for (size_t i = 0; i < s.counts.size(); ++i) {
      // Each track is searched on its own, as the two samplers do.
      size_t lo;
      float f;
      RefSegment(s.times[i], at[i], &lo, &f);
      const glm::vec3 t = glm::mix(s.vecs[i][lo], s.vecs[i][lo + 1], f);
      RefSegment(s.rotationTimes[i], at[i], &lo, &f);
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

// ---- Poses ------------------------------------------------------------------------------------

constexpr uint32_t kPoseModels = 200;
constexpr int32_t kSequenceUnits = 100000;  // each sequence lasts a second
constexpr int32_t kFrameUnits = 1666;

// Instance i plays sequence i % 3 from its own phase.
int32_t PoseTime(uint32_t i, uint32_t frame) {
  return int32_t(i % 3) * kSequenceUnits + int32_t((i * 7919 + frame * uint32_t(kFrameUnits)) % kSequenceUnits);
}

// 200 humanoids on a device of their own whose back end does nothing, the
// model file loose in a folder of its own; all undone afterwards.
struct PoseRig {
  BenchNullDevice rig;
  std::string folder;
  std::vector<HModel> models;
  ModelDrawList list{256};
  uint32_t frame = 0;

  PoseRig() {
    char pattern[] = "/tmp/xq-mdlpose-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    folder = pattern;
    const ContentBytes bytes = ContentModelDisk(ContentModelHumanoid()).Bytes();
    std::ofstream(folder + "/humanoid.mdl", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    wchar path[OS_MAX_PATH];
    if (!OsPathFromPosix((folder + "/humanoid.mdl").c_str(), path, OS_MAX_PATH)) abort();
    for (uint32_t i = 0; i < kPoseModels; ++i) {
      const float at[3] = {float(i % 20) * 100, float(i / 20) * 100, 0};
      HModel h = ModelCreateFromFile(path, at, 0, nullptr);
      ModelInstance* m = ModelFromHandle(h);
      if (!ModelIsLoaded(h) || m->animation->boneCount != CONTENT_HUMANOID_BONES) abort();
      m->primary.sequence = &m->animation->sequences[i % 3];
      models.push_back(h);
    }
    list.Reserve(2 * kPoseModels);
    ModelViewChanged(1000, -500, -300, 0, 1, 0.3f);
  }
  ~PoseRig() {
    for (HModel h : models) HandleClose(h);
    ModelDefReleaseAll();
    std::filesystem::remove_all(folder);
  }
  // One frame: the play states move on and mark the models changed (as the
  // sequences would), and every model is updated into the draw list.
  void Frame() {
    list.SetCount(0);
    ModelAdvanceTime(float(kFrameUnits) / float(kSequenceUnits));
    for (uint32_t i = 0; i < kPoseModels; ++i) {
      ModelInstance* m = ModelFromHandle(models[i]);
      m->primary.time = PoseTime(i, frame);
      m->state |= MODEL_STATE_DIRTY;
      ModelUpdateForDraw(models[i], &list, float(kFrameUnits) / float(kSequenceUnits), 0);
    }
    ++frame;
  }
};

void OursPose(benchmark::State& st) {
  PoseRig rig;
  for (int i = 0; i < 3; ++i) rig.Frame();
  for (auto _ : st) rig.Frame();
  AllocCounter counter;
  rig.Frame();
  const MemTestCounts counts = counter.Stop();
  st.counters["allocs"] = double(counts.allocs + counts.reallocs);
  st.counters["drawn"] = double(rig.list.Count());
  st.SetItemsProcessed(int64_t(st.iterations()) * kPoseModels);
}

// The same keys as vectors, per bone.
struct PlainBone {
  int parent;
  glm::vec3 pivot;
  std::vector<int32_t> translationTimes, rotationTimes;
  std::vector<glm::vec3> translations;
  std::vector<glm::quat> rotations;
};

void PoseRefSegment(const std::vector<int32_t>& k, int32_t time, size_t* lo, float* f) {
  if (time <= k.front()) {
    *lo = 0, *f = 0;
  } else if (time >= k.back()) {
    *lo = k.size() - 2, *f = 1;
  } else {
    *lo = size_t(std::upper_bound(k.begin(), k.end(), time) - k.begin()) - 1;
    *f = float(time - k[*lo]) / float(k[*lo + 1] - k[*lo]);
  }
}

void RefPose(benchmark::State& st) {
  const ContentModel content = ContentModelHumanoid();
  std::vector<PlainBone> bones;
  std::vector<int> open;  // the chain of the previous bone
  for (const ContentModelBone& b : content.bones) {
    PlainBone p;
    for (uint32_t pop = b.flags & 0xFF; pop > 0; --pop) open.pop_back();
    p.parent = open.empty() ? -1 : open.back();
    open.push_back(int(bones.size()));
    p.pivot = {b.pivot[0], b.pivot[1], b.pivot[2]};
    for (const auto& k : b.translations) {
      p.translationTimes.push_back(int32_t(k.time));
      p.translations.push_back({k.value[0], k.value[1], k.value[2]});
    }
    for (const auto& k : b.rotations) {
      p.rotationTimes.push_back(int32_t(k.time));
      p.rotations.push_back(glm::quat(k.value[3], k.value[0], k.value[1], k.value[2]));
    }
    bones.push_back(std::move(p));
  }
  std::vector<float> out(size_t(kPoseModels) * bones.size() * 12);
  std::vector<glm::mat4> chain(bones.size());
  uint32_t frame = 0;
  for (auto _ : st) {
    for (uint32_t i = 0; i < kPoseModels; ++i) {
      const int32_t time = PoseTime(i, frame);
      const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(float(i % 20) * 100, float(i / 20) * 100, 0));
      for (size_t j = 0; j < bones.size(); ++j) {
        const PlainBone& b = bones[j];
        size_t lo;
        float f;
        glm::vec3 p = b.pivot;
        if (!b.translations.empty()) {
          PoseRefSegment(b.translationTimes, time, &lo, &f);
          p += glm::mix(b.translations[lo], b.translations[lo + 1], f);
        }
        PoseRefSegment(b.rotationTimes, time, &lo, &f);
        const glm::quat a = b.rotations[lo];
        glm::quat c = b.rotations[lo + 1];
        if (glm::dot(a, c) < 0) c = -c;
        glm::mat4 local = glm::mat4_cast(glm::normalize(a * (1 - f) + c * f));
        local[3] = glm::vec4(p, 1.0f);
        local = glm::translate(local, -b.pivot);
        chain[j] = (b.parent < 0 ? world : chain[size_t(b.parent)]) * local;
        float* rows = &out[(size_t(i) * bones.size() + j) * 12];
        for (int r = 0; r < 3; ++r)
          for (int c4 = 0; c4 < 4; ++c4) rows[r * 4 + c4] = chain[j][c4][r];
      }
    }
    ++frame;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kPoseModels);
}

}  // namespace

XQ_BENCH_PAIR("mdl/sample", 0.7, OursSample, RefSample, 3);
XQ_BENCH_PAIR("mdl/pose/plain", 0.3, OursPose, RefPose);
