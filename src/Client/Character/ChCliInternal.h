#pragma once
// The character client's context (slot 11): the character block's
// CharClient, whose operations take the server's character messages. The
// players, the NPC records and the agent slots are this module's own
// (ChCliContext.cpp, ChCliPlayer.cpp); the other themes each fill their own
// file and sub-table (their headers ChCli*Internal.h).
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliAttribInternal.h"
#include "Client/Character/ChCliBaseInternal.h"
#include "Client/Character/ChCliBuffInternal.h"
#include "Client/Character/ChCliMapInfoInternal.h"
#include "Client/Character/ChCliPetInternal.h"
#include "Client/Character/ChCliQuestInternal.h"
#include "Client/Character/ChCliScoreInternal.h"
#include "Client/Character/ChCliSkillInternal.h"
#include "Client/Character/ChCliTextInternal.h"
#include "Client/Character/ChCliTitleInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Sound/SndApi.h"
#include "Net/Proto/CharMsgApi.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The character record of a non-player character, and the view of a
// player's data that reads alike: eight data words (CH_CLI_DATA_*), the name
// (an NPC's coded name, a player's display name) and, for an NPC only, its
// composite ids.
struct ChCliCharRecord {
  uint32_t data[CH_CLI_DATA_WORDS] = {};
  ChCliText name;
  Array<uint32_t> composites{CH_CLI_COMPOSITES_MAX};
};
template <>
struct ArrayRelocatable<ChCliCharRecord> : std::true_type {};

// A leader's block: its player number and value (message 177) and the
// players whose leader it is.
struct ChCliMemberBlock {
  uint32_t playerNumber = 0;
  uint32_t value = 0;
  Array<uint32_t> members{64};
};

struct ChCliPlayerEntry {
  uint32_t agentId = 0;
  ChCliCharRecord character;  // the data and the display name; no composites
  ChCliText plainName;
  uint32_t leader = 0;  // 0: none
  uint32_t value = 0;   // message 245
  ChCliMemberBlock block;
};
template <>
struct ArrayRelocatable<ChCliPlayerEntry> : std::true_type {};

struct ChCliAgentSlot {
  uint32_t word0 = 0;
  uint32_t words[CH_CLI_SLOT_WORDS] = {};
  uint32_t objects[CH_CLI_SLOT_WORDS] = {};
  uint32_t level = 0;      // non-zero: replaces the record's level
  uint32_t scaleTint = 0;  // top byte non-zero: replaces an NPC record's scale and tint
  ChCliText name;          // message 156
};
template <>
struct ArrayRelocatable<ChCliAgentSlot> : std::true_type {};

struct ChCliNpcPartyEntry {
  uint32_t agentId, partyId, characterId;
};
struct ChCliTextEntry {
  uint32_t value = 0;
  ChCliText text;
};
template <>
struct ArrayRelocatable<ChCliTextEntry> : std::true_type {};

// Notices of the text list between two clears: the blurb shows a handful a
// map; later ones are dropped until the list is cleared.
constexpr uint32_t CH_CLI_TEXTS_MAX = 1024;
// Henchmen offered at once: the hirelings of one outpost, a few dozen.
constexpr uint32_t CH_CLI_HENCHMEN_MAX = 256;

// A pending chat or speech line holds at most this many 16-bit units, its
// terminator included; the server's pieces join without a bound of their own.
constexpr uint32_t CH_CLI_LINE_UNITS_MAX = 2048;
// Each collected list of the service windows holds at most this many values.
constexpr uint32_t CH_CLI_COLLECT_MAX = 1024;

class ChCliContext final : public CharClient {
 public:
  ChCliContext();
  ~ChCliContext() override;
  ChCliContext(const ChCliContext&) = delete;
  ChCliContext& operator=(const ChCliContext&) = delete;

  // Every operation of the character block: a forwarder to the row's
  // operation (ChCliRoutes.cpp), or the sub-table's own operation in its file.
#define CH_CLI_ROUTE(id, Target, Operation, Params, Args) void Target Params override;
#define CH_CLI_OWN(id, Target, Params) void Target Params override;
#include "Client/Character/ChCliRoutes.inc"

  // The fields in their order.
  ChCliTitleRecord* pendingTitle = nullptr;
  Array<wchar> chatText{128};
  Array<wchar> speechText{128};
  bool chatBroken = false;    // a piece past CH_CLI_LINE_UNITS_MAX was dropped from the pending line
  bool speechBroken = false;
  Array<uint32_t> collectedA{64};
  Array<uint32_t> collectedB{64};
  ChCliGridDownload grid;
  Array<ChCliLocationTag> locationTags{8};
  bool locationTagsDropped = false;  // tags past the bound were dropped since the last delivery
  Array<uint32_t> pendingScores{64};
  Array<AgentPools> observed{4};  // by agent id
  Array<ChCliNpcPartyEntry> npcParty{21};  // sorted by agent id
  AgPos waypoint = AgPosUnset();
  ChCliAttrib attrib;
  ChCliBase* charObjects = nullptr;
  Array<ChCliTextEntry> textList{32};
  bool textListFullLogged = false;  // one line per run of texts dropped
  ChCliBuff buffs;
  Array<uint32_t> questDoneBits;
  uint32_t activeQuest = 0;
  Array<ChCliQuestEntry> quests;  // sorted by id
  uint32_t charFlags = 0;
  Array<uint32_t> announcedFiles;  // sorted
  uint32_t attackPieces[5] = {};
  Array<ChCliMissionEntry> missions;  // sorted by id
  Array<uint32_t> henchmen;           // sorted
  bool henchmenFullLogged = false;    // one line per run of henchmen dropped
  ChCliHero heroes;
  Array<uint32_t> mapCellBits;
  uint32_t mapCellWidth = 0, mapCellHeight = 0;
  std::unordered_map<uint32_t, uint32_t> effectSources;  // value by agent id
  Array<uint32_t> progressBits[5];  // P1 to P5
  ChCliMorale morale;
  uint32_t pendingAgentValue = 0;
  ChCliObserverState observer;
  uint32_t counterRefreshPending = 0;
  uint32_t ownPlayerNumber = 0;
  ChCliBase* ownObject = nullptr;
  uint32_t value112 = 0, value124 = 0, ownValue3 = 0;
  ChCliText ownName;  // message 176
  uint32_t value125 = 0;
  AgPos lastSentPosition = AgPosUnset();
  uint32_t kind64Agent = 0;
  uint32_t ownStance = 0;
  ChCliPet pets;
  ChCliAgentTables agentTables;
  ChCliScore score;
  ChCliSkill skills;
  Array<HSound> pointSounds;
  uint32_t counters[15][2] = {};  // {current, shown}
  uint32_t factions[4] = {};
  uint32_t visibilityFlags = 0;
  Array<ChCliAgentSlot> slots{4};  // by agent id
  Array<ChCliMarker> markers{6};   // by marker number
  Array<ChCliCharRecord> npcRecords{5};
  Array<ChCliPlayerEntry> players{3};
  Array<ChCliTitleEntry> titles{6};
  Array<ChCliTitleRank> titleRanks{21};
  Array<uint32_t> progressBits6;
  uint32_t effectPair[2] = {};
};

// The context of the calling thread; null when slot 11 holds no character client.
ChCliContext* ChCliGetContext();

// The index of the first item whose key (keyOf(item)) is not below `key`, in
// items sorted ascending by key: the sorted sub-tables' search.
template <typename T, typename Key>
uint32_t ChCliLowerBound(const Array<T>& items, uint32_t key, Key keyOf) {
  // Every probe lies below the count: read without the index check.
  const T* data = items.Data();
  uint32_t lo = 0, hi = items.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keyOf(data[mid]) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The index of the item keyed `agent` in items sorted by agent id, or the
// count when there is none. Where each agent's item was last found is kept in
// `places` (by agent id, below the id bound): a lookup tries that index first,
// checked, so that entries moved by an insert or a removal cost only a search.
// An agent's messages mostly find their item without a search over the
// instance's agents.
template <typename T, typename Key>
uint32_t ChCliFindAgent(const Array<T>& items, std::vector<uint32_t>* places, uint32_t agent, Key keyOf) {
  const T* data = items.Data();
  const uint32_t n = items.Count();
  if (agent < places->size()) {
    const uint32_t kept = (*places)[agent];
    if (kept < n && keyOf(data[kept]) == agent) return kept;
  }
  const uint32_t i = ChCliLowerBound(items, agent, keyOf);
  if (i == n || keyOf(data[i]) != agent) return n;
  if (agent < AG_AGENT_ID_LIMIT) {
    if (places->size() <= agent) places->resize(size_t(agent) + 1, UINT32_MAX);
    (*places)[agent] = i;
  }
  return i;
}

// ---- The operations of the character messages, each on the calling thread's
// context (nothing without one); the files of their themes define them.
#define CH_CLI_ROUTE(id, Target, Operation, Params, Args) void Operation Params;
#include "Client/Character/ChCliRoutes.inc"

// The route of every message id, in id order: the block's operation and the
// character client's (null where the sub-table's own operation takes it).
struct ChCliRoute {
  uint32_t id;
  const char* target;
  const char* operation;
};
const ChCliRoute* ChCliRoutes(uint32_t* count);

// ---- Operations that other files of the module fill
// An agent's per-map records are dropped (message 62; ChCliApi.cpp).
void ChCliAgentDropped(uint32_t agent);
// Closes the sounds played at map points, fading over 500 ms (ChCliMapInfo.cpp).
void ChCliPointSoundsClose(ChCliContext* c);
// The bundle item the agent holds; 0 when none (ChCliAgentValue.cpp).
uint32_t ChCliGetAgentBundle(uint32_t agent);
// The name of the player's hero that `agent` is; null when it is none (ChCliPet.cpp).
const wchar* ChCliHeroNameOfAgent(uint32_t agent);
// Turns the character object's agent towards `agent` when both are present,
// the object may turn (its state flag 0x20 clear) and they stand apart
// (ChCliChat.cpp).
void ChCliTurnTowards(ChCliBase* obj, uint32_t agent);
// The dialog partner and the fresh-dialog flag: the module's own, kept
// across contexts and resets (ChCliDialog.cpp). Tests save and restore it.
struct ChCliDialogState {
  uint32_t partner = 0;
  uint32_t fresh = 0;
};
ChCliDialogState* ChCliDialogStateGet();
