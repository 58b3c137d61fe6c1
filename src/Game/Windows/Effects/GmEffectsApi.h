#pragma once
// The effect windows of the HUD.
//
// The effect floater: a short animation of one picture whose opacity,
// position and scale each follow a track of keys. It draws the picture into
// its content layer 5 every frame and, once the longest track has run out,
// notifies its parent with code 6 (both values 0) and stops ticking; it stays
// drawn in its last state until its user destroys it. Its creation record is
// the user data of FrCreate.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Keys count their times in seconds from the previous key; the kind shapes
// the segment that ends at the key: 1 linear, 2 cubic ease-in, 3 cube-root
// ease-out, any other holds the earlier value until the key. The first key's
// time and kind are taken as 0.
struct GmEffectFloaterKey {
  float time;
  uint32_t kind;
  float value;
};
struct GmEffectFloaterPosKey {
  float time;
  uint32_t kind;
  float x, y;
};
struct HandleRec;
struct GmEffectFloaterRec {
  HandleRec* picture;  // a renderer model; the floater keeps its own reference
  FrRect rect;         // the picture's extent in its own units, ordered
  Vec2 baseSize;       // drawn at this size when the scale is 1
  const GmEffectFloaterKey* opacity;
  uint32_t opacityCount;
  const GmEffectFloaterPosKey* position;
  uint32_t positionCount;
  const GmEffectFloaterKey* scale;
  uint32_t scaleCount;
};
// With this frame style, base size and position are fractions of the parent's size.
constexpr uint32_t GM_EFFECT_FLOATER_STYLE_PARENT = 0x1000;
constexpr uint32_t GM_EFFECT_FLOATER_LAYER = 5;
constexpr uint32_t GM_EFFECT_FLOATER_DONE = 6;  // the notification at the end

uint32_t GmEffectFloaterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// A track's value `t` seconds after its start, the keys as a creation record
// gives them (times from the previous key); `count` is at least 1.
float GmEffectFloaterTrackValue(const GmEffectFloaterKey* keys, uint32_t count, float t);
