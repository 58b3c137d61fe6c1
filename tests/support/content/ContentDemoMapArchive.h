#pragma once
// The demo map on the in-memory archive layer, for tests, benchmarks and
// tools/content (each links XqTestFakes besides XqContent): its files put
// in as a client holds them once downloaded and expanded, and the map's
// stored path checksum taken from a first expansion, so that the map loads
// with its path data up to date. Needs a default archive open on `archive`.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Services/MsProgressApi.h"
#include "support/content/ContentDemoMap.h"
#include "support/content/ContentPath.h"
#include "support/fakes/MemArchive.h"

#include <cstdint>
#include <vector>

// Puts every file the map names into the archive: delivered and expanded streams.
inline void ContentDemoMapInstall(MemArchive* archive, const ContentDemoMap& demo) {
  for (const ContentDemoFile& f : demo.files) archive->Add(f.id, f.stream, f.bytes);
  for (const ContentDemoFile& f : demo.expanded) archive->Add(f.id, f.stream, f.bytes);
}

// The payload of chunk `id` of a chunked file; empty when it has none.
inline std::vector<uint8_t> ContentDemoChunk(const uint8_t* file, size_t size, uint32_t id) {
  ByteReader r(file, size);
  if (!r.Take(RIFF_HEADER_SIZE)) return {};
  uint32_t chunk = 0, length = 0;
  while (r.U32(&chunk) && r.U32(&length)) {
    const uint8_t* p = r.Take(length);
    if (!p) break;
    if (chunk == id) return std::vector<uint8_t>(p, p + length);
  }
  return {};
}

// The checksum an expansion of the map builds over its path data; false
// when the map does not expand.
inline bool ContentDemoMapBuiltChecksum(const ContentDemoMap& demo, uint32_t* checksum) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(demo.fileId, name);
  MsProgress progress;
  Array<uint8_t> out;
  if (!MapDataBloat(name, uint32_t(demo.packed.size()), demo.packed.data(), MAP_KIND_CLIENT, MapDataForm::Bloated,
                    &progress, &out))
    return false;
  const std::vector<uint8_t> path =
      ContentDemoChunk(out.Data(), out.Count(), MapChunkId(MAP_CHUNK_PATH, MapDataForm::Bloated));
  *checksum = ContentPathBuiltChecksum(path.data(), path.size());
  return !path.empty();
}

// The demo map with its files installed and its path checksum stored; the
// packed bytes are empty when the first expansion failed.
inline ContentDemoMap ContentDemoMapStamped(MemArchive* archive, uint32_t seed, uint32_t blocks,
                                            uint32_t fileId = CONTENT_DEMO_MAP_ID) {
  ContentDemoMap demo = ContentDemoMapBuild(seed, blocks, 0, fileId);
  ContentDemoMapInstall(archive, demo);
  uint32_t checksum = 0;
  if (!ContentDemoMapBuiltChecksum(demo, &checksum)) {
    demo.packed.clear();
    return demo;
  }
  return ContentDemoMapBuild(seed, blocks, checksum, fileId);
}
