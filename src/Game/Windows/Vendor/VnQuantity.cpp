// The quantity edit of the vendor pages: a number typed or stepped, always
// shown as the clamped value once the player leaves the field.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Keeps one number within a step and a maximum for a frame built of a label, an edit and a
// spinner. Typed, spun and parent-sent values go through Set, which clamps, stores, and on request
// rewrites the edit and notifies the parent. During typing the edit's text may differ from the
// stored value; WriteEdit brings them together again.
constexpr uint32_t kVnQtyStyleLabel = 0x28000, kVnQtyStyleEdit = 0x800000, kVnQtyStyleSpinner = 0x8000;
constexpr uint32_t kVnQtyTextLabel = 1044;
constexpr uint32_t kVnQtySpinDown = 6, kVnQtySpinUp = 7;
// Ten digits and the terminator.
constexpr uint32_t kVnQtyBufferChars = VN_QUANTITY_EDIT_CHARS + 1;

// The edit's digits as a number, saturating at the largest 32-bit value:
// ten digits can say more than that.
uint32_t VnQtyParse(const wchar* text) {
  // 64 bits leave room for the digit that passes the limit, so 4294967296 is caught before it can
  // wrap. Empty text gives 0, and 12a gives 12.
  uint64_t value = 0;
  for (const wchar* c = text; *c; ++c) {
    if (*c < u'0' || *c > u'9') break;
    value = value * 10 + uint32_t(*c - u'0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return uint32_t(value);
}

class VnQuantity : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* params = reinterpret_cast<const VnQuantityParams*>(CtlCreationDatum(p));
    const FrId label = FrCreate(frameId, kVnQtyStyleLabel, VN_QUANTITY_CHILD_LABEL, CtlTextProc, 0, u"TxtLabel");
    CtlTextSetText(label, TextFromId(kVnQtyTextLabel));
    const FrId edit = FrCreate(frameId, kVnQtyStyleEdit, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, 0, u"Edit");
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, kVnQtyBufferChars, 0);
    const FrId spinner = FrCreate(frameId, kVnQtyStyleSpinner, VN_QUANTITY_CHILD_SPINNER, UiCtlSpinnerProc, 0,
                                  u"Spinner");
    const CtlScrollRange range{0, 1};
    FrSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    // Step and maximum go in before Set, which clamps against them. Without params all three stay
    // 1.
    if (params) {
      step_ = params->step;
      maximum_ = params->maximum;
      Set(params->value, false, false);
    }
    // The value shows from the start, even when it stayed 1.
    WriteEdit();
    FrApplyForm(frameId, u"VnQuantity");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == VN_QUANTITY_CHILD_EDIT) {
      switch (n->code) {
        // Typing leaves the player's text alone, or a half-typed number would be rewritten under
        // the cursor.
        case CTL_NOTIFY_EDIT_CHANGED: Set(Typed(), false, true); return;
        case CTL_NOTIFY_EDIT_FOCUS_LOST: WriteEdit(); return;
        case CTL_NOTIFY_EDIT_ENTER:
        case CTL_NOTIFY_EDIT_ESCAPE:
        case CTL_NOTIFY_EDIT_TAB: FrSetFocus(0); return;
        default: return;
      }
    }
    if (n->childId == VN_QUANTITY_CHILD_SPINNER) {
      if (n->code == kVnQtySpinUp) {
        const uint32_t up = value_ + step_;
        // A sum below the old value has wrapped past 32 bits, so the maximum takes its place.
        Set(up < value_ ? maximum_ : up, true, true);
      } else if (n->code == kVnQtySpinDown) {
        // With step 5, 15 goes to 10, while 5 gives 0, which Set raises back to 5, so nothing
        // changes.
        Set(step_ > value_ ? step_ : value_ - step_, true, true);
      }
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_QUANTITY_MSG_GET: return value_;
      case VN_QUANTITY_MSG_STEP: step_ = uint32_t(p); return 0;
      case VN_QUANTITY_MSG_MAXIMUM:
        maximum_ = uint32_t(p);
        // A lower maximum takes effect at once: 12 under a new maximum of 8 becomes 8. The parent
        // gets no notification and has to ask for the result.
        Set(value_, true, false);
        return 0;
      case VN_QUANTITY_MSG_SET: Set(uint32_t(p), true, false); return 0;
      default: return 0;
    }
  }

 private:
  FrId Edit() const { return FrGetChild(frameId, VN_QUANTITY_CHILD_EDIT); }

  uint32_t Typed() const {
    // Zeroed, so a missing edit parses as 0.
    wchar text[kVnQtyBufferChars + 1] = {};
    if (const FrId edit = Edit()) CtlEditGetText(edit, kVnQtyBufferChars + 1, text);
    return VnQtyParse(text);
  }

  void WriteEdit() {
    const FrId edit = Edit();
    if (!edit) return;
    wchar text[kVnQtyBufferChars] = {};
    const size_t written = StrPrintfW(text, kVnQtyBufferChars, u"%u", value_);
    EDASSERTMSG(written > 0 && written < kVnQtyBufferChars, "VnQuantity: the value does not format");
    CtlEditSetText(edit, text);
  }

  void Set(uint32_t value, bool updateEdit, bool notify) {
    const uint32_t clamped = VnQuantityClamp(value, step_, maximum_);
    // Stops even when the edit shows something else: at value 1 and step 1, a typed 0 clamps to 1
    // and the 0 stays visible until focus is lost.
    if (clamped == value_) return;
    value_ = clamped;
    if (updateEdit) WriteEdit();
    if (notify) FrNotifyParent(frameId, VN_QUANTITY_NOTIFY_CHANGED, value_, 0);
  }

  uint32_t step_ = 1, maximum_ = 1, value_ = 1;
};

}  // namespace

// With step 5 and maximum 20, 13 gives 10, 3 gives 5 and 23 gives 20. The maximum is returned
// without rounding, and a step of 0 skips the rounding and its division.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum) {
  if (value > maximum) return maximum;
  if (value < step) return step;
  return step ? step * (value / step) : value;
}

uint32_t VnQuantityProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnQuantity>(msg, p1, p2);
}
