// The input-method reading window: the strings of the reading an input
// method shows while the player composes, side by side or stacked, with the
// highlighted one on a bar. A child of the edit that receives the reading.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlImeInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrBuildApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kTextMask = 1u << 6;
constexpr uint32_t kSideBySideFlags = FR_TEXT_SINGLE_LINE | FR_TEXT_VCENTRE;  // 20
constexpr uint32_t kStackedFlags = FR_TEXT_SINGLE_LINE;                        // 16
constexpr float kSideGap = 3.0f;
constexpr float kStackGap = 2.0f;
// Offered as the width when measuring, so a long string reports its full width; the height offered
// is still the available one.
constexpr float kUnbounded = 100000.0f;

// What one reading window keeps between messages. Each string ends in a zero from the constructor
// on, which lets the measuring and drawing calls take the bare pointer with a length of -1.
struct CImeReading {
  uint32_t sideBySide = 0;
  uint32_t count = 0;
  // An index into the strings; -1, like any index not below the count, highlights nothing.
  int32_t highlighted = -1;
  Array<wchar> strings[CTL_IME_READING_MAX];
  CImeReading() {
    for (Array<wchar>& s : strings) s = Array<wchar>(128), s.Add(0);
  }
};

CImeReading* CtlImeReadingObject(const FrMsgRec* msg) { return CtlObject<CImeReading>(msg); }

// The reading arrives from the input method: every string is read within the
// bytes the record gives, whatever it claims of them.
void CtlImeReadingSetData(CImeReading* r, const FrImeReadingRec* rec) {
  r->sideBySide = rec->layout;
  r->highlighted = int32_t(rec->errorPos);
  // The record's count is cut to the size of the fixed array, so the loops over `strings` can
  // trust it.
  r->count = std::min<uint32_t>(rec->count, CTL_IME_READING_MAX);
  const auto* chars = static_cast<const wchar*>(rec->chars);
  // Whole characters only: the division drops a trailing partial one, and a null pointer counts as
  // no text.
  const uint32_t total = chars ? rec->bytes / sizeof(wchar) : 0;
  uint32_t at = 0;
  // The strings lie back to back, each closed by a zero. With the four characters a, b, zero, c
  // and a count of 3, the first string becomes "ab", the second "c", ended by the end of the data,
  // and the third stays empty.
  for (uint32_t i = 0; i < r->count; ++i) {
    Array<wchar>& s = r->strings[i];
    s.SetCount(0);
    while (at < total && chars[at]) s.Add(chars[at++]);
    s.Add(0);
    if (at < total) ++at;  // its terminator
  }
}

// Returns the rectangle the text occupies when laid out in `rect`, not just its size; the paint
// loop takes both the drawing position and the next string's start from it.
FrRect CtlImeReadingMeasure(FrId frame, const wchar* text, const float rect[4], uint32_t flags) {
  float box[4] = {0, 0, 0, 0};
  FrTextLayoutOut out = {FR_TEXT_OUT_RECT, box, nullptr, nullptr, nullptr, 0};
  FrMeasureText(frame, text, uint32_t(-1), rect, flags, -1, 0, &out);
  return {box[0], box[1], box[2], box[3]};
}

// Side by side, each string starts 3 after the right edge of the one before: a box from 0 to 20
// puts the next at 23. Stacked, y grows upwards, so `top` starts at the full height and drops to 2
// below each box.
void CtlImeReadingPaint(FrId frame, const CImeReading* r, const FrPaintRec* paint) {
  if (!(paint->mask & kTextMask)) return;
  const float width = paint->width, height = paint->height;
  float x = 0, top = height;
  for (uint32_t i = 0; i < r->count && FrExists(frame); ++i) {
    const wchar* text = r->strings[i].Data();
    const uint32_t flags = r->sideBySide ? kSideBySideFlags : kStackedFlags;
    const float room[4] = {r->sideBySide ? x : 0, 0, width, r->sideBySide ? height : top};
    const FrRect box = CtlImeReadingMeasure(frame, text, room, flags);
    const float at[4] = {box.x0, box.y0, box.x1, box.y1};
    // The text goes out as a message to this same window, and the procedure below adds it when the
    // message comes back.
    FrSendTextMsg(frame, CTL_IME_READING_MSG_DRAW_TEXT, text, uint32_t(-1), at, flags, 0, 0, nullptr, nullptr);
    if (r->sideBySide) {
      x = box.x1 + kSideGap;
    } else {
      // Only the stacked form has a bar. It spans the window's width at the string's own height,
      // and comes back as a background message that CtlImeSolidBackground colours.
      if (int32_t(i) == r->highlighted) {
        const FrRect bar = {0, box.y0, width, box.y1};
        FrDrawBackground(frame, CTL_IME_BG_HIGHLIGHT, 0, &bar, 4, nullptr);
      }
      top = box.y0 - kStackGap;
    }
  }
}

Vec2 Size(FrId frame, const CImeReading* r, const FrPreferredSizeRec* rec) {
  const float line = FrGetLineHeight(frame);
  const float room[4] = {0, 0, kUnbounded, rec->availHeight};
  Vec2 size = {0, 0};
  for (uint32_t i = 0; i < r->count; ++i) {
    const Vec2 s = FrMeasureText(frame, r->strings[i].Data(), uint32_t(-1), room, kStackedFlags, -1, 0, nullptr);
    if (r->sideBySide) {
      size.x += s.x + (i ? kSideGap : 0);
      size.y = std::max(size.y, s.y);
    } else {
      size.x = std::max(size.x, s.x);
      size.y += s.y;
    }
  }
  if (r->sideBySide) {
    size.y = std::max(size.y, line);
  } else {
    size.x = std::max(size.x, line);
    // Always at least four rows high.
    if (r->count >= 4)
      size.y += kStackGap * float(r->count - 1);
    else
      size.y += float(4 - r->count) * line + 6.0f;
  }
  return size;
}

// New strings or a new text style alter the wanted size as well as the picture, so a repaint alone
// would leave the window at its old size.
void Changed(FrId frame) {
  FrInvalidate(frame);
  FrRefreshPlacement(frame);
}

}  // namespace

bool CtlImeSolidBackground(const FrMsgRec* msg, const FrBackgroundRec* rec) {
  uint32_t color = 0;
  if (rec->word0 == CTL_IME_BG_WINDOW) color = 0x80000000u;
  if (rec->word0 == CTL_IME_BG_HIGHLIGHT) color = 0xC8C83232u;
  if (!color) return false;
  HGrMaterial material = GrBuildSolidMaterial(color, 0x3E0, 0);
  FrAddSolidRect(msg->frameId, &rec->rect, material, {0, 0}, {0, 0}, rec->layer, rec->out);
  // The handle was made here and is closed here, after the rectangle has been added with it.
  HandleClose(material);
  return true;
}

// Attach and detach are dealt with first, since they make and delete the object the other cases
// work on. Most cases then fall through to the next procedure; a background drawn here does not.
uint32_t CtlImeReadingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(CImeReading, msg, true);
      return 0;
    case FR_MSG_DETACH:
      CtlObjectDelete<CImeReading>(msg);
      return 0;
    default:
      break;
  }
  const FrId frame = msg->frameId;
  if (CImeReading* r = CtlImeReadingObject(msg)) {
    switch (msg->message) {
      case FR_MSG_DRAW_BACKGROUND: {
        // The kinds drawn here end here: the solid background below would
        // cover them with its own grey.
        const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
        if (CtlImeSolidBackground(msg, rec)) return 0;
        break;
      }
      case FR_MSG_PAINT_LAYERS:
        CtlImeReadingPaint(frame, r, reinterpret_cast<const FrPaintRec*>(p1));
        break;
      case FR_MSG_MARGINS: {
        auto* m = reinterpret_cast<float*>(p2);
        m[0] = 3.0f, m[1] = 2.0f, m[2] = 3.0f, m[3] = 2.0f;
        break;
      }
      case FR_MSG_PREFERRED_SIZE: {
        const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
        *rec->answer = Size(frame, r, rec);
        break;
      }
      case FR_MSG_TEXT_STYLE_CHANGED:
        Changed(frame);
        break;
      // The strings are copied out of the record during the call, so nothing here points into it
      // afterwards.
      case CTL_IME_MSG_DATA:
        EDASSERTMSG(p1, "CtlImeReading: null reading record");
        CtlImeReadingSetData(r, reinterpret_cast<const FrImeReadingRec*>(p1));
        Changed(frame);
        break;
      case CTL_IME_READING_MSG_DRAW_TEXT:
        FrAddTextRec(frame, reinterpret_cast<const FrTextRec*>(p1));
        break;
      default:
        break;
    }
  }
  // Painting sends messages whose handlers may destroy the window; the next procedure is not
  // called for one that is gone.
  if (!FrExists(frame)) return 0;
  return FrCallNextProc(msg, p1, p2);
}
