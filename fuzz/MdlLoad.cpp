// Loading a model file from the input: no crash, no assertion, no access
// outside the input, and definitions whose memory stays within a constant
// times the file's size (every array is sized from counts checked against
// their chunk).
//
// The input is a model file; one that is not a container gets one around
// it: u8 container type, then the bytes after the header. It is archive
// file 1 of the one-file archive: a delivered file (no chunk 4000 or 4001)
// as stream 0, so the load expands it into streams 2 and 11 first, an
// expanded one as stream 2 beside an empty stream 0. Both definitions are
// loaded, an instance is built from them over the stub back end, given
// every kind of material set and a slot texture, plays each sequence id of
// the file with each combination of the play flags, takes layers and a timed
// sequence, is drawn for 20 frames whose steps come from the input, shows
// debug displays 5 to 10, and is destroyed, which releases the definitions;
// every handle it made is closed. The input, written as a loose disk file,
// gives its interface picture. Seeds: the builder's samples (delivered and
// expanded) and one expanded fixture per load code.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/OneFileArchive.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

size_t Owned(const void* block) { return block ? MemSize(block) : 0; }

// Plays the file's sequences every way there is and draws the result.
void Play(HModel model, const uint8_t* data, size_t size) {
  Array<uint32_t> ids;
  ModelGetSequenceIds(model, &ids);
  const uint32_t n = ids.Count() < 16 ? ids.Count() : 16;
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t flags = 0; flags < 32; ++flags) ModelPlaySequence(model, ids[k], flags);
    ModelPlaySequenceEx(model, ids[k], 0.5f, k & 0x1F);
    ModelSetSequencePosition(model, ids[k], 0.25f * float(k));
  }
  if (n) {
    ModelSetSequenceTiming(model, n - 1, 0.1f, 1.0f, 0.25f, 0.5f, 0.75f);
    ModelPlaySequence(model, ids[0], 0);
  }
  ModelDrawList list;
  for (uint32_t frame = 0; frame < 20; ++frame) {
    // Steps of -64 to 191 ms, the backward ones included.
    const float seconds = (float(data[(frame * 7919u) % size]) - 64.0f) * 0.001f;
    list.SetCount(0);
    ModelUpdateForDraw(model, &list, seconds, frame & 0x7);
  }
  if (n) ModelStopSequence(model, ids[0]);
  ModelStopEmitters(model, true);
}

// The heap blocks the definitions hold.
size_t Footprint(const ModelGeometryDef* g, const ModelAnimationDef* a) {
  size_t total = Owned(g->ownedData) + Owned(a->ownedData);
  for (const void* p : {(const void*)g->lights, (const void*)g->lightTracks, (const void*)g->emitters,
                        (const void*)g->shapeBlock, (const void*)g->shapeOwners, (const void*)g->shapeLocalIndices,
                        (const void*)g->cloth, (const void*)g->lightning, (const void*)g->lightningEndpoints,
                        (const void*)g->lightningPoints, (const void*)g->streaks, (const void*)g->segments,
                        (const void*)g->geosetRecords, (const void*)g->collisionGeosets,
                        (const void*)g->collisionMeshes, (const void*)g->visibilityObjects,
                        (const void*)g->textureNames.names, (const void*)g->materialNames.names,
                        (const void*)g->stageMaterials, (const void*)g->binaryMaterials})
    total += Owned(p);
  for (const void* p : {(const void*)a->sequences, (const void*)a->soundBlock, (const void*)a->names.names,
                        (const void*)a->events, (const void*)a->pairedKeys, (const void*)a->pairs,
                        (const void*)a->eventModelNames.names, (const void*)a->boneSets, (const void*)a->bones,
                        (const void*)a->visibilityTracks, (const void*)a->texTransforms,
                        (const void*)a->wordTracks.tracks, (const void*)a->colourTracks.tracks,
                        (const void*)a->floatTracks.tracks, (const void*)a->fourFloatTracks.tracks,
                        (const void*)a->byteTracks.tracks, (const void*)a->linkPoints,
                        (const void*)a->animationFileNames.names, (const void*)a->animationFiles})
    total += Owned(p);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> file = fuzzsnd::ChunkedFileOf(data, size);
  if (file.empty()) return 0;
  bool expanded = false;
  if (HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, uint32_t(file.size()), file.data())) {
    uint32_t length = 0;
    for (uint32_t chunk : {MDL_CHUNK_GEOMETRY, MDL_CHUNK_ANIMATION}) {
      if (RiffFindChunk(riff, chunk, &length)) {
        RiffReleaseChunk(riff, chunk);
        expanded = true;
      }
    }
    HandleClose(riff);
  }
  fuzzsnd::ResetOneFileStreams();
  if (expanded) {
    fuzzsnd::s_streams[MDL_STREAM_BLOATED_MODEL] = file;
    fuzzsnd::s_file.clear();
  } else {
    fuzzsnd::s_file = file;
  }
  Check(fuzzsnd::OpenOneFileArchive(FILE_OPEN_READ | FILE_OPEN_WRITE));
  // Loading builds renderer geosets, which belong to the interactive context.
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);

  uint32_t chunks = 0, before = 0, after = 0;
  HandleTestGetPool(&chunks, &before);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(1, name);
  ModelGeometryDef* geometry = nullptr;
  ModelAnimationDef* animation = nullptr;
  ModelLoad(name, &geometry, &animation, nullptr);
  Check(geometry && animation && ModelDefExists(MODEL_DEF_GEOMETRY, name));
  // What expansion stored is bounded by its own cap; the definitions by what they read.
  size_t stored = 0;
  for (const auto& [stream, bytes] : fuzzsnd::s_streams) stored += bytes.size();
  Check(Footprint(geometry, animation) <= 16 * (stored + size) + 65536);

  // A back end that accepts every record.
  GrBackEndProc saved =
      GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
  HGrDevice device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
  Check(device != nullptr);
  const float at[3] = {1, 2, 3};
  HModel model = ModelCreateFromFile(name, at, 0, nullptr);
  Check(model != nullptr);
  // Every material builder over what the materials name: a texture or
  // material file named as archive file 1 is the input itself, any other is
  // missing. The mip display tints the images, the part counts and the
  // overlay build their sets, a slot texture comes and goes.
  ModelSetDisplayMode(model, 1);
  ModelSetDisplayMode(model, 2);
  ModelSetDisplayMode(model, 0);
  ModelInstance* instance = ModelFromHandle(model);
  if (instance->state & MODEL_STATE_REAL_GEOMETRY) {
    ModelMaterialSet* overlay = nullptr;
    uint32_t state = 0;
    ModelGetMaterialSet(instance->geometry, MODEL_KEY_OVERLAY, instance->slotTextures, 0, &overlay, &state);
    ModelMaterialSetRelease(instance->geometry, overlay);
  }
  HGrTexture slot = GrBuildSolidTexture(0xFF808080);
  ModelSetSlotTexture(model, uint32_t(size % MODEL_SLOT_TEXTURES), slot);
  ModelSetSlotTexture(model, uint32_t(size % MODEL_SLOT_TEXTURES), nullptr);
  HandleClose(slot);
  Play(model, data, size);
  for (uint32_t kind = 5; kind <= 10; ++kind) ModelSetDebugDisplay(model, kind);
  ModelSetDebugDisplay(model, 0);
  HandleClose(model);
  // The last instance took both definitions with it.
  Check(!ModelDefExists(MODEL_DEF_GEOMETRY, name) && !ModelDefExists(MODEL_DEF_ANIMATION, name));
  // The input as a loose model file: its interface picture, decoded or the placeholder.
  static const std::string posix = "/tmp/xq-fuzz-mdlload-" + std::to_string(getpid()) + ".mdl";
  std::ofstream(posix, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  wchar diskName[OS_MAX_PATH];
  Check(OsPathFromPosix(posix.c_str(), diskName, OS_MAX_PATH));
  HGrTexture first = nullptr, second = nullptr;
  MdlImpLoadImage(diskName, &first, 0, &second, 0);
  std::remove(posix.c_str());
  Check(second == nullptr);
  HandleCloseSafe(first);
  HandleClose(device);
  GrBackEndSetEntry(GR_BACKEND_STUB, saved);
  HandleTestGetPool(&chunks, &after);
  Check(after == before);

  ExeSetContext(previous);
  return 0;
}
