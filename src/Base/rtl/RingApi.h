#pragma once
// Rings of objects that share one value: each member links to the previous
// and the next member of a circular list; a member alone is a ring of one.
#include "Base/rtl/BaseTypesApi.h"

struct RingMember {
  RingMember* prev;
  RingMember* next;
  void* value;
};

// Makes the member a ring of its own with the given value.
void RingInit(RingMember* member, void* value = nullptr);
// Takes a member that is alone into the ring of `ring`, after `ring`, and
// gives it the ring's value.
void RingJoin(RingMember* member, RingMember* ring);
// Stores the value in every member of the member's ring.
void RingSetValue(RingMember* member, void* value);
// Makes every member of the ring a ring of its own with a null value; a
// member that is already alone keeps its value.
void RingDissolve(RingMember* member);

// The names other modules know these by.
inline void RingSetOwner(RingMember* member, void* owner) { RingSetValue(member, owner); }
inline void RingDetachAll(RingMember* member) { RingDissolve(member); }
