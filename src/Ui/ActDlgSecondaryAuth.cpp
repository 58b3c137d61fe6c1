// The secondary portal authentication dialog.
#include "Ui/ActDlgSecondaryAuthApi.h"

#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

constexpr int32_t kSecAuthExplain = 0, kSecAuthLink = 1, kSecAuthLabel = 2, kSecAuthCode = 3, kSecAuthRemember = 4,
                  kSecAuthSubmit = 5, kSecAuthCancel = 6;
// The request kind that selects the other explanation text; it changes nothing else in the dialog.
constexpr uint32_t kSecAuthKindOther = 4;
constexpr uint32_t kSecAuthExplainOther = 99707, kSecAuthExplainText = 88922, kSecAuthLinkText = 100278,
                   kSecAuthLabelText = 100276, kSecAuthRememberText = 100277, kSecAuthSubmitText = 173,
                   kSecAuthCancelText = 24;
constexpr uint32_t kSecAuthLinkPage = 10;
constexpr size_t kSecAuthAddressBytes = 256;
constexpr uint32_t kSecAuthCodeBuffer = 16;
constexpr float kSecAuthWidth = 400, kSecAuthHeight = 200, kSecAuthButtonWidth = 100;
// The code field holds a whole code of its widest digits (an empty edit would
// ask for one line height).
constexpr wchar kSecAuthWidestCode[ACT_SECONDARY_AUTH_CODE_CHARS + 1] = u"00000000";
// Login results that close the dialog with cancel still live.
constexpr uint32_t kSecAuthQuietResults[] = {42, 49, 241, 244};
constexpr uint32_t kSecAuthMsgChecked = 72, kSecAuthMsgSetChecked = 71;

// The dialog does not destroy itself: cancelling and an arriving login result both end in a
// notification to the parent, which has to close it. It listens for the same posted login event as
// LoginDlg, but reads only the result code and leaves the handling of the result to the login
// dialog.
class SecondaryAuthDlg : public CtlWindow {
 public:
  void OnCreate(uintptr_t kind) {
    FrCreate(frameId, 0x100, kSecAuthExplain, CtlTextMlProc,
             reinterpret_cast<uintptr_t>(TextFromId(kind == kSecAuthKindOther ? kSecAuthExplainOther : kSecAuthExplainText)),
             nullptr);
    char address[kSecAuthAddressBytes] = {};
    UrlFormatPage(kSecAuthLinkPage, sizeof address, address);
    // The same count serves both buffers, because UTF-8 text never needs more UTF-16 units than it
    // has bytes: at most 255 bytes before the terminator give at most 255 units.
    wchar wide[kSecAuthAddressBytes] = {};
    StrUtf8ToUtf16(wide, address, kSecAuthAddressBytes);
    FrCreate(frameId, 0x100, kSecAuthLink, CtlTextMlProc,
             reinterpret_cast<uintptr_t>(TextFormatId(kSecAuthLinkText, 7, wide, 0)), nullptr);
    FrCreate(frameId, 0, kSecAuthLabel, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(kSecAuthLabelText)),
             nullptr);
    const FrId code = FrCreate(frameId, 0xC00100, kSecAuthCode, UiCtlEditHostProc, 0, nullptr);
    // The limit is 9 for a code of 8 characters, the extra one being for the terminator.
    FrSendMsg(code, CTL_EDIT_MSG_SET_MAX, ACT_SECONDARY_AUTH_CODE_CHARS + 1, 0);
    const FrId remember = FrCreate(frameId, 0x8000, kSecAuthRemember, UiCtlBtnProc,
                                   reinterpret_cast<uintptr_t>(TextFromId(kSecAuthRememberText)), nullptr);
    // Remembering this computer is on unless the player turns it off.
    FrSendMsg(remember, kSecAuthMsgSetChecked, 1, 0);
    FrCreate(frameId, 0x24100, kSecAuthSubmit, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kSecAuthSubmitText)),
             nullptr);
    FrCreate(frameId, 0x22100, kSecAuthCancel, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kSecAuthCancelText)),
             nullptr);
    FrListen(frameId, FR_BCAST_POSTED);
    // The code is what the player types first.
    FrSetFocus(code);
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_BCAST_POSTED:
        OnPosted(*reinterpret_cast<const FrPostedRec*>(p1));
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        Place({0, 0, size[0], size[1]});
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE:
        *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {kSecAuthWidth, kSecAuthHeight};
        return 0;
      default:
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Works from top to bottom: r is the space still free, and FrInsetRect adds the gaps between the
  // rows. The order of the calls is therefore the order on the screen, and moving one shifts
  // everything after it.
  void Place(FrRect r) {
    // Centred on the screen.
    const Vec2 screen = FrGetScreenSize();
    // The dialog is centred again at each size change. At 400 by 200 on a 1280 by 720 screen, the
    // position is 640 - 200 = 440 and 360 - 100 = 260.
    const Vec2 own = {r.x1 - r.x0, r.y1 - r.y0};
    FrSetPos(frameId, {screen.x / 2 - own.x / 2, screen.y / 2 - own.y / 2});
    const float line = FrGetLineHeight(frameId);
    FrInsetRect(FR_PLACE_MIN_Y, &r, line);
    FrPlaceInRect(Child(kSecAuthExplain), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, line * 2);
    FrPlaceInRect(Child(kSecAuthLabel), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 1);
    FrSizeSpec narrow = {2, kSecAuthButtonWidth, 0, 0, 0, 0, 0};
    FrSizeSpec codeWidth = {1, CodeWidth(), 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(kSecAuthCode), 0x114, &r, &codeWidth);
    FrInsetRect(FR_PLACE_MIN_Y, &r, line / 2);
    FrPlaceInRect(Child(kSecAuthRemember), 0x114, &r, nullptr);
    // The buttons are placed in a copy, so that they share a row with the link and r keeps its
    // full width for the limit below. Cancel is placed first and so takes the outer place.
    FrRect buttons = r;
    FrPlaceInRect(Child(kSecAuthCancel), 0x89, &buttons, &narrow);
    FrPlaceInRect(Child(kSecAuthSubmit), 0x89, &buttons, &narrow);
    FrInsetRect(FR_PLACE_MAX_Y | FR_PLACE_MIN_X, &r, line);
    // The link line wraps left of the buttons rather than running under them.
    r.x1 = std::max(r.x0, std::min(r.x1, buttons.x1 - line / 2));
    FrPlaceInRect(Child(kSecAuthLink), 5, &r, nullptr);
  }

  // The buttons' width, or more when a whole code needs it: its text, the
  // edit's margins and room for the caret.
  float CodeWidth() const {
    const FrId code = Child(kSecAuthCode);
    // The bounds are far larger than any code, so they do not limit the measured width.
    const float wide[4] = {0, 0, 1e6f, 1e6f};
    const Vec2 text = FrMeasureText(code, kSecAuthWidestCode, ACT_SECONDARY_AUTH_CODE_CHARS, wide,
                                    FR_TEXT_SINGLE_LINE, -1, 0, nullptr);
    const FrRect margins = FrGetMargins(code);
    return std::max(kSecAuthButtonWidth, text.x + margins.x0 + margins.x1 + FrGetLineHeight(code) / 2);
  }

  void Submit() {
    // Disabled before sending, so a second click cannot send the code twice. Nothing in this class
    // enables it again; the dialog then waits for the result or for cancel.
    FrEnable(Child(kSecAuthSubmit), 0);
    // 16 characters leave room to spare for the 8 of the code and the terminator.
    wchar code[kSecAuthCodeBuffer] = {};
    CtlEditGetText(Child(kSecAuthCode), kSecAuthCodeBuffer, code);
    const uint32_t remember = FrSendMsg(Child(kSecAuthRemember), kSecAuthMsgChecked, 0, 0) ? 1 : 0;
    // The code goes as text: its leading zeros are part of it.
    GcSendSecondaryAuth(code, remember);
    // The typed code is erased from the stack once it has been handed over.
    MemWipe(code, sizeof code);
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kSecAuthLink:
        if (n.code == 7 && n.p1 == 1) UiOpenUrl(kSecAuthLinkPage);
        break;
      case kSecAuthSubmit:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) Submit();
        break;
      case kSecAuthCancel:
        if (n.code != CTL_NOTIFY_BTN_CLICKED) break;
        // Disabled before the parent is told, so a second click cannot ask for the close again
        // while the dialog still exists.
        FrEnable(Child(kSecAuthCancel), 0);
        FrNotifyParent(frameId, ACT_SECONDARY_AUTH_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }

  void OnPosted(const FrPostedRec& rec) {
    // The broadcast also carries other connection events, which are skipped here. A login event
    // too short to hold its result code is skipped too, and the dialog stays open.
    if (rec.words[0] != GC_EVENT_LOGIN || rec.words[2] < sizeof(uint32_t) || !rec.rest) return;
    uint32_t result = 0;
    MemCopy(&result, rec.rest, sizeof result);
    bool quiet = false;
    for (uint32_t r : kSecAuthQuietResults) quiet = quiet || r == result;
    // Cancel is disabled unless the result is in the quiet list: 0 disables it, while 49 leaves it
    // as it was. The parent is told to close in both cases.
    if (!quiet) FrEnable(Child(kSecAuthCancel), 0);
    FrNotifyParent(frameId, ACT_SECONDARY_AUTH_CLOSE, 0, 0);
  }
};

}  // namespace

uint32_t ActDlgSecondaryAuthProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<SecondaryAuthDlg>::Proc(msg, p1, p2);
}
