#pragma once
// Intrusive hash table. Items embed a HashLink: their 32-bit hash (from the
// owner), a link in the table's list of all items (insertion order) and a
// link in their bucket. The bucket count is a power of two, 8 at first; an add
// doubles it while the target bucket already holds four items, up to the
// table's automatic limit (1,024 unless the owner sets another), after which
// buckets simply grow longer. Items keep their insertion order everywhere.
#include "Base/rtl/ListApi.h"

constexpr uint32_t HASH_INITIAL_BUCKETS = 8;
constexpr uint32_t HASH_DEFAULT_AUTO_LIMIT = 1024;

struct HashLink {
  uint32_t hash;
  ListLink all;     // in the table's list of all items
  ListLink bucket;  // in its bucket
};

struct HashRaw {
  ListRaw all;
  ListRaw* buckets;
  uint32_t mask;       // bucket count - 1
  uint32_t autoLimit;  // largest bucket count reached by growing on add
  uint32_t linkOffset; // of the HashLink inside items
  uint32_t count;
};

void HashRawInit(HashRaw* h, uint32_t linkOffset, uint32_t sizeHint, uint32_t autoLimit);
void HashRawDestroy(HashRaw* h);
void HashRawAdd(HashRaw* h, void* item, uint32_t hash);
void HashRawRemove(HashRaw* h, void* item);
void HashRawResize(HashRaw* h, uint32_t buckets);

inline HashLink* HashRawLinkOf(const HashRaw* h, const void* item) {
  return reinterpret_cast<HashLink*>(reinterpret_cast<uintptr_t>(item) + h->linkOffset);
}
// First item of the bucket for `hash`, or null; walk on with HashRawBucketNext.
inline void* HashRawBucketFirst(const HashRaw* h, uint32_t hash) {
  uintptr_t next = h->buckets[hash & h->mask].head.next;
  return (next & 1) ? nullptr : reinterpret_cast<void*>(next);
}
inline void* HashRawBucketNext(const HashRaw* h, const void* item) {
  uintptr_t next = HashRawLinkOf(h, item)->bucket.next;
  return (next & 1) ? nullptr : reinterpret_cast<void*>(next);
}

#define HASH_LINK_OFFSET(Type, member) static_cast<uint32_t>(offsetof(Type, member))

template <typename T>
class Hash {
 public:
  // `sizeHint`, when given, is rounded up to a power of two (at least 8) for
  // the first bucket count. Owners of large tables should give a hint rather
  // than lift `autoLimit`: growing on a bucket's fifth item keeps the load
  // low, so a table of a million items left to grow by itself ends up with
  // tens of millions of buckets.
  explicit Hash(uint32_t linkOffset, uint32_t sizeHint = 0, uint32_t autoLimit = HASH_DEFAULT_AUTO_LIMIT) {
    HashRawInit(&raw_, linkOffset, sizeHint, autoLimit);
  }
  ~Hash() { HashRawDestroy(&raw_); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  void Add(T* item, uint32_t hash) { HashRawAdd(&raw_, item, hash); }
  void Remove(T* item) { HashRawRemove(&raw_, item); }
  // n must be a power of two and at least 2.
  void Resize(uint32_t buckets) { HashRawResize(&raw_, buckets); }

  // The first item, in insertion order, whose hash is `hash` and for which
  // `equal(const T&)` holds; null when none.
  template <typename Equal>
  T* Find(uint32_t hash, Equal&& equal) const {
    return FindFrom(static_cast<T*>(HashRawBucketFirst(&raw_, hash)), hash, equal);
  }
  // The next item after `item` with the same hash and an equal key.
  template <typename Equal>
  T* FindNext(const T* item, Equal&& equal) const {
    uint32_t hash = HashOf(item);
    return FindFrom(static_cast<T*>(HashRawBucketNext(&raw_, item)), hash, equal);
  }

  uint32_t HashOf(const T* item) const { return HashRawLinkOf(&raw_, item)->hash; }
  uint32_t Count() const { return raw_.count; }
  uint32_t BucketCount() const { return raw_.mask + 1; }
  void SetAutoLimit(uint32_t limit) { raw_.autoLimit = limit; }

  // Insertion order.
  T* First() const { return static_cast<T*>(ListRawFirst(&raw_.all)); }
  T* Next(const T* item) const { return static_cast<T*>(ListRawNext(&raw_.all, item)); }
  typename List<T>::Iterator begin() const { return typename List<T>::Iterator(&raw_.all, First()); }
  typename List<T>::Iterator end() const { return typename List<T>::Iterator(&raw_.all, nullptr); }

  HashRaw* Raw() { return &raw_; }

 private:
  template <typename Equal>
  T* FindFrom(T* item, uint32_t hash, Equal& equal) const {
    for (; item; item = static_cast<T*>(HashRawBucketNext(&raw_, item))) {
      if (HashRawLinkOf(&raw_, item)->hash == hash && equal(*item)) return item;
    }
    return nullptr;
  }

  HashRaw raw_;
};
