// Hash table sizing and linking; lookups are inline in the header.
#include "Base/rtl/HashApi.h"

#include "Base/rtl/MemApi.h"

#include <new>

static uint32_t BucketLinkOffset(const HashRaw* h) {
  return h->linkOffset + uint32_t(offsetof(HashLink, bucket));
}

// Appends at the end of a bucket; the item's bucket link is unlinked.
static void BucketAppend(ListRaw* bucket, void* item, ListLink* link) {
  ListLink* head = &bucket->head;
  link->prev = head->prev;
  // A next field holds an item address, or a value with its low bit set at the end of the list,
  // while prev holds a link address. The new link must take over the old last link's end value
  // before that link is pointed at the item.
  link->next = head->prev->next;
  head->prev->next = reinterpret_cast<uintptr_t>(item);
  head->prev = link;
}

static void MakeBuckets(HashRaw* h, uint32_t n) {
  h->buckets = static_cast<ListRaw*>(MEMALLOC(sizeof(ListRaw) * n, 0));
  for (uint32_t i = 0; i < n; ++i) ListRawInit(new (&h->buckets[i]) ListRaw, BucketLinkOffset(h));
  h->mask = n - 1;
}

static void DropBuckets(HashRaw* h) {
  if (!h->buckets) return;
  // The items outlive the bucket array, so their bucket links must read as unlinked before it is
  // freed; BucketAppend and the check in HashRawAdd rely on that.
  for (uint32_t i = 0; i <= h->mask; ++i) ListRawUnlinkAll(&h->buckets[i]);
  MemFree(h->buckets);
  h->buckets = nullptr;
}

void HashRawInit(HashRaw* h, uint32_t linkOffset, uint32_t sizeHint, uint32_t autoLimit) {
  EDASSERT((linkOffset & 3) == 0);
  // Above 2^31 the doubling below would wrap to 0 and never end. A hint of 100 gives 128 buckets.
  EDASSERTMSG(sizeHint <= 0x80000000u, "hash size hint too large");
  h->linkOffset = linkOffset;
  h->autoLimit = autoLimit;
  h->count = 0;
  h->buckets = nullptr;
  ListRawInit(&h->all, linkOffset + uint32_t(offsetof(HashLink, all)));
  uint32_t n = HASH_INITIAL_BUCKETS;
  while (n < sizeHint) n *= 2;
  MakeBuckets(h, n);
}

void HashRawDestroy(HashRaw* h) {
  DropBuckets(h);
  ListRawUnlinkAll(&h->all);
  h->mask = 0;
  h->count = 0;
}

void HashRawAdd(HashRaw* h, void* item, uint32_t hash) {
  EDASSERT(item && (reinterpret_cast<uintptr_t>(item) & 3) == 0);
  HashLink* link = HashRawLinkOf(h, item);
  EDASSERTMSG(!ListLinkIsLinked(&link->all) && !ListLinkIsLinked(&link->bucket),
              "hash item is already in a table");
  link->hash = hash;
  uint32_t doubled = 2 * (h->mask + 1);
  // With 2^31 buckets the doubled value wraps to 0, which would pass the limit test by itself.
  if (doubled <= h->autoLimit && doubled != 0) {
    // Grow before the bucket would receive its fifth item.
    uint32_t inBucket = 0;
    for (void* it = HashRawBucketFirst(h, hash); it && inBucket < 4; it = HashRawBucketNext(h, it)) ++inBucket;
    if (inBucket >= 4) HashRawResize(h, doubled);
  }
  // Growing has to come before this insert: HashRawResize relinks whatever is in this list, so the
  // new item would otherwise enter its bucket twice.
  ListRawInsert(&h->all, item, LIST_INSERT_BEFORE, nullptr);
  BucketAppend(&h->buckets[hash & h->mask], item, &link->bucket);
  ++h->count;
}

void HashRawRemove(HashRaw* h, void* item) {
  EDASSERT(item);
  HashLink* link = HashRawLinkOf(h, item);
  EDASSERTMSG(ListLinkIsLinked(&link->all), "hash item is in no table");
  ListLinkUnlink(&link->all);
  ListLinkUnlink(&link->bucket);
  --h->count;
}

void HashRawResize(HashRaw* h, uint32_t buckets) {
  EDASSERTMSG(buckets >= 2 && (buckets & (buckets - 1)) == 0, "hash bucket count must be a power of two");
  if (h->buckets && buckets == h->mask + 1) return;
  DropBuckets(h);
  MakeBuckets(h, buckets);
  // Walking in insertion order keeps that order within each bucket. An item with hash 13 moves
  // from bucket 5 to bucket 13 when 8 buckets become 16.
  for (void* item = ListRawFirst(&h->all); item; item = ListRawNext(&h->all, item)) {
    HashLink* link = HashRawLinkOf(h, item);
    BucketAppend(&h->buckets[link->hash & h->mask], item, &link->bucket);
  }
}
