#pragma once
// The skill progress control: a skill icon with a bar that fills over a given
// duration, and short glowing flashes when the progress ends or is stopped.
// Style GM_SKPROGRESS_BAR_ONLY leaves out the icon and the flashes.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmCtlSkProgressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t GM_SKPROGRESS_BAR_ONLY = 0x1000;

// Control messages.
enum : uint32_t {
  GM_SKPROGRESS_ENDED = 70,     // none: flash 1, the bar's end look
  GM_SKPROGRESS_FILLED = 71,    // none: as 70, the bar full
  GM_SKPROGRESS_STOPPED = 72,   // none: the bar halts, flashes 2 and 3
  GM_SKPROGRESS_GET_SKILL = 73,  // uint32_t* answer, never null
  GM_SKPROGRESS_SKILL = 74,     // skill id
  GM_SKPROGRESS_DURATION = 75,  // const float* seconds
};

// Children by id.
constexpr int32_t GM_SKPROGRESS_CHILD_ICON = 0, GM_SKPROGRESS_CHILD_FLASH1 = 1, GM_SKPROGRESS_CHILD_FLASH2 = 2,
                  GM_SKPROGRESS_CHILD_FLASH3 = 3, GM_SKPROGRESS_CHILD_BAR = 4;
// The bar fills at this rate (units a second); a duration becomes its maximum.
constexpr float GM_SKPROGRESS_RATE = 1000.0f;

// Notifications to the parent: a press on a child (its record passed on),
// and the bar reaching an end.
constexpr uint32_t GM_SKPROGRESS_NOTIFY_PRESS = 7;
constexpr uint32_t GM_SKPROGRESS_NOTIFY_END = 6;

// A flash: a nine-grid of an archive texture that rises to its peak opacity
// and falls away, then removes itself. Its creation datum is the record.
struct GmSkFlashRec {
  uint32_t file;
  float rise, peak, fall;  // seconds, opacity 0-1, seconds (+infinity: it stays)
};
uint32_t GmCtlSkFlashProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The three flashes' records, by child id 1 to 3.
const GmSkFlashRec& GmSkProgressFlash(int32_t child);

// The layout's rectangles (frame units, y up, origin at the control's
// bottom-left corner) for a control of w x h with or without the icon. A
// control at least 1.2 times as wide as high has the bar right of the icon;
// otherwise it lies above the icon, or below the control in the upper half
// of the screen.
struct GmSkProgressLayout {
  FrRect icon, bar;
};
GmSkProgressLayout GmSkProgressLayoutOf(float w, float h, bool icon, float barHeight, bool upperHalf);
