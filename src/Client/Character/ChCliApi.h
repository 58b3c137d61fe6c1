#pragma once
// The character client: what the game server reports about the characters of
// the map instance beyond their movement (the players by player number and
// the agents they control, the records of non-player characters, per-agent
// appearance words and names, and the per-character tables), kept per
// context in property slot 11 and changed by the character messages. The
// windows, the game view and the agent view read it through the accessors
// below.
//
// Every function works on the calling thread's context. Without a character
// client there, readers answer 0 or null and nothing grows.
//
// Character ids: the top four bits give the kind, 2 a non-player character
// record (id - 0x20000000 indexes the record table), 3 a player (id -
// 0x30000000 is the player number). Player number 0 means none.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Agent/AgentApi.h"

#include <cstdint>

class CharClient;
struct ChCliCharRecord;

constexpr uint32_t CH_CLI_KIND_NPC = 2;
constexpr uint32_t CH_CLI_KIND_PLAYER = 3;
constexpr uint32_t CH_CLI_ID_NPC = 0x20000000;
constexpr uint32_t CH_CLI_ID_PLAYER = 0x30000000;
// Player numbers above this are a caller's fault (a fatal assertion).
constexpr uint32_t CH_CLI_NUMBER_MAX = 0x0FFFFFFF;
constexpr uint32_t CH_CLI_COMPOSITES_MAX = 8;
constexpr uint32_t CH_CLI_SLOT_WORDS = 5;

// Character data words (ChCliCharRecord::data).
constexpr uint32_t CH_CLI_DATA_SCALE_TINT = 2;  // top byte: scale in percent; low three bytes: tint
constexpr uint32_t CH_CLI_DATA_APPEARANCE = 3;  // packed fields (CharDataGetField)
constexpr uint32_t CH_CLI_DATA_FLAGS = 4;
constexpr uint32_t CH_CLI_DATA_PRIMARY = 5;
constexpr uint32_t CH_CLI_DATA_SECONDARY = 6;
constexpr uint32_t CH_CLI_DATA_LEVEL = 7;
constexpr uint32_t CH_CLI_DATA_WORDS = 8;
// Flag word bits.
constexpr uint32_t CH_CLI_FLAG_COMPOSITE_GEOMETRY = 1u << 2;  // the record's composite ids make the model
constexpr uint32_t CH_CLI_FLAG_HAS_AGENT = 1u << 3;
constexpr uint32_t CH_CLI_FLAG_11 = 1u << 11;

// The kind of a character id: its top four bits.
inline uint32_t ChCliIdKind(uint32_t characterId) { return characterId >> 28; }

// ---- Life cycle --------------------------------------------------------------------------
// The slot-11 constructor and destructor, which the character block's factory
// calls (installed at program start). Destroy accepts null.
CharClient* ChCliContextCreate();
void ChCliContextDestroy(CharClient* client);

// Empties the per-map state when the mission client leaves a map; the
// account's lasting state (completed quests, map progress and map-cell bits,
// title ranks, the fourth faction value) stays.
void ChCliReset();

// ---- Players -----------------------------------------------------------------------------
// The growing accessors make the table hold n + 1 entries first. A number at
// or above the server's bound (65,536) answers as one past the end and grows
// nothing; one above CH_CLI_NUMBER_MAX is logged as well.
uint32_t ChCliGetPlayerAgent(uint32_t n);               // grows; 0 when unknown
const ChCliCharRecord* ChCliGetAgentChar2(uint32_t n);  // grows; the entry's data and display name
// The agent of the player's own character (the mission client's player number); 0 when none.
uint32_t ChCliGetPlayerAgentId();
// The same, under the name the windows use where they want the player's agent
// (callers that want the player number call MsCliGetPlayerNumber).
inline uint32_t MsCliGetPlayerAgentId() { return ChCliGetPlayerAgentId(); }
// The player's own character record; null when the own player has no agent.
const ChCliCharRecord* ChCliGetPlayerCharRecord();
// The player number whose entry holds `agent`; 0 when none (an NPC, agent 0).
uint32_t ChCliGetPlayerNumberOfAgent(uint32_t agent);
// The plain name; null past the end of the table or when unset.
const wchar* ChCliGetPlayerEntryName(uint32_t n);
const wchar* ChCliGetCharName(uint32_t n);
// The display name: the own name for the own player number once it is set,
// else the entry's display name; null past the end.
const wchar* ChCliGetCharNameText(uint32_t n);
// The own name (message 176); null before it.
const wchar* ChCliGetOwnName();
// The first player number from 1 whose plain name equals `name` exactly; 0 when none.
uint32_t ChCliFindPlayerByName(const wchar* name);
// The member block of player n's leader: {player number, value} and the
// leader's members. Both numbers must lie inside the table (fatal assertion).
struct ChCliMemberBlock;
const ChCliMemberBlock* ChCliGetPlayerEntryBlock(uint32_t n);
// The value of player n's leader block; 0 when n or its leader lies past the table.
uint32_t ChCliGetPlayerBlockValue(uint32_t n);
// The value of message 245 for player n; 0 past the end.
uint32_t ChCliGetPlayerValue(uint32_t n);
// Bit 11 of the own entry's flag word; 0 without an own player number.
int ChCliPlayerHasFlag11();

// ---- Character records and agents --------------------------------------------------------
// Kind 2: the NPC record; kind 3: the player's character data. Another kind,
// or an index past its table, is a fatal assertion.
const ChCliCharRecord* ChCliGetCharEntryById(uint32_t characterId);
// Data word `word` of a character's record; 0 for an id that names no record
// (a monster class: word 0 its model file, word 1 its skin texture file).
uint32_t ChCliGetCharEntryWord(uint32_t characterId, uint32_t word);
// The agent must be a character (fatal assertion). The shown id is the
// override id when set, else the base id; an id that names no record (one the
// server has not sent, or of another kind) reads as an empty record.
const ChCliCharRecord* ChCliGetAgentCharRecord(uint32_t agent);
const ChCliCharRecord* ChCliGetAgentBaseRecord(uint32_t agent);
// The flag word of the agent's shown record (ChCliGetAgentCharRecord); 0 without the client.
uint32_t ChCliGetAgentCharFlags(uint32_t agent);
uint32_t ChCliGetAgentScaleTint(uint32_t agent);
uint32_t ChCliGetAgentLevel(uint32_t agent);
// 1 and the next composite of a kind-2 character whose bit is clear in the
// agent's composite mask, the cursor moved past it; 0 at the end and for
// every other kind.
int CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* cursor, uint32_t* value);
// The agent's slot: appearance word 0, word i (0-4) of the first and the
// second group of five. The agent must lie inside the slot table and i be at
// most 4 (fatal assertions).
uint32_t ChCliGetAgentSlot(uint32_t agent);
uint32_t ChCliGetAgentSlotWord(uint32_t agent, uint32_t i);
uint32_t ChCliGetAgentSlotObject(uint32_t agent, uint32_t i);
// The name to show for an agent: the own name for the own agent, the slot's
// name, a hero's name, string 3 for an agent the world does not know, else
// the name of the record of its base id.
const wchar* ChCliGetAgentName(uint32_t agent);

// ---- The character API's small tables ----------------------------------------------------
// The text list (messages 186, 187): 1 and the entry at the cursor, the
// cursor advanced; 0 and a zeroed item at the end. The text lives until the
// list changes.
struct ChCliTextItem {
  const wchar* text = nullptr;
  uint32_t value = 0;
};
int ChCliNextText(uint32_t* cursor, ChCliTextItem* out);
// The henchman agent at the cursor, the cursor advanced; null at the end.
const uint32_t* ChCliNextHenchman(uint32_t* cursor);
// The value of the agent's first effect source (message 148); null when none.
const uint32_t* ChCliGetEffectSource(uint32_t agent);
// The stored values of messages 112, 124, 91 and 253, and the kind-64 agent; 0 before them.
uint32_t ChCliGetValue112();
uint32_t ChCliGetValue124();
uint32_t ChCliGetCharFlags();
uint32_t ChCliGetKind64Agent();
uint32_t ChCliGetEffectPairA();
uint32_t ChCliGetEffectPairB();
// Whether the agent has an NPC party entry (message 171); its NPC record (the
// agent must have an entry: fatal assertion).
int ChCliIsNpcPartyMember(uint32_t agent);
const ChCliCharRecord* ChCliGetNpcPartyRecord(uint32_t agent);

// ---- Titles, counters and faction values ------------------------------------------------
// The shown value of counter n (n at most 14: fatal assertion).
uint32_t ChCliGetCharWord(uint32_t n);
// From the shown values: 4 when counters 1 and 3 are equal, else 1 when
// counter 3 is the greater, else 0.
uint32_t ChCliCompareCounters13();
uint32_t ChCliGetFaction1();
uint32_t ChCliGetFaction2();
uint32_t ChCliGetFaction3();
uint32_t ChCliGetFaction4();
// 1 when visibility bit `bit` (at most 7: fatal assertion) is set; the whole word.
uint32_t ChCliTestVisibilityFlag(uint32_t bit);
uint32_t ChCliGetVisibilityFlags();
// Title n of the title table and its two texts (n must lie inside the table:
// fatal assertion); a text is null until message 247 writes the entry.
struct ChCliTitleEntry;
const ChCliTitleEntry* ChCliGetTitleEntry(uint32_t n);
const wchar* ChCliGetTitleText1(uint32_t n);
const wchar* ChCliGetTitleText2(uint32_t n);
// Word 1 of title n (its current value); 0 past the end.
uint32_t ChCliGetTitleValue(uint32_t n);
// Word `word` (0-7) of title n (word 2 names its rank, word 6 is its divisor); 0 past the end.
uint32_t ChCliGetTitleWord(uint32_t n, uint32_t word);
// The next title number from *cursor on whose value is non-zero, the cursor
// moved past it; -1 at the end.
int32_t ChCliNextTitle(uint32_t* cursor);
// Rank n of the rank table (inside the table: fatal assertion).
struct ChCliTitleRank;
const ChCliTitleRank* ChCliGetTitleRank(uint32_t n);
// The size of the rank table (0 without the client): a rank number from a
// peer is checked against it before the lookups above.
uint32_t ChCliGetTitleRankCount();
// Rank n's flag word and value; 0 and 0 past the end.
void ChCliGetTitleRankValues(uint32_t n, uint32_t* flags, uint32_t* value);
// Rank n's text when `compose` is 0. Otherwise a new encoded string (valid
// until the next text flush): string 10 (sex flag set) or 11, then string
// 33146 with the rank's text (kind 10) and its value's text (kind 11).
const wchar* ChCliGetEntryText(uint32_t n, uint32_t sexFlag, uint32_t compose);

// ---- Buffs -------------------------------------------------------------------------------
// Entry *index of the buffs `agent` maintains (sources) or that sit on it
// (targets), the index advanced; null when the agent has no buffs recorded
// or the index has reached the end.
struct BuffSource;
struct BuffTarget;
const BuffSource* BuffSourceNext(uint32_t agent, uint32_t* index);
const BuffTarget* BuffTargetNext(uint32_t agent, uint32_t* index);

// ---- Attributes --------------------------------------------------------------------------
// The agent must have an attribute record (fatal assertion) and an
// attribute be at most 50. Slots live until the agent's record changes.
struct AttribSlot;
// The slot of the *index-th listed attribute, the index advanced; null past the end.
const AttribSlot* ChCliGetAttributeList(uint32_t agent, uint32_t* index);
const AttribSlot* ChCliGetAgentAttribute(uint32_t agent, uint32_t attribute);
// Whether the agent has an attribute record (the server sends one per character it describes).
bool ChCliHasAttributeRecord(uint32_t agent);
// The unspent points (outstanding raises and lowerings included) and the second count.
int32_t ChCliGetAttributePoints(uint32_t agent);
uint32_t ChCliGetAttributePoints2(uint32_t agent);
// The player's requests, applied locally at once (messages 14 and 15).
// Lowering at rank 0 does nothing. A raise answers the raise cost it found;
// it was refused, and nothing changed or was sent, when that is 0, -1 (not
// raisable) or more than the unspent points.
void ChCliAttribLower(uint32_t agent, uint32_t attribute);
int32_t ChCliAttribRaise(uint32_t agent, uint32_t attribute);
// Message 16 with at most 16 entries (fatal assertion); nothing changes locally.
void ChCliAttribSendSet(uint32_t agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks);

// ---- Equipment ----------------------------------------------------------------------------
// The agent view's equipment slot of message slot 0-8 (slots 7 and 8 are the
// costumes), and the inverse; a slot above 8 is a fatal assertion.
uint32_t ChCliGetViewSlot(uint32_t slot);
uint32_t ChCliGetViewSlotB(uint32_t viewSlot);
// The item in view slot `viewSlot` of the agent's character object; 0 when
// empty or when the agent has no object. A view made late takes its
// equipment from here.
uint32_t ChCliGetAgentEquipView(uint32_t agent, uint32_t viewSlot);

// ---- Pets and heroes -----------------------------------------------------------------------
constexpr uint32_t CH_CLI_HERO_LOOK_WORDS = 5;
constexpr uint32_t CH_CLI_HERO_NAME_CHARS = 20;  // with the terminator
constexpr uint32_t CH_CLI_HERO_DISABLED = 1u << 0;
// A hero of the player's pool. Look pieces are file id | item byte << 16.
struct ChCliHeroEntry {
  uint32_t heroId = 0;
  uint32_t agentId = 0;  // 0: not activated
  uint32_t level = 0;
  uint32_t values[5] = {};
  uint32_t flags = 0;  // CH_CLI_HERO_DISABLED
  uint32_t lookComposite = 0;
  uint32_t lookItems[CH_CLI_HERO_LOOK_WORDS] = {};
  uint32_t lookColors[CH_CLI_HERO_LOOK_WORDS] = {};
  wchar name[CH_CLI_HERO_NAME_CHARS] = {};  // set only with a look composite
};
// A hero of the pool in the world as an agent. Without a move order the
// point is {+infinity, +infinity, 0, 0}.
struct ChCliActiveHero {
  uint32_t heroId = 0;
  uint32_t agentId = 0;
  uint32_t inventoryId = 0;
  uint32_t aiMode = 0;
  float moveX = 0, moveY = 0;
  uint32_t movePlane = 0, moveWord = 0;
  uint32_t target = 0;
};
// A copy of a pet's record; the name lives until the pet table changes.
struct ChCliPetInfo {
  uint32_t agentId = 0;
  uint32_t ownerAgent = 0;
  const wchar* name = nullptr;
  uint32_t petValue1 = 0, petValue2 = 0;
  uint32_t aiMode = 0;
  uint32_t target = 0;
};
// The entry at *cursor of the pool (by hero id) or of the activated heroes
// (by agent id), the cursor advanced; null at the end. Entries live until
// the tables change.
const ChCliHeroEntry* ChCliNextHeroEntry(uint32_t* cursor);
const ChCliActiveHero* ChCliGetHeroTable(uint32_t* cursor);
// The hero block as the party windows read it: the heroes in the party (the
// activated ones) and the most they may add, which is the pool they own.
// Pets are numbered after the party's heroes; the hero picker shows while
// the count is below the smaller of the limit and 7.
uint32_t ChCliGetHeroCount();
uint32_t ChCliGetHeroLimit();
// Null when absent; ChCliHeroLookup also answers where the hero would go.
const ChCliHeroEntry* ChCliFindHeroById(uint32_t hero);
const ChCliHeroEntry* ChCliHeroLookup(uint32_t hero, uint32_t* position);
const ChCliActiveHero* ChCliFindHeroByAgent(uint32_t agent);
// 1 when the hero is disabled; 0 for an unknown hero.
uint32_t ChCliHeroTest(uint32_t hero);
// Gives the hero the player's look (composite 0 takes it away); nothing for
// a hero not in the pool.
void ChCliHeroSetPlayerLook(uint32_t hero, uint32_t lookComposite);
// 1 and a copy of the pet at *cursor (by agent id), the cursor advanced; 0 at the end.
int ChCliNextPet(uint32_t* cursor, ChCliPetInfo* out);
// 1 and a copy of the agent's pet record; 0 when the agent is no pet.
int ChCliFindPet(uint32_t agent, ChCliPetInfo* out);

// ---- Professions and the score table -----------------------------------------------------
// An agent the server has not reported answers 11 for both professions and 0 for the bits.
uint32_t ChCliGetPrimaryProfession(uint32_t agent);
uint32_t ChCliGetSecondaryProfession(uint32_t agent);
uint32_t ChCliGetSecondaryBits(uint32_t agent);
// 1 and the next score column from *cursor on that has rows, the cursor
// moved past it; 0 at the end.
int ChCliScoreQueryB(uint32_t* cursor, uint32_t* column);
// The three words of a row of a column; null outside the table.
const uint32_t* ChCliScoreCell(uint32_t column, uint32_t row);

// ---- Skill bars and known skills ---------------------------------------------------------
// An agent's bar has eight slots, 0 to 7. Agent 0 names a bar only while bit 1
// of the character flags word (message 91) is set: the queries that take a
// slot assert it, and a slot above 7 where marked "asserted".
constexpr uint32_t CH_CLI_BAR_SLOTS = 8;
constexpr uint32_t CH_CLI_CHAR_FLAG_AGENT0 = 1u << 1;
// One bar slot. The recharge end is a millisecond tick (TimeGetMs): 0 ready,
// 0xFFFFFFFF recharging without end. `copy` counts from 0 among the slots
// holding the same skill.
struct SkillSlot {
  uint32_t adrenaline;
  uint32_t adrenalineShown;
  uint32_t rechargeEnd;
  uint32_t skillId;  // 0: an empty slot
  uint32_t copy;
};
static_assert(sizeof(SkillSlot) == 20);
// The slot's skill and copy (asserted); both 0 without a bar.
uint32_t ChCliSkillQuery(uint32_t agent, uint32_t slot, uint32_t* copy);
// The adrenaline the slot shows (asserted); 0 without a bar.
uint32_t ChCliSkillSlotAdrenaline(uint32_t agent, uint32_t slot);
// 1 when the slot is disabled, has a use waiting for the server, or is the
// slot being used; 0 otherwise and without a bar.
uint32_t ChCliSkillSlotDisabled(uint32_t agent, uint32_t slot);
uint32_t ChCliSkillSlotPending(uint32_t agent, uint32_t slot);
uint32_t ChCliSkillUsable(uint32_t agent, uint32_t slot);
// Milliseconds until the slot is ready (asserted): 0 when ready or without a
// bar, 2,147,483,647 for a recharge without end, at least 1 while the server
// has not cleared a recharge whose end has passed.
uint32_t ChCliSkillSlotRecharge(uint32_t agent, uint32_t slot);
// The first slot holding exactly (skill, copy), its index in *index (may be
// null); null when none.
const SkillSlot* ChCliSkillQuery3(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t* index);
// The copies of a known skill; 0 when it is not known.
uint32_t ChCliSkillQuery2(uint32_t skill);
// The bar's test of a use of the slot: 0 when it may be used; 1 while the
// slot's skill is the one being used.
uint32_t ChCliSkillTest(uint32_t agent, uint32_t slot);
// The player's bar requests: each is sent only when the bar exists and the
// instance type is 0 or the character flags word has bit 1, and is applied
// to the bar at once (the bar's contents event follows). The load takes at
// most 8 skills; a skill named again gets the next copy.
void ChCliSkillBarSetSlot(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy);
void ChCliSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t* skills);
// Swaps two slots (with their disabled bits) when the bar exists: request
// 100 when both hold skills, 101 (the filled slot's skill to the empty slot)
// when one does, nothing when neither does.
void ChCliSkillBarSwap(uint32_t agent, uint32_t slotA, uint32_t slotB);
// The next known skill at or after *cursor: 1 with the skill and its copies,
// the cursor moved past it; 0 with both 0 at the end.
int ChCliNextKnownSkill(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
// A controlled agent's use (request 32) or stop (33) of its bar slot: sent
// only in instance type 1 (else the type is answered) with the bar there; 0
// otherwise. The hero commander stops the agent's active slot and uses the others.
uint32_t SkillUseForAgent(uint32_t agent, uint32_t slot, uint32_t target);
uint32_t SkillStopForAgent(uint32_t agent, uint32_t slot);

// ---- Forwarders and the skill search -----------------------------------------------------
// The pending title record; null when none.
struct ChCliTitleRecord;
const ChCliTitleRecord* ChCliGetContextHead();
// The same record as the windows read it from its events (0x1000002A to
// 0x1000002C): its name and six values; null when none.
struct GameEvtCharTitleRec;
const GameEvtCharTitleRec* ChCliGetContextRecord();
// Character data fields 0-7 packed into and read from a data word; the
// experience at which the level holding `xp` begins and the next one begins.
uint32_t ChCliPackField(uint32_t field, uint32_t value);
uint32_t ChCliUnpackField(uint32_t field, uint32_t word);
void ChCliUnpackCharWord(uint32_t xp, uint32_t* start, uint32_t* next);
// One past the last skill id.
constexpr uint32_t CH_CLI_SKILL_END = 3422;
// The next skill after *cursor that may stand in a template, of `campaign`
// and `profession`: 1 with its id in *cursor and *skill; 0 with both at
// CH_CLI_SKILL_END when there is none.
int ChCliFindNextSkill(uint32_t campaign, uint32_t profession, uint32_t* cursor, uint32_t* skill);

// ---- Quest log -------------------------------------------------------------------------
// The quest and mission ids the windows pass must be in the log (fatal
// assertion); texts come back as empty strings, never null, and live until
// the entry changes.
constexpr uint32_t CH_CLI_MAP_NONE = 877;  // no map
constexpr uint32_t CH_CLI_QUEST_HAS_DETAILS = 1u << 0;
constexpr uint32_t CH_CLI_QUEST_MARKER_SET = 1u << 1;
// The end of the quest and mission cursors.
constexpr uint32_t CH_CLI_END = 0xFFFFFFFF;

// A bit set of the character client: bit n in word n / 32. The words live
// until the set changes.
struct ChCliBits {
  const uint32_t* words = nullptr;
  uint32_t count = 0;
};
struct ChCliQuestInfo {
  const wchar* name;
  const wchar* description;
  uint32_t flags;
};
void ChCliGetQuestInfo(uint32_t questId, ChCliQuestInfo* out);
struct ChCliQuestDetails {
  const wchar* detail1;
  const wchar* detail2;
  const wchar* third;
  uint32_t value;
};
// 0 while the quest's details have not arrived (flag bit 0); else 1 with the record filled.
int ChCliGetQuestDetails(uint32_t questId, ChCliQuestDetails* out);
// Where a quest points: its marker (none: x and y +infinity) and the marker's map.
struct ChCliQuestPosition {
  uint32_t questId;
  AgPos marker;
  uint32_t mapId;
};
// 1 and the active quest's position when that quest is in the log; else 0
// with quest 0, no marker and map CH_CLI_MAP_NONE. `out` may be null.
int ChCliGetActiveQuest(ChCliQuestPosition* out);
// The quest id at the cursor (an index from 0, advanced); CH_CLI_END at the end.
uint32_t ChCliNextQuestId(uint32_t* cursor);
// The completed-quest bits (bit n: quest n completed).
ChCliBits ChCliGetQuestDoneBits();
// The mission entry id at the cursor (an index from 0, advanced); CH_CLI_END at the end.
uint32_t ChCliNextMissionId(uint32_t* cursor);
struct ChCliMissionInfo {
  const wchar* text;
  uint32_t flags;
};
void ChCliGetMissionEntry(uint32_t id, ChCliMissionInfo* out);

// ---- Maps: the cell grid, markers, the waypoint and progress ----------------------------
// The uncovered cells of the current map, row by row (width / 32 words a
// row); width 0 when no grid has come.
ChCliBits ChCliGetMapCellBits();
void ChCliGetMapCellGridSize(uint32_t* width, uint32_t* height);
// The waypoint; x and y +infinity when none.
void ChCliGetWaypoint(AgPos* out);
struct ChCliMarkerInfo {
  uint32_t number;
  AgPos point;
  uint32_t kind, valueA, valueB;
  const wchar* name;  // null when the server sent none
};
// 1 and the marker when its entry holds one; else 0 with the record zeroed.
int ChCliGetMarker(uint32_t number, ChCliMarkerInfo* out);
// The next marker from the cursor on (an index, advanced past it); 0 at the end.
int ChCliNextMarker(uint32_t* cursor, ChCliMarkerInfo* out);
// 2 when the map's bit is set in the pair's first set, plus 1 when set in its
// second (A: P1 and P2; B: P3 and P4). A bit past a set's end is clear.
uint32_t ChCliTestBitPairA(uint32_t map);
uint32_t ChCliTestBitPairB(uint32_t map);
// The progress sets by map number.
ChCliBits ChCliGetBitSetB();         // P1
ChCliBits ChCliGetProgressBitsP2();  // P2
ChCliBits ChCliGetBitSetA();         // P3
ChCliBits ChCliGetBitSetC();         // P4
ChCliBits ChCliGetProgressBitsP5();  // P5
ChCliBits ChCliGetProgressBitsP6();  // P6

// ---- Relations, target filters and the player's movement ---------------------------------
// How `agent` (a character: fatal assertion otherwise) relates to the player:
// 1 the same side, 2 an animal, 3 a foe, 4-6 kinds of friendly non-players
// of the same side (6 also the neutral stances). 0 without a character client.
uint32_t ChCliGetAgentRelation(uint32_t agent);
// 1 for relations 1, 2, 4, 5 and 6.
uint32_t ChCliRelationIsFriendly(uint32_t relation);
// 1 when `agent` passes filter `kind` (0-19 but 17). Agent 0, a kind out of
// range and a player without a character are fatal assertions.
uint32_t ChCliTargetFilter(uint32_t kind, uint32_t agent);
// Walks the own character along `direction` scaled by `scale`; the signs of
// the forward and sideways input pick the walk's mode. With `send` the
// server is told (message 67).
void ChCliWalkDirection(const float direction[2], int32_t forward, float scale, int32_t sideways, uint32_t send);
// Walks the own character to a point inside the map (message 68).
void ChCliWalkToPoint(const AgPos* point);
// Sends the own character's position when it moved by a unit or changed plane (message 77).
void ChCliSendPointMsg77();
// Asks the server to take the own character to a point inside the map (message 78).
void ChCliSendGoToPoint(const AgPos* point);
// The own character faces `direction`, and turns with `value` (-1 to 1:
// fatal assertion otherwise); both only while it can act.
void ChCliSetPlayerFacing(const float direction[2]);
void ChCliSetOwnTurn(float value);
// The own character's facing target; (0, 0) without one.
void ChCliGetPlayerFacing(float out[2]);
// 1 when the own character captured a position less than 2,500 ms ago.
uint32_t ChCliOwnActedRecently();
uint32_t ChCliOwnStateBit0();
// The value of a level; levels above 20 read level 20's.
uint32_t ChCliGetLevelValue(uint32_t level);
// An agent's morale; 0 when the server has reported none.
uint32_t ChCliMoraleQuery(uint32_t agent);

// ---- Requests ----------------------------------------------------------------------------
// Each sends one character message on the game connection, its arguments as
// the message's fields in order (without a connection: a log line, nothing
// sent). Their guards, where noted: own, the player's own character object
// exists; alive, it can act (state flag CH_CLI_STATE_CANNOT_ACT clear); stop,
// its movement is stopped first; type 0 or 1, the mission client's instance
// type. A guard that fails sends nothing. Arguments out of their documented
// range are a caller's fault (fatal assertion). Map points are {x, y, plane, 0}.
void ChCliSendMsg18(uint32_t questId);  // the quest must be in the log
void ChCliSendMsg19(uint32_t questId);  // the quest must be in the log
void ChCliClearActiveQuest();           // the active quest becomes none (-1) first
// Makes the quest (in the log) active; one with a marker is announced to the
// windows first and sent with flag 0, one without with flag 1.
void ChCliSetActiveQuest(uint32_t questId);
void ChCliSendMsg23(uint32_t agent, uint32_t value);  // value at most 2
void ChCliSendMsg24(uint32_t agent, uint32_t other);
void ChCliSendMsg25(uint32_t agent);
void ChCliSendSlotMsg28(uint32_t agent, uint32_t slot);                   // slot at most 7
void ChCliSendMsg30(uint32_t agent, const AgPos* point, uint32_t value);  // type 1
void ChCliSendMsg31(const AgPos* point, uint32_t value);                  // type 1
void ChCliSendMsg35(uint32_t value);                                      // 1 to 37; type 0
void ChCliSendMsg36(uint32_t value);                                      // 1 to 38; type 0
void ChCliSendMsg37(uint32_t value);
void ChCliSendMsg38(uint32_t agent, uint32_t value);
void ChCliSendMsg39(uint32_t agent, uint32_t value);
void ChCliSendHudPing(uint32_t kind, uint32_t agent);
void ChCliSendMsg42(uint32_t agent, uint32_t value);
void ChCliSendMsg43(uint32_t agent, uint32_t first, uint32_t second);
void ChCliSendMsg44(uint32_t agent, uint32_t value);  // type 1, own, stop
void ChCliSendMsg46();                                // own, alive
void ChCliSendMsg47(uint32_t value);                  // own
// pairs: 2 x count words, each pair travels as one word (second << 16 | first).
void ChCliSendMsg49(uint32_t value, uint32_t count, const uint32_t* pairs);
void ChCliSendMsg50(uint32_t value, uint32_t flag);   // type 1
void ChCliSendMsg50B(uint32_t value, uint32_t flag);  // the same request under the windows' second name
void ChCliSendMsg52();                                // own, and the own agent holds a bundle
void ChCliSendMsg53(uint32_t value);
void ChCliSendMsg56(uint32_t value);
void ChCliSendMsg57(uint32_t agent);                                                       // own, alive, stop
void ChCliSendMsg58(uint32_t value, uint32_t kind, uint32_t count, const uint32_t* list);  // own, alive; at most 4
void ChCliSendMsg59(uint32_t first, uint32_t kind, uint32_t second);                       // own, alive
void ChCliSendMsg60(uint32_t value, const wchar* text, const wchar* shortText);            // own, alive
void ChCliSendMsg62(uint32_t value, const uint32_t* fields);  // own, alive; fields: the seven after the value
void ChCliSendMsg63(uint32_t agent, uint32_t value);          // own, alive, stop
// Own, alive. Whether the choice was sent: the vendor windows mark a request
// pending only then.
bool ChCliSendDialogChoice(uint32_t choice);
void ChCliSendMsg66(uint32_t value);                  // own, alive
void ChCliSendMsg69(uint32_t agent, uint32_t value);  // own, alive, stop
void ChCliSendMsg71(uint32_t agent, uint32_t value);
void ChCliSendMsg72(uint32_t agent);
// Asks the agent's player for a trade. Interim until the request's message is
// known: logs once and sends nothing.
void ChCliRequestTrade(uint32_t agent);
void ChCliSendMsg73(uint32_t value);
// The player selected a character of the own party: its player number.
void ChCliSendMsg74(uint32_t player);
void ChCliSendMsg75(uint32_t count, const uint8_t* bytes);  // own
void ChCliSendMsg79(uint32_t agent);                        // own, alive, stop
void ChCliSendMsg81(uint32_t value);                        // own, alive
// Own, alive; two lists of at most 16 words.
void ChCliSendMsg82(uint32_t kind, uint32_t flag, uint32_t first, uint32_t countA, const uint32_t* listA,
                    uint32_t second, uint32_t countB, const uint32_t* listB);
// Own, alive; two item lists of at most 16, each with the quantities asked
// for (bytes, or null). A quantity list equal to the items' current
// quantities travels as absent; with both absent the request is message 80.
void ChCliSendMsg83(uint32_t kind, uint32_t first, uint32_t countA, const uint32_t* itemsA, const uint8_t* quantitiesA,
                    uint32_t second, uint32_t countB, const uint32_t* itemsB, const uint8_t* quantitiesB);
void ChCliSendMsg84(uint32_t kind, const wchar* text);  // own, alive
void ChCliSendMsg85(uint32_t first, uint32_t second, uint32_t third);
void ChCliSendMsg86(uint32_t agent, uint32_t first, uint32_t second, uint32_t third);
void ChCliSendMsg87(uint32_t agent, uint32_t value);  // own, alive, stop
void ChCliSendMsg88(uint32_t agent, uint32_t value);  // own, alive, stop
void ChCliSendMsg89(uint32_t value);                  // own, alive
void ChCliSendMsg91(uint32_t value);
// The hair style window's new look: the whole appearance word.
inline void ChCliSendAppearance(uint32_t appearance) { ChCliSendMsg91(appearance); }
void ChCliHeroDismiss(uint32_t hero, uint32_t value);
void ChCliHeroSummon(uint32_t hero, uint32_t value);
void ChCliSendMsg93(uint32_t first, uint32_t second);  // own
void ChCliSendMsg94(uint32_t value);
void ChCliSendMsg95();
void ChCliSendMsg96();
void ChCliSendMsg97(uint32_t value);
void ChCliSendMsg102(uint32_t first, uint32_t second);
void ChCliSendMsg199(const wchar* text, uint32_t value);  // value at most 5

// Uses the skill in bar slot `slot` (at most 7) of `agent`'s bar (the windows
// pass the own agent) on `target`: type 1, own, alive. A character that
// cannot act answers the complement of its state flags; a use the bar refuses
// answers the bar's reason; otherwise 0, whether the use was sent or not (an
// empty slot, a campaign the account lacks outside the maps open to every
// skill, a skill of no usable type).
uint32_t ChCliUseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t flag);

// The own character object's state flags of `mask`; 0 without an own object.
uint32_t ChCliOwnObjectQuery(uint32_t mask);

// The agent of a player's character record (the records ChCliGetAgentChar2
// and ChCliGetPlayerCharRecord hand out); 0 for any other record and null.
uint32_t ChCliGetAgentOfCharRecord(const ChCliCharRecord* record);

// ---- Transactions and service requests -----------------------------------------------------
// Own, alive. Each answers whether the request went, so that the vendor and
// guild windows mark a request pending only then.
// Message 80 or 83: see ChCliSendMsg83 for how the quantity lists travel.
bool ChCliSendTransact(uint32_t type, uint32_t goldGiven, uint32_t countGiven, const uint32_t* itemsGiven,
                       const uint8_t* quantitiesGiven, uint32_t goldReceived, uint32_t countReceived,
                       const uint32_t* itemsReceived, const uint8_t* quantitiesReceived);
// Message 82; the inquiry flag travels as 0 or 1.
bool ChCliSendQuoteRequest(uint32_t type, uint32_t inquiry, uint32_t goldGiven, uint32_t countGiven,
                           const uint32_t* itemsGiven, uint32_t goldReceived, uint32_t countReceived,
                           const uint32_t* itemsReceived);
bool ChCliCancelTransact(uint32_t type);                                        // message 81
bool ChCliRequestGuildTabard(uint32_t price, const uint32_t design[7]);         // message 62
bool ChCliRequestGuildRegister(uint32_t price, const wchar* name, const wchar* tag);  // message 60
// Message 58: the cost, the service and at most 4 further values.
bool ChCliRequestGuildService(uint32_t service, uint32_t cost, uint32_t count, const uint32_t* values);
bool ChCliRequestFactionDonation(uint32_t value, uint32_t faction, uint32_t amount);  // message 59
bool ChCliRequestAccountName(uint32_t value, const wchar* name);                     // message 84

// The gold price of learning a skill: CharDataPrice(n), a negative n reading entry 0.
uint32_t ChCliSkillPrice(int32_t n);

// The active quest's position as the world map reads it: the quest id in
// *agent, its marker point and map; 1, or 0 with quest 0, no marker and map
// CH_CLI_MAP_NONE when no quest is active.
int ChCliGetTrackedPosition(uint32_t* agent, AgPos* point, uint32_t* mapId);

// ---- Other names ---------------------------------------------------------------------------
// The windows and views call some of the operations above by these names.
inline uint32_t ChCliGetAgentChar(uint32_t n) { return ChCliGetPlayerAgent(n); }
inline void ChCliGetPlayerIdentity(AgPos* out) { ChCliGetWaypoint(out); }
inline int ChCliFindSorted52(ChCliQuestPosition* out) { return ChCliGetActiveQuest(out); }
inline ChCliBits ChCliGetTable81() { return ChCliGetQuestDoneBits(); }
inline uint32_t ChCliIterTable82(uint32_t* cursor) { return ChCliNextQuestId(cursor); }
inline uint32_t ChCliIterTable86(uint32_t* cursor) { return ChCliNextMissionId(cursor); }
inline const ChCliTitleEntry* ChCliGetEntry40(uint32_t n) { return ChCliGetTitleEntry(n); }
inline const ChCliTitleRank* ChCliGetEntry12(uint32_t n) { return ChCliGetTitleRank(n); }
inline uint32_t ChCliAgentSortedFindA(uint32_t agent) { return ChCliGetPrimaryProfession(agent); }
inline uint32_t ChCliAgentSortedFindB(uint32_t agent) { return ChCliGetSecondaryProfession(agent); }
inline uint32_t ChCliScoreQueryA(uint32_t agent) { return ChCliGetSecondaryBits(agent); }
// The record forms: a record of no known agent answers as an unknown agent.
inline uint32_t ChCliAgentSortedFindA(const ChCliCharRecord* record) {
  return ChCliGetPrimaryProfession(ChCliGetAgentOfCharRecord(record));
}
inline uint32_t ChCliAgentSortedFindB(const ChCliCharRecord* record) {
  return ChCliGetSecondaryProfession(ChCliGetAgentOfCharRecord(record));
}
inline uint32_t ChCliScoreQueryA(const ChCliCharRecord* record) {
  return ChCliGetSecondaryBits(ChCliGetAgentOfCharRecord(record));
}
inline int ChCliGetAgentEntry(uint32_t number, ChCliMarkerInfo* out) { return ChCliGetMarker(number, out); }
inline void ChCliMovePlayer(const float direction[2], int32_t forward, float scale, int32_t sideways, uint32_t send) {
  ChCliWalkDirection(direction, forward, scale, sideways, send);
}
inline uint32_t ChCliGetAgentAllegiance(uint32_t agent) { return ChCliGetAgentRelation(agent); }
inline uint32_t ChCliGetMorale(uint32_t agent) { return ChCliMoraleQuery(agent); }
// The agent's counter: its first effect source's value, 0 when none.
inline uint32_t ChCliGetCounter(uint32_t agent) {
  const uint32_t* v = ChCliGetEffectSource(agent);
  return v ? *v : 0;
}
inline void ChCliAbandonQuest(uint32_t questId) { ChCliSendMsg18(questId); }
inline void ChCliSavePreferences(uint32_t count, const uint8_t* bytes) { ChCliSendMsg75(count, bytes); }

// Requests by the bar, movement and compass windows' names.
inline void ChCliAnnounceSkill(uint32_t agent, uint32_t value) { ChCliSendMsg42(agent, value); }
inline void ChCliAnnounceWeaponSet(uint32_t agent, uint32_t first, uint32_t second) {
  ChCliSendMsg43(agent, first, second);
}
inline void ChCliCoreAction0(uint32_t agent, uint32_t value) { ChCliSendMsg44(agent, value); }
inline void ChCliCoreAction1(uint32_t agent) { ChCliSendMsg57(agent); }
inline void ChCliCoreAction2(uint32_t agent, uint32_t value) { ChCliSendMsg63(agent, value); }
inline void ChCliCoreAction3(uint32_t agent, uint32_t value) { ChCliSendMsg69(agent, value); }
inline void ChCliCoreAction5(uint32_t agent, uint32_t value) { ChCliSendMsg87(agent, value); }
inline void ChCliCaptureSkill(uint32_t value) { ChCliSendMsg97(value); }
inline void ChCliDeclineCapture() { ChCliSendMsg96(); }
inline void ChCliPlaceSkill(uint32_t value) { ChCliSendMsg66(value); }
inline void ChCliRequestWeaponSet(uint32_t value) { ChCliSendMsg56(value); }
inline void ChCliSendGadgetChoice(uint32_t value) { ChCliSendMsg89(value); }
inline void ChCliSkillBarSet(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  ChCliSkillBarSetSlot(agent, slot, skill, copy);
}
inline uint32_t ChCliUseSkillSlot(uint32_t agent, uint32_t slot, uint32_t target, uint32_t flag) {
  return ChCliUseSkill(agent, slot, target, flag);
}
inline void ChCliGoToPoint(const AgPos* point) { ChCliWalkToPoint(point); }
inline void ChCliSetTurnRate(float value) { ChCliSetOwnTurn(value); }
inline uint32_t ChCliRecentlySteered() { return ChCliOwnActedRecently(); }
inline uint32_t ChCliSkillTargetValid(uint32_t kind, uint32_t agent) { return ChCliTargetFilter(kind, agent); }
inline uint32_t ChCliSkillBarGetCharge(uint32_t agent, uint32_t slot) { return ChCliSkillSlotAdrenaline(agent, slot); }
inline uint32_t ChCliSkillBarGetRecharge(uint32_t agent, uint32_t slot) { return ChCliSkillSlotRecharge(agent, slot); }
inline uint32_t ChCliSkillBarIsDisabled(uint32_t agent, uint32_t slot) { return ChCliSkillSlotDisabled(agent, slot); }
inline int ChCliNextPlayerSkill(uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
  return ChCliNextKnownSkill(cursor, skill, copies);
}
inline int32_t ChCliNextTitleTrack(uint32_t* cursor) { return ChCliNextTitle(cursor); }
inline int ChCliNextNotice(uint32_t* cursor, ChCliTextItem* out) { return ChCliNextText(cursor, out); }
inline int ChCliNextCompassMarker(uint32_t* cursor, ChCliMarkerInfo* out) { return ChCliNextMarker(cursor, out); }
// A compass stroke (message 49): at most 16 points {x, y}, each travelling as
// one word (y << 16 | x & 0xFFFF).
inline void ChCliSendCompassDrawing(uint32_t stroke, uint32_t count, const uint32_t* points) {
  ChCliSendMsg49(stroke, count, points);
}
// The flags the player places on the compass (type 1).
inline void ChCliSendPartyFlag(float x, float y, uint32_t plane) {
  const AgPos p{x, y, plane, 0};
  ChCliSendMsg31(&p, plane);
}
inline void ChCliSendHeroFlag(uint32_t hero, float x, float y, uint32_t plane) {
  const AgPos p{x, y, plane, 0};
  ChCliSendMsg30(hero, &p, plane);
}
inline void ChCliSendVote(const wchar* name, uint32_t answer) { ChCliSendMsg199(name, answer); }
// The agent's appearance adjustment word (hue, two colour adjustments, size in percent).
inline uint32_t ChCliGetAppearanceAdjust(uint32_t agent) { return ChCliGetAgentScaleTint(agent); }
inline uint32_t ChCliGetVisibilityWord() { return ChCliGetVisibilityFlags(); }
// The bundle item the agent holds; 0 when none.
uint32_t ChCliGetAgentBundle(uint32_t agent);
inline uint32_t ChCliGetHeldBundle(uint32_t agent) { return ChCliGetAgentBundle(agent); }
// 1 while the own character is halted by the server (its turning stops); 0 without an own object.
uint32_t ChCliIsPlayerMoveLocked();
inline uint32_t ChCliGetPlayerChar() { return ChCliGetPlayerAgentId(); }
// The party flag point (x, y; +infinity when none).
inline void ChCliGetPartyFlag(AgPos* out) { ChCliGetWaypoint(out); }
inline uint32_t ChCliGetCarriedBundle(uint32_t agent) { return ChCliGetAgentBundle(agent); }
// The agent's shown character record (data word 4 its flag word).
inline const ChCliCharRecord* ChCliGetCharRecord(uint32_t agent) { return ChCliGetAgentCharRecord(agent); }
inline const ChCliCharRecord* ChCliGetAgentRecord(uint32_t agent) { return ChCliGetAgentCharRecord(agent); }
inline const ChCliCharRecord* ChCliFindAgentRecord(uint32_t agent) { return ChCliGetAgentCharRecord(agent); }
// The side the player's faction counters favour (4 when even).
inline uint32_t ChCliGetPlayerAllegiance() { return ChCliCompareCounters13(); }
inline int ChCliNextAgentEntry(uint32_t* cursor, ChCliMarkerInfo* out) { return ChCliNextMarker(cursor, out); }
inline void ChCliRequestQuestDetails(uint32_t questId) { ChCliSendMsg19(questId); }
inline void ChCliSendSelectAgent(uint32_t agent) { ChCliSendMsg73(agent); }
inline void ChCliSendProfession(uint32_t chapter, uint32_t profession) { ChCliSendMsg102(chapter, profession); }
inline void ChCliSendEffectPing(uint32_t agent, uint32_t skill) { ChCliSendMsg39(agent, skill); }
inline void ChCliSendUpkeepPing(uint32_t agent, uint32_t upkeep) { ChCliSendMsg38(agent, upkeep); }
inline void ChCliSendMapTestRequest() { ChCliSendMsg96(); }
inline int ChCliNextSkillOf(uint32_t campaign, uint32_t profession, uint32_t* cursor, uint32_t* skill) {
  return ChCliFindNextSkill(campaign, profession, cursor, skill);
}
// The attribute set of a player's character record (message 16 for its agent).
inline void ChCliSetAttributes(const ChCliCharRecord* record, uint32_t count, const uint32_t* attributes,
                               const uint32_t* ranks) {
  ChCliAttribSendSet(ChCliGetAgentOfCharRecord(record), count, attributes, ranks);
}
inline const wchar* ChCliGetOwnNameOverride() { return ChCliGetOwnName(); }
// The buffs on the agent (effects) and those it maintains (upkeeps).
inline const BuffTarget* ChCliNextEffect(uint32_t agent, uint32_t* cursor) { return BuffTargetNext(agent, cursor); }
inline const BuffSource* ChCliNextUpkeep(uint32_t agent, uint32_t* cursor) { return BuffSourceNext(agent, cursor); }

// Pets and heroes by the party, hero and mercenary windows' names.
inline int ChCliBuffQuery(uint32_t* cursor, ChCliPetInfo* out) { return ChCliNextPet(cursor, out); }
// The agent of the next pet (the cursor counts the pets returned); 0 at the end.
inline uint32_t ChCliPetQuery(uint32_t* cursor) {
  ChCliPetInfo pet;
  return ChCliNextPet(cursor, &pet) ? pet.agentId : 0;
}
inline const ChCliHeroEntry* ChCliNextHero(uint32_t* cursor) { return ChCliNextHeroEntry(cursor); }
// The iterator form walks the activated heroes (hero id, then the move point).
inline const ChCliActiveHero* ChCliHeroLookup(uint32_t* cursor) { return ChCliGetHeroTable(cursor); }
inline uint32_t ChCliHeroIsMarked(uint32_t hero) { return ChCliHeroTest(hero); }
inline void ChCliAddHero(uint32_t hero) { ChCliSendMsg35(hero); }
inline void ChCliKickHero(uint32_t hero) { ChCliSendMsg36(hero); }
inline void ChCliSetHeroBehaviour(uint32_t agent, uint32_t behaviour) { ChCliSendMsg23(agent, behaviour); }
inline void ChCliLockHeroTarget(uint32_t agent, uint32_t target) { ChCliSendMsg24(agent, target); }
inline void ChCliHeroDropBundle(uint32_t agent) { ChCliSendMsg25(agent); }
// A mercenary is a hero wearing the player's current look; dismissing it
// takes the look away before the server forgets it (chatter value 0).
inline void ChCliStoreMercenary(uint32_t hero, uint32_t chatter) {
  ChCliHeroSetPlayerLook(hero, ChCliGetAgentSlot(ChCliGetPlayerAgentId()));
  ChCliHeroSummon(hero, chatter);
}
inline void ChCliDismissMercenary(uint32_t hero) {
  ChCliHeroSetPlayerLook(hero, 0);
  ChCliHeroDismiss(hero, 0);
}
// The agent's main-hand (0) or off-hand (1) item; 0 for any other slot.
inline uint32_t ChCliGetAgentSlotValue(uint32_t agent, uint32_t slot) {
  return slot < 2 ? ChCliGetAgentEquipView(agent, slot) : 0;
}

// The mission page, the upkeep icons, the skill bars and the hero commander.
inline void ChCliGetObjectiveInfo(uint32_t objective, ChCliMissionInfo* out) { ChCliGetMissionEntry(objective, out); }
inline void ChCliSendUpkeepRequest(uint32_t upkeep) { ChCliSendMsg47(upkeep); }
// The slot whose skill is being used (the bar keeps one such slot an agent).
inline uint32_t ChCliIsActiveSkillSlot(uint32_t agent, uint32_t slot) { return ChCliSkillUsable(agent, slot); }
inline uint32_t ChCliSkillBarIsActive(uint32_t agent, uint32_t slot) { return ChCliSkillUsable(agent, slot); }
// A controlled agent's use (32) or stop (33) of a skill it holds, sent only in
// instance type 1.
void ChCliSendMsg32(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target);
void ChCliSendMsg33(uint32_t agent, uint32_t skill, uint32_t copy);
// While the camera's eye is inside the player's own character its facing
// follows the camera (flag 1); nothing without an own character.
void ChCliSetPlayerCameraClose(uint32_t flag);
// Copies word `kind` (at most 2) of a team's score samples to `out`, at most
// `capacity` of them; answers how many samples the team has, so a short
// buffer can be grown and the call repeated.
uint32_t ChCliScoreGetSeries(uint32_t team, uint32_t kind, uint32_t* out, uint32_t capacity);

// The progress and option words by the mission map's, the effect icons' and
// the previews' names.
inline ChCliBits ChCliGetBitSetD() { return ChCliGetProgressBitsP2(); }
inline ChCliBits ChCliGetBitSetE() { return ChCliGetProgressBitsP6(); }
inline ChCliBits ChCliGetUnlockedMaps() { return ChCliGetProgressBitsP5(); }
inline uint32_t ChCliGetSpecialDone() { return ChCliGetEffectPairA(); }
inline uint32_t ChCliGetSpecialLeft() { return ChCliGetEffectPairB(); }
inline uint32_t ChCliGetDisplayFlags() { return ChCliGetVisibilityFlags(); }
// Asks for the masked visibility bits; the server's answer changes the word.
inline void ChCliSetEquipVisibility(uint32_t bits, uint32_t mask) { ChCliSendMsg93(bits, mask); }
inline uint32_t ChCliGetPlayerTitle(uint32_t n) { return ChCliGetPlayerValue(n); }
// Ranks the observed sides around the focus now and broadcasts them.
void ChCliBroadcastObservedParties();
// Loads a player's bar from its record: nonzero (refused, nothing sent) while
// the instance type forbids changing bars; 0 otherwise.
uint32_t ChCliLoadSkillBar(const ChCliCharRecord* record, uint32_t count, const uint32_t* skills);
// Nonzero while the party-flag selector is offered (the value of message 112).
inline uint32_t ChCliGetFlagChoiceWord() { return ChCliGetValue112(); }
// An NPC counts as listed while it has an entry in the NPC party table.
inline uint32_t ChCliIsListedAgent(uint32_t agent) { return ChCliIsNpcPartyMember(agent) ? 1 : 0; }
