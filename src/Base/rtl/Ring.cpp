/*
 * Links members into circular lists and keeps a copy of the ring's value in each one. RingInit
 * must come first, since the other calls follow the links as they stand.
 */
#include "Base/rtl/RingApi.h"

#include "Base/rtl/AssertApi.h"

void RingInit(RingMember* member, void* value) {
  EDASSERT(member);
  member->prev = member;
  member->next = member;
  member->value = value;
}

void RingJoin(RingMember* member, RingMember* ring) {
  EDASSERT(member && ring);
  EDASSERT(member->next == member && member != ring);
  member->prev = ring;
  member->next = ring->next;
  ring->next->prev = member;
  ring->next = member;
  member->value = ring->value;
}

void RingSetValue(RingMember* member, void* value) {
  EDASSERT(member);
  RingMember* m = member;
  do {
    m->value = value;
    m = m->next;
  } while (m != member);
}

void RingDissolve(RingMember* member) {
  EDASSERT(member);
  if (member->next == member) return;
  RingMember* m = member;
  do {
    // Read before RingInit links m to itself, which would end the walk after one member.
    RingMember* next = m->next;
    RingInit(m);
    m = next;
  } while (m != member);
}
