#pragma once
// The character client's skill tables (ChCliSkill.cpp fills them): an
// eight-slot bar per agent that has one, sorted by agent id; the queue of
// agents whose shown adrenaline waits for the agent view; the player's known
// skills with their copy counts; and the skill bits of message 212, kept as
// the server sends them.
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"

#include <cstdint>
#include <vector>

// A use of (skill, copy) waiting for the server's answer; key skill x 65536 + copy.
struct PendingSkill {
  uint32_t key;
  uint32_t count;
};

struct SkillBarRec {
  uint32_t agentId = 0;
  SkillSlot slots[CH_CLI_BAR_SLOTS] = {};
  uint32_t disabledBits = 0;
  Array<PendingSkill> pending{32};  // sorted by key
  uint32_t activeSlot = CH_CLI_BAR_SLOTS;
};
template <>
struct ArrayRelocatable<SkillBarRec> : std::true_type {};

struct SkillCopies {
  uint32_t skillId;
  uint32_t count;
};

// Bit n: skill n is known. A known skill without a copies record has one copy.
struct OwnedSkillSet {
  Array<uint32_t> bits;
  Array<SkillCopies> copies{16};  // sorted by skill id
};

struct ChCliSkill {
  Array<SkillBarRec> bars{8};  // sorted by agent id
  std::vector<uint32_t> barPlaces;  // by agent id: where its bar was last found
  Array<uint32_t> refreshQueue{16};
  OwnedSkillSet known;
  Array<uint32_t> bits212;
};

// Outstanding uses per bar: the server's reports of uses past this many
// distinct (skill, copy) keys are dropped (logged), so a bar stays bounded.
constexpr uint32_t CH_CLI_PENDING_MAX = 256;
// Copy counts above this are dropped (logged): the pending key holds a copy
// in 16 bits, and a removal announces every copy.
constexpr uint32_t CH_CLI_COPIES_MAX = 0xFFFF;

// ---- The server's messages on `t`
void SkillSlotSetDisabled(ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t value);
void SkillSlotSetDisabledMask(ChCliSkill* t, uint32_t agent, uint32_t mask);
void SkillActivate(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy);
void SkillDeactivate(ChCliSkill* t, uint32_t agent);
void AdrenalineGain(ChCliSkill* t, uint32_t agent, uint32_t amount);
void AdrenalineReset(ChCliSkill* t, uint32_t agent);
void AdrenalineSet(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value);
void AdrenalineSpend(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy);
void SkillBarSetSlot(ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy);
void SkillBarLoad(ChCliSkill* t, uint32_t agent, uint32_t count, const uint32_t* skills, const uint32_t* copies,
                  uint32_t create);
void SkillBarRemoveAgent(ChCliSkill* t, uint32_t agent);
void SkillKnownAssign(ChCliSkill* t, uint32_t wordCount, const uint32_t* words);
void SkillKnownAddCopies(ChCliSkill* t, uint32_t skill, uint32_t count);
void SkillKnownSetCopies(ChCliSkill* t, uint32_t skill, uint32_t count);
void SkillKnownRemove(ChCliSkill* t, uint32_t skill);
// A known skill (and one copy of it) becomes another (message 215); false
// (logged, nothing changed) when the server's replacement cannot apply.
bool SkillKnownReplace(ChCliSkill* t, uint32_t newSkill, uint32_t oldSkill, uint32_t copy);
// A use sent for the agent waits for the server's answer.
void PendingSkillAdd(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy);
void PendingSkillRemove(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy);
void RechargeStart(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds);
void RechargeClear(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy);
void RechargeForever(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy);
void RechargeStartExact(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t totalSeconds,
                        float remainingSeconds);

// ---- Queries on `t` (the character API's entries of the same meaning in ChCliApi.h)
const SkillBarRec* SkillBarFind(const ChCliSkill* t, uint32_t agent);
const SkillSlot* SkillBarFindSlot(const ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy,
                                  uint32_t* index);
// The skill in bar slot `slot` of the agent's bar and its copy; both 0 without a bar.
uint32_t SkillSlotGetSkill(const ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t* copy);
uint32_t SkillSlotGetAdrenaline(const ChCliSkill* t, uint32_t agent, uint32_t slot);
uint32_t SkillSlotIsDisabled(const ChCliSkill* t, uint32_t agent, uint32_t slot);
uint32_t SkillSlotIsPending(const ChCliSkill* t, uint32_t agent, uint32_t slot);
uint32_t SkillSlotIsActive(const ChCliSkill* t, uint32_t agent, uint32_t slot);
uint32_t SkillSlotGetRechargeRemaining(const ChCliSkill* t, uint32_t agent, uint32_t slot);
// The bar's own test of a use of the slot: 0 when it may be used, else why not
// (1: the slot's skill is the one being used).
uint32_t SkillSlotTestUse(const ChCliSkill* t, uint32_t agent, uint32_t slot);
uint32_t SkillKnownCopies(const ChCliSkill* t, uint32_t skill);
int SkillKnownNext(const ChCliSkill* t, uint32_t* position, uint32_t* skill, uint32_t* count);

// ---- The player's bar requests on `t`
void SkillBarRequestSetSlot(ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy);
void SkillBarRequestLoad(ChCliSkill* t, uint32_t agent, uint32_t count, const uint32_t* skills);
void SkillBarRequestSwap(ChCliSkill* t, uint32_t agent, uint32_t slotA, uint32_t slotB);

// Hands the model files of the skill's effects to the model preloader.
void SkillPreloadEffects(uint32_t skill);

// Empties the tables at a map change (the reset); its theme frees what it holds.
void ChCliSkillClear(ChCliSkill* t);
