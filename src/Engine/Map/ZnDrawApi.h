#pragma once
// Groundcover on screen. Level-0 instances are drawn per 4 x 4 block of
// level-0 cells as one combined model (a cluster) over one texture atlas of
// every level-0 model; larger instances are drawn as their own models. Four
// draw lists (instances and clusters, for the main and the reflection pass)
// are rebuilt from the map's visibility grids only when the camera or the
// windows change; a frame walks them, animates each instance once, fades by
// distance and fades out the larger groundcover that stands between the
// camera and its target. Game thread only, which is the drawing thread.
//
// Misuse is a fatal assertion: a null zone set or list, drawing with stale
// lists (ZnUpdate runs after every camera change), a texture index beyond the
// texture count, an alpha outside [0, 1], a level-0 instance in an instance fade.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Map/ZnMapApi.h"

#include <cstdint>

constexpr uint32_t ZN_ATLAS_CLASS_MAX = 16;  // 2048 x 2048
constexpr uint32_t ZN_CLUSTER_LAYER = 8;
// Cluster flags.
constexpr uint8_t ZN_CLUSTER_VARIANT = 0x1;
constexpr uint8_t ZN_CLUSTER_LIT = 0x2;
constexpr uint32_t ZN_MAP_FLAG_BRIGHT = 0x20;  // the map's second set of cluster descriptions

// ---- Atlas ----------------------------------------------------------------------------

// Size class k: 8 x 2^((k + 1) / 2) wide, 8 x 2^(k / 2) high.
void ZnAtlasClassSize(uint32_t k, uint32_t* width, uint32_t* height);
// Kept when 8 <= h <= w <= 512, w <= 2 h and both are powers of two; else 8 x 8.
void ZnAtlasSizeClamp(uint32_t* width, uint32_t* height);
// Places n textures of the given (w, h) sizes (clamped first) into one atlas:
// (x, y) pairs into `places`, its size into `atlas`. False, with a log line,
// every texture at (0, 0) and the atlas 2048 x 2048, when they need more.
bool ZnAtlasPack(uint32_t n, const uint32_t* sizes, uint32_t* places, uint32_t atlas[2]);
// A blank DXT3 texture of the atlas size with every texture copied to its
// place, each cut to its (clamped) size so that nothing spills out of its slot.
HandleRec* ZnAtlasCreate(uint32_t n, HandleRec* const* textures, const uint32_t* sizes, const uint32_t* places,
                         const uint32_t atlas[2]);
// An opaque white DXT3 texture (every level) and a quad of 4 vertices and 6
// indices, for models without cluster geometry.
HandleRec* ZnBlankDxt3(uint32_t width, uint32_t height);
HandleRec* ZnPlaceholderQuad();
// The geometry table and the atlas of the level-0 models of the zoned
// definitions; nothing without such models. Always true.
bool ZnClusterAtlasBuild(ZnZoneSet* set);

// ---- Clusters ---------------------------------------------------------------------------

// The process-wide instance list of a block being built.
const Array<ZnInstance*>& ZnClusterScratch();
// Centre, mean height and light-tile origin of a block (first column, first
// row, end column, end row) of `count` instances whose heights sum to `sum`.
void ZnClusterPlace(const ZnMap* map, const int32_t block[4], float sum, uint32_t count, ZnCluster* cluster);
// The block's combined model; none when it holds no drawable instance.
void ZnClusterBuild(ZnMap* map, const int32_t block[4], ZnCluster* cluster);
// The material of a cluster by what the device offers; sets the cluster's
// flags. A new reference.
HandleRec* ZnClusterMaterial(ZnMap* map, HandleRec* atlas, HandleRec* light, ZnCluster* cluster, bool variant);
// Every block of a level-0 cell rectangle, after its cells were populated or
// released.
void ZnClustersBuildRect(ZnZoneSet* set, const int32_t rect[4]);
void ZnClustersReleaseRect(ZnZoneSet* set, const int32_t rect[4]);
// The cluster's alpha by its distance from the camera; a changed alpha goes
// to the model's part colour.
void ZnClusterFade(const ZnMap* map, ZnCluster* cluster);
// Texture transform 0 of a lit cluster: world (x, y) onto its terrain
// chunk's light texture.
void ZnClusterLightTransform(const ZnCluster* cluster);
// Advances the wind phase and sends "znAfs" = (16, 0.2, 0, phase).
void ZnWindUpdate(ZnMap* map, float seconds, float rate);
// The map's drawing resources: cluster models, geometry, atlas, the scratch
// list's storage; the lists become stale.
void ZnMapReleaseDrawing(ZnZoneSet* set);

// ---- Drawing ---------------------------------------------------------------------------

// Pass 0 main or 1 reflection; `rate` the wind's radians a second; the
// models to draw are appended to `out`.
void ZnDraw(ZnZoneSet* set, uint32_t pass, float seconds, float rate, uint32_t stamp, Array<HandleRec*>* out);
// 0 when a cinematic begins (no occlusion fades), 1 when it ends.
void ZnSetCinematic(ZnZoneSet* set, uint32_t value);
// The four lists from the visibility grids around the camera.
void ZnMapGatherVisible(ZnZoneSet* set);
void ZnMapDraw(ZnZoneSet* set, uint32_t pass, float seconds, float rate, uint32_t stamp, Array<HandleRec*>* out);
// The distance fade of a level 1-4 instance.
float ZnInstanceDistanceAlpha(const ZnMap* map, const ZnInstance* instance);
void ZnInstanceInitAlpha(const ZnMap* map, ZnInstance* instance);
void ZnHookInitAlpha(ZnZoneSet* set, ZnInstance* instance);
// After the instance's model appended `count` draw items.
void ZnInstanceUpdateAlpha(ZnMap* map, ZnInstance* instance, float seconds, HandleRec* const* items, uint32_t count);
