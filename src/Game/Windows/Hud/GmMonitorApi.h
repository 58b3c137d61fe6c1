#pragma once
// The HUD's three monitors of skills in use: the warm-up window (a bar for
// each long activation of the player's own, "SkillWarmup"), the skill
// monitor (what the chosen target activates or has just used,
// "SkillMonitor") and the damage monitor (the skills that hurt the player
// lately, "DamageMonitor"). The game view reaches them through the windows
// seam (GmSkWarmupProc, GmSkMonitorProc, GmDmgMonitorProc), whose slots they
// fill at start-up.
//
// Agent and skill values come from the server through the agent view: an
// event naming agent 0 or an agent from AG_AGENT_ID_LIMIT up, or skill 0 on
// an activation, is logged and ignored.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmSkWarmupProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkMonitorProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkMonitorPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmDmgMonitorProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmDmgRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The warm-up window ------------------------------------------------------------------
// Bars take child ids in this range, one a use; the id wraps.
constexpr int32_t GM_SKWARMUP_ID_FIRST = 0x1000000, GM_SKWARMUP_ID_LAST = 0x1FFFFFE;
constexpr uint32_t GM_SKWARMUP_BAR_STYLE = 0x1080;  // bar only, filling the window
constexpr float GM_SKWARMUP_THRESHOLD = 1.5f;       // shorter activations show no bar
// The preferred height of a window `width` wide with `offered` height.
float GmSkWarmupHeight(float width, float offered);
// The id after `id` in [first, last].
int32_t GmMonitorNextId(int32_t id, int32_t first, int32_t last);

// ---- The skill monitor -------------------------------------------------------------------
// An agent's panel is child agent + GM_SKMON_PANEL_BASE.
constexpr int32_t GM_SKMON_PANEL_BASE = 0x1000000;
constexpr uint32_t GM_SKMON_PANEL_STYLE = 0x80, GM_SKMON_ENTRY_STYLE = 0x100;
// Entry ids of a panel: instant skills, activations.
constexpr int32_t GM_SKMON_INSTANT_FIRST = 0x1000000, GM_SKMON_INSTANT_LAST = 0x1FFFFFE;
constexpr int32_t GM_SKMON_ACTIVATION_FIRST = 0x2000000, GM_SKMON_ACTIVATION_LAST = 0x2FFFFFE;
// An entry fades out this long after its activation time.
constexpr float GM_SKMON_LINGER = 5.0f;
constexpr float GM_SKMON_PANEL_FADE = 0.1f;
// The rectangle (x0, y0, x1, y1) of an entry in a panel of w x h.
FrRect GmSkMonitorEntryRect(float w, float h, bool instant);

// ---- The damage monitor ------------------------------------------------------------------
constexpr int32_t GM_DMG_CHILD_LIST = 0;
// A row's children.
constexpr int32_t GM_DMGROW_CHILD_EFFECT = 0, GM_DMGROW_CHILD_NAME = 1, GM_DMGROW_CHILD_COUNTER = 2;
// Row messages.
enum : uint32_t {
  GM_DMGROW_RESET = 70,     // count 1, counter hidden
  GM_DMGROW_SECONDS = 71,   // float* answer: seconds since the last update
  GM_DMGROW_GET = 72,       // GmDmgRowContent* answer
  GM_DMGROW_HIT = 73,       // count + 1, the counter shown
  GM_DMGROW_CONTENT = 74,   // const GmDmgRowContent*
};
struct GmDmgRowContent {
  int32_t damage;
  uint32_t skill;  // 0: a free row
};
constexpr uint32_t GM_DMG_COUNTER_TEXT = 55319;
constexpr float GM_DMG_FADE_AFTER = 4.75f, GM_DMG_FADE_SECONDS = 0.25f, GM_DMG_FREE_BELOW = 0.05f;
constexpr float GM_DMG_ICON = 32.0f, GM_DMG_COUNTER_WIDTH = 25.0f, GM_DMG_NAME_MIN_WIDTH = 100.0f;
// A row's height for a line height.
inline float GmDmgRowHeight(float lineHeight) { return lineHeight / 2 + GM_DMG_ICON; }
// Rows on the right: the list's screen x plus the row's width beyond 0.75 of the root's width.
inline bool GmDmgRowOnRight(float listScreenX, float rowWidth, float rootWidth) {
  return listScreenX + rowWidth > 0.75f * rootWidth;
}

// ---- Neighbours ----------------------------------------------------------------------------
// What the monitors read of the clients beyond the agent view (which they
// call directly) and the seam; a test puts its own in force.
class GmMonitorPeers {
 public:
  virtual ~GmMonitorPeers() = default;
  virtual uint32_t PlayerAgent();
  virtual uint32_t MissionFlag4();
  // A key bound to the announce action is held.
  virtual uint32_t AnnounceKeyHeld();
  // Client message 42.
  virtual void AnnounceSkill(uint32_t agent, uint32_t skill);
  // The skill's name text id (3 for one beyond the table).
  virtual uint32_t SkillNameId(uint32_t skill);
};
GmMonitorPeers& GmMonitorPeersGet();
// Null: the program's again.
void GmMonitorTestSetPeers(GmMonitorPeers* peers);
// An agent id from an event is one a view can have; logs the one that is not.
bool GmMonitorAgentOk(const char* where, uint32_t agent, uint32_t skill, bool needSkill);
