// The aggregate bag window: the carried bags 0 to 3 in one scrolled column,
// apart or as one continuous grid (boolean preference 87).
#include "Game/Windows/Inventory/InvAggregateApi.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Shows the player's carried bags as bag controls in a frame list inside a scroll view, and gives
// that list the two functions that place and measure its entries. The window procedure makes the
// object on attach. Later bag events, the preference change and a bag's rebuilt notification all
// lead to Fill, which adds the bags again. Placing and measuring depend on the heights that the
// bag controls report, so the two must treat gaps and partial rows alike.
constexpr float kInvAggGap = 4;
// A bag whose placement takes up no more than this holds no full row.
constexpr float kInvAggPartialRow = 1.0001f;
// Y grows upward: the room shrinks from its high end, so the first bag sits at the top and later
// ones below it.
constexpr uint32_t kInvAggPlaceFlags = FR_PLACE_USE_Y | FR_PLACE_MAX_Y | FR_PLACE_MIN_X;  // 0x114

// Read afresh at each call. The bag controls get their style only when they are made, so a change
// of preference also needs a new Fill.
bool InvAggContinuous() { return PrGetBool(INV_AGGREGATE_PREF_CONTINUOUS) != 0; }

void InvAggPlace(const Array<FrId>* items, const float* layout) {
  FrRect room{0, 0, layout[0], layout[1]};
  const bool continuous = InvAggContinuous();
  for (uint32_t i = 0; i < items->Count(); ++i) {
    const FrRect before = room;
    FrPlaceInRect((*items)[i], kInvAggPlaceFlags, &room, nullptr);
    // A continuous bag that adds no row reports a height of 1. The room is then given back whole,
    // so that strip is not lost and the next bag starts at the same height.
    if (!continuous)
      FrInsetRect(FR_PLACE_MAX_Y, &room, kInvAggGap);
    else if (before.y1 - room.y1 <= kInvAggPartialRow)
      room = before;  // the next bag continues this one's row
  }
}

// The width is that of the widest bag and the height is the sum. Each bag is asked with the full
// available size, not with what earlier bags left over.
void InvAggMeasure(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  const bool continuous = InvAggContinuous();
  Vec2 total{0, 0};
  for (uint32_t i = 0; i < items->Count(); ++i) {
    const Vec2 size = FrGetPreferredSize((*items)[i], Vec2{rec->availWidth, rec->availHeight});
    total.x = size.x > total.x ? size.x : total.x;
    total.y += size.y + (continuous ? 0 : kInvAggGap);
  }
  // Takes off the gap after the last bag: heights 100 and 150 give 104 + 154 - 4 = 254. An empty
  // list stays at 0 instead of going negative.
  if (!continuous) total.y = total.y > kInvAggGap ? total.y - kInvAggGap : 0;
  *rec->answer = total;
}

struct InvAggregate {
  FrId frame = 0;

  FrId List() const { return CtlViewGetContent(FrGetChild(frame, INV_AGGREGATE_CHILD_VIEW)); }
  void Create() {
    FrSetMouseMask(frame, FrMaskDrop, 0);
    const CtlViewContentRec content{0, CtlFrameListProc, 0};
    FrCreate(frame, CTL_VIEW_VERT, INV_AGGREGATE_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
             nullptr);
    const FrId list = List();
    // Both functions are handed over before Fill adds the first bag.
    FrSendMsg(list, 82, reinterpret_cast<uintptr_t>(static_cast<CtlFrameListPlaceFn>(InvAggPlace)), 0);
    FrSendMsg(list, 83, reinterpret_cast<uintptr_t>(static_cast<CtlFrameListSizeFn>(InvAggMeasure)), 0);
    FrSetMinSize(frame, INV_AGGREGATE_MIN_WIDTH, INV_AGGREGATE_MIN_HEIGHT);
    FrSetMaxSize(frame, INV_AGGREGATE_MAX_WIDTH, INV_AGGREGATE_MAX_HEIGHT);
    for (uint32_t event : {GameEvtInvBagAttached::kNumber, GameEvtInvBagsSwapped::kNumber,
                           GameEvtInvBagRemoved::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frame, event);
    Fill();
  }
  void Fill() const {
    const FrId list = List();
    if (!list) return;
    FrSendMsg(list, 70, 0, 0);
    // Without an inventory no bag is added; a later attach event for one of the player's bags
    // calls Fill again.
    if (!ItCliHasPlayerInventory()) return;
    const uint32_t style = InvAggContinuous() ? INV_AGGREGATE_BAG_STYLE_GRID : INV_AGGREGATE_BAG_STYLE;
    // The bag number is also the creation datum, from which the bag control learns which bag to
    // mirror. Missing bags are skipped.
    for (uint32_t bag = 0; bag < INV_AGGREGATE_BAGS; ++bag)
      if (ItCliInventoryFind(int32_t(bag))) CtlFrameListAddFrame(list, style, int32_t(bag), InvBagProc, bag);
  }
};

}  // namespace

uint32_t InvAggregateProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      InvAggregate* window = CTL_OBJECT_NEW(InvAggregate, msg, true);
      window->frame = msg->frameId;
      window->Create();
      return 0;
    }
    case FR_MSG_DETACH: CtlObjectDelete<InvAggregate>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvAggregate* window = CtlObject<InvAggregate>(msg);
  // Messages that arrive without an object, before attach or after detach, are only passed on.
  if (!window) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_SIZE_CHANGED: CtlSetFirstChildExtent(msg->frameId, reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeFromChild0(msg->frameId, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case FR_MSG_CHILD_NOTIFY: {
      // A bag's own notification arrives through the list and the view.
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      const auto* item = rec->code == CTL_NOTIFY_FLIST_ITEM ? reinterpret_cast<const FrNotifyRec*>(rec->p1) : nullptr;
      // A rebuilt bag may have another slot count, which moves the starting column of the bags
      // after it in the continuous grid.
      if (item && item->code == INV_BAG_NOTIFY_REBUILT) window->Fill();
      return FrCallNextProc(msg, p1, p2);
    }
    case GameEvtInvBagAttached::kNumber:
      // The event names an owner, and bags of other owners do not concern this window.
      if (InvIsPlayers(GameEvtRecordOf<GameEvtInvBagAttached>(p1)->ownerKey)) window->Fill();
      return 0;
    case GameEvtInvBagsSwapped::kNumber:
      if (InvIsPlayers(GameEvtRecordOf<GameEvtInvBagsSwapped>(p1)->ownerKey)) window->Fill();
      return 0;
    case GameEvtInvBagRemoved::kNumber:
      if (InvIsPlayers(GameEvtRecordOf<GameEvtInvBagRemoved>(p1)->ownerKey)) window->Fill();
      return 0;
    case PR_MSG_BOOL_CHANGED:
      if (uint32_t(p1) == INV_AGGREGATE_PREF_CONTINUOUS) window->Fill();
      return 0;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
