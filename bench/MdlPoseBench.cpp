// Posing played instances: 100 instances of a 24-bone model, each frame
// advanced by 1/60 s and posed, with every instance blending two sequences
// (mdl/pose/blend) or with two layer entries besides (mdl/pose/layers).
// Ours runs the sequence pass and the pose pass onto the renderer models; the
// reference is a plain pass over the same keys held in vectors (std::upper_bound
// on the times, glm's mix and normalize, mat4 products on a parent stack) doing
// the same blends. The counter allocs/frame counts our heap calls once warm.
#include "support/BenchCompare.h"

#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlSeqInternal.h"
#include "Platform/Os/OsPathApi.h"
#include "support/content/Content.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A generated model is played in two ways with matching settings: through the engine's instances,
// which PoseScene loads from a temporary file, and through vectors filled directly from the same
// PoseModel. Ours drives the scene one Frame at a time, while Ref samples, blends and stacks
// matrices itself. Nothing here compares the two poses, so start times, blend weights and layered
// bones are repeated by hand on both sides. A change to one of them must be made in the other too.
constexpr uint32_t kBones = 24, kKeys = 16, kInstances = 100;
// With a step of 1/60 s, the length comes to about two seconds, so a sequence wraps after some 120
// frames.
constexpr int32_t kLength = 200000, kStep = 1666;
constexpr uint32_t kBlendId = 1, kOtherId = 2, kLayerId = 3;

// Per bone a translation and a rotation track over [0, kLength], per sequence
// file the same keys (both sequences play the model's own keys at two times).
ContentModel PoseModel() {
  // Both sides call this function, and the fixed seed gives them the same keys.
  std::mt19937 rng(147);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  ContentModel m = ContentModelArm();
  m.animFlags = 0;
  m.bones.assign(kBones, {});
  ContentModelGeoset g;
  for (uint32_t b = 0; b < kBones; ++b) {
    ContentModelBone& bone = m.bones[b];
    bone.pivot = {0, 0, float(b)};
    for (uint32_t k = 0; k < kKeys; ++k) {
      // Integer division makes the spacing 200000 / 15 = 13333, so the last key is at 199995.
      // Times beyond it, up to the wrap, hold that key.
      const uint32_t t = k * (kLength / (kKeys - 1));
      bone.translations.push_back({t, {u(rng), u(rng), u(rng)}});
      const glm::quat q = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
      bone.rotations.push_back({t, {q.x, q.y, q.z, q.w}});
    }
    // Each bone gets a triangle of its own and a vertex group of its own number, so the geoset
    // refers to every bone.
    const uint16_t first = uint16_t(g.positions.size());
    for (const ContentVec3& p : {ContentVec3{0, 0, float(b)}, ContentVec3{1, 0, float(b)}, ContentVec3{1, 1, float(b)}}) {
      g.positions.push_back(p);
      g.normals.push_back({0, 0, -1});
      if (g.texSets.empty()) g.texSets.resize(1);
      g.texSets[0].push_back({0, 0});
      g.vertexGroups.push_back(b);
    }
    g.levels[0].insert(g.levels[0].end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
  }
  g.groupValues.assign(kBones, 1);
  g.boneIndices.clear();
  for (uint32_t b = 0; b < kBones; ++b) g.boneIndices.push_back(b);
  m.geosets = {g};
  m.sequences = {{0, kBlendId, 0, uint32_t(kLength), 0, 0, 0, 0},
                 {0, kOtherId, 0, uint32_t(kLength), 0, 0, 0, 0},
                 {0, kLayerId, 0, uint32_t(kLength), 0, 0, 0, 0}};
  // The layer's bones are 4 and 12 here; Ref picks them as indices 3 and 11, counting from zero.
  m.deformers = {{0, kLayerId, 0, {4, 12}}};
  return m;
}

// Owns the property context, the stub device, the temporary file and the instances. It replaces
// two process-wide settings, the current context and the stub's entry, and the destructor puts
// both back.
struct PoseScene {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  GrBackEndProc savedEntry = nullptr;
  HGrDevice device = nullptr;
  std::string folder, file;
  std::vector<HModel> models;

  explicit PoseScene(bool layers) {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    // The entry answers every call with success and does no work, so no rendering cost enters the
    // timing.
    savedEntry =
        GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
    device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
    char pattern[] = "/tmp/xq-mdlpose-XXXXXX";
    folder = mkdtemp(pattern) ? pattern : "/tmp";
    file = folder + "/pose.mdl";
    const ContentBytes bytes = ContentModelDisk(PoseModel()).Bytes();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    wchar path[OS_MAX_PATH];
    OsPathFromPosix(file.c_str(), path, OS_MAX_PATH);
    for (uint32_t i = 0; i < kInstances; ++i) {
      const float at[3] = {float(i), 0, 0};
      HModel h = ModelCreateFromFile(path, at, MODEL_STATE_NO_AMBIENT_SOUNDS, nullptr);
      ModelPlaySequence(h, kOtherId, MODEL_PLAY_NO_FADE);
      // Set while the sequence is still the primary one, before the next call starts the fade to
      // the other. Ref starts its secondary times at the same i * 997, which spreads the
      // instances: 0, 997, 1994 and so on.
      ModelFromHandle(h)->primary.time = int32_t(i * 997 % kLength);
      ModelPlaySequence(h, kBlendId, 0);
      // The 0.5 is the weight Ref gives its layered bones.
      if (layers) ModelPlaySequenceEx(h, kLayerId, 0.5f, 0);
      models.push_back(h);
    }
  }
  ~PoseScene() {
    // Instances go first, then the definitions they were made from, then the device. The context
    // is restored before its block is destroyed, so the current one is never a dead block.
    for (HModel h : models) HandleClose(h);
    ModelDefReleaseAll();
    HandleClose(device);
    GrBackEndSetEntry(GR_BACKEND_STUB, savedEntry);
    ExeSetContext(oldBlock);
    PropDestroy(block);
    std::remove(file.c_str());
    rmdir(folder.c_str());
  }

  // One frame: every instance mid-fade, advanced and posed.
  void Frame() {
    for (HModel h : models) {
      ModelInstance* m = ModelFromHandle(h);
      m->secondaryElapsed = 6000;  // keeps the cross-fade running
      ModelLoadWorldTransform(m, false);
      // Advancing returns the blend weight that the pose needs, so it has to come first.
      const float w = ModelAdvanceSequences(m, kStep);
      ModelEvaluatePose(m, w);
    }
  }
};

void Ours(benchmark::State& state, bool layers) {
  PoseScene scene(layers);
  // Without this check a failed load or a missing layer would be timed as a very fast pose.
  if (!ModelIsLoaded(scene.models[0]) || (layers && !ModelFromHandle(scene.models[0])->layerCount)) {
    state.SkipWithError("the pose model did not load");
    return;
  }
  // The first frame lets buffers reach their size, and the second is counted. The timed loop runs
  // after counting has stopped.
  scene.Frame();
  MemTestCountStart(false);
  scene.Frame();
  const MemTestCounts counts = MemTestCountStop();
  for (auto _ : state) scene.Frame();
  state.counters["allocs/frame"] = double(counts.allocs + counts.reallocs);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

// ---- The plain pass -------------------------------------------------------------------------

struct PlainBone {
  glm::vec3 pivot;
  uint32_t pop;
  std::vector<int32_t> times;
  std::vector<glm::vec3> translations;
  std::vector<glm::quat> rotations;
};

struct PlainInstance {
  int32_t primary, secondary, layer;
  float weight;
};

// Finds the key pair around t and the fraction between them. Outside the range it picks an end
// pair with fraction 0 or 1, so lo + 1 is valid as long as there are two keys. With keys every
// 13333, time 20000 gives lo = 1 and f = 6667 / 13333, about 0.5.
void Segment(const std::vector<int32_t>& k, int32_t t, size_t* lo, float* f) {
  if (t <= k.front()) {
    *lo = 0, *f = 0;
  } else if (t >= k.back()) {
    *lo = k.size() - 2, *f = 1;
  } else {
    *lo = size_t(std::upper_bound(k.begin(), k.end(), t) - k.begin()) - 1;
    *f = float(t - k[*lo]) / float(k[*lo + 1] - k[*lo]);
  }
}

void Sample(const PlainBone& b, int32_t t, glm::vec3* p, glm::quat* q) {
  size_t lo;
  float f;
  Segment(b.times, t, &lo, &f);
  *p = glm::mix(b.translations[lo], b.translations[lo + 1], f);
  glm::quat c = b.rotations[lo + 1];
  // Opposite signs mean the same rotation, but mixing across them would turn the long way round or
  // pass near zero.
  if (glm::dot(b.rotations[lo], c) < 0) c = -c;
  *q = glm::normalize(b.rotations[lo] * (1 - f) + c * f);
}

glm::quat Nlerp(const glm::quat& a, glm::quat b, float w) {
  if (glm::dot(a, b) < 0) b = -b;
  return glm::normalize(a * (1 - w) + b * w);
}

void Ref(benchmark::State& state, bool layers) {
  const ContentModel model = PoseModel();
  std::vector<PlainBone> bones;
  for (const ContentModelBone& b : model.bones) {
    PlainBone p{{b.pivot[0], b.pivot[1], b.pivot[2]}, b.flags & 0xFF, {}, {}, {}};
    for (const auto& k : b.translations) {
      p.times.push_back(int32_t(k.time));
      p.translations.push_back({k.value[0], k.value[1], k.value[2]});
    }
    // The model stores x, y, z, w, while this constructor takes w first.
    for (const auto& k : b.rotations) p.rotations.push_back(glm::quat(k.value[3], k.value[0], k.value[1], k.value[2]));
    bones.push_back(std::move(p));
  }
  std::vector<PlainInstance> instances;
  for (uint32_t i = 0; i < kInstances; ++i) instances.push_back({0, int32_t(i * 997 % kLength), 0, 0.7f});
  std::vector<glm::mat4> stack, out(kInstances * kBones);
  stack.reserve(kBones + 1);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kInstances; ++i) {
      PlainInstance& inst = instances[i];
      // Wraps and keeps the remainder: 199000 + 1666 becomes 666.
      inst.primary = (inst.primary + kStep) % kLength;
      inst.secondary = (inst.secondary + kStep) % kLength;
      inst.layer = (inst.layer + kStep) % kLength;
      // The bottom entry places the instance at x = i, as PoseScene does, and the pop loop below
      // never removes it.
      stack.assign(1, glm::translate(glm::mat4(1), glm::vec3(float(i), 0, 0)));
      for (uint32_t j = 0; j < kBones; ++j) {
        const PlainBone& b = bones[j];
        for (uint32_t p = 0; p < b.pop && stack.size() > 1; ++p) stack.pop_back();
        glm::vec3 ta, tb;
        glm::quat qa, qb;
        Sample(b, inst.primary, &ta, &qa);
        const bool layered = layers && (j == 3 || j == 11);
        // A layered bone mixes the primary with the layer's time instead of the secondary's.
        Sample(b, layered ? inst.layer : inst.secondary, &tb, &qb);
        const float w = layered ? 0.5f : inst.weight;
        const glm::vec3 t = b.pivot + (1 - w) * ta + w * tb;
        glm::mat4 local = glm::mat4_cast(Nlerp(qa, qb, w));
        local[3] = glm::vec4(t, 1);
        // Together with the column set above, this rotates about the pivot: the pivot moves to the
        // origin, is turned, then goes back with the blended translation added.
        local = glm::translate(local, -b.pivot);
        stack.push_back(stack.back() * local);
        out[i * kBones + j] = stack.back();
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

}  // namespace

// The closures fix the layers flag, so one pair of functions serves both benchmarks.
XQ_BENCH_PAIR("mdl/pose/blend", 0.3, [](benchmark::State& s) { Ours(s, false); }, [](benchmark::State& s) { Ref(s, false); });
XQ_BENCH_PAIR("mdl/pose/layers", 0.3, [](benchmark::State& s) { Ours(s, true); }, [](benchmark::State& s) { Ref(s, true); });
