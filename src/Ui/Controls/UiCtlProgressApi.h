#pragma once
// What the game's styled progress bars share: the engine bar's draw request
// and repaint bits as records, the bar art, the sliding-strip and plain bar
// models, rows of arrow pips, vertical bars and the two easing rules. The
// styled bars answer the engine bar's message 78 with these.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

// Content layers of the draw request's mask.
constexpr uint32_t UI_PROGRESS_LAYER_FILL = 0x10;     // layer 4
constexpr uint32_t UI_PROGRESS_LAYER_OVERLAY = 0x20;  // layer 5
constexpr uint32_t UI_PROGRESS_LAYER_6 = 0x40;
constexpr uint32_t UI_PROGRESS_LAYER_8 = 0x100;
constexpr uint32_t UI_PROGRESS_LAYER_9 = 0x200;
// The renderer layer of every bar model.
constexpr uint32_t UI_PROGRESS_MODEL_LAYER = 6;

// Message 78's record (parameter 1): the layers asked for, the bar's client
// rectangle, value and maximum as set, and the text to show or null.
struct UiProgressDraw {
  uint32_t layers;
  FrRect rect;
  uint32_t value, maximum;
  const wchar* text;
};
UiProgressDraw UiProgressDrawOf(uintptr_t p1);
// Message 79's bits (parameter 1): the bar (1 or 2) and the text (4).
struct UiProgressRepaint {
  bool bar, text;
};
UiProgressRepaint UiProgressRepaintOf(uintptr_t p1);

// One colour kind's art: a page material of an image list (a reference the
// caller keeps), the cell's texture rectangle, the strip's width and height
// in texels and the texels L and R that bound its edge segment: filled look
// left of it, empty look right of it.
struct UiProgressArt {
  HGrMaterial material;
  float u0, v0, u1, v1;
  uint32_t stripWidth, height;
  uint32_t edgeLeft, edgeRight;
};

// value / maximum within 0 to 1; 0 for a maximum of 0. A value above the
// maximum is full.
float UiProgressFraction(uint32_t value, uint32_t maximum);
// The strip slid so that its edge segment sits at the fill point, the bar
// beyond its ends in its first or last texel column: a new one-part model
// (vertex format 257, identity transform, renderer layer 6). The fraction is
// kept within 0 to 1.
HGrModel UiProgressStripModel(const FrRect& rect, const UiProgressArt& art, float fraction);
// Without art: the filled part in 0xFFFF00FF, the rest in 0xFF800080, one
// model of two parts.
constexpr uint32_t UI_PROGRESS_PLAIN_FILLED = 0xFFFF00FFu;
constexpr uint32_t UI_PROGRESS_PLAIN_EMPTY = 0xFF800080u;
HGrModel UiProgressPlainModel(const FrRect& rect, float fraction);

// A row of `count` arrow pips `height` high on content layer `layer` (0-9)
// of the frame, centred on the rectangle: positive counts run right from
// the centre (pip cell 1), negative ones left (cell 0), only pips wholly
// inside the rectangle are drawn; `reserved` widens the gap at the centre.
// Each model is appended to `list` when one is given (references of the
// caller's own). Needs the shared pip list to be held.
void UiProgressPipRow(FrId frame, uint32_t layer, const FrRect& rect, int32_t count, float height, float reserved,
                      Array<HGrModel>* list);
// The shared pip list: made at the first acquire, released at the last
// release. Answers the list.
HFrameImageList UiProgressPipListAcquire();
void UiProgressPipListRelease();

// Vertical bars are built as horizontal ones: a rectangle taller than wide
// is turned a quarter (answers true), and every model built on the turned
// rectangle is then turned back with UiProgressTurnBack.
bool UiProgressTurn(FrRect* rect);
void UiProgressTurnBack(uint32_t count, const HGrModel* models);

// Fade easing of a remaining time t over a duration d: 1 for d <= 0, else a
// smooth rise from 0 at t = d to 1 at t = 0.
float UiProgressEase(float t, float d);
// A colour (four bytes) half a second from `start` towards `target`: the
// target at t = 0, the start at t = 0.5 and beyond.
uint32_t UiProgressBlend(float t, uint32_t start, uint32_t target);

// ---- The styled bars ---------------------------------------------------------
// Each names CtlProgressProc as its base, keeps the engine bar's value,
// maximum and text and draws its message 78 itself. Their shared art is made
// with the first frame of the kind and freed with the last.

// The large bar of the loading screen and skill progress. Messages: 80 and
// 81 flash (two looks); 82 the colour kind 0-3, or 4 for the plain bar (the
// previous kind fades out over 0.3 s).
uint32_t UiCtlProgressBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The large bar by the name other windows know it by.
inline constexpr FrProc UiCtlProgress = UiCtlProgressBarProc;

// Shared by the styled bars: the art of an image-list cell (a new reference
// on its page material), margins (message 19) and the preferred size of one
// line height and 2 (message 52).
UiProgressArt UiProgressArtOfCell(HFrameImageList list, uint32_t cell, uint32_t stripWidth, uint32_t height,
                                  uint32_t edgeLeft, uint32_t edgeRight);
void UiProgressSetMargins(uintptr_t p2, float left, float bottom, float right, float top);
void UiProgressPreferLineHigh(FrId frame, uintptr_t p1);

// The effect bar under effect icons: a black background on content layer 0
// and the fill on layer 1, on whole pixel units. Messages: 80 a flash that
// whitens the fill and dies away; 81 the fill colour (ARGB).
uint32_t UiCtlProgressEffectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The effect bar by the name other windows know it by.
inline constexpr FrProc UiCtlProgressProc = UiCtlProgressEffectProc;

// The status bar of health, energy, experience, title, faction and attribute
// bars. Style bits: WIDE the wide frame (and the base margins), UNWRAPPED the
// caption always on one line, FAINT every model at alpha 60 and no fades.
// Messages: 80 and 83 the two markers (on or off); 81 the reserve value (a
// second bar while below the maximum); 82 the pip count (negative: pips to
// the left); 84 the type 0-9 and 85 the sub-kind 0-8, which choose the art.
constexpr uint32_t UI_PROGRESS_STATUS_UNWRAPPED = 0x8000;
constexpr uint32_t UI_PROGRESS_STATUS_WIDE = 0x10000;
constexpr uint32_t UI_PROGRESS_STATUS_FAINT = 0x20000;
uint32_t UiCtlProgressStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The status bar by the name other windows know it by.
inline constexpr FrProc UiCtlValueBarProc = UiCtlProgressStatusProc;

// The mission progress bar. Messages: 80 the frame colour and 81 the fill
// colour (ARGB; blended from the colour shown over 0.5 s); 82 the pip count.
uint32_t UiCtlProgressMissionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
