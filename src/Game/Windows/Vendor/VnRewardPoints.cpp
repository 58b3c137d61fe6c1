// The reward-point display and the account features summary of the unlock
// pages: the price of the selection, or what the account holds that makes it free.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiAccountFeatureApi.h"

#include <vector>

namespace {

// Shows either the character's reward counter or the price of a selection, and lists the account
// features that can cover such a price. A mode from 0 to 4 is turned into a feature type by
// VnModeFeatureType; if the account holds that type the selection is free, otherwise the counter
// must reach the amount. Both controls keep their mode, rebuild one text child when it changes,
// and listen for the game event that can make their text out of date. The free functions at the
// end hold the rules the controls share.
constexpr uint32_t kVnRewardCounter = 11;
constexpr uint32_t kVnRewardTextBalance = 1070, kVnRewardTextNone = 3, kVnRewardTextItemCovered = 1074,
                   kVnRewardTextSkillCovered = 1080, kVnRewardTextItemPrice = 1075, kVnRewardTextSkillPrice = 1081;
constexpr uint32_t kVnFeatureTextEntry = 1065, kVnFeatureTextWhole = 1066, kVnFeatureTextTwo = 1067,
                   kVnFeatureTextMore = 1068, kVnFeatureTextLastTwo = 1069, kVnFeatureTextLiteral = 8;
constexpr uint32_t kVnFeatureNoName = 100298;
constexpr uint32_t kVnRewardTextStyle = 0x380, kVnSummaryTextStyle = 0x300;

// The range test comes first, so the "no feature" type is never looked up and counts as not held.
bool VnFeatureHeld(uint32_t type) { return type < UI_ACCOUNT_FEATURE_NONE && UiAccountFeatureAmount(type) != 0; }

// Where the features' name ids come from: the account's own unless a test replaced it.
uint32_t (*s_vnFeatureNameSource)(uint32_t type) = nullptr;
void VnFeatureNameReset() { s_vnFeatureNameSource = nullptr; }
// Registered during static initialisation, so a name source set by one test can be cleared by the
// common reset.
const bool s_vnFeatureNameReset = GmWinResetRegister("VnFeatureNames", VnFeatureNameReset);

// A held feature's name; one without a name text shows the placeholder.
const wchar* VnFeatureName(uint32_t type) {
  const uint32_t id = s_vnFeatureNameSource ? s_vnFeatureNameSource(type) : UiAccountFeatureInfo(type);
  return TextFromId(id == kVnFeatureNoName ? kVnRewardTextNone : id);
}

class VnRewardPoints : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kVnRewardTextStyle, 0, CtlTextProc, 0, nullptr);
    // The balance reads the counter itself; a price keeps 0 and no mode until its owner sends
    // them. The text child has to exist before Rebuild, which does nothing without it.
    if (Balance()) amount_ = ChCliGetCharWord(kVnRewardCounter);
    Rebuild();
    FrListen(frameId, GameEvtCharCounterChanged::kNumber);
  }
  void OnPreferredSize(uintptr_t p) override { CtlSizeFromChild0(frameId, reinterpret_cast<const FrPreferredSizeRec*>(p)); }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_REWARD_MSG_CAN_PAY: {
        EDASSERTMSG(p && !Balance(), "VnRewardPoints: a payment question without a result, or to the balance");
        const uint32_t can = VnRewardPointsCanPay(mode_, amount_) ? 1 : 0;
        // The answer goes out both through the pointer and as the return value.
        if (p) *reinterpret_cast<uint32_t*>(p) = can;
        return can;
      }
      case VN_REWARD_MSG_AMOUNT:
      case VN_REWARD_MSG_MODE: {
        EDASSERTMSG(!Balance(), "VnRewardPoints: the balance has no amount or mode of its own");
        // Amount and mode share one path: the reference picks the field, and a repeated value
        // returns without a rebuild.
        uint32_t& field = message == VN_REWARD_MSG_AMOUNT ? amount_ : mode_;
        if (message == VN_REWARD_MSG_MODE) EDASSERTMSG(p <= VN_REWARD_MODE_NONE, "VnRewardPoints: a mode above 4");
        if (field == uint32_t(p)) return 0;
        field = uint32_t(p);
        Rebuild();
        return 0;
      }
      case GameEvtCharCounterChanged::kNumber:
        if (GameEvtValueOf<GameEvtCharCounterChanged>(p) != kVnRewardCounter) return 0;
        if (Balance()) amount_ = ChCliGetCharWord(kVnRewardCounter);
        // A price rebuilds too: its amount is the same, but its warning colour depends on the
        // counter that just changed.
        Rebuild();
        return 0;
      default: return 0;
    }
  }

 private:
  bool Balance() const { return FrTestStyle(frameId, VN_REWARD_STYLE_BALANCE) != 0; }

  // The order of the tests matters: the balance ignores the mode, no mode shows the placeholder, a
  // held feature hides the price, and only then is the amount shown. Text arguments go in as pairs
  // of a slot number and a value, closed by 0.
  void Rebuild() {
    const FrId text = FrGetChild(frameId, 0);
    if (!text) return;
    const bool skill = mode_ == 2 || mode_ == 3;
    const uint32_t type = mode_ <= VN_REWARD_MODE_NONE ? VnModeFeatureType(mode_) : UI_ACCOUNT_FEATURE_NONE;
    if (Balance()) {
      CtlTextSetText(text, TextFormatId(kVnRewardTextBalance, 1, amount_, 0));
    } else if (mode_ == VN_REWARD_MODE_NONE) {
      CtlTextSetText(text, TextFromId(kVnRewardTextNone));
    } else if (VnFeatureHeld(type)) {
      CtlTextSetText(text, TextFormatId(skill ? kVnRewardTextSkillCovered : kVnRewardTextItemCovered, 1, 1u, 10,
                                        VnFeatureName(type), 0));
    } else {
      CtlTextSetText(text, TextFormatId(skill ? kVnRewardTextSkillPrice : kVnRewardTextItemPrice, 1, amount_, 0));
    }
    // Only frames with the warn style can turn to the short colour: a balance at zero, or a price
    // that VnRewardPointsCanPay refuses.
    bool shortOf = false;
    if (FrTestStyle(frameId, VN_REWARD_STYLE_WARN))
      shortOf = Balance() ? amount_ == 0 : !VnRewardPointsCanPay(mode_, amount_);
    CtlTextMlSetColor(text, shortOf ? VN_REWARD_COLOUR_SHORT : VN_REWARD_COLOUR_PLAIN);
  }

  uint32_t amount_ = 0, mode_ = VN_REWARD_MODE_NONE;
};

class VnAccountFeaturesSummary : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    EDASSERTMSG(FrTestStyle(frameId, VN_SUMMARY_STYLE), "VnAccountFeaturesSummary: created without style 0x1000");
    FrCreate(frameId, kVnSummaryTextStyle, 0, CtlTextMlProc, 0, nullptr);
    Rebuild();
    FrListen(frameId, GameEvtAcctValueSet::kNumber);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId text = FrGetChild(frameId, 0);
    if (!size || !text) return;
    // The incoming size is read as two floats, width then height, and the text child fills all of
    // it.
    FrRect room{0, 0, size[0], size[1]};
    FrPlaceInRect(text, FR_PLACE_FILL_X | FR_PLACE_FILL_Y, &room, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override { CtlSizeFromChild0(frameId, reinterpret_cast<const FrPreferredSizeRec*>(p)); }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_SUMMARY_MSG_NONE_HELD: {
        EDASSERTMSG(p, "VnAccountFeaturesSummary: no result");
        // Starts as "none held", and a single held type is enough to clear it.
        uint32_t none = 1;
        for (uint32_t type = 0; type < UI_ACCOUNT_FEATURE_NONE; ++type)
          if (VnFeatureHeld(type)) none = 0;
        if (p) *reinterpret_cast<uint32_t*>(p) = none;
        return none;
      }
      case VN_SUMMARY_MSG_MODE:
        EDASSERTMSG(p <= VN_REWARD_MODE_NONE, "VnAccountFeaturesSummary: a mode above 4");
        if (mode_ == uint32_t(p)) return 0;
        mode_ = uint32_t(p);
        // The mode decides which entry is highlighted, so a new mode needs a new text even though
        // the holdings are the same.
        Rebuild();
        return 0;
      case GameEvtAcctValueSet::kNumber: Rebuild(); return 0;
      default: return 0;
    }
  }

 private:
  void Rebuild() {
    if (const FrId text = FrGetChild(frameId, 0)) CtlTextMlSetText(text, VnAccountFeaturesText(mode_));
  }
  uint32_t mode_ = VN_REWARD_MODE_NONE;
};

}  // namespace

// Modes 0 and 1 each prefer a type of their own and fall back to type 1. The returned type need
// not be held: mode 0 with neither type 0 nor type 1 held still gives 1, so callers test it with
// VnFeatureHeld.
uint32_t VnModeFeatureType(uint32_t mode) {
  switch (mode) {
    case 0: return VnFeatureHeld(0) ? 0 : 1;
    case 1: return VnFeatureHeld(2) ? 2 : 1;
    case 2: return 3;
    case 3: return 4;
    case VN_REWARD_MODE_NONE: return UI_ACCOUNT_FEATURE_NONE;
    default: EDASSERTMSG(false, "VnRewardPoints: a mode above 4"); return UI_ACCOUNT_FEATURE_NONE;
  }
}

// A held feature pays whatever the amount is. Otherwise the counter is read afresh and may equal
// the amount: 500 pays for 500 but not for 501. Without a mode the answer is false.
bool VnRewardPointsCanPay(uint32_t mode, uint32_t amount) {
  if (mode == VN_REWARD_MODE_NONE) return false;
  if (VnFeatureHeld(VnModeFeatureType(mode))) return true;
  return ChCliGetCharWord(kVnRewardCounter) >= amount;
}

const wchar* VnAccountFeaturesText(uint32_t mode) {
  const uint32_t marked = VnModeFeatureType(mode);
  std::vector<const wchar*> entries;
  for (uint32_t type : {4u, 3u, 2u, 1u, 0u}) {
    if (!VnFeatureHeld(type)) continue;
    const wchar* entry = TextFormatId(kVnFeatureTextEntry, 1, UiAccountFeatureAmount(type), 10, VnFeatureName(type), 0);
    // Only held types get this far, so a marked type the account lacks highlights nothing. The
    // colour tags are wrapped as literal texts to be joined with the formatted entry.
    if (type == marked)
      entry = TextConcat(TextConcat(TextFormatId(kVnFeatureTextLiteral, 7, u"<c=@Quest>", 0), entry),
                         TextFormatId(kVnFeatureTextLiteral, 7, u"</c>", 0));
    entries.push_back(entry);
  }
  const size_t n = entries.size();
  const wchar* joined = nullptr;
  if (n == 0) {
    joined = TextFromId(kVnRewardTextNone);
  } else if (n == 1) {
    joined = entries[0];
  } else if (n == 2) {
    joined = TextFormatId(kVnFeatureTextTwo, 10, entries[0], 11, entries[1], 0);
  } else {
    joined = TextFormatId(kVnFeatureTextLastTwo, 10, entries[n - 2], 11, entries[n - 1], 0);
    // Joins from the back, as each pattern takes one entry and the text built so far. With A, B, C
    // and D, C and D are joined first, then i is 1 for B and 0 for A. The test before the
    // decrement keeps the unsigned index from wrapping.
    for (size_t i = n - 2; i-- > 0;) joined = TextFormatId(kVnFeatureTextMore, 10, entries[i], 11, joined, 0);
  }
  return TextFormatId(kVnFeatureTextWhole, 10, joined, 0);
}

// Passing null goes back to the account's own names.
void VnSetFeatureNameSourceForTest(uint32_t (*source)(uint32_t type)) { s_vnFeatureNameSource = source; }

uint32_t VnRewardPointsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnRewardPoints>(msg, p1, p2);
}

uint32_t VnAccountFeaturesSummaryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnAccountFeaturesSummary>(msg, p1, p2);
}
