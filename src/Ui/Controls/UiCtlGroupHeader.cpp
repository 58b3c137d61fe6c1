// The group header: an expand toggle and a caption over a section of a list;
// a press on the caption works the toggle.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Joins a toggle and a text button into one header and translates between them and the parent. The
// toggle alone holds the open state: a press on the caption only sends it a message, and its
// checked or unchecked notification then goes up as notification 6 with 1 or 0. Control messages
// 70 to 73 read and set the state and the caption through the same two children, so the object
// needs no fields of its own.
constexpr int32_t kUiGroupToggle = 0, kUiGroupCaption = 1;
constexpr uint32_t kUiGroupCaptionStyle = 0xA0000;
constexpr uint32_t kUiGroupCaptionColour = UI_CTL_TEXT_HIGHLIGHTED, kUiGroupCaptionHover = 0xFFFFF5DFu;
constexpr uint32_t kUiGroupCaptionFormat = 16, kUiGroupTextStyle = 8;

class UiCtlGroupHeaderObj : public UiCtlInstance {
 public:
  // The creation datum is the caption text itself and becomes the datum of the text button. Both
  // children must exist before the styling calls and the form are applied.
  void OnAttach(uintptr_t p) override {
    const auto* caption = reinterpret_cast<const wchar*>(CtlCreationDatum(p));
    const FrId toggle = FrCreate(frameId, 0, kUiGroupToggle, UiCtlBtnExpandProc, 0, u"CheckOpen");
    const FrId text = FrCreate(frameId, kUiGroupCaptionStyle, kUiGroupCaption, CtlTextBtnProc,
                               reinterpret_cast<uintptr_t>(caption), u"TxtName");
    // These two messages take the address of a colour, which is why the colours are namespace
    // constants and not literals in the call.
    CtlSendMsg75(text, reinterpret_cast<uintptr_t>(&kUiGroupCaptionColour));
    CtlSendMsg77(text, reinterpret_cast<uintptr_t>(&kUiGroupCaptionHover));
    CtlTextBtnSetTextStyle(text, kUiGroupCaptionFormat);
    FrSetTextStyle(text, kUiGroupTextStyle);
    if (FrTestStyle(frameId, UI_CTL_GROUP_NO_MOUSE)) FrSetMouseMask(text, 0, ~0u);
    FrApplyForm(frameId, u"UiCtlGroupHeader");
    if (FrTestStyle(frameId, UI_CTL_GROUP_FIXED)) {
      // The toggle is hidden but not left out, so control messages 70 and 72 still find it in a
      // fixed header.
      FrShow(toggle, 0);
      FrEnable(text, 0);
    }
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId == kUiGroupToggle) {
      if (rec->code == CTL_NOTIFY_BTN_CHECKED || rec->code == CTL_NOTIFY_BTN_UNCHECKED)
        FrNotifyParent(frameId, 6, rec->code == CTL_NOTIFY_BTN_CHECKED ? 1 : 0, 0);
    } else if (rec->childId == kUiGroupCaption) {
      // A press with the left button (the mouse record's first word).
      if (rec->code == FR_NOTIFY_MOUSE_DOWN && rec->p1 && *reinterpret_cast<const uint32_t*>(rec->p1) == 0)
        CtlSendMsg70(FrGetChild(frameId, kUiGroupToggle));
      else if (rec->code == CTL_NOTIFY_TEXTBTN_ARRIVED)
        FrNotifyParent(frameId, 7, rec->p1, 0);
    }
  }
  // Hides the base version without being virtual; UiCtlInstanceProc calls it through the concrete
  // class and does not pass control messages on. The input comes in p, and answers go through r.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    const FrId toggle = FrGetChild(frameId, kUiGroupToggle), text = FrGetChild(frameId, kUiGroupCaption);
    switch (message) {
      case 70:
        if (r) *reinterpret_cast<uint32_t*>(r) = CtlGetMsg72(toggle);
        break;
      case 71: {
        auto* out = reinterpret_cast<Array<wchar>*>(r);
        EDASSERTMSG(out, "UiCtlGroupHeader: no string for the caption");
        const uint32_t length = CtlTextBtnGetTextLength(text);
        // The extra element is for the terminator: a caption of 5 characters needs 6, and the same
        // 6 is given as the buffer size below.
        out->GrowToCount(length + 1);
        CtlTextBtnGetText(text, out->Data(), length + 1);
        break;
      }
      case 72:
        CtlSendMsg71(toggle, p);
        break;
      case 73:
        CtlTextBtnSetText(text, reinterpret_cast<const wchar*>(p));
        break;
      default:
        break;
    }
    return 0;
  }
};

}  // namespace

uint32_t UiCtlGroupHeaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiCtlGroupHeaderObj>(msg, p1, p2);
}
