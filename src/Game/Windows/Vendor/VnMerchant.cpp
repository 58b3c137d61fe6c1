// What the merchant pages share: the unit prices, the sale confirmation
// rule and the handling of the server's answer to a page's request.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kVnMerchantSlotKindPlain = 9, kVnMerchantConfirmFlags = 0x10 | 0x20000;

// One line for a price out of range, not one per refresh of the same item.
uint32_t s_vnMerchantLoggedItem = 0;
// One line for an unusable price factor, not one per offer it prices.
uint32_t s_vnMerchantLoggedFactor = 0;
bool s_vnMerchantFactorLogged = false;
void VnMerchantLogReset() {
  s_vnMerchantLoggedItem = s_vnMerchantLoggedFactor = 0;
  s_vnMerchantFactorLogged = false;
}
const bool s_vnMerchantLogReset = GmWinResetRegister("VnMerchantLog", VnMerchantLogReset);

bool VnMerchantRound(uint32_t item, float price, uint32_t* unit) {
  if (!(price >= 0.0f && price <= kMathUintLimit)) {
    if (s_vnMerchantLoggedItem != item) LOG_AT(2, "VnMerchant (item %u): no price in range", item);
    s_vnMerchantLoggedItem = item;
    *unit = 0;
    return false;
  }
  *unit = MathRoundToUint(price);
  return true;
}

}  // namespace

bool VnSellUnitPrice(uint32_t item, uint32_t* unit) {
  return VnMerchantRound(item, float(ItCliGetItemData(item)->auxWord), unit);
}

bool VnBuyUnitPrice(uint32_t item, float factor, uint32_t* unit) {
  // A factor from the server that is no number or negative prices nothing.
  if (!std::isfinite(factor) || factor < 0.0f) {
    const uint32_t bits = std::bit_cast<uint32_t>(factor);
    if (!s_vnMerchantFactorLogged || s_vnMerchantLoggedFactor != bits)
      LOG_AT(2, "VnMerchant: price factor %g unusable, no offer priced", double(factor));
    s_vnMerchantFactorLogged = true;
    s_vnMerchantLoggedFactor = bits;
    *unit = 0;
    return false;
  }
  const float value = float(ItCliGetItemData(item)->auxWord);
  return VnMerchantRound(item, value * factor * 2.0f, unit);
}

bool VnSellNeedsConfirm(uint32_t item) {
  return ItCliItemHasCustomText(item) || ItCliGetItemSlotKind(item) != kVnMerchantSlotKindPlain ||
         ItCliItemMarked(item) || (ItCliGetItemData(item)->flags & kVnMerchantConfirmFlags) != 0;
}

bool VnPageAnswer(FrId page, uint32_t kind, uint32_t message, uintptr_t record, bool* pending, int32_t box,
                  uint32_t doneSound) {
  if (!*pending) return false;
  if (message == GameEvtCharService199::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharService199>(record);
    if (!rec || rec->first != kind) return false;
    *pending = false;
    if (const FrId old = FrGetChild(page, box)) FrDestroy(old);
    UiMessageBoxCreate(page, box, TextFromId(VnErrorTextId(kind, rec->second)), 0, 0);
    return true;
  }
  if (message == GameEvtCharService205::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharService205>(record);
    if (!rec || rec->value != kind) return false;
    *pending = false;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(doneSound, name);
    UiPlaySound(name, 0);
    return true;
  }
  return false;
}
