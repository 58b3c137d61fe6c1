// The crafting material cache: per material number the total the player
// carries and the stacks in ascending order of quantity, as singly linked
// lists through one node array, so that the craft page spends the smallest
// stacks first without sorting each time.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"

#include <new>
#include <vector>

namespace {

constexpr uint32_t kVnElemTypeMaterial = 11;
constexpr uint32_t kVnElemNodeStep = 21, kVnElemFreeStep = 64, kVnElemNodeReserve = 18;
// The build asks the item client for this many ids first and doubles while
// the answer fills the buffer; the cap bounds a broken inventory.
constexpr uint32_t kVnElemListFirst = 54, kVnElemListCap = 1u << 16;

struct VnElementNode {
  uint32_t item, quantity, next;
};

struct VnElementCache {
  struct Material {
    uint32_t total, head;
  } materials[VN_ELEMENT_MATERIALS];
  Array<VnElementNode> nodes{kVnElemNodeStep};
  Array<uint32_t> freeNodes{kVnElemFreeStep};
};

VnElementCache* s_vnElementCache = nullptr;
// One line per item of the material type that names no material.
uint32_t s_vnElementLogged = 0;

void VnElementCacheReset() {
  VnElementCache* c = s_vnElementCache;
  for (auto& m : c->materials) m = {0, 0};
  c->freeNodes.FreeStorage();
  c->nodes.SetCount(0);
  c->nodes.Add({0, 0, 0});
}

VnElementCache* VnElementCacheGet() {
  EDASSERTMSG(s_vnElementCache, "VnElementCache: no cache");
  return s_vnElementCache;
}

VnElementNode& VnElementNodeAt(VnElementCache* c, uint32_t index) {
  EDASSERTMSG(index < c->nodes.Count(), "VnElementCache: a node index outside the node array");
  return c->nodes[index < c->nodes.Count() ? index : 0];
}

// The material number of a material the cache keeps; VN_ELEMENT_NONE for
// any other item. The number comes from the server: a material item whose
// number is out of range is kept out with one log line, not a fatal check.
uint32_t VnElementMaterialOf(uint32_t item) {
  if (!item || !ItCliItemExists(item) || ItCliGetItemData(item)->type != kVnElemTypeMaterial) return VN_ELEMENT_NONE;
  if (!(ItCliGetItemState(item) & IT_STATE_COMPLETE)) return VN_ELEMENT_NONE;
  const uint32_t m = ItCliGetItemMod592(item);
  if (m < VN_ELEMENT_MATERIALS) return m;
  if (s_vnElementLogged != item) LOG_AT(2, "VnElementCache (item %u): material number %u out of range, not kept", item, m);
  s_vnElementLogged = item;
  return VN_ELEMENT_NONE;
}

// Links node `index` into material m's list after every stack not larger than q.
void VnElementInsert(VnElementCache* c, uint32_t m, uint32_t index, uint32_t item, uint32_t q) {
  uint32_t previous = 0;
  for (uint32_t at = c->materials[m].head; at && VnElementNodeAt(c, at).quantity <= q; at = VnElementNodeAt(c, at).next)
    previous = at;
  VnElementNode& node = VnElementNodeAt(c, index);
  node.item = item;
  node.quantity = q;
  uint32_t& link = previous ? VnElementNodeAt(c, previous).next : c->materials[m].head;
  node.next = link;
  link = index;
  c->materials[m].total += q;
}

// The node of `item` in material m's list (0: none) and its predecessor.
uint32_t VnElementFind(VnElementCache* c, uint32_t m, uint32_t item, uint32_t* previous) {
  *previous = 0;
  for (uint32_t at = c->materials[m].head; at; at = VnElementNodeAt(c, at).next) {
    if (VnElementNodeAt(c, at).item == item) return at;
    *previous = at;
  }
  return 0;
}

void VnElementUnlink(VnElementCache* c, uint32_t m, uint32_t index, uint32_t previous) {
  VnElementNode& node = VnElementNodeAt(c, index);
  (previous ? VnElementNodeAt(c, previous).next : c->materials[m].head) = node.next;
  node.next = 0;
  c->materials[m].total -= node.quantity;
}

// Moves a known node to the place of its new quantity; false when unchanged.
bool VnElementResort(VnElementCache* c, uint32_t m, uint32_t index, uint32_t previous, uint32_t item) {
  const uint32_t q = ItCliGetItemQuantity(item);
  if (VnElementNodeAt(c, index).quantity == q) return false;
  VnElementUnlink(c, m, index, previous);
  VnElementInsert(c, m, index, item, q);
  return true;
}

const bool s_vnElementReset = GmWinResetRegister("VnElementCache", [] {
  VnElementCacheDestroy();
  s_vnElementLogged = 0;
});

}  // namespace

void VnElementCacheBuild() {
  EDASSERTMSG(!s_vnElementCache, "VnElementCache: a second cache");
  if (s_vnElementCache) return;
  s_vnElementCache = new (MemAlloc(sizeof(VnElementCache), 0, "VnElementCache.cpp", __LINE__)) VnElementCache();
  s_vnElementCache->nodes.Reserve(kVnElemNodeReserve);
  VnElementCacheReset();
  // Every item the player carries: a material past the first few dozen
  // items counts as much as one before them.
  std::vector<uint32_t> ids;
  uint32_t count = 0;
  // The server may open the page before the player's inventory exists: nothing carried then.
  if (!ItCliHasInventory()) return;
  for (uint32_t capacity = kVnElemListFirst;; capacity *= 2) {
    ids.resize(capacity);
    count = 0;
    ItCliListInventoryItems(ItCliGetFirstBag(), capacity, ids.data(), &count);
    if (count < capacity || capacity >= kVnElemListCap) break;
  }
  for (uint32_t i = 0; i < count && i < ids.size(); ++i) VnElementCacheAddItem(ids[i]);
}

void VnElementCacheDestroy() {
  if (!s_vnElementCache) return;
  s_vnElementCache->~VnElementCache();
  MemFree(s_vnElementCache);
  s_vnElementCache = nullptr;
}

bool VnElementCacheExists() { return s_vnElementCache != nullptr; }

uint32_t VnElementCacheGetTotal(uint32_t material) {
  VnElementCache* c = VnElementCacheGet();
  EDASSERTMSG(material < VN_ELEMENT_MATERIALS, "VnElementCache: a material number above 40");
  return c && material < VN_ELEMENT_MATERIALS ? c->materials[material].total : 0;
}

uint32_t VnElementCacheAddItem(uint32_t item) {
  VnElementCache* c = VnElementCacheGet();
  const uint32_t m = c ? VnElementMaterialOf(item) : VN_ELEMENT_NONE;
  if (m == VN_ELEMENT_NONE) return 0;
  // An item the cache holds already is one stack: it moves to its quantity's
  // place instead of counting twice.
  uint32_t previous = 0;
  if (const uint32_t index = VnElementFind(c, m, item, &previous)) {
    VnElementResort(c, m, index, previous, item);
    return 1;
  }
  uint32_t index = 0;
  if (c->freeNodes.Count()) {
    index = c->freeNodes.Last();
    c->freeNodes.SetCount(c->freeNodes.Count() - 1);
  } else {
    index = c->nodes.Count();
    c->nodes.Add({0, 0, 0});
  }
  VnElementInsert(c, m, index, item, ItCliGetItemQuantity(item));
  return 1;
}

uint32_t VnElementCacheUpdateItem(uint32_t item) {
  VnElementCache* c = VnElementCacheGet();
  if (!c || !item || !ItCliItemExists(item) || !ItCliItemFlagBit2(item)) return 0;
  const uint32_t m = VnElementMaterialOf(item);
  if (m == VN_ELEMENT_NONE) return 0;
  uint32_t previous = 0;
  const uint32_t index = VnElementFind(c, m, item, &previous);
  return index && VnElementResort(c, m, index, previous, item) ? 1 : 0;
}

uint32_t VnElementCacheRemoveItem(uint32_t item) {
  VnElementCache* c = VnElementCacheGet();
  if (!c || !item) return 0;
  uint32_t m = VnElementMaterialOf(item), previous = 0, index = 0;
  if (m != VN_ELEMENT_NONE) {
    index = VnElementFind(c, m, item, &previous);
  } else if (!ItCliItemExists(item)) {
    // A stack the item client has let go of already: its node must not stay behind.
    for (m = 0; m < VN_ELEMENT_MATERIALS && !index; ++m) index = VnElementFind(c, m, item, &previous);
    --m;
  }
  if (!index) return 0;
  VnElementUnlink(c, m, index, previous);
  VnElementNodeAt(c, index) = {0, 0, 0};
  c->freeNodes.Add(index);
  return 1;
}

uint32_t VnElementCacheNext(uint32_t material, int32_t* cursor) {
  VnElementCache* c = VnElementCacheGet();
  EDASSERTMSG(material < VN_ELEMENT_MATERIALS && cursor, "VnElementCache: a walk without a material or cursor");
  if (!c || material >= VN_ELEMENT_MATERIALS || !cursor) return 0;
  // Cursor -1 is the end: it reads the sentinel, whose item is 0.
  const uint32_t at = *cursor == 0 ? c->materials[material].head : *cursor < 0 ? 0 : uint32_t(*cursor);
  const VnElementNode& node = VnElementNodeAt(c, at);
  *cursor = node.next ? int32_t(node.next) : -1;
  return node.item;
}
