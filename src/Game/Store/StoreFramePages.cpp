// The store window's small controls, and the pages it holds: the shop page
// with the details pane, and,
// where a page is not built yet, the least that lets the window's routes be
// walked (a plain bordered page).
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kStoreTextCancel = 24, kStoreTextNext = 28, kStoreTextPrev = 27, kStoreTextPlaceOrder = 37736,
                   kStoreTextWarning = 40542, kStoreTextLogo = 33141;
// Cancel and Prev are built with the back style, Next and the place-order button with the forward
// style.
constexpr uint32_t kStoreStyleBack = 0x2000, kStoreStyleForward = 0x4000;
constexpr uint32_t kStoreFileTopBar = 200563, kStoreFileLogo = 134737;
// Not content layer 7: the engine shows that layer on the focused frame alone.
constexpr uint32_t kStoreBarLayer = 1, kStoreBarCombine = 7;
constexpr uint32_t kStoreLogoTextStyle = 0x4300, kStoreLogoFontStyle = 7, kStoreLogoColour = 0xFFFFFFFFu;
constexpr uint32_t kStoreCtlTextColour = 74, kStoreCtlTextFlags = 75, kStoreLogoFlags = 64;

// Answers the class query alone, handing the caller's text id and style to the button class; every
// other message goes on down the handler chain untouched, so the four buttons that share this
// differ only in those two values.
uint32_t StoreButtonClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, uint32_t text, uint32_t style) {
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  UiBtnClassQueryText(p1, text, style);
  return 0;
}

// Draws only in the paint pass that asks for the bar layer: with layer 1 the test is on mask bit
// 1, value 2. A missing paint record, or a pass for other layers alone, adds nothing.
void StoreTexturedArea(FrId frame, const FrPaintRec* rec, uint32_t file, uint32_t w, uint32_t h) {
  if (!rec || !(rec->mask & (1u << kStoreBarLayer))) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  const uint32_t size[2] = {w, h}, offset[2] = {0, 0};
  // The rectangle takes the frame's current width and height, while w and h describe the picture,
  // so the area follows the frame when it is resized.
  const FrRect rect{0, 0, rec->width, rec->height};
  FrAddTexturedRect(frame, &rect, name, size, offset, size, kStoreBarCombine, STORE_ART_STAGE_FLAGS, kStoreBarLayer, nullptr);
}


}  // namespace

// ---- Simple controls ----
uint32_t StoreCtlBtnCancelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return StoreButtonClass(msg, p1, p2, kStoreTextCancel, kStoreStyleBack);
}
uint32_t StoreCtlCheckoutNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return StoreButtonClass(msg, p1, p2, kStoreTextPlaceOrder, kStoreStyleForward);
}
uint32_t StoreCtlBtnNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return StoreButtonClass(msg, p1, p2, kStoreTextNext, kStoreStyleForward);
}
uint32_t StoreCtlBtnPrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return StoreButtonClass(msg, p1, p2, kStoreTextPrev, kStoreStyleBack);
}

uint32_t StoreCtlWarningProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  // The text control becomes the base procedure and the warning text its user data. The query is
  // answered here and not passed on, so no later handler sees it.
  const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
  *query->baseProc = CtlTextProc;
  *query->baseUserData = reinterpret_cast<uintptr_t>(TextFromId(kStoreTextWarning));
  return 0;
}

// Adds its picture during the paint message and still passes that message on, so the handlers
// after it paint too.
uint32_t StoreCtlTopBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS)
    StoreTexturedArea(msg->frameId, reinterpret_cast<const FrPaintRec*>(p1), kStoreFileTopBar, 256, 8);
  return FrCallNextProc(msg, p1, p2);
}

uint32_t StoreCtlLogoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The next handler attaches first and its answer is kept, because the text child is created
      // afterwards and the caller must still get that answer.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      // The caption gets child id 0, the id the size case below looks up; the two must stay the
      // same.
      const FrId text = FrCreate(msg->frameId, kStoreLogoTextStyle, 0, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kStoreTextLogo)), nullptr);
      if (text) {
        FrSetTextStyle(text, kStoreLogoFontStyle);
        FrSendMsg(text, kStoreCtlTextColour, kStoreLogoColour, 0);
        FrSendMsg(text, kStoreCtlTextFlags, kStoreLogoFlags, 0);
      }
      return answer;
    }
    case FR_MSG_PAINT_LAYERS:
      StoreTexturedArea(msg->frameId, reinterpret_cast<const FrPaintRec*>(p1), kStoreFileLogo, 512, 128);
      break;
    case FR_MSG_SIZE_CHANGED:
      // The lookup covers a size change that arrives while there is no caption, before attach has
      // made it or when its creation failed.
      if (const FrId text = FrGetChild(msg->frameId, 0)) {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrRect rect{0, 0, size[0], size[1]};
        FrPlaceInRect(text, 3, &rect, nullptr);
      }
      break;
    case FR_MSG_MOUSE_DOWN:
      // Parameter 1 is the mouse record: a left press.
      if (const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1); mouse && mouse->value == FrButtonLeft) {
        // A left press is reported to the parent as a click and ends here with 0. Other buttons,
        // and a message without a record, fall through to the next handler.
        FrNotifyParent(msg->frameId, STORE_NOTIFY_CLICK, 0, 0);
        StoreUiClickSound();
        return 0;
      }
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

