// The drop menu's default entry: an optional picture, a text, and the
// selection border while the pointer is over it.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtDrawApi.h"

#include <algorithm>

namespace {

// Runs one menu row as a frame with up to two children, a picture and a text. Attaching builds the
// children from the description, and later messages find them again by child id, so the row keeps
// no state beyond the frame tree. Hover and enabled changes recolour the children, size changes
// place them, and a preferred-size query measures them with the same insets. A left release inside
// the row goes to the parent as notification 6.
constexpr int32_t kUiMenuEntryPicture = 0, kUiMenuEntryText = 1;
constexpr uint32_t kUiMenuEntryPictureStyle = 0x1300, kUiMenuEntryTextStyle = 0xA0200;
constexpr uint32_t kUiMenuEntryTextFormat = 64, kUiMenuEntryTextColourMsg = 74, kUiMenuEntryLitMsg = 70;
constexpr uint32_t kUiMenuEntryPicturePlace = FR_PLACE_USE_X | FR_PLACE_MIN_X | FR_PLACE_CENTRE;
constexpr uint32_t kUiMenuEntryTextPlace = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;
constexpr float kUiMenuEntryInset = 2, kUiMenuEntryGap = 4;

// Reads the enabled and hover state afresh instead of taking it from a message, so creation can
// call it as well as the two change messages. Disabled wins over hover: a disabled row under the
// pointer keeps the disabled text colour and an unlit picture.
void UiMenuEntryUpdate(FrId entry) {
  const bool enabled = FrIsEnabled(entry) != 0, hovered = FrIsMouseOver(entry) != 0;
  if (const FrId text = FrGetChild(entry, kUiMenuEntryText)) {
    uint32_t colour = UI_CTL_TEXT_NORMAL;
    if (!enabled)
      colour = UI_CTL_TEXT_DISABLED;
    else if (hovered)
      colour = UI_CTL_TEXT_HIGHLIGHTED;
    CtlSendMsg(text, kUiMenuEntryTextColourMsg, colour);
  }
  if (const FrId picture = FrGetChild(entry, kUiMenuEntryPicture))
    CtlSendMsg(picture, kUiMenuEntryLitMsg, enabled && hovered ? 1 : 0);
  // The row paints the selection border itself from the hover state, so it has to be redrawn along
  // with its children.
  FrInvalidate(entry);
}

void UiMenuEntryCreate(FrId entry, const UiCtlDropMenuEntryDesc* desc) {
  EDASSERTMSG(desc, "UiCtlDropMenuEntry: a null entry description");
  // Without a description the row stays childless; the other functions test each child before
  // using it.
  if (!desc) return;
  if (desc->pictureProc)
    FrCreate(entry, kUiMenuEntryPictureStyle, kUiMenuEntryPicture, desc->pictureProc, desc->pictureData, nullptr);
  if (desc->text) {
    const FrId text = FrCreate(entry, kUiMenuEntryTextStyle, kUiMenuEntryText, CtlTextProc,
                               reinterpret_cast<uintptr_t>(desc->text), nullptr);
    CtlSendMsg75(text, kUiMenuEntryTextFormat);
  }
  // Comes last because it looks the children up by id, and gives them the colours of the current
  // state without waiting for a change.
  UiMenuEntryUpdate(entry);
}

void UiMenuEntryLayout(FrId entry, const float* sized) {
  FrRect r = {0, 0, sized[0], sized[1]};
  FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &r, kUiMenuEntryInset);
  if (const FrId picture = FrGetChild(entry, kUiMenuEntryPicture)) {
    FrPlaceInRect(picture, kUiMenuEntryPicturePlace, &r, nullptr);
    // The gap exists only beside a picture; a row with text alone starts right at the inset. The
    // measuring below adds the same 4, so the two must change together.
    FrInsetRect(FR_PLACE_MIN_X, &r, kUiMenuEntryGap);
  }
  if (const FrId text = FrGetChild(entry, kUiMenuEntryText)) FrPlaceInRect(text, kUiMenuEntryTextPlace, &r, nullptr);
}

// The picture and the text side by side at their own sizes, with the insets
// the layout keeps: the text fills what the layout gives it, so it is
// measured at its preferred size rather than at the room offered.
Vec2 UiMenuEntryMeasure(FrId entry, Vec2 avail) {
  // With a 16 by 16 picture and a 50 by 12 text the width is 4 + 16 + 4 + 50 = 74 and the height
  // is the larger one, 16.
  Vec2 size = {2 * kUiMenuEntryInset, 0};
  if (const FrId picture = FrGetChild(entry, kUiMenuEntryPicture)) {
    const Vec2 p = FrGetPreferredSize(picture, avail);
    size.x += p.x + kUiMenuEntryGap;
    size.y = std::max(size.y, p.y);
  }
  if (const FrId text = FrGetChild(entry, kUiMenuEntryText)) {
    // The text is offered only the width still free, never a negative one: with 24 already used,
    // 60 available leaves 36 and 20 available gives 0.
    const Vec2 t = FrGetPreferredSize(text, {avail.x > size.x ? avail.x - size.x : 0, avail.y});
    size.x += t.x;
    size.y = std::max(size.y, t.y);
  }
  return size;
}

}  // namespace

uint32_t UiCtlDropMenuEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId entry = msg->frameId;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec->mask & 1) {
        const FrRect box = rec->outer;
        UiArtDrawSelectBorder(entry, &box, 0, 0, FrIsMouseOver(entry), nullptr);
      }
      return 0;
    }
    case FR_MSG_ATTACH:
      UiMenuEntryCreate(entry, reinterpret_cast<const UiCtlDropMenuEntryDesc*>(CtlCreationDatum(p1)));
      return 0;
    case FR_MSG_ENABLED_CHANGED:
    case FR_MSG_HOVER:
      UiMenuEntryUpdate(entry);
      return 0;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      // Room is kept below and above only; the layout takes the horizontal inset off itself.
      m[0] = 0, m[1] = 2, m[2] = 0, m[3] = 2;
      return 0;
    }
    case FR_MSG_MOUSE_UP: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // A press that is released outside the row, or with another button, ends here without a
      // notification.
      if (rec->inside && rec->value == FrButtonLeft) FrNotifyParent(entry, 6, 0, 0);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED:
      UiMenuEntryLayout(entry, reinterpret_cast<const float*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = UiMenuEntryMeasure(entry, {rec->availWidth, rec->availHeight});
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
