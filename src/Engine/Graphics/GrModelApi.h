#pragma once
// Models: the unit the game draws. A model is a list of parts, each pairing
// one geometry (a geoset or a dynamic geometry object) with one material,
// with the model's public transforms, texture transforms, bump matrices,
// layer, tag, camera state and light zone. Interactive context only.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"

#include <cstdint>

using HGrModel = HandleRec*;  // access key 'grmd'; close with HandleClose

// Part i gets geometry i and material i; without `visible` every part is
// visible, without `colors` every colour is 0xFFFFFFFF.
HGrModel GrModelCreate(uint32_t count, const HandleRec* const* geometry, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colors);
// One part whose geoset merges the n geosets, each placed by its three rows and
// its texture coordinates by its 2D rows (a, b, tx) and (c, d, ty). Nibble j of
// `texGen` fills texture set j where a geoset lacks it: 1 with the placement's
// translation (t0, t1), 2 with zeros. Null when the merged vertices would not
// fit 16-bit indices (logged).
HGrModel GrModelCreateEx(uint32_t count, const HGrGeoset* geosets, HGrMaterial material, const float* rows0,
                         const float* rows1, const float* rows2, const float* texRows0, const float* texRows1,
                         uint32_t texGen);
// A copy with new references on everything it uses; tag and layer 0.
HGrModel GrModelCreateClone(HGrModel model);

// Public transform n from the top of the object stack; a transform that is not
// finite or moves 1e6 or more becomes the identity (logged at most 8 times).
void GrModelSetTransform(HGrModel model, uint32_t n);
// The same from `t`, for callers that compose their matrices without the stack.
void GrModelSetTransformFrom(HGrModel model, uint32_t n, const GrMatrix& t);
// How many public transforms the model has (the highest its parts use, plus one).
uint32_t GrModelTransformCount(HGrModel model);
// Public transform n onto the current level of the object stack.
void GrModelLoadTransform(HGrModel model, uint32_t n);
void GrModelSetTexTransform(HGrModel model, uint32_t n);  // from the top of stack 3
// The same from `t`, for callers that compose their matrices without the stack.
void GrModelSetTexTransformFrom(HGrModel model, uint32_t n, const GrMatrix& t);
void GrModelSetBumpMatrix(HGrModel model, uint32_t n);    // from the top of stack 4
// Geometry and material changes are refused while the model is queued for render.
void GrModelSetPartGeoset(HGrModel model, uint32_t part, HandleRec* geometry);
void GrModelSetPartGeosets(HGrModel model, uint32_t count, const HandleRec* const* geometry);
void GrModelSetPartMaterial(HGrModel model, uint32_t part, HGrMaterial material);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
void GrModelSetPartColor(HGrModel model, uint32_t part, uint32_t argb);
void GrModelSetColor(HGrModel model, uint32_t argb);
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetPartVisible(HGrModel model, uint32_t part, uint32_t visible);
void GrModelSetVisible(HGrModel model, uint32_t visible);
void GrModelSetPartConstant(HGrModel model, uint32_t part, uint32_t constantId, const float value[4]);
void GrModelSetLayer(HGrModel model, uint32_t layer);  // 0-31
void GrModelSetTag(HGrModel model, uint32_t tag);
// The current camera state.
void GrModelSetCamera(HGrModel model);
void GrModelSetCameraMany(uint32_t count, const HGrModel* models);
// Null zone: none.
void GrModelSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);
void GrModelsUseDefaultLightZone(uint32_t count, const HGrModel* models);
void GrModelsCacheHold(uint32_t count, const HGrModel* models);
// Returns the last model's count before lowering.
uint32_t GrModelsCacheRelease(uint32_t count, const HGrModel* models);
// Gives the ray test room for the model's geosets, so that testing it makes
// no heap call.
void GrModelReserveRayTest(HGrModel model);
// Flags bit 0 skips translucent parts. Non-zero on a hit; *distance is then the nearest.
int GrModelIntersectRay(HGrModel model, const Vec3& origin, const Vec3& direction, float widening, float* distance,
                        uint32_t flags);

// Horizontal reach from (x, y) and the z range of the models' world spheres.
void GrBoundModelsRange(uint32_t count, const HGrModel* models, const float point[2], float* reach,
                        float range[2]);

// Gathers the models' visible parts and records them as draw batches on the
// device (null: the current one). Flags bit 0 keeps the nearest-depth tables,
// bit 1 draws only sort order 16.
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
