// Worker objects: references and their release.
#include "Platform/W9x/W9xInternal.h"

#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeServiceApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Destroy only counts here and frees nothing, so the test can keep the object on its stack and
// read the count after the last release.
class CountedObject final : public W9xObject {
 public:
  void Execute(void*, uint32_t) override {}
  void Complete(void*) override {}
  int destroyed = 0;

 protected:
  void Destroy() override { ++destroyed; }
};

TEST(W9xObject, LastReleaseDestroysAndAReleaseTooManyAsserts) {
  CountedObject object;
  // A new object already holds one reference, so this makes two and it takes the second Release to
  // destroy it.
  object.AddRef();
  object.Release();
  EXPECT_EQ(object.destroyed, 0);
  object.Release();
  EXPECT_EQ(object.destroyed, 1);
  EXPECT_XQ_ASSERT(object.Release(), "no reference");
  EXPECT_EQ(object.destroyed, 1);
}

}  // namespace
