// The character client: professions, agent pools, the observer ranking and
// the score table, the four tables the status, observer and match windows
// read.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "AgentView/AvApi.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// ---- Agent pools

AgentPools* ScrPoolsOf(Array<AgentPools>* table, uint32_t agent, const char* op) {
  // The table is indexed by agent id: an id past the world's is not grown to.
  if (agent >= AG_AGENT_ID_LIMIT) {
    // A refused id leaves the table as it was. Callers test for null and drop the update.
    LogMsg(2, "%s (agent %u): agent id out of range", op, agent);
    return nullptr;
  }
  const uint32_t old = table->Count();
  // Growth adds entries for the ids in between too, and each must be initialised. With 10 entries,
  // agent 12 grows the table to 13 and sets up 10, 11 and 12. The loop starts at the old count so
  // that existing pools keep their values.
  if (agent >= old) {
    table->GrowToCount(agent + 1);
    for (uint32_t i = old; i <= agent; ++i) {
      AgentPools& p = (*table)[i];
      for (CharPool& pool : p.pools) CharPoolInit(&pool);
      p.poolFlags = 0;
    }
  }
  // The pointer leads into the table, which a later call may grow. Callers use it at once and
  // don't store it.
  return &(*table)[agent];
}

// Turns away infinities as well as NaN. The op name only serves the log line.
bool ScrFinite(float v, uint32_t agent, const char* op) {
  if (std::isfinite(v)) return true;
  LogMsg(2, "%s (agent %u): value not a number", op, agent);
  return false;
}

// The pool's current value plus `delta`: at most the maximum, and not below 0
// unless it was below already.
void ScrPoolAdd(CharPool* pool, uint32_t now, float base, float delta) {
  CharPoolSetFrom(pool, now, base, delta, true);
}

// ---- Professions

uint32_t ScrProfessionAt(const Array<ProfessionEntry>& entries, uint32_t agent) {
  // Binary search for the first entry whose id is not below the agent's, which is also where a new
  // one belongs. It needs the entries sorted by agentId. With ids 3, 7 and 9, agent 7 gives 1,
  // agent 8 gives 2, and agent 10 gives 3, the count.
  return uint32_t(std::lower_bound(entries.begin(), entries.end(), agent,
                                   [](const ProfessionEntry& e, uint32_t id) { return e.agentId < id; }) -
                  entries.begin());
}

// The search position alone does not mean a match, so both the bound and the id are tested before
// the entry is returned.
const ProfessionEntry* ScrFindProfession(const ChCliAgentTables* tables, uint32_t agent) {
  const uint32_t i = ScrProfessionAt(tables->professions, agent);
  return i < tables->professions.Count() && tables->professions[i].agentId == agent ? &tables->professions[i]
                                                                                     : nullptr;
}

// ---- Observer ranking

constexpr float kNearSquared = 1562500.0f;  // 1,250 units
constexpr float kMidSquared = 4000000.0f;   // 2,000 units
// View flag bits 3, 4 and 6 rank an object that is not a player's.
constexpr uint32_t kRankedViewFlags = (1u << 3) | (1u << 4) | (1u << 6);

// A null result means that no group has this code. ObserverRebuild uses that both to avoid
// duplicates and to skip objects outside the groups.
ObserverGroup* ScrGroupOf(Array<ObserverGroup>* groups, uint32_t code) {
  for (ObserverGroup& g : *groups)
    if (g.stanceCode == code) return &g;
  return nullptr;
}

// The armed bit is cleared first, because the reschedule is given the flags. Nothing restarts the
// refresh until a later ObserverRebuild finds a focus.
void ScrStopRefresh(ObserverRanking* r) {
  r->timerFlags &= ~OBSERVER_REFRESH_ARMED;
  ChTimerReschedule(r, r->timerFlags, 1, &r->dueTime);
}

}  // namespace

// ---- Agent pools --------------------------------------------------------------------------

void AgentPoolsSetPool1(Array<AgentPools>* table, uint32_t agent, float fraction, float rate) {
  // Both numbers are checked before the table is touched, so a bad report neither adds entries nor
  // changes half of the pool.
  if (!ScrFinite(fraction, agent, "AgentPoolsSetPool1") || !ScrFinite(rate, agent, "AgentPoolsSetPool1")) return;
  AgentPools* p = ScrPoolsOf(table, agent, "AgentPoolsSetPool1");
  if (!p) return;
  const uint32_t now = AgGetServerTime();
  CharPool* pool = &p->pools[1];
  CharPoolSetFraction(pool, now, fraction);
  // The rate arrives as a share of the maximum. With a maximum of 100, a rate of 0.02 is stored as
  // 2.
  CharPoolSetRate(pool, now, rate * pool->max);
}

void AgentPoolsSetFlags(Array<AgentPools>* table, uint32_t agent, uint32_t flags) {
  AgentPools* p = ScrPoolsOf(table, agent, "AgentPoolsSetFlags");
  if (!p) return;
  // The word is replaced, not merged, so a report without AGENT_POOLS_STOPPED lifts an earlier
  // stop. The values zeroed by that stop are not brought back here.
  p->poolFlags = flags;
  if (!(flags & AGENT_POOLS_STOPPED)) return;
  const uint32_t now = AgGetServerTime();
  for (CharPool& pool : p->pools) {
    // Emptying the pool is not enough: with a rate left in place its value would go on changing
    // with time.
    CharPoolSet(&pool, now, 0.0f);
    pool.rate = 0.0f;
  }
}

// Handles whole-number reports for codes 32, 41 and 42. Other codes change no pool, though the
// agent's entry may already have been created by the lookup.
void AgentPoolsSetByCode(Array<AgentPools>* table, uint32_t agent, uint32_t code, uint32_t value) {
  AgentPools* p = ScrPoolsOf(table, agent, "AgentPoolsSetByCode");
  if (!p) return;
  const uint32_t now = AgGetServerTime();
  // Passed to CharPoolSetMax as its last argument, and false while the agent's pools are stopped.
  const bool carry = !(p->poolFlags & AGENT_POOLS_STOPPED);
  switch (code) {
    case 32:
      CharPoolSetFraction(&p->pools[2], now, 1.0f);
      CharPoolSetRate(&p->pools[2], now, 0.0f);
      break;
    case 41:
      // Pools 0 and 1 share one maximum and must change together, since codes 52 and 62 compare
      // their current values.
      CharPoolSetMax(&p->pools[0], now, value, carry);
      CharPoolSetMax(&p->pools[1], now, value, carry);
      break;
    case 42: CharPoolSetMax(&p->pools[2], now, value, carry); break;
    default: break;
  }
}

// Handles fractional reports. The first switch only sifts the codes, so a value that belongs to
// some other code is not checked or logged as a bad number. A code handled below must be listed in
// both switches.
void AgentPoolsApplyByCode(Array<AgentPools>* table, uint32_t agent, uint32_t code, float value) {
  AgentPools* p = ScrPoolsOf(table, agent, "AgentPoolsApplyByCode");
  if (!p) return;
  switch (code) {
    case 16: case 55: case 33: case 34: case 43: case 44: case 52: case 62: break;
    default: return;
  }
  if (!ScrFinite(value, agent, "AgentPoolsApplyByCode")) return;
  const uint32_t now = AgGetServerTime();
  CharPool* p0 = &p->pools[0];
  CharPool* p2 = &p->pools[2];
  switch (code) {
    case 16:
    // The value is a signed share of the maximum: 0.1 with a maximum of 50 adds 5, and -0.1 takes
    // 5 away.
    case 55: ScrPoolAdd(p2, now, CharPoolValueAt(p2, now), value * p2->max); break;
    // A fraction above 1 is full.
    case 33: CharPoolSetFraction(p0, now, value); break;
    case 34: CharPoolSetFraction(p2, now, value); break;
    case 43: CharPoolSetRate(p0, now, value * p0->max); break;
    case 44: CharPoolSetRate(p2, now, value * p2->max); break;
    case 52:
    case 62: {
      // The change starts from the lower of pools 0 and 1. With pool 0 at 80, pool 1 at 60, a
      // maximum of 100 and a value of -0.25, the base is 60 and pool 0 ends at 35, not 55.
      const float base = std::min(CharPoolValueAt(p0, now), CharPoolValueAt(&p->pools[1], now));
      ScrPoolAdd(p0, now, base, value * p0->max);
      break;
    }
    default: break;
  }
}

// Never grows the table, unlike the setters. A non-null result does not prove that the agent was
// reported, as entries are also made for lower ids when the table grows.
const AgentPools* AgentPoolsGet(const Array<AgentPools>* table, uint32_t agent) {
  return agent < table->Count() ? &(*table)[agent] : nullptr;
}

// ---- Observer ranking ---------------------------------------------------------------------

ObserverRanking::~ObserverRanking() { AgTimerRemove(this); }

void ObserverRanking::OnDue() {
  // Due now, or overdue when the queue's run was cut short.
  if ((timerFlags & OBSERVER_REFRESH_ARMED) && !ExeTimeBefore(AgGetServerTime(), dueTime)) {
    // Cleared before the rebuild, because a rebuild that finds its focus arms the next refresh
    // itself. Clearing it afterwards would undo that.
    timerFlags &= ~OBSERVER_REFRESH_ARMED;
    ObserverRebuild(this);
  }
  // Runs even when nothing was due, and also covers a rebuild that returned early for lack of a
  // context without touching the timer.
  ChTimerReschedule(this, timerFlags, 1, &dueTime);
}

// Following an agent and focusing a marker exclude each other, so each setter zeroes the other's
// field before rebuilding. If the marker stayed set, the rebuild would fall back to it whenever
// the agent was absent.
void ObserverFollowAgent(ObserverRanking* ranking, uint32_t agent) {
  ranking->followedAgent = agent;
  ranking->focusEntry = 0;
  AvSetFocusAgent(agent);
  ObserverRebuild(ranking);
}

void ObserverFocusEntry(ObserverRanking* ranking, uint32_t marker) {
  ranking->followedAgent = 0;
  ranking->focusEntry = marker;
  AvSetFocusMarker(marker);
  ObserverRebuild(ranking);
}

// Ranks the stance groups around the current focus in three steps: collect the codes of present
// players, score each group by its objects' distance from the focus, then broadcast the codes best
// first. Each completed run arms the next one. Without a focus it stops the refresh and sends no
// event.
void ObserverRebuild(ObserverRanking* r) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return;
  r->groups.SetCount(0);
  // Only players create groups. Other objects can add to a group's score further down, but a code
  // with no present player is not ranked.
  for (const ChCliPlayerEntry& e : c->players) {
    if (e.agentId == 0 || !AgIsAgentPresent(e.agentId)) continue;
    const uint32_t code = AgGetStanceCode(e.agentId);
    // Code 0 forms no group, and a code already collected is not added twice.
    if (code == 0 || ScrGroupOf(&r->groups, code)) continue;
    uint32_t i = 0;
    while (i < r->groups.Count() && r->groups[i].stanceCode < code) ++i;
    // Inserting before the first larger code keeps the groups in ascending order: with 2 and 5
    // present, 4 goes in at index 1.
    r->groups.Insert(i, {0.0f, code});
  }

  AgPos focus;
  // An absent followed agent falls through to the marker test. ObserverFollowAgent has zeroed the
  // marker, so in that case the refresh stops.
  if (r->followedAgent != 0 && AgIsAgentPresent(r->followedAgent)) {
    AgGetAgentPosition4(&focus, r->followedAgent);
  } else if (r->focusEntry != 0) {
    ChCliMarkerInfo marker;
    // Without the marker there is no point to measure from, so the run ends before scoring and the
    // refresh stops.
    if (!ChCliGetMarker(r->focusEntry, &marker)) {
      LogMsg(2, "ObserverRebuild (marker %u): no such map marker", r->focusEntry);
      ScrStopRefresh(r);
      return;
    }
    focus = marker.point;
  } else {
    ScrStopRefresh(r);
    return;
  }

  for (ObserverGroup& g : r->groups) g.score = 0.0f;
  const uint32_t target = AvGetChosenTarget();
  for (const ChCliBase* obj = c->charObjects; obj; obj = obj->next) {
    const bool player = ChCliIdKind(obj->baseId) == CH_CLI_KIND_PLAYER;
    // Players count in any case. Other objects need at least one of the ranked view flags.
    if (!player && !(obj->viewFlags & kRankedViewFlags)) continue;
    if (!AgIsAgentPresent(obj->agentId)) continue;
    ObserverGroup* g = ScrGroupOf(&r->groups, AgGetStanceCode(obj->agentId));
    if (!g) continue;
    // The followed agent and the chosen target add a flat 100, as much as 100 near objects, so
    // their groups normally lead. The continue keeps them from earning a distance score as well,
    // and an agent that is both counts once.
    if (obj->agentId == r->followedAgent || (target != 0 && obj->agentId == target)) {
      g->score += 100.0f;
      continue;
    }
    AgPos at;
    AgGetAgentPosition4(&at, obj->agentId);
    const float dx = at.x - focus.x, dy = at.y - focus.y;
    // Squared distances are compared with squared limits, which saves a square root. An offset of
    // 900 by 1,200 gives 2,250,000, above the near limit and within the middle one, so it scores
    // 0.5. Anything farther still adds 0.25.
    const float d2 = dx * dx + dy * dy;
    g->score += d2 <= kNearSquared ? 1.0f : d2 <= kMidSquared ? 0.5f : 0.25f;
  }

  // Best first; equal scores keep the order of their stance codes, so every
  // run broadcasts the same ranking.
  ObserverGroup* first = r->groups.Data();
  // Both pointers serve the two sorts below, so nothing may be added to or removed from the groups
  // in between.
  ObserverGroup* last = first + r->groups.Count();
  std::stable_sort(first, last, [](const ObserverGroup& a, const ObserverGroup& b) { return a.score > b.score; });
  Array<uint32_t> codes;
  for (const ObserverGroup& g : r->groups) codes.Add(g.stanceCode);
  // The record points into the local codes array, so its data is valid only while this function
  // runs.
  GameEvtCharObserverRankingRec rec{codes.Count(), codes.Data()};
  GameEvtSend<GameEvtCharObserverRanking>(&rec);
  // Puts the groups back in ascending code order after the broadcast. The ranking itself exists
  // only in the event.
  std::sort(first, last, [](const ObserverGroup& a, const ObserverGroup& b) { return a.stanceCode < b.stanceCode; });

  // The flag and due time are set before the reschedule, which is given both. OnDue then calls
  // back here, so the ranking renews itself while its focus can be found.
  r->timerFlags |= OBSERVER_REFRESH_ARMED;
  r->dueTime = AgGetServerTime() + OBSERVER_REFRESH_MS;
  ChTimerReschedule(r, r->timerFlags, 1, &r->dueTime);
}

// The timer is removed first, while its due time is still intact, and only then are the fields
// cleared. With both focus fields at 0, a later rebuild stops without ranking.
void ObserverReset(ObserverRanking* r) {
  AgTimerRemove(r);
  r->groups.FreeStorage();
  r->timerFlags = r->dueTime = r->followedAgent = r->focusEntry = 0;
}

// ---- Professions --------------------------------------------------------------------------

void ProfessionSet(ChCliAgentTables* tables, uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
  const uint32_t i = ScrProfessionAt(tables->professions, agent);
  // Inserting at the search position keeps the entries sorted, which every lookup depends on. A
  // new entry starts with secondaryBits 0, while an existing one keeps its bits, as they are not
  // written here.
  if (i == tables->professions.Count() || tables->professions[i].agentId != agent)
    tables->professions.Insert(i, {agent, 0, 0, 0, 0});
  // Taken after the insert, which can shift the entries.
  ProfessionEntry& e = tables->professions[i];
  e.primary = primary;
  e.secondary = secondary;
  e.flags = flag ? 1 : 0;
  GameEvtCharProfessionsRec rec{agent, primary, secondary};
  GameEvtSend<GameEvtCharProfessions>(&rec);
}

// Only updates: an agent without an entry is logged and dropped, so ProfessionSet must have run
// for it first. The event is sent only after a successful change.
void OnProfessionSecondaryBits(ChCliAgentTables* tables, uint32_t agent, uint32_t bits) {
  const uint32_t i = ScrProfessionAt(tables->professions, agent);
  if (i == tables->professions.Count() || tables->professions[i].agentId != agent) {
    LogMsg(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array", agent, bits);
    return;
  }
  tables->professions[i].secondaryBits = bits;
  GameEvtCharAgentValueRec rec{agent, bits};
  GameEvtSend<GameEvtCharSecondaryBits>(&rec);
}

// An agent without an entry is ignored. Removal sends no event.
void ProfessionRemoveAgent(ChCliAgentTables* tables, uint32_t agent) {
  const uint32_t i = ScrProfessionAt(tables->professions, agent);
  if (i < tables->professions.Count() && tables->professions[i].agentId == agent) tables->professions.DeleteAt(i);
}

// An unknown agent gives PROFESSION_UNKNOWN, whereas the getters for bits and flags give 0, which
// an agent with an entry can also have.
uint32_t ProfessionGetPrimary(const ChCliAgentTables* tables, uint32_t agent) {
  const ProfessionEntry* e = ScrFindProfession(tables, agent);
  return e ? e->primary : PROFESSION_UNKNOWN;
}
uint32_t ProfessionGetSecondary(const ChCliAgentTables* tables, uint32_t agent) {
  const ProfessionEntry* e = ScrFindProfession(tables, agent);
  return e ? e->secondary : PROFESSION_UNKNOWN;
}
uint32_t ProfessionGetSecondaryBits(const ChCliAgentTables* tables, uint32_t agent) {
  const ProfessionEntry* e = ScrFindProfession(tables, agent);
  return e ? e->secondaryBits : 0;
}
uint32_t ProfessionGetFlags(const ChCliAgentTables* tables, uint32_t agent) {
  const ProfessionEntry* e = ScrFindProfession(tables, agent);
  return e ? e->flags : 0;
}
// Matches either profession. An agent without an entry has none, so the answer is 0 even for
// PROFESSION_UNKNOWN.
int ProfessionHas(const ChCliAgentTables* tables, uint32_t agent, uint32_t profession) {
  const ProfessionEntry* e = ScrFindProfession(tables, agent);
  return e && (e->primary == profession || e->secondary == profession) ? 1 : 0;
}

// ---- Score table --------------------------------------------------------------------------

bool ScoreLoad(ChCliScore* table, uint32_t rows, uint32_t columnMask, const uint32_t* values, uint32_t count) {
  // The product is formed in 64 bits because the row count has not been limited yet. In 32 bits a
  // huge count could wrap round to match the number of values. Three rows with mask 0b101 need 3 *
  // 2 * SCORE_WORDS values.
  const uint64_t need = uint64_t(rows) * uint32_t(std::popcount(columnMask)) * SCORE_WORDS;
  if (rows > SCORE_ROWS_MAX || need != count) {
    LogMsg(2, "ScoreLoad (rows %u, mask 0x%08x): %u values do not fill the columns", rows, columnMask, count);
    return false;
  }
  // The old table is released only after the checks, so a refused load leaves it untouched.
  table->columns.FreeStorage();
  uint32_t at = 0;
  for (uint32_t c = 0; c < SCORE_COLUMNS_MAX; ++c) {
    // A column keeps the index of its mask bit. Mask 0b101 fills columns 0 and 2 and leaves column
    // 1 present but empty, which ScoreNextColumn skips.
    if (!(columnMask & (1u << c))) continue;
    table->columns.GrowToCount(c + 1);
    Array<ScoreRow>& column = table->columns[c].rows;
    column.GrowToCount(rows);
    // The values come column by column, then row by row within a column. The position is not reset
    // between columns.
    for (uint32_t r = 0; r < rows; ++r, at += SCORE_WORDS)
      for (uint32_t w = 0; w < SCORE_WORDS; ++w) column[r].words[w] = values[at + w];
  }
  table->rowCount = rows;
  return true;
}

// Appends one row, with the values ordered by column and then by word. Both checks come before any
// change, so a refused row leaves the table as it was.
bool ScoreAddRow(ChCliScore* table, uint32_t row, uint32_t columnMask, const uint32_t* values, uint32_t count) {
  // Rows must arrive in order without gaps or repeats: only the index equal to the current count
  // is accepted.
  if (row != table->rowCount || row >= SCORE_ROWS_MAX) {
    LogMsg(2, "ScoreAddRow (row %u, mask 0x%08x): the next row is %u", row, columnMask, table->rowCount);
    return false;
  }
  if (uint32_t(std::popcount(columnMask)) * SCORE_WORDS != count) {
    LogMsg(2, "ScoreAddRow (row %u, mask 0x%08x): %u values do not fill the row", row, columnMask, count);
    return false;
  }
  uint32_t at = 0;
  for (uint32_t c = 0; c < SCORE_COLUMNS_MAX; ++c) {
    if (!(columnMask & (1u << c))) continue;
    // A column may appear for the first time here, so the table can become wider after it was
    // loaded.
    if (table->columns.Count() <= c) table->columns.GrowToCount(c + 1);
    Array<ScoreRow>& column = table->columns[c].rows;
    const uint32_t old = column.Count();
    if (old <= row) {
      column.GrowToCount(row + 1);
      // Rows the column missed are zeroed to keep its indexes in step with the others. A column
      // first seen at row 3 grows to 4 rows: 0 to 2 are zero and 3 takes the values.
      for (uint32_t r = old; r < row; ++r) column[r] = ScoreRow{};
    }
    for (uint32_t w = 0; w < SCORE_WORDS; ++w) column[row].words[w] = values[at++];
  }
  // Counts the row even for columns outside the mask. These stay shorter, so a column's length can
  // be less than the row count.
  table->rowCount = row + 1;
  return true;
}

uint32_t ScoreRowCount(const ChCliScore* table) { return table->rowCount; }

// Steps through the columns that have rows, with the caller's cursor starting at 0. With columns 0
// and 2 filled, the calls give column 0 with cursor 1, then column 2 with cursor 3, then return 0.
// On that last call the column output is not written.
int ScoreNextColumn(const ChCliScore* table, uint32_t* cursor, uint32_t* column) {
  for (uint32_t c = *cursor; c < table->columns.Count(); ++c) {
    if (table->columns[c].rows.IsEmpty()) continue;
    *column = c;
    *cursor = c + 1;
    return 1;
  }
  *cursor = table->columns.Count();
  return 0;
}

// Appends to the caller's array without clearing it. An unknown column adds nothing.
void ScoreGetColumn(const ChCliScore* table, uint32_t column, uint32_t word, Array<uint32_t>* out) {
  EDASSERT(word < SCORE_WORDS);
  if (column >= table->columns.Count()) return;
  for (const ScoreRow& row : table->columns[column].rows) out->Add(row.words[word]);
}

// ---- The messages and the character API's forwarders ---------------------------------------

namespace {

// The agent view refuses agent 0, which names no agent, and ids past the
// world's: such a report is dropped whole.
bool ScrNamesAgent(uint32_t agent, const char* op) {
  if (agent != 0 && agent < AG_AGENT_ID_LIMIT) return true;
  LogMsg(2, "%s (agent %u): agent id out of range", op, agent);
  return false;
}

}  // namespace

void ChCliContext::ChCliMoraleMsg158(uint32_t agent, uint32_t fraction, uint32_t rate) {
  if (!ScrNamesAgent(agent, "ChCliMoraleMsg158")) return;
  // The two words carry float bit patterns. The pools need them as floats, while the agent view
  // takes the raw words, and it is told even when the pools refuse a value that is not finite.
  AgentPoolsSetPool1(&observed, agent, std::bit_cast<float>(fraction), std::bit_cast<float>(rate));
  AvCharNotice158(agent, fraction, rate);
}
// The agent becomes the focus either way; a nonzero flag makes it the target too.
void ChCliContext::ChCliObserverMsg173(uint32_t agent, uint32_t flag) {
  ObserverFollowAgent(&observer, agent);
  if (flag) AvTargetSet(agent);
}
// Focusing a marker also sets the target to 0, since no agent is followed any more.
void ChCliContext::ChCliObserverMsg174(uint32_t marker) {
  ObserverFocusEntry(&observer, marker);
  AvTargetSet(0);
}
void ChCliContext::ChCliProfessionSecondaryBits(uint32_t agent, uint32_t bits) {
  OnProfessionSecondaryBits(&agentTables, agent, bits);
}
void ChCliContext::ChCliAttribMsg184(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
  // The professions are stored first, so the list refresh below runs with the new ones in place.
  // They stay stored when there is no attribute record, and only the refresh is left out.
  ProfessionSet(&agentTables, agent, primary, secondary, flag);
  AttribRecord* record = AttribFind(&attrib, agent);
  if (!record) {
    LogMsg(2, "ProfessionSet (agent %u): no attribute record; its list is not refreshed", agent);
    return;
  }
  AttribRefreshList(record);
}
void ChCliContext::ChCliMoraleMsg241(uint32_t agent, uint32_t flags) {
  if (!ScrNamesAgent(agent, "ChCliMoraleMsg241")) return;
  AgentPoolsSetFlags(&observed, agent, flags);
  AvCharNotice241(agent, flags);
  // The pools and the agent view are updated for an agent without a character object too. Only the
  // object's own flags need one.
  if (ChCliBase* obj = ChCliBaseOf(agent)) CharSetStateFlags(obj, flags);
}
void ChCliContext::ChCliMoraleMsg242(uint32_t agent, uint32_t flags) {
  if (!ScrNamesAgent(agent, "ChCliMoraleMsg242")) return;
  AgentPoolsSetFlags(&observed, agent, flags);
  AvCharNotice242(agent, flags);
  if (ChCliBase* obj = ChCliBaseOf(agent)) CharSetStateFlags(obj, flags);
}

uint32_t ChCliGetPrimaryProfession(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return c ? ProfessionGetPrimary(&c->agentTables, agent) : PROFESSION_UNKNOWN;
}
uint32_t ChCliGetSecondaryProfession(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return c ? ProfessionGetSecondary(&c->agentTables, agent) : PROFESSION_UNKNOWN;
}
uint32_t ChCliGetSecondaryBits(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return c ? ProfessionGetSecondaryBits(&c->agentTables, agent) : 0;
}
// Without a context this returns 0 and leaves the cursor and column as they were.
int ChCliScoreQueryB(uint32_t* cursor, uint32_t* column) {
  const ChCliContext* c = ChCliGetContext();
  return c ? ScoreNextColumn(&c->score, cursor, column) : 0;
}
// Gives the words of one cell inside the table, so the pointer must not be kept across a load, an
// added row or a clear. The row is tested against the column's own length, because columns can be
// shorter than the table.
const uint32_t* ChCliScoreCell(uint32_t column, uint32_t row) {
  const ChCliContext* c = ChCliGetContext();
  if (!c || column >= c->score.columns.Count()) return nullptr;
  const Array<ScoreRow>& rows = c->score.columns[column].rows;
  return row < rows.Count() ? rows[row].words : nullptr;
}

void ChCliObservedClear(Array<AgentPools>* records) { records->FreeStorage(); }
void ChCliObserverClear(ChCliObserverState* state) { ObserverReset(state); }
void ChCliAgentTablesClear(ChCliAgentTables* tables) { tables->professions.FreeStorage(); }
// The count has to be reset with the columns. ScoreAddRow accepts only the next row, so a stale
// count would refuse row 0 after a clear.
void ChCliScoreClear(ChCliScore* table) {
  table->columns.FreeStorage();
  table->rowCount = 0;
}

// Copies one word per row until the first missing cell and returns the full length, even past the
// capacity. With 5 rows and a capacity of 3 it writes 3 values and returns 5, so a caller can pass
// capacity 0 to learn the size.
uint32_t ChCliScoreGetSeries(uint32_t team, uint32_t kind, uint32_t* out, uint32_t capacity) {
  EDASSERT(kind < SCORE_WORDS);
  uint32_t n = 0;
  for (const uint32_t* cell; (cell = ChCliScoreCell(team, n)); ++n)
    if (n < capacity) out[n] = cell[kind];
  return n;
}

// Runs a full rebuild, so besides sending the ranking it restarts the refresh interval, or stops
// the refresh when there is no focus.
void ChCliBroadcastObservedParties() {
  if (ChCliContext* c = ChCliGetContext()) ObserverRebuild(&c->observer);
}
