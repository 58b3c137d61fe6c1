#pragma once
// Mouse button numbers and the mask bits every layer shares: the platform's
// events, the frame framework's masks and the game windows name the buttons
// by these, so that "right" means the same button everywhere.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t FrButtonLeft = 0;
constexpr uint32_t FrButtonMiddle = 1;
constexpr uint32_t FrButtonRight = 2;
constexpr uint32_t FrButtonExtra1 = 3;
constexpr uint32_t FrButtonExtra2 = 4;
constexpr uint32_t FrButtonCount = 5;

// Held-button bits (bit n for button n) and a frame's mouse mask.
constexpr uint32_t FrMaskLeft = 1u << FrButtonLeft;      // 1
constexpr uint32_t FrMaskMiddle = 1u << FrButtonMiddle;  // 2
constexpr uint32_t FrMaskRight = 1u << FrButtonRight;    // 4
constexpr uint32_t FrMaskDrop = 8;    // a drop target during a drag
constexpr uint32_t FrMaskHover = 16;  // hovering, and motion while no button is held
constexpr uint32_t FrMaskWheel = 32;
