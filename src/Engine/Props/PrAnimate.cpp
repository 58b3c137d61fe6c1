// The props' frame passes: the update that lists the props to draw, the
// main and reflection draw passes, and the fading of props that stand
// between the camera and the point it follows.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Props/PrInternal.h"

#include <cmath>

namespace {

// Neighbouring props animate at slightly different speeds.
constexpr float kSpeedFactors[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr float kFadedOpacity = 0.2f;
constexpr float kFadeDelay = 1.5f;
constexpr float kReturnDelay = 0.5f;
constexpr float kFadeOutRate = 2.0f;
constexpr float kFadeInRate = 4.0f;
constexpr float kLowTop = 36.0f;  // props no taller than this never fade

// Whether the prop hides the followed point: a circle test first, then the
// drawables this pass produced.
bool Occludes(const PrPropSet* set, const IProps::Prop* prop) {
  const PrModelFile* file = prop->file;
  if (g_prCinematic || (file->flags & PR_FILE_NO_FADE) || file->top <= kLowTop) return false;
  const Vec3& u = set->unit;
  const float lengthSq = u.x * u.x + u.y * u.y + u.z * u.z;
  if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
    const Vec3& c = set->camera;
    LogMsg(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(u.x), double(u.y), double(u.z), double(c.x),
           double(c.y), double(c.z), double(set->distance));
    // Without a direction (the camera on the followed point) nothing can
    // stand between them.
    LogMsg(2, "Props::UpdateOpacity: the view direction is not of unit length; no prop hides the point");
    return false;
  }
  const Circle2 circle{prop->position.x, prop->position.y, file->radius};
  float t1 = 0, t2 = 0;
  if (!Circle2IntersectRay(circle, Vec2{set->camera.x, set->camera.y}, Vec2{set->toFollowed.x, set->toFollowed.y}, &t1,
                           &t2))
    return false;
  for (uint32_t i = 0; i < prop->drawableCount; ++i) {
    float distance = set->distance;
    if (GrModelIntersectRay(set->drawables[prop->firstDrawable + i], set->camera, set->unit, 0, &distance, 0))
      return true;
  }
  return false;
}

void UpdateOpacity(const PrPropSet* set, IProps::Prop* prop, float seconds) {
  const float before = prop->opacity;
  if (Occludes(set, prop)) {
    if (prop->fadeDelay != 0) {
      prop->fadeDelay = std::max(prop->fadeDelay - seconds, 0.0f);
    } else {
      prop->opacity = std::max(prop->opacity - kFadeOutRate * seconds, kFadedOpacity);
    }
  } else if (prop->fadeDelay < kReturnDelay) {
    prop->fadeDelay = std::min(prop->fadeDelay + seconds, kReturnDelay);
  } else {
    prop->opacity += kFadeInRate * seconds;
    if (prop->opacity >= 1.0f) {
      prop->opacity = 1.0f;
      prop->fadeDelay = kFadeDelay;
    }
  }
  if (prop->opacity != before) ModelSetAlpha(prop->model, uint32_t(std::lround(prop->opacity * 255.0f)));
}

// Hands a changed post-processing effect texture to the flagged props.
void RefreshEffect(PrPropSet* set) {
  HGrTexture effect = PostProcGetEffect(PR_EFFECT_SLOT);
  if (effect == set->effect) return;
  set->effect = effect;
  for (IProps::Prop* prop : set->props)
    if ((prop->flags & PR_FLAG_EFFECT) && prop->model) ModelSetSlotTexture(prop->model, 5, effect);
}

void MainPass(PrPropSet* set, float seconds, uint32_t key, Array<HGrModel>* drawList, Array<HGrModel>* effectList) {
  ++set->mainStamp;
  set->drawables.SetCount(0);
  uint32_t speed = key % 7;
  for (uint32_t i = 0; i < set->visible.Count(); ++i) {
    IProps::Prop* prop = PrListed(set->visible, i);
    const bool built = !prop->model;
    if (built) PrBuildModel(set, prop);
    prop->firstDrawable = set->drawables.Count();
    const float step = prop->animationKey == key ? 0.0f : seconds * kSpeedFactors[speed];
    speed = speed == 6 ? 0 : speed + 1;
    ModelUpdateForDraw(prop->model, &set->drawables, step, 0);
    prop->drawableCount = set->drawables.Count() - prop->firstDrawable;
    // The opacity's ray test then costs no heap call when it first meets them.
    if (built)
      for (uint32_t d = 0; d < prop->drawableCount; ++d) GrModelReserveRayTest(set->drawables[prop->firstDrawable + d]);
    prop->animationKey = key;
    prop->drawnStamp = set->mainStamp;
    UpdateOpacity(set, prop, seconds);
    const HGrModel* slice = set->drawables.Data() + prop->firstDrawable;
    drawList->Append(slice, prop->drawableCount);
    if (effectList && (prop->flags & PR_FLAG_EFFECT)) effectList->Append(slice, prop->drawableCount);
  }
}

void ReflectionPass(PrPropSet* set, float seconds, uint32_t key, Array<HGrModel>* drawList) {
  for (uint32_t i = 0; i < set->reflection.Count(); ++i) {
    IProps::Prop* prop = PrListed(set->reflection, i);
    if (!prop->model) PrBuildModel(set, prop);
    ModelUpdateForDraw(prop->model, drawList, prop->animationKey == key ? 0.0f : seconds, MODEL_DRAW_NO_LOD);
    prop->animationKey = key;
  }
}

}  // namespace

void PrUpdateWithBits(PrPropSet* set, const Vec3& camera, const Vec3& followed, float range,
                      const uint32_t* mainBits, const uint32_t* reflectionBits) {
  EDASSERTMSG(set, "PrUpdate: no set");
  set->camera = camera;
  set->toFollowed = {followed.x - camera.x, followed.y - camera.y, followed.z - camera.z};
  const Vec3& v = set->toFollowed;
  set->distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  set->unit = {v.x / set->distance, v.y / set->distance, v.z / set->distance};

  const float radius = std::min(range, set->drawDistance);
  const float cells = std::ceil(radius / (float(PR_PARTITION_FACTOR) * 96.0f));
  // A radius that is no number or negative lists no cells; a huge one is
  // clipped to the grid by the walk.
  set->drawRadiusCells = cells >= 0 ? uint32_t(std::min(cells, float(PARTITION_MAX_CELLS))) : 0;
  set->partition.visRadius = set->drawRadiusCells;
  set->partition.visLevel = set->visLevel;

  set->visible.SetCount(0);
  set->reflection.SetCount(0);
  PartitionMarkVisibleCells(&set->partition, camera.x, camera.y, mainBits, reflectionBits);
  PartitionStampVisible(&set->partition, set->partition.visible, &set->visible, &set->reflection);
  for (IProps::Prop* prop : set->alwaysDrawn) {
    set->visible.Add(prop);
    set->reflection.Add(prop);
  }
}

void PrUpdate(PrPropSet* set, const Vec3& camera, const Vec3& followed, float range) {
  PrUpdateWithBits(set, camera, followed, range, MapGetVisibleList(0, PR_VIS_LEVEL, nullptr),
                   MapGetVisibleList(1, PR_VIS_LEVEL, nullptr));
}

void PrDraw(PrPropSet* set, uint32_t reflection, float seconds, uint32_t updateKey, Array<HGrModel>* drawList,
            Array<HGrModel>* effectList) {
  EDASSERTMSG(set && drawList, "PrDraw: no set or draw list");
  RefreshEffect(set);
  if (reflection) {
    ReflectionPass(set, seconds, updateKey, drawList);
  } else {
    MainPass(set, seconds, updateKey, drawList, effectList);
  }
}
