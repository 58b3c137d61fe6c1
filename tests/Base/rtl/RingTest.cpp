/*
 * Checks a circular list whose members share one value: setting it through one member reaches all
 * of them, and dissolving through one leaves each alone with a null value.
 */
#include "Base/rtl/RingApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

TEST(Ring, ValueReachesEveryMemberAndDissolveSeparatesThem) {
  int owner = 0, other = 0;
  RingMember m[4];
  RingInit(&m[0], &owner);
  for (int i = 1; i < 4; ++i) {
    RingInit(&m[i]);
    // Only m[0] was given a value, so the later members must take &owner from the ring they join.
    RingJoin(&m[i], &m[i - 1]);
  }
  for (auto& member : m) EXPECT_EQ(member.value, &owner);

  RingSetValue(&m[2], &other);
  for (auto& member : m) EXPECT_EQ(member.value, &other);
  // The links form one circle in both directions.
  RingMember* walk = &m[0];
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(walk->next->prev, walk);
    walk = walk->next;
  }
  EXPECT_EQ(walk, &m[0]);

  RingDissolve(&m[1]);
  for (auto& member : m) {
    EXPECT_EQ(member.next, &member);
    EXPECT_EQ(member.prev, &member);
    EXPECT_EQ(member.value, nullptr);
  }
  // A member already alone keeps its value.
  RingSetValue(&m[3], &owner);
  RingDissolve(&m[3]);
  EXPECT_EQ(m[3].value, &owner);
  EXPECT_XQ_ASSERT(RingJoin(&m[0], &m[0]), "member != ring");
}

}  // namespace
