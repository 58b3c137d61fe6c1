// The character client: buffs. Every change comes from a server message and
// is announced to the effects window and the agent view; faults in what the
// server sends (duplicates, unknown agents or buff ids) are logged and change
// nothing.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"

namespace {

uint32_t StateIndex(const ChCliBuff* table, uint32_t agent) {
  return ChCliLowerBound(table->states, agent, [](const BuffState& s) { return s.agentId; });
}

BuffState* FindState(ChCliBuff* table, uint32_t agent) {
  const uint32_t i =
      ChCliFindAgent(table->states, &table->statePlaces, agent, [](const BuffState& s) { return s.agentId; });
  return i < table->states.Count() ? &table->states.Data()[i] : nullptr;
}

// The agent's state, made at its sorted place when missing; null (logged) for
// an agent id the server cannot send.
BuffState* FindOrMakeState(ChCliBuff* table, uint32_t agent, const char* op, uint32_t skillId) {
  if (agent >= AG_AGENT_ID_LIMIT) {
    LogMsg(2, "%s (agent %u, skill %u): agent id out of range", op, agent, skillId);
    return nullptr;
  }
  if (BuffState* state = FindState(table, agent)) return state;
  const uint32_t i = StateIndex(table, agent);
  BuffState fresh;
  fresh.agentId = agent;
  table->states.Insert(i, fresh);
  return &table->states[i];
}

// Where `buffId` sits in a side, or would be inserted; `found` says which.
template <typename T>
uint32_t BuffSlot(const Array<T>& side, uint32_t buffId, bool* found) {
  const uint32_t i = ChCliLowerBound(side, buffId, [](const T& b) { return b.buffId; });
  *found = i < side.Count() && side[i].buffId == buffId;
  return i;
}

// The insertion place of a new buff on one side; false (logged) for a
// duplicate or a full side. `describe` writes the arguments for the log
// line, only when there is one.
template <typename T, typename Describe>
bool PlaceNew(const Array<T>& side, uint32_t buffId, const char* op, Describe describe, uint32_t* at) {
  bool found = false;
  *at = BuffSlot(side, buffId, &found);
  const char* problem = found                                            ? "BuffId exists on agent already"
                        : side.Count() >= CH_CLI_BUFFS_PER_SIDE_MAX ? "too many buffs on agent"
                                                                         : nullptr;
  if (!problem) return true;
  char args[80];
  describe(args, sizeof args);
  LogMsg(2, "%s (%s): %s", op, args, problem);
  return false;
}

// The buff `buffId` on one side of the agent's state, with its index; null,
// logged in the operation's form, when the agent has no state or the side
// lacks the id.
template <typename T>
T* FindBuff(ChCliBuff* table, Array<T> BuffState::*side, const char* op, const char* missing, uint32_t agent,
            uint32_t buffId, BuffState** state, uint32_t* index) {
  *state = FindState(table, agent);
  if (!*state) {
    LogMsg(2, "%s (agent %u, buffId %u): No BuffState exists for agent", op, agent, buffId);
    return nullptr;
  }
  Array<T>& buffs = (*state)->*side;
  bool found = false;
  *index = BuffSlot(buffs, buffId, &found);
  if (!found) {
    LogMsg(2, "%s (agent %u, buffId %u): %s", op, agent, buffId, missing);
    return nullptr;
  }
  return &buffs[*index];
}

// Takes the buff off its side (the tail moves down); false, logged, when it is not there.
template <typename T>
bool TakeBuff(ChCliBuff* table, Array<T> BuffState::*side, const char* op, uint32_t agent, uint32_t buffId) {
  BuffState* state = nullptr;
  uint32_t i = 0;
  if (!FindBuff(table, side, op, "BuffId is not on agent", agent, buffId, &state, &i)) return false;
  (state->*side).DeleteAt(i);
  return true;
}

}  // namespace

void BuffSourceAdd(ChCliBuff* table, uint32_t targetAgent, uint32_t agent, uint32_t skillId, uint32_t value,
                   uint32_t buffId) {
  BuffState* state = FindOrMakeState(table, agent, "BuffSourceAdd", skillId);
  if (!state) return;
  auto describe = [&](char* args, size_t size) { StrPrintfA(args, size, "agent %u, skill %u", agent, skillId); };
  uint32_t at = 0;
  if (!PlaceNew(state->sources, buffId, "BuffSourceAdd", describe, &at)) return;
  state->sources.Insert(at, BuffSource{skillId, value, buffId, targetAgent});
  GameEvtCharBuffMaintainedRec rec{agent, &state->sources[at]};
  GameEvtSend<GameEvtCharBuffMaintained>(&rec);
}

void BuffSourceRemove(ChCliBuff* table, uint32_t agent, uint32_t buffId) {
  if (!TakeBuff(table, &BuffState::sources, "BuffSourceRemove", agent, buffId)) return;
  GameEvtCharBuffReleasedRec rec{agent, buffId};
  GameEvtSend<GameEvtCharBuffReleased>(&rec);
}

void BuffTargetAdd(ChCliBuff* table, uint32_t agent, const BuffTarget& entry) {
  BuffState* state = FindOrMakeState(table, agent, "BuffTargetAdd", entry.skillId);
  if (!state) return;
  auto describe = [&](char* args, size_t size) {
    StrPrintfA(args, size, "agent %u, skill %u, buffId %u", agent, entry.skillId, entry.buffId);
  };
  uint32_t at = 0;
  if (!PlaceNew(state->targets, entry.buffId, "BuffTargetAdd", describe, &at)) return;
  state->targets.Insert(at, entry);
  GameEvtCharBuffOnRec rec{agent, &state->targets[at]};
  GameEvtSend<GameEvtCharBuffOn>(&rec);
}

void BuffTargetExtendTimed(ChCliBuff* table, uint32_t agent, uint32_t value, uint32_t buffId, uint32_t duration) {
  BuffState* state = nullptr;
  uint32_t i = 0;
  BuffTarget* buff = FindBuff(table, &BuffState::targets, "BuffTargetExtendTimed", "BuffId not found for agent", agent,
                              buffId, &state, &i);
  if (!buff) return;
  // A maintained buff lasts while its source keeps it up: it has no time to extend.
  if (buff->sourceAgent != 0) {
    LogMsg(2, "BuffTargetExtendTimed (agent %u, buffId %u): Buff is not timed", agent, buffId);
    return;
  }
  buff->duration = duration;
  buff->startTick = TimeGetMs();
  GameEvtCharBuffExtendedRec rec{buffId, value, duration};
  GameEvtSend<GameEvtCharBuffExtended>(&rec);
}

void BuffTargetRemove(ChCliBuff* table, uint32_t agent, uint32_t buffId) {
  if (!TakeBuff(table, &BuffState::targets, "BuffTargetRemove", agent, buffId)) return;
  GameEvtSend<GameEvtCharBuffOff>(buffId);
}

void BuffRemoveAgent(ChCliBuff* table, uint32_t agent) {
  const uint32_t i = StateIndex(table, agent);
  if (i < table->states.Count() && table->states[i].agentId == agent) table->states.DeleteAt(i);
}

const BuffState* BuffFindState(const ChCliBuff* table, uint32_t agent) {
  return FindState(const_cast<ChCliBuff*>(table), agent);
}

void ChCliBuffClear(ChCliBuff* table) { table->states.FreeStorage(); }

// ---- The messages ------------------------------------------------------------------------

void ChCliContext::ChCliBuffSourceAdd(uint32_t targetAgent, uint32_t agent, uint32_t skillId, uint32_t value,
                                      uint32_t buffId) {
  BuffSourceAdd(&buffs, targetAgent, agent, skillId, value, buffId);
}
void ChCliContext::ChCliBuffSourceRemove(uint32_t agent, uint32_t buffId) { BuffSourceRemove(&buffs, agent, buffId); }
void ChCliContext::ChCliBuffTargetAdd(uint32_t agent, uint32_t sourceAgent, uint32_t skillId, uint32_t value,
                                      uint32_t buffId) {
  BuffTargetAdd(&buffs, agent, BuffTarget{skillId, value, buffId, sourceAgent, 0, 0});
}
void ChCliContext::ChCliBuffTargetAdd2(uint32_t agent, uint32_t skillId, uint32_t value, uint32_t buffId,
                                       uint32_t duration) {
  BuffTargetAdd(&buffs, agent, BuffTarget{skillId, value, buffId, 0, duration, TimeGetMs()});
}
void ChCliContext::ChCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, uint32_t duration) {
  BuffTargetExtendTimed(&buffs, agent, value, buffId, duration);
}
void ChCliContext::ChCliBuffTargetRemove(uint32_t agent, uint32_t buffId) { BuffTargetRemove(&buffs, agent, buffId); }

// ---- Queries -----------------------------------------------------------------------------

namespace {

template <typename T>
const T* BuffNext(const Array<T>& side, uint32_t* index) {
  if (*index >= side.Count()) return nullptr;
  return &side[(*index)++];
}

}  // namespace

const BuffSource* BuffSourceNext(uint32_t agent, uint32_t* index) {
  const ChCliContext* c = ChCliGetContext();
  const BuffState* state = c ? BuffFindState(&c->buffs, agent) : nullptr;
  return state ? BuffNext(state->sources, index) : nullptr;
}

const BuffTarget* BuffTargetNext(uint32_t agent, uint32_t* index) {
  const ChCliContext* c = ChCliGetContext();
  const BuffState* state = c ? BuffFindState(&c->buffs, agent) : nullptr;
  return state ? BuffNext(state->targets, index) : nullptr;
}
