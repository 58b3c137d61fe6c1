// The security matrix card dialog: the card's picture with the requested
// cells, the answer field, the keypad, submit and cancel.
#include "Ui/ActMatrixCardApi.h"

#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Runs the dialog that asks for the answer to three card cells. OnCreate builds the children and
// checks the cell numbers; after that the children drive everything through OnChild. The answer
// lives only in the edit child: typing and the keypad both change it there, RefreshSubmit derives
// the submit button's state from it, and Submit reads it for the parent. The dialog does not close
// itself; the parent learns of a cancel or an answer by notification.
constexpr int32_t kMatrixTitle = 0, kMatrixCancel = 1, kMatrixSubmit = 2, kMatrixAnswer = 3, kMatrixHint = 4,
                  kMatrixGrid = 5, kMatrixKeypad = 6;
constexpr uint32_t kMatrixTitleText = 58760, kMatrixHintText = 58761, kMatrixCancelText = 24, kMatrixSubmitText = 31;
constexpr uint32_t kMatrixTitleTextStyle = 7;
constexpr float kMatrixGridSize = 256, kMatrixColumn = 120;

class MatrixCardDlg : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    const FrId title = FrCreate(frameId, 0x100, kMatrixTitle, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kMatrixTitleText)), nullptr);
    FrSendMsg(title, 75, kMatrixTitleTextStyle, 0);
    FrCreate(frameId, 0x20100, kMatrixCancel, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kMatrixCancelText)),
             nullptr);
    const FrId submit = FrCreate(frameId, 0x20100, kMatrixSubmit, UiCtlBtnProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kMatrixSubmitText)), nullptr);
    // Starts disabled because the answer is still empty; RefreshSubmit enables it once there is
    // text.
    FrEnable(submit, 0);
    const FrId answer = FrCreate(frameId, 0x1000100, kMatrixAnswer, UiCtlEditHostProc, 0, nullptr);
    // The limit equals the buffer size in Submit and AppendDigit, 33 wchars, so change the three
    // together.
    FrSendMsg(answer, CTL_EDIT_MSG_SET_MAX, ACT_MATRIX_ANSWER_CHARS + 1, 0);
    FrCreate(frameId, 0x100, kMatrixHint, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(kMatrixHintText)),
             nullptr);

    // The cells come from the server: one beyond the card marks nothing and
    // closes the dialog as a cancel would.
    const auto* cells = reinterpret_cast<const uint32_t*>(datum);
    bool valid = cells != nullptr;
    // Cell numbers run from 0 to 80, so 80 passes and 81 fails. A null datum skips the loop and
    // stays invalid.
    for (uint32_t k = 0; cells && k < 3; ++k) valid = valid && cells[k] < ACT_MATRIX_CELLS;
    // The grid asserts on a cell beyond the card, so it gets null instead of a bad array and draws
    // only its labels.
    const uintptr_t gridDatum = valid ? reinterpret_cast<uintptr_t>(cells) : 0;
    FrCreate(frameId, 0x300, kMatrixGrid, ActMatrixCardGridProc, gridDatum, nullptr);
    FrCreate(frameId, 0x300, kMatrixKeypad, ActMatrixCardKeypadProc, 0, nullptr);
    if (!valid) {
      if (cells)
        LogMsg(2, "ActMatrixCard (%u, %u, %u): a cell beyond the card", unsigned(cells[0]), unsigned(cells[1]),
               unsigned(cells[2]));
      else
        LogMsg(2, "ActMatrixCard (none): no cells");
      // Comes last, with the children in place, because the parent may destroy the dialog while it
      // handles the notification.
      FrNotifyParent(frameId, ACT_MATRIX_CANCEL, 0, 0);
    }
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        Place({0, 0, size[0], size[1]});
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE: {
        const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
        const float g = Gap();
        FrRect r = {0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                    rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
        // Follows the steps of Place but adds up the extent in running, so a change to one layout
        // needs the same change in the other. The button column is added by hand at the end: with
        // a line height of 20, g is 10 and the column adds 130 to the width.
        Vec2 running = {0, 0};
        FrInsetRectAccum(FR_PLACE_MIN_X, &r, g, &running);
        FrMeasureInRect(Child(kMatrixTitle), 0x114, &r, &running, nullptr);
        FrInsetRectAccum(FR_PLACE_MIN_Y, &r, g, &running);
        FrSizeSpec grid = {1 | 8, kMatrixGridSize, kMatrixGridSize, 0, 0, 0, 0};
        FrMeasureInRect(Child(kMatrixGrid), 0x94, &r, &running, &grid);
        *rec->answer = {running.x + kMatrixColumn + g, running.y + 4 * g};
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  float Gap() const { return FrGetLineHeight(frameId) / 2; }

  // The calls share r, so their order is the layout: title, then grid, then the column with
  // cancel, submit, keypad, answer and hint.
  void Place(FrRect r) {
    const float g = Gap();
    FrInsetRect(FR_PLACE_MIN_X, &r, g);
    FrPlaceInRect(Child(kMatrixTitle), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, g);
    FrSizeSpec grid = {1 | 8, kMatrixGridSize, kMatrixGridSize, 0, 0, 0, 0};
    FrPlaceInRect(Child(kMatrixGrid), 0x94, &r, &grid);
    FrInsetRect(FR_PLACE_MIN_X, &r, g);
    FrSizeSpec column = {1, kMatrixColumn, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(kMatrixCancel), 0x105, &r, &column);
    FrPlaceInRect(Child(kMatrixSubmit), 0x105, &r, &column);
    FrInsetRect(FR_PLACE_MAX_Y, &r, g);
    FrPlaceInRect(Child(kMatrixKeypad), 0x103, &r, nullptr);
    FrPlaceInRect(Child(kMatrixAnswer), 0x105, &r, &column);
    FrPlaceInRect(Child(kMatrixHint), 0x105, &r, nullptr);
  }

  void RefreshSubmit() { FrEnable(Child(kMatrixSubmit), CtlEditGetTextLength(Child(kMatrixAnswer)) > 0); }

  // Outside the edit the answer is held in this stack buffer, which the parent may read only
  // during the notification; it is wiped right after.
  void Submit() {
    wchar answer[ACT_MATRIX_ANSWER_CHARS + 1] = {};
    CtlEditGetText(Child(kMatrixAnswer), ACT_MATRIX_ANSWER_CHARS + 1, answer);
    FrNotifyParent(frameId, ACT_MATRIX_ANSWER, reinterpret_cast<uintptr_t>(answer), 0);
    MemWipe(answer, sizeof answer);
    // The parent may have closed the dialog in response; only a surviving one is emptied for
    // another try.
    if (!FrExists(frameId)) return;
    CtlEditSetText(Child(kMatrixAnswer), u"");
    RefreshSubmit();
  }

  void AppendDigit(uintptr_t digit) {
    const FrId field = Child(kMatrixAnswer);
    const uint32_t length = CtlEditGetTextLength(field);
    // Accepts a digit while the result stays within 31 characters: at length 30 it is added, at 31
    // it is dropped. That keeps text[end + 1] inside the 33-wchar buffer.
    if (digit <= 9 && length + 1 <= ACT_MATRIX_KEYPAD_CHARS) {
      wchar text[ACT_MATRIX_ANSWER_CHARS + 1] = {};
      CtlEditGetText(field, ACT_MATRIX_ANSWER_CHARS + 1, text);
      const size_t end = StrLenW(text);
      text[end] = wchar(u'0' + digit);
      text[end + 1] = 0;
      CtlEditSetText(field, text);
      MemWipe(text, sizeof text);
    }
    RefreshSubmit();
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kMatrixCancel:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, ACT_MATRIX_CANCEL, 0, 0);
        break;
      case kMatrixSubmit:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) Submit();
        break;
      case kMatrixAnswer:
        if (n.code == CTL_NOTIFY_EDIT_CHANGED) RefreshSubmit();
        break;
      case kMatrixKeypad:
        if (n.code == ACT_MATRIX_KEYPAD_DIGIT) AppendDigit(n.p1);
        if (n.code == ACT_MATRIX_KEYPAD_CLEAR) {
          CtlEditSetText(Child(kMatrixAnswer), u"");
          RefreshSubmit();
        }
        break;
      default:
        break;
    }
  }
};

}  // namespace

uint32_t ActMatrixCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<MatrixCardDlg>::Proc(msg, p1, p2);
}
