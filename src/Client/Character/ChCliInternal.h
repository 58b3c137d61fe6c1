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
#include "Engine/Sound/SndApi.h"
#include "Net/Proto/CharMsgApi.h"

#include <cstdint>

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
struct ChCliEffectSource {
  uint32_t agentId, value;
};

class ChCliContext final : public CharClient {
 public:
  ChCliContext();
  ~ChCliContext() override;
  ChCliContext(const ChCliContext&) = delete;
  ChCliContext& operator=(const ChCliContext&) = delete;

  // ---- players and records (ChCliPlayer.cpp)
  void ChCliRecvMsg86(uint32_t, const uint32_t*, const wchar*) override;
  void ChCliRecvMsg87(uint32_t, uint32_t, const uint32_t*) override;
  void ChCliRecvMsg88(uint32_t, const wchar*) override;
  void ChCliRecvMsg89(uint32_t, uint32_t, const uint32_t*, const wchar*) override;
  void ChCliRecvMsg90(uint32_t) override;
  void ChCliObserverMsg177(uint32_t, uint32_t) override;
  void ChCliObserverMsg178(uint32_t, uint32_t) override;
  // ---- the character API's own messages (ChCliApi.cpp)
  void ChCliPartyMsg53(uint32_t, uint32_t) override;
  void ChCliAgentViewMsg54(uint32_t, uint32_t, uint32_t) override;
  void ChCliPartyAgentRemove(uint32_t) override;
  void ChCliRecvMsg69(uint32_t, uint32_t) override;
  void ChCliRecvMsg70(uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg71(const MsgPoint*, uint32_t, uint32_t) override;
  void ChCliAgentViewMsg72(uint32_t, uint32_t) override;
  void ChCliRecvMsg91(uint32_t) override;
  void ChCliAgentViewMsg92(uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg106(uint32_t) override;
  void ChCliRecvMsg107(uint32_t, uint32_t) override;
  void ChCliRecvMsg108(uint32_t, uint32_t, uint32_t) override;
  void ChCliPartyMsg112(uint32_t) override;
  void ChCliPartyMsg113(uint32_t) override;
  void ChCliRecvMsg122(uint32_t, const wchar*, uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg123(uint32_t) override;
  void ChCliRecvMsg124(uint32_t) override;
  void ChCliRecvMsg125(uint32_t) override;
  void ChCliRecvMsg126(uint32_t, const wchar*, uint32_t, uint32_t) override;
  void ChCliRecvMsg130(uint32_t, uint32_t) override;
  void ChCliNotifyByKind(const uint32_t*) override;
  void ChCliAgentViewMsg135(uint32_t, uint32_t, uint32_t, const uint32_t*, const uint32_t*, const uint32_t*) override;
  void ChCliAgentViewMsg136(uint32_t) override;
  void ChCliAgentViewMsg137(uint32_t, const float*, const float*) override;
  void ChCliRecvMsg148(uint32_t, uint32_t) override;
  void ChCliMapTagMsg151(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliAgentViewMsg162(const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliAgentViewMsg165(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliAgentViewMsg167(uint32_t, uint32_t, uint32_t) override;
  void ChCliAgentViewMsg168(uint32_t, uint32_t, uint32_t) override;
  void ChCliAgentPlaySound(uint32_t, uint32_t) override;
  void ChCliRecvMsg171(uint32_t, uint32_t, uint32_t) override;
  void ChCliReportAgentInit() override;
  void ChCliAgentViewMsg175(uint32_t, uint32_t) override;
  void ChCliRecvMsg176(const wchar*) override;
  void ChCliServerPrefsSet(uint32_t, const uint8_t*) override;
  void ChCliRecvMsg185() override;
  void ChCliWeaponBarMsg186(const wchar*, uint32_t) override;
  void ChCliWeaponBarMsg187() override;
  void ChCliRecvMsg191(uint32_t) override;
  void ChCliRecvMsg192(uint32_t, const uint32_t*) override;
  void ChCliRecvMsg193(uint32_t, const wchar*, uint32_t, const wchar*, uint32_t) override;
  void ChCliScoreHistoryMsg194(uint32_t, uint32_t) override;
  void ChCliScoreHistoryMsg195(uint32_t, uint32_t) override;
  void ChCliVendorMsg207(uint32_t, uint32_t) override;
  void ChCliSkillMsg215(uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg224(uint32_t, uint32_t) override;
  void ChCliVendorMsg248(uint32_t, uint32_t) override;
  void ChCliAgentDataRemove(uint32_t) override;
  void ChCliRecvMsg253(uint32_t, uint32_t) override;
  void ChCliRecvMsg254(const wchar*, uint32_t) override;
  // ---- chat and speech lines (ChCliChat.cpp)
  void ChCliRecvMsg52(const wchar*) override;
  void ChCliRecvMsg61(const wchar*, const wchar*, uint32_t, uint32_t) override;
  void ChCliChatAppend(const wchar*) override;
  void ChCliChatFromPlayer(uint32_t, uint32_t) override;
  void ChCliChatFromAgent(uint32_t, const wchar*, uint32_t) override;
  void ChCliChatFromName(const wchar*, const wchar*, uint32_t) override;
  void ChCliChatFromPlayerB(uint32_t, uint32_t) override;
  void ChCliTextAppend(const wchar*) override;
  void ChCliRecvMsg129(uint32_t) override;
  void ChCliRecvMsg159(uint32_t, const wchar*, const wchar*, uint32_t) override;
  void ChCliRecvMsg166(uint32_t, const wchar*) override;
  // ---- the quest log and the mission list (ChCliQuest.cpp)
  void ChCliQuestAdd(uint32_t, const MsgPoint*, uint32_t, uint32_t, const wchar*, const wchar*, const wchar*,
                     uint32_t) override;
  void ChCliQuestComplete(uint32_t) override;
  void ChCliQuestCompletedAssign(uint32_t, const uint32_t*) override;
  void ChCliQuestMsg76(uint32_t, const wchar*, const wchar*) override;
  void ChCliQuestMsg77(uint32_t, const MsgPoint*, uint32_t) override;
  void ChCliQuestMsg78(uint32_t, uint32_t, uint32_t) override;
  void ChCliQuestMsg80(uint32_t, uint32_t, const wchar*, const wchar*, const wchar*, uint32_t) override;
  void ChCliQuestMsg81(uint32_t, const MsgPoint*, uint32_t) override;
  void ChCliQuestRemove(uint32_t) override;
  void ChCliQuestMsg83(uint32_t, const MsgPoint*, uint32_t) override;
  void ChCliQuestMsg84(uint32_t, const wchar*) override;
  void ChCliQuestMsg188(uint32_t, uint32_t, const wchar*) override;
  void ChCliQuestMsg189(uint32_t) override;
  void ChCliQuestMsg190(uint32_t, const wchar*) override;
  // ---- map progress, markers, the map-cell grid, location tags and map point sounds (ChCliMapInfo.cpp)
  void ChCliMapMarkMsg103(const MsgPoint*) override;
  void ChCliDataChunk(uint32_t, const uint32_t*) override;
  void ChCliDataBegin(const uint32_t*, uint32_t) override;
  void ChCliMapMarkMsg140(const uint32_t*) override;
  void ChCliMapMarkMsg141(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, const wchar*) override;
  void ChCliMapMarkMsg143(uint32_t) override;
  void ChCliMapMarkMsg144(uint32_t, uint32_t) override;
  void ChCliMapMarkMsg145(uint32_t, uint32_t) override;
  void ChCliMapMarkMsg146(uint32_t, uint32_t, uint32_t, const uint32_t*) override;
  void ChCliMapMarkMsg147(const uint32_t*, uint32_t) override;
  void ChCliTitleMsg149(uint32_t, const uint32_t*, uint32_t, const uint32_t*, uint32_t, const uint32_t*, uint32_t,
                        const uint32_t*, uint32_t, const uint32_t*) override;
  void ChCliTitleMsg150(uint32_t, uint32_t) override;
  void ChCliMapTagMsg152(uint32_t, const wchar*) override;
  void ChCliRecvMsg153(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliTitleMsg154(uint32_t, uint32_t) override;
  void ChCliPlaySoundAt(const MsgPoint*, uint32_t) override;
  void ChCliRecvMsg251(uint32_t, const uint32_t*) override;
  void ChCliRecvMsg252(uint32_t, uint32_t, uint32_t) override;
  // ---- agent values, appearance, equipment and the agent slots' words and names (ChCliAgentValue.cpp)
  void ChCliRecvMsg109(uint32_t, const uint32_t*) override;
  void ChCliRecvMsg110(uint32_t, const uint32_t*) override;
  void ChCliRecvMsg111(uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg155(uint32_t, uint32_t) override;
  void ChCliRecvMsg156(uint32_t, const wchar*) override;
  void ChCliAgentPropertySet(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliAgentPoolSet(uint32_t, uint32_t, uint32_t, uint32_t) override;
  // ---- dialog and service window notices (ChCliDialog.cpp)
  void ChCliVendorMsg120(uint32_t, uint32_t, const uint32_t*) override;
  void ChCliRecvMsg132(uint32_t, const uint32_t*) override;
  void ChCliVendorMsg133(uint32_t) override;
  void ChCliVendorMsg134(uint32_t) override;
  void ChCliRecvMsg196(uint32_t, uint32_t) override;
  void ChCliRecvMsg197(uint32_t) override;
  void ChCliRecvMsg198(uint32_t, const wchar*) override;
  void ChCliVendorMsg199(uint32_t, uint32_t) override;
  void ChCliRecvMsg200(uint32_t, uint32_t, uint32_t, const uint32_t*) override;
  void ChCliRecvMsg201(uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg202(uint32_t, uint32_t) override;
  void ChCliRecvMsg203(uint32_t, uint32_t) override;
  void ChCliRecvMsg204(uint32_t) override;
  void ChCliVendorMsg205(uint32_t) override;
  void ChCliRecvMsg206(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg213() override;
  void ChCliRecvMsg214() override;
  void ChCliRecvMsg217(uint32_t, const uint32_t*) override;
  void ChCliRecvMsg225(uint32_t, uint32_t, const uint32_t*) override;
  void ChCliVendorMsg226(uint32_t) override;
  // ---- titles, counters, faction values and the player value (ChCliTitle.cpp)
  void ChCliCharInfoCreate(const wchar*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliCharInfoRename(const wchar*) override;
  void ChCliCharInfoSetValues(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliRecvMsg234(const uint32_t*) override;
  void ChCliRecvMsg235(uint32_t) override;
  void ChCliFactionMsg236(uint32_t) override;
  void ChCliFactionMsg237(uint32_t) override;
  void ChCliFactionMsg238(uint32_t) override;
  void ChCliAgentViewMsg239(uint32_t, uint32_t) override;
  void ChCliRecvMsg240(uint32_t, uint32_t) override;
  void ChCliRecvMsg244(uint32_t, const uint32_t*, const wchar*) override;
  void ChCliRecvMsg245(uint32_t, uint32_t) override;
  void ChCliRecvMsg246(uint32_t, uint32_t) override;
  void ChCliRecvMsg247(uint32_t, const uint32_t*, const wchar*, const wchar*) override;
  // ---- agent relations and the player's movement (ChCliRelation.cpp)
  void ChCliRecvMsg243(uint32_t) override;
  // ---- attributes (ChCliAttrib.cpp)
  void ChCliAttribMsg55(uint32_t, uint32_t) override;
  void ChCliAttribCreate(uint32_t, uint32_t, uint32_t) override;
  void ChCliAttribMsg57(uint32_t, uint32_t) override;
  void ChCliAttribMsg58(uint32_t, uint32_t) override;
  void ChCliAttribMsg59(uint32_t, uint32_t, const uint32_t*, const uint32_t*, const uint32_t*) override;
  void ChCliAttribMsg60(uint32_t, uint32_t, uint32_t, uint32_t) override;
  // ---- buffs (ChCliBuff.cpp)
  void ChCliBuffSourceAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliBuffSourceRemove(uint32_t, uint32_t) override;
  void ChCliBuffTargetAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliBuffTargetAdd2(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliBuffTargetExtendTimed(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliBuffTargetRemove(uint32_t, uint32_t) override;
  // ---- pets and heroes (ChCliPet.cpp)
  void ChCliHeroMsg98(uint32_t, uint32_t) override;
  void ChCliHeroMsg99(uint32_t, uint32_t) override;
  void ChCliHeroMoveToPoint(uint32_t, const MsgPoint*) override;
  void ChCliHeroActivate(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliHeroDataAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                        const uint32_t*, const uint32_t*, const wchar*) override;
  void ChCliHeroDeactivate(uint32_t) override;
  void ChCliHeroDisable(uint32_t) override;
  void ChCliHeroEnable(uint32_t) override;
  void ChCliHeroEnable2(uint32_t, uint32_t) override;
  void ChCliPetAdd(uint32_t, uint32_t, const wchar*, uint32_t, uint32_t, uint32_t) override;
  void ChCliPetRemove(uint32_t) override;
  void ChCliPetRename(uint32_t, const wchar*) override;
  // ---- skill bars, adrenaline and known skills (ChCliSkill.cpp)
  void ChCliSkillMsg100(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg101(uint32_t, uint32_t) override;
  void ChCliSkillMsg104(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg105(uint32_t) override;
  void ChCliSkillMsg208(uint32_t, uint32_t) override;
  void ChCliSkillMsg209(uint32_t) override;
  void ChCliSkillMsg210(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg211(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg212(uint32_t, const uint32_t*) override;
  void ChCliSkillMsg218(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg219(uint32_t, uint32_t, const uint32_t*, const uint32_t*, uint32_t) override;
  void ChCliSkillMsg220(uint32_t, const uint32_t*) override;
  void ChCliSkillMsg221(uint32_t, uint32_t) override;
  void ChCliSkillMsg222(uint32_t, uint32_t) override;
  void ChCliSkillMsg223(uint32_t) override;
  void ChCliSkillMsg227(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg229(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg230(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg231(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg232(uint32_t, uint32_t, uint32_t) override;
  void ChCliSkillMsg233(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  // ---- character objects and morale (ChCliBase.cpp)
  void ChCliMoraleMsg157(uint32_t, uint32_t) override;
  // ---- professions, agent pools, observer ranking and the score table (ChCliScore.cpp)
  void ChCliMoraleMsg158(uint32_t, uint32_t, uint32_t) override;
  void ChCliObserverMsg173(uint32_t, uint32_t) override;
  void ChCliObserverMsg174(uint32_t) override;
  void ChCliProfessionSecondaryBits(uint32_t, uint32_t) override;
  void ChCliAttribMsg184(uint32_t, uint32_t, uint32_t, uint32_t) override;
  void ChCliMoraleMsg241(uint32_t, uint32_t) override;
  void ChCliMoraleMsg242(uint32_t, uint32_t) override;

  // The fields in their order.
  ChCliTitleRecord* pendingTitle = nullptr;
  Array<wchar> chatText{128};
  Array<wchar> speechText{128};
  Array<uint32_t> collectedA{64};
  Array<uint32_t> collectedB{64};
  ChCliGridDownload grid;
  Array<ChCliLocationTag> locationTags{8};
  Array<uint32_t> pendingScores{64};
  Array<ChCliObservedRecord> observed{4};
  Array<ChCliNpcPartyEntry> npcParty{21};  // sorted by agent id
  AgPos waypoint = AgPosUnset();
  ChCliAttrib attrib;
  ChCliBase* charObjects = nullptr;
  Array<ChCliTextEntry> textList{32};
  ChCliBuff buffs;
  Array<uint32_t> questDoneBits;
  uint32_t activeQuest = 0;
  Array<ChCliQuestEntry> quests;  // sorted by id
  uint32_t charFlags = 0;
  Array<uint32_t> announcedFiles;  // sorted
  uint32_t attackPieces[5] = {};
  Array<ChCliMissionEntry> missions;  // sorted by id
  Array<uint32_t> henchmen;           // sorted
  ChCliHero heroes;
  Array<uint32_t> mapCellBits;
  uint32_t mapCellWidth = 0, mapCellHeight = 0;
  Array<ChCliEffectSource> effectSources{32};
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

// ---- Operations of the character messages (ChCliPlayer.cpp)
void ChCliSetNpcRecord(uint32_t record, const uint32_t* data, const wchar* name);          // 86
void ChCliSetNpcComposites(uint32_t record, uint32_t count, const uint32_t* composites);   // 87
void ChCliSetPlayerName(uint32_t n, const wchar* name);                                    // 88
void ChCliSetPlayer(uint32_t n, uint32_t agent, const uint32_t* data, const wchar* name);  // 89
void ChCliClearPlayer(uint32_t n);                                                         // 90
void ChCliSetMemberValues(uint32_t n, uint32_t value);                                     // 177
void ChCliSetLeader(uint32_t n, uint32_t leader);                                          // 178

// ---- Operations that other files of the module fill
// An agent's per-map records are dropped (message 62; ChCliApi.cpp).
void ChCliAgentDropped(uint32_t agent);
// The name of the player's hero that `agent` is; null when it is none (ChCliPet.cpp).
const wchar* ChCliHeroNameOfAgent(uint32_t agent);
