#pragma once
// The commander windows: an agent commander commands one of the player's
// heroes (rows 0-6 of the window table), a pet commander the pet of the
// player or of a hero (rows 30-37). Both fill their slots of the windows
// seam at start-up (AgentCommanderProc, PetCommanderProc).
//
// A pet commander is keyed by the owner's agent (its creation datum, its
// message 70 answer, its commander query); the pet table is keyed by the
// pet's agent, so the window finds the pet through GmPetOfOwner and matches
// the pet events by the pet's agent.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"

#include <cstdint>

// ---- Agent commander -----------------------------------------------------------------------
uint32_t GmAgentCommanderProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Its two button classes (children 0-2 and 8).
uint32_t GmAgentCommanderBehaviourProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmAgentCommanderTargetProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

enum : int32_t {
  GM_ACMD_CHILD_BEHAVIOUR = 0,  // 0, 1, 2: behaviours 0-2
  GM_ACMD_CHILD_DOLL = 3,
  GM_ACMD_CHILD_EFFECTS = 4,
  GM_ACMD_CHILD_SKILLBAR = 5,
  GM_ACMD_CHILD_BAR_UPPER = 6,
  GM_ACMD_CHILD_BAR_LOWER = 7,
  GM_ACMD_CHILD_TARGET = 8,
  GM_ACMD_CHILD_UPKEEP = 9,
};
// Window and buttons: 70 sets the agent; a behaviour button's 71 its behaviour.
enum : uint32_t { GM_ACMD_MSG_AGENT = 70, GM_ACMD_MSG_BEHAVIOUR = 71 };
// Notification codes of the window to its parent: created, closing.
constexpr uint32_t GM_ACMD_NOTIFY_CLOSE = 6, GM_ACMD_NOTIFY_CREATED = 7;

// Title text ids: a hero with a commander slot, any other agent.
constexpr uint32_t GM_ACMD_TEXT_HERO_TITLE = 50497, GM_ACMD_TEXT_TITLE = 44155;

// ---- Pet commander -------------------------------------------------------------------------
uint32_t GmPetCommanderProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Its buttons (children 0-2; creation datum the index 0-2, 0 the attack button).
uint32_t GmPetButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

enum : int32_t {
  GM_PCMD_CHILD_ATTACK = 0,  // 0, 1, 2: the buttons
  GM_PCMD_CHILD_DOLL = 4,
  GM_PCMD_CHILD_EFFECTS = 5,
  GM_PCMD_CHILD_STATUS = 6,
  GM_PCMD_CHILD_UPKEEP = 7,
};
// The window's message 70 answers the owner; a button's 70 carries out its
// command.
constexpr uint32_t GM_PCMD_MSG_OWNER = 70, GM_PCMD_MSG_COMMAND = 70;
// The buttons' queries to the window (notification codes; p2 points at a
// GmPetQuery): the owner, the behaviour (p1 non-zero: 0 while a target is
// locked), the locked target, and setting the locked target to p1.
enum : uint32_t { GM_PCMD_ASK_OWNER = 6, GM_PCMD_ASK_BEHAVIOUR = 7, GM_PCMD_ASK_LOCKED = 8, GM_PCMD_SET_LOCKED = 9 };
struct GmPetQuery {
  int64_t value = 0;
  uint32_t answered = 0;
};
constexpr uint32_t GM_PCMD_TEXT_TITLE = 63271;
// A behaviour the pet record has not given yet (no pet).
constexpr int32_t GM_PCMD_BEHAVIOUR_NONE = -1;

// ---- What a commander button shows ---------------------------------------------------------
// Every commander button answers this message with what it shows now: the
// icon cell it draws, and the encoded tool tip text it last set (empty: none);
// a commander window answers it with its encoded title (cell 0).
constexpr uint32_t GM_CMD_BTN_MSG_SHOWN = 199;
struct GmCommanderShown {
  uint32_t cell = 0;
  const wchar* tip = nullptr;  // valid while the button lives and its tip stays
};

