#pragma once
// The recharge clock: a pie-shaped translucent black wipe over a rectangle
// (an icon) that uncovers it clockwise from the top as its time runs. A
// drawing object owned by a window, not a frame: the window advances it with
// its ticks and adds the model GmClockDraw answers to its content.
// Beside it, two small frame procedures of the game windows.
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

struct GmClock {
  HGrDynaset geometry = nullptr;
  float elapsed = 0;   // seconds
  FrRect rect = {0, 0, 0, 0};
  float duration = 0;  // seconds
};
// The clock's vertex (vertex format 265).
struct GmClockVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(GmClockVertex) == 24, "vertex format 265 is 24 bytes");
constexpr uint32_t GM_CLOCK_VERTEX_FORMAT = 265;
// The shared material's colour: black at alpha 160.
constexpr uint32_t GM_CLOCK_SHADE = 0xA0000000u;

// The first live clock makes the shared material, the last one releases it.
void GmClockInit(GmClock* clock, float duration);
void GmClockDestroy(GmClock* clock);
// Elapsed beyond the duration finishes the clock (logged). A duration of 0
// or less, or a time that is not finite (logged), draws nothing.
void GmClockSet(GmClock* clock, float elapsed, float duration);
// Moves on by `seconds`, never past the duration; answers whether time is
// still left.
bool GmClockAdvance(GmClock* clock, float seconds);
// A new model of the wipe over `rect` (identity transform, renderer layer 6);
// a finished clock's model has no triangles.
HGrModel GmClockDraw(GmClock* clock, const FrRect& rect);

// The UI edit box (base UiCtlEditHostProc) that drops the keyboard focus on
// its own notifications 9, 10 and 11 unless handler flag bit 0, 1 or 2 keeps it.
constexpr uint32_t UI_CTL_EDIT_KEEP_9 = 0x1;
constexpr uint32_t UI_CTL_EDIT_KEEP_10 = 0x2;
constexpr uint32_t UI_CTL_EDIT_KEEP_11 = 0x4;
uint32_t UiCtlEditFocusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc UiCtlEditSkinProc = UiCtlEditFocusProc;
// The "+" button (base UiCtlBtnProc, face style, toggle look): a tooltip
// naming "+", 16 units wider than the button would be.
uint32_t UiCtlPlusBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
