// The button control: push button, check box and radio button. It keeps a
// caption decoded for display, an optional image-list cell, the checked and
// held-down states, an access key from the caption and an optional blinking
// of the caption. Skins draw it through backgrounds it asks of its own
// handler stack (message 1) and the caption message 79.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CharApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kChecked = 0x1, kBlinkHidden = 0x2, kHeld = 0x4;
constexpr uint32_t kImageLayer = 4, kImageMask = 1u << kImageLayer;
constexpr uint32_t kCaptionLayer = 6, kCaptionMask = 1u << kCaptionLayer;
constexpr uint32_t kBlinkTimer = 0;
// Hotkey flags of an access key: alone, and with Alt ahead of other candidates.
constexpr uint32_t kAccessFlags[2] = {0, FR_HOTKEY_PRIORITY | FR_HOTKEY_ALT};

struct CButton {
  ~CButton() { HandleCloseSafe(images); }

  uint32_t flags = 0;
  CtlDisplayText caption;
  HFrameImageList images = nullptr;
  uint32_t cell = 0;
  float blinkPeriod = 0;  // 0: not blinking
  uint32_t accessKey = 0;  // the key registered for the caption, 0 for none
};

bool HasCheckMark(uint32_t style) {
  return (style & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) && !(style & CTL_BTN_STYLE_NO_BOX);
}

// ---- Keys --------------------------------------------------------------------------

struct StyleKey {
  uint32_t style, code, flags;
};
constexpr StyleKey kStyleKeys[] = {
    {CTL_BTN_STYLE_DEFAULT, OS_KEY_ENTER, 0},
    {CTL_BTN_STYLE_DEFAULT, OS_KEY_PAD_ENTER, 0},
    {CTL_BTN_STYLE_DEFAULT, OS_KEY_SPACE, 0},
    {CTL_BTN_STYLE_ENTER, OS_KEY_ENTER, FR_HOTKEY_PRIORITY},
    {CTL_BTN_STYLE_ENTER, OS_KEY_PAD_ENTER, FR_HOTKEY_PRIORITY},
    {CTL_BTN_STYLE_ENTER, OS_KEY_SPACE, 0},
    {CTL_BTN_STYLE_ESCAPE, OS_KEY_ESC, FR_HOTKEY_PRIORITY},
};

// The key after the first "_" of the display caption: a digit, or a letter
// with a-z made upper case; 0 for none.
uint32_t AccessKeyOf(const CtlDisplayText& caption) {
  if (!caption.HasDisplay()) return 0;
  const wchar* text = caption.Display();
  while (*text && *text != u'_') ++text;
  if (!*text) return 0;
  wchar c = text[1];
  if (c >= u'a' && c <= u'z') c = wchar(c - u'a' + u'A');
  if ((c >= u'0' && c <= u'9') || (c && CharIsLetter(c))) return c;
  return 0;
}

void RemoveAccessKey(FrId frame, CButton* b) {
  if (!b->accessKey) return;
  for (uint32_t flags : kAccessFlags) FrRemoveHotkey(frame, b->accessKey, flags);
  b->accessKey = 0;
}

void AddAccessKey(FrId frame, CButton* b) {
  b->accessKey = AccessKeyOf(b->caption);
  if (!b->accessKey) return;
  for (uint32_t flags : kAccessFlags) FrAddHotkey(frame, b->accessKey, flags);
}

// A key down clicks only when it is one of the button's own keys: the focus
// frame gets every key, and Tab must still move the focus.
bool IsOwnKey(uint32_t style, const CButton* b, uint32_t code) {
  if (code && code == b->accessKey) return true;
  for (const StyleKey& k : kStyleKeys)
    if ((style & k.style) && k.code == code) return true;
  return false;
}

// ---- Checked state and clicks ------------------------------------------------------

// 1 when the state changed.
bool SetChecked(FrId frame, CButton* b, bool checked) {
  if (bool(b->flags & kChecked) == checked) return false;
  b->flags ^= kChecked;
  FrInvalidate(frame);
  FrRequestLayout(frame);
  return true;
}

void SetHeld(FrId frame, CButton* b, bool held) {
  if (bool(b->flags & kHeld) == held) return;
  b->flags ^= kHeld;
  FrInvalidate(frame);
}

bool IsButton(FrId frame) { return frame && FrHasHandler(frame, CtlBtnProc); }

// Unchecks the other radio buttons of the group, quietly. Earlier siblings up
// to and including the first that starts a group; later ones up to the next
// group's start; a sibling that is no button ends the group either way.
void UncheckGroup(FrId frame, uint32_t style) {
  const FrId parent = FrGetParent(frame);
  if (!parent) return;
  if (!(style & CTL_BTN_STYLE_GROUP)) {
    for (FrId s = FrGetRelative(parent, 6, frame); IsButton(s); s = FrGetRelative(parent, 6, s)) {
      const uint32_t ss = FrTestStyle(s, ~0u);
      if (ss & CTL_BTN_STYLE_RADIO) CtlSendMsg71(s, 0);
      if (ss & CTL_BTN_STYLE_GROUP) break;
    }
  }
  for (FrId s = FrGetRelative(parent, 5, frame); IsButton(s); s = FrGetRelative(parent, 5, s)) {
    const uint32_t ss = FrTestStyle(s, ~0u);
    if (ss & CTL_BTN_STYLE_GROUP) break;
    if (ss & CTL_BTN_STYLE_RADIO) CtlSendMsg71(s, 0);
  }
}

// Works through the button's own messages: the parent may end the button in
// any notification, so no object is held across them.
void Click(FrId frame, uint32_t style) {
  if (!FrIsEnabled(frame)) return;
  if (style & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) {
    const uint32_t was = CtlGetMsg72(frame);
    const bool now = style & CTL_BTN_STYLE_CHECKBOX ? !was : true;
    if (uint32_t(now) != was) {
      CtlSendMsg71(frame, now);
      FrNotifyParent(frame, now ? CTL_NOTIFY_BTN_CHECKED : CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
      if (!FrExists(frame)) return;
    }
    if (style & CTL_BTN_STYLE_RADIO && !(style & CTL_BTN_STYLE_CHECKBOX)) UncheckGroup(frame, style);
    if (!FrExists(frame)) return;
  }
  FrNotifyParent(frame, CTL_NOTIFY_BTN_CLICKED, 0, 0);
}

// ---- Blinking ----------------------------------------------------------------------

void Blink(FrId frame, CButton* b, const float* period) {
  // A period that cannot run a timer is a request to stop.
  const bool start = period && std::isfinite(*period) && *period > 0;
  const bool blinking = b->blinkPeriod != 0;
  if (start && !blinking) {
    b->flags ^= kBlinkHidden;
    b->blinkPeriod = *period;
    FrSetTimer(frame, kBlinkTimer, b->blinkPeriod);
  } else if (!start && blinking) {
    // The caption shows once the blinking stops, whatever the phase was.
    b->flags &= ~kBlinkHidden;
    FrKillTimer(frame, kBlinkTimer);
    b->blinkPeriod = 0;
  } else {
    b->blinkPeriod = start ? *period : 0;  // the running timer keeps its period until it fires
  }
  FrInvalidateLayers(frame, kCaptionMask);
}

void BlinkTick(FrId frame, CButton* b) {
  if (b->blinkPeriod == 0) return;
  b->flags ^= kBlinkHidden;
  FrRestartTimer(frame, kBlinkTimer, b->blinkPeriod);
  FrInvalidateLayers(frame, kCaptionMask);
}

// ---- Captions ----------------------------------------------------------------------

void CaptionShown(FrId frame, CButton* b) {
  FrInvalidateLayers(frame, kCaptionMask);
  FrRefreshPlacement(frame);
  AddAccessKey(frame, b);
}

void Decoded(FrId frame, CButton* b, const FrDecodedTextRec* rec) {
  if (b->caption.IsShownAsGiven()) return;
  RemoveAccessKey(frame, b);
  b->caption.Arrived(rec->text);
  CaptionShown(frame, b);
}

// Broadcast 64: parameter 1 the font set, parameter 2 the request value of the new decode.
void FontsChanged(FrId frame, CButton* b, uint32_t key) {
  if (b->caption.IsEmpty() || b->caption.IsShownAsGiven()) return;
  RemoveAccessKey(frame, b);
  b->caption.DecodeAgain(frame, key);
}

// ---- Drawing and size --------------------------------------------------------------

CtlBtnBoxRec AskBox(FrId frame) {
  CtlBtnBoxRec box = {};
  FrSendMsg(frame, 80, 0, reinterpret_cast<uintptr_t>(&box));
  return box;
}

Vec2 CellSize(const CButton* b) {
  Vec2 size = {0, 0};
  if (b->images) FrImgListGetCellSize(b->images, &size);
  return size;
}

void DrawBackground(const FrMsgRec* msg, const CButton* b, const FrBackgroundRec* rec) {
  uint32_t argb;
  if (b->flags & (kChecked | kHeld))
    argb = 0xFF8080FFu;
  else
    argb = FrIsMouseOver(msg->frameId) ? 0xFF808080u : 0xFF404040u;
  FrRect r = rec->rect;
  FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MIN_X | FR_PLACE_MAX_X | FR_PLACE_MAX_Y, &r, 1);
  HGrMaterial material = GrBuildSolidMaterial(argb, 0, 0);
  FrAddSolidRect(msg->frameId, &r, material, {1, 1}, {0, 0}, rec->layer, rec->out);
  HandleClose(material);
}

void Paint(const FrMsgRec* msg, const CButton* b, const FrPaintRec* rec) {
  const FrId frame = msg->frameId;
  const CtlBtnBoxRec box = AskBox(frame);
  if (!FrExists(frame)) return;
  const bool mark = HasCheckMark(msg->style);
  const Vec2 boxSize = b->images ? CellSize(b) : Vec2{box.width, box.height};
  const float y0 = (rec->height - boxSize.y) / 2;
  const FrRect boxRect = {0, y0, boxSize.x, y0 + boxSize.y};
  if (rec->mask & kImageMask) {
    if (b->images)
      FrAddImageListCell(frame, &boxRect, b->images, b->cell, kImageLayer, nullptr);
    else if (mark)
      FrDrawBackground(frame, 1, b->flags, &boxRect, kImageLayer, nullptr);
  }
  if ((rec->mask & kCaptionMask) && b->caption.HasDisplay() && FrExists(frame)) {
    // Only a box or an image that is drawn moves the caption over: a skin
    // answers a box size for every button, and PreferredSize leaves no room
    // for one on a plain push button.
    const float left = mark || b->images ? std::min(boxRect.x1 + (mark ? box.gap : 0), rec->width) : 0;
    const float rect[4] = {left, 0, rec->width, rec->height};
    FrSendTextMsg(frame, 79, b->caption.Display(), b->caption.DisplayLength(), rect, mark ? 4 : 5, 2,
                  b->flags & kBlinkHidden ? 1 : 0, nullptr, nullptr);
  }
}

void DrawCaption(FrId frame, const FrTextRec* rec) {
  if (rec->value) return;  // blink phase: hidden
  uint32_t argb = 0xFFDCDCDCu;
  if (!FrIsEnabled(frame))
    argb = 0xFF808080u;
  else if (FrIsMouseOver(frame))
    argb = 0xFFFFFFFFu;
  FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags, argb, rec->out,
            rec->models, kCaptionLayer);
}

void PreferredSize(const FrMsgRec* msg, const CButton* b, const FrPreferredSizeRec* rec) {
  const FrId frame = msg->frameId;
  const bool mark = HasCheckMark(msg->style);
  Vec2 size;
  if (!b->caption.HasDisplay()) {
    if (b->images) {
      size = CellSize(b);
    } else {
      const float h = FrGetLineHeight(frame);
      size = {h, h};
    }
  } else {
    const float rect[4] = {0, 0, rec->availWidth, rec->availHeight};
    size = FrMeasureText(frame, b->caption.Display(), b->caption.DisplayLength(), rect, mark ? 0 : FR_TEXT_SINGLE_LINE,
                         -1, 2, nullptr);
  }
  static const float kFactor[4] = {1, 3, 4.5f, 6};
  size.x = std::max(size.x, size.y * kFactor[(msg->style & CTL_BTN_STYLE_WIDTH_MASK) >> 20]);
  if (mark) {
    const CtlBtnBoxRec box = AskBox(frame);
    size.x += box.width + box.gap;
    size.y = std::max(size.y, box.height);
  }
  *rec->answer = size;
}

// ---- Creation ----------------------------------------------------------------------

void Create(const FrMsgRec* msg, const wchar* caption) {
  CButton* b = CTL_OBJECT_NEW(CButton, msg, false);
  const FrId frame = msg->frameId;
  for (const StyleKey& k : kStyleKeys)
    if (msg->style & k.style) FrAddHotkey(frame, k.code, k.flags);
  FrListen(frame, FR_BCAST_FONT_SET);
  if (caption) b->caption.Decode(frame, caption, 0);
}

// Control messages; false when the button is gone afterwards.
bool Control(const FrMsgRec* msg, CButton* b, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case 70:
      if (!(b->flags & kHeld)) Click(frame, msg->style);
      return FrExists(frame);
    case 71:
      SetChecked(frame, b, p1 != 0);
      break;
    case 72:
      if (p2) *reinterpret_cast<uint32_t*>(p2) = b->flags & kChecked ? 1 : 0;
      break;
    case 73:
      if (p2) *reinterpret_cast<uint32_t*>(p2) = b->flags & kHeld ? 1 : 0;
      break;
    case 74:
      b->cell = uint32_t(p1);
      FrInvalidateLayers(frame, kImageMask);
      break;
    case 75: {
      auto* list = reinterpret_cast<HFrameImageList>(p1);
      HFrameImageList old = b->images;
      b->images = list ? HandleDuplicate(list) : nullptr;
      HandleCloseSafe(old);
      FrInvalidateLayers(frame, kImageMask);
      FrRefreshPlacement(frame);
      break;
    }
    case 76: {
      const auto* caption = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(caption, "CtlBtn: null caption");
      RemoveAccessKey(frame, b);
      b->caption.Decode(frame, caption, 0);
      return FrExists(frame);
    }
    case 77:
      Blink(frame, b, reinterpret_cast<const float*>(p1));
      break;
    case 78: {
      const auto* caption = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(caption, "CtlBtn: null caption");
      RemoveAccessKey(frame, b);
      b->caption.SetShown(caption);
      CaptionShown(frame, b);
      break;
    }
    case 79:
      DrawCaption(frame, reinterpret_cast<const FrTextRec*>(p1));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

uint32_t CtlBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH:
      Create(msg, reinterpret_cast<const wchar*>(CtlCreationDatum(p1)));
      return 0;
    case FR_MSG_DETACH:
      CtlObjectDelete<CButton>(msg);
      return 0;
    default:
      break;
  }
  CButton* b = CtlObject<CButton>(msg);
  if (!b) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      DrawBackground(msg, b, rec);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS:
      Paint(msg, b, reinterpret_cast<const FrPaintRec*>(p1));
      if (!FrExists(frame)) return 0;
      break;
    case FR_MSG_ENABLED_CHANGED:
    case FR_MSG_FOCUS:
    case FR_MSG_HOVER:
    case FR_MSG_SHOWN_CHANGED:
      FrInvalidate(frame);
      break;
    case 15: {
      const auto* rec = reinterpret_cast<const CtlBtnActivateRec*>(p1);
      if (!rec || rec->code != 1) break;
      if (p2) *reinterpret_cast<uint32_t*>(p2) = 1;
      Click(frame, msg->style);
      if (!FrExists(frame)) return 0;
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[1] = m[2] = m[3] = 4.0f;
      return 0;
    }
    case FR_MSG_KEY_DOWN: {
      const auto* rec = reinterpret_cast<const FrKeyMsgRec*>(p1);
      if (!IsOwnKey(msg->style, b, rec->code)) break;
      Click(frame, msg->style);
      if (!FrExists(frame)) return 0;
      break;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (rec->value != FrButtonLeft || !FrIsEnabled(frame)) break;
      SetHeld(frame, b, true);
      if (msg->style & CTL_BTN_STYLE_PRESS) {
        Click(frame, msg->style);
        if (!FrExists(frame)) return 0;
      }
      break;
    }
    case FR_MSG_MOUSE_MOVE: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (rec->held & FrMaskLeft) SetHeld(frame, b, rec->inside != 0);
      break;
    }
    case FR_MSG_MOUSE_UP: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (rec->value != FrButtonLeft || !(b->flags & kHeld)) break;
      SetHeld(frame, b, false);
      if (rec->inside && !(msg->style & CTL_BTN_STYLE_PRESS)) {
        Click(frame, msg->style);
        if (!FrExists(frame)) return 0;
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE:
      PreferredSize(msg, b, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    case FR_MSG_TEXT_STYLE_CHANGED:
      FrInvalidateLayers(frame, kImageMask | kCaptionMask);
      FrRefreshPlacement(frame);
      break;
    case FR_MSG_TEXT_READY:
      Decoded(frame, b, reinterpret_cast<const FrDecodedTextRec*>(p1));
      break;
    case FR_MSG_TIMER:
      if (reinterpret_cast<const FrTimerRec*>(p1)->id == kBlinkTimer) BlinkTick(frame, b);
      break;
    case FR_BCAST_FONT_SET:
      FontsChanged(frame, b, uint32_t(p2));
      break;
    default:
      if (msg->message >= FR_MSG_FIRST_CONTROL && !Control(msg, b, p1, p2)) return 0;
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

void CtlBtnSetText(FrId frame, const wchar* caption) {
  EDASSERTMSG(frame && caption, "CtlBtn: null frame or caption");
  CtlSendMsg76(frame, reinterpret_cast<uintptr_t>(caption));
}

void CtlBtnSetTextWithKey(FrId frame, const wchar* caption) {
  EDASSERTMSG(frame && caption, "CtlBtn: null frame or caption");
  CtlSendMsg78(frame, reinterpret_cast<uintptr_t>(caption));
}
