// The store button: tabs, navigation and action buttons in five looks, with
// a square picture cell at one end, a text beside it and a pulsing glow.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreApi.h"
#include "Platform/Os/OsMouseApi.h"

#include <algorithm>

namespace {

// kStoreBtnNoCell equals the cell count, one past the last valid index 3, so it can mean that
// nothing has been drawn yet.
constexpr uint32_t kStoreBtnLooks = 5, kStoreBtnCells = 4, kStoreBtnNoCell = 4;
constexpr uint32_t kStoreBtnCell = 64, kStoreBtnPage = 128;
// StoreButtonCell answers 0 to 2, so cell 3 stays free for the glow picture.
constexpr uint32_t kStoreBtnGlowCell = 3;
constexpr uint32_t kStoreBtnTextStyleTab = 7;
constexpr uint32_t kStoreBtnLayer = 0, kStoreBtnGlowLayer = 1;
constexpr float kStoreBtnGlowTime = 0.5f;
constexpr uint32_t kStoreBtnTextColourMsg = 71;

// Shared by the buttons of the class: loaded by StoreBtnClassFirstUse, closed by
// StoreBtnClassLastGone. An entry can be null, and StoreBtnPaint then adds no picture.
HFrameImageList g_storeBtnLooks[kStoreBtnLooks] = {};

// One button's state, made on FR_MSG_ATTACH, reached through the frame's user data and deleted on
// FR_MSG_DETACH. The drawn fields record what the last paint chose, so that StoreButtonStateOf can
// report it.
struct StoreButtonObj {
  FrId frame = 0;
  uint32_t look = 0;
  bool selected = false, pulsing = false;
  StoreGlide glow{kStoreBtnGlowTime, 0, 0, 0};
  // Owned handle, kept after painting so that the glow's alpha can change from tick to tick
  // without a repaint. Null until a pulsing button has been painted.
  HGrModel glowModel = nullptr;
  uint32_t drawnCell = kStoreBtnNoCell;
  FrRect drawnRect{0, 0, 0, 0};
  uint32_t drawnColour = 0;
  uint32_t textColour = 0;
  StoreButtonObj* next = nullptr;  // the live buttons, for StoreButtonStateOf
};

StoreButtonObj* g_storeBtnLive = nullptr;

// Walks the links rather than the objects, so removing the head needs no special case. A button
// that is not in the list changes nothing.
void StoreBtnUnlink(StoreButtonObj* b) {
  for (StoreButtonObj** at = &g_storeBtnLive; *at; at = &(*at)->next)
    if (*at == b) {
      *at = b->next;
      return;
    }
}

// Null before attach and after detach, when the user data slot holds 0.
StoreButtonObj* StoreBtnOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<StoreButtonObj*>(*msg->userData) : nullptr;
}

void StoreBtnRecolour(StoreButtonObj* b) {
  const FrId text = FrGetChild(b->frame, 0);
  if (!text) return;
  b->textColour = StoreButtonTextColour(FrIsEnabled(b->frame) != 0, FrIsMouseOver(b->frame));
  CtlSendMsg(text, kStoreBtnTextColourMsg, b->textColour);
}

void StoreBtnDropGlow(StoreButtonObj* b) {
  HandleCloseSafe(b->glowModel);
  b->glowModel = nullptr;
}

void StoreBtnSetAlpha(const StoreButtonObj& b) {
  if (!b.glowModel) return;
  float level = std::clamp(b.glow.value, 0.0f, 1.0f);
  GrModelSetAlpha(b.glowModel, uint8_t(level * 255));
}

// The pulsing flag pairs one listen with one unlisten, however often the same request comes. A
// repeated "on" restarts the glow from dark.
void StoreBtnPulse(StoreButtonObj* b, bool on) {
  if (on) {
    if (!b->pulsing) FrListen(b->frame, FR_BCAST_LAID_OUT);
    b->pulsing = true;
    b->glow.value = 0, b->glow.target = 1, b->glow.velocity = 0;
  } else {
    if (b->pulsing) FrUnlisten(b->frame, FR_BCAST_LAID_OUT);
    b->pulsing = false;
    StoreBtnDropGlow(b);
  }
  // The glow model is created in StoreBtnPaint, so a pulse that was just switched on needs a
  // repaint before it can show.
  FrInvalidate(b->frame);
}

void StoreBtnPress(StoreButtonObj* b) {
  b->selected = true;
  FrNotifyParent(b->frame, STORE_NOTIFY_CLICK, 0, 0);
  if (!FrExists(b->frame)) return;
  FrInvalidate(b->frame);
  StoreUiClickSound();
}

// Rebuilds the picture when the base layer is being painted. The square's side is the shorter
// edge: a 200 by 40 button gets a 40 by 40 square, at x 0 or at x 160 depending on the look.
void StoreBtnPaint(StoreButtonObj* b, const FrPaintRec* rec) {
  if (!rec || !(rec->mask & (1u << kStoreBtnLayer))) return;
  const float side = std::min(rec->width, rec->height);
  const float x = StoreButtonSquareLeft(b->look) ? 0 : rec->width - side;
  const FrRect square{x, 0, x + side, side};
  const bool enabled = FrIsEnabled(b->frame) != 0;
  const uint32_t cell = StoreButtonCell(b->look, enabled, FrIsMouseOver(b->frame) != 0, b->selected);
  b->drawnCell = cell, b->drawnRect = square, b->drawnColour = enabled ? 0xFFFFFFFFu : STORE_BTN_DISABLED_TINT;
  HFrameImageList list = g_storeBtnLooks[b->look];
  // The last paint's glow handle is closed first, because the call below would overwrite it.
  StoreBtnDropGlow(b);
  if (!list) return;
  HGrModel model = nullptr;
  FrAddImageListCell(b->frame, &square, list, cell, kStoreBtnLayer, &model);
  if (model && !enabled) GrModelSetColor(model, STORE_BTN_DISABLED_TINT);
  // Nothing touches the cell's model after this, so its handle is not kept, unlike the glow's.
  HandleCloseSafe(model);
  if (!b->pulsing) return;
  FrAddImageListCell(b->frame, &square, list, kStoreBtnGlowCell, kStoreBtnGlowLayer, &b->glowModel);
  // A fresh glow model must take the current level at once, or a repaint in mid-pulse would make
  // it jump.
  StoreBtnSetAlpha(*b);
}

// Gives the text what the square leaves over, centred vertically. For a 200 by 40 button and text
// 16 high, the text is 160 wide at y 12, and starts at x 40 when the square is on the left.
void StoreBtnLayout(const StoreButtonObj& b, const float* size) {
  const FrId text = FrGetChild(b.frame, 0);
  if (!text || !size) return;
  const float w = size[0], h = size[1];
  const Vec2 pref = FrGetPreferredSize(text, Vec2{std::max(w - h, 0.0f), h});
  const float x = StoreButtonSquareLeft(b.look) ? h : 0;
  const float textH = std::min(pref.y, h);
  FrSetRect(text, Vec2{x, (h - textH) / 2}, Vec2{std::max(w - h, 0.0f), textH});
}

// Asks for the text's own width plus a square as wide as the button is high, and never less than
// the current height. Text of 100 by 16 in a button 40 high answers 140 by 40.
void StoreBtnPreferred(const StoreButtonObj& b, const FrPreferredSizeRec* rec) {
  if (!rec || !rec->answer) return;
  const FrId text = FrGetChild(b.frame, 0);
  const Vec2 pref = text ? FrGetPreferredSize(text, Vec2{0, 0}) : Vec2{0, 0};
  Vec2 size{0, 0};
  FrGetGeometry(b.frame, nullptr, &size, nullptr, nullptr);
  const float h = std::max(pref.y, size.y);
  *rec->answer = Vec2{pref.x + h, h};
}

void StoreBtnClassFirstUse() {
  for (uint32_t i = 0; i < kStoreBtnLooks; ++i) {
    EDASSERTMSG(!g_storeBtnLooks[i], "StoreButton.cpp: the looks loaded twice");
    wchar name[FILE_NAME_CHARS];
    FileIdToName(STORE_FILE_BUTTON_LOOKS[i], name);
    g_storeBtnLooks[i] = FrImgListLoad(PIXEL_ARGB8888, 7, 0, kStoreBtnCell, kStoreBtnCell, kStoreBtnPage,
                                       kStoreBtnPage, name, kStoreBtnCells);
  }
}

void StoreBtnClassLastGone() {
  // Nulling the entries lets the class be loaded again later without tripping the assert in
  // StoreBtnClassFirstUse.
  for (HFrameImageList& list : g_storeBtnLooks) HandleCloseSafe(list), list = nullptr;
}

}  // namespace

// The first matching bit wins, so the order of the tests decides when a style carries several look
// bits. With no look bit the answer is 0.
uint32_t StoreButtonLook(uint32_t style) {
  if (style & STORE_BTN_STYLE_LOOK0) return 0;
  if (style & STORE_BTN_STYLE_LOOK4) return 4;
  if (style & STORE_BTN_STYLE_LOOK2) return 2;
  if (style & STORE_BTN_STYLE_LOOK1) return 1;
  if (style & STORE_BTN_STYLE_LOOK3) return 3;
  return 0;
}

// Hover beats selection. The selected cell shows just for looks with the square on the left; a
// disabled button ignores hover but can still show as selected.
uint32_t StoreButtonCell(uint32_t look, bool enabled, bool mouseOver, bool selected) {
  if (enabled && mouseOver) return 1;
  if (selected && StoreButtonSquareLeft(look)) return 2;
  return 0;
}

uint32_t StoreButtonTextColour(bool enabled, bool mouseOver) {
  if (!enabled) return STORE_TEXT_DISABLED;
  return mouseOver ? STORE_TEXT_HOVER : STORE_TEXT_PLAIN;
}

// Turns round at 0.9 and 0.1 instead of waiting for the glide to land exactly on its target: at
// 0.92 on the way to 1, the target becomes 0.
void StoreButtonGlowStep(StoreGlide* glow, float dt) {
  StoreGlideStep(glow, dt);
  if (glow->value > 0.9f && glow->target == 1) glow->target = 0;
  else if (glow->value < 0.1f && glow->target == 0) glow->target = 1;
}

// Reports a button by its frame, or a blank state if no live button has it. The glow model handed
// out is still the button's own handle, so the caller must not close it.
StoreButtonState StoreButtonStateOf(FrId button) {
  const StoreButtonObj* b = g_storeBtnLive;
  while (b && b->frame != button) b = b->next;
  if (!b) return {0, false, false, {}, nullptr, kStoreBtnNoCell, {0, 0, 0, 0}, 0, 0};
  return {b->look,      b->selected,  b->pulsing,     b->glow,      b->glowModel,
          b->drawnCell, b->drawnRect, b->drawnColour, b->textColour};
}

uint32_t StoreButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
      StoreBtnClassFirstUse();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_CLASS_LAST_GONE:
      StoreBtnClassLastGone();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData && !*msg->userData, "StoreButtonProc: a second button object");
      auto* b = new StoreButtonObj;
      *msg->userData = reinterpret_cast<uintptr_t>(b);
      b->frame = msg->frameId;
      // The object is stored and linked before the text child is created, so a message that
      // reaches the button during that call already finds its state.
      b->next = g_storeBtnLive;
      g_storeBtnLive = b;
      b->look = StoreButtonLook(msg->style);
      const auto* caption = reinterpret_cast<const wchar*>(CtlCreationDatum(p1));
      const FrId text = FrCreate(b->frame, 0, 0, CtlTextProc, reinterpret_cast<uintptr_t>(caption), nullptr);
      FrSetMouseMask(text, 0, ~0u);
      // Tests the raw style bits, not b->look: a style with no look bit gets look 0 but not this
      // text style.
      if (msg->style & (STORE_BTN_STYLE_LOOK0 | STORE_BTN_STYLE_LOOK4)) FrSetTextStyle(text, kStoreBtnTextStyleTab);
      StoreBtnRecolour(b);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH: {
      // The next procedure runs while the object still exists; its answer is kept and returned
      // after the object is deleted.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (StoreButtonObj* b = StoreBtnOf(msg)) {
        StoreBtnDropGlow(b);
        StoreBtnUnlink(b);
        delete b;
        *msg->userData = 0;
      }
      return answer;
    }
    default:
      break;
  }
  // Messages outside the object's life have no state to act on and pass straight on.
  StoreButtonObj* b = StoreBtnOf(msg);
  if (!b) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_MOUSE_DOWN: {
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // Other mouse buttons do nothing but are still swallowed by the return below.
      if (mouse && mouse->value == FrButtonLeft) StoreBtnPress(b);
      return 0;
    }
    case STORE_MSG_PRESS:
      StoreBtnPress(b);
      return 0;
    case STORE_MSG_PULSE:
      StoreBtnPulse(b, p1 != 0);
      return 0;
    case STORE_MSG_SELECT:
      b->selected = p1 != 0;
      FrInvalidate(b->frame);
      return 0;
    case FR_MSG_ENABLED_CHANGED:
    case FR_MSG_HOVER:
      StoreBtnRecolour(b);
      FrInvalidate(b->frame);
      break;
    case FR_MSG_PAINT_LAYERS:
      StoreBtnPaint(b, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    // Serves as the glow's clock: p1 points to the elapsed time as a float, and null counts as 0.
    // StoreBtnPulse listens for it while the button pulses.
    case FR_BCAST_LAID_OUT:
      if (b->pulsing) {
        StoreButtonGlowStep(&b->glow, p1 ? *reinterpret_cast<const float*>(p1) : 0);
        StoreBtnSetAlpha(*b);
      }
      break;
    case FR_MSG_SIZE_CHANGED:
      StoreBtnLayout(*b, reinterpret_cast<const float*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE:
      StoreBtnPreferred(*b, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      // Returns without the next procedure, so the answer just written stands.
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
