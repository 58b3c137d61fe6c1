// Render lists: nearest-depth tables, per-mode sorts and the draw batches.
#include "Engine/Graphics/GrRenderListInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrGeoInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr float kGrRenderListInf = std::numeric_limits<float>::infinity();

// Sort mode of each order: 1 front to back by state, 2 back to front, 3 by state.
constexpr uint8_t kMode[GR_SORT_ORDERS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

// A part with the keys its bucket sorts by, read once: the comparisons then
// read no part and no depth table. The comparators decide every pair as the
// keys of the parts themselves would, so std::sort makes the same order.
struct SortEntry {
  float depth;       // Key(sortDepth)
  float stateDepth;  // the nearest depth of its state
  float texDepth;    // and of its texture list
  uint32_t stateId;
  uint32_t texListId;
  uint32_t cameraId;
  uint64_t stateSerial, texListSerial, cameraSerial;
  uint32_t index;  // in the bucket: the order the parts were gathered in
  GrRenderPart* part;
};

struct Lists {
  Array<GrRenderPart*> buckets[GR_SORT_ORDERS];
  Array<float> texDepth{64};
  Array<float> stateDepth{64};
  Array<GrRenderPart*> order{64};  // the draw order, rebuilt each call
  Array<SortEntry> sortEntries{64};  // one bucket's parts with their keys, while it is sorted
  // The live model parts of each sort order, and of all.
  uint32_t liveParts[GR_SORT_ORDERS] = {};
  uint32_t liveTotal = 0;
  Lists() {
    for (auto& b : buckets) b = Array<GrRenderPart*>(64);
  }
};
Lists& TheLists() {
  static Lists lists;
  return lists;
}

// A NaN depth would break the sorts' ordering; it sorts as the farthest.
float Key(float depth) { return std::isnan(depth) ? kGrRenderListInf : depth; }

// The entry of an id, growing the table to cover it. "No id" has no entry.
float* Entry(Array<float>* table, uint32_t id, float fill) {
  if (id == GR_ID_NONE) return nullptr;
  if (id >= table->Count()) {
    uint32_t old = table->Count();
    table->GrowToCount(id + 1);
    for (uint32_t i = old; i <= id; ++i) (*table)[i] = fill;
  }
  return &(*table)[id];
}
float GrRenderListLookup(const Array<float>& table, uint32_t id) { return id < table.Count() ? table[id] : kGrRenderListInf; }

// The buckets 1-16 that hold parts, one bit each: most views fill one or two,
// and every pass below walks only those.
uint32_t FilledBuckets(const Lists& l) {
  uint32_t filled = 0;
  for (uint32_t b = 1; b < GR_SORT_ORDERS; ++b)
    if (!l.buckets[b].IsEmpty()) filled |= 1u << b;
  return filled;
}

void ComputeDepths(Lists& l, uint32_t flags, uint32_t filled) {
  bool keep = flags & GR_RENDER_KEEP_DEPTHS;
  // Room for every id the tables can hand out, so parts of materials made
  // since the last view, with higher ids, make no heap call.
  l.texDepth.Reserve(GrIdManagerOf(GR_ID_TEXLIST)->SlotCapacity());
  l.stateDepth.Reserve(GrIdManagerOf(GR_ID_MAT_STATE)->SlotCapacity());
  if (!keep) {
    for (float& d : l.texDepth) d = kGrRenderListInf;
    for (float& d : l.stateDepth) d = kGrRenderListInf;
  }
  for (uint32_t left = filled; left;) {
    const uint32_t b = 31 - uint32_t(std::countl_zero(left));  // the last bucket first
    left &= ~(1u << b);
    for (GrRenderPart* p : l.buckets[b]) {
      float* tex = Entry(&l.texDepth, p->texListId, keep ? 0.0f : kGrRenderListInf);
      float* state = Entry(&l.stateDepth, p->stateId, keep ? 0.0f : kGrRenderListInf);
      if (keep) continue;
      float depth = Key(p->sortDepth);
      if (tex && depth < *tex) *tex = depth;
      if (state && depth < *state) *state = depth;
    }
  }
}

template <typename Less>
void SortBucket(const Lists& l, Array<GrRenderPart*>& bucket, Array<SortEntry>* entries, Less less) {
  const uint32_t n = bucket.Count();
  if (n <= 1) return;
  entries->SetCount(0);
  entries->Reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    GrRenderPart* p = bucket[i];
    entries->Add({Key(p->sortDepth), GrRenderListLookup(l.stateDepth, p->stateId),
                  GrRenderListLookup(l.texDepth, p->texListId), p->stateId, p->texListId, p->cameraId,
                  p->stateSerial, p->texListSerial, p->cameraSerial, i, p});
  }
  std::sort(entries->begin(), entries->end(), less);
  for (uint32_t i = 0; i < n; ++i) bucket[i] = (*entries)[i].part;
}

void SortAll(Lists& l, uint32_t filled) {
  for (uint32_t left = filled; left; left &= left - 1) {
    const uint32_t b = uint32_t(std::countr_zero(left));
    Array<GrRenderPart*>& bucket = l.buckets[b];
    switch (kMode[b]) {
      case 1:
        SortBucket(l, bucket, &l.sortEntries, [](const SortEntry& x, const SortEntry& y) {
          if (x.stateDepth != y.stateDepth) return x.stateDepth < y.stateDepth;
          if (x.stateId != y.stateId) return x.stateId < y.stateId;
          if (x.texDepth != y.texDepth) return x.texDepth < y.texDepth;
          if (x.texListId != y.texListId) return x.texListId < y.texListId;
          return x.cameraId < y.cameraId;
        });
        break;
      case 2:
        // See-through parts blend over what is drawn before them, so every
        // tie has one answer: state, texture list and camera by the order
        // they were made in, then the order the parts were gathered in.
        // Ordered by ids, whose slots objects of earlier frames hand on,
        // overlapping parts swapped with what was made and freed before.
        SortBucket(l, bucket, &l.sortEntries, [](const SortEntry& x, const SortEntry& y) {
          if (x.depth != y.depth) return x.depth > y.depth;
          if (x.stateSerial != y.stateSerial) return x.stateSerial < y.stateSerial;
          if (x.texListSerial != y.texListSerial) return x.texListSerial < y.texListSerial;
          if (x.cameraSerial != y.cameraSerial) return x.cameraSerial < y.cameraSerial;
          return x.index < y.index;
        });
        break;
      default:
        SortBucket(l, bucket, &l.sortEntries, [](const SortEntry& x, const SortEntry& y) {
          if (x.stateId != y.stateId) return x.stateId < y.stateId;
          if (x.texListId != y.texListId) return x.texListId < y.texListId;
          return x.cameraId < y.cameraId;
        });
    }
  }
}

bool NeedsLights(const CIGrDevice* device, const GrRenderPart* p) {
  if (!device->debugView && !(p->stateFlags & GR_STATE_LIT)) return false;
  return p->dynamicId == GR_ID_NONE || (GrGeomCbGet2(p->dynamicId) & GR_FVF_NORMAL);
}

// The parts from `first` that fit one batch's light slots: at least one.
uint32_t BatchEnd(CIGrDevice* device, const Array<GrRenderPart*>& order, uint32_t first) {
  uint32_t slots = 0;
  uint32_t i = first;
  for (; i < order.Count(); ++i) {
    GrRenderPart* p = order[i];
    if (!NeedsLights(device, p)) {
      p->lightMask = 0;
      continue;
    }
    int fits = GrLightChoose(device, p->lightZone, nullptr, p->bound, 1, &p->lightMask, &slots);
    if (!fits && i != first) break;
  }
  return i;
}

void RecordBatch(CIGrDevice* device, const Lists& l, uint32_t first, uint32_t end) {
  // One reservation for the whole batch, so the head stays in place.
  uint32_t total = GrRec::BATCH_BYTES;
  uint32_t lastState = GR_ID_NONE, lastTex = GR_ID_NONE;
  for (uint32_t i = first; i < end; ++i) {
    const GrRenderPart* p = l.order[i];
    if (i == first || p->stateId != lastState) total += GrRec::MATERIAL_BYTES;
    if (i == first || p->texListId != lastTex) total += GrRec::STATE_BYTES;
    total += GrRec::PART_BYTES;
    lastState = p->stateId;
    lastTex = p->texListId;
  }
  uint8_t* rec = GrDeviceAppendCommand(device, total);
  GrWr32(rec, 0, GrRec::BATCH_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_DRAW_BATCH);
  GrWr32(rec, GrRec::BATCH_AMBIENT, 0);
  GrWr32(rec, GrRec::BATCH_TOTAL, total);
  uint8_t* at = rec + GrRec::BATCH_BYTES;
  uint32_t group = 0, lastOrder = 0;
  for (uint32_t i = first; i < end; ++i) {
    const GrRenderPart* p = l.order[i];
    if (i == first || p->stateId != lastState) {
      GrWr32(at, 0, GrRec::MATERIAL_BYTES);
      GrWr32(at, GR_CMD_TYPE, GR_CMD_DRAW_MATERIAL);
      GrWr32(at, GrRec::MATERIAL_STATE, p->stateId);
      GrWr32(at, GrRec::MATERIAL_FLAGS, p->stateFlags);
      at += GrRec::MATERIAL_BYTES;
    }
    if (i == first || p->texListId != lastTex) {
      GrWr32(at, 0, GrRec::STATE_BYTES);
      GrWr32(at, GR_CMD_TYPE, GR_CMD_DRAW_STATE);
      GrWr32(at, GrRec::STATE_TEX_LIST, p->texListId);
      GrWrF32(at, GrRec::STATE_DEPTH, GrRenderListLookup(l.texDepth, p->texListId));
      at += GrRec::STATE_BYTES;
    }
    lastState = p->stateId;
    lastTex = p->texListId;
    // Mode-2 parts are each their own group, so the back end keeps their order.
    if (p->sortOrder != lastOrder || kMode[p->sortOrder] == 2) ++group;
    lastOrder = p->sortOrder;
    bool dynamic = p->dynamicId != GR_ID_NONE;
    GrWr32(at, 0, GrRec::PART_BYTES);
    GrWr32(at, GR_CMD_TYPE, dynamic ? GR_CMD_DRAW_DYNASET_PART : GR_CMD_DRAW_GEOSET_PART);
    GrWr32(at, GrRec::PART_MODEL, p->modelId);
    GrWr32(at, GrRec::PART_INDEX, p->partIndex);
    GrWr32(at, GrRec::PART_GEOMETRY, dynamic ? p->dynamicId : p->geosetId);
    GrWr32(at, GrRec::PART_CAMERA, p->cameraId);
    GrWr32(at, GrRec::PART_FLAGS, p->creatorFlags);
    uint32_t color = p->creatorFlags & GR_CREATOR_HALF_COLOR ? (p->color >> 1) & 0x7F7F7F7Fu : p->color;
    GrWr32(at, GrRec::PART_COLOR, color);
    GrWr32(at, GrRec::PART_GROUP, group);
    GrWr32(at, GrRec::PART_LIGHT_MASK, p->lightMask);
    GrWrAddr(at, GrRec::PART_CONSTANTS, p->constants);
    GrWr32(at, GrRec::PART_CONSTANT_COUNT, p->constantCount);
    at += GrRec::PART_BYTES;
  }
  EDASSERT(at == rec + total);
}

}  // namespace

Array<GrRenderPart*>* GrRenderListBuckets() { return TheLists().buckets; }

void GrRenderListCountPart(uint32_t sortOrder, int delta) {
  if (sortOrder >= GR_SORT_ORDERS) return;  // never gathered
  Lists& l = TheLists();
  if (delta < 0) {
    EDASSERTMSG(l.liveParts[sortOrder] && l.liveTotal, "GrDev: a part counted out twice");
    --l.liveParts[sortOrder];
    --l.liveTotal;
    return;
  }
  ++l.liveParts[sortOrder];
  ++l.liveTotal;
  l.buckets[sortOrder].Reserve(l.liveParts[sortOrder]);
  l.order.Reserve(l.liveTotal);
  l.sortEntries.Reserve(l.liveTotal);
}

void GrRenderListClear() {
  for (auto& b : TheLists().buckets) b.SetCount(0);
}

const Array<float>& GrRenderListTexDepths() { return TheLists().texDepth; }
const Array<float>& GrRenderListStateDepths() { return TheLists().stateDepth; }

void GrRenderListTestReset() {
  GrRenderListClear();
  TheLists().texDepth.SetCount(0);
  TheLists().stateDepth.SetCount(0);
}

void GrRenderListRecord(CIGrDevice* device, uint32_t flags) {
  Lists& l = TheLists();
  static_assert(GR_SORT_ORDERS <= 32, "the filled buckets are bits of one word");
  const uint32_t filled = FilledBuckets(l);
  ComputeDepths(l, flags, filled);
  EDASSERTMSG(l.buckets[0].IsEmpty(), "GrDev");
  SortAll(l, filled);
  l.order.SetCount(0);
  for (uint32_t left = filled; left; left &= left - 1) {
    const Array<GrRenderPart*>& bucket = l.buckets[std::countr_zero(left)];
    l.order.Append(bucket.Data(), bucket.Count());
  }
  // A batch of one part takes every record, so this is the most the batches
  // of any view take: room for it keeps a view of more parts than before
  // from growing the commands.
  if (!l.order.IsEmpty())
    GrDeviceReserveAppend(device, uint64_t(l.liveTotal) * (GrRec::BATCH_BYTES + GrRec::MATERIAL_BYTES +
                                                           GrRec::STATE_BYTES + GrRec::PART_BYTES));
  for (uint32_t first = 0; first < l.order.Count();) {
    uint32_t end = BatchEnd(device, l.order, first);
    RecordBatch(device, l, first, end);
    first = end;
  }
}
