#pragma once
// Two small windows for developers, opened by the game view's developer keys:
// the text dialog lists every text style of the interface (font, effects,
// colour, line height) and every named markup colour; the sound dialog tunes
// the 3-D sound distance defaults live and shows a volume slider per sound
// class. Both are created under a parent by the caller.
#include "Base/rtl/BaseTypesApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstddef>
#include <cstdint>

// Added to the style of both dialogs by their class.
constexpr uint32_t DLG_DEV_CLASS_FLAG = 0x20;

// The text dialog: child 0 a scroll view over the list of styles and colours.
uint32_t DlgDevTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The description of a text style as the dialog shows it, with its line
// height, into `out` (cut to `size` bytes with the terminator).
void DlgDevTextDescribe(uint32_t index, const ConstTextStyleRec& style, float lineHeight, char* out, size_t size);

// The sound dialog, one at a time: a second one, or the end of one that is
// not the open one, is a caller error. Children: labels, sliders and value
// texts in rows (DLG_DEV_SOUND_*), then per sound class k the label
// DLG_DEV_SOUND_CLASS + 3k, its slider + 1 and its value text + 2.
constexpr int32_t DLG_DEV_SOUND_FALLOFF = 1, DLG_DEV_SOUND_MIN = 4, DLG_DEV_SOUND_MAX = 7,
                  DLG_DEV_SOUND_DEFAULT = 10;  // sliders; each value text is the next child
constexpr int32_t DLG_DEV_SOUND_DEF_MIN_TEXT = 12, DLG_DEV_SOUND_DEF_MAX_TEXT = 13;
constexpr int32_t DLG_DEV_SOUND_CLASS = 14;
constexpr uint32_t DLG_DEV_SOUND_CLASSES = 23;
uint32_t DlgDevSoundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The distance defaults every sound dialog starts from (fall-off in
// hundredths, minimum and maximum in per cent of the default distance,
// default distance in feet) are kept for the process; tests put them back.
void DlgDevSoundTestReset();
