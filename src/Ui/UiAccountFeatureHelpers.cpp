#include "Ui/UiAccountFeatureApi.h"

#include "Base/rtl/AssertApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Const/ConstApi.h"

namespace {

// The account values each feature type stands for; the first one names it.
struct UiAcctFeatureIds {
  uint32_t count;
  uint32_t ids[2];
};
constexpr UiAcctFeatureIds kUiAcctFeatureIds[UI_ACCOUNT_FEATURE_NONE] = {
    {1, {5, 0}}, {1, {36, 0}}, {1, {4, 0}}, {2, {2, 44}}, {2, {3, 45}},
};

const UiAcctFeatureIds& UiAcctFeatureRow(uint32_t type) {
  EDASSERTMSG(type < UI_ACCOUNT_FEATURE_NONE, "UiAccountFeatureHelpers: not a feature type");
  return kUiAcctFeatureIds[type];
}

}  // namespace

uint32_t UiAccountFeatureType(uint32_t accountValueId) {
  for (uint32_t type = 0; type < UI_ACCOUNT_FEATURE_NONE; ++type) {
    const UiAcctFeatureIds& row = kUiAcctFeatureIds[type];
    for (uint32_t i = 0; i < row.count; ++i)
      if (row.ids[i] == accountValueId) return type;
  }
  return UI_ACCOUNT_FEATURE_NONE;
}

uint32_t UiAccountFeatureInfo(uint32_t type) { return ConstGetAccountNameId(UiAcctFeatureRow(type).ids[0]); }

uint32_t UiAccountFeatureAmount(uint32_t type) {
  const UiAcctFeatureIds& row = UiAcctFeatureRow(type);
  // The server sets both values: a sum that wrapped would show a few units
  // the account does not have, so it stops at the largest count instead.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < row.count; ++i) sum += AcctFeatureValue(row.ids[i]);
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}
