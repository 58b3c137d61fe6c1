// The bullet: an image control showing one of the two cells of the shared
// bullet list, kept while the class lives.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {
// Skins the engine's image list control as a small bullet. The two-cell list is loaded on the
// class's first use, given to each frame on creation and closed when the last frame is gone.
HFrameImageList g_uiBulletList = nullptr;
constexpr uint32_t kUiBulletCell = 13, kUiBulletSize = 10;
}  // namespace

uint32_t UiCtlBulletProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlImageListProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!g_uiBulletList, "UiCtlBullet: the bullet list made twice");
      g_uiBulletList = UiCtlLoadArtCells(UI_ART_BULLETS, kUiBulletCell, kUiBulletCell, 2, PIXEL_ARGB4444, 18);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleCloseSafe(g_uiBulletList);
      // Cleared so that the assertion holds when the class is used again.
      g_uiBulletList = nullptr;
      break;
    case FR_MSG_CREATED:
      if (g_uiBulletList) CtlSendMsg73Pair(frame, reinterpret_cast<uintptr_t>(g_uiBulletList), 0);
      break;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      // Space is left on the right side only.
      m[0] = 0, m[1] = 0, m[2] = 2, m[3] = 0;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {kUiBulletSize, kUiBulletSize};
      return 0;
    // The flag is turned round on its way to message 72: a nonzero p1 sends 0, zero sends 1.
    case 74:
      CtlSendMsg(frame, 72, p1 ? 0 : 1);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
