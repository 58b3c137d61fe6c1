// The e-mail validation dialog: change the address, send the validation mail
// again, or go on without it.
#include "Ui/ActDlgValidationApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiErrorApi.h"

namespace {

// Offers an account with an unconfirmed address three marked-up links and a cancel button under an
// explaining text. The change, continue and cancel presses go straight to the parent frame as
// notifications, while a resend is carried out here. Resend disables the dialog, puts up a waiting
// child and starts listening; OnPosted ends the wait when the validation event arrives. A failure
// puts up an error child, and its answer in OnChild either sends again or gives the dialog back.
// The ids of the text and links are consecutive and set their order from top to bottom.
constexpr int32_t kValidText = 0, kValidChange = 1, kValidResend = 2, kValidContinue = 3, kValidCancel = 4,
                  kValidError = 5, kValidWait = 6;
constexpr uint32_t kValidTextStyle = 0x20300, kValidLinkStyle = 0x300, kValidCancelStyle = 0x222300;
constexpr uint32_t kValidTextId = 334, kValidCancelText = 24;
// Indexed by child id less kValidChange, so the order must match the ids: 335 for change, 336 for
// resend, 337 for continue.
constexpr uint32_t kValidLinkTexts[3] = {335, 336, 337};
constexpr uint32_t kValidSpanMsg = 77, kValidLinkMsg = 74, kValidHoverMsg = 76;
// The sign-in answers with one of these for an address not yet confirmed.
constexpr uint32_t kValidStatusA = 2, kValidStatusB = 3;
constexpr uint32_t kValidResultOk = 0, kValidResultCancelled = 1;

class ValidationDlg : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    const auto* start = reinterpret_cast<const ActValidationStart*>(datum);
    EDASSERTMSG(start && start->result && (start->validation == kValidStatusA || start->validation == kValidStatusB),
                "ActDlgValidationError: created for an account that needs no validation");
    wchar account[GC_ACCOUNT_NAME_CHARS];
    StrCopyW(account, start->result->accountName, GC_ACCOUNT_NAME_CHARS);
    // The formatter takes pairs of a tag and a value, ended by 0; here tag 7 goes with the account
    // name.
    FrCreate(frameId, kValidTextStyle, kValidText, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFormatId(kValidTextId, 7, account, 0)), nullptr);
    for (int32_t i = 0; i < 3; ++i) {
      const FrId link = FrCreate(frameId, kValidLinkStyle, kValidChange + i, CtlTextMlProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kValidLinkTexts[i])), nullptr);
      FrSendMsg(link, kValidSpanMsg, ACT_VALIDATION_SPAN_COLOUR, 0);
      FrSendMsg(link, kValidLinkMsg, ACT_VALIDATION_LINK_COLOUR, 0);
      FrSendMsg(link, kValidHoverMsg, ACT_VALIDATION_HOVER_COLOUR, 0);
    }
    FrCreate(frameId, kValidCancelStyle, kValidCancel, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kValidCancelText)), nullptr);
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
        Place(size[0], size[1]);
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE: {
        const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
        *rec->answer = {rec->availWidth, PreferredHeight(rec->availWidth)};
        // The offered width is taken as it is; only the height depends on the content.
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  float HeightAt(int32_t id, float width) const { return FrGetPreferredSize(Child(id), {width, 0}).y; }

  // Coordinates grow upward: the text at the top, the links below it, the
  // cancel button at the right under the last link.
  void Place(float width, float height) {
    // With a line of 10, a text of 40, links of 20, a button of 30 and a height of 170, the text
    // sits at 130, the links at 100, 70 and 40, and the button at 0.
    const float line = FrGetLineHeight(frameId);
    float top = height;
    for (int32_t id = kValidText; id <= kValidContinue; ++id) {
      if (id != kValidText) top -= line;
      const float h = HeightAt(id, width);
      FrSetRect(Child(id), {0, top - h}, {width, h});
      top -= h;
    }
    const Vec2 button = FrGetPreferredSize(Child(kValidCancel), {0, 0});
    FrSetRect(Child(kValidCancel), {width - button.x, top - line - button.y}, button);
  }

  // Must count the same gaps as Place: one line above each of the three links and one above the
  // button. With the sizes traced there it gives 10 + 40 + 3 * 30 + 30 = 170.
  float PreferredHeight(float width) const {
    const float line = FrGetLineHeight(frameId);
    float h = line + HeightAt(kValidText, width);
    for (int32_t id = kValidChange; id <= kValidContinue; ++id) h += HeightAt(id, width) + line;
    return h + FrGetPreferredSize(Child(kValidCancel), {0, 0}).y;
  }

  // Listens before it sends, so that an answer posted during the call is not missed. It is also
  // reached from the error child, hence the test for a waiting child that already stands.
  void Resend() {
    FrEnable(frameId, 0);
    if (!Child(kValidWait)) FrCreate(frameId, 0, kValidWait, DlgNetCancelProc, 0, nullptr);
    FrListen(frameId, FR_BCAST_POSTED);
    ActLoginGetHooks().resendValidation();
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      // Each link text reports its link's press.
      case kValidChange:
        if (n.code == CTL_NOTIFY_MARKUP_LINK_CLICKED) FrNotifyParent(frameId, ACT_VALIDATION_CHANGE, 0, 0);
        break;
      case kValidResend:
        if (n.code == CTL_NOTIFY_MARKUP_LINK_CLICKED) Resend();
        break;
      case kValidContinue:
        if (n.code == CTL_NOTIFY_MARKUP_LINK_CLICKED) FrNotifyParent(frameId, ACT_VALIDATION_CONTINUE, 0, 0);
        break;
      case kValidCancel:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, ACT_VALIDATION_CANCEL, 0, 0);
        break;
      case kValidError:
        // 7 sends the mail again and 6 returns to the dialog; other codes leave the error
        // standing.
        if (n.code != 6 && n.code != 7) break;
        // A dialog still up would stand beside the next one under the same id.
        if (const FrId error = Child(kValidError)) FrDestroy(error);
        if (n.code == 7) Resend();
        else FrEnable(frameId, 1);
        break;
      case kValidWait:
        if (n.code == 7) {
          // Only disabled, so the cancel cannot be pressed twice; OnPosted destroys it when the
          // answer comes.
          FrEnable(Child(kValidWait), 0);
          // The resend's own kind: another kind would leave it running and the dialog waiting.
          ActLoginGetHooks().cancelCommands(GC_REQ_VALIDATION);
        }
        break;
      default:
        break;
    }
  }

  void OnPosted(const FrPostedRec& posted) {
    if (posted.words[0] != GC_EVENT_VALIDATION) return;
    FrUnlisten(frameId, FR_BCAST_POSTED);
    if (const FrId wait = Child(kValidWait)) FrDestroy(wait);
    GcResultRecord rec{};
    // words[2] is the payload's size in bytes, and a payload too short for the record is not read
    // at all.
    if (posted.words[2] >= sizeof rec && posted.rest) MemCopy(&rec, posted.rest, sizeof rec);
    else rec.result = ~0u;  // an answer without its code is a failure
    if (rec.result == kValidResultOk) {
      // The dialog stays disabled here, since what follows a sent mail is up to the parent.
      FrNotifyParent(frameId, ACT_VALIDATION_SENT, 0, 0);
    } else if (rec.result == kValidResultCancelled) {
      FrEnable(frameId, 1);
    } else {
      UiErrorRecord error{};
      error.code = rec.result;
      // The dialog also stays disabled under the error, until OnChild hears the player's answer.
      UiErrorShowDialog(frameId, kValidError, GC_EVENT_VALIDATION, &error);
    }
  }
};

}  // namespace

uint32_t ActDlgValidationErrorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlSetDefProc(p1);
    return 0;
  }
  return CtlInstance<ValidationDlg>::Proc(msg, p1, p2);
}
