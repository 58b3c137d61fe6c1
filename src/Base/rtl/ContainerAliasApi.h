#pragma once
// Free-function names for container operations, as thin forwards to the
// templates. Callers that think in per-element-size helpers ("ArraySetSize24",
// "ArrayCopy12", "FifoResize8") use the name without the size: the element
// type carries the size, and every instance shares one implementation.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/FifoApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/PriQApi.h"

// --- dynamic array -------------------------------------------------------------

// An empty array with the given growth step ("ArrayInitStep10" is step 10).
template <typename T>
void ArrayInit(Array<T>* a, uint32_t step = ARRAY_DEFAULT_STEP) {
  *a = Array<T>(step);
}
// Frees the storage; the growth step stays.
template <typename T>
void ArrayFreeStorage(Array<T>* a) {
  a->FreeStorage();
}
template <typename T>
void ArrayReset(Array<T>* a) {
  a->FreeStorage();
}
template <typename T>
void ArrayDestroy(Array<T>* a) {
  a->FreeStorage();
}
// Storage of exactly `capacity` elements, keeping the first ones; the count
// becomes `count`.
template <typename T>
void ArraySetCapacity(Array<T>* a, uint32_t capacity, uint32_t count) {
  a->SetCapacity(capacity, count);
}
template <typename T>
void ArraySetSize(Array<T>* a, uint32_t capacity, uint32_t count) {
  a->SetCapacity(capacity, count);
}
template <typename T>
void ArrayReserve(Array<T>* a, uint32_t capacity, uint32_t count) {
  a->SetCapacity(capacity, count);
}
// Grows the capacity by the growth rule when needed, never shrinking it, and
// sets the count.
template <typename T>
void ArrayGrowSize(Array<T>* a, uint32_t count) {
  a->GrowToCount(count);
}
template <typename T>
void ArrayGrowSize(Array<T>* a, uint32_t capacity, uint32_t count) {
  EDASSERT(count <= capacity);
  if (count < a->Count()) a->SetCount(count);
  a->Reserve(capacity);
  a->GrowToCount(count);
}
template <typename T>
void ArrayCopyConstruct(Array<T>* dst, const Array<T>& src) {
  *dst = Array<T>(src);
}
template <typename T>
void ArrayAssign(Array<T>* dst, const Array<T>& src) {
  *dst = src;
}
template <typename T>
uint32_t ArrayAdd(Array<T>* a, const T& value) {
  return a->Add(value);
}
template <typename T>
uint32_t ArrayAppend(Array<T>* a, const T& value) {
  return a->Add(value);
}
template <typename T>
uint32_t ArrayPush(Array<T>* a, const T& value) {
  return a->Add(value);
}
template <typename T>
T* ArrayPushNew(Array<T>* a) {
  return a->AddNew();
}
template <typename T>
void ArrayAppendBlock(Array<T>* a, const T* values, uint32_t n) {
  a->Append(values, n);
}
template <typename T>
void ArrayInsert(Array<T>* a, uint32_t index, const T& value) {
  a->Insert(index, value);
}
// Removes the element keeping the order; returns the new count.
template <typename T>
uint32_t ArrayRemoveAt(Array<T>* a, uint32_t index) {
  a->DeleteAt(index);
  return a->Count();
}
template <typename T>
void ArrayMoveRange(Array<T>* a, uint32_t dst, uint32_t src, uint32_t n) {
  a->MoveRange(dst, src, n);
}
// Appends a 32-bit element; returns the new count.
inline uint32_t ArrayPushWord(Array<uint32_t>* a, uint32_t value) { return a->Add(value); }
// Forgets the elements; the storage stays.
template <typename T>
void ArrayClearCount(Array<T>* a) {
  a->SetCount(0);
}
// Frees the storage of an array a record holds and leaves it empty.
template <typename T>
void ArrayFreeAt(Array<T>* a) {
  a->FreeStorage();
}
template <typename T>
T* ArrayLast(Array<T>* a) {
  return &a->Last();
}
template <typename T>
T* ArrayAt(Array<T>* a, uint32_t index) {
  return &(*a)[index];
}
template <typename T>
const T* ArrayAtConst(const Array<T>* a, uint32_t index) {
  return &(*a)[index];
}
// Binary search in an array of pointers sorted by address: writes the
// position of the first element not below `value` and returns the element
// when it equals `value`, else null.
template <typename T>
T* ArrayLowerBoundByAddress(const Array<T*>* a, const void* value, uint32_t* position) {
  uint32_t lo = 0, hi = a->Count();
  auto key = reinterpret_cast<uintptr_t>(value);
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (reinterpret_cast<uintptr_t>(a->Data()[mid]) < key) lo = mid + 1;
    else hi = mid;
  }
  *position = lo;
  return lo < a->Count() && reinterpret_cast<uintptr_t>(a->Data()[lo]) == key ? a->Data()[lo] : nullptr;
}

// --- intrusive list --------------------------------------------------------------

inline void LinkInit(ListLink* link) { ListLinkInit(link); }
template <typename T>
void ListInitHead(List<T>* list, uint32_t offset) {
  list->SetOffset(offset);
}
template <typename T>
void ListSetOffset(List<T>* list, uint32_t offset) {
  list->SetOffset(offset);
}
// Mode 1 inserts after the reference (at the front for null), mode 2 before
// it (at the back for null).
template <typename T>
void ListInsert(List<T>* list, T* node, int mode, T* ref) {
  list->Insert(node, mode, ref);
}
template <typename T>
void ListAddHead(List<T>* list, T* node) {
  list->AddHead(node);
}
template <typename T>
void ListAddTail(List<T>* list, T* node) {
  list->AddTail(node);
}
template <typename T>
T* ListNext(const List<T>* list, const T* node) {
  return list->Next(node);
}
template <typename T>
T* ListPrev(const List<T>* list, const T* node) {
  return list->Prev(node);
}
template <typename T>
void ListNodeUnlink(List<T>* list, T* node) {
  list->Unlink(node);
}
template <typename T>
void ListDestroy(List<T>* list) {
  list->UnlinkAll();
}
// The two links of a node that sits in two lists: both start unlinked, and
// both leave their lists (the second first). Unlinking an unlinked link does nothing.
inline void ListLinkPairInit(ListLink* first, ListLink* second) {
  ListLinkInit(first);
  ListLinkInit(second);
}
inline void ListLinkPairUnlink(ListLink* first, ListLink* second) {
  ListLinkUnlink(second);
  ListLinkUnlink(first);
}

// --- hash table ----------------------------------------------------------------

template <typename T>
void HashTableSetBuckets(Hash<T>* h, uint32_t buckets) {
  h->Resize(buckets);
}
template <typename T>
void HashTableResize(Hash<T>* h, uint32_t buckets) {
  h->Resize(buckets);
}
template <typename T>
void HashTableInsert(Hash<T>* h, T* item, uint32_t hash) {
  h->Add(item, hash);
}
template <typename T>
void HashTableRemove(Hash<T>* h, T* item) {
  h->Remove(item);
}
template <typename T, typename Equal>
T* HashFind(const Hash<T>* h, uint32_t hash, Equal&& equal) {
  return h->Find(hash, equal);
}

// --- priority queue and ring queue ---------------------------------------------

template <typename T, bool (*Before)(const T&, const T&)>
T* PriQItemAt(const PriQ<T, Before>* q, uint32_t index) {
  return q->At(index);
}
// An item's queue link as in no queue.
inline void PriQClearItemLink(PriQLink* link) { *link = PriQLink{}; }
template <typename T>
void FifoResize(Fifo<T>* f, uint32_t capacity, uint32_t keep) {
  f->SetCapacity(capacity, keep);
}
