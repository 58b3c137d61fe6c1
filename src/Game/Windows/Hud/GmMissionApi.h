#pragma once
// The HUD's mission and progress windows: the mission status window (the
// content the placement container "MissionStatus" makes: the map's score box
// and up to three status panels), the mission progress window
// ("MissionProgress": one labelled bar per progress item of the map) and the
// level progress window ("LevelProgress": the experience bar). The game view
// reaches them through the windows seam (GmMissionStatusProc,
// GmMissionProgressProc, GmLevelProgressProc), whose slots they fill at start-up.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

#include <cstdint>

uint32_t GmMissionStatusProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmMissionStatusPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmMissionProgressProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmProgressItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmProgressBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmLevelProgressProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// A handler pushed on a frame to answer its margins (message 19): left,
// bottom, right, top.
template <int Left, int Bottom, int Right, int Top>
uint32_t GmMissionMarginsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_MARGINS) return FrCallNextProc(msg, p1, p2);
  auto* m = reinterpret_cast<float*>(p2);
  m[0] = Left, m[1] = Bottom, m[2] = Right, m[3] = Top;
  return 0;
}

// ---- The mission status window ----------------------------------------------------------
// Content children: the score box and panels 1-3 (1 party, 2 tournament, 3 the mission clock).
constexpr int32_t GM_MISSION_CHILD_SCORE = 0;
constexpr uint32_t GM_MISSION_PANELS = 3;
constexpr uint32_t GM_MISSION_CHILD_STYLE = 0x300;
// Content message 70: party waiting with a value.
constexpr uint32_t GM_MISSION_MSG_WAITING = 70;

// A panel's record (its message 70).
struct GmMissionPanelRec {
  uint32_t seconds;  // clock kind 1's start
  uint32_t unused;
  uint32_t flags;
  const wchar* text;  // encoded; null or empty: no text
  uint32_t clock;     // GM_MISSION_CLOCK_*
  uint32_t value;     // what buttons 0 and 2 broadcast
};
constexpr uint32_t GM_MISSION_PANEL_MSG_DATA = 70;
// Panel flags.
constexpr uint32_t GM_MISSION_FLAG_RED = 0x01, GM_MISSION_FLAG_BUTTON0 = 0x02, GM_MISSION_FLAG_LAST30 = 0x04,
                   GM_MISSION_FLAG_BUTTON1 = 0x08, GM_MISSION_FLAG_TIP = 0x10, GM_MISSION_FLAG_BUTTON2 = 0x40;
enum : uint32_t { GM_MISSION_CLOCK_NONE = 0, GM_MISSION_CLOCK_DOWN = 1, GM_MISSION_CLOCK_UP = 2, GM_MISSION_CLOCK_MISSION = 3 };
// Panel children: buttons 0-2, the clock, the text.
constexpr int32_t GM_MISSION_PANEL_BUTTONS = 3, GM_MISSION_PANEL_CLOCK = 3, GM_MISSION_PANEL_TEXT = 4;
constexpr uint32_t GM_MISSION_BUTTON_TEXT[GM_MISSION_PANEL_BUTTONS] = {1210, 24, 63139};
constexpr uint32_t GM_MISSION_TEXT_WAITING = 59834;
constexpr float GM_MISSION_CLOCK_PERIOD = 0.25f;
constexpr float GM_MISSION_LAST_SECONDS = 30.0f;
constexpr float GM_MISSION_TEXT_WIDTH = 300.0f, GM_MISSION_BUTTON_WIDTH = 100.0f, GM_MISSION_PANEL_GAP = 4.0f;
constexpr float GM_MISSION_GAP = 10.0f;

// The content's arrangement for a size: panels (index 0-2 for panels 1-3,
// `present` false when absent) and the score box, each given its size; the
// answer holds their lower-left corners (y up) and the content's preferred size.
struct GmMissionArrangement {
  Vec2 panel[GM_MISSION_PANELS];
  Vec2 score;
  Vec2 preferred;
};
GmMissionArrangement GmMissionArrange(Vec2 size, const bool present[GM_MISSION_PANELS],
                                      const Vec2 panelSize[GM_MISSION_PANELS], bool scoreShown, Vec2 scoreSize);

// ---- The mission progress window ---------------------------------------------------------
// Item children: the bar and the label.
constexpr int32_t GM_PROGRESS_CHILD_BAR = 0, GM_PROGRESS_CHILD_LABEL = 1;
constexpr uint32_t GM_PROGRESS_MSG_ORIENTATION = 70;
constexpr float GM_PROGRESS_FADE_IN = 0.2f, GM_PROGRESS_FADE_OUT = 0.4f;
constexpr float GM_PROGRESS_BAR_SCALE = 2048.0f;
constexpr float GM_PROGRESS_BAR_LENGTH = 150.0f, GM_PROGRESS_BAR_THICKNESS = 16.0f;
constexpr uint32_t GM_PROGRESS_SPRING_MAP = 467;
constexpr float GM_PROGRESS_SPRING_TIME = 0.5f;
constexpr uint32_t GM_PROGRESS_ITEM_ART = 143005;

// One step of the critically damped spring after `seconds`.
struct GmProgressSpring {
  float shown, velocity;
};
GmProgressSpring GmProgressSpringStep(GmProgressSpring s, float target, float seconds);

// The lower-left corner (y up) of each of `count` items of the given sizes
// in a window of `size`: portrait (h >= w) lines them up side by side,
// landscape stacks them; the halves say which edges they keep to.
void GmProgressArrange(Vec2 size, bool upper, bool left, uint32_t count, const Vec2* sizes, Vec2* pos);
// The half flags of a rectangle in its parent.
bool GmProgressUpperHalf(float y, float h, float parentH);
bool GmProgressLeftHalf(float x, float w, float parentW);

// ---- The level progress window -----------------------------------------------------------
constexpr int32_t GM_LEVEL_CHILD_BUTTON = 0, GM_LEVEL_CHILD_BAR = 1;
constexpr uint32_t GM_LEVEL_PREF_BUTTON = 49;
constexpr uint32_t GM_LEVEL_TEXT = 821, GM_LEVEL_BUTTON_TEXT = 822;
constexpr uint32_t GM_LEVEL_WORD_XP = 0, GM_LEVEL_WORD_LEVEL = 9;
constexpr uint32_t GM_LEVEL_TOP = 0xFFFFFFFFu;  // the upper bound at the maximum level
constexpr uint32_t GM_LEVEL_PING_KIND = 2;
// The bar's value and range for an experience between its level's bounds
// (clamped to them).
struct GmLevelBar {
  uint32_t value, range;
};
GmLevelBar GmLevelBarOf(uint32_t xp, uint32_t lower, uint32_t upper);
Vec2 GmLevelPreferredSize(float w, float h);

// ---- Neighbours ----------------------------------------------------------------------------
// What the three windows read of the clients and the preferences; a test
// puts its own in force.
class GmMissionPeers {
 public:
  virtual ~GmMissionPeers() = default;
  virtual uint32_t PartyFlag6();
  virtual uint32_t PartyFlag7();
  virtual uint32_t HasParty();
  // The encoded name of party member 0 of the player's party (text id 3
  // when it has none); null when there is no member 0.
  virtual const wchar* LeaderName();
  virtual void ResetSearch();
  virtual uint32_t InstanceType();
  virtual uint32_t MapKind();
  virtual uint32_t MapId();
  // The mission clock's milliseconds (0 without a clock).
  virtual uint32_t MissionClockMs();
  virtual int ProgressItem(uint32_t id, MsCliProgressRecord* out);
  virtual uint32_t CharWord(uint32_t n);
  virtual void LevelBounds(uint32_t xp, uint32_t* lower, uint32_t* upper);
  virtual uint32_t PrefBool(uint32_t id);
  virtual void SetPrefBool(uint32_t id, uint32_t value);
  virtual uint32_t PlayerAgent();
  virtual bool HasView(uint32_t agent);
  virtual void TargetSet(uint32_t agent);
  virtual uint32_t AnnounceKeyHeld();
  virtual void HudPing(uint32_t kind, uint32_t agent);
};
GmMissionPeers& GmMissionPeersGet();
// Null: the program's again.
void GmMissionTestSetPeers(GmMissionPeers* peers);
