// The slider skin: track and thumb from the enabled or the disabled art.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {
// Picks the track and thumb art by the frame's enabled state each time a background is asked for,
// on top of CtlSliderProc. Background kinds other than 1 and 2 go on to the next procedure.
constexpr uint32_t kUiSliderTrackKind = 1, kUiSliderThumbKind = 2;
}  // namespace

uint32_t UiCtlSliderSkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlSliderProc);
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      const bool enabled = FrIsEnabled(frame) != 0;
      if (rec->word0 == kUiSliderTrackKind) {
        UiCtlAddNineGrid(frame, &rec->rect, enabled ? UI_ART_SLIDER_TRACK : UI_ART_SLIDER_TRACK_DISABLED, rec->layer,
                         rec->out);
        return 0;
      }
      if (rec->word0 == kUiSliderThumbKind) {
        static constexpr uint32_t kUiSliderThumbSource[2] = {32, 32};
        UiCtlAddArtRect(frame, &rec->rect, enabled ? UI_ART_SLIDER_THUMB : UI_ART_SLIDER_THUMB_DISABLED,
                        kUiSliderThumbSource, UI_CTL_COMBINE_PLAIN, rec->layer, rec->out);
        return 0;
      }
      break;
    }
    case FR_MSG_ENABLED_CHANGED:
      // The art is chosen only while drawing, so without this the old look would stay after the
      // state changes. The message still travels on.
      FrInvalidate(frame);
      break;
    case 73:
      // A null record is skipped, yet the message still counts as answered.
      if (auto* m = reinterpret_cast<CtlSliderMetrics*>(p1)) *m = {16, 32, 32};
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
