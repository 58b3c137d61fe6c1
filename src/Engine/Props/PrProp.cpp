// Prop sets and their props: creation, the key and model file tables, the
// colour and hook tables, building a prop's model, and the keyed operations.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Props/PrInternal.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Manages a set's props from creation to destruction. PrAddProp only records a placement and
// shares one file entry per model name; PrBuildModel later makes the model and applies the colour,
// hook, sequence and debug mode stored by then. The setters for those store their value first and
// touch the model only if there is one, so they can be called before or after the build. Colours
// and hooks sit in tables of the set, and a prop refers to them by a 16-bit index in which 0 means
// none.
uint32_t s_prPropDetail = 1;

void AssertProp(const PrPropSet* set, uint32_t index) {
  EDASSERTMSG(set, "props: no set");
  EDASSERTMSG(index < set->props.Count(), "props: index out of range");
}

// Returns the entry shared by all props that name this model file, making it on first use. The set
// owns the entry and its copy of the name, and its destructor frees both.
PrModelFile* FindFile(PrPropSet* set, const wchar* name) {
  const uint32_t hash = StrHashIW(name);
  PrModelFile* file = set->files.Find(hash, [name](const PrModelFile& f) { return StrCmpIW(f.name, name) == 0; });
  if (file) return file;
  file = new PrModelFile;
  file->name = StrDupW(name);
  set->files.Add(file, hash);
  return file;
}

// XOR ignores order, so {1, 0, 0, 0, 0} and {0, 1, 0, 0, 0} get the same hash. A match is only a
// hint, and the caller must still compare the values.
uint32_t ColorHash(const float values[5]) {
  uint32_t hash = 0;
  for (int i = 0; i < 5; ++i) hash ^= std::bit_cast<uint32_t>(values[i]);
  return hash;
}

// Reloads the model's slot-2 texture, else its slot-1 one, from the file (in
// place: an earlier change is undone) and hands it to `apply` with whether it
// was slot 2.
template <typename Apply>
void WithReloadedTexture(HModel model, Apply&& apply) {
  EDASSERTMSG(model, "props: a colour or hook applied before the model was made");
  // Slot 2 is preferred, and slot 1 is used only when slot 2 has no texture. With neither, `apply`
  // is not called.
  for (uint32_t slot : {2u, 1u}) {
    HGrTexture texture = nullptr, paired = nullptr;
    ModelGetSlot(model, slot, &texture, &paired);
    HandleCloseSafe(paired);
    if (!texture) continue;
    ModelLoadSlotTexture(model, slot);
    apply(texture, slot == 2 ? 1u : 0u);
    HandleClose(texture);
    return;
  }
}

void ApplyColor(const PrPropSet* set, const IProps::Prop* prop) {
  WithReloadedTexture(prop->model, [&](HGrTexture texture, uint32_t) {
    // For colour 0 the reload has already restored the plain texture, so nothing more is needed.
    if (!prop->color) return;
    const float* v = set->colors[prop->color].values;
    GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
  });
}

void ApplyHook(const PrPropSet* set, const IProps::Prop* prop) {
  WithReloadedTexture(prop->model, [&](HGrTexture texture, uint32_t slot2) {
    if (!prop->hook) return;
    const PrTextureHook& h = set->hooks[prop->hook];
    // An entry may carry a value without a function.
    if (h.hook) h.hook(texture, h.value, slot2);
  });
}

}  // namespace

uint32_t g_prCinematic = 0;

PrPropSet::PrPropSet() {
  // Entry 0 of both tables is a dummy, which lets index 0 in a prop mean none. The searches in the
  // setters therefore start at 1.
  colors.AddNew();
  hooks.AddNew();
}

PrPropSet::~PrPropSet() {
  // The partition links props through a field inside them, so it must let go of them before they
  // are deleted.
  PartitionClear(&partition);
  PartitionDestroy(&partition);
  for (IProps::Prop* prop : props) {
    HandleCloseSafe(prop->model);
    MemFree(prop->slot3Name);
    propPool.Delete(prop);
  }
  // Each entry is unlinked before it is freed, and the loop asks for the first one again instead
  // of stepping on from a deleted entry.
  while (PrKeyEntry* key = keys.First()) {
    keys.Remove(key);
    keyPool.Delete(key);
  }
  while (PrModelFile* file = files.First()) {
    files.Remove(file);
    MemFree(file->name);
    delete file;
  }
}

// Zero is taken as 1, so the draw distance is not multiplied by zero. PrNewSet reads the value
// once, so a change affects only sets made afterwards.
void PrSetDetailSetting(uint32_t value) { s_prPropDetail = value ? value : 1; }

// The argument has the opposite sense of the stored flag: non-zero ends cinematic mode, zero
// starts it.
void PrSetCinematicMode(uint32_t normal) { g_prCinematic = normal ? 0 : 1; }

PrPropSet* PrNewSet(const MapRect& rect, bool clip) {
  float bounds[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  uint32_t columns = 0, rows = 0;
  PartitionCounts(bounds, PR_PARTITION_FACTOR, &columns, &rows);
  if (columns > PARTITION_MAX_CELLS || rows > PARTITION_MAX_CELLS) {
    if (!clip) {
      LogMsg(2, "Props: the map needs %u x %u partition cells, more than %u an axis", columns, rows,
             PARTITION_MAX_CELLS);
      return nullptr;
    }
    // A cell is PR_PARTITION_FACTOR * 96 units wide, so this is the longest side that fits. With a
    // factor of 4 and 256 cells it would be 98304. Cutting keeps x0 and y1 and moves x1 and y0.
    const float most = float(PARTITION_MAX_CELLS) * float(PR_PARTITION_FACTOR) * 96.0f;
    if (columns > PARTITION_MAX_CELLS) bounds[2] = bounds[0] + most;
    if (rows > PARTITION_MAX_CELLS) bounds[1] = bounds[3] - most;
  }
  PrPropSet* set = new PrPropSet;
  // Tells the partition where the link lies inside a prop; it must be set before any prop is
  // placed.
  set->partition.linkOffset = static_cast<uint32_t>(offsetof(IProps::Prop, link));
  PartitionInit(&set->partition, bounds, PR_PARTITION_FACTOR);
  set->partition.visLevel = PR_VIS_LEVEL;
  set->drawDistance = std::min(PR_DRAW_DISTANCE_UNIT * float(s_prPropDetail), PR_DRAW_DISTANCE_MAX);
  set->effect = PostProcGetEffect(PR_EFFECT_SLOT);
  return set;
}

PrPropSet* PrCreate(const MapRect& rect) { return PrNewSet(rect, true); }

void PrDestroy(PrPropSet* set) {
  EDASSERTMSG(set, "PrDestroy: no set");
  delete set;
}

IProps::Prop* PrAddProp(PrPropSet* set, const PrRecord& record, const wchar* name) {
  IProps::Prop* prop = set->propPool.New();
  // The index is the prop's position in `props`, so nothing may be added to that array between
  // here and the Add at the end.
  prop->index = set->props.Count();
  prop->position = record.position;
  prop->up = record.up;
  prop->forward = record.forward;
  prop->scale = record.scale;
  prop->file = FindFile(set, name);
  prop->flags = record.flags;
  float radius = record.radius;
  // A radius of 0 means the record has none. If another prop already filled the file's extents,
  // they are used with this prop's scale (50 at scale 2 gives 100); otherwise a default serves
  // until PrBuildModel places the prop again.
  if (radius == 0) radius = (prop->file->flags & PR_FILE_FILLED) ? prop->file->radius * prop->scale : PR_DEFAULT_RADIUS;
  if (prop->flags & PR_FLAG_ALWAYS_DRAWN) {
    set->alwaysDrawn.Add(prop);
  } else if (std::isfinite(radius) && std::isfinite(prop->position.x) && std::isfinite(prop->position.y)) {
    // A prop placed where no cell can hold it is simply never listed.
    PartitionUpdateRadius(&set->partition, prop, prop->position.x, prop->position.y, std::fabs(radius));
  }
  set->props.Add(prop);
  return prop;
}

void PrAddKey(PrPropSet* set, uint32_t key, uint32_t index) {
  AssertProp(set, index);
  PrKeyEntry* entry = set->keyPool.New();
  entry->key = key;
  entry->prop = index;
  // PrFindProp looks the entry up with the same hash of the key, so the two must stay alike.
  set->keys.Add(entry, HashDword(key));
  IProps::Prop* prop = set->props[index];
  // A prop given a second key remembers only the later one, though both entries still lead to it.
  prop->key = entry;
  // PrBuildModel turns the keyed flag into an unlimited draw distance, so the key has to be added
  // before the model is made. A prop marked as not keyed can still be found by its key but does
  // not get that distance.
  if (!(prop->flags & PR_FLAG_NOT_KEYED)) prop->flags |= PR_FLAG_KEYED;
}

// ---- Building a prop's model ------------------------------------------------------------

void PrApplyDebugMode(IProps::Prop* prop, uint32_t previous, uint32_t mode) {
  HModel model = prop->model;
  // Mode 5 is the only one that changes the display mode, so leaving it has to reset that first.
  if (previous == 5) ModelSetDisplayMode(model, 0);
  const uint32_t f = prop->flags;
  uint32_t value = 0;
  // Modes 0 to 2 give a non-zero value only to props without the tested flags: in mode 2 a prop
  // with either flag gets 0, and one with neither gets 3.
  switch (mode) {
    case 0: value = (f & PR_FLAG_NO_PATH) ? 0 : 2; break;
    case 1: value = (f & PR_FLAG_CLASS) ? 0 : 1; break;
    case 2: value = (f & (PR_FLAG_NO_PATH | PR_FLAG_CLASS)) ? 0 : 3; break;
    case 3: value = 9; break;
    case 4: value = 10; break;
    case 5: ModelSetDisplayMode(model, 2); break;
    default: break;
  }
  ModelSetDebugDisplay(model, value);
}

void PrBuildModel(PrPropSet* set, IProps::Prop* prop) {
  EDASSERTMSG(prop->file, "props: a prop without a model file");
  // Each handle put here is closed after the model is made, so the shared cube map and effect are
  // duplicated first.
  HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  if (prop->slot3Name) slots[3] = GrTextureLoad(prop->slot3Name, 0);
  if (prop->flags & PR_FLAG_CUBE_MAP) {
    if (HGrTextureCube cube = MapGetCubeMapAt(prop->position.x, prop->position.y, prop->position.z))
      slots[4] = HandleDuplicate(cube);
  }
  if (prop->flags & PR_FLAG_EFFECT) {
    if (HGrTexture effect = PostProcGetEffect(PR_EFFECT_SLOT)) slots[5] = HandleDuplicate(effect);
  }
  const float position[3] = {prop->position.x, prop->position.y, prop->position.z};
  prop->model = ModelCreateFromFile(prop->file->name, position, (prop->flags & PR_FLAG_CREATE_40) << 3, slots);
  ModelPlaySequence(prop->model, prop->sequenceId, prop->sequenceFlags);
  // The hook wins over the colour. Both begin by reloading the same texture, so applying one after
  // the other would undo the first.
  if (prop->hook) {
    ApplyHook(set, prop);
  } else if (prop->color) {
    ApplyColor(set, prop);
  }
  if (prop->flags & (PR_FLAG_ALWAYS_DRAWN | PR_FLAG_KEYED))
    ModelSetDrawDistance(prop->model, std::numeric_limits<float>::infinity());
  // The new model has no earlier mode to undo, so the normal one is passed as the previous mode.
  PrApplyDebugMode(prop, PR_DEBUG_MODE_NORMAL, set->debugMode);
  for (HGrTexture texture : slots) HandleCloseSafe(texture);

  PrModelFile* file = prop->file;
  // The extents are read once per file, from the first prop built with it, and before
  // ModelSetScale below. Users of these values multiply them by each prop's own scale.
  if (!(file->flags & PR_FILE_FILLED)) {
    file->flags |= PR_FILE_FILLED;
    ModelGetPoint(prop->model, 0, &file->radius, &file->top, &file->bottom);
    if (ModelGetFileFlags(prop->model) & 0x40) file->flags |= PR_FILE_NO_FADE;
  }
  const float forward[3] = {prop->forward.x, prop->forward.y, prop->forward.z};
  const float up[3] = {prop->up.x, prop->up.y, prop->up.z};
  ModelSetPositionFwdUp(prop->model, position, forward, up);
  if (prop->scale != 1.0f) ModelSetScale(prop->model, prop->scale);
  // Replaces the radius guessed in PrAddProp with the model's own: a file radius of 30 at scale
  // 1.5 gives 45. Values that are not finite leave the earlier placement as it was.
  if (!(prop->flags & PR_FLAG_ALWAYS_DRAWN)) {
    const float half = std::fabs(file->radius * prop->scale);
    if (std::isfinite(half) && std::isfinite(prop->position.x) && std::isfinite(prop->position.y))
      PartitionUpdateRadius(&set->partition, prop, prop->position.x, prop->position.y, half);
  }
  ModelSetLayer(prop->model, PR_MODEL_LAYER);
}

// ---- Queries and keyed operations ----------------------------------------------------------

uint32_t PrGetCount(const PrPropSet* set) {
  EDASSERTMSG(set, "PrGetCount: no set");
  return set->props.Count();
}

int32_t PrFindProp(const PrPropSet* set, uint32_t key) {
  EDASSERTMSG(set, "PrFindProp: no set");
  const PrKeyEntry* entry = set->keys.Find(HashDword(key), [key](const PrKeyEntry& e) { return e.key == key; });
  return entry ? int32_t(entry->prop) : -1;
}

const wchar* PrGetFileName(const PrPropSet* set, uint32_t index) {
  AssertProp(set, index);
  const IProps::Prop* prop = set->props[index];
  // The name is known from the start but is given out only once the prop has a model.
  return prop->model ? prop->file->name : nullptr;
}

HModel PrGetPropModel(const PrPropSet* set, uint32_t index) {
  AssertProp(set, index);
  HModel model = set->props[index]->model;
  // The caller gets a handle of its own and has to close it.
  return model ? HandleDuplicate(model) : nullptr;
}

int PrLoadSlotTexture(PrPropSet* set, uint32_t index, uint32_t slot) {
  AssertProp(set, index);
  HModel model = set->props[index]->model;
  return model ? ModelLoadSlotTexture(model, slot) : 0;
}

int PrPlaySequence(PrPropSet* set, uint32_t index, uint32_t sequenceId, uint32_t sequenceFlags) {
  AssertProp(set, index);
  IProps::Prop* prop = set->props[index];
  // Stored even without a model, so that PrBuildModel can start the sequence later; the return
  // value 0 tells the caller that nothing plays yet.
  prop->sequenceId = sequenceId;
  prop->sequenceFlags = sequenceFlags;
  if (!prop->model) return 0;
  ModelPlaySequence(prop->model, sequenceId, sequenceFlags);
  return 1;
}

void PrSetPropColor(PrPropSet* set, uint32_t index, const float values[5]) {
  AssertProp(set, index);
  EDASSERTMSG(values, "PrSetPropColor: no colour");
  const uint32_t hash = ColorHash(values);
  uint32_t found = 0;
  for (uint32_t i = 1; i < set->colors.Count() && !found; ++i) {
    const PrColor& c = set->colors[i];
    if (c.hash != hash) continue;
    bool same = true;
    for (int k = 0; k < 5; ++k) same = same && c.values[k] == values[k];
    if (same) found = i;
  }
  if (!found) {
    // The indices are 16-bit; a table that full reuses its last entry.
    if (set->colors.Count() > 0xFFFF) {
      // A count of 65536 means the last index is 65535, the largest a prop's 16-bit field can
      // hold.
      found = set->colors.Count() - 1;
      PrColor& c = set->colors[found];
      c.hash = hash;
      std::memcpy(c.values, values, sizeof(c.values));
    } else {
      PrColor c{hash, {}};
      std::memcpy(c.values, values, sizeof(c.values));
      found = set->colors.Count();
      set->colors.Add(c);
    }
  }
  IProps::Prop* prop = set->props[index];
  // An unchanged colour skips the texture reload.
  if (prop->color == found) return;
  prop->color = uint16_t(found);
  if (prop->model) ApplyColor(set, prop);
}

void PrSetPropTextureHook(PrPropSet* set, uint32_t index, uint32_t value, PrTextureHookFn hook) {
  AssertProp(set, index);
  // A value of 0 leaves the index at 0, which removes the hook; ApplyHook then only reloads the
  // plain texture.
  uint32_t found = 0;
  if (value) {
    for (uint32_t i = 1; i < set->hooks.Count() && !found; ++i)
      if (set->hooks[i].value == value) found = i;
    if (!found) {
      if (set->hooks.Count() > 0xFFFF) {
        found = set->hooks.Count() - 1;
        set->hooks[found] = {value, hook};
      } else {
        found = set->hooks.Count();
        set->hooks.Add({value, hook});
      }
    }
  }
  IProps::Prop* prop = set->props[index];
  // Unlike a colour, an unchanged hook is not skipped: each call on a built prop reloads the
  // texture and runs the hook again.
  prop->hook = uint16_t(found);
  if (prop->model) ApplyHook(set, prop);
}

uint32_t PrCycleDebugMode(PrPropSet* set) {
  EDASSERTMSG(set, "PrCycleDebugMode: no set");
  const uint32_t previous = set->debugMode;
  set->debugMode = (previous + 1) % PR_DEBUG_MODES;
  // Props without a model are passed over; they take the set's mode when they are built.
  for (IProps::Prop* prop : set->props)
    if (prop->model) PrApplyDebugMode(prop, previous, set->debugMode);
  return previous;
}

int PrQueryAltitude(PrPropSet* set, uint32_t index, uint32_t plane, const Vec3& point, float radius, float* z) {
  AssertProp(set, index);
  EDASSERTMSG(z, "PrQueryAltitude: no output");
  HModel model = set->props[index]->model;
  if (!model) return 0;
  // The caller's planes count from 0 and are passed on raised by one, so plane 0 asks for 1.
  return ModelGetCollisionHeight(model, point, plane + 1, radius, z);
}

void PrGetPropList(const PrPropSet* set, Array<PrPropListEntry>* out) {
  EDASSERTMSG(set && out, "PrGetPropList: no set or output");
  // Entries are appended to what `out` already holds. Props without a model are included, and a
  // prop without a key gets -1.
  for (const IProps::Prop* prop : set->props) {
    out->Add({prop->file->name, prop->position, prop->forward, prop->up, prop->scale,
              prop->key ? int32_t(prop->key->key) : -1, prop->flags, prop->index});
  }
}
