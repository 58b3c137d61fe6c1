#pragma once
// The skill icon: one skill as a square picture inside a border whose art
// tells its type and elite status, with the overlays the embedding window
// turns on by message (charge, recharge clock, count-down, key label,
// requirement badges, highlight, capture burst). Every window that shows a
// skill as a picture embeds it. Creation styles: 0x1000 type-coloured
// borders, 0x2000 live requirement badges (the skill bar uses 0x2080).
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

uint32_t GmCtlSkImageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages.
enum : uint32_t {
  GM_SKIMG_CAPTURE = 70,     // none: the capture burst
  GM_SKIMG_MODEL = 71,       // GmSkImageModelRec*: a clone of the icon model (the caller's)
  GM_SKIMG_OWNER = 72,       // the owner's agent
  GM_SKIMG_CHARGE = 73,      // const uint32_t[2] (current, required) or null
  GM_SKIMG_CHARGE_TIMER = 74,  // const float* seconds, never null
  GM_SKIMG_SMALL3 = 75,      // boolean
  GM_SKIMG_DIMMED = 76,      // boolean
  GM_SKIMG_COUNTDOWN = 77,   // const float[2] (remaining, duration) or null
  GM_SKIMG_HALF = 78,        // boolean
  GM_SKIMG_PICTURE5 = 79,    // boolean
  GM_SKIMG_KEY = 80,         // key index 0-117 (117: none)
  GM_SKIMG_PICTURE8 = 81,    // boolean
  GM_SKIMG_ANIMATED = 82,    // boolean
  GM_SKIMG_SMALL1 = 83,      // boolean
  GM_SKIMG_RECHARGE = 84,    // const float[2] (remaining, duration) or null
  GM_SKIMG_PICTURE14 = 85,   // boolean
  GM_SKIMG_HIGHLIGHT = 86,   // boolean
  GM_SKIMG_SKILL = 87,       // skill id 0-3421
};

// Message 71's record: the model and its placement (0, 0, 1, 1).
struct GmSkImageModelRec {
  HGrModel model;
  float x, y, width, height;
};

// The highest skill id.
constexpr uint32_t GM_SKIMG_SKILL_MAX = 3421;
// A skill id from the server's bars and lists: one beyond the table counts
// as none (0), logged once.
uint32_t GmSkIdOrNone(uint32_t skill);

// Archive files the icon draws with.
constexpr uint32_t GM_SKIMG_FILE_BORDERS = 265556;
constexpr uint32_t GM_SKIMG_FILE_EMPTY = 265559;
constexpr uint32_t GM_SKIMG_FILE_CAPTURE = 85012;

// A new model (renderer layer 6) of one quad over (x0, y0)-(x1, y1) showing
// the material's texture from `origin` over `size` (texture v growing down).
HGrModel GmCtlSkImageDrawIcon(const FrRect& rect, HGrMaterial material, Vec2 origin, Vec2 size);
// The same through a one-stage material of `texture` over its rectangle
// (u0, v0, u1, v1); the material is the model's alone.
HGrModel GmCtlSkImageDrawIcon(const FrRect& rect, HGrTexture texture, const FrRect& texRect);

// The capture burst: three spinning squares fading in and out over three
// seconds, then the frame removes itself.
uint32_t GmCtlSkCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr float GM_SKCAPTURE_SECONDS = 3.0f;
// Opacity over a phase 0-1: up within the first tenth, down within the last.
float GmCtlFadeEnvelope(float phase);
