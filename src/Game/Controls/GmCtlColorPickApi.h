#pragma once
// The colour pick: a grid of colour swatches of which the player chooses one
// (dye colours for items and clothes, or entries of the game's colour table
// for guild tabards). A swatch is a small radio button that grows while
// hovered or chosen; choosing one notifies the owner with code 6 and the
// swatch's index. Message 72 recolours the swatches for another item or
// palette without making them again.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmCtlColorPickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The swatches' procedure (a kind of the button control).
uint32_t GmCtlColorSwatchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages of the colour pick.
enum : uint32_t {
  GM_COLORPICK_GET_SELECTED = 70,  // result word: the chosen index, -1 none
  GM_COLORPICK_SELECT = 71,        // index below the count: chosen as by a click
  GM_COLORPICK_FILL = 72,          // const GmColorPickFillRec*: new colours
};
// The swatch's message carrying its images.
constexpr uint32_t GM_COLORSWATCH_IMAGES = 81;  // const GmColorSwatchImagesRec*

// The creation record (FrCreate's user data).
struct GmColorPickCreateRec {
  const uint32_t* values;  // count colour values
  uint32_t colourTable;    // 1: colour indices of the game's colour table; 0: dye values
  uint32_t plainFirst;     // 1: swatch 0 shows no colour (a choice of none)
  uint32_t count;
  uint32_t rows;           // above 0
  int32_t selected;        // -1 none
};
struct GmColorPickFillRec {
  const uint32_t* values;
  int32_t selected;
};
struct GmColorSwatchImagesRec {
  HFrameImageList frames;    // the shared frame cells: 0 idle, 2 active
  HFrameImageList swatches;  // the pick's coloured cells
  uint32_t plain;
};

// The archive file of the swatch frames (four 32 x 32 cells; cell 3 is the
// template the colours are made from).
constexpr uint32_t GM_COLORPICK_FILE_FRAMES = 175123;
// A swatch's scale idle and active, and the spring's smoothing time.
constexpr float GM_COLORSWATCH_IDLE = 0.85f;
constexpr float GM_COLORSWATCH_ACTIVE = 1.0f;
constexpr float GM_COLORSWATCH_SMOOTHING = 0.075f;
