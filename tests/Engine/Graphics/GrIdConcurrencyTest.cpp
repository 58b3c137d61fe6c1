// Id managers are shared between threads: register, lookup and release of one
// kind from two threads at once.
#include "Engine/Graphics/GrInternal.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Obj : CIGrObject {};

TEST(GrIdConcurrency, TwoThreadsRegisterAndReleaseInOneKind) {
  GrIdManager* mgr = GrIdManagerOf(GR_ID_PROGRAM_A);
  auto work = [mgr](int* failures) {
    Obj objects[8];
    for (int round = 0; round < 2000; ++round) {
      uint32_t ids[8];
      for (int i = 0; i < 8; ++i) ids[i] = GrIdRegister(mgr, &objects[i]);
      for (int i = 0; i < 8; ++i) {
        if (GrIdLookup(mgr, ids[i]) != &objects[i] || !GrIdExists(mgr, ids[i])) ++*failures;
        GrIdRelease(mgr, ids[i]);
      }
    }
  };
  int failures[2] = {};
  std::thread other(work, &failures[1]);
  work(&failures[0]);
  other.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
}

}  // namespace
