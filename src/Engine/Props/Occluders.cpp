// The occluder set, its sphere tree, the collection around the camera, and
// the map chunk table's occluders row.
#include "Engine/Props/OccludersApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

namespace {

float Distance2(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Takes its argument by value because MathFastSqrt writes the root over its input.
float ApproxRoot(float square) {
  MathFastSqrt(&square);
  return square;
}

// Frees every node below `node` without recursion: a tree of occluders laid
// out in a line is as deep as it is long.
void FreeBelow(OccluderNode* node) {
  Array<OccluderNode*> todo{64};
  // Starts from the children because the node passed in is the set's embedded root, which must not
  // be deleted.
  for (OccluderNode* c : node->child)
    if (c) todo.Add(c);
  while (todo.Count()) {
    OccluderNode* n = todo.Last();
    todo.SetCount(todo.Count() - 1);
    for (OccluderNode* c : n->child)
      if (c) todo.Add(c);
    delete n;
  }
  // Leaves no pointers to freed nodes, so the root can be filled or freed again.
  node->child[0] = node->child[1] = nullptr;
}

// Fills the two slots first, then descends on the side of the nearer item, adding a node where
// that side has none. The resulting tree depends on the order of insertion.
void Insert(OccluderNode* node, Occluder* p) {
  for (;;) {
    if (!node->item[0]) {
      node->item[0] = p;
      return;
    }
    if (!node->item[1]) {
      node->item[1] = p;
      return;
    }
    const float d0 = Distance2(p->centre, node->item[0]->centre);
    const float d1 = Distance2(p->centre, node->item[1]->centre);
    const int k = d0 >= d1 ? 1 : 0;  // ties go to slot 1
    const float d = k ? d1 : d0;
    if (!node->child[k]) node->child[k] = new OccluderNode;
    // Compares squares, so a root is taken only when the radius grows: a centre 5 away from the
    // item raises a radius of 3 to about 5, as 25 > 9.
    if (d > node->radius[k] * node->radius[k]) node->radius[k] = ApproxRoot(d);
    node = node->child[k];
  }
}

void Rebuild(OccluderSet* set) {
  // Must come before the root is reset, which would lose the only pointers to the nodes. The
  // occluders themselves are untouched.
  FreeBelow(&set->root);
  set->root = OccluderNode{};
  set->dirty = false;
  for (Occluder* o : set->occluders) Insert(&set->root, o);
}

// Depth first, slot 0 and its side before slot 1, on a stack of its own.
void Collect(const OccluderNode* root, const Vec3& eye, Array<OccluderWalk>* stack, Array<Occluder*>* out) {
  constexpr float r = OCCLUDERS_RANGE;
  stack->SetCount(0);
  stack->Add({root, 0});
  while (stack->Count()) {
    OccluderWalk& top = stack->Last();
    if (top.slot == 2) {
      stack->SetCount(stack->Count() - 1);
      continue;
    }
    const OccluderNode* node = top.node;
    // Advanced before anything is pushed: the Add below may move the stack's storage, after which
    // `top` must not be used.
    const int k = top.slot++;
    if (k == 0) EDASSERTMSG(node->item[0] || !node->item[1], "occluder tree node with only its second slot filled");
    Occluder* o = node->item[k];
    // Nothing can hang below an empty slot, since Insert makes children only once both slots are
    // filled.
    if (!o) continue;
    const float d2 = Distance2(o->centre, eye);
    if (d2 <= r * r) out->Add(o);
    // Every centre below lies within radius[k] of this item, so the side is skipped when the item
    // is farther away than r + radius[k]. With a radius of 5,000, an item 24,000 away is out of
    // range itself but its side is still searched; at 26,000 it is not.
    if (node->child[k] && r + node->radius[k] >= ApproxRoot(d2)) stack->Add({node->child[k], 0});
  }
}

void DestroyOccluder(Occluder* o) {
  HandleCloseSafe(o->display);
  delete o;
}

// ---- The map's chunk table row ------------------------------------------------------------

void RowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->occluders, "occluders made twice");
  map->occluders = OccludersCreateEmpty();
}

bool RowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
               MsProgress*, MapState* map) {
  EDASSERTMSG(!map->occluders, "occluders made twice");
  map->occluders = OccludersImport(size, data, names);
  return map->occluders != nullptr;
}

void RowDestroy(MapDataForm, MapState* map) {
  // The set may be null here after a refused import; OccludersDestroy accepts that.
  OccludersDestroy(map->occluders);
  map->occluders = nullptr;
}

// Registers the row during static initialisation; the variable exists only to run the lambda.
[[maybe_unused]] const bool s_row = [] {
  MapChunkTypeRegister(MAP_CHUNK_OCCLUDERS, RowCreate, RowImport, RowDestroy, nullptr);
  return true;
}();

}  // namespace

OccluderSet* OccludersCreateEmpty() { return new OccluderSet; }

void OccludersDestroy(OccluderSet* set) {
  if (!set) return;
  FreeBelow(&set->root);
  // The list owns the occluders; the tree nodes only point at them, so each is deleted once.
  for (Occluder* o : set->occluders) DestroyOccluder(o);
  delete set;
}

void OccludersAdd(OccluderSet* set, Occluder* occluder) {
  set->occluders.Add(occluder);
  // Only marks the tree, so adding many occluders costs a single rebuild at the next
  // OccludersApply.
  set->dirty = true;
}

void OccludersApply(OccluderSet* set, const Vec3& camera, Array<Vec3>* points, uint32_t* count) {
  EDASSERTMSG(set && points && count, "OccludersApply without a set or outputs");
  if (set->dirty) Rebuild(set);
  set->scratch.SetCount(0);
  Collect(&set->root, camera, &set->walk, &set->scratch);
  *count = set->scratch.Count();
  // Appends without clearing, while *count covers this call alone: three imported occluders in
  // range add twelve points. A caller reusing the array must empty it first.
  for (const Occluder* o : set->scratch) points->Append(o->points.Data(), o->points.Count());
}

void OccludersAddToDraw(OccluderSet* set, Array<HandleRec*>* list) {
  EDASSERTMSG(set && list, "OccludersAddToDraw without a set or list");
  if (!set->display) return;
  for (Occluder* o : set->occluders)
    if (o->display) list->Add(o->display);
}
