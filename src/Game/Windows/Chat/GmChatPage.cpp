// The chat window's tab control: the UI's page control whose pages draw the
// chat page background instead of the UI's page body, and which keeps the
// window's mode. Its tabs take the clicks, the control itself none.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

constexpr uint32_t kGmChatPageMsgLook = 78, kGmChatPageMsgMode = 79;
constexpr uint32_t kGmChatPageArtSize[2] = {32, 32};
constexpr uint32_t kGmChatPageArtOp = 7;

// The object is the mode alone, kept in the handler's user-data word plus
// one, so that 0 means no object.
uintptr_t* GmChatPageSlot(const FrMsgRec* msg) { return msg->userData; }

}  // namespace

uint32_t GmChatPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlPageProc);
      return 0;
    case FR_MSG_ATTACH: {
      uintptr_t* slot = GmChatPageSlot(msg);
      EDASSERTMSG(slot && !*slot, "GmChatPage.cpp: a second creation");
      if (slot) *slot = GM_CHAT_MODE_NONE + 1;
      FrSetMouseMask(msg->frameId, 0, ~0u);
      break;
    }
    case FR_MSG_DETACH:
      if (uintptr_t* slot = GmChatPageSlot(msg)) *slot = 0;
      break;
    case kGmChatPageMsgLook: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (auto* look = reinterpret_cast<CtlPageLook*>(p2)) look->pageProc = GmChatPageBackgroundProc;
      return answer;
    }
    case kGmChatPageMsgMode: {
      uintptr_t* slot = GmChatPageSlot(msg);
      if (slot && *slot && *slot != p1 + 1) {
        *slot = p1 + 1;
        FrInvalidate(msg->frameId);
      }
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GmChatPageBackgroundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec && (rec->mask & 1)) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(GM_CHAT_PAGE_ART, name);
        FrAddNineGrid(msg->frameId, &rec->outer, name, kGmChatPageArtSize, kGmChatPageArtOp, 0, 0, nullptr);
      }
      break;
    }
    case FR_MSG_MARGINS:
      if (auto* m = reinterpret_cast<float*>(p2)) m[0] = m[1] = m[2] = m[3] = 0;
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
