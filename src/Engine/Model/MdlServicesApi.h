#pragma once
// Services of the model module for other subsystems: the geosets of
// groundcover plant kinds, model files read ahead of their first use, and
// the interface pictures of model files. Game context only.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlApi.h"

#include <cstdint>

// Per file i of `names` (n files): geosets[i] a new handle of the file's only
// full-detail geoset (0 when the file does not load, left as the caller set
// it when the file is not a cluster model), textureIndex[i] the position of
// its texture in `textures` (0 when not loaded or not valid), flags[i] (valid
// files only) bit 1 for texture coordinates, bit 0 for geometry flag 0x20.
// textures[0..n-1] get the distinct textures (new handles, the caller closes
// them) then null; *textureCount their number. Every pointer and n non-zero.
void ModelCreateCluster(uint32_t n, const wchar* const* names, HGrGeoset* geosets, uint32_t* textureCount,
                        uint32_t* textureIndex, HGrTexture* textures, uint32_t* flags);
constexpr uint32_t MODEL_CLUSTER_TEXTURED = 0x2;
constexpr uint32_t MODEL_CLUSTER_GEOMETRY_FLAG = 0x1;

// Starts reading the model file ahead of its first use: 1 when there is
// nothing to wait for (a disk path, definitions already cached, no expanded
// stream in the archive, or the read-ahead model exists), 0 while its stream
// is still being read.
int ModelPreloadFile(const wchar* name);
// The upkeep of every model clock step (ModelPreloadUpkeep) finishes the
// entries whose stream became readable and keeps at most MODEL_PRELOAD_KEEP
// entries that are not pending.
constexpr uint32_t MODEL_PRELOAD_KEEP = 32;
// Entries held (pending or not); for tests and diagnostics.
uint32_t ModelPreloadCount();

// The interface pictures of a model file: from the archive's picture streams
// of an archive id (unpacked from the delivered file when missing), or
// decoded from the picture chunk of a disk file (first picture only; an
// undecodable picture gives a white placeholder). Outputs may be null; each
// given one is set to null first and stays null when nothing is found.
void MdlImpLoadImage(const wchar* name, HGrTexture* first, uint32_t firstFlags, HGrTexture* second,
                     uint32_t secondFlags);
