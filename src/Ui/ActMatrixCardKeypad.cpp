// The matrix card's keypad.
#include "Ui/ActMatrixCardApi.h"

#include "Base/rtl/RandomApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <utility>

namespace {

constexpr uint32_t kMatrixKeypadClearText = 61655;
constexpr uint32_t kMatrixKeypadButtonStyle = 0x20000;
constexpr uint32_t kMatrixKeypadDigits = 10, kMatrixKeypadColumns = 3;

class MatrixCardKeypad : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    for (uint32_t d = 0; d < kMatrixKeypadDigits; ++d) {
      const wchar label[2] = {wchar(u'0' + d), 0};
      const FrId key = FrCreate(frameId, kMatrixKeypadButtonStyle, int32_t(d), UiCtlBtnProc, 0, nullptr);
      CtlBtnSetTextWithKey(key, label);
    }
    FrCreate(frameId, kMatrixKeypadButtonStyle, ACT_MATRIX_KEYPAD_CLEAR_CHILD, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kMatrixKeypadClearText)), nullptr);
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_CHILD_NOTIFY: {
        const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
        if (n->code != CTL_NOTIFY_BTN_CLICKED) return 0;
        if (n->childId == ACT_MATRIX_KEYPAD_CLEAR_CHILD)
          FrNotifyParent(frameId, ACT_MATRIX_KEYPAD_CLEAR, ACT_MATRIX_KEYPAD_CLEAR_CHILD, 0);
        else if (n->childId >= 0 && uint32_t(n->childId) < kMatrixKeypadDigits)
          FrNotifyParent(frameId, ACT_MATRIX_KEYPAD_DIGIT, uintptr_t(n->childId), 0);
        return 0;
      }
      case FR_MSG_SIZE_CHANGED:
        Place(reinterpret_cast<const float*>(p1)[1]);
        return 0;
      case FR_MSG_PREFERRED_SIZE: {
        const float g = Gap();
        *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {3 * ACT_MATRIX_KEYPAD_KEY + 2 * g,
                                                                    4 * ACT_MATRIX_KEYPAD_KEY + 3 * g};
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  float Gap() const { return FrGetLineHeight(frameId) / 2; }

  // Three digits a row from the top; the clear button beside the last digit.
  // Rows are g apart, none before the first or after the last: at the
  // preferred height the four rows fill the keypad exactly, and the clear
  // row does not reach into what lies below it.
  void Place(float height) {
    const float g = Gap(), step = ACT_MATRIX_KEYPAD_KEY + g, top = height + g;
    uint32_t slots[kMatrixKeypadDigits];
    ActMatrixCardKeypadShuffle(slots);
    for (uint32_t d = 0; d < kMatrixKeypadDigits; ++d) {
      const uint32_t column = slots[d] % kMatrixKeypadColumns, row = slots[d] / kMatrixKeypadColumns + 1;
      if (const FrId key = FrGetChild(frameId, int32_t(d)))
        FrSetRect(key, {step * float(column), top - step * float(row)},
                  {ACT_MATRIX_KEYPAD_KEY, ACT_MATRIX_KEYPAD_KEY});
    }
    if (const FrId clear = FrGetChild(frameId, ACT_MATRIX_KEYPAD_CLEAR_CHILD))
      FrSetRect(clear, {step, top - step * 4}, {step + ACT_MATRIX_KEYPAD_KEY, ACT_MATRIX_KEYPAD_KEY});
  }
};

}  // namespace

void ActMatrixCardKeypadShuffle(uint32_t slots[10]) {
  for (uint32_t i = 0; i < kMatrixKeypadDigits; ++i) slots[i] = i;
  // Fisher-Yates: every digit is equally likely in every slot.
  for (uint32_t i = 0; i < kMatrixKeypadDigits; ++i) std::swap(slots[i], slots[RandRange(i, kMatrixKeypadDigits)]);
}

uint32_t ActMatrixCardKeypadProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<MatrixCardKeypad>::Proc(msg, p1, p2);
}
