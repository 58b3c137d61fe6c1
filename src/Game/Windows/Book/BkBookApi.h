#pragma once
// The turning model of the book (layout 0): which spread lies open, which
// one the turning leaf uncovers, and the leaf's free edge pulled by a
// critically damped spring toward its target. The frame feeds it the mouse
// and the frame time; the clock and the sounds come from outside.
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

constexpr float BK_BOOK_WIDTH = 512, BK_BOOK_HEIGHT = 450;
constexpr uint32_t BK_ZONE_NONE = 6;
constexpr uint32_t BK_DIR_BACKWARD = 0, BK_DIR_FORWARD = 1, BK_DIR_NONE = 2;
// Sounds by number: 0 a slow or cancelled drag, 1 a page turn, 2 a jump of three or more.
constexpr uint32_t BK_BOOK_SOUND_FILES[3] = {332785, 332789, 332791};

struct BkBook {
  float smoothing = 0.15f;
  float leaf = 0;
  float leafTarget = 0;
  float leafVelocity = 0;
  uint32_t chainSound = 0;
  uint32_t direction = BK_DIR_NONE;
  uint32_t grabZone = BK_ZONE_NONE;
  Vec2 grabPoint{0, 0};
  uint32_t grabTime = 0;
  int32_t revealed = -1;
  int32_t count = 0;
  int32_t current = -1;
  int32_t target = -1;
  // What the model calls: the clock in milliseconds and a sound by number.
  uint32_t (*clock)() = nullptr;
  void (*sound)(uint32_t number) = nullptr;
};

uint32_t BkBookHitZone(Vec2 point);
void BkBookGoTo(BkBook* b, int32_t spread, bool instant);
void BkBookTurnTo(BkBook* b, int32_t spread);
void BkBookGrab(BkBook* b, Vec2 point);
void BkBookDrag(BkBook* b, Vec2 point);
void BkBookRelease(BkBook* b, Vec2 point);
void BkBookUpdate(BkBook* b, float seconds);
