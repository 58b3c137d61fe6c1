// The vendor item entry: one item as a row or a detail box, shared by every
// vendor page that lists items; a page's row class derives from it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

constexpr uint32_t kVnItemChildStyle = 0x300, kVnItemDescStyle = 0x20000, kVnItemDescContentStyle = 0x40000;
constexpr uint32_t kVnItemNameFlagsMsg = 79, kVnItemNameFlags = 16, kVnItemNameDetailStyle = 7;
constexpr uint32_t kVnItemIconPlain = 2, kVnItemIconMarked = 66, kVnItemSlotKindPlain = 9;
constexpr uint32_t kVnItemTextEmpty = 1, kVnItemTipEnd = 255;

// Callers may use this only between attach and detach, since it reads the slot without a null
// result to fall back on.
VnItem* VnItemOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData && *msg->userData, "VnItem: a message to an entry without its object");
  return reinterpret_cast<VnItem*>(*msg->userData);
}

}  // namespace

// Leaves the flags as they are, so for a plain entry name and description come from a single fetch
// in RefreshTexts.
void VnItem::AdjustTextFlags(uint32_t* flags) { EDASSERTMSG(flags, "VnItem: no text flags"); }

// The parameter is ignored. When the item is absent or incomplete the old texts stay on show;
// GameEvtItemChanged calls this again, which fills them in once the details are there.
void VnItem::RefreshTexts(uint32_t) {
  RefreshIcon();
  // An item whose details have not arrived has no texts yet.
  if (!item || !ItCliItemExists(item) || !(ItCliGetItemState(item) & IT_STATE_COMPLETE)) return;
  const uint32_t asked = displayQuantity ? VN_ITEM_TEXT_FLAGS_QUANTITY : VN_ITEM_TEXT_FLAGS;
  uint32_t flags = asked;
  AdjustTextFlags(&flags);
  const wchar* name = nullptr;
  const wchar* description = nullptr;
  ItCliGetItemTexts2(item, flags, displayQuantity, &name, &description);
  // The name has to be handed over before the description is fetched a second time, because that
  // call overwrites both pointers.
  if (const FrId text = FrGetChild(frame, VN_ITEM_CHILD_NAME)) CtlTextMlSetText(text, name);
  if (!Detail()) return;
  // The description keeps the flags the entry asked for.
  if (flags != asked) ItCliGetItemTexts2(item, asked, displayQuantity, &name, &description);
  if (!description || !description[0]) description = TextFromId(kVnItemTextEmpty);
  // The scroll view passes the text on to its content.
  if (const FrId desc = FrGetChild(frame, VN_ITEM_CHILD_DESC)) CtlTextMlSetText(desc, description);
}

void VnItem::SetTooltip() {
  const uint32_t tip[2] = {item, kVnItemTipEnd};
  FrSetTooltip(frame, 0, GmTipItemProc, tip, sizeof tip);
}

bool VnItem::Detail() const { return FrTestStyle(frame, VN_ITEM_STYLE_DETAIL) != 0; }

uint32_t VnItem::IconFlags() const {
  // The existence test comes before the other item queries, so those run only for an item the
  // client has. An unmarked item of slot kind 9 gets flags 2; a marked one, or one of another slot
  // kind, gets 66.
  if (!item || !ItCliItemExists(item) || !ItCliItemFlagBit2(item)) return kVnItemIconPlain;
  return ItCliItemMarked(item) || ItCliGetItemSlotKind(item) != kVnItemSlotKindPlain ? kVnItemIconMarked
                                                                                      : kVnItemIconPlain;
}

void VnItem::RefreshIcon() {
  const FrId icon = FrGetChild(frame, VN_ITEM_CHILD_ICON);
  if (!icon) return;
  FrSendMsg(icon, GM_ITIMG_FLAGS, IconFlags(), 0);
  FrInvalidate(icon);
}

// The id is stored first because the tooltip, the icon flags and the texts are all derived from
// the item field. A detail box gets no tooltip.
void VnItem::Show(uint32_t id) {
  item = id;
  const GmItemImageItemRec rec{0, id, GM_ITIMG_KIND_ITEM};
  if (const FrId icon = FrGetChild(frame, VN_ITEM_CHILD_ICON))
    FrSendMsg(icon, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
  if (!Detail()) SetTooltip();
  RefreshTexts(1);
}

// Runs once from VnItemAttach, with frame already set. The children must exist before Show, which
// finds them by id and skips those it does not find.
void VnItem::Create(uintptr_t datum) {
  const bool detail = Detail();
  const GmItemImageCreateRec icon{kVnItemIconPlain, 0, 0, 0};
  FrCreate(frame, kVnItemChildStyle, VN_ITEM_CHILD_ICON, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon),
           u"ImgItem");
  const FrId name = FrCreate(frame, kVnItemChildStyle, VN_ITEM_CHILD_NAME, CtlTextMlProc, 0, u"TxtName");
  FrSetMouseMask(name, 0, ~0u);
  FrSendMsg(name, kVnItemNameFlagsMsg, kVnItemNameFlags, 0);
  if (detail) FrSetTextStyle(name, kVnItemNameDetailStyle);
  const FrId selection = FrCreate(frame, kVnItemChildStyle, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, 0,
                                  u"Selection");
  FrSetLayer(selection, -1);
  if (detail) {
    const CtlViewContentRec content{kVnItemDescContentStyle, CtlTextMlProc, 0};
    FrCreate(frame, kVnItemDescStyle, VN_ITEM_CHILD_DESC, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
             u"TxtDesc");
  }
  // These events concern items in general, so OnMsg compares the id in each one with its own.
  // Listening begins before the first item is shown.
  FrListen(frame, GameEvtUiIconItemChanged::kNumber);
  FrListen(frame, GameEvtItemChanged::kNumber);
  if (FrTestStyle(frame, VN_ITEM_STYLE_OWN_FORM)) FrApplyForm(frame, detail ? u"VnItem-Detail" : u"VnItem");
  const auto* initial = reinterpret_cast<const uint32_t*>(datum);
  // A null datum or an id of 0 leaves the entry empty until VN_ITEM_MSG_SHOW brings an item.
  if (initial && *initial) Show(*initial);
}

// Returning 0 ends a message here, while the framework's mouse, hover and placement messages
// normally go on to the next handler as well.
uint32_t VnItem::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_MOUSE_DOWN:
      if (CtlNotifyClickOrDoubleB(frame, reinterpret_cast<const FrMouseMsgRec*>(p1))) return 0;
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_HOVER:
      // A detail box does not light up under the mouse, though it can still be selected through
      // the messages below.
      if (!Detail()) FrSendMsg(FrGetChild(frame, VN_ITEM_CHILD_SELECTION), GM_SELECTION_HIGHLIGHT, p1, 0);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PLACED:
      CtlTipPlaceBySide(frame);
      return FrCallNextProc(msg, p1, p2);
    case VN_ITEM_MSG_UNSELECT:
    case VN_ITEM_MSG_SELECT:
      FrSendMsg(FrGetChild(frame, VN_ITEM_CHILD_SELECTION), GM_SELECTION_SELECT,
                msg->message == VN_ITEM_MSG_SELECT ? 1 : 0, 0);
      return 0;
    // Clears only the id. Icon and texts stay as they were, but item events no longer match the
    // entry.
    case VN_ITEM_MSG_FORGET: item = 0; return 0;
    case VN_ITEM_MSG_GET_ITEM:
    case VN_ITEM_MSG_GET_ITEM2:
      EDASSERTMSG(p2, "VnItem: no result for the item id");
      // The id goes out both through p2 and as the return value, so a caller without a result
      // pointer still gets it in a build where the assertion does not stop it.
      if (p2) *reinterpret_cast<uint32_t*>(p2) = item;
      return item;
    case VN_ITEM_MSG_SHOW:
      if (p1) Show(*reinterpret_cast<const uint32_t*>(p1));
      return 0;
    case VN_ITEM_MSG_QUANTITY:
      if (displayQuantity == uint32_t(p1)) return 0;
      displayQuantity = uint32_t(p1);
      RefreshTexts(0);
      return 0;
    case GameEvtItemChanged::kNumber:
      // The test of item keeps an empty entry from reacting to an event that carries 0.
      if (item && GameEvtValueOf<GameEvtItemChanged>(p1) == item) RefreshTexts(0);
      return 0;
    case GameEvtUiIconItemChanged::kNumber:
      if (item && GameEvtValueOf<GameEvtUiIconItemChanged>(p1) == item) RefreshIcon();
      return 0;
    default:
      // Control messages of no meaning here end with the entry.
      return msg->message >= FR_MSG_FIRST_CONTROL ? 0 : FrCallNextProc(msg, p1, p2);
  }
}

// Gives raw memory for placement new. Objects built in it must be released through VnItemFree.
void* VnItemAlloc(size_t size) { return MemAlloc(size, 0, "VnItem.cpp", __LINE__); }

void VnItemFree(VnItem* item) {
  // The cast yields the start of the complete object, which is the allocated block even if a
  // derived class has VnItem at an offset. It must come before the destructor, after which the
  // derived type can no longer be found.
  void* block = dynamic_cast<void*>(item);
  item->~VnItem();
  MemFree(block);
}

// The slot and frame are filled before Create runs, because making children can already send
// messages to this frame, and OnMsg needs both. The entry's slot owns the object from here until
// VnItemDetach.
void VnItemAttach(const FrMsgRec* msg, VnItem* item, uintptr_t p1) {
  EDASSERTMSG(msg->userData, "VnItem: a message record without a user-data slot");
  EDASSERTMSG(!*msg->userData, "VnItem: a second object for one entry");
  *msg->userData = reinterpret_cast<uintptr_t>(item);
  item->frame = msg->frameId;
  item->Create(CtlCreationDatum(p1));
}

void VnItemDetach(const FrMsgRec* msg) {
  VnItemFree(VnItemOf(msg));
  *msg->userData = 0;
}

uint32_t VnItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // Class messages are not about a single entry, so they must not reach VnItemOf, which requires
    // an object.
    case FR_MSG_CLASS_QUERY:
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH:
      // Creates the plain entry. A derived row class can pass its own object to VnItemAttach in
      // the same way, as long as its memory came from VnItemAlloc.
      VnItemAttach(msg, new (VnItemAlloc(sizeof(VnItem))) VnItem(), p1);
      return 0;
    case FR_MSG_DETACH:
      VnItemDetach(msg);
      return 0;
    default:
      // A row class makes its own children before the entry's object exists,
      // and placing them already tells the row: the framework's messages then
      // pass on.
      if (msg->userData && !*msg->userData && msg->message < FR_MSG_FIRST_CONTROL) return FrCallNextProc(msg, p1, p2);
      return VnItemOf(msg)->OnMsg(msg, p1, p2);
  }
}
