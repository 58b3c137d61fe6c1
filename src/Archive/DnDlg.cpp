// The dialog: its control list, input, focus, and the painters of fills.
#include "Archive/DnDlgApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>

namespace {

// The order is tied to DnDlgFontOf: index 0 is the default size, 1 is DN_TEXT_SIZE18 and 2 is
// DN_TEXT_SIZE22.
constexpr int32_t kFontHeights[3] = {-15, -18, -22};

// The 128 rounds the division instead of truncating it. Alpha 255 gives exactly the new value and
// alpha 0 keeps the old one; 100 blended with 200 at alpha 128 is (12700 + 25600 + 128) / 255 =
// 150.
uint8_t BlendChannel(uint32_t old, uint32_t value, uint32_t alpha) {
  return uint8_t((old * (255 - alpha) + value * alpha + 128) / 255);
}

// Alpha is kept, and each channel is clamped by itself so that no carry spills into its neighbour:
// 0xFF0A80F0 changed by 32 becomes 0xFF2AA0FF.
uint32_t ShiftColour(uint32_t colour, int32_t change) {
  uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t c = int32_t((colour >> shift) & 0xFF) + change;
    out |= uint32_t(std::clamp(c, 0, 255)) << shift;
  }
  return out;
}

// Overwrites the pixel and ignores the colour's alpha, unlike DnDlgBlendRect. Points outside the
// picture are dropped, with the sign tested before the casts to unsigned.
void SetPixel(DnPaint* paint, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || uint32_t(x) >= paint->width || uint32_t(y) >= paint->height) return;
  uint8_t* p = paint->pixels + (size_t(y) * paint->width + uint32_t(x)) * 3;
  p[0] = uint8_t(colour);
  p[1] = uint8_t(colour >> 8);
  p[2] = uint8_t(colour >> 16);
}

void StopHover(CDnDlg* dlg) {
  if (!dlg->hovering) return;
  dlg->hovering = false;
  OsWindowKillTimer(dlg);
}

// Returns the first control in list order that has all the given flags, whichever they are, or
// null.
DnCtl* FindPressed(CDnDlg* dlg, uint32_t flags) {
  for (DnCtl* ctl : dlg->controls) {
    if ((ctl->flags & flags) == flags) return ctl;
  }
  return nullptr;
}

void OnKeyDown(CDnDlg* dlg, uint32_t key) {
  switch (key) {
    case OS_KEY_ENTER: {
      StopHover(dlg);
      DnCtl* focused = FindPressed(dlg, DN_CTL_FOCUSED | DN_CTL_BUTTON);
      // A focused button wins over the one with the default look. The key only presses here; the
      // command runs when the key is released, through DnDlgActivate.
      DnDlgPressControl(dlg, focused ? focused : FindPressed(dlg, DN_CTL_DEFAULT_LOOK | DN_CTL_BUTTON));
      break;
    }
    case OS_KEY_SPACE:
      StopHover(dlg);
      DnDlgPressControl(dlg, FindPressed(dlg, DN_CTL_FOCUSED | DN_CTL_BUTTON));
      break;
    case OS_KEY_TAB:
    case OS_KEY_DOWN:
    case OS_KEY_LEFT:
    case OS_KEY_RIGHT:
    case OS_KEY_UP: {
      StopHover(dlg);
      // The focus stays where it is while a control is pressed, because the release of the key
      // activates the pressed button and not the focused one.
      if (FindPressed(dlg, DN_CTL_PRESSED)) break;
      bool forward = key == OS_KEY_TAB ? !OsInputIsModifierDown(OS_KEY_SHIFT)
                                       : key == OS_KEY_DOWN || key == OS_KEY_RIGHT;
      DnDlgMoveFocus(dlg, forward ? DN_FOCUS_FORWARD : DN_FOCUS_BACKWARD);
      break;
    }
    default:
      break;
  }
}

void OnMouseMove(CDnDlg* dlg, int32_t x, int32_t y) {
  DnCtl* under = DnDlgControlAt(dlg, x, y);
  // Only the topmost control counts: one that does not track the mouse hides a hover control
  // beneath it.
  if (under && !(under->flags & DN_CTL_HOVER)) under = nullptr;
  // Moves inside the same control stop here, so they do not restart the timer; the DN_HOVER_MS
  // wait counts from entering the control.
  if (under == dlg->hot) return;
  if (dlg->hot) AlertCtlSetFlags(dlg->hot, 0, DN_CTL_HOT);
  dlg->hot = under;
  dlg->redraw = true;
  if (under) {
    AlertCtlSetFlags(under, DN_CTL_HOT, DN_CTL_HOT);
    dlg->hovering = true;
    OsWindowSetTimer(dlg, DN_HOVER_MS);
  } else {
    StopHover(dlg);
  }
}

void OnHoverTimer(CDnDlg* dlg) {
  StopHover(dlg);  // one move of the focus per rest
  DnCtl* hot = dlg->hot;
  // DnDlgClearControls empties the hot pointer but leaves the timer running, so a tick can arrive
  // with no hot control.
  if (!hot || (hot->flags & DN_CTL_FOCUSED)) return;
  for (DnCtl* ctl : dlg->controls) AlertCtlSetFlags(ctl, 0, DN_CTL_FOCUSED);
  AlertCtlSetFlags(hot, DN_CTL_FOCUSED, DN_CTL_FOCUSED);
  dlg->redraw = true;
}

}  // namespace

// ---- Painting ------------------------------------------------------------------

const uint32_t DN_STRIPE_COLOURS[4] = {DnRgba(115, 115, 115), DnRgba(115, 115, 115),
                                       DnRgba(125, 125, 125), DnRgba(125, 125, 125)};

void DnDlgBeginPaint(DnPaint* paint, COsWindow* window, uint8_t* pixels, uint32_t width,
                     uint32_t height) {
  *paint = {pixels, width, height, window};
}

void DnDlgEndPaint(DnPaint* paint) { *paint = {}; }

void DnDlgBlendRect(DnPaint* paint, const DnRect& rect, uint32_t colour) {
  int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  // Compared in 64 bits so that a negative edge stays negative instead of turning into a huge
  // unsigned number; the rectangle then counts as empty below.
  int32_t right = std::min<int64_t>(rect.right, paint->width);
  int32_t bottom = std::min<int64_t>(rect.bottom, paint->height);
  if (left >= right || top >= bottom) return;
  uint32_t alpha = colour >> 24;
  uint8_t value[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = paint->pixels + (size_t(y) * paint->width + uint32_t(left)) * 3;
    for (int32_t x = left; x < right; ++x, p += 3) {
      for (int c = 0; c < 3; ++c) p[c] = BlendChannel(p[c], value[c], alpha);
    }
  }
}

void AlertPaintPanel(DnPaint* paint, uint32_t face, const DnRect& r, int32_t lightWidth,
                     int32_t darkWidth, int32_t lightChange, int32_t darkChange) {
  uint32_t light = ShiftColour(face, lightChange), dark = ShiftColour(face, darkChange);
  // Each pixel is blended once: the edges do not overlap.
  DnDlgBlendRect(paint, {r.left + lightWidth, r.top + lightWidth, r.right - darkWidth, r.bottom - darkWidth},
                 face);
  // The dark edges take the top-right and bottom-left corners. For (0, 0)-(100, 30) with light
  // width 1 and dark width 2, this strip covers x 0-97 in row 0, the bottom one x 0-99 in rows
  // 28-29, and the right one x 98-99 in rows 0-27.
  DnDlgBlendRect(paint, {r.left, r.top, r.right - darkWidth, r.top + lightWidth}, light);
  DnDlgBlendRect(paint, {r.left, r.top + lightWidth, r.left + lightWidth, r.bottom - darkWidth}, light);
  DnDlgBlendRect(paint, {r.left, r.bottom - darkWidth, r.right, r.bottom}, dark);
  DnDlgBlendRect(paint, {r.right - darkWidth, r.top, r.right, r.bottom - darkWidth}, dark);
}

void AlertPaintOutline(DnPaint* paint, uint32_t colour, const DnRect& r, int32_t width) {
  DnDlgBlendRect(paint, {r.left, r.top, r.right, r.top + width}, colour);
  DnDlgBlendRect(paint, {r.left, r.bottom - width, r.right, r.bottom}, colour);
  // The sides run only between the top and bottom strips, so a translucent colour is not blended
  // twice at the corners. This holds while the rectangle is at least twice the width high and
  // wide.
  DnDlgBlendRect(paint, {r.left, r.top + width, r.left + width, r.bottom - width}, colour);
  DnDlgBlendRect(paint, {r.right - width, r.top + width, r.right, r.bottom - width}, colour);
}

void AlertPaintDotted(DnPaint* paint, uint32_t colour, const DnRect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Every other pixel counted from the top-left corner, so the dots of the
  // four sides line up.
  for (int32_t x = r.left; x < r.right; ++x) {
    if (((x - r.left) & 1) == 0) SetPixel(paint, x, r.top, colour);
    // The row's distance from the top joins the parity: in a 4 x 4 rectangle the top row sets x 0
    // and 2, the bottom row x 1 and 3.
    if (((x - r.left + r.bottom - 1 - r.top) & 1) == 0) SetPixel(paint, x, r.bottom - 1, colour);
  }
  for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
    if (((y - r.top) & 1) == 0) SetPixel(paint, r.left, y, colour);
    if (((y - r.top + r.right - 1 - r.left) & 1) == 0) SetPixel(paint, r.right - 1, y, colour);
  }
}

// ---- The dialog ----------------------------------------------------------------

CDnDlg::~CDnDlg() { DnDlgDestroy(this); }

void CDnDlg::OnIdle() { AlertWindowIdle(this); }

void CDnDlg::OnPaint(uint8_t* pixels, uint32_t w) { AlertWindowPaint(this, pixels, w); }

void CDnDlg::OnInput(const OsInputRecord& r) {
  switch (r.kind) {
    case OS_INPUT_KEY_DOWN:
      OnKeyDown(this, uint32_t(r.value));
      break;
    case OS_INPUT_KEY_UP:
      if (r.value == OS_KEY_ENTER || r.value == OS_KEY_SPACE) {
        // With no button pressed this passes null, which merely clears any pressed flags.
        DnDlgActivate(this, FindPressed(this, DN_CTL_PRESSED | DN_CTL_BUTTON));
      }
      break;
    case OS_INPUT_BUTTON_DOWN:
      StopHover(this);
      DnDlgPressControl(this, DnDlgControlAt(this, r.x, r.y));
      break;
    case OS_INPUT_BUTTON_UP:
      // A release over a control that is not pressed sends no command but still ends the press, so
      // dragging off a button cancels it.
      DnDlgActivate(this, DnDlgControlAt(this, r.x, r.y));
      break;
    case OS_INPUT_MOUSE_MOVE:
      OnMouseMove(this, r.x, r.y);
      break;
    case OS_INPUT_TIMER:
      OnHoverTimer(this);
      break;
    default:
      break;
  }
}

void AlertWindowIdle(CDnDlg* dlg) {
  if (!dlg->redraw) return;
  // Cleared before the call, so a request made during the redraw is kept for the next idle.
  // Several changes between two idles cost one redraw.
  dlg->redraw = false;
  OsWindowRedraw(dlg);
}

void AlertWindowPaint(CDnDlg* dlg, uint8_t* pixels, uint32_t width) {
  DnPaint paint;
  DnDlgBeginPaint(&paint, dlg, pixels, width, dlg->height);
  // Later controls cover earlier ones, which is why DnDlgControlAt searches the list from its end.
  for (DnCtl* ctl : dlg->controls) DnCtlPaint(dlg, &paint, ctl);
  DnDlgEndPaint(&paint);
}

void DnDlgCreate(CDnDlg* dlg, const char* title, uint32_t width, uint32_t height, bool systemMenu) {
  OsWindowCreate(dlg, title, width, height, systemMenu);
  // Rounded up to a multiple of 4: 510 becomes 512 and 513 becomes 516.
  dlg->width = (width + 3) & ~3u;
  dlg->height = (height + 3) & ~3u;
  for (uint32_t size = 0; size < 3; ++size) {
    for (uint32_t style = 0; style < 3; ++style) {
      // The index must match DnDlgFontOf: style 1 is bold, style 2 underlined.
      dlg->fonts[size * 3 + style] = OsWindowAddFont(dlg, kFontHeights[size], style == 1, style == 2);
    }
  }
  dlg->redraw = true;
}

void DnDlgDestroy(CDnDlg* dlg) {
  StopHover(dlg);
  DnDlgClearControls(dlg);
  dlg->controls = Array<DnCtl*>(64);
  OsWindowDestroy(dlg);
}

// The dialog owns the added controls and destroys them in DnDlgClearControls. DnCtlPictureAt can
// return null, and a null placed in the list ends it there.
void DnDlgAddControls(CDnDlg* dlg, DnCtl* const* controls) {
  for (; *controls; ++controls) dlg->controls.Add(*controls);
  DnDlgMoveFocus(dlg, DN_FOCUS_NONE);
}

void DnDlgClearControls(CDnDlg* dlg) {
  // The hot pointer refers to one of the controls about to be destroyed, so it must not outlive
  // them. The same goes for pointers a caller got from DnDlgFindControl.
  dlg->hot = nullptr;
  for (uint32_t i = dlg->controls.Count(); i-- > 0;) DnCtlDestroy(dlg->controls[i]);
  dlg->controls.SetCount(0);
  dlg->redraw = true;
}

DnCtl* DnDlgFindControl(CDnDlg* dlg, uint32_t id) {
  for (DnCtl* ctl : dlg->controls) {
    if (ctl->id == id) return ctl;
  }
  return nullptr;
}

void DnDlgSetData(CDnDlg* dlg, uint32_t id, const void* data, uint32_t size) {
  DnCtl* ctl = DnDlgFindControl(dlg, id);
  EDASSERTMSG(ctl, "DnDlgSetData: no control has the id");
  DnCtlSetData(ctl, data, size);
  dlg->redraw = true;
}

void DnDlgSetText(CDnDlg* dlg, uint32_t id, const char* text) {
  // The added 1 stores the terminator too, since a control's text is kept terminated.
  DnDlgSetData(dlg, id, text, uint32_t(StrLenA(text) + 1));
}

void DnDlgSetValue(CDnDlg* dlg, uint32_t id, uint32_t value) {
  DnDlgSetData(dlg, id, &value, sizeof value);
}

DnCtl* DnDlgControlAt(CDnDlg* dlg, int32_t x, int32_t y) {
  for (uint32_t i = dlg->controls.Count(); i-- > 0;) {
    DnCtl* ctl = dlg->controls[i];
    const DnRect& r = ctl->rect;
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return ctl;
  }
  return nullptr;
}

void DnDlgPressControl(CDnDlg* dlg, DnCtl* ctl) {
  if (!ctl) return;
  AlertCtlSetFlags(ctl, DN_CTL_PRESSED, DN_CTL_PRESSED);
  dlg->redraw = true;
}

void DnDlgActivate(CDnDlg* dlg, DnCtl* ctl) {
  if (ctl && (ctl->flags & DN_CTL_PRESSED) && ctl->id) {
    // The flags are cleared before the command because afterwards the list may hold other controls
    // and ctl may be gone; nothing here touches either after OnCommand.
    for (DnCtl* c : dlg->controls) AlertCtlSetFlags(c, 0, DN_CTL_PRESSED);
    dlg->redraw = true;
    dlg->OnCommand(ctl->id);  // may replace the controls
    return;
  }
  for (DnCtl* c : dlg->controls) AlertCtlSetFlags(c, 0, DN_CTL_PRESSED);
  dlg->redraw = true;
}

// One pass finds the focused control and its focusable neighbours while clearing the old flags;
// the new ones are set afterwards. With A, B and C focusable and C focused, forward finds nothing
// after it and wraps to A, and backward goes to B. With no focus, forward takes the first,
// backward the last, and DN_FOCUS_NONE leaves none.
void DnDlgMoveFocus(CDnDlg* dlg, DnFocusMove move) {
  DnCtl *firstDefault = nullptr, *first = nullptr, *last = nullptr, *focused = nullptr;
  DnCtl *before = nullptr, *after = nullptr, *previous = nullptr;
  for (DnCtl* ctl : dlg->controls) {
    if ((ctl->flags & DN_CTL_DEFAULT) && !firstDefault) firstDefault = ctl;
    if (ctl->flags & DN_CTL_FOCUSABLE) {
      if (!first) first = ctl;
      last = ctl;
      // Tested before the focused check below, so that the focused control is not taken as its own
      // successor.
      if (focused && !after) after = ctl;
      if ((ctl->flags & DN_CTL_FOCUSED) && !focused) {
        focused = ctl;
        before = previous;
      }
      previous = ctl;
    }
    AlertCtlSetFlags(ctl, 0, DN_CTL_FOCUSED | DN_CTL_DEFAULT_LOOK);
  }
  DnCtl* target = focused;
  if (move == DN_FOCUS_FORWARD) target = after ? after : first;
  if (move == DN_FOCUS_BACKWARD) target = before ? before : last;
  if (target) AlertCtlSetFlags(target, DN_CTL_FOCUSED, DN_CTL_FOCUSED);
  // A focused control that is not a button leaves the default look to the first default control.
  if (target && (target->flags & DN_CTL_BUTTON)) {
    AlertCtlSetFlags(target, DN_CTL_DEFAULT_LOOK, DN_CTL_DEFAULT_LOOK);
  } else if (firstDefault) {
    AlertCtlSetFlags(firstDefault, DN_CTL_DEFAULT_LOOK, DN_CTL_DEFAULT_LOOK);
  }
  dlg->redraw = true;
}

// Each axis is placed by itself: centred, pushed back from the far edge, then from the near one. A
// 512 x 360 picture in (28, 50)-(488, 186) of a 512 x 360 window starts at x 2-514 and y -62-298,
// and ends as 0-512 and 0-360.
DnRect DnDlgPlaceLogo(const DnRect& rect, uint32_t pictureWidth, uint32_t pictureHeight,
                      uint32_t windowWidth, uint32_t windowHeight) {
  auto place = [](int32_t start, int32_t end, int64_t size, int64_t limit, int32_t* outStart,
                  int32_t* outEnd) {
    int64_t lo = start + (int64_t(end) - start - size) / 2;
    int64_t hi = lo + size;
    if (hi > limit) {
      lo -= hi - limit;
      hi = limit;
    }
    if (lo < 0) {
      // The size is kept where it fits; a picture larger than the window gets a rectangle cut to
      // the window's limit.
      hi = std::min(hi - lo, limit);
      lo = 0;
    }
    *outStart = int32_t(lo);
    *outEnd = int32_t(hi);
  };
  DnRect out;
  place(rect.left, rect.right, pictureWidth, windowWidth, &out.left, &out.right);
  place(rect.top, rect.bottom, pictureHeight, windowHeight, &out.top, &out.bottom);
  return out;
}

// The larger size wins when both size bits are set, and underline wins over bold. DN_TEXT_SIZE18
// with DN_TEXT_BOLD gives 1 x 3 + 1 = 4, an index into the dialog's fonts.
uint32_t DnDlgFontOf(uint32_t format) {
  uint32_t size = (format & DN_TEXT_SIZE22) ? 2 : (format & DN_TEXT_SIZE18) ? 1 : 0;
  uint32_t style = (format & DN_TEXT_UNDERLINE) ? 2 : (format & DN_TEXT_BOLD) ? 1 : 0;
  return size * 3 + style;
}
