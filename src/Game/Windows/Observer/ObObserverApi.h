#pragma once
// The observer windows' family: what an observer of matches uses beside the
// party views. So far the HUD's pair of toggles ("ObserveAuto").
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The toggles (ObGameSelectHudOwn fills the seam's ObGameSelectHudProc): the
// observer camera mode (child 0) and the hide-when-idle box (child 1).
uint32_t ObGameSelectHudOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { OB_HUD_CHILD_CAMERA = 0, OB_HUD_CHILD_HIDE = 1 };
// The camera request the first toggle sets, and the two toggles' preferences.
constexpr uint32_t OB_HUD_CAMERA_REQUEST = 8;  // GM_CAM_REQ_OBSERVE_AUTO
constexpr uint32_t OB_HUD_PREF_CAMERA = 24, OB_HUD_PREF_HIDE = 25;
constexpr uint32_t OB_HUD_TEXT_CAMERA = 828;
constexpr float OB_HUD_WIDTH = 130;
