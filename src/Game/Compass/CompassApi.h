#pragma once
// The compass: the radar of the game screen (child 13 of the game view), the
// quest marker's flash that the score windows share, and the lookups the
// world map shares with it.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The compass frame's procedure (state object made at message 9).
uint32_t CompassProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A self-destroying flash of two spinning stars over its frame for one
// second; the creation datum is the size (a float's bits).
uint32_t CompassQuestEffectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The agent of the n-th hero (flag slot 1 to 7) of the hero table; 0 when
// fewer heroes are present.
uint32_t CompassGetHeroAgent(uint32_t slot);
// 1 when the whole map is revealed: an observed mission, or a mission with
// its own map image on a map whose flags allow it outside towns.
uint32_t GmMapHasAreaImage();

// Compass control messages (the game view's input handling sends them).
enum : uint32_t {
  COMPASS_MSG_PLACE_AT_SCREEN = 70,  // FrDragMsgRec* (view point); result 1 when a flag was placed
  COMPASS_MSG_PLACE_AT_WORLD = 71,   // const Vec2* world point
  COMPASS_MSG_HAS_SELECTION = 72,
  COMPASS_MSG_SHOW_PATH = 73,        // count, const Vec2* points
  COMPASS_MSG_FLAG_KEY = 74,         // slot 0-7, 8 cancels
  COMPASS_MSG_CLEAR_FLAGS = 75,
  COMPASS_MSG_SELECTED = 76,
  COMPASS_MSG_FLAG_PLACED = 77,      // slot
};
constexpr uint32_t COMPASS_FLAG_NONE = 8;
