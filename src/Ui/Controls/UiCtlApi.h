#pragma once
// The shared control kit of the UI (control instance, skins, tooltips, name
// creator, district controls). The rules of UiApi.h hold here too.
#include <cstdint>

// Text colours of every screen and control, as 0xAARRGGBB words.
inline constexpr uint32_t UI_CTL_TEXT_NORMAL = 0xFFF0F0F0u;
inline constexpr uint32_t UI_CTL_TEXT_HIGHLIGHTED = 0xFFFFEAB8u;  // written (184, 234, 255, 255) in memory order B, G, R, A
inline constexpr uint32_t UI_CTL_TEXT_DISABLED = 0xFFA0A0A0u;
