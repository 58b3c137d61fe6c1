// The re-authentication prompt: an explanation and a button that opens the
// account container with the re-authentication dialog.
#include "Ui/UiReauthApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiErrorApi.h"

namespace {

constexpr uint32_t kReauthButtonStyle = 0x324000, kReauthTextStyle = 0x24000;
constexpr uint32_t kReauthButtonText = 485, kReauthTextId = 484;
// The container's answers: the dialog was cancelled, or signed in again.
constexpr uint32_t kReauthCancelled = 6;

class ReauthPrompt : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    FrCreate(frameId, kReauthButtonStyle, UI_REAUTH_BUTTON, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kReauthButtonText)), nullptr);
    FrCreate(frameId, kReauthTextStyle, UI_REAUTH_TEXT, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFromId(kReauthTextId)), nullptr);
  }

  // Each message returns 0, handled or not. The children get their places only from the size
  // message, not at creation.
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        Place(size[0], size[1]);
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Places both children by fractions of the frame. At 800 by 600 the text starts at (100, 270)
  // and measures 600 by 300; a button 200 wide starts at (300, 150), centred across.
  void Place(float width, float height) {
    FrSetRect(Child(UI_REAUTH_TEXT), {0.125f * width, 0.45f * height}, {0.75f * width, 0.5f * height});
    const Vec2 button = FrGetPreferredSize(Child(UI_REAUTH_BUTTON), {0, 0});
    FrSetRect(Child(UI_REAUTH_BUTTON), {(width - button.x) / 2, 0.25f * height}, button);
  }

  // A click disables the button, and it stays so until the container answers with code 6. Other
  // codes from the container change nothing here.
  void OnChild(const FrNotifyRec& n) {
    if (n.childId == UI_REAUTH_BUTTON && n.code == CTL_NOTIFY_BTN_CLICKED) {
      FrEnable(Child(UI_REAUTH_BUTTON), 0);
      // A container that is still present is kept, so there are never two children under this id.
      // This class does not destroy the container itself.
      if (!Child(UI_REAUTH_CONTAINER))
        FrCreate(frameId, UI_ERROR_STYLE_ACCOUNT, UI_REAUTH_CONTAINER, UiErrorAccountDlgProc, 0, nullptr);
    } else if (n.childId == UI_REAUTH_CONTAINER && n.code == kReauthCancelled) {
      FrEnable(Child(UI_REAUTH_BUTTON), 1);
    }
  }
};

}  // namespace

uint32_t UiReauthProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<ReauthPrompt>::Proc(msg, p1, p2);
}
