#pragma once
// One agent's health and energy bars with its name, party mark and selection
// state (GmAgentStatusProc: the HUD's "StatHealth" and "StatEnergy", the party
// window's rows, the commanders), and the HUD's "Target" frame built on it
// (GmTargetProc). Both fill their slots of the windows seam at start-up.
//
// Ids: a status control shows a character, the id the agent view knows it
// by (message 70: the HUD passes the player's agent, the target frame the
// target); message 72 gives a player number instead (the party rows), whose
// agent the character client names. The agent view's queries take the
// agent, the party client's the player number.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- The status control --------------------------------------------------------------------
// Style bits of the control frame.
constexpr uint32_t GM_STATUS_STYLE_COMPACT = 0x1000;    // no dot; name style 0x1100
constexpr uint32_t GM_STATUS_STYLE_HUD = 0x2000;        // the HUD's long bars
constexpr uint32_t GM_STATUS_STYLE_ACTION = 0x4000;     // the core-action icon (child 0)
constexpr uint32_t GM_STATUS_STYLE_MARKS = 0x8000;      // bars show hover and target
constexpr uint32_t GM_STATUS_STYLE_ENERGY = 0x10000;    // energy bar (child 4)
constexpr uint32_t GM_STATUS_STYLE_HEALTH = 0x20000;    // health bar (child 3)
constexpr uint32_t GM_STATUS_STYLE_DIM = 0x40000;       // dims out of view
constexpr uint32_t GM_STATUS_STYLE_NUMBERS = 0x80000;   // numbers, no name, clicks announce
constexpr uint32_t GM_STATUS_STYLE_VIEW_TINT = 0x100000;
constexpr uint32_t GM_STATUS_STYLE_FAINT = 0x200000;
constexpr uint32_t GM_STATUS_STYLE_FULL = 0x400000;     // no view: a full health bar

// State bits (GmAgentStatusState).
constexpr uint32_t GM_STATUS_DEAD = 1, GM_STATUS_ABSENT = 2, GM_STATUS_HOVERED = 4, GM_STATUS_OUT_OF_VIEW = 8,
                   GM_STATUS_TARGET = 16;

// Children by id.
enum : int32_t {
  GM_STATUS_CHILD_ACTION = 0,
  GM_STATUS_CHILD_PARTY = 1,
  GM_STATUS_CHILD_NAME = 2,
  GM_STATUS_CHILD_HEALTH = 3,
  GM_STATUS_CHILD_ENERGY = 4,
  GM_STATUS_CHILD_DOT = 5,
};

// Own messages.
enum : uint32_t {
  GM_STATUS_MSG_CHARACTER = 70,  // p1 the character
  GM_STATUS_MSG_PRESENT = 71,    // p1 the present flag
  GM_STATUS_MSG_PLAYER = 72,     // p1 a player number
  GM_STATUS_MSG_TARGET = 73,     // p1 the flag
  GM_STATUS_MSG_NAME_A = 74,     // passed to the name control as 75
  GM_STATUS_MSG_NAME_B = 75,     // passed to the name control as 76
};

// The bars' range: a full bar is 2048.
constexpr uint32_t GM_STATUS_BAR_RANGE = 2048;

uint32_t GmAgentStatusProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The control's state bits, character and player number; 0 for a frame of
// another class.
uint32_t GmAgentStatusState(FrId frame);
uint32_t GmAgentStatusCharacter(FrId frame);
uint32_t GmAgentStatusPlayer(FrId frame);

// The name colour for state bits and the control's style (ARGB).
uint32_t GmAgentStatusNameColour(uint32_t state, uint32_t style);

// ---- The target frame ----------------------------------------------------------------------
enum : int32_t {
  GM_TARGET_CHILD_STATUS = 0,
  GM_TARGET_CHILD_BACKGROUND = 1,
  GM_TARGET_CHILD_CLEAR = 2,
};
uint32_t GmTargetProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The small button that clears the chosen target (a button underneath).
uint32_t GmClearTargetButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The background tint of the target `agent`: 0, or its colour at alpha 128.
uint32_t GmTargetTint(uint32_t agent);

// ---- Neighbours --------------------------------------------------------------------------
// What the two read of the clients beyond the agent view (which they call
// directly); a test puts its own in force.
class GmAgentStatusPeers {
 public:
  virtual ~GmAgentStatusPeers() = default;
  virtual uint32_t InstanceType();
  virtual uint32_t MissionFlag4();
  virtual uint32_t MapFlags();
  // The player's own agent.
  virtual uint32_t PlayerAgent();
  // The agent of a player number (0 when unknown).
  virtual uint32_t AgentOfPlayer(uint32_t player);
  // The player number is a member of the player's party; that member's flag.
  virtual uint32_t InPlayerParty(uint32_t player);
  virtual uint32_t PartyFlag(uint32_t player);
  // The agent world's four-character type tag of the agent.
  virtual uint32_t TypeTag(uint32_t agent);
  // A key bound to the announce action is held.
  virtual uint32_t AnnounceHeld();
  virtual void HudPing(uint32_t kind, uint32_t agent);
};
GmAgentStatusPeers& GmAgentStatusPeersGet();
// Null: the program's again.
void GmAgentStatusTestSetPeers(GmAgentStatusPeers* peers);

// ---- The status dots -----------------------------------------------------------------------
// The status control's child 5: a row of 16-unit dots from the right edge,
// leftwards: the character's marker (values 1-3, child 0), then its state
// flags 0x80, 0x2, 0x800 and 0x8000 (children 1-4). Creation datum: null, or
// a record whose first word is the agent. Message 70: the agent.
uint32_t GmAgentStatusDotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_STATUS_DOT_MSG_AGENT = 70;
constexpr uint32_t GM_STATUS_DOT_STATE_FILE = 143004, GM_STATUS_DOT_MARKER_FILE = 164481;
