// The account's content page: what the account owns, as the server reports it.
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

constexpr uint32_t kActEdPlayTimeHigh = 0x40000000;

// Territories and account types name a bit of a 32-bit mask; a value outside
// 0-31 (an unknown territory is -1) names none, and only masks of 0 take it.
bool ActEdMaskTakes(uint32_t mask, int64_t value) {
  if (!mask) return true;
  return value >= 0 && value < 32 && (mask >> value & 1u);
}

class ActEdContentPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrApplyForm(frameId, u"ActEdContent"); }
};

}  // namespace

ActEdContentRow ActEdContentRowFor(const ActEdContentRule& rule, const ActEdAccountBits& account) {
  if (!ActEdMaskTakes(rule.territoryMask, account.territory) || !ActEdMaskTakes(rule.typeMask, account.type))
    return ACT_ED_ROW_NONE;
  if ((rule.contentMask || rule.featureMask) &&
      !(rule.contentMask & account.contentMask) && !(rule.featureMask & account.featureMask))
    return ACT_ED_ROW_NONE;
  if (uint32_t(rule.contentMask >> 32) == kActEdPlayTimeHigh && uint32_t(rule.contentMask) == 0)
    return ACT_ED_ROW_NONE;
  return rule.ownedMask & account.featureMask ? ACT_ED_ROW_OWNED : ACT_ED_ROW_NOT_OWNED;
}

uint32_t ActEdContentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActEdContentPage>(msg, p1, p2);
}
