#pragma once
// What the skill icon control, its effect children and its capture marker
// share: the rules they follow as plain functions of plain facts (so tests
// read them as tables), the child ids and layers, and the effect procedures.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- The skill as the icon reads it ---------------------------------------------------
struct GmSkIconSkill {
  uint32_t type;
  uint32_t flags;       // 0x4 elite
  uint32_t profession;
  uint32_t weaponBits;  // 0x1, 0x2, 0x8, 0x10, 0x20, 0x40, 0x80
  uint32_t targetBits;  // the low five bits
  uint32_t kindByte;    // 0-3
};
// The record's facts of a skill id (1-3421).
GmSkIconSkill GmSkIconSkillOf(uint32_t skill);

// Creation styles the embedding window chooses.
constexpr uint32_t GM_SKIMG_STYLE_TYPED = 0x1000;  // type-coloured borders and bar colours
constexpr uint32_t GM_SKIMG_STYLE_LIVE = 0x2000;   // live requirement badges

// The border cell of the icon (0-11); `skill` null: no skill.
uint32_t GmSkBorderIndex(const GmSkIconSkill* skill, bool typed);
// The border sheet's cell of a border index.
uint32_t GmSkBorderCell(uint32_t borderIndex);
// Whether the texture cache pads icons (DXT1, 64 x 64) for the device's
// capability bits (option 19): without 0x8000 or with 0x200.
bool GmSkPadsIcons(uint32_t caps);
// The count-down bar's colour (ARGB) for the skill's type.
uint32_t GmSkTypeColour(const GmSkIconSkill* skill, bool typed);

// The icon's material images (GmCtlSkImageMaterials.cpp, written by the
// content tool): the normal two-stage one and the dimmed three-stage one.
extern const uint8_t g_gmSkImgNormalImage[];
extern const uint32_t g_gmSkImgNormalImageBytes;
extern const uint8_t g_gmSkImgDimmedImage[];
extern const uint32_t g_gmSkImgDimmedImageBytes;

// ---- Requirement badges -----------------------------------------------------------------
constexpr uint32_t GM_SK_KIND_NONE = 6;
constexpr uint32_t GM_SK_TARGET_NONE = 6;
constexpr uint32_t GM_SK_WEAPON_NONE = 9;

// Everything the badges are worked out from, gathered by the icon.
struct GmSkBadgeFacts {
  const GmSkIconSkill* skill;  // null: no skill
  bool ownerSet;
  bool ownerIsPlayer;        // the owner is the player's own character
  bool targetViewed;         // the current target has a character view
  uint32_t targetStance;     // 7 without a view
  uint32_t targetKind;       // the view's kind value
  uint32_t targetState;      // the view's state flags
  bool missionFlag4;         // the map never marks the weapon unmet
  uint32_t equippedType;     // the item type in slot 0 of the owner's equipment; 0 none
  bool live;                 // style 0x2000
};
struct GmSkBadges {
  uint32_t kind, target, weapon;
  bool unmet;
  bool operator==(const GmSkBadges&) const = default;
};
GmSkBadges GmSkEvalBadges(const GmSkBadgeFacts& facts);
// The target-requirement bits a target meets.
uint32_t GmSkTargetMetBits(bool viewed, uint32_t stance, uint32_t kind, uint32_t state);
// The weapon requirement bit an equipped item type gives (0: none).
uint32_t GmSkWeaponBitOfItemType(uint32_t itemType);

// ---- Overlay priority -------------------------------------------------------------------
struct GmSkOverlayIn {
  bool hasHalfTransparent;  // child 4
  bool hasClock;            // child 12
  bool hasAnimated;         // child 9
  bool hasSweep;            // child 1
  bool unmet;               // child 13 answers unmet
  bool highlightRequested;
};
struct GmSkOverlayOut {
  bool showHalfTransparent, showClock, showAnimated, showSweep;
  bool highlight;  // child 11 exists
  uint32_t flags;
  bool operator==(const GmSkOverlayOut&) const = default;
};
GmSkOverlayOut GmSkOverlayPriority(const GmSkOverlayIn& in);

// ---- Effects ------------------------------------------------------------------------------
// The key label's cell of a key index; -1 draws nothing.
int32_t GmSkKeyCell(uint32_t key);
constexpr uint32_t GM_SK_KEY_NONE = 117;

// The sixteen-cell animation of the charge sweep and the animated overlay.
constexpr float GM_SK_CELL_SECONDS = 0.0625f;
struct GmSkCellAnim {
  uint32_t cell;
  float timer;
};
// Starts at a random cell and phase from the context's generator.
GmSkCellAnim GmSkCellAnimStart();
// Moves on by `seconds`; true when the cell changed.
bool GmSkCellAnimTick(GmSkCellAnim* anim, float seconds);

// The charge sweep's blink schedule.
struct GmSkBlink {
  float timer = __builtin_inff();  // seconds left
  float next = 0;                  // the next toggle when the timer reaches it
  bool hidden = false;             // the fill is hidden
};
void GmSkBlinkStart(GmSkBlink* blink, float seconds);
// True when it changed what shows.
bool GmSkBlinkTick(GmSkBlink* blink, float seconds);

// The recharge clock's elapsed seconds at start.
float GmSkClockElapsed(float remaining, float duration);

// The count-down bar's value and rate per second for (remaining, duration)
// over a bar of `maximum`.
struct GmSkCountdown {
  uint32_t value;
  float rate;
};
GmSkCountdown GmSkCountdownOf(float remaining, float duration, uint32_t maximum);

// ---- Children ---------------------------------------------------------------------------
enum : int32_t {
  GM_SKIMG_CHILD_SMALL3 = 0,
  GM_SKIMG_CHILD_SWEEP = 1,
  GM_SKIMG_CHILD_CAPTURE = 2,
  GM_SKIMG_CHILD_COUNTDOWN = 3,
  GM_SKIMG_CHILD_HALF = 4,
  GM_SKIMG_CHILD_PICTURE5 = 5,
  GM_SKIMG_CHILD_KEY = 6,
  GM_SKIMG_CHILD_PLACEHOLDER = 7,
  GM_SKIMG_CHILD_PICTURE8 = 8,
  GM_SKIMG_CHILD_ANIMATED = 9,
  GM_SKIMG_CHILD_SMALL1 = 10,
  GM_SKIMG_CHILD_HIGHLIGHT = 11,
  GM_SKIMG_CHILD_CLOCK = 12,
  GM_SKIMG_CHILD_BADGES = 13,
  GM_SKIMG_CHILD_PICTURE14 = 14,
  GM_SKIMG_CHILDREN = 15,
};
// The procedure and layer of each child.
FrProc GmSkChildProc(int32_t child);
int32_t GmSkChildLayer(int32_t child);

// Messages of the effect children.
constexpr uint32_t GM_SKFX_SET = 70;    // sweep fraction, bar colour, key index, clock start, badges query
constexpr uint32_t GM_SKFX_SET2 = 71;   // sweep timer, bar count-down, badges set
// The badges' message 71 record.
struct GmSkBadgesRec {
  uint32_t kind, target, weapon, unmet;
};
// The clock's and the bar's (remaining, duration).
struct GmSkTimePair {
  float remaining, duration;
};
// The recharge clock's notification when it has run out.
constexpr uint32_t GM_SKFX_CLOCK_DONE = 6;

// Effect procedures (each draws on content layer 0 unless it says).
uint32_t GmSkFxSmall3Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxSmall1Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxSweepProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxCountdownProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxHalfProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxPicture5Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxPlaceholderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxPicture8Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxAnimatedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxHighlightProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxClockProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxBadgesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkFxPicture14Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
