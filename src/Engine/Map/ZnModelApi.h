#pragma once
// The groundcover model table: level-0 models (drawn as clusters) with their
// texture sizes, and what the zones know of larger models: radii, draw
// distance and the occlusion-exempt flag, read from the model file's
// collision stream once per distinct name. Names compare without case.
// Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Model/MdlApi.h"

#include <cstdint>

constexpr float ZN_DRAW_DISTANCE_MIN = 3000;
constexpr float ZN_DRAW_DISTANCE_MAX = 16000;
constexpr uint32_t ZN_MODEL_FILE_OCCLUSION_EXEMPT = 0x40;

struct ZnLevel0Model {
  HashLink link;
  wchar* name;
  uint32_t id;  // 1-based, in the order the names came
  uint32_t width, height;
};

struct ZnModelInfo {
  HashLink link;
  wchar* name;
  float collisionRadius;  // 0 when the model has none
  float boundingRadius;
  float drawDistance;
  bool occlusionExempt;
};

struct ZnModels {
  ZnModels();
  ~ZnModels();
  ZnModels(const ZnModels&) = delete;
  ZnModels& operator=(const ZnModels&) = delete;

  Array<ModelStreamRecord> bounds{16};  // scratch of ZnModelInfoCreate
  Hash<ZnLevel0Model> level0;
  Hash<ZnModelInfo> infos;
};

// Width 8 x 2^((k + 1) / 2), height 8 x 2^(k / 2) for a 4-bit code k.
void ZnTextureSize(uint32_t code, uint32_t* width, uint32_t* height);

// Replaces the level-0 table; a repeated name keeps its first size.
void ZnLevel0ModelsLoad(ZnModels* models, uint32_t n, const wchar* const* names, const uint32_t* widths,
                        const uint32_t* heights);
ZnLevel0Model* ZnLevel0ModelFind(const ZnModels* models, const wchar* name);
// Width and height pairs of the names; a name not in the table is a fatal
// assertion (the caller asks only for names it loaded).
void ZnLevel0ModelSizes(const ZnModels* models, uint32_t n, const wchar* const* names, uint32_t* sizes);

ZnModelInfo* ZnModelInfoGet(ZnModels* models, const wchar* name);
ZnModelInfo* ZnModelInfoCreate(ZnModels* models, const wchar* name);
