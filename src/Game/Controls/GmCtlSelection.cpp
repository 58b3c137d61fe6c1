// The selection highlight: a state word of two bits and the shared border.
#include "Game/Controls/GmCtlSelectionApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Ui/UiArtDrawApi.h"

namespace {

constexpr uint32_t kGmSelHighlighted = 0x1;
constexpr uint32_t kGmSelSelected = 0x2;

// Sets or clears the bit; the frame repaints only when the word changed.
void GmSelSetBit(CtlOwnerRef* ref, uint32_t bit, bool on) {
  const uint32_t word = on ? ref->word | bit : ref->word & ~bit;
  if (word == ref->word) return;
  ref->word = word;
  FrInvalidate(ref->owner);
}

}  // namespace

uint32_t GmCtlSelectionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      auto* ref = CTL_OBJECT_NEW(CtlOwnerRef, msg, true);
      CtlOwnerRefInit(ref, msg->frameId);
      FrSetMouseMask(msg->frameId, 0, ~0u);
      break;
    }
    case FR_MSG_DETACH: CtlObjectDelete<CtlOwnerRef>(msg); break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const CtlOwnerRef* ref = CtlObject<CtlOwnerRef>(msg);
      if ((rec->mask & 1) && ref && (ref->word & (kGmSelHighlighted | kGmSelSelected))) {
        const FrRect rect{0, 0, rec->width, rec->height};
        // On layer 0: the shared routine's own layer shows only on the focused frame.
        UiArtDrawSelectBorderOn(msg->frameId, &rect, 0, (ref->word & kGmSelSelected) != 0,
                                (ref->word & kGmSelHighlighted) != 0);
      }
      break;
    }
    case GM_SELECTION_HIGHLIGHT:
    case GM_SELECTION_SELECT: {
      CtlOwnerRef* ref = CtlObject<CtlOwnerRef>(msg);
      EDASSERTMSG(ref, "GmCtlSelection: a control message without the object");
      GmSelSetBit(ref, msg->message == GM_SELECTION_HIGHLIGHT ? kGmSelHighlighted : kGmSelSelected, p1 != 0);
      break;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
