// The character client: the character API's own operations, the small tables
// only they change (henchmen, effect sources, the text list, the NPC party
// table) and their queries. The routes table hands each message here.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Client/Const/ConstApi.h"
#include "AgentView/AvApi.h"
#include "Net/Proto/CharDataApi.h"
#include "Platform/Pr/PrApi.h"

#include <bit>

namespace {

// The index of the first entry of a sorted id array not below `id`.
uint32_t LowerBound(const Array<uint32_t>& ids, uint32_t id) {
  // The answer stays within lo..hi: entries before lo are below `id`, entries from hi on are not.
  // For {3, 7, 9} and id 7, mid 1 gives hi = 1, then mid 0 gives lo = 1, so the answer is 1. For
  // id 10 the answer is 3, the count, so callers compare the index with Count() before they read
  // the entry.
  uint32_t lo = 0, hi = ids.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (ids[mid] < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The same search with agentId as the key. It needs the table sorted by agentId, which
// ChCliAddNpcPartyMember keeps by inserting at the index found here.
uint32_t NpcPartyLowerBound(const Array<ChCliNpcPartyEntry>& party, uint32_t agent) {
  uint32_t lo = 0, hi = party.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (party[mid].agentId < agent)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The result points into the array itself, so it must be used before an entry is added or deleted.
const ChCliNpcPartyEntry* FindNpcPartyEntry(const ChCliContext* ctx, uint32_t agent) {
  const uint32_t i = NpcPartyLowerBound(ctx->npcParty, agent);
  return i < ctx->npcParty.Count() && ctx->npcParty[i].agentId == agent ? &ctx->npcParty[i] : nullptr;
}

// The party client learns of an NPC party member once per mission agent
// entry of its party id, with the party that entry names.
void ForEachMissionEntry(uint32_t partyId, uint32_t agent, void (*tell)(uint32_t, uint32_t)) {
  // Outside instance type 1 nothing is told, though the callers still change their own table.
  if (MsCliGetInstanceType() != 1) return;
  for (uint32_t n = 0;; ++n) {
    // The entries for one party id are numbered from 0 without gaps as far as this loop is
    // concerned: the first 0 answered ends the walk, so party 0 can never be told.
    const uint32_t party = MsCliFindAgentEntry(partyId, n);
    if (party == 0) break;
    tell(party, agent);
  }
}

// The agent's kind in the agent world; 0 when the world does not know it.
uint32_t AgentKind(uint32_t agent) {
  // In the switches below kind 1 goes to the character view and kind 2 to the gadget view. The
  // record is fetched because the call wants a place for it, and is dropped.
  uint32_t kind = 0;
  void* record = nullptr;
  return AgGetAgentKindData(agent, &kind, &record) ? kind : 0;
}

}  // namespace

void ChCliSetPartyMemberAgent(uint32_t player, uint32_t agent) { PyCliSetMemberValue(player, agent); }

void ChCliAgentViewNotice54(uint32_t agent, uint32_t first, uint32_t second) {
  // The notice goes to the character's view: the agent must be a character.
  if (AgentKind(agent) != 1) {
    LogMsg(2, "ChCliAgentViewMsg54 (agent %u): not a known character", agent);
    return;
  }
  AvCharNotice54(agent, first, second);
}

// The listeners read the two words as the cinematic sender's amount and seconds.
void ChCliNotice69(uint32_t first, uint32_t second) {
  // The words carry float bit patterns, so they are reinterpreted, not converted: 0x3F800000
  // becomes 1.0, where a cast would give 1065353216.0.
  GameEvtCinematicAmountRec rec{std::bit_cast<float>(first), std::bit_cast<float>(second)};
  GameEvtSend<GameEvtCinematicAmount>(&rec);
}

// The listener reads the two words as the shake's amplitude and seconds.
void ChCliNotice70(uint32_t agent, uint32_t first, uint32_t second) {
  // The agent is the first parameter but the last field of the record.
  GameEvtCharAgentNoticeRec rec{std::bit_cast<float>(first), std::bit_cast<float>(second), agent};
  GameEvtSend<GameEvtCharAgentNotice>(&rec);
}

void ChCliNotice71(const MsgPoint* point, uint32_t first, uint32_t second) {
  GameEvtCharPointNoticeRec rec{first, second, point->x, point->y, point->layer, 0};
  GameEvtSend<GameEvtCharPointNotice>(&rec);
}

void ChCliAgentViewNotice72(uint32_t agent, uint32_t value) { AvCharNotice72(agent, value); }

void ChCliSetCharFlags(uint32_t flags) {
  // No event is sent; readers ask ChCliGetCharFlags when they need the word. Bit 1 decides whether
  // agent 0 may name a skill bar.
  if (ChCliContext* c = ChCliGetContext()) c->charFlags = flags;
}

void ChCliOwnAgentNotice(uint32_t agent, uint32_t other, uint32_t value) {
  // ChCliGetPlayerAgentId answers 0 when there is no own agent, so without the zero test a notice
  // for agent 0 would pass as the player's own.
  if (agent != 0 && agent == ChCliGetPlayerAgentId()) AvCharNotice92(other, value);
}

void ChCliAnnounceFile(uint32_t fileId) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The list is kept sorted and remembers what was already asked for, so a file announced twice is
  // requested once. ChCliReset empties it, after which the same id is requested again.
  const uint32_t i = LowerBound(c->announcedFiles, fileId);
  if (i < c->announcedFiles.Count() && c->announcedFiles[i] == fileId) return;
  c->announcedFiles.Insert(i, fileId);
  WorldSvcGet().DnRequestFiles(1, &fileId, 0x14);
}

void ChCliNotice107(uint32_t first, uint32_t second) {
  // Both forms travel: a first word of 10 gives 2.0 as the scaled value and 10 as the raw one. The
  // second word leads the record.
  GameEvtCharScaledNoticeRec rec{second, float(first) * 0.2f, first, 0};
  GameEvtSend<GameEvtCharScaledNotice>(&rec);
}

void ChCliNotice108(uint32_t a, uint32_t b, uint32_t c) {
  // The item takes the words in the order a, c, b, not in the order of the parameters.
  GameEvtCharValueItem item{4, a, c, b};
  const bool any = a != 0 || b != 0 || c != 0;
  // With all three words 0 the list is empty and its pointer null. Otherwise the pointer leads to
  // the local item, which is gone once this function returns, so a listener must copy what it
  // wants to keep.
  GameEvtCharValueListRec rec{0, any ? 1u : 0u, any ? &item : nullptr};
  GameEvtSend<GameEvtCharValueList108>(&rec);
}

void ChCliSetValue112(uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // Stored before the event goes out, so that a listener calling ChCliGetValue112 reads the new
  // value.
  c->value112 = value;
  GameEvtSend<GameEvtCharValue112>(value);
}

void ChCliAddHenchman(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // Valid agent ids run from 1 to AG_AGENT_ID_LIMIT - 1.
  if (agent == 0 || agent >= AG_AGENT_ID_LIMIT) {
    LogMsg(2, "ChCliAddHenchman (agent %u): agent id out of range", agent);
    return;
  }
  const uint32_t i = LowerBound(c->henchmen, agent);
  // An agent already listed is left alone and no second event is sent. This test comes before the
  // limit, so a repeat in a full list is not logged as dropped.
  if (i < c->henchmen.Count() && c->henchmen[i] == agent) return;
  if (c->henchmen.Count() >= CH_CLI_HENCHMEN_MAX) {
    // A full list is logged once. The flag is cleared when a henchman leaves in ChCliAgentDropped
    // or the map is reset, and the next overflow is then logged again.
    if (!c->henchmenFullLogged) LogMsg(2, "ChCliAddHenchman (agent %u): more than %u henchmen; dropped", agent,
                                       CH_CLI_HENCHMEN_MAX);
    c->henchmenFullLogged = true;
    return;
  }
  // Inserting at the lower bound keeps the list sorted, which the searches here and in
  // ChCliAgentDropped depend on.
  c->henchmen.Insert(i, agent);
  GameEvtCharAgentRec rec{agent};
  GameEvtSend<GameEvtCharHenchmanAdded>(&rec);
}

void ChCliNotice122(uint32_t first, const wchar* text, uint32_t second, uint32_t third, uint32_t fourth) {
  // The test looks at bit 28 alone, not at the whole top four bits: 0x10000000 and 0x30000000 are
  // refused, 0x20000000 passes.
  if (first & (1u << 28)) {
    LogMsg(2, "ChCliNotice122 (value 0x%08x): bit 28 set", first);
    return;
  }
  // The second word is multiplied by 1000 and raised by 500, so 3 becomes 3500. It follows the
  // third word in the record.
  GameEvtCharNotice122Rec rec{first, text, third, second * 1000u + 500u, fourth};
  GameEvtSend<GameEvtCharNotice122>(&rec);
}

void ChCliNotice123(uint32_t value) { GameEvtSend<GameEvtCharNotice123>(value); }
void ChCliSetValue124(uint32_t value) {
  // Stored without an event; ChCliGetValue124 reads it.
  if (ChCliContext* c = ChCliGetContext()) c->value124 = value;
}
void ChCliSetValue125(uint32_t value) {
  if (ChCliContext* c = ChCliGetContext()) c->value125 = value;
}

void ChCliNotice126(uint32_t kind, const wchar* text, uint32_t first, uint32_t second) {
  GameEvtCharNotice126Rec rec{kind, text, first, second};
  GameEvtSend<GameEvtCharNotice126>(&rec);
}

// Owned: the skill is among the player's known skills.
void ChCliSkillOwnedNotice(uint32_t agent, uint32_t skill) {
  const ChCliContext* c = ChCliGetContext();
  // Without a character client the event is still sent, with the skill reported as not owned.
  GameEvtCharSkillOwnedRec rec{skill, agent, c && SkillKnownCopies(&c->skills, skill) ? 1u : 0u};
  GameEvtSend<GameEvtCharSkillOwned>(&rec);
}

void ChCliAgentStateNotice(const uint32_t* v) {
  // The caller must pass at least three words: agent, kind and value. They are read before the
  // kind is known, even for kinds that use none of the others.
  const uint32_t agent = v[0], kind = v[1], value = v[2];
  switch (kind) {
    case 0: {
      // The second flag is masked but not shifted, so it arrives as 0 or 2: a value of 3 gives 1
      // and 2. Listeners should test it for non-zero, not compare it with 1.
      GameEvtCharAgentBitsRec rec{agent, value & 1, value & 2};
      GameEvtSend<GameEvtCharAgentState0>(&rec);
      break;
    }
    case 1: {
      GameEvtCharAgentRec rec{agent};
      GameEvtSend<GameEvtCharAgentState1>(&rec);
      break;
    }
    case 2: {
      GameEvtCharAgentValueRec rec{agent, value};
      GameEvtSend<GameEvtCharAgentState2>(&rec);
      break;
    }
    // Kinds 3 to 5 carry no data; the agent and the value are dropped.
    case 3: GameEvtSend<GameEvtCharAgentState3>(); break;
    case 4: GameEvtSend<GameEvtCharAgentState4>(); break;
    case 5: GameEvtSend<GameEvtCharAgentState5>(); break;
    default: break;  // later kinds are not shown
  }
}

void ChCliAgentViewNotice135(uint32_t first, uint32_t second, uint32_t third, const uint32_t* words,
                             const uint32_t* halves, const uint32_t* bytes) {
  AvCharNotice135(first, second, third, words, halves, bytes);
}
void ChCliAgentViewNotice136(uint32_t value) { AvCharNotice136(value); }
void ChCliAgentViewNotice137(uint32_t value, const float* position, const float* direction) {
  // The position must hold three floats and the direction two. The view gets pointers to these
  // local copies, valid only during the call.
  const Vec3 p{position[0], position[1], position[2]};
  const Vec2 d{direction[0], direction[1]};
  AvCharNotice137(value, &p, &d);
}

void ChCliSetEffectSource(uint32_t agent, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // One entry per agent, so the table is bounded by the agent ids.
  if (agent >= AG_AGENT_ID_LIMIT) {
    LogMsg(2, "ChCliSetEffectSource (agent %u): agent id out of range", agent);
    return;
  }
  // A later value for the same agent replaces the earlier one. The entry goes when
  // ChCliRemoveAgent erases it or the map is reset.
  c->effectSources[agent] = value;
  GameEvtCharAgentValueRec rec{agent, value};
  GameEvtSend<GameEvtCharEffectSource>(&rec);
}

void ChCliNotice151(uint32_t p, uint32_t q, uint32_t r, uint32_t s, uint32_t t) {
  GameEvtCharValueItem item{4, r, t, s};
  // Only r and t decide whether there is an item: with both 0 the list is empty even when s is not
  // 0.
  const bool any = r != 0 || t != 0;
  // The last two fields keep the low two bits of q and p, in that order, so a p of 6 arrives as 2.
  GameEvtCharValueList151Rec rec{0, any ? 1u : 0u, any ? &item : nullptr, q & 3, p & 3};
  GameEvtSend<GameEvtCharValueList151>(&rec);
}

void ChCliAgentViewNotice162(const MsgPoint* point, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  AvCharNotice162(point, a, b, c, d);
}

void ChCliAgentViewNotice165(uint32_t agent, const MsgPoint* point, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // Characters and gadgets have separate views with the same notice. An agent the world does not
  // know is logged, while one of a further kind is passed over in silence.
  switch (AgentKind(agent)) {
    case 1: AvCharNotice165(agent, point, a, b, c, d); break;
    case 2: AvGadgetNotice165(agent, point, a, b, c, d); break;
    case 0: LogMsg(2, "ChCliAgentViewNotice165 (agent %u): unknown agent", agent); break;
    default: break;
  }
}

void ChCliSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
  // This is a range check only. Whether the agent exists in the world is not asked here, unlike in
  // the notices that go by AgentKind.
  if (agent == 0 || agent >= AG_AGENT_ID_LIMIT) {
    LogMsg(2, "ChCliAgentViewMsg167 (agent %u): agent id out of range", agent);
    return;
  }
  AvSetAgentProfessions(agent, primary, secondary);
}

void ChCliAgentViewNotice168(uint32_t agent, uint32_t a, uint32_t b) {
  switch (AgentKind(agent)) {
    case 1: AvCharNotice168(agent, a, b); break;
    case 2: AvGadgetNotice168(agent, a, b); break;
    case 0: LogMsg(2, "ChCliAgentViewNotice168 (agent %u): unknown agent", agent); break;
    default: break;
  }
}

void ChCliPlayAgentSound(uint32_t agent, uint32_t fileId) {
  // File id 0 and ids above FILE_ID_MAX name no file, so they are turned away before FileIdToName
  // writes into the fixed buffer.
  if (fileId == 0 || fileId > FILE_ID_MAX) {
    LogMsg(2, "ChCliAgentPlaySound (agent %u, file %u): not a file id", agent, fileId);
    return;
  }
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  AvCharPlaySound(agent, name, 4);
}

void ChCliAddNpcPartyMember(uint32_t agent, uint32_t partyId, uint32_t characterId) {
  // The kind is the top four bits: 0x20000005 passes as an NPC record, 0x30000001 is a player and
  // is refused. ChCliGetNpcPartyRecord later looks the stored id up as it stands.
  if (ChCliIdKind(characterId) != CH_CLI_KIND_NPC) {
    LogMsg(2, "ChCliAddNpcPartyMember (agent %u, character 0x%08x): not an NPC record", agent, characterId);
    return;
  }
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const uint32_t i = NpcPartyLowerBound(c->npcParty, agent);
  // The first entry for an agent wins. A repeat with another party or character changes nothing
  // until ChCliAgentDropped or a reset removes the entry.
  if (i < c->npcParty.Count() && c->npcParty[i].agentId == agent) return;
  c->npcParty.Insert(i, {agent, partyId, characterId});
  // The table is filled before the party client is told, so ChCliIsNpcPartyMember already answers
  // 1 for this agent during those calls.
  ForEachMissionEntry(partyId, agent, PyCliAddExtraAgent);
}

// This goes further than ChCliClearTextList: it also drops the mission entries and the last sent
// position, and it announces the event for an agent init, not the one for cleared texts.
void ChCliClearTexts() {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  c->textList.FreeStorage();
  c->textListFullLogged = false;
  c->missions.FreeStorage();
  c->lastSentPosition = AgPosUnset();
  GameEvtSend<GameEvtCharAgentInit>();
}
void ChCliSetOverrideId(uint32_t agent, uint32_t value) {
  uint32_t kind = 0;
  void* record = nullptr;
  // The record is written through below, so it must be present as well as of kind 1. The kind test
  // is also what makes the cast to ChCliBase valid.
  if (!AgGetAgentKindData(agent, &kind, &record) || kind != 1 || !record) {
    LogMsg(2, "ChCliSetOverrideId (agent %u): not a known character", agent);
    return;
  }
  // The override must stay an NPC record id (kind 2).
  if (value > CH_CLI_NUMBER_MAX) {
    LogMsg(2, "ChCliSetOverrideId (agent %u, value 0x%08x): not an NPC record", agent, value);
    return;
  }
  ChCliBase* object = static_cast<ChCliBase*>(record);
  if (value == 0) {
    // Value 0 takes the override away, and the agent then shows its base id again. The object and
    // the view each hold the state, so both are changed.
    object->overrideId = 0;
    AvCharClearOverrideId(agent);
    return;
  }
  // A value of 5 gives 0x20000005. The largest value allowed, 0x0FFFFFFF, gives 0x2FFFFFFF; one
  // more would carry into the top bits and turn the id into a player's, 0x30000000.
  object->overrideId = CH_CLI_ID_NPC + value;
  AvCharSetOverrideId(agent, object->overrideId);
}

void ChCliSetOwnName(const wchar* name) {
  if (ChCliContext* c = ChCliGetContext()) c->ownName.Set(name);
}

namespace {

// The preferences are loaded at start, before any connection; a message that
// comes earlier (a harness without them) leaves them alone.
bool PrefsReady(const char* op) {
  if (PrIsLoaded()) return true;
  LogMsg(2, "%s: preferences not loaded", op);
  return false;
}

}  // namespace

void ChCliLoadServerPrefs(uint32_t count, const uint8_t* bytes) {
  // With a count of 0 the byte pointer is not passed on, so the caller's pointer does not matter
  // then.
  if (PrefsReady("ChCliLoadServerPrefs")) PrApplyCharacterBlob(count, count ? bytes : nullptr);
}

// The listeners of this number read {0, 0, 1} as a warning record.
void ChCliNotice185() {
  GameEvtAcctTimerWarningRec rec{0, 0, 1};
  GameEvtSend<GameEvtAcctTimerWarning>(&rec);
}

void ChCliAddText(const wchar* text, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (c->textList.Count() >= CH_CLI_TEXTS_MAX) {
    // Logged once per filling: either way of clearing the list, and the reset, arm the message
    // again.
    if (!c->textListFullLogged) LogMsg(2, "ChCliAddText: more than %u texts before a clear; dropped", CH_CLI_TEXTS_MAX);
    c->textListFullLogged = true;
    return;
  }
  ChCliTextEntry* e = c->textList.AddNew();
  // The entry is filled before the event, so a listener that walks the list with ChCliNextText
  // finds the new text complete. The event itself carries the caller's pointer, not the entry's.
  e->value = value;
  e->text.Set(text);
  GameEvtCharTextAddedRec rec{text, value};
  GameEvtSend<GameEvtCharTextAdded>(&rec);
}

void ChCliClearTextList() {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // Setting the count to 0 keeps the storage for the next texts, where ChCliClearTexts and the
  // reset free it.
  c->textList.SetCount(0);
  c->textListFullLogged = false;
  GameEvtSend<GameEvtCharTextsCleared>();
}

void ChCliAgentViewNotice191(uint32_t agent) {
  if (agent != 0) AvCharNotice191(agent);
  // For the player's own agent the event follows the view's notice, so its listeners run after the
  // view has been told. The zero test keeps agent 0 from matching a missing own agent.
  if (agent != 0 && agent == ChCliGetPlayerAgentId()) GameEvtSend<GameEvtCharViewCreated>(agent);
}

// Values pile up here over as many calls as it takes; ChCliScoreLoad or ChCliScoreAddRow then uses
// them all at once. A batch that does not fit is dropped whole, never in part.
void ChCliScoreGather(uint32_t count, const uint32_t* values) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // More than a whole table's values can only be a fault of the server's:
  // dropped, so that the next load or row finds its values short and is refused.
  if (count > SCORE_PENDING_MAX - c->pendingScores.Count()) {
    LogMsg(2, "ChCliScoreGather: %u values beyond the %u a table holds are dropped", count, SCORE_PENDING_MAX);
    return;
  }
  // The check above keeps the pending count at or below SCORE_PENDING_MAX, so its subtraction
  // cannot wrap. Comparing against the room left also avoids a sum that a huge count could
  // overflow.
  c->pendingScores.Append(values, count);
}
void ChCliScoreNotice(uint32_t first, const wchar* firstText, uint32_t second, const wchar* secondText,
                      uint32_t third) {
  GameEvtCharScoreNoticeRec rec{first, firstText, second, secondText, third};
  GameEvtSend<GameEvtCharScoreNotice>(&rec);
}
// The gathered values are used up, whether the table took them or refused
// them: a load frees them, a row keeps their storage for the next row.
void ChCliScoreLoad(uint32_t rows, uint32_t columnMask) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (ScoreLoad(&c->score, rows, columnMask, c->pendingScores.Data(), c->pendingScores.Count()))
    GameEvtSend<GameEvtCharScoreLoaded>();
  c->pendingScores.FreeStorage();
}

void ChCliScoreAddRow(uint32_t row, uint32_t columnMask) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (ScoreAddRow(&c->score, row, columnMask, c->pendingScores.Data(), c->pendingScores.Count())) {
    // The count is read after the row went in, so it includes the new row.
    GameEvtCharScoreRowsRec rec{ScoreRowCount(&c->score)};
    GameEvtSend<GameEvtCharScoreRowAdded>(&rec);
  }
  c->pendingScores.SetCount(0);
}

void ChCliNotice207(uint32_t first, uint32_t second) {
  GameEvtCharTripleRec rec{15, first, second};
  GameEvtSend<GameEvtCharNotice207>(&rec);
}

void ChCliSkillReplace(uint32_t newSkill, uint32_t oldSkill, uint32_t copy) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The event is sent only when the replacement took place; a refused one leaves the windows
  // untouched.
  if (SkillKnownReplace(&c->skills, newSkill, oldSkill, copy)) GameEvtSend<GameEvtCharSkillReplaced>(newSkill);
}
void ChCliApplyPrefDefaults(uint32_t agent, uint32_t value) {
  if (PrefsReady("ChCliApplyPrefDefaults")) {
    PrSetValue(34, value);
    PrSetValue(35, 20);
    // Both ends are included, so five switches are turned on.
    for (uint32_t id = 73; id <= 77; ++id) PrSetBool(id, 1);
  }
  // Both events go out even when the preferences were not loaded and nothing was stored.
  GameEvtSend<GameEvtCharPrefDefaults>(value);
  GameEvtCharAgentRec rec{agent};
  GameEvtSend<GameEvtCharSkillBarChanged>(&rec);
}

void ChCliNotice248(uint32_t first, uint32_t second) {
  GameEvtCharPairRec rec{first, second};
  GameEvtSend<GameEvtCharNotice248>(&rec);
}

// This clears the tables that describe the agent. Its name slot, NPC party entry and henchman
// entry are not touched here; ChCliAgentDropped removes those. An agent without an effect source
// is fine, since erasing a missing key does nothing.
void ChCliRemoveAgent(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  AttribRecordRemove(&c->attrib, agent);
  BuffRemoveAgent(&c->buffs, agent);
  ProfessionRemoveAgent(&c->agentTables, agent);
  SkillBarRemoveAgent(&c->skills, agent);
  HeroRemoveAgent(&c->heroes, agent);
  PetRemoveAgent(&c->pets, agent);
  c->effectSources.erase(agent);
}

void ChCliSetEffectPair(uint32_t first, uint32_t second) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // Both halves are stored before the event, so a listener reading them through the two getters
  // sees a matching pair.
  c->effectPair[0] = first;
  c->effectPair[1] = second;
  GameEvtCharPairRec rec{first, second};
  GameEvtSend<GameEvtCharEffectPair>(&rec);
}

void ChCliNotice254(const wchar* text, uint32_t kind) {
  GameEvtCharNotice254Rec rec{kind, text};
  GameEvtSend<GameEvtCharNotice254>(&rec);
}

void ChCliAgentDropped(uint32_t agent) {
  ChCliContext* ctx = ChCliGetContext();
  if (!ctx) return;
  const uint32_t i = NpcPartyLowerBound(ctx->npcParty, agent);
  if (i < ctx->npcParty.Count() && ctx->npcParty[i].agentId == agent) {
    // The party client must be told before the entry is deleted, because the party id is read from
    // it. This mirrors the additions made in ChCliAddNpcPartyMember.
    ForEachMissionEntry(ctx->npcParty[i].partyId, agent, PyCliRemoveExtraAgent);
    ctx->npcParty.DeleteAt(i);
  }
  AvCharNotice62(agent);
  // The slot table is indexed by agent id and may be shorter than the id, in which case there is
  // nothing to clear. The slot is reset in place, since deleting it would shift the slots of later
  // agents.
  if (agent < ctx->slots.Count()) {
    ChCliAgentSlot& slot = ctx->slots[agent];
    slot.name.Clear();
    slot = ChCliAgentSlot();
  }
  const uint32_t h = LowerBound(ctx->henchmen, agent);
  if (h < ctx->henchmen.Count() && ctx->henchmen[h] == agent) {
    ctx->henchmen.DeleteAt(h);
    // There is room again, so a later overflow deserves a new log line.
    ctx->henchmenFullLogged = false;
    GameEvtCharAgentRec rec{agent};
    // Sent after the deletion, so a listener walking the list with ChCliNextHenchman no longer
    // meets this agent.
    GameEvtSend<GameEvtCharHenchmanRemoved>(&rec);
  }
}

// ---- Queries -----------------------------------------------------------------------------

int ChCliNextText(uint32_t* cursor, ChCliTextItem* out) {
  const ChCliContext* ctx = ChCliGetContext();
  // The cursor is a plain index that starts at 0. At the end it is left where it is, so a walk
  // that ended can go on if texts are added later.
  if (!ctx || *cursor >= ctx->textList.Count()) {
    *out = ChCliTextItem{};
    return 0;
  }
  const ChCliTextEntry& e = ctx->textList[(*cursor)++];
  *out = ChCliTextItem{e.text.Get(), e.value};
  return 1;
}

const uint32_t* ChCliNextHenchman(uint32_t* cursor) {
  const ChCliContext* ctx = ChCliGetContext();
  if (!ctx || *cursor >= ctx->henchmen.Count()) return nullptr;
  // Henchmen come in ascending agent id. The pointer leads into the array and the cursor is an
  // index, so a change to the list during a walk can invalidate the one and make the other repeat
  // or skip an entry.
  return &ctx->henchmen[(*cursor)++];
}

const uint32_t* ChCliGetEffectSource(uint32_t agent) {
  const ChCliContext* ctx = ChCliGetContext();
  if (!ctx) return nullptr;
  // Looking up with find, not with the index operator, keeps a query from creating an entry. The
  // pointer stays good while other agents are added, until this agent's entry is erased or the
  // table is reset.
  auto found = ctx->effectSources.find(agent);
  return found == ctx->effectSources.end() ? nullptr : &found->second;
}

// In these getters 0 can mean a stored 0 as well as no character client.
uint32_t ChCliGetValue112() { return ChCliGetContext() ? ChCliGetContext()->value112 : 0; }
uint32_t ChCliGetValue124() { return ChCliGetContext() ? ChCliGetContext()->value124 : 0; }
uint32_t ChCliGetKind64Agent() { return ChCliGetContext() ? ChCliGetContext()->kind64Agent : 0; }
uint32_t ChCliGetEffectPairA() { return ChCliGetContext() ? ChCliGetContext()->effectPair[0] : 0; }
uint32_t ChCliGetEffectPairB() { return ChCliGetContext() ? ChCliGetContext()->effectPair[1] : 0; }
uint32_t ChCliGetCharFlags() { return ChCliGetContext() ? ChCliGetContext()->charFlags : 0; }

int ChCliIsNpcPartyMember(uint32_t agent) {
  const ChCliContext* ctx = ChCliGetContext();
  return ctx && FindNpcPartyEntry(ctx, agent) ? 1 : 0;
}

const ChCliCharRecord* ChCliGetNpcPartyRecord(uint32_t agent) {
  const ChCliContext* ctx = ChCliGetContext();
  const ChCliNpcPartyEntry* e = ctx ? FindNpcPartyEntry(ctx, agent) : nullptr;
  // Without a character client the entry is null too, so that case also ends here. Callers unsure
  // of the agent should ask ChCliIsNpcPartyMember first.
  EDASSERTMSG(e != nullptr, "ChCliApi.cpp: agent without an NPC party entry");
  return ChCliGetCharEntryById(e->characterId);
}

// ---- Reset -------------------------------------------------------------------------------

// Leaving a map empties what belonged to it, in the fields' order; what the
// account keeps across maps (completed quests, map progress, the map-cell
// bits and size, title ranks, the fourth faction value) stays.
void ChCliReset() {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The context owns this record. The pointer is set to null right after, so that
  // ChCliGetContextHead answers null and a second reset deletes nothing.
  delete c->pendingTitle;
  c->pendingTitle = nullptr;
  c->chatText.FreeStorage();
  c->speechText.FreeStorage();
  c->chatBroken = c->speechBroken = false;
  c->collectedA.FreeStorage();
  c->collectedB.FreeStorage();
  c->grid = ChCliGridDownload();
  c->locationTags.FreeStorage();
  c->locationTagsDropped = false;
  c->pendingScores.FreeStorage();
  ChCliObservedClear(&c->observed);
  c->npcParty.FreeStorage();
  c->waypoint = AgPosUnset();
  ChCliAttribClear(&c->attrib);
  c->textList.FreeStorage();
  c->textListFullLogged = false;
  ChCliBuffClear(&c->buffs);
  ChCliQuestClear(&c->quests);
  // Cleared together with the quest log, so that no active quest id outlives the quests it refers
  // to.
  c->activeQuest = 0;
  c->announcedFiles.FreeStorage();
  c->charFlags = 0;
  for (uint32_t& w : c->attackPieces) w = 0;
  c->missions.FreeStorage();
  c->henchmen.FreeStorage();
  c->henchmenFullLogged = false;
  ChCliHeroClear(&c->heroes);
  // Swapping with an empty temporary releases the table's buckets as well, which clear() need not
  // do.
  std::unordered_map<uint32_t, uint32_t>().swap(c->effectSources);
  ChCliMoraleClear(&c->morale);
  c->pendingAgentValue = 0;
  ChCliObserverClear(&c->observer);
  c->ownPlayerNumber = 0;
  // The object is only forgotten here, not destroyed.
  c->ownObject = nullptr;
  c->value112 = c->value124 = c->value125 = 0;
  c->ownName.Clear();
  c->lastSentPosition = AgPosUnset();
  c->kind64Agent = 0;
  c->ownStance = 0;
  ChCliPetClear(&c->pets);
  ChCliAgentTablesClear(&c->agentTables);
  ChCliScoreClear(&c->score);
  ChCliSkillClear(&c->skills);
  ChCliPointSoundsClose(c);
  for (auto& counter : c->counters) counter[0] = counter[1] = 0;
  c->counterRefreshPending = 0;
  // Index 3, the fourth value, is left out on purpose of the rule above: it belongs to the
  // account.
  c->factions[0] = c->factions[1] = c->factions[2] = 0;
  c->visibilityFlags = 0;
  c->slots.FreeStorage();
  c->markers.FreeStorage();
  c->npcRecords.FreeStorage();
  c->players.FreeStorage();
  ChCliTitleClear(&c->titles);
  c->effectPair[0] = c->effectPair[1] = 0;
}

// ---- Forwarders and the skill search ---------------------------------------------------

const ChCliTitleRecord* ChCliGetContextHead() { return ChCliGetContext() ? ChCliGetContext()->pendingTitle : nullptr; }
const GameEvtCharTitleRec* ChCliGetContextRecord() {
  const ChCliTitleRecord* head = ChCliGetContextHead();
  // The address lies inside the pending title record, so it is good only until that record is
  // replaced or the map is reset. The null test must come first, as a member of a null record has
  // no address to give.
  return head ? &head->rec : nullptr;
}

// These three need no character client: they work on their arguments alone.
uint32_t ChCliPackField(uint32_t field, uint32_t value) { return CharDataSetField(field, value); }
uint32_t ChCliUnpackField(uint32_t field, uint32_t word) { return CharDataGetField(field, word); }
void ChCliUnpackCharWord(uint32_t xp, uint32_t* start, uint32_t* next) { CharDataLevelBounds(xp, start, next); }

int ChCliFindNextSkill(uint32_t campaign, uint32_t profession, uint32_t* cursor, uint32_t* skill) {
  // The search starts one past the cursor, so a cursor of 0 begins at skill 1, and passing the
  // cursor back unchanged continues after the last hit. The last id tried is 3421. At the end the
  // cursor becomes 3422, and a further call starts beyond the limit and answers 0 again.
  for (uint32_t id = *cursor + 1; id < CH_CLI_SKILL_END; ++id) {
    const ConstSkillRec* rec = ConstGetSkill(id);
    if (rec->usable == 1 && rec->campaign == campaign && rec->profession == profession) {
      *cursor = *skill = id;
      return 1;
    }
  }
  *cursor = *skill = CH_CLI_SKILL_END;
  return 0;
}
