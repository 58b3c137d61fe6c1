// The character client: skill bars, adrenaline and known skills. The server's
// messages change the bars and the known set and announce each change to the
// windows; the player's bar requests are applied at once and sent. Faults in
// what the server sends (a slot past the bar, skill 0, an impossible
// replacement) are logged and change nothing.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "AgentView/AvApi.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// One past the last slot. It also serves as the "none" value of activeSlot, so a slot index has to
// be compared with it before it is used on the slots array.
constexpr uint32_t kSkNoSlot = CH_CLI_BAR_SLOTS;
// Reserved value of rechargeEnd for a recharge that never ends by time; SkRechargeEnd keeps
// computed end times off it.
constexpr uint32_t kSkEndless = 0xFFFFFFFFu;
// An effect id in a skill's record that SkillPreloadEffects passes over without looking it up.
constexpr uint32_t kSkNoEffect = 2077;

// The place of the agent's bar in the table sorted by agent id, or the place where a new one has
// to be inserted to keep that order. The caller must compare agentId itself, because the index may
// name another agent's bar or the end of the table.
uint32_t SkBarIndex(const ChCliSkill* t, uint32_t agent) {
  return ChCliLowerBound(t->bars, agent, [](const SkillBarRec& b) { return b.agentId; });
}

// The agent's bar, or null. The pointer goes into the table's own storage, so inserting or
// deleting a bar makes it stale; fetch it again after either. The table is taken non-const because
// the lookup is handed barPlaces by pointer.
SkillBarRec* SkBar(ChCliSkill* t, uint32_t agent) {
  const uint32_t i = ChCliFindAgent(t->bars, &t->barPlaces, agent, [](const SkillBarRec& b) { return b.agentId; });
  return i < t->bars.Count() ? &t->bars.Data()[i] : nullptr;
}

// The index of the first slot holding exactly (skill, copy); kSkNoSlot when none.
uint32_t SkFindSlot(const SkillBarRec& bar, uint32_t skill, uint32_t copy) {
  // Both numbers must match, since a bar can hold several copies of one skill. An empty slot has
  // skill 0 and matches a search for skill 0, which is why the adrenaline messages refuse that id
  // before they search.
  for (uint32_t i = 0; i < CH_CLI_BAR_SLOTS; ++i)
    if (bar.slots[i].skillId == skill && bar.slots[i].copy == copy) return i;
  return kSkNoSlot;
}

// The slot of (agent, skill, copy); null without a bar or slot.
SkillSlot* SkSlotOf(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return nullptr;
  const uint32_t i = SkFindSlot(*bar, skill, copy);
  return i < CH_CLI_BAR_SLOTS ? &bar->slots[i] : nullptr;
}

// The constant record of a skill the server named; null for an id past the table.
const ConstSkillRec* SkRecord(uint32_t skill) { return skill < CONST_SKILL_COUNT ? ConstGetSkill(skill) : nullptr; }

// One sortable number for a (skill, copy) pair: skill 5, copy 1 gives 5 * 65536 + 1 = 327681. Keys
// are distinct only while both numbers stay below 65536.
uint32_t SkPendingKey(uint32_t skill, uint32_t copy) { return skill * 65536u + copy; }

// Where the key is, or would be inserted, in the bar's pending list, which is kept sorted by key.
// Callers compare the key at that index before they trust it.
uint32_t SkPendingIndex(const SkillBarRec& bar, uint32_t key) {
  return ChCliLowerBound(bar.pending, key, [](const PendingSkill& p) { return p.key; });
}

// 0 means ready and 0xFFFFFFFF endless: an end that lands on either moves on.
uint32_t SkRechargeEnd(uint32_t end) {
  while (end == 0 || end == kSkEndless) end += 1;
  // The loop covers the case where one step is not enough: 0xFFFFFFFF moves to 0 and then to 1. An
  // end of 0 moves straight to 1. The cost is at most two milliseconds.
  return end;
}

void SkSendBarChanged(uint32_t agent) {
  GameEvtCharAgentRec rec{agent};
  GameEvtSend<GameEvtCharSkillBarChanged>(&rec);
}
void SkSendShown(uint32_t agent) {
  GameEvtCharAgentRec rec{agent};
  GameEvtSend<GameEvtCharAdrenalineShown>(&rec);
}
void SkSendRecharge(uint32_t agent, uint32_t skill, uint32_t copy, float remaining, float total) {
  GameEvtCharSkillRechargeRec rec{agent, skill, copy, remaining, total};
  GameEvtSend<GameEvtCharSkillRecharge>(&rec);
}
void SkSendCopyLost(uint32_t skill, uint32_t copy) {
  GameEvtCharSkillCopyLostRec rec{skill, copy};
  GameEvtSend<GameEvtCharSkillCopyLost>(&rec);
}
void SkSendCopyGained(uint32_t skill, uint32_t copy) {
  GameEvtCharSkillCopyGainedRec rec{skill, copy, -1};
  GameEvtSend<GameEvtCharSkillCopyGained>(&rec);
}

// ---- The known-skill bits
bool SkBitTest(const Array<uint32_t>& bits, uint32_t n) {
  // A number past the last word counts as not set, so the array need not cover every skill id.
  return n / 32 < bits.Count() && (bits[n / 32] >> (n % 32) & 1);
}
// Sets bit n % 32 of word n / 32, growing the array when the word is not there yet: skill 70 is
// bit 6 of word 2.
void SkBitSet(Array<uint32_t>* bits, uint32_t n) {
  if (n / 32 >= bits->Count()) {
    const uint32_t old = bits->Count();
    bits->GrowToCount(n / 32 + 1);
    // The added words are zeroed here, so that no skill between the old end and n appears known.
    for (uint32_t i = old; i < bits->Count(); ++i) (*bits)[i] = 0;
  }
  (*bits)[n / 32] |= 1u << (n % 32);
}
// Drops clear words from the end. SkillKnownNext uses the word count as its stopping point, so a
// trimmed array lets it stop at the last word that holds a known skill.
void SkTrim(Array<uint32_t>* bits) {
  uint32_t n = bits->Count();
  while (n > 0 && (*bits)[n - 1] == 0) --n;
  bits->SetCount(n);
}
// A bit past the end is clear already, so nothing is done. Otherwise the array is trimmed again,
// as the cleared bit may have been the last one of the final word.
void SkBitClear(Array<uint32_t>* bits, uint32_t n) {
  if (n / 32 >= bits->Count()) return;
  (*bits)[n / 32] &= ~(1u << (n % 32));
  SkTrim(bits);
}

// Where the skill's copy count is, or would be inserted, in the list sorted by skill id.
uint32_t SkCopiesIndex(const OwnedSkillSet& set, uint32_t skill) {
  return ChCliLowerBound(set.copies, skill, [](const SkillCopies& c) { return c.skillId; });
}
// The skill's copy count entry, or null. Null does not mean the skill is unknown: a known skill
// without an entry has one copy, as SkillKnownCopies answers it. The pointer is stale after an
// insertion into or deletion from the list.
SkillCopies* SkCopies(OwnedSkillSet* set, uint32_t skill) {
  const uint32_t i = SkCopiesIndex(*set, skill);
  return i < set->copies.Count() && set->copies[i].skillId == skill ? &set->copies[i] : nullptr;
}
// Overwrites the count in place when the skill has an entry, otherwise inserts one at its sorted
// position. This keeps one entry per skill, which the binary search relies on.
void SkCopiesPut(OwnedSkillSet* set, uint32_t skill, uint32_t count) {
  if (SkillCopies* c = SkCopies(set, skill)) {
    c->count = count;
    return;
  }
  set->copies.Insert(SkCopiesIndex(*set, skill), {skill, count});
}
void SkCopiesDrop(OwnedSkillSet* set, uint32_t skill) {
  const uint32_t i = SkCopiesIndex(*set, skill);
  if (i < set->copies.Count() && set->copies[i].skillId == skill) set->copies.DeleteAt(i);
}

// Shows the first queued agent's adrenaline: the agent view runs this once
// per gain, in order with the agent's animations. A reset or a removal of the
// agent in between leaves nothing to show.
void AdrenalineRefresh() {
  // The deferred action carries no arguments, so it finds the tables through the context and the
  // agent through the queue.
  ChCliContext* c = ChCliGetContext();
  if (!c || c->skills.refreshQueue.IsEmpty()) return;
  const uint32_t agent = c->skills.refreshQueue[0];
  // The entry is taken off before the bar is looked up. Were it left when the agent has no bar,
  // the next action would meet it again and every later gain would be shown one action late.
  c->skills.refreshQueue.DeleteAt(0);
  SkillBarRec* bar = SkBar(&c->skills, agent);
  if (!bar) return;
  // Copies the present value, not the one at the time of the gain. Two gains of 25 from 0 that are
  // queued before the first refresh both show at that refresh as 50, and the second refresh shows
  // 50 again.
  for (SkillSlot& s : bar->slots) s.adrenalineShown = s.adrenaline;
  SkSendShown(agent);
}

// Bar edits by the player are allowed in instance type 0, or in other types when the character
// flag that admits agent 0 is set. The set and load requests do nothing when this is false.
bool SkMayChangeBar() { return MsCliGetInstanceType() == 0 || (ChCliGetCharFlags() & CH_CLI_CHAR_FLAG_AGENT0); }

// The skill tables of the current character client, or null when there is none. The entries for
// the windows start here, while the server's messages use the context they are called on.
ChCliSkill* SkTables() {
  ChCliContext* c = ChCliGetContext();
  return c ? &c->skills : nullptr;
}

// The windows name agent 0 only while the server allows it (character flags bit 1).
void SkCheckAgent(uint32_t agent) {
  EDASSERTMSG(agent != 0 || (ChCliGetCharFlags() & CH_CLI_CHAR_FLAG_AGENT0),
              "ChCliApi.cpp: skill bar query for agent 0");
}
// The windows' slot numbers are held to the bar by assertion, because a wrong one is a fault in
// the program; slots the server names are logged and dropped instead.
void SkCheckSlot(uint32_t slot) { EDASSERTMSG(slot < CH_CLI_BAR_SLOTS, "ChCliSkill.cpp: skill bar slot above 7"); }

}  // namespace

// ---- Bars ----------------------------------------------------------------------------------

void SkillBarLoad(ChCliSkill* t, uint32_t agent, uint32_t count, const uint32_t* skills, const uint32_t* copies,
                  uint32_t create) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) {
    // Without the create flag a load only changes a bar that exists; an agent without one is
    // ignored and no event is sent.
    if (!create) return;
    if (agent >= AG_AGENT_ID_LIMIT) {
      LogMsg(2, "SkillBarLoad (agent %u): agent id out of range", agent);
      return;
    }
    SkillBarRec fresh;
    fresh.agentId = agent;
    // The new bar goes in at its sorted position, and its address is taken only after the
    // insertion, since that may move the table's storage.
    const uint32_t i = SkBarIndex(t, agent);
    t->bars.Insert(i, fresh);
    bar = &t->bars[i];
  }
  // A reload keeps the state of each (skill, copy) that stays, wherever it lands.
  SkillSlot old[CH_CLI_BAR_SLOTS];
  // The slots are copied out first because the loop below overwrites them while it still needs
  // their former state.
  for (uint32_t i = 0; i < CH_CLI_BAR_SLOTS; ++i) old[i] = bar->slots[i];
  // The active slot and the disabled bits belong to positions of the former layout, so they start
  // afresh. No separate event tells of this; the bar-changed event at the end covers it. The
  // pending uses are keyed by skill and copy and stay.
  bar->activeSlot = kSkNoSlot;
  bar->disabledBits = 0;
  for (SkillSlot& s : bar->slots) s = SkillSlot{};
  // Entries past the bar's length are ignored, and slots past a shorter list stay empty.
  const uint32_t n = count < CH_CLI_BAR_SLOTS ? count : CH_CLI_BAR_SLOTS;
  for (uint32_t i = 0; i < n; ++i) {
    SkillSlot& s = bar->slots[i];
    s.skillId = skills[i];
    s.copy = copies[i];
    // With create set, the slots start without adrenaline or recharge even if the agent already
    // had a bar. Otherwise the first old slot with the same skill and copy hands over its whole
    // state: a recharging skill moved from slot 1 to slot 4 goes on recharging there.
    if (!create)
      for (const SkillSlot& o : old)
        if (o.skillId == s.skillId && o.copy == s.copy) {
          s = o;
          break;
        }
    if (MsCliGetInstanceType() == 1) SkillPreloadEffects(s.skillId);
  }
  SkSendBarChanged(agent);
}

void SkillBarSetSlot(ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  if (slot >= CH_CLI_BAR_SLOTS) {
    LogMsg(2, "SkillBarSetSlot (agent %u, slot %u): slot out of range", agent, slot);
    return;
  }
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  // The new skill starts with no adrenaline and no recharge, even when it is the one the slot
  // already held. The slot's disabled bit is left alone, unlike in SkillBarRequestSetSlot.
  bar->slots[slot] = SkillSlot{0, 0, 0, skill, copy};
  if (MsCliGetInstanceType() == 1) SkillPreloadEffects(skill);
  SkSendBarChanged(agent);
}

// Removes the bar without an event. Adrenaline refreshes still queued for the agent are taken off
// by AdrenalineRefresh, which then finds no bar and shows nothing.
void SkillBarRemoveAgent(ChCliSkill* t, uint32_t agent) {
  const uint32_t i = SkBarIndex(t, agent);
  if (i < t->bars.Count() && t->bars[i].agentId == agent) t->bars.DeleteAt(i);
}

// ---- Disabled bits and the active slot -----------------------------------------------------

void SkillSlotSetDisabled(ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t value) {
  if (slot >= CH_CLI_BAR_SLOTS) {
    LogMsg(2, "SkillSlotSetDisabled (agent %u, slot %u): slot out of range", agent, slot);
    return;
  }
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  if (value)
    bar->disabledBits |= 1u << slot;
  else
    bar->disabledBits &= ~(1u << slot);
  // Sent on each call, even when the bit already had this value; SkillSlotSetDisabledMask
  // announces only differences.
  GameEvtCharSkillDisabledRec rec{agent, slot, value};
  GameEvtSend<GameEvtCharSkillDisabled>(&rec);
}

void SkillSlotSetDisabledMask(ChCliSkill* t, uint32_t agent, uint32_t mask) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  // The old bits are kept so that the loop can announce just the slots that changed. From 0101 to
  // 0110 the difference is 0011: slot 0 is announced as enabled and slot 1 as disabled. The new
  // mask is stored first, so a window that asks during the events gets the final state.
  const uint32_t old = bar->disabledBits;
  bar->disabledBits = mask;
  for (uint32_t i = 0; i < CH_CLI_BAR_SLOTS; ++i)
    if ((old ^ mask) >> i & 1) {
      GameEvtCharSkillDisabledRec rec{agent, i, mask >> i & 1};
      GameEvtSend<GameEvtCharSkillDisabled>(&rec);
    }
}

void SkillActivate(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  const uint32_t i = SkFindSlot(*bar, skill, copy);
  // A skill not on the bar, or one already active, changes nothing, so a repeated message sends no
  // second event.
  if (i == kSkNoSlot || i == bar->activeSlot) return;
  const uint32_t old = bar->activeSlot;
  // The new slot is stored before either event goes out. The end of the former skill is announced
  // before the start of the new one, so a listener that follows the pairs never has two active at
  // once.
  bar->activeSlot = i;
  if (old != kSkNoSlot) {
    GameEvtCharSkillUseRec ended{agent, bar->slots[old].skillId, bar->slots[old].copy, 0};
    GameEvtSend<GameEvtCharSkillActive>(&ended);
  }
  GameEvtCharSkillUseRec began{agent, skill, copy, 1};
  GameEvtSend<GameEvtCharSkillActive>(&began);
}

void SkillDeactivate(ChCliSkill* t, uint32_t agent) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar || bar->activeSlot == kSkNoSlot) return;
  const SkillSlot& s = bar->slots[bar->activeSlot];
  // Cleared before the event so that a query made by a listener already finds no active slot. The
  // slot itself is not changed, so its skill and copy can still be read for the record.
  bar->activeSlot = kSkNoSlot;
  GameEvtCharSkillUseRec rec{agent, s.skillId, s.copy, 0};
  GameEvtSend<GameEvtCharSkillActive>(&rec);
}

// ---- Adrenaline ----------------------------------------------------------------------------

void AdrenalineGain(ChCliSkill* t, uint32_t agent, uint32_t amount) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  bool changed = false;
  for (SkillSlot& s : bar->slots) {
    // A slot that is recharging gains nothing. The test is on the stored end, not on the clock, so
    // gains resume only once the end has been set back to 0, for example by RechargeClear.
    if (s.rechargeEnd != 0 || s.skillId == 0) continue;
    const ConstSkillRec* rec = SkRecord(s.skillId);
    // A skill without a record, or one whose record has no adrenaline cost, has a maximum of 0 and
    // is skipped.
    const uint32_t max = rec ? rec->adrenaline : 0;
    if (max == 0) continue;
    // The sum is made in 64 bits so that a large amount cannot wrap past the cap. With 90 stored,
    // a gain of 25 and a maximum of 100, the slot ends at 100.
    const uint64_t grown = uint64_t(s.adrenaline) + amount;
    const uint32_t value = grown < max ? uint32_t(grown) : max;
    if (value != s.adrenaline) changed = true;
    s.adrenaline = value;
  }
  // When no slot moved, for instance with all of them full, neither an event nor a refresh is due.
  if (!changed) return;
  GameEvtCharAdrenalineGrewRec rec{agent, 25.0f};
  GameEvtSend<GameEvtCharAdrenalineGrew>(&rec);
  // Only the true value has changed so far; the shown one follows in AdrenalineRefresh. One queue
  // entry goes with one deferred action, and the entry is added first so that the action finds it
  // whenever it runs.
  t->refreshQueue.Add(agent);
  AvDeferAction(AdrenalineRefresh);
}

// Clears the true and the shown value together and announces it at once, past the queue. A refresh
// still queued for this agent copies the value it then finds, so it does not bring the old one
// back.
void AdrenalineReset(ChCliSkill* t, uint32_t agent) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  for (SkillSlot& s : bar->slots) s.adrenaline = s.adrenalineShown = 0;
  SkSendShown(agent);
}

void AdrenalineSet(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
  if (skill == 0) {
    LogMsg(2, "AdrenalineSet (agent %u, skill 0, copy %u): no skill", agent, copy);
    return;
  }
  SkillSlot* s = SkSlotOf(t, agent, skill, copy);
  if (!s) return;
  // Both values take the server's number as it is, without the cap AdrenalineGain applies, and
  // without waiting for a deferred refresh.
  s->adrenaline = s->adrenalineShown = value;
  SkSendShown(agent);
}

void AdrenalineSpend(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  if (skill == 0) {
    LogMsg(2, "AdrenalineSpend (agent %u, skill 0, copy %u): no skill", agent, copy);
    return;
  }
  SkillBarRec* bar = SkBar(t, agent);
  // If the skill used is not on the bar, the other slots must not pay for it either, so the search
  // comes before any change.
  if (!bar || SkFindSlot(*bar, skill, copy) == kSkNoSlot) return;
  for (SkillSlot& s : bar->slots) {
    if (s.skillId == 0) continue;
    if (s.skillId == skill && s.copy == copy) {
      s.adrenaline = s.adrenalineShown = 0;
      continue;
    }
    // Each other skill loses 25 and stops at 0: 30 becomes 5, 26 becomes 1, 25 or less becomes 0.
    // The two values are lowered separately, so a gain not yet shown stays outstanding: 75 true
    // and 50 shown become 50 and 25.
    for (uint32_t* v : {&s.adrenaline, &s.adrenalineShown}) *v = *v < 26 ? 0 : *v - 25;
  }
  SkSendShown(agent);
}

// ---- Recharge ------------------------------------------------------------------------------

void RechargeStart(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
  SkillSlot* s = SkSlotOf(t, agent, skill, copy);
  if (!s) return;
  // Remembered before the clearing below, so that the event is sent only if the display had
  // something to lose.
  const bool shown = s->adrenalineShown != 0;
  s->adrenaline = s->adrenalineShown = 0;
  // The shown-adrenaline event names the player's own agent even for another
  // agent's bar (a hero's): that bar's display catches up at its next event.
  if (shown) SkSendShown(ChCliGetPlayerAgentId());
  // The end is stored as a clock time: 8 seconds started at tick 1000 end at 9000. Zero seconds
  // stores 0, which means ready, and must not pass through SkRechargeEnd, which would turn a 0
  // into 1.
  s->rechargeEnd = seconds ? SkRechargeEnd(TimeGetMs() + seconds * 1000u) : 0;
  SkSendRecharge(agent, skill, copy, float(seconds), float(seconds));
}

void RechargeForever(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  SkillSlot* s = SkSlotOf(t, agent, skill, copy);
  if (!s) return;
  const bool shown = s->adrenalineShown != 0;
  s->adrenaline = s->adrenalineShown = 0;
  if (shown) SkSendShown(agent);
  // Time never takes this value away; it lasts until another recharge message or a change of the
  // slot replaces it. The event reports infinity for both remaining and total time.
  s->rechargeEnd = kSkEndless;
  const float endless = std::numeric_limits<float>::infinity();
  SkSendRecharge(agent, skill, copy, endless, endless);
}

// Sets a recharge already under way, with a total that may differ from what is left. Unlike
// RechargeStart it leaves the adrenaline alone.
void RechargeStartExact(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t totalSeconds,
                        float remainingSeconds) {
  SkillSlot* s = SkSlotOf(t, agent, skill, copy);
  if (!s) return;
  if (remainingSeconds != 0.0f) {
    // A negative or unreadable time from the server counts as none left; a
    // longer one than a tick difference can hold is cut to the longest.
    const double ms = double(remainingSeconds) * 1000.0;
    // The test is written as !(ms > 0) because a NaN fails every comparison and so lands on 0 here
    // too. 2.5 seconds give 2500. The upper limit keeps the later signed subtraction of the clock
    // from reading a long recharge as one already past.
    const uint32_t delta = !(ms > 0) ? 0u : ms >= 2147483647.0 ? 2147483647u : uint32_t(std::lround(ms));
    s->rechargeEnd = SkRechargeEnd(TimeGetMs() + delta);
  } else {
    s->rechargeEnd = 0;
  }
  SkSendRecharge(agent, skill, copy, remainingSeconds, float(totalSeconds));
}

// Marks the slot ready. No event is sent, so a display learns of it by asking for the remaining
// time.
void RechargeClear(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  if (SkillSlot* s = SkSlotOf(t, agent, skill, copy)) s->rechargeEnd = 0;
}

// ---- Pending uses --------------------------------------------------------------------------

void PendingSkillAdd(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  const uint32_t key = SkPendingKey(skill, copy);
  const uint32_t i = SkPendingIndex(*bar, key);
  // A further use of the same skill and copy only raises its count. This comes before the limit
  // check, so a full list still counts repeats of what it holds, and no event is sent as the skill
  // was pending already.
  if (i < bar->pending.Count() && bar->pending[i].key == key) {
    bar->pending[i].count += 1;
    return;
  }
  if (bar->pending.Count() >= CH_CLI_PENDING_MAX) {
    LogMsg(2, "PendingSkillAdd (agent %u, skill %u, copy %u): too many pending skills", agent, skill, copy);
    return;
  }
  // Inserted at the index the search gave, which keeps the list sorted for the next search. The
  // event marks the change from none to one use.
  bar->pending.Insert(i, {key, 1});
  GameEvtCharSkillUseRec rec{agent, skill, copy, 1};
  GameEvtSend<GameEvtCharSkillPending>(&rec);
}

void PendingSkillRemove(ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  const uint32_t key = SkPendingKey(skill, copy);
  const uint32_t i = SkPendingIndex(*bar, key);
  if (i == bar->pending.Count() || bar->pending[i].key != key) {
    LogMsg(2, "Pending skill %u copy %d not found", skill, int32_t(copy));
    return;
  }
  // An entry exists only while it has at least one use. A count of 0 would wrap to the largest
  // number at the decrement below and the entry would never go away.
  EDASSERTMSG(bar->pending[i].count != 0, "ChCliSkill.cpp: pending skill without a use");
  // The entry and the event wait for the last use: after two adds, the first remove only lowers
  // the count to 1.
  if (--bar->pending[i].count != 0) return;
  bar->pending.DeleteAt(i);
  GameEvtCharSkillUseRec rec{agent, skill, copy, 0};
  GameEvtSend<GameEvtCharSkillPending>(&rec);
}

// ---- Known skills --------------------------------------------------------------------------

void SkillKnownAssign(ChCliSkill* t, uint32_t wordCount, const uint32_t* words) {
  t->known.bits.SetCount(0);
  t->known.bits.Append(words, wordCount);
  SkTrim(&t->known.bits);
  GameEvtSend<GameEvtCharSkillsKnownReplaced>();
}

// Despite adding to the set, this stores count as the new total; it is not added to a former
// count. The event names the highest copy number, counted from 0, so a count of 3 announces copy
// 2.
void SkillKnownAddCopies(ChCliSkill* t, uint32_t skill, uint32_t count) {
  if (count == 0 || count > CH_CLI_COPIES_MAX) {
    LogMsg(2, "SkillKnownAddCopies (skill %u, count %u): count out of range", skill, count);
    return;
  }
  SkBitSet(&t->known.bits, skill);
  SkCopiesPut(&t->known, skill, count);
  SkSendCopyGained(skill, count - 1);
}

// Sets the total without any event. A count of 0 makes the skill unknown; a count of 1 needs no
// entry, since the bit alone means one copy; only larger counts are written to the list.
void SkillKnownSetCopies(ChCliSkill* t, uint32_t skill, uint32_t count) {
  if (count > CH_CLI_COPIES_MAX) {
    LogMsg(2, "SkillKnownSetCopies (skill %u, count %u): count out of range", skill, count);
    return;
  }
  if (count == 0) {
    SkBitClear(&t->known.bits, skill);
    SkCopiesDrop(&t->known, skill);
  } else if (count == 1) {
    SkBitSet(&t->known.bits, skill);
    SkCopiesDrop(&t->known, skill);
  } else {
    SkBitSet(&t->known.bits, skill);
    SkCopiesPut(&t->known, skill, count);
  }
}

// Announces each copy as lost, from the highest number down: with a count of 3 the events name
// copies 2, 1 and 0. A skill without a count entry is treated as having one copy. The bar is not
// changed here.
void SkillKnownRemove(ChCliSkill* t, uint32_t skill) {
  SkBitClear(&t->known.bits, skill);
  uint32_t n = 1;
  if (const SkillCopies* c = SkCopies(&t->known, skill)) {
    n = c->count;
    SkCopiesDrop(&t->known, skill);
  }
  for (uint32_t i = n; i-- > 0;) SkSendCopyLost(skill, i);
}

bool SkillKnownReplace(ChCliSkill* t, uint32_t newSkill, uint32_t oldSkill, uint32_t copy) {
  // Exchanges one copy of the old skill for the new one, in the known set and on the player's own
  // bar. All checks come before the first change, so a refused message leaves everything as it
  // was, and the log names the first check that failed.
  SkillCopies* oldCopies = SkCopies(&t->known, oldSkill);
  const uint32_t n = oldCopies ? oldCopies->count : 1;
  const char* problem = nullptr;
  if (newSkill == oldSkill)
    problem = "the same skill";
  else if (int32_t(copy) < 0)
    problem = "negative copy";
  else if (SkCopies(&t->known, newSkill))
    problem = "new skill has copies";
  else if (n <= copy)
    problem = "old skill has no such copy";
  if (problem) {
    LogMsg(2, "SkillKnownReplace (new %u, old %u, copy %d): %s", newSkill, oldSkill, int32_t(copy), problem);
    return false;
  }
  // The new skill gets its bit and no count entry, which reads as one copy, number 0.
  SkBitSet(&t->known.bits, newSkill);
  SkSendCopyGained(newSkill, 0);
  // With several copies only the count drops and the old skill stays known. With one, both its
  // entry and its bit go.
  if (oldCopies && oldCopies->count >= 2) {
    oldCopies->count -= 1;
  } else {
    SkCopiesDrop(&t->known, oldSkill);
    SkBitClear(&t->known.bits, oldSkill);
  }
  SkSendCopyLost(oldSkill, copy);
  const uint32_t own = ChCliGetPlayerAgentId();
  if (SkillBarRec* bar = SkBar(t, own))
    for (SkillSlot& s : bar->slots) {
      // Copy numbers stay without gaps. If copy 1 of copies 0, 1 and 2 is replaced, the slot with
      // copy 1 becomes the new skill with its progress reset, the slot with copy 2 now holds copy
      // 1 and keeps its state, and copy 0 stays.
      if (s.skillId != oldSkill) continue;
      if (s.copy == copy)
        s = SkillSlot{0, 0, 0, newSkill, 0};
      else if (s.copy > copy)
        s.copy -= 1;
    }
  SkillPreloadEffects(newSkill);
  SkSendBarChanged(own);
  return true;
}

// ---- Queries -------------------------------------------------------------------------------

const SkillBarRec* SkillBarFind(const ChCliSkill* t, uint32_t agent) {
  // The cast is needed because the lookup takes the table non-const; the result is handed out as
  // const again.
  return SkBar(const_cast<ChCliSkill*>(t), agent);
}

const SkillSlot* SkillBarFindSlot(const ChCliSkill* t, uint32_t agent, uint32_t skill, uint32_t copy,
                                  uint32_t* index) {
  const SkillBarRec* bar = SkillBarFind(t, agent);
  const uint32_t i = bar ? SkFindSlot(*bar, skill, copy) : kSkNoSlot;
  if (i == kSkNoSlot) return nullptr;
  // Written only when the slot was found; on null the caller's index keeps its former value.
  if (index) *index = i;
  return &bar->slots[i];
}

uint32_t SkillSlotGetSkill(const ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t* copy) {
  SkCheckSlot(slot);
  const SkillBarRec* bar = SkillBarFind(t, agent);
  *copy = bar ? bar->slots[slot].copy : 0;
  return bar ? bar->slots[slot].skillId : 0;
}

uint32_t SkillSlotGetAdrenaline(const ChCliSkill* t, uint32_t agent, uint32_t slot) {
  SkCheckSlot(slot);
  const SkillBarRec* bar = SkillBarFind(t, agent);
  // Gives the shown value, which lags behind the true one until AdrenalineRefresh has run for the
  // gain.
  return bar ? bar->slots[slot].adrenalineShown : 0;
}

uint32_t SkillSlotIsDisabled(const ChCliSkill* t, uint32_t agent, uint32_t slot) {
  // The slot is tested here without an assertion: one past the bar answers 0, and the shift below
  // never gets a count too large for the word.
  const SkillBarRec* bar = slot < CH_CLI_BAR_SLOTS ? SkillBarFind(t, agent) : nullptr;
  return bar ? bar->disabledBits >> slot & 1 : 0;
}

uint32_t SkillSlotIsPending(const ChCliSkill* t, uint32_t agent, uint32_t slot) {
  const SkillBarRec* bar = slot < CH_CLI_BAR_SLOTS ? SkillBarFind(t, agent) : nullptr;
  if (!bar) return 0;
  // Pending uses are kept by skill and copy, not by slot, so the answer follows a skill that is
  // moved on the bar.
  const uint32_t key = SkPendingKey(bar->slots[slot].skillId, bar->slots[slot].copy);
  const uint32_t i = SkPendingIndex(*bar, key);
  return i < bar->pending.Count() && bar->pending[i].key == key ? 1 : 0;
}

uint32_t SkillSlotIsActive(const ChCliSkill* t, uint32_t agent, uint32_t slot) {
  const SkillBarRec* bar = SkillBarFind(t, agent);
  return bar && bar->activeSlot == slot ? 1 : 0;
}

uint32_t SkillSlotGetRechargeRemaining(const ChCliSkill* t, uint32_t agent, uint32_t slot) {
  SkCheckSlot(slot);
  const SkillBarRec* bar = SkillBarFind(t, agent);
  const uint32_t end = bar ? bar->slots[slot].rechargeEnd : 0;
  if (end == 0) return 0;
  if (end == kSkEndless) return 2147483647u;
  // The unsigned difference read as signed stays right when the millisecond clock wraps: an end of
  // 5 at tick 0xFFFFFFF0 leaves 21.
  const int32_t left = int32_t(end - TimeGetMs());
  // A time that has run out still answers 1, not 0. Only a stored end of 0 means ready, so the
  // slot counts as recharging until the end is cleared.
  return left >= 1 ? uint32_t(left) : 1;
}

// A use of the slot whose skill is being used would only start it again.
uint32_t SkillSlotTestUse(const ChCliSkill* t, uint32_t agent, uint32_t slot) {
  return SkillSlotIsActive(t, agent, slot);
}

uint32_t SkillKnownCopies(const ChCliSkill* t, uint32_t skill) {
  // The bit decides whether the skill is known at all; the list only adds the number of copies,
  // and a known skill missing from it has one.
  if (!SkBitTest(t->known.bits, skill)) return 0;
  const SkillCopies* c = SkCopies(const_cast<OwnedSkillSet*>(&t->known), skill);
  return c ? c->count : 1;
}

// Steps through the known skills in rising order. The caller starts with a position of 0 and
// passes it back unchanged: with skills 3 and 5 known, the calls give 3 (position 4), 5 (position
// 6), then 0.
int SkillKnownNext(const ChCliSkill* t, uint32_t* position, uint32_t* skill, uint32_t* count) {
  *skill = *count = 0;
  const Array<uint32_t>& bits = t->known.bits;
  // Skill 0 is no skill: a bit the server set for it is passed over.
  for (uint32_t n = *position > 0 ? *position : 1; n / 32 < bits.Count(); ++n) {
    const uint32_t rest = bits[n / 32] >> (n % 32);
    if (rest == 0) {
      // Jumps to the last bit of the word, and the loop's increment then enters the next one: from
      // 6 to 31, then 32.
      n |= 31;  // the rest of this word is clear
      continue;
    }
    if (!(rest & 1)) continue;
    *skill = n;
    *count = SkillKnownCopies(t, n);
    *position = n + 1;
    return 1;
  }
  return 0;
}

// Asks the engine to preload the model files of a skill's effects. Ids past the skill or effect
// tables and effects without a model file are passed over, so it can be called with any number the
// server sends, including 0.
void SkillPreloadEffects(uint32_t skill) {
  const ConstSkillRec* rec = SkRecord(skill);
  if (!rec) return;
  for (uint32_t effect : rec->effects) {
    if (effect == kSkNoEffect || effect >= CONST_EFFECT_COUNT) continue;
    const uint32_t file = ConstGetEffect(effect)->modelFile;
    if (file == 0) continue;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    WorldSvcGet().ModelPreloadFile(name);
  }
}

// Gives back the storage of the lists and sends no events. A deferred AdrenalineRefresh that runs
// on the emptied queue returns without doing anything.
void ChCliSkillClear(ChCliSkill* t) {
  t->bars.FreeStorage();
  t->refreshQueue.FreeStorage();
  t->known.bits.FreeStorage();
  t->known.copies.FreeStorage();
  t->bits212.FreeStorage();
}

// ---- The player's requests -------------------------------------------------------------------

void SkillBarRequestSetSlot(ChCliSkill* t, uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  SkCheckSlot(slot);
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar || !SkMayChangeBar()) return;
  // The request is sent and the same change is made here without waiting for an answer. The slot
  // starts with no adrenaline, recharge or disabled bit.
  CharSendSkillBarSlot(agent, slot, skill, copy);
  bar->slots[slot] = SkillSlot{0, 0, 0, skill, copy};
  bar->disabledBits &= ~(1u << slot);
  SkSendBarChanged(agent);
}

void SkillBarRequestLoad(ChCliSkill* t, uint32_t agent, uint32_t count, const uint32_t* skills) {
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar || !SkMayChangeBar()) return;
  // The list is cut to what the message can carry, and the same shortened count governs the local
  // bar, so both sides work from the same skills.
  const uint32_t n = count < CHAR_MSG_SKILLS_MAX ? count : CHAR_MSG_SKILLS_MAX;
  CharSendSkillBarLoad(agent, n, skills);
  for (uint32_t i = 0; i < CH_CLI_BAR_SLOTS; ++i) {
    SkillSlot& s = bar->slots[i];
    s = SkillSlot{};
    if (i >= n) continue;
    s.skillId = skills[i];
    // The message carries no copy numbers, so they are derived: a skill's copy is the number of
    // equal skills before it in the list. Skills 10, 20, 10 get copies 0, 0 and 1.
    for (uint32_t j = 0; j < i; ++j)
      if (skills[j] == skills[i]) s.copy += 1;
  }
  bar->disabledBits = 0;
  SkSendBarChanged(agent);
}

void SkillBarRequestSwap(ChCliSkill* t, uint32_t agent, uint32_t slotA, uint32_t slotB) {
  SkCheckSlot(slotA);
  SkCheckSlot(slotB);
  SkillBarRec* bar = SkBar(t, agent);
  if (!bar) return;
  const SkillSlot& a = bar->slots[slotA];
  const SkillSlot& b = bar->slots[slotB];
  // Two filled slots are a swap; if just one is filled, its skill is sent as a move to the other
  // slot; two empty slots need neither a message nor a change. The message has to go out before
  // the exchange below, because a and b refer to the live slots.
  if (a.skillId != 0 && b.skillId != 0)
    CharSendSkillBarSwap(agent, a.skillId, a.copy, b.skillId, b.copy);
  else if (a.skillId != 0)
    CharSendSkillBarMove(agent, a.skillId, a.copy, slotB);
  else if (b.skillId != 0)
    CharSendSkillBarMove(agent, b.skillId, b.copy, slotA);
  else
    return;
  // The whole slot moves, so adrenaline and recharge travel with the skill.
  const SkillSlot held = bar->slots[slotA];
  bar->slots[slotA] = bar->slots[slotB];
  bar->slots[slotB] = held;
  // The disabled bits are kept apart from the slots and must be exchanged as well. With slot 2
  // disabled and slot 5 not, both bits are cleared and then bit 5 is set.
  const uint32_t bitA = bar->disabledBits >> slotA & 1, bitB = bar->disabledBits >> slotB & 1;
  bar->disabledBits &= ~((1u << slotA) | (1u << slotB));
  bar->disabledBits |= bitA << slotB | bitB << slotA;
  SkSendBarChanged(agent);
}

uint32_t SkillUseForAgent(uint32_t agent, uint32_t slot, uint32_t target) {
  SkCheckSlot(slot);
  const uint32_t type = MsCliGetInstanceType();
  // Skills can be used only in instance type 1. Any other type is returned as the answer and
  // nothing is sent.
  if (type != 1) return type;
  ChCliSkill* t = SkTables();
  const SkillBarRec* bar = t ? SkBar(t, agent) : nullptr;
  // The slot is turned into the skill and copy it holds, since that is what the message names. An
  // agent without a bar sends nothing, and the answer is still 0.
  if (bar) CharSendSkillUse(agent, bar->slots[slot].skillId, bar->slots[slot].copy, target);
  return 0;
}

// Follows the same steps and answers as SkillUseForAgent, without a target.
uint32_t SkillStopForAgent(uint32_t agent, uint32_t slot) {
  SkCheckSlot(slot);
  const uint32_t type = MsCliGetInstanceType();
  if (type != 1) return type;
  ChCliSkill* t = SkTables();
  const SkillBarRec* bar = t ? SkBar(t, agent) : nullptr;
  if (bar) CharSendSkillStop(agent, bar->slots[slot].skillId, bar->slots[slot].copy);
  return 0;
}

// ---- The character API: the windows' entries on the calling thread's tables -------------------
// Without a character client the queries answer as for an agent without a bar.

namespace {
// Empty tables for the queries to read when there is no character client, so that each reaches its
// ordinary no-bar or not-known answer without a null check of its own.
const ChCliSkill kSkNoTables;
const ChCliSkill* SkRead() {
  const ChCliSkill* t = SkTables();
  return t ? t : &kSkNoTables;
}
// A slot query of the windows: agent 0 only while the server allows it.
template <uint32_t (*Query)(const ChCliSkill*, uint32_t, uint32_t)>
uint32_t SkSlotQuery(uint32_t agent, uint32_t slot) {
  SkCheckAgent(agent);
  // The query is a template argument, so each entry below names its function and shares the agent
  // check and the choice of tables.
  return Query(SkRead(), agent, slot);
}
}  // namespace

uint32_t ChCliSkillQuery(uint32_t agent, uint32_t slot, uint32_t* copy) {
  SkCheckAgent(agent);
  return SkillSlotGetSkill(SkRead(), agent, slot, copy);
}
uint32_t ChCliSkillSlotAdrenaline(uint32_t agent, uint32_t slot) {
  return SkSlotQuery<SkillSlotGetAdrenaline>(agent, slot);
}
uint32_t ChCliSkillSlotDisabled(uint32_t agent, uint32_t slot) { return SkSlotQuery<SkillSlotIsDisabled>(agent, slot); }
uint32_t ChCliSkillSlotPending(uint32_t agent, uint32_t slot) { return SkSlotQuery<SkillSlotIsPending>(agent, slot); }
// Answers 1 while the slot is the bar's active one and 0 otherwise. ChCliSkillTest gives the same
// answer but does not check for agent 0.
uint32_t ChCliSkillUsable(uint32_t agent, uint32_t slot) { return SkSlotQuery<SkillSlotIsActive>(agent, slot); }
uint32_t ChCliSkillSlotRecharge(uint32_t agent, uint32_t slot) {
  return SkSlotQuery<SkillSlotGetRechargeRemaining>(agent, slot);
}
// The slot returned lies in the live table, so it should be read at once and not kept across
// changes to the bars.
const SkillSlot* ChCliSkillQuery3(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t* index) {
  return SkillBarFindSlot(SkRead(), agent, skill, copy, index);
}
uint32_t ChCliSkillQuery2(uint32_t skill) { return SkillKnownCopies(SkRead(), skill); }
uint32_t ChCliSkillTest(uint32_t agent, uint32_t slot) { return SkillSlotTestUse(SkRead(), agent, slot); }
int ChCliNextKnownSkill(uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
  return SkillKnownNext(SkRead(), cursor, skill, copies);
}
void ChCliSkillBarSetSlot(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  // Without a character client the request is dropped, as there is neither a bar to change nor a
  // state to ask about.
  if (ChCliSkill* t = SkTables()) SkillBarRequestSetSlot(t, agent, slot, skill, copy);
}
void ChCliSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t* skills) {
  if (ChCliSkill* t = SkTables()) SkillBarRequestLoad(t, agent, count, skills);
}
uint32_t ChCliLoadSkillBar(const ChCliCharRecord* record, uint32_t count, const uint32_t* skills) {
  // Tested here as well as in SkillBarRequestLoad so that the caller learns of a refusal: 1 when
  // bars may not be changed, 0 otherwise, even if the record's agent turns out to have no bar.
  if (!SkMayChangeBar()) return 1;
  ChCliSkillBarLoad(ChCliGetAgentOfCharRecord(record), count, skills);
  return 0;
}
void ChCliSkillBarSwap(uint32_t agent, uint32_t slotA, uint32_t slotB) {
  if (ChCliSkill* t = SkTables()) SkillBarRequestSwap(t, agent, slotA, slotB);
}

// ---- The messages --------------------------------------------------------------------------

void ChCliContext::ChCliSkillMsg100(uint32_t agent, uint32_t slot, uint32_t value) {
  SkillSlotSetDisabled(&skills, agent, slot, value);
}
void ChCliContext::ChCliSkillMsg101(uint32_t agent, uint32_t mask) { SkillSlotSetDisabledMask(&skills, agent, mask); }
void ChCliContext::ChCliSkillMsg104(uint32_t agent, uint32_t skill, uint32_t copy) {
  SkillActivate(&skills, agent, skill, copy);
}
void ChCliContext::ChCliSkillMsg105(uint32_t agent) { SkillDeactivate(&skills, agent); }
void ChCliContext::ChCliSkillMsg208(uint32_t agent, uint32_t amount) { AdrenalineGain(&skills, agent, amount); }
void ChCliContext::ChCliSkillMsg209(uint32_t agent) { AdrenalineReset(&skills, agent); }
void ChCliContext::ChCliSkillMsg210(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
  AdrenalineSet(&skills, agent, skill, copy, value);
}
void ChCliContext::ChCliSkillMsg211(uint32_t agent, uint32_t skill, uint32_t copy) {
  AdrenalineSpend(&skills, agent, skill, copy);
}
// The handler passes the list's size in bytes.
void ChCliContext::ChCliSkillMsg212(uint32_t bytes, const uint32_t* words) {
  // Replaces the former words; the size in bytes is divided by 4 because Append counts words.
  skills.bits212.SetCount(0);
  skills.bits212.Append(words, bytes / 4);
}
void ChCliContext::ChCliSkillMsg218(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  SkillBarSetSlot(&skills, agent, slot, skill, copy);
}
void ChCliContext::ChCliSkillMsg219(uint32_t agent, uint32_t count, const uint32_t* skillIds, const uint32_t* copies,
                                    uint32_t create) {
  SkillBarLoad(&skills, agent, count, skillIds, copies, create);
}
void ChCliContext::ChCliSkillMsg220(uint32_t count, const uint32_t* words) {
  SkillKnownAssign(&skills, count, words);
}
void ChCliContext::ChCliSkillMsg221(uint32_t skill, uint32_t count) { SkillKnownAddCopies(&skills, skill, count); }
void ChCliContext::ChCliSkillMsg222(uint32_t skill, uint32_t count) { SkillKnownSetCopies(&skills, skill, count); }
void ChCliContext::ChCliSkillMsg223(uint32_t skill) { SkillKnownRemove(&skills, skill); }
void ChCliContext::ChCliSkillMsg227(uint32_t agent, uint32_t skill, uint32_t copy) {
  PendingSkillRemove(&skills, agent, skill, copy);
}
// The player's own uses are recorded when they are sent.
void ChCliContext::ChCliSkillMsg229(uint32_t agent, uint32_t skill, uint32_t copy) {
  if (agent != ChCliGetPlayerAgentId()) PendingSkillAdd(&skills, agent, skill, copy);
}
void ChCliContext::ChCliSkillMsg230(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
  RechargeStart(&skills, agent, skill, copy, seconds);
}
void ChCliContext::ChCliSkillMsg231(uint32_t agent, uint32_t skill, uint32_t copy) {
  RechargeClear(&skills, agent, skill, copy);
}
void ChCliContext::ChCliSkillMsg232(uint32_t agent, uint32_t skill, uint32_t copy) {
  RechargeForever(&skills, agent, skill, copy);
}
void ChCliContext::ChCliSkillMsg233(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total,
                                    uint32_t remaining) {
  // The remaining time arrives as the bit pattern of a float in an integer field and is
  // reinterpreted, not converted: 0x40200000 is 2.5 seconds. The total is a plain integer.
  RechargeStartExact(&skills, agent, skill, copy, total, std::bit_cast<float>(remaining));
}
