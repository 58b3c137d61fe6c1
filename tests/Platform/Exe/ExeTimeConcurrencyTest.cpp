/*
 * Checks that the current property context belongs to one thread: a new thread reads null while
 * the setting thread still sees its block.
 */
#include "Platform/Exe/ExeTimeApi.h"

#include "Base/rtl/PropApi.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

TEST(ExeTimeConcurrency, CurrentContextIsPerThread) {
  PropSet block{};
  EXPECT_EQ(ExeGetContext(), nullptr);
  ExeSetContext(&block);
  PropSet* seen = &block;
  std::thread other([&] { seen = ExeGetContext(); });
  other.join();
  EXPECT_EQ(seen, nullptr);  // null on a new thread
  EXPECT_EQ(ExeGetContext(), &block);
  ExeSetContext(nullptr);
}

}  // namespace
