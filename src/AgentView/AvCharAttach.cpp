// Models linked to a character's bones: auras, bang markers, props, weapon
// forms. Each kind has its bone; removal lets living particles play out
// first (a kind-21 trigger ends the fading record).
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/AvCharActInternal.h"

#include <algorithm>

using IAgentView::LinkObject;

namespace {

// Used whenever a wanted link key is 0 or the character's animation set does not list it, so a
// model still gets a bone to hang on.
constexpr uint32_t kAvAttFallbackKey = 0x00008EBF;
constexpr uint32_t kAvAttOwnKey = 0;  // the attached model's own link key
constexpr uint32_t kAvAttLayer = 2;
constexpr uint32_t kAvAttLinkMode = 2;
constexpr float kAvAttAuraRadius = 14.0f;

struct AvAttKeys {
  uint32_t first, second;  // second 0: one model
};
// Indexed by attach kind. A second key makes AvCharAttach create two models from one file, one per
// bone, as for kinds 4, 5 and 7. An entry of kAvAttOwnKey leaves the bone to the model's own link
// key.
constexpr AvAttKeys kAvAttKeys[AV_ATTACH_KINDS] = {
    {0x5F19EA9B, 0}, {kAvAttOwnKey, 0}, {0x00009A20, 0},         {0x00008EBF, 0},
    {0x0932B878, 0x5F19EA9B}, {0x0932B878, 0x5F19EA9B}, {kAvAttOwnKey, 0}, {0x0932B878, 0x5F19EA9B},
    {0x0932B878, 0}, {0x5F19EA9B, 0}, {0x002AE38F, 0},          {kAvAttOwnKey, 0},
};

TBlockPool<LinkObject>& AvAttPool() {
  static TBlockPool<LinkObject> pool("IAgentView::LinkObject");
  return pool;
}

// An own-key entry is first replaced by the model's link key, so the zero test that follows also
// catches a model that has none.
uint32_t AvAttBone(const AvCharView* v, uint32_t key, HModel model) {
  if (key == kAvAttOwnKey) key = ModelGetLinkKey(model);
  if (key == 0 || !AvAnimSetHasLink(AvCharAnimSet(v), key)) return kAvAttFallbackKey;
  return key;
}

// Unlinks with the bone stored at attach time, which may be the fallback and not the kind's key.
// If the character's model is already gone, the handles are just closed. The record is freed here,
// so callers must fetch the next one beforehand.
void AvAttFree(AvCharView* v, LinkObject* o) {
  for (uint32_t k = 0; k < 2; ++k) {
    if (!o->models[k]) continue;
    if (v->model) ModelApiUnlink(v->model, o->bone[k], o->models[k]);
    HandleClose(o->models[k]);
  }
  v->attachments.Unlink(o);
  AvAttPool().Delete(o);
}

// Stops the record's particles; frees it at once unless they still live
// (and `wait`), else marks it fading until a kind-21 trigger.
void AvAttRemove(AvCharView* v, LinkObject* o, bool wait) {
  // With two models the longer remaining life counts, so neither is cut off early.
  float life = 0;
  for (HModel m : o->models)
    if (m) life = std::max(life, ModelStopEmitters(m, true));
  if (wait && life > 0) {
    o->fading = true;
    // The trigger carries kind and key, not the record's address, so it does no harm if the record
    // has been freed in the meantime.
    AvCharAddTrigger(v, life, AV_TRIG_FADED, o->kind, o->key);
    return;
  }
  AvAttFree(v, o);
}

}  // namespace

bool AvCharAttach(AvCharView* v, uint32_t kind, uint32_t key, uint32_t file, float scale, uint32_t flags) {
  // The kind indexes kAvAttKeys below, so it is checked before anything is created.
  if (kind >= AV_ATTACH_KINDS || v->Dead() || !v->model) return false;
  wchar name[FILE_NAME_CHARS] = {};
  FileIdToName(file, name);
  if (!(flags & AV_ATTACH_ANY_TIME) && !ModelPreloadFile(name)) return false;
  // A fading record does not count as present: the same model can be attached again while the old
  // one plays out.
  if (flags & AV_ATTACH_ONCE)
    for (const LinkObject* o : v->attachments)
      if (o->kind == kind && o->key == key && !o->fading) return false;
  // A draw distance other than 1 on the character's model replaces the caller's scale.
  if (const float distance = ModelGetDrawDistance(v->model); distance != 1) scale = distance;
  LinkObject* o = AvAttPool().New();
  o->kind = kind;
  o->key = key;
  v->attachments.AddTail(o);
  const AvAttKeys& keys = kAvAttKeys[kind];
  const float origin[3] = {0, 0, 0};
  for (uint32_t k = 0; k < (keys.second ? 2u : 1u); ++k) {
    HModel m = ModelCreateFromFile(name, origin, 0, nullptr);
    // Scales 0 and 1 both leave the model at its own size.
    if (scale != 0 && scale != 1) ModelSetScale(m, scale);
    ModelSetLayer(m, kAvAttLayer);
    o->models[k] = m;
    o->bone[k] = AvAttBone(v, k ? keys.second : keys.first, m);
    ModelApiLink(v->model, o->bone[k], m, kAvAttLinkMode);
  }
  return true;
}

void AvCharDetach(AvCharView* v, uint32_t kind, uint32_t key) {
  for (LinkObject* o = v->attachments.First(); o;) {
    // The next record is read first because the removal may free this one. Fading records are
    // skipped, so they do not get a second trigger.
    LinkObject* next = v->attachments.Next(o);
    if (o->kind == kind && o->key == key && !o->fading) AvAttRemove(v, o, true);
    o = next;
  }
}

void AvCharDetachKind(AvCharView* v, uint32_t kind, uint32_t keptKey) {
  for (LinkObject* o = v->attachments.First(); o;) {
    LinkObject* next = v->attachments.Next(o);
    if (o->kind == kind && o->key != keptKey && !o->fading) AvAttRemove(v, o, true);
    o = next;
  }
}

// With `immediate`, records already fading are freed too and no particle life is waited for.
void AvCharDetachAllBut(AvCharView* v, bool immediate, uint32_t kept) {
  for (LinkObject* o = v->attachments.First(); o;) {
    LinkObject* next = v->attachments.Next(o);
    if (o->kind != kept && (immediate || !o->fading)) AvAttRemove(v, o, !immediate);
    o = next;
  }
}

// Frees just the fading matches; a record attached anew under the same kind and key stays.
void AvCharAttachFaded(AvCharView* v, uint32_t kind, uint32_t key) {
  for (LinkObject* o = v->attachments.First(); o;) {
    LinkObject* next = v->attachments.Next(o);
    if (o->kind == kind && o->key == key && o->fading) AvAttFree(v, o);
    o = next;
  }
}

void AvCharReleaseAttachments(AvCharView* v) {
  while (LinkObject* o = v->attachments.First()) AvAttFree(v, o);
}

void AvCharSetAura(AvCharView* v, uint32_t aura, bool on) {
  if (aura >= CONST_AURA_COUNT) {
    AvCharLog(v, 2, "AvCharSetAura: aura %u outside the table; ignored", aura);
    return;
  }
  if (!on) return AvCharDetach(v, AV_ATTACH_AURA, aura);
  // The aura number is the record's key, so switching one aura off leaves others alone. The scale
  // fits the model to the character: a radius of 21 gives 21 / 14 = 1.5.
  AvCharAttach(v, AV_ATTACH_AURA, aura, ConstGetAura(aura)->modelFile, v->bounds[1].radius / kAvAttAuraRadius,
               0);
}
