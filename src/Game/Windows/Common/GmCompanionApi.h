#pragma once
// The game-UI context's companions (Game/View/GmContextApi.h): the person
// notices that fold a friend's and a guild member's report into one chat
// line (GmPerson*), the hero commander slots that let a hero keep its
// commander window from map to map (GmHeroCmd*), and the help context, the
// recent missions and skills the help guide offers (GmHelp*). The windows
// seam holds their plain names; each is defined here as <Name>Own and fills
// its slot at start-up.
//
// Their neighbours are one call each in GmCompanionPeers, so that a test sees
// and steers every answer (the program's are in GmCompanionPeers.cpp).
#include "Base/rtl/BaseTypesApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdint>

// ---- Person notices -------------------------------------------------------------------------
constexpr float GM_PERSON_COUNTDOWN = 2.0f;  // seconds a record gathers reports
constexpr uint32_t GM_PERSON_TEXT_GROWTH = 128;
constexpr uint32_t GM_PERSON_CHANNEL = 10;   // the program's own notices
// Made with the game-UI context; a second creation is a fatal assertion.
void GmPersonCreateOwn();
// Kind 0 or 1; alias and name not null, the name not empty (fatal otherwise).
void GmPersonSetFriendAliasOwn(uint32_t kind, const wchar* alias, const wchar* name);
void GmPersonSetGuildAliasOwn(uint32_t kind, const wchar* alias, const wchar* name);
// Counts every record down by `seconds` and posts the due ones.
void GmPersonTickOwn(float seconds);
// Drops every record without a line; destroy also frees the context (none: nothing).
void GmPersonClearOwn();
void GmPersonDestroyOwn();
// Records pending (for tests and the fuzz target).
uint32_t GmPersonPendingCount();

// ---- Hero commander slots -------------------------------------------------------------------
// Window preferences of slot n: 51 + n for slots 0-2, 91 + n for 3-6.
uint32_t GmHeroCmdSlotPref(uint32_t slot);
// The hero's position among the player's heroes in party list 0; -1 when absent.
int32_t GmPartyHeroIndexOwn(uint32_t hero);
GmHeroCmdEntry* GmHeroCmdAssignOwn(uint32_t hero);
// Assign and set the party position; a hero the party does not hold (or
// hero 0, which would read as a free slot) is logged and nothing happens (null).
GmHeroCmdEntry* GmHeroCmdAddOwn(uint32_t hero);
GmHeroCmdEntry* GmHeroCmdFindOwn(uint32_t hero);
GmHeroCmdEntry* GmHeroCmdBySlotOwn(uint32_t slot);
GmHeroCmdEntry* GmHeroCmdNextOwn(uint32_t* iterator);
void GmHeroCmdSyncOwn();
void GmHeroCmdRemoveOwn(uint32_t hero);

// ---- Help context ---------------------------------------------------------------------------
constexpr uint32_t GM_HELP_MISSIONS = 5, GM_HELP_SKILLS = 18;
constexpr uint32_t GM_HELP_MISSION_LIMIT = 877, GM_HELP_SKILL_LIMIT = 3422;  // first id beyond the tables
struct GmHelpMission {
  uint32_t mission;
  uint32_t mapFlag;  // 0 or 1
};
// A second creation is a fatal assertion; clear and destroy without one do nothing.
void GmHelpCreateContextOwn();
void GmHelpClearContextOwn();
void GmHelpDestroyContextOwn();
// Moves the id to the front (dropping the oldest beyond the cap) and
// broadcasts 0x10000194 / 0x10000195 with it; nothing when it is first
// already. An id beyond its table is logged and ignored; a map flag other
// than 0 counts as 1.
void GmHelpGuideNoteMissionOwn(uint32_t mission, uint32_t mapFlag);
void GmHelpGuideNoteSkillOwn(uint32_t skill);
// The lists, newest first, copied into `out`; the count. None without a context.
uint32_t GmHelpRecentMissions(GmHelpMission* out, uint32_t room);
uint32_t GmHelpRecentSkills(uint32_t* out, uint32_t room);

// ---- Neighbours -----------------------------------------------------------------------------
struct PyCliFollower;
class GmCompanionPeers {
 public:
  virtual ~GmCompanionPeers() = default;
  // The player's number (the owner word of party entries).
  virtual uint32_t PlayerNumber();
  // Entry n of party list 0 (agent, owner, hero id in `value`); null past the end.
  virtual const PyCliFollower* PartyMemberAt(uint32_t n);
  // Window preference `id` says the window is open.
  virtual uint32_t WindowVisible(uint32_t id);
  // The agent of the player's hero; 0 without a record or an agent.
  virtual uint32_t HeroAgent(uint32_t hero);
  // A notice line on a chat channel.
  virtual void PostText(uint32_t channel, const wchar* text);
};
GmCompanionPeers& GmCompanionPeersGet();
// Null puts the program's back.
void GmCompanionTestSetPeers(GmCompanionPeers* peers);
