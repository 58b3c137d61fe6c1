// The labelled edit box of the store's forms: a label beside a UI edit box,
// speaking for the edit to its parent.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Joins an edit box and a label under one frame that callers can treat much like the edit itself.
// The window makes both children on creation, lays them out again on each size change, and hands
// messages 70 to 81 down to the edit, returning its answer. Notes 6 to 11 from the edit go up to
// the parent, sent from this frame. Messages 82 and 83 concern the label, and the two free
// functions at the end wrap them.
constexpr int32_t kUiLabelledEditEdit = 0, kUiLabelledEditLabel = 1;
constexpr uint32_t kUiLabelledEditChildBits = 0x300;
constexpr uint32_t kUiLabelledEditLabelFormat = 16;
constexpr uint32_t kUiLabelledEditFirstNote = 6, kUiLabelledEditLastNote = 11;
// Both ends belong to the range. OnMsg tests it before 82 and 83, so stretching the last value
// over those would send the label's messages to the edit.
constexpr uint32_t kUiLabelledEditFirstPass = 70, kUiLabelledEditLastPass = 81;
constexpr uint32_t kUiLabelledEditMsgLabelSize = 82, kUiLabelledEditMsgLabelColour = 83;
// Placement flags: the label on the left at the bottom, taking its width;
// the edit filling the rest.
constexpr uint32_t kUiLabelledEditLabelFlags = 148, kUiLabelledEditEditFlags = 48;
constexpr uint32_t kUiLabelledEditLabelSpanColour = 77;

class UiCtlLabelledEditWnd : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    // The datum may be null: the edit then gets no extra style and the label is created with a
    // null text.
    const auto* desc = reinterpret_cast<const UiCtlLabelledEditDesc*>(datum);
    const uint32_t style = desc ? desc->editStyle : 0;
    FrCreate(frameId, style | kUiLabelledEditChildBits, kUiLabelledEditEdit, UiCtlEditHostProc, 0, u"Edit");
    const FrId label = FrCreate(frameId, kUiLabelledEditChildBits, kUiLabelledEditLabel, CtlTextMlProc,
                                reinterpret_cast<uintptr_t>(desc ? desc->label : nullptr), u"Label");
    CtlSendMsg79(label, kUiLabelledEditLabelFormat);
    FrSetMouseMask(label, 0, ~0u);
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const uint32_t message = msg->message;
    if (message == FR_MSG_CHILD_NOTIFY) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Only the edit's notes in this range pass; its others, and all of the label's, stop here.
      if (rec->childId == kUiLabelledEditEdit && rec->code >= kUiLabelledEditFirstNote &&
          rec->code <= kUiLabelledEditLastNote)
        FrNotifyParent(frameId, rec->code, rec->p1, rec->p2);
    } else if (message == FR_MSG_SIZE_CHANGED) {
      const auto* size = reinterpret_cast<const float*>(p1);
      Place(size[0], size[1]);
    } else if (message == FR_MSG_PREFERRED_SIZE) {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const Vec2 label = FrGetPreferredSize(Child(kUiLabelledEditLabel), {rec->availWidth, rec->availHeight});
      const Vec2 edit = FrGetPreferredSize(Child(kUiLabelledEditEdit), {rec->availWidth, rec->availHeight});
      *rec->answer = {rec->availWidth, std::max(label.y, edit.y)};
    } else if (message >= kUiLabelledEditFirstPass && message <= kUiLabelledEditLastPass) {
      return FrSendMsg(Child(kUiLabelledEditEdit), message, p1, p2);
    } else if (message == kUiLabelledEditMsgLabelSize) {
      if (p2) *reinterpret_cast<Vec2*>(p2) = FrGetPreferredSize(Child(kUiLabelledEditLabel), {0, 0});
    } else if (message == kUiLabelledEditMsgLabelColour) {
      // The marked-up text's span colour: its link colour (74) stays.
      CtlSendMsg(Child(kUiLabelledEditLabel), kUiLabelledEditLabelSpanColour, p1);
    }
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Place(float width, float height) {
    const FrId label = Child(kUiLabelledEditLabel), edit = Child(kUiLabelledEditEdit);
    const float labelHeight = FrGetPreferredSize(label, {width, height}).y;
    const float editHeight = FrGetPreferredSize(edit, {width, height}).y;
    // With an edit 24 high and a label 16, the inset below is (24 - 16) / 2 = 4; a label taller
    // than the edit makes it negative.
    FrRect rect = {0, 0, width, height};
    // The label's baseline lines up with the edit's text.
    FrInsetRect(FR_PLACE_MAX_Y, &rect, (editHeight - labelHeight) / 2);
    FrPlaceInRect(label, kUiLabelledEditLabelFlags, &rect, nullptr);
    // The inset was for the label only: the edit gets the full height back, while x keeps what
    // placing the label left.
    rect.y0 = 0;
    rect.y1 = height;
    FrInsetRect(FR_PLACE_MIN_X, &rect, FrGetLineHeight(frameId) / 2);
    FrPlaceInRect(edit, kUiLabelledEditEditFlags, &rect, nullptr);
  }
};

}  // namespace

uint32_t UiCtlLabelledEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<UiCtlLabelledEditWnd>::Proc(msg, p1, p2);
}

Vec2 CtlQueryMsg82Pair(FrId frame) {
  // Starts at zero because the answer comes back through the pointer, so a frame that doesn't
  // handle the message yields {0, 0}.
  Vec2 size = {0, 0};
  FrSendMsg(frame, kUiLabelledEditMsgLabelSize, 0, reinterpret_cast<uintptr_t>(&size));
  return size;
}

void UiFrameSendMsg83(FrId frame, uintptr_t value) { FrSendMsg(frame, kUiLabelledEditMsgLabelColour, value, 0); }
