// The bag selector of the vendor pages that list the player's inventory:
// one check button per bag slot, which decides the bags the pane shows and
// remembers the player's choice for bags 0-4 in preferences.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {

// Builds one check button per entry of this table and keeps each button's tick in step with the
// bags the player carries. The slot number doubles as the child id, so layout, queries and bag
// events find a button with FrGetChild. A click passes through OnChildNotify to the preference and
// then to the parent; a bag event passes through OnControl, which sets the button and tells the
// parent itself. The button procedure holds its slot in a user-data word, which painting turns
// into an image cell.
constexpr int32_t kVnBagSlots[6] = {VN_BAG_SLOT_EQUIPPED, 0, 1, 2, 3, 4};
constexpr uint32_t kVnBagButtonStyle = CTL_BTN_STYLE_CHECKBOX;
constexpr uint32_t kVnBagTextEquipped = 1042, kVnBagNameFlags = 2;
constexpr uint32_t kVnBagTipFrameAlign = 10, kVnBagTipAlign = 3;
constexpr float kVnBagCell = 32;
constexpr uint32_t kVnBagMsgChecked = 72, kVnBagMsgHeld = 73;
constexpr uint32_t kVnBagLayerMask = 1, kVnBagLayer = 0;

// Shared by all the buttons and filled through the class messages in VnBagSelectButtonProc. While
// the first is null the buttons draw nothing; while the second is null only the hover picture is
// missing.
HFrameImageList g_vnBagImages = nullptr;
HFrameImageList g_vnBagHighlight = nullptr;

// Nulls the handles after closing them, because painting tests them for null and would otherwise
// draw from a closed list.
void VnBagResetClass() {
  HandleCloseSafe(g_vnBagImages);
  HandleCloseSafe(g_vnBagHighlight);
  g_vnBagImages = g_vnBagHighlight = nullptr;
}
// The bool exists so that the registration runs during static initialisation.
const bool s_vnBagReset = GmWinResetRegister("VnBagSelectButton", VnBagResetClass);

// The player's bag at `slot` (0-4); no inventory yet counts as none.
bool VnBagPresent(int32_t slot) {
  // The range test comes first, so the equipped slot or a stray number never reaches the inventory
  // lookup.
  return slot >= 0 && slot <= 4 && ItCliHasPlayerInventory() && ItCliInventoryFind(slot) != 0;
}

bool VnBagTicked(FrId button) { return button && CtlGetMsg(button, kVnBagMsgChecked, 0, 0) != 0; }

class VnBagSelect : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const bool equippedTicked = (FrTestStyle(frameId, ~0u) & VN_BAG_SELECT_STYLE_EQUIPPED) != 0;
    // The equipped tick comes from the creator's style bit; the other slots take theirs from
    // preferences inside CreateButton.
    for (int32_t slot : kVnBagSlots) CreateButton(slot, equippedTicked);
    FrListen(frameId, GameEvtInvBagAttached::kNumber);
    FrListen(frameId, GameEvtInvBagRemoved::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || (n->code != CTL_NOTIFY_BTN_CHECKED && n->code != CTL_NOTIFY_BTN_UNCHECKED)) return;
    const bool ticked = n->code == CTL_NOTIFY_BTN_CHECKED;
    // The equipped button has no preference, so it is left out here; Pref would assert on a slot
    // without one. The choice is stored before the parent is told, so a parent that reads
    // preferences in response sees the new value.
    if (n->childId != VN_BAG_SLOT_EQUIPPED) PrSetBool(Pref(n->childId), ticked ? 1 : 0);
    FrNotifyParent(frameId, ticked ? VN_BAG_SELECT_NOTIFY_SHOWN : VN_BAG_SELECT_NOTIFY_HIDDEN, uintptr_t(n->childId),
                   0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect room{0, 0, size[0], size[1]};
    // One room rectangle is handed by pointer to each placement in turn, so the order of
    // kVnBagSlots is the order of placing. A button whose creation failed is skipped.
    for (int32_t slot : kVnBagSlots)
      if (const FrId b = FrGetChild(frameId, slot)) FrPlaceInRect(b, GM_WIN_PLACE_ROW_ITEM, &room, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    Vec2 running{0, 0};
    // A width or height of zero or less counts as unlimited and is replaced by a very large room,
    // so the buttons are measured without a bound.
    FrRect room{0, 0, rec->availWidth > 0 ? rec->availWidth : 100000.0f,
                rec->availHeight > 0 ? rec->availHeight : 100000.0f};
    for (int32_t slot : kVnBagSlots)
      if (const FrId b = FrGetChild(frameId, slot))
        FrMeasureInRect(b, GM_WIN_PLACE_ROW_ITEM, &room, &running, nullptr);
    *rec->answer = running;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_BAG_SELECT_MSG_TICKED: {
        const FrId button = FrGetChild(frameId, int32_t(p));
        EDASSERTMSG(button, "VnBagSelect: a query for a slot without a button");
        // VnBagTicked accepts a zero button, so a slot without one answers 0 when the assertion
        // does not stop the program.
        return VnBagTicked(button) ? 1 : 0;
      }
      case GameEvtInvBagAttached::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagAttached>(p);
        const FrId button = rec ? OwnBagButton(rec->ownerKey, rec->bagIndex) : 0;
        if (!button) return 0;
        FrEnable(button, 1);
        // A newly attached bag is ticked without looking at the stored preference, and the parent
        // is then told to show it.
        CtlSendMsg71(button, 1);
        SetTip(button, int32_t(rec->bagIndex));
        FrNotifyParent(frameId, VN_BAG_SELECT_NOTIFY_SHOWN, rec->bagIndex, 0);
        return 0;
      }
      case GameEvtInvBagRemoved::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagRemoved>(p);
        const FrId button = rec ? OwnBagButton(rec->ownerKey, rec->bagIndex) : 0;
        if (!button) return 0;
        FrEnable(button, 0);
        // An unticked bag was not being shown, so disabling its button is enough and the parent
        // hears nothing.
        if (!VnBagTicked(button)) return 0;
        CtlSendMsg71(button, 0);
        FrNotifyParent(frameId, VN_BAG_SELECT_NOTIFY_HIDDEN, rec->bagIndex, 0);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  static uint32_t Pref(int32_t slot) {
    const uint32_t pref = VnBagPrefIdOwn(uint32_t(slot));
    EDASSERTMSG(pref != VN_BAG_PREF_NONE, "VnBagSelect: a bag slot without a preference");
    return pref;
  }

  // The button of one of the player's bags 0-4; events about another
  // owner's bags, or a bag index the selector has no button for, concern
  // no button (the index comes from the server).
  FrId OwnBagButton(uint32_t owner, uint32_t bag) const {
    // The index is compared while still unsigned. 0xFFFFFFFF is refused here; after the cast it
    // would be child id -1.
    if (bag > 4) return 0;
    if (!ItCliHasPlayerInventory() || owner != ItCliGetPlayerOwnerKey()) return 0;
    return FrGetChild(frameId, int32_t(bag));
  }

  static void SetTip(FrId button, int32_t slot) {
    const wchar* tip = nullptr;
    if (slot == VN_BAG_SLOT_EQUIPPED) {
      tip = TextFromId(kVnBagTextEquipped);
    } else if (ItCliHasPlayerInventory()) {
      if (const uint32_t bagItem = ItCliGetInventoryBagId(uint32_t(slot)))
        tip = ItCliGetItemName(bagItem, kVnBagNameFlags, 1);
    }
    // Without a text the tooltip is left as it was, for example when the slot holds no bag.
    if (!tip) return;
    // The pointer difference counts characters, so it is multiplied by the character size to give
    // a length in bytes.
    FrSetTooltip(button, 0, UiTipTextProc, tip, uint32_t((TextTermOf(tip) - tip) * sizeof(wchar)));
    FrSetTooltipPlacement(button, kVnBagTipFrameAlign, kVnBagTipAlign, Vec2{0, 0});
  }

  void CreateButton(int32_t slot, bool equippedTicked) {
    const FrId button = FrCreate(frameId, kVnBagButtonStyle, slot, VnBagSelectButtonProc, 0, u"BagButton");
    if (!button) return;
    // The slot can only be sent once the button exists, since attaching clears the word that holds
    // it.
    FrSendMsg(button, VN_BAG_BUTTON_MSG_SLOT, uintptr_t(slot), 0);
    SetTip(button, slot);
    if (slot == VN_BAG_SLOT_EQUIPPED) {
      CtlSendMsg71(button, equippedTicked ? 1 : 0);
      return;
    }
    const bool present = VnBagPresent(slot);
    FrEnable(button, present ? 1 : 0);
    // A missing bag shows as disabled and unticked whatever the preference says. The preference
    // itself is not changed, so the choice is kept for later.
    CtlSendMsg71(button, present && PrGetBool(Pref(slot)) ? 1 : 0);
  }
};

void VnBagButtonPaint(const FrMsgRec* msg, const FrPaintRec* rec) {
  if (!rec || !(rec->mask & kVnBagLayerMask) || !msg->userData) return;
  // Undoes the plus one with which VN_BAG_BUTTON_MSG_SLOT stored the slot.
  const int32_t slot = int32_t(*msg->userData) - 1;
  const FrId frame = msg->frameId;
  const int32_t cell = VnBagButtonCell(slot, FrIsEnabled(frame) != 0, VnBagTicked(frame),
                                       CtlGetMsg(frame, kVnBagMsgHeld, 0, 0) != 0);
  if (cell < 0 || !g_vnBagImages) return;
  const float cx = (rec->client.x0 + rec->client.x1) / 2, cy = (rec->client.y0 + rec->client.y1) / 2;
  // The picture keeps its 32-unit size and is centred: a client area from 0 to 40 gives a centre
  // of 20 and a square from 4 to 36.
  const FrRect square{cx - kVnBagCell / 2, cy - kVnBagCell / 2, cx + kVnBagCell / 2, cy + kVnBagCell / 2};
  FrAddImageListCell(frame, &square, g_vnBagImages, uint32_t(cell), kVnBagLayer, nullptr);
  if (g_vnBagHighlight && FrIsMouseOver(frame))
    FrAddImageListCell(frame, &square, g_vnBagHighlight, 0, kVnBagLayer, nullptr);
}

}  // namespace

// Each picture owns four consecutive cells, and the result is the picture's first cell plus the
// state. Slot 2, enabled, ticked and not held, gives 2 + 4 * 2 = 10. Slots 0 and 4 share a
// picture, and an unknown slot gives -1, which the painter takes as nothing to draw.
int32_t VnBagButtonCell(int32_t slot, bool enabled, bool ticked, bool held) {
  int32_t picture = -1;
  switch (slot) {
    case 0:
    case 4: picture = 0; break;
    case 1: picture = 1; break;
    case 2: picture = 2; break;
    case 3: picture = 3; break;
    case VN_BAG_SLOT_EQUIPPED: picture = 4; break;
    default: return -1;
  }
  // Disabled overrides ticked and held, and shares state 1 with an enabled button that is held but
  // unticked.
  const int32_t state = !enabled ? 1 : (ticked ? 2 : 0) + (held ? 1 : 0);
  return state + 4 * picture;
}

uint32_t VnBagSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnBagSelect>(msg, p1, p2);
}

// The button keeps its slot (plus one; 0 while unset) in its handler's
// user-data word; the check behaviour and the rest are the button class's.
uint32_t VnBagSelectButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      CtlBaseIsButton(p1);
      if (query && query->style) *query->style |= CTL_BTN_STYLE_CHECKBOX;
      return 0;
    }
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // Both class messages make the same calls; the helper receives msg and can tell first use
      // from last.
      FrImgListForClass(msg, &g_vnBagImages, {PixelFormat(19), 0, 0, 32, 32, 256, 128, 116978, 20});
      FrImgListForClass(msg, &g_vnBagHighlight, {PixelFormat(21), 14, 0x100000, 32, 32, 32, 32, 134700, 1});
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: return 0;
    case FR_MSG_PAINT_LAYERS:
      VnBagButtonPaint(msg, reinterpret_cast<const FrPaintRec*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
    case VN_BAG_BUTTON_MSG_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // The size is fixed and ignores the space offered, matching the square that painting fills.
      if (rec && rec->answer) *rec->answer = Vec2{kVnBagCell, kVnBagCell};
      return 0;
    }
    // The framework attaches and detaches each handler of the chain itself.
    case FR_MSG_ATTACH:
    case FR_MSG_DETACH:
      if (msg->userData) *msg->userData = 0;
      return 0;
    case VN_BAG_BUTTON_MSG_SLOT:
      if (msg->userData) *msg->userData = p1 + 1;
      return 0;
    case FR_MSG_ENABLED_CHANGED:
    // The picture depends on the enabled state and the mouse position, so either change needs a
    // repaint before the button class handles the message.
    case FR_MSG_HOVER: FrInvalidate(msg->frameId); return FrCallNextProc(msg, p1, p2);
    default: return FrCallNextProc(msg, p1, p2);
  }
}
