#pragma once
// The bundle button (the game view's HUD child 11 "Bundle", through the
// windows seam's GmBundleProc): one button, shown while the player's
// character carries a bundle, that asks the server to drop it.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmBundleProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The button's child id, and its fade in or out.
constexpr int32_t GM_BUNDLE_CHILD_BUTTON = 0;
constexpr float GM_BUNDLE_FADE_SECONDS = 0.15f;
