#pragma once
// The mission image control: a mission's picture (its map's picture file,
// downloaded and shown 256 x 256) with an optional caption. Creation datum
// and message 70: a map id; 877 (or any id past the table) shows nothing.
// A left click on the picture notifies the control's parent with code 6.
// Its preferred size is a square of the smaller offered dimension.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t UI_MISSION_IMAGE_NONE = 877;
constexpr uint32_t UI_MISSION_IMAGE_MSG_SET = 70;
constexpr uint32_t UI_MISSION_IMAGE_CLICKED = 6;
constexpr uint32_t UI_MISSION_IMAGE_STYLE_NO_MOUSE = 0x1000;
constexpr uint32_t UI_MISSION_IMAGE_STYLE_NO_CAPTION = 0x2000;
// The picture file of map 0 (other maps name theirs in their mission record).
constexpr uint32_t UI_MISSION_IMAGE_MAP0_FILE = 164483;
constexpr uint32_t UI_MISSION_IMAGE_FILE_FLAGS = 16;
constexpr uint32_t UI_MISSION_IMAGE_CAPTION_TEXT = 691;
constexpr uint32_t UI_MISSION_IMAGE_CAPTION_COLOUR = 0xFFE6E6E6u;
constexpr uint32_t UI_MISSION_IMAGE_NO_FILE_COLOUR = 0xFFFF00FFu;  // a record without a picture

uint32_t UiCtlMissionImageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The name the game windows know it by.
inline constexpr FrProc UiMissionImageProc = UiCtlMissionImageProc;
