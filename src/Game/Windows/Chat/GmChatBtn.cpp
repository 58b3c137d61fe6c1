// The chat window's mode button: the UI's button without its background,
// showing an icon of the window's mode (collapsed, or open for reading and
// typing). Margins stay as the window set them.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Draws one icon on top of a stock UI button and keeps just enough state to pick it. Attach
// creates the object and loads the image list, message 81 stores a new mode and asks for a
// repaint, and the paint message turns the stored mode into a cell. Messages not handled here go
// on to the next procedure, so pressing and clicking stay the base button's work.
constexpr uint32_t kGmChatBtnMsgMode = 81;
// The layer number and its bit in the paint mask belong together: layer 5 gives 1 << 5 = 32.
constexpr uint32_t kGmChatBtnIconLayer = 5, kGmChatBtnIconMask = 1u << kGmChatBtnIconLayer;

// Owned by the frame through its user data, from attach to detach. It starts without a mode, so no
// icon is drawn until message 81 brings one.
struct GmChatBtnObj {
  FrId frame = 0;
  uint32_t state = GM_CHAT_MODE_NONE;
  HFrameImageList icons = nullptr;
};

// Null before attach has stored the object and again after detach has cleared the slot, so callers
// test the result.
GmChatBtnObj* GmChatBtnObjOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<GmChatBtnObj*>(*msg->userData) : nullptr;
}

HFrameImageList GmChatBtnIcons() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_CHAT_BTN_ART, name);
  // Two cells of 40 x 32 on a 64 x 64 page.
  return FrImgListLoad(PixelFormat(2), 7, 18, 40, 32, 64, 64, name, 2);
}

}  // namespace

// Open and typing share a cell: modes 1 and 2 both give 1, mode 0 gives 0, and mode 3 or a higher
// value gives the no-icon value.
uint32_t GmChatBtnCell(uint32_t mode) {
  switch (mode) {
    case GM_CHAT_MODE_COLLAPSED: return 0;
    case GM_CHAT_MODE_OPEN:
    case GM_CHAT_MODE_TYPING: return 1;
    default: return GM_CHAT_BTN_NO_ICON;
  }
}

uint32_t GmChatBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlBtnProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return FrCallNextProc(msg, p1, p2);
    // Answered without passing on, which keeps the base button from drawing its background or
    // setting margins of its own.
    case FR_MSG_DRAW_BACKGROUND:
    case FR_MSG_MARGINS:
      return 0;
    case FR_MSG_ATTACH: {
      EDASSERTMSG(!GmChatBtnObjOf(msg), "GmChatBtn.cpp: a second creation");
      auto* b = new (MemAlloc(sizeof(GmChatBtnObj), 0, "GmChatBtn.cpp", __LINE__)) GmChatBtnObj();
      b->frame = msg->frameId;
      b->icons = GmChatBtnIcons();
      *msg->userData = reinterpret_cast<uintptr_t>(b);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH: {
      if (GmChatBtnObj* b = GmChatBtnObjOf(msg)) {
        // The image list goes first, while the object holding its handle still exists; the slot is
        // cleared after the free so that a later message finds null.
        HandleCloseSafe(b->icons);
        b->~GmChatBtnObj();
        MemFree(b);
        *msg->userData = 0;
      }
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_PAINT_LAYERS: {
      const GmChatBtnObj* b = GmChatBtnObjOf(msg);
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const uint32_t cell = b ? GmChatBtnCell(b->state) : GM_CHAT_BTN_NO_ICON;
      // The mask test skips the work when this paint does not ask for layer 5.
      if (rec && b && b->icons && cell != GM_CHAT_BTN_NO_ICON && (rec->mask & kGmChatBtnIconMask))
        FrAddImageListCell(msg->frameId, &rec->outer, b->icons, cell, kGmChatBtnIconLayer, nullptr);
      return 0;
    }
    case kGmChatBtnMsgMode: {
      GmChatBtnObj* b = GmChatBtnObjOf(msg);
      EDASSERTMSG(b, "GmChatBtn.cpp: a mode without the object");
      // Repeating the current mode costs no repaint.
      if (b && b->state != uint32_t(p1)) {
        b->state = uint32_t(p1);
        FrInvalidate(msg->frameId);
      }
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
