// The stat line: a caption on the left and a value on a small panel on the
// right, as the attribute and character windows show them.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Builds a line from two text children, a caption and a value, and lays them out and fills them
// through messages. Sizing and measuring both deal with the value first and the caption second,
// passing one rectangle through both calls. The value child has its own procedure, which adds the
// panel, trims its margin and keeps a least width. Messages 70 and 71 set the two texts, and 72
// formats a number into the value.
constexpr int32_t kUiStatCaption = 0, kUiStatValue = 1;
constexpr uint32_t kUiStatCaptionStyle = 0x80300, kUiStatValueStyle = 0x300;
constexpr uint32_t kUiStatCaptionColour = UI_CTL_TEXT_HIGHLIGHTED, kUiStatValueColour = UI_CTL_TEXT_NORMAL;
constexpr uint32_t kUiStatValueFlags = 138, kUiStatCaptionFlags = 134;
constexpr float kUiStatMarginY = 2, kUiStatValueGap = 5;
constexpr uint32_t kUiStatNumberText = 4, kUiStatNegativeText = 5;
constexpr uint32_t kUiStatValueBaseStyle = 0xA4000, kUiStatValueTextFlags = 64;
constexpr float kUiStatValueTopCut = 2, kUiStatValueLeastWidth = 23;

// Above the value's panel: the panel's top margin, 2 units less.
uint32_t UiCtlStatValueTrimProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_MARGINS) return FrCallNextProc(msg, p1, p2);
  // The next procedure has to write the margins first; a cut made before that would be
  // overwritten. A margin of 5 comes out as 3.
  const uint32_t answer = FrCallNextProc(msg, p1, p2);
  reinterpret_cast<float*>(p2)[3] -= kUiStatValueTopCut;
  return answer;
}

}  // namespace

uint32_t UiCtlStatValueProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= kUiStatValueBaseStyle;
      *query->baseProc = CtlTextProc;
      return 0;
    }
    case FR_MSG_ATTACH:
      CtlSendMsg74(msg->frameId, kUiStatValueColour);
      CtlSendMsg75(msg->frameId, kUiStatValueTextFlags);
      FrAddHandler(msg->frameId, UiCtlPanelProc, 0);
      // Added after the panel so that it sits above it and can adjust the margins the panel has
      // written.
      FrAddHandler(msg->frameId, UiCtlStatValueTrimProc, 0);
      break;
    case FR_MSG_PREFERRED_SIZE: {
      // The base measures first, and its width is then raised to at least 23: 12 becomes 23, while
      // 40 stays.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      Vec2* size = reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer;
      size->x = std::max(size->x, kUiStatValueLeastWidth);
      return answer;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlStatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const FrId caption = FrCreate(frame, kUiStatCaptionStyle, kUiStatCaption, CtlTextProc, 0, u"Caption");
      CtlSendMsg74(caption, kUiStatCaptionColour);
      FrSetMouseMask(caption, 0, ~0u);
      const FrId value = FrCreate(frame, kUiStatValueStyle, kUiStatValue, UiCtlStatValueProc, 0, u"Value");
      FrSetMouseMask(value, 0, ~0u);
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[2] = 0;
      m[1] = m[3] = kUiStatMarginY;
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      FrRect rect = {0, 0, size[0], size[1]};
      // The value goes first because the caption is placed in the rectangle as this call leaves
      // it. The order must match the one used for measuring.
      FrPlaceInRect(FrGetChild(frame, kUiStatValue), kUiStatValueFlags, &rect, nullptr);
      FrPlaceInRect(FrGetChild(frame, kUiStatCaption), kUiStatCaptionFlags, &rect, nullptr);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // An available size of 0 means no limit in that direction, so it must not be measured as an
      // empty rectangle.
      FrRect rect = {0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                     rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
      Vec2 running = {0, 0};
      FrMeasureInRect(FrGetChild(frame, kUiStatValue), kUiStatValueFlags, &rect, &running, nullptr);
      // Puts 5 units between value and caption and counts them in the running size, so the answer
      // includes the gap.
      FrInsetRectAccum(FR_PLACE_MAX_X, &rect, kUiStatValueGap, &running);
      FrMeasureInRect(FrGetChild(frame, kUiStatCaption), kUiStatCaptionFlags, &rect, &running, nullptr);
      *rec->answer = running;
      return 0;
    }
    case 70:
    case 71: {
      const auto* text = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(text, "UiCtlStat.cpp: a null text");
      // Where the assertion does not stop the program, a null text is ignored and the old one
      // stays.
      if (text) CtlTextSetText(FrGetChild(frame, msg->message == 70 ? kUiStatCaption : kUiStatValue), text);
      return 0;
    }
    case 72: {
      const auto number = int32_t(p1);
      // Negated as unsigned, so the lowest int32 gives 2147483648 where a signed negation would
      // overflow. For -5 the magnitude is 5, and the sign is left to the text chosen below.
      const uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
      CtlTextSetText(FrGetChild(frame, kUiStatValue),
                     TextFormatId(number < 0 ? kUiStatNegativeText : kUiStatNumberText, 1, magnitude, 0));
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
