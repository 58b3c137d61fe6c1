#pragma once
// The item icon's rules as plain functions of plain facts (so tests read
// them as tables) and its seams.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The background cell state (0-3), -1 when no background is drawn.
int32_t GmItImgBackgroundState(uint32_t flags);
// The highlight cell state (0-3).
uint32_t GmItImgHighlightState(uint32_t flags);
// The background's colour (ARGB): tinted by the item's flag word only in
// state 0 with an item and the tint preference on; `hasFlagWord` false for
// kinds without one.
uint32_t GmItImgBackgroundColour(int32_t state, bool hasItem, bool tintPref, bool hasFlagWord, uint32_t flagWord);
// The key hint's cell of a key code, -1 for none.
int32_t GmItImgKeyCell(uint32_t keyCode);
// The quantity's digits from the left into out; their count (0-4).
uint32_t GmItImgDigits(uint32_t quantity, uint32_t out[4]);

// The tool tip a change of item or quantity leaves.
enum GmItImgTipAction : uint32_t { GM_ITIMG_TIP_KEEP, GM_ITIMG_TIP_CLEAR, GM_ITIMG_TIP_SET };
struct GmItImgTip {
  GmItImgTipAction action;
  FrProc proc;
  uint32_t words[3];
  uint32_t length;  // bytes of words
  uint32_t frameAlign, tipAlign;
};
// `override` -1: none.
GmItImgTip GmItImgTipOf(uint32_t flags, uint32_t kind, uint32_t item, int32_t override);
constexpr uint32_t GM_ITIMG_TIP_STYLE = 4096;

// The icon's archive file the loader waits for, 0 when there is none to
// wait for (an unknown item, a composite item without geometry).
uint32_t GmItImgIconFile(uint32_t kind, uint32_t item);

// Seam for tests: where a composite item's file comes from
// (CpsDefaultPlayerGeometry unless replaced; null restores it).
using GmItImgGeometryFn = uint32_t (*)(uint32_t compositeId);
void GmItImgTestSetGeometry(GmItImgGeometryFn fn);
