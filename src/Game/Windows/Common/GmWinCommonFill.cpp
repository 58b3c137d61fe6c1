// The windows seam's slots of what this library builds, filled at start-up,
// and the class-query operation windows of several families share.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"

namespace {

// Fills the windows seam as a side effect of initialising a namespace-scope constant, so no
// start-up function has to call it. Code run by static initialisers elsewhere can't count on these
// slots, since the order between source files isn't fixed. The class-query procedure is separate:
// it sets one style bit and passes other messages down the chain.
constexpr uint32_t kGmWinClassStyle20 = 0x20;

// The comma operator runs the fill for its effect, and the constant just carries the call.
// Designated initialisers must stay in the order in which the slots are declared.
const bool s_gmWinCommonFilled = (GmWindowsFill({
                                      .GmSkGetAttributeRank = GmSkGetAttributeRankOwn,
                                      .GmSkIsAvailable = GmSkIsAvailableOwn,
                                      .GmSkUseBarSlot = GmSkUseBarSlotOwn,
                                      .GmSkGetSeconds = GmSkGetSecondsOwn,
                                      .GmSkGetTypeTextId = GmSkGetTypeTextIdOwn,
                                      .GmSkGetAttributeText = GmSkGetAttributeTextOwn,
                                      .GmSkGetTypeText = GmSkGetTypeTextOwn,
                                      .GmSkGetDescription = GmSkGetDescriptionOwn,
                                      .GmSkGetDescriptionAtRank = GmSkGetDescriptionAtRankOwn,
                                      .GmSkGetDescriptionRange = GmSkGetDescriptionRangeOwn,
                                      .GmSkBuildDescription = GmSkBuildDescriptionOwn,
                                      .GmSkFormatQuarters = GmSkFormatQuartersOwn,
                                      .GmAnnounceKeyHeld = GmAnnounceKeyHeldOwn,
                                      .GmCoreActionKind = GmCoreActionKindOwn,
                                      .GmCoreActionPerform = GmCoreActionPerformOwn,
                                      .GmItemAgentBag = GmItemAgentBagOwn,
                                      .GmItemBagOwner = GmItemBagOwnerOwn,
                                      .GmItemUseOnAgent = GmItemUseOnAgentOwn,
                                      .GmItemMove = GmItemMoveOwn,
                                      .GmItemMoveEquipment = GmItemMoveEquipmentOwn,
                                  }),
                                  true);

}  // namespace

uint32_t CtlClassAddStyle20(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The message is tested before p1 is touched, because p1 is read as a class-query record only
  // for this message.
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kGmWinClassStyle20;
  // The bit is ORed in, so 0x3 becomes 0x23 and bits set earlier survive. Returning here ends the
  // chain for this query.
  return 0;
}
