// The inventory window: which bag is open, the layout, and the children's
// requests passed to the game view.
#include "Game/Windows/Inventory/InvWindowApi.h"

#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Game/Windows/Inventory/InvBagsApi.h"
#include "Game/Windows/Inventory/InvEquipmentApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Tracks one open bag by its index, which is also the child id of the bag's frame, and builds the
// rest of the window around it. InvProcOwn makes an InvWindow on attach, deletes it on detach and
// routes the messages in between. Hotkeys, the parent's messages, the bag bar and a hovering drag
// all end in ToggleBag, which updates the bar, the layout, the parent and the stored preference.
// Layout and Measure walk the same children in the same order with the same insets, so a change to
// one needs its match in the other.
constexpr uint32_t kInvWinChildStyle = 0x300;
constexpr uint32_t kInvWinDropMask = 1u << 8;
constexpr uint32_t kInvWinDragKindBag = 4, kInvWinDragAnswer = 5;
// The bag the window keeps to while the aggregate window is open; the bag bar may open it without
// asking for that window to close.
constexpr uint32_t kInvWinBagFour = 4;
constexpr uint32_t kInvWinPlaceCentred = 0x112, kInvWinPlaceFill = 0x130, kInvWinPlaceLeft = 0x114;
constexpr uint32_t kInvWinEdge = 0x10;
// Taken off the remaining rect after the roster, after the equipment pane and after the bag bar,
// in that order.
constexpr float kInvWinInsetSelector = 2, kInvWinInsetPane = 5, kInvWinInsetBag = 8;
// Text parameters: the first and second strings.
constexpr uint32_t kInvWinTextParam1 = 10, kInvWinTextParam2 = 11;

// The bag at index b of the player's inventory (0: none). The bag itself,
// not its bag item: the backpack has none and opens all the same.
uint32_t InvWinBagId(uint32_t b) {
  // The range test comes first, so INV_WIN_NO_BAG (21) and other stray indices give 0 without a
  // look at the inventory.
  return b < INV_WIN_BAGS && ItCliHasPlayerInventory() ? ItCliInventoryFind(int32_t(b)) : 0;
}

// Holds no child handles: children are looked up by id at each use, so a destroyed bag frame
// leaves nothing stale here.
class InvWindow {
 public:
  explicit InvWindow(FrId frame) : frame_(frame) {}

  // The four fixed children come first, because OpenBag sends to the bag bar, and ShowAgent to the
  // equipment pane.
  void Create() {
    FrSetMouseMask(frame_, kInvWinDropMask, 0);
    FrCreate(frame_, kInvWinChildStyle, INV_WIN_CHILD_BAGS, InvBagsProc, 0, nullptr);
    FrCreate(frame_, kInvWinChildStyle, INV_WIN_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
    FrCreate(frame_, kInvWinChildStyle, INV_WIN_CHILD_SEPARATOR, UiCtlSeparatorProc, 0, nullptr);
    FrCreate(frame_, kInvWinChildStyle, INV_WIN_CHILD_ROSTER, GmPosseRosterProc, 0, nullptr);
    const uint32_t remembered = Remembered();
    const bool aggregate = AggregateOpen();
    if (remembered != INV_WIN_NO_BAG && !aggregate) OpenBag(remembered);
    else if (aggregate) OpenBag(kInvWinBagFour);
    // Stays 0 if the roster writes nothing, and ShowAgent then sets the plain title.
    uint32_t agent = 0;
    FrSendMsg(Child(INV_WIN_CHILD_ROSTER), GM_POSSE_MSG_SELECTED, reinterpret_cast<uintptr_t>(&agent), 0);
    ShowAgent(agent);
    // The codes are consecutive, which lets Key get the bag index back by subtracting
    // INV_BAGS_KEY_FIRST.
    for (uint32_t k = 0; k < INV_BAGS_KEYS; ++k) FrAddHotkey(frame_, INV_BAGS_KEY_FIRST + k, INV_WIN_HOTKEY_FLAGS);
    FrListen(frame_, GameEvtInvBagsSwapped::kNumber);
    FrListen(frame_, GameEvtInvBagRemoved::kNumber);
  }

  // Preference 9 as a bag: a value above 5 (a hand-edited file) counts as none.
  static uint32_t Remembered() {
    // The stored number is the index plus 1, which keeps 0 free for no bag: 3 gives bag 2, 5 gives
    // bag 4, 0 and 6 give none.
    const uint32_t v = PrGetValue(INV_WIN_PREF_BAG);
    return v == 0 || v > INV_WIN_BAGS ? INV_WIN_NO_BAG : v - 1;
  }
  // The parent answers by writing through the address in p1 during the call; without an answer the
  // window counts as closed.
  bool AggregateOpen() const {
    uint32_t open = 0;
    FrNotifyParent(frame_, INV_WIN_NOTIFY_QUERY_AGGREGATE, reinterpret_cast<uintptr_t>(&open), 0);
    return open != 0;
  }

  // Leaves an open bag alone, where ToggleBag would close it. Asking for a bag the player lacks
  // still closes the open one.
  void OpenBag(uint32_t b) {
    if (b != open_) ToggleBag(b);
  }
  // Closing does not touch the preference, so the last bag opened can be reopened later. With bag
  // 2 open, toggling 2 closes it, toggling 3 replaces it, and toggling 3 when the player has no
  // bag 3 just closes 2.
  void ToggleBag(uint32_t b) {
    if (open_ != INV_WIN_NO_BAG)
      if (const FrId frame = Child(int32_t(open_))) FrDestroy(frame);
    if (b == open_ || !InvWinBagId(b)) {
      open_ = INV_WIN_NO_BAG;
      FrSendMsg(Child(INV_WIN_CHILD_BAGS), INV_BAGS_MSG_SELECTED, INV_WIN_NO_BAG, 0);
      Relayout();
      return;
    }
    open_ = b;
    FrSendMsg(Child(INV_WIN_CHILD_BAGS), INV_BAGS_MSG_SELECTED, b, 0);
    Relayout();
    // The frame can exist already if SwitchUnderDrag hid it: a drag from bag 1 over bag 2 and back
    // to 1 shows the old frame again instead of creating a second child with the same id.
    if (const FrId hidden = Child(int32_t(b))) FrShow(hidden, 1);
    else FrCreate(frame_, kInvWinChildStyle, int32_t(b), InvBagProc, b, nullptr);
    FrNotifyParent(frame_, INV_WIN_NOTIFY_OPENED, b, 0);
    PrSetValue(INV_WIN_PREF_BAG, b + 1);
  }

  void Key(uint32_t code) {
    if (code < INV_BAGS_KEY_FIRST || code >= INV_BAGS_KEY_FIRST + INV_BAGS_KEYS) return;
    const uint32_t b = code - INV_BAGS_KEY_FIRST;
    // Tested before the parent is told, so the key of a missing bag does not close the aggregate
    // window.
    if (!InvWinBagId(b)) return;
    FrNotifyParent(frame_, INV_WIN_NOTIFY_CLOSE_AGGREGATE, 0, 0);
    OpenBag(b);
  }

  void Message(uint32_t message, uint32_t b) {
    switch (message) {
      case INV_WIN_MSG_AGGREGATE_OPENED:
        // A window without an open bag stays that way, and bag 4 needs no switch.
        if (open_ == INV_WIN_NO_BAG || open_ == kInvWinBagFour) return;
        ToggleBag(open_);
        OpenBag(kInvWinBagFour);
        return;
      case INV_WIN_MSG_AGGREGATE_CLOSED:
        if (const uint32_t r = Remembered(); r != INV_WIN_NO_BAG) OpenBag(r);
        return;
      case INV_WIN_MSG_OPEN:
        // While the aggregate window is open, both this request and the toggle are dropped.
        if (!AggregateOpen()) OpenBag(b);
        return;
      case INV_WIN_MSG_TOGGLE:
        if (!AggregateOpen()) ToggleBag(b);
        return;
      default: return;
    }
  }

  // Toggling the open index closes that bag. Swaps and removals of other owners, or of bags that
  // are not open, change nothing here.
  void Event(uint32_t message, uintptr_t p1) {
    if (open_ == INV_WIN_NO_BAG) return;
    if (message == GameEvtInvBagsSwapped::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtInvBagsSwapped>(p1);
      if (rec && InvIsPlayers(rec->ownerKey) && (rec->first == open_ || rec->second == open_)) ToggleBag(open_);
    } else if (message == GameEvtInvBagRemoved::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtInvBagRemoved>(p1);
      if (rec && InvIsPlayers(rec->ownerKey) && rec->bagIndex == open_) ToggleBag(open_);
    }
  }

  void ChildNotify(const FrNotifyRec& rec) {
    // Bag frames have the ids 0 to 4 and the fixed children 6 to 9, so the range tells them apart.
    if (rec.childId >= 0 && rec.childId < int32_t(INV_WIN_BAGS)) {
      if (rec.code == INV_BAG_NOTIFY_DRAG_ENDED) {
        // Sweeps up the frames SwitchUnderDrag left hidden. The sender can be among them, when the
        // drag began in a bag that is no longer the open one.
        for (int32_t b = 0; b < int32_t(INV_WIN_BAGS); ++b)
          if (uint32_t(b) != open_)
            if (const FrId frame = Child(b)) FrDestroy(frame);
      } else if (rec.code == INV_BAG_NOTIFY_REBUILT) {
        FrRefreshPlacement(frame_);
      }
      return;
    }
    switch (rec.childId) {
      case INV_WIN_CHILD_BAGS:
        if (rec.code == INV_BAGS_NOTIFY_OPEN) {
          if (rec.p1 != kInvWinBagFour) FrNotifyParent(frame_, INV_WIN_NOTIFY_CLOSE_AGGREGATE, 0, 0);
          OpenBag(uint32_t(rec.p1));
        } else if (rec.code == INV_BAGS_NOTIFY_HOVER) {
          SwitchUnderDrag(uint32_t(rec.p1));
        }
        return;
      case INV_WIN_CHILD_EQUIPMENT:
        if (rec.code == INV_EQUIP_NOTIFY_SETS) FrNotifyParent(frame_, INV_WIN_NOTIFY_SETS, 0, 0);
        if (rec.code == INV_EQUIP_NOTIFY_PVP) FrNotifyParent(frame_, INV_WIN_NOTIFY_PVP, 0, 0);
        return;
      case INV_WIN_CHILD_ROSTER:
        if (rec.code == GM_POSSE_NOTIFY_SELECTED) ShowAgent(uint32_t(rec.p1));
        return;
      default: return;
    }
  }

  // The bag the drag began in may be the open one: its frame stays, hidden,
  // until the drag ends.
  void SwitchUnderDrag(uint32_t b) {
    if (b == open_ || !InvWinBagId(b) || AggregateOpen()) return;
    if (open_ != INV_WIN_NO_BAG)
      if (const FrId frame = Child(int32_t(open_))) FrShow(frame, 0);
    // Cleared before OpenBag so that ToggleBag finds no open bag and destroys nothing; otherwise
    // the frame the drag began in would go in the middle of the drag.
    open_ = INV_WIN_NO_BAG;
    Relayout();
    OpenBag(b);
  }

  void ShowAgent(uint32_t agent) {
    FrSendMsg(Child(INV_WIN_CHILD_EQUIPMENT), INV_EQUIP_MSG_AGENT, agent, 0);
    if (!agent) {
      FrSetTitle(frame_, TextFromId(INV_WIN_TEXT_TITLE));
      return;
    }
    // An agent may have no usable name; the window's title then takes the name's place in the
    // formatted text.
    const wchar* name = TextEncodedOrLiteral(ChCliGetAgentName(agent));
    FrSetTitle(frame_, TextFormatId(INV_WIN_TEXT_TITLE_AGENT, kInvWinTextParam1, TextFromId(INV_WIN_TEXT_TITLE),
                                    kInvWinTextParam2, name ? name : TextFromId(INV_WIN_TEXT_TITLE), 0));
  }

  // The width the widest of the bag bar, the pane and the separator wants.
  float WidthLimit(float w) const {
    // The roster and the open bag are not asked, so they cannot widen the column. If the three
    // want 180, 220 and 40, a width of 300 gives 220 and a width of 200 gives 200.
    float widest = 0;
    for (int32_t id : {INV_WIN_CHILD_BAGS, INV_WIN_CHILD_EQUIPMENT, INV_WIN_CHILD_SEPARATOR})
      if (const FrId child = Child(id)) widest = std::max(widest, FrGetPreferredSize(child, Vec2{0, 0}).x);
    return std::min(w, widest);
  }

  void Layout(const float* size) const {
    FrRect r{0, 0, WidthLimit(size[0]), size[1]};
    const float left = r.x0, right = r.x1;
    Place(INV_WIN_CHILD_ROSTER, kInvWinPlaceCentred, &r);
    FrInsetRect(kInvWinEdge, &r, kInvWinInsetSelector);
    Place(INV_WIN_CHILD_SEPARATOR, kInvWinPlaceFill, &r);
    Place(INV_WIN_CHILD_EQUIPMENT, kInvWinPlaceFill, &r);
    FrInsetRect(kInvWinEdge, &r, kInvWinInsetPane);
    Place(INV_WIN_CHILD_BAGS, kInvWinPlaceFill, &r);
    // Gives the bag the full column width again; the vertical extent is kept, so it goes below
    // what is already placed.
    r.x0 = left, r.x1 = right;
    if (open_ != INV_WIN_NO_BAG) {
      FrInsetRect(kInvWinEdge, &r, kInvWinInsetBag);
      Place(int32_t(open_), kInvWinPlaceCentred, &r);
    }
  }

  Vec2 Measure(const FrPreferredSizeRec& rec) const {
    // A width or height of zero or less means no limit, for which 100000 stands in.
    const float avail = rec.availWidth > 0 ? rec.availWidth : 100000.0f;
    FrRect r{0, 0, WidthLimit(avail), rec.availHeight > 0 ? rec.availHeight : 100000.0f};
    const float left = r.x0, right = r.x1;
    Vec2 running{0, 0};
    Measure(INV_WIN_CHILD_ROSTER, kInvWinPlaceFill, &r, &running);
    FrInsetRectAccum(kInvWinEdge, &r, kInvWinInsetSelector, &running);
    Measure(INV_WIN_CHILD_SEPARATOR, kInvWinPlaceFill, &r, &running);
    Measure(INV_WIN_CHILD_EQUIPMENT, kInvWinPlaceFill, &r, &running);
    FrInsetRectAccum(kInvWinEdge, &r, kInvWinInsetPane, &running);
    Measure(INV_WIN_CHILD_BAGS, kInvWinPlaceFill, &r, &running);
    r.x0 = left, r.x1 = right;
    if (open_ != INV_WIN_NO_BAG) {
      FrInsetRectAccum(kInvWinEdge, &r, kInvWinInsetBag, &running);
      Measure(int32_t(open_), kInvWinPlaceLeft, &r, &running);
    }
    return running;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frame_, id); }
  // An opened or closed bag changes both where the children go and the size Measure answers, hence
  // the two requests.
  void Relayout() const {
    FrRequestLayout(frame_);
    FrRefreshPlacement(frame_);
  }
  // A missing child is skipped and takes no room from r.
  void Place(int32_t id, uint32_t flags, FrRect* r) const {
    if (const FrId child = Child(id)) FrPlaceInRect(child, flags, r, nullptr);
  }
  void Measure(int32_t id, uint32_t flags, FrRect* r, Vec2* running) const {
    if (const FrId child = Child(id)) FrMeasureInRect(child, flags, r, running, nullptr);
  }

  FrId frame_;
  // 0 to 4, or INV_WIN_NO_BAG. ToggleBag sets it and asks for a layout before the bag's frame is
  // created, so code using it must cope with a missing child.
  uint32_t open_ = INV_WIN_NO_BAG;
};

}  // namespace

uint32_t InvProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: CTL_OBJECT_NEW(InvWindow, msg, true, msg->frameId)->Create(); return 0;
    case FR_MSG_DETACH: CtlObjectDelete<InvWindow>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvWindow* window = CtlObject<InvWindow>(msg);
  // Before the object exists and after detach has deleted it, messages go straight on to the next
  // procedure.
  if (!window) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_KEY_DOWN:
      if (const auto* key = reinterpret_cast<const FrKeyMsgRec*>(p1)) window->Key(key->code);
      return 0;
    // Drags of another kind leave the answer word as it was.
    case FR_MSG_DRAG_OVER:
      // The answer word is the engine's: the record carries its address.
      if (const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1); drag && drag->kind == kInvWinDragKindBag)
        *reinterpret_cast<uint32_t*>(drag->answer) = kInvWinDragAnswer;
      return 0;
    case FR_MSG_CHILD_NOTIFY: window->ChildNotify(*reinterpret_cast<const FrNotifyRec*>(p1)); return 0;
    case FR_MSG_SIZE_CHANGED: window->Layout(reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = window->Measure(*rec);
      return 0;
    }
    case INV_WIN_MSG_AGGREGATE_OPENED:
    case INV_WIN_MSG_AGGREGATE_CLOSED:
    case INV_WIN_MSG_OPEN:
    case INV_WIN_MSG_TOGGLE: window->Message(msg->message, uint32_t(p1)); return 0;
    case GameEvtInvBagsSwapped::kNumber:
    case GameEvtInvBagRemoved::kNumber: window->Event(msg->message, p1); return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}
