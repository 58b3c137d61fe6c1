// The account feature types over the account client's values, as the
// server's value message leaves them in the client of slot 10.
#include "AcctProto.h"
#include "Client/Account/AcctCliApi.h"
#include "Ui/UiAccountFeatureApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace {

TEST(UiAccountFeature, TypeOfEveryAccountValue) {
  const struct {
    uint32_t id, type;
  } kCases[] = {
      {2, 3}, {44, 3}, {3, 4}, {45, 4}, {4, 2}, {5, 0}, {36, 1},
      {0, UI_ACCOUNT_FEATURE_NONE}, {1, UI_ACCOUNT_FEATURE_NONE}, {6, UI_ACCOUNT_FEATURE_NONE},
      {131, UI_ACCOUNT_FEATURE_NONE}, {0xFFFFFFFFu, UI_ACCOUNT_FEATURE_NONE},
  };
  for (const auto& c : kCases) EXPECT_EQ(UiAccountFeatureType(c.id), c.type) << "account value " << c.id;
}

TEST(UiAccountFeature, NameOfEveryType) {
  const uint32_t kNames[] = {2076, 78987, 2077, 2074, 2075};
  for (uint32_t type = 0; type < 5; ++type) EXPECT_EQ(UiAccountFeatureInfo(type), kNames[type]) << "type " << type;
  // Callers test for "none" first: it has neither name nor amount.
  for (uint32_t type : {UI_ACCOUNT_FEATURE_NONE, 0xFFFFFFFFu}) {
    EXPECT_XQ_ASSERT(UiAccountFeatureInfo(type), "UiAccountFeatureHelpers");
    EXPECT_XQ_ASSERT(UiAccountFeatureAmount(type), "UiAccountFeatureHelpers");
  }
}

class UiAccountFeatureAmountTest : public UiKit {
 protected:
  void SetUp() override {
    AcctCliInstallFactory();  // another suite's test may have left its own factory
    UiKit::SetUp();
    client = AcctClientGet();
    ASSERT_NE(client, nullptr) << "no account client in slot 10";
  }
  // The server's value message: the account has `total` units of `id`, `used` of them spent.
  void Value(uint32_t id, uint32_t total, uint32_t used) { client->AcctCliRecvMsg16(id, total, used); }

  AcctClient* client = nullptr;
};

TEST_F(UiAccountFeatureAmountTest, FreeUnitsOfEachType) {
  for (uint32_t type = 0; type < 5; ++type) EXPECT_EQ(UiAccountFeatureAmount(type), 0u) << "no values: type " << type;

  Value(44, 3, 2);
  Value(2, 1, 0);
  Value(36, 4, 9);  // more spent than held
  Value(5, 12, 2);
  Value(45, 0xFFFFFFF0u, 0);
  Value(3, 0xFFFFFFF0u, 0);
  // Type 2's value 4 is not in the table; type 4 would wrap to 0xFFFFFFE0.
  const uint32_t kAmounts[] = {10, 0, 0, 2, 0xFFFFFFFFu};
  for (uint32_t type = 0; type < 5; ++type) EXPECT_EQ(UiAccountFeatureAmount(type), kAmounts[type]) << "type " << type;

  // Either value of a two-value type alone counts as itself.
  Value(2, 0, 0);
  Value(3, 0, 0);
  EXPECT_EQ(UiAccountFeatureAmount(3), 1u);
  EXPECT_EQ(UiAccountFeatureAmount(4), 0xFFFFFFF0u);
}

}  // namespace
