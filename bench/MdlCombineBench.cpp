// Rebuilding a composite from the builder's six-part set (about 8,000
// vertices, 24 seam keys, a cloth part, an emitter): ours regroups, welds and
// writes the geosets through ModelRebuildFromFiles; the reference is the
// least any combiner must do, the same parts' vertex and index arrays
// concatenated with offset indices into one buffer and one geoset made from
// it. The counter pool_bytes is the combiner's pools' peak per rebuild.
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"

#include "Base/rtl/MemApi.h"
#include "Engine/Model/MdlCombineApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Platform/Os/OsPathApi.h"
#include "support/content/Content.h"
#include "support/content/ContentModelComposite.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRows = 166;  // 12 strips of 4 x 166 vertices
constexpr uint32_t kGroups = 10;

struct CombineScene {
  BenchNullDevice null;
  std::string folder;
  std::vector<std::string> files;
  std::vector<std::u16string> paths;  // the base, then the parts
  std::vector<const wchar*> parts;
  HModel model = nullptr;
  std::vector<ModelGeometryDef*> loaded;

  CombineScene() {
    ModelSetKeepCaches(1);
    char pattern[] = "/tmp/xq-mdlcombine-XXXXXX";
    folder = mkdtemp(pattern) ? pattern : "/tmp";
    const ContentCompositeSet set = ContentModelCompositeSet(kRows);
    std::vector<const ContentModel*> models = {&set.base};
    for (const ContentModel& part : set.parts) models.push_back(&part);
    for (size_t i = 0; i < models.size(); ++i) {
      files.push_back(folder + "/part" + std::to_string(i) + ".mdl");
      const ContentBytes bytes = ContentModelDisk(*models[i]).Bytes();
      if (FILE* f = std::fopen(files.back().c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
      wchar path[OS_MAX_PATH];
      OsPathFromPosix(files.back().c_str(), path, OS_MAX_PATH);
      paths.push_back(path);
    }
    for (size_t i = 1; i < paths.size(); ++i) parts.push_back(paths[i].c_str());
    model = ModelCreateForComposite(paths[0].c_str(), nullptr, MODEL_STATE_NO_AMBIENT_SOUNDS, nullptr);
    for (const wchar* part : parts) {
      ModelGeometryDef* g = nullptr;
      ModelLoad(part, &g, nullptr, nullptr);
      ModelDefAddRef(g);
      loaded.push_back(g);
    }
  }
  ~CombineScene() {
    HandleClose(model);
    for (ModelGeometryDef* g : loaded) ModelDefRelease(g, true);
    ModelSetKeepCaches(0);
    ModelDefReleaseAll();
    for (const std::string& file : files) std::remove(file.c_str());
    rmdir(folder.c_str());
  }
};

void Ours(benchmark::State& state) {
  CombineScene scene;
  size_t peak = 0;
  for (auto _ : state) {
    ModelRebuildFromFiles(scene.model, uint32_t(scene.parts.size()), scene.parts.data(), nullptr);
    peak = MdlCombinePoolsPeakBytes();
  }
  state.counters["pool_bytes"] = double(peak);
}

void Reference(benchmark::State& state) {
  CombineScene scene;
  for (auto _ : state) {
    uint32_t format = 0, vertexSize = 0, vertexCount = 0, indexCount = 0;
    for (const ModelGeometryDef* g : scene.loaded) {
      for (uint32_t k = 0; k < g->geosetCount; ++k) {
        format = MdlGet(g->geosetRecords[k], MdlGeosetHead::vertexFormat);
        vertexCount += MdlGet(g->geosetRecords[k], MdlGeosetHead::vertexCount);
        indexCount += MdlGet(g->geosetRecords[k], MdlGeosetHead::indexCount1);
      }
    }
    vertexSize = GrFvfVertexSize(format);
    auto* vertices = static_cast<uint8_t*>(MEMALLOC(size_t(vertexCount) * vertexSize, 0));
    auto* indices = static_cast<uint16_t*>(MEMALLOC(size_t(indexCount) * 2, 0));
    uint32_t vertexAt = 0, indexAt = 0;
    for (const ModelGeometryDef* g : scene.loaded) {
      for (uint32_t k = 0; k < g->geosetCount; ++k) {
        const uint8_t* rec = g->geosetRecords[k];
        const MdlGeosetParts p = MdlGeosetSplit(rec);
        const uint32_t n = MdlGet(rec, MdlGeosetHead::vertexCount), m = MdlGet(rec, MdlGeosetHead::indexCount1);
        std::memcpy(vertices + size_t(vertexAt) * vertexSize, p.vertices, size_t(n) * vertexSize);
        for (uint32_t i = 0; i < m; ++i) indices[indexAt + i] = uint16_t(vertexAt + ByteGetU16(p.lists[0] + 2 * size_t(i)));
        vertexAt += n;
        indexAt += m;
      }
    }
    // One bone per group word the parts use (their chains have at most ten bones).
    const uint32_t sizes[kGroups] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, slots[kGroups] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    HGrGeoset geoset = GrGeosetCreateEx(vertexCount, format, vertices, indexCount, indices, kGroups, sizes, kGroups,
                                        slots, GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    HandleClose(geoset);
  }
}

XQ_BENCH_PAIR("mdl/combine", 0.1, Ours, Reference);

}  // namespace
