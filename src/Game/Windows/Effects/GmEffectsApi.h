#pragma once
// The effect windows of the HUD.
//
// The effects monitor (GmEffectProc of the windows seam; the HUD's "Effects"
// and "SkillUpkeep" and the commanders' strips): a strip of icons of what
// acts on one agent (its skill effects, or in upkeep mode the effects it
// keeps up on others), sorted into fixed groups and laid out from the
// screen corner nearest to the window. Message 70 names the agent, 71 the
// icon size (the bits of a 32-bit float). Icons are its children: 4 + skill
// for a skill effect, 0x1000004 + upkeep id for an upkeep.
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
#include <vector>

uint32_t GmEffectProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmEffectSkillIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmEffectUpkeepIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Window styles: take the offered size, upkeep mode, small icons.
constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000, GM_EFFECT_STYLE_UPKEEP = 0x2000, GM_EFFECT_STYLE_SMALL = 0x4000;
enum : uint32_t { GM_EFFECT_MSG_AGENT = 70, GM_EFFECT_MSG_ICON_SIZE = 71 };
// Icon messages: play the appear animation, the monitor's placement flags,
// record an effect entry (skill icons).
enum : uint32_t { GM_EFFECT_ICON_APPEAR = 70, GM_EFFECT_ICON_PLACEMENT = 71, GM_EFFECT_ICON_ENTRY = 72 };
// Child ids: the special zone effect, counter, morale, skill effects, upkeeps;
// ids from GM_EFFECT_CHILD_OTHER up are no icons.
constexpr int32_t GM_EFFECT_CHILD_SPECIAL = 1, GM_EFFECT_CHILD_COUNTER = 2, GM_EFFECT_CHILD_MORALE = 3;
constexpr int32_t GM_EFFECT_CHILD_SKILL = 4, GM_EFFECT_CHILD_UPKEEP = 0x1000004, GM_EFFECT_CHILD_OTHER = 0x2000004;
constexpr uint32_t GM_EFFECT_SKILL_SPECIAL = 1912;
constexpr float GM_EFFECT_ICON_SIZE = 52;
constexpr uint32_t GM_EFFECT_GROUP_NONE = 14;
// Placement flags: the window's centre on the far half of the screen's
// width, on the lower half of its height, the window taller than wide.
constexpr uint32_t GM_EFFECT_PLACE_RIGHT = 1, GM_EFFECT_PLACE_LOW = 2, GM_EFFECT_PLACE_TALL = 4;

// The sort group of an icon by its child id (and, for a skill effect, the
// skill's type): 0 special, 1 morale, 2 counter, 3 upkeep, 4-13 skill
// effects by type; GM_EFFECT_GROUP_NONE for a type outside 1-29.
uint32_t GmEffectSortGroup(int32_t child, int32_t skillType);
// The placement flags of a window whose centre lies at `centre` on a screen of `screen`.
uint32_t GmEffectPlacementFlags(Vec2 centre, Vec2 screen, Vec2 window);
// Where `n` icons of a window w x h stand (their lower-left corners), and their edge.
std::vector<Vec2> GmEffectLayout(float w, float h, float iconSize, uint32_t flags, uint32_t n, float* edge);
// The size a window asks for with `n` icons, offered W x H.
Vec2 GmEffectPreferredSize(float availWidth, float availHeight, float iconSize, uint32_t n, bool fill);

// The skill effect icon's countdown, for a remaining time R: when the first
// blink toggle comes, and the step to the next toggle from one at `at`.
float GmEffectBlinkStart(float remaining);
float GmEffectBlinkStep(float end, float at);
// The level an instance value shows: less 100 from 100 up.
inline uint32_t GmEffectLevelOf(uint32_t value) { return value >= 100 ? value - 100 : value; }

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
struct ConstMissionRec;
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

// The value icons' tooltip texts: the agent's counter (string 50499 for the
// player's own character, else 50498 naming the agent) and whether its
// morale is above 100 (50501 and 50503 own, 50500 and 50502 naming it).
const wchar* GmEffectCounterTipText(uint32_t agent);
const wchar* GmEffectMoraleTipText(uint32_t agent);
// The agent's morale, 100 (even) while the character client holds none for it.
uint32_t GmEffectMoraleOf(uint32_t agent);

// The special zone effect: the character client's two values (done, left)
// and the current map's record: flagged (flag 0x10000000), zoned (classes 5
// and 6; sub 1 for the sub-kinds 2, 4, 5 and 6), cleared, and active; the
// icon's tooltip text of that state.
struct GmEffectSpecialState {
  uint32_t done, left;
  bool flagged, zoned, cleared;
  uint32_t sub;
  bool active;
};
GmEffectSpecialState GmEffectSpecialOf();
const wchar* GmEffectSpecialTipText();
// The same for a map and its record (null: none), and the tip of a state.
GmEffectSpecialState GmEffectSpecialFor(uint32_t map, const ConstMissionRec* mission);
const wchar* GmEffectSpecialTipOf(const GmEffectSpecialState& st);
constexpr uint32_t GM_EFFECT_SPECIAL_FILE = 293028;

// The name the commanders call the monitor by.
uint32_t GmEffectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc GmEffectStripProc = GmEffectProc;

// A track's value `t` seconds after its start, the keys as a creation record
// gives them (times from the previous key); `count` is at least 1.
float GmEffectFloaterTrackValue(const GmEffectFloaterKey* keys, uint32_t count, float t);
