// The owner-drawn check box: its state, and which background parts it asks
// of its frame's handlers on each layer.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Keeps a checked bit, a highlighted bit and a draw value for each frame. The mouse and the
// control messages change them and invalidate the frame; painting then turns them into background
// parts.
constexpr uint32_t kUiCheckHighlighted = 0x1, kUiCheckChecked = 0x2;
constexpr float kUiCheckMaxSize = 24;

class UiCtlCheck : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // Message 71 can replace this value later.
    m_drawValue = uint32_t(CtlCreationDatum(p));
    // With the mouse masked off, a fixed box changes through control messages.
    if (FrTestStyle(frameId, UI_CTL_CHECK_FIXED)) FrSetMouseMask(frameId, 0, ~0u);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    const FrRect box = {0, 0, rec->width, rec->height};
    const bool checked = m_state & kUiCheckChecked;
    // Mask bit n stands for layer n, and a fixed box leaves out layer 0.
    if ((rec->mask & 1) && !FrTestStyle(frameId, UI_CTL_CHECK_FIXED))
      FrDrawBackground(frameId, checked ? 1 : 2, 0, &box, 0, nullptr);
    if (rec->mask & 2) FrDrawBackground(frameId, checked ? 4 : 5, m_drawValue, &box, 1, nullptr);
    if ((rec->mask & 4) && !checked && ((m_state & kUiCheckHighlighted) || FrIsMouseOver(frameId)))
      FrDrawBackground(frameId, 3, 0, &box, 2, nullptr);
  }
  void OnHover(uintptr_t p) override { SetBit(kUiCheckHighlighted, p != 0); }
  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (rec->value != FrButtonLeft || !rec->inside) return;
    m_state ^= kUiCheckChecked;
    FrInvalidate(frameId);
    // The bit is already flipped, so 7 means now checked and 6 now unchecked. Message 72 sets the
    // same bit without notifying.
    FrNotifyParent(frameId, (m_state & kUiCheckChecked) ? 7 : 6, 0, 0);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // Square, at most 24: room of 30 by 18 gives 18, room of 40 by 40 gives 24.
    const float side = std::min({rec->availWidth, rec->availHeight, kUiCheckMaxSize});
    *rec->answer = {side, side};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case 70: SetBit(kUiCheckHighlighted, p != 0); break;
      case 71:
        if (m_drawValue != uint32_t(p)) m_drawValue = uint32_t(p), FrInvalidate(frameId);
        break;
      case 72: SetBit(kUiCheckChecked, p != 0); break;
      default: break;
    }
    return 0;
  }

 private:
  void SetBit(uint32_t bit, bool on) {
    const uint32_t state = on ? (m_state | bit) : (m_state & ~bit);
    // An unchanged state costs no repaint.
    if (state == m_state) return;
    m_state = state;
    FrInvalidate(frameId);
  }

  uint32_t m_state = 0;
  uint32_t m_drawValue = 0;
};

}  // namespace

uint32_t UiCtlCheckProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiCtlCheck>(msg, p1, p2);
}
