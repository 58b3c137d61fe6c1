// The groundcover model table.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Map/ZnModelApi.h"
#include "Engine/Model/MdlInstApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The draw distance of a bound record's two sizes.
constexpr float kDistancePerSize = 5.2083335f;
constexpr float kDistanceFactor = 1.3032253f;

// Records are added under the same StrHashIW of their name, so the hash picks the candidates and
// the comparison settles collisions.
template <typename T>
T* FindByName(const Hash<T>& hash, const wchar* name) {
  return hash.Find(StrHashIW(name), [&](const T& r) { return StrCmpIW(r.name, name) == 0; });
}

template <typename T>
void FreeAll(Hash<T>* hash) {
  // Takes the first record until none is left, so no position in the table is held across a
  // removal. The link lies inside the record, which is therefore removed before it is deleted.
  while (T* r = hash->First()) {
    hash->Remove(r);
    MemFree(r->name);
    delete r;
  }
}

float FloatOf(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof(f));
  return f;
}

}  // namespace

ZnModels::ZnModels()
    : level0(HASH_LINK_OFFSET(ZnLevel0Model, link)), infos(HASH_LINK_OFFSET(ZnModelInfo, link)) {}

ZnModels::~ZnModels() {
  FreeAll(&level0);
  FreeAll(&infos);
}

// Code 5 gives 8 << 3 = 64 wide and 8 << 2 = 32 high; code 4 gives 32 x 32. Only the low four bits
// count.
void ZnTextureSize(uint32_t code, uint32_t* width, uint32_t* height) {
  code &= 15;
  *width = 8u << ((code + 1) / 2);
  *height = 8u << (code / 2);
}

// Replaces the whole table, so earlier record pointers become invalid. Ids start at 1, and a
// repeated name is skipped without using one: A, B, A, C get 1, 2 and 3, with A keeping its first
// size.
void ZnLevel0ModelsLoad(ZnModels* models, uint32_t n, const wchar* const* names, const uint32_t* widths,
                        const uint32_t* heights) {
  FreeAll(&models->level0);
  uint32_t id = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (FindByName(models->level0, names[i])) continue;
    ZnLevel0Model* r = new ZnLevel0Model{};
    r->name = StrDupW(names[i]);
    r->id = ++id;
    r->width = widths[i];
    r->height = heights[i];
    models->level0.Add(r, StrHashIW(r->name));
  }
}

ZnLevel0Model* ZnLevel0ModelFind(const ZnModels* models, const wchar* name) {
  return FindByName(models->level0, name);
}

void ZnLevel0ModelSizes(const ZnModels* models, uint32_t n, const wchar* const* names, uint32_t* sizes) {
  for (uint32_t i = 0; i < n; ++i) {
    const ZnLevel0Model* r = FindByName(models->level0, names[i]);
    EDASSERTMSG(r, "ZnModel: a level-0 model name missing from the table");
    sizes[2 * i] = r->width;
    sizes[2 * i + 1] = r->height;
  }
}

ZnModelInfo* ZnModelInfoGet(ZnModels* models, const wchar* name) {
  if (ZnModelInfo* r = FindByName(models->infos, name)) return r;
  return ZnModelInfoCreate(models, name);
}

// Does not look for an existing record; ZnModelInfoGet does that first. The record enters the
// table before the file is read, so a model without a file keeps its defaults and is not tried
// again.
ZnModelInfo* ZnModelInfoCreate(ZnModels* models, const wchar* name) {
  ZnModelInfo* info = new ZnModelInfo{};
  info->name = StrDupW(name);
  info->drawDistance = ZN_DRAW_DISTANCE_MIN;
  models->infos.Add(info, StrHashIW(info->name));

  HFile file = ModelLoadCollision(name, nullptr);
  if (!file) return info;
  // The array is shared scratch storage, emptied so that no earlier model's records are read.
  models->bounds.SetCount(0);
  uint32_t fileFlags = 0;
  ModelStreamReadChunks(file, nullptr, &fileFlags, &models->bounds, nullptr);
  HandleClose(file);
  for (const ModelStreamRecord& rec : models->bounds) {
    const float a = FloatOf(rec.words[1]), b = FloatOf(rec.words[2]);
    if (rec.words[0] == 0) {
      // Only fills a radius that is still zero, whereas a kind 1 record overwrites it, so a
      // non-zero value from kind 1 wins in either order.
      if (info->boundingRadius == 0) info->boundingRadius = b;
      // With a = 10 and b = 15 the larger size is 20, giving about 136 before the limits apply.
      const float d = std::max(2 * a, b) * kDistancePerSize * kDistanceFactor;
      // fmax/fmin so that a NaN from the file falls to a bound.
      info->drawDistance = std::fmin(std::fmax(d, ZN_DRAW_DISTANCE_MIN), ZN_DRAW_DISTANCE_MAX);
    } else if (rec.words[0] == 1) {
      // The path build files a circle of this radius: a value that is no
      // size (negative, infinite, not a number) means no collision.
      if (a >= 0 && std::isfinite(a)) {
        info->collisionRadius = a;
      } else {
        LogMsgW(2, u"Zones: model '%s' has a collision radius of %g; taken as none", name, double(a));
        info->collisionRadius = 0;
      }
      info->boundingRadius = b;
    }
  }
  info->occlusionExempt = (fileFlags & ZN_MODEL_FILE_OCCLUSION_EXEMPT) != 0;
  return info;
}
