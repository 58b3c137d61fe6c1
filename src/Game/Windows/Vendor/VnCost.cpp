// The cost line of the vendor pages: character points and gold, what the
// player cannot pay marked in the warning colour.
#include "Client/Character/ChCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"

namespace {

constexpr uint32_t kVnCostTextLiteral = 8, kVnCostTextPoints = 2507, kVnCostTextSeparator = 9;
constexpr uint32_t kVnCostPointsWord = 13;

void VnCostMark(TextArray* out, bool on, const wchar* markup) {
  if (on) TextArrayAppendIdFormat(out, kVnCostTextLiteral, 7, markup, 0);
}

}  // namespace

bool VnAppendCost(TextArray* out, uint32_t gold, uint32_t points, bool warn) {
  bool pointsPaid = true;
  if (points) {
    pointsPaid = ChCliGetCharWord(kVnCostPointsWord) >= points;
    VnCostMark(out, warn && !pointsPaid, u"<c=@Warning>");
    TextArrayAppendIdFormat(out, kVnCostTextPoints, 1, points, 0);
    VnCostMark(out, warn && !pointsPaid, u"</c>");
    TextArrayAppendId(out, kVnCostTextSeparator);
  }
  // A page may open before the player's inventory arrives: no gold yet.
  const bool goldPaid = GmGoldPlayerCarried() >= gold;
  VnCostMark(out, warn && !goldPaid, u"<c=@Warning>");
  TextArrayAppend(out, ItCliComposeItemName(gold, true));
  VnCostMark(out, warn && !goldPaid, u"</c>");
  return pointsPaid && goldPaid;
}
