#include "Base/rtl/DataUpgradeApi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Steps append their version number to the record.
template <uint8_t V>
int AppendVersion(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out) {
  EXPECT_EQ(extra, 99u);
  EXPECT_EQ(out->Count(), 0u);
  out->Append(static_cast<const uint8_t*>(data), size);
  out->Add(V);
  return 1;
}
int Fail(uint32_t, const void*, uintptr_t, Array<uint8_t>* out) {
  out->Add(0xEE);  // half-written
  return 0;
}

TEST(DataUpgrade, StepsRunInTurnAndStopAtAMissingOrFailingStep) {
  const DataUpgradeStep all[] = {AppendVersion<0>, AppendVersion<1>, AppendVersion<2>, AppendVersion<3>,
                                 AppendVersion<4>, AppendVersion<5>, AppendVersion<6>, AppendVersion<7>};
  const DataUpgradeStep gap7[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, AppendVersion<6>, nullptr};
  const DataUpgradeStep fail8[] = {nullptr, nullptr, nullptr, nullptr, nullptr, AppendVersion<5>, AppendVersion<6>,
                                   AppendVersion<7>, Fail};
  const DataUpgradeStep fail5[] = {nullptr, nullptr, nullptr, nullptr, nullptr, Fail};
  struct Case {
    const DataUpgradeStep* steps;
    uint32_t from, to, reached;
    std::vector<uint8_t> record;
  };
  const Case kCases[] = {
      {all, 2, 6, 6, {0xAA, 2, 3, 4, 5}},          // even number of steps: the last lands in out
      {all, 3, 6, 6, {0xAA, 3, 4, 5}},             // odd: copied over from the work array
      {gap7, 6, 8, 7, {0xAA, 6}},                  // step for 7 missing
      {fail8, 5, 9, 8, {0xAA, 5, 6, 7}},           // the failing step's output is dropped
      {fail5, 5, 6, 5, {}},                         // nothing made
      {all, 4, 4, 4, {0x55}},                       // nothing to do: out untouched
  };
  for (const Case& c : kCases) {
    const uint8_t input = 0xAA;
    Array<uint8_t> out;
    if (c.from == c.to) out.Add(0x55);
    EXPECT_EQ(DataUpgrade(1, &input, c.from, c.to, c.steps, 99, &out), c.reached);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), c.record) << c.from << "->" << c.to;
  }
}

}  // namespace
