#pragma once
// The mission client's context (slot 17): the protocol block's MsClient,
// whose operations take the server's mission messages. The operations of
// travel and connection (MsCliGame.cpp), the clock, progress, scores and
// observer matches (MsCliProgress.cpp, MsCliObserve.cpp), feats and
// tournaments (MsCliFeat.cpp, MsCliTourn.cpp), the manifest and the named
// values (MsCliMan.cpp, MsCliNamed.cpp) each live in their own file.
#include "Base/rtl/IdCacheApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "Net/Proto/MsnScoreApi.h"
#include "Net/Proto/MsnTeamApi.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The instance clock: limit 0 counts up; mark is the start tick while
// running, else the elapsed ms.
constexpr uint32_t MS_CLI_CLOCK_RUNNING = 0x4;
struct MsCliClock {
  uint32_t limit;
  uint32_t mark;
  uint32_t flags;
  wchar caption[MS_CLI_CAPTION_CHARS];
};

struct MsCliProgressEntry {
  bool used;
  int32_t style;
  uint32_t values[2];
  wchar text1[MS_CLI_CAPTION_CHARS];  // empty: none
  wchar text2[MS_CLI_CAPTION_CHARS];
  float rate;
  float fill;
};

// An observer match with its own copies of the team names.
struct MsCliMatchHeld {
  MsCliObserverMatch match;
  std::u16string names[MS_CLI_OBSERVE_TEAMS];
};

// A feat entry with its own copies of the texts.
struct MsCliFeatHeld {
  MsCliFeatEntry entry;
  std::u16string text;
  std::u16string strings[MS_CLI_FEAT_STRINGS];
};
struct MsCliFeatList {
  std::vector<std::unique_ptr<MsCliFeatHeld>> entries;  // by index; null where none
  uint32_t doneTime = 0;
  bool complete = false;
};

struct MsCliBracketSlot {
  uint32_t time = 0;  // tick of the last refresh
  uint32_t value = 0;
  std::vector<std::unique_ptr<MsCliBracketItem>> items;
};
struct MsCliTournHeld {
  MsCliTournament t;
  std::map<uint32_t, MsCliBracketSlot> brackets;
  uint32_t bracketItems = 0;  // over all its slots
};
using MsCliTournSet = std::map<uint32_t, std::unique_ptr<MsCliTournHeld>>;
struct MsCliTournNotice {
  uint32_t id, key, kind;
  wchar text[33];
};

// The last travel request, for MsCliRetryTravel.
constexpr uint32_t MS_CLI_TRAVEL_PLAIN = 1;
constexpr uint32_t MS_CLI_TRAVEL_TARGET = 2;
constexpr uint32_t MS_CLI_TRAVEL_REDIRECT = 3;
struct MsCliLastTravel {
  uint32_t kind;  // 0: none
  uint32_t travelType;
  uint32_t mapId;
  uint8_t target[MS_CLI_TARGET_SIZE];
  int32_t territory;
  int32_t districtNumber;
  int32_t language;
  uint32_t travelFlag;
};

class MsCliContext final : public MsClient {
 public:
  MsCliContext();
  ~MsCliContext() override;
  MsCliContext(const MsCliContext&) = delete;
  MsCliContext& operator=(const MsCliContext&) = delete;

  // Empties what belongs to one instance (MsCliReset).
  void Reset();
  // The roster, for a reader: asserts that the instance type is 1.
  const MsnTeam& Roster() const;

  // ---- This file's messages (MsCliMsg.cpp)
  void MsCliRecvMsg371(uint32_t flags) override;
  void MsCliRecvMsg385(uint32_t w3, uint32_t w4, uint32_t w1, uint32_t w2) override;
  void MsCliRecvMsg386(const wchar* name) override;
  void MsCliRecvMsg396(uint32_t count) override;
  void MsCliRecvMsg397(const uint8_t* block, const wchar* text, uint32_t value, uint32_t count,
                       const uint8_t* bytes) override;
  void MsCliRecvMsg399() override;
  void MsCliRecvMsg400(uint32_t value) override;
  void MsCliRecvMsg401(uint32_t value) override;
  void MsCliRecvMsg409(uint32_t first, uint32_t second) override;
  void MsCliRecvMsg432(uint32_t value) override;
  void MsCliRecvMsg437(uint32_t district) override;
  void MsCliRecvMsg438(uint32_t a, uint32_t b, uint32_t c) override;
  void MsCliTeamAdd(uint32_t slot, uint32_t agentId, uint32_t flags, uint32_t team, uint32_t extra,
                    const wchar* name) override;
  void MsCliTeamSetDataA(uint32_t slot, uint32_t v1, uint32_t v2, const wchar* name) override;
  void MsCliTeamSetDataB(uint32_t slot, uint32_t v1, uint32_t v2, const uint32_t* values, const wchar* name,
                         const wchar* tag) override;

  // ---- Travel and connection (MsCliGame.cpp)
  void MsCliTravel(uint32_t flag);
  void MsCliTravelTo(uint32_t travelType, const uint8_t target[MS_CLI_TARGET_SIZE]);
  void RedirectMission(uint32_t travelType, uint32_t map, int32_t territory, int32_t district, int32_t language);
  void GameConnect(const MsCliServer& server, uint32_t announce);
  void OnTravelResult(uint32_t result, const MsCliServer& server, int32_t district);
  void OnConnectResult(uint32_t result, const SockAddr& address);
  void OnConnClosed(uint32_t code);
  void MsCliOnEnterGame();
  void MsCliSendReady();
  void MsCliAnnounceMapPosition(uint32_t mapFile, const MsgPoint* point, float facing, uint32_t extra,
                                uint32_t announce);
  void MsCliSaveReconnect();
  void MsCliRecvMsg398() override;
  void MsCliRecvMsg403() override;
  void MsCliRecvMsg414(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void MsCliMapStart(uint32_t, uint32_t, uint32_t, const MsgPoint*, float, uint32_t) override;
  void MsCliMapEnter(const uint32_t*, uint32_t, const wchar*, uint32_t, uint32_t, uint32_t, const MsgPoint*, float,
                     uint32_t) override;
  void MsCliGameConnect(uint32_t, uint32_t, uint32_t, const uint32_t*, uint32_t) override;
  void OnErrorRedirect(uint32_t) override;

  // ---- Clock, progress, collected text and mission events (MsCliProgress.cpp)
  void MsCliClockAdd(uint32_t, uint32_t, uint32_t, const wchar*, uint32_t, const wchar*, uint32_t, uint32_t,
                     uint32_t) override;
  void MsCliClockClear() override;
  void MsCliClockPause(uint32_t, uint32_t) override;
  void MsCliClockRemove(uint32_t) override;
  void MsCliClockResume(uint32_t) override;
  void MsCliClockSetText(const wchar*, uint32_t) override;
  void MsCliClockSetTime(uint32_t) override;
  void MsCliClockSetValue(uint32_t) override;
  void MsCliClockStart(const wchar*, uint32_t, uint32_t, uint32_t) override;
  void MsCliProgressAdd(uint32_t, const wchar*, const wchar*, const uint32_t*, uint32_t, uint32_t, uint32_t) override;
  void MsCliProgressRemove(uint32_t) override;
  void MsCliProgressSetTexts(uint32_t, const wchar*, const wchar*) override;
  void MsCliProgressSetValues(uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) override;
  void MsCliTextAppend(const wchar*) override;
  void MsCliTextFlush() override;
  void MsCliTextFlushChat(uint32_t) override;
  void MsCliGameSetAgentValue(uint32_t, uint32_t) override;

  // ---- Observer matches (MsCliObserve.cpp)
  void MsCliObserveAdd(const uint32_t*, uint32_t, const uint32_t*) override;
  void MsCliObserveClear() override;

  // ---- Feats (MsCliFeat.cpp)
  void MsCliFeatAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*, uint32_t,
                    const uint32_t*) override;
  void MsCliFeatTouch(uint32_t, uint32_t) override;

  // ---- Tournaments (MsCliTourn.cpp)
  void MsCliTournAdd(const uint32_t*) override;
  void MsCliTournAddName(uint32_t, uint32_t, uint32_t, const wchar*) override;
  void MsCliTournAddRecord(uint32_t, const wchar*, const wchar*, uint32_t, const uint32_t*) override;
  void MsCliTournBegin() override;
  void MsCliTournCommit() override;
  void MsCliTournDrop(uint32_t) override;
  void MsCliTournRemove(uint32_t) override;
  void MsCliTournRemoveName(uint32_t, uint32_t) override;
  void MsCliTournReplace(uint32_t, const uint32_t*) override;
  void MsCliTournSetValue(uint32_t, uint32_t, uint32_t) override;
  void MsCliTournUpdateName(uint32_t, uint32_t, uint32_t, const wchar*) override;

  // ---- Manifest (MsCliMan.cpp)
  void MsCliManAddPairs(const uint32_t*) override;
  void MsCliManAppend(uint32_t, const uint8_t*) override;
  void MsCliManBuild(uint32_t, uint32_t, uint32_t) override;
  void MsCliManSetPhase(uint32_t) override;

  // ---- Named values (MsCliNamed.cpp)
  void MsCliConfigSetText(const char*, const wchar*) override;
  void MsCliConfigSetValue(const char*, uint32_t) override;
  void MsCliConfigSetValueB(const char*, uint32_t) override;

  // The fields in their order. The records of the tournaments, the clock,
  // the feats, travel, the observer tables, progress and scores join at
  // their places as their files fill in.
  uint32_t maskW1 = MS_CLI_MASK_UNSET, maskW2 = MS_CLI_MASK_UNSET;
  uint32_t maskW3 = MS_CLI_MASK_UNSET, maskW4 = MS_CLI_MASK_UNSET;
  uint8_t identity[MS_CLI_IDENTITY_SIZE] = {};
  wchar characterName[MS_CLI_NAME_CHARS] = {};
  int32_t eventCount = 0;
  // The server's named values and the tables whose refusal of a new name
  // was logged since the connection began (bit per table).
  MsnValueTables named{};
  uint32_t namedRefusalsLogged = 0;
  // The manifest being received: its two phases' bytes, the phase that
  // message 411 appends to (2: none), and whether it was dropped (the rest
  // of its messages are then ignored, up to its 412).
  Array<uint8_t> manifestPhase[2];
  bool manifestDropped = false;
  // The manifest requested (kind 4: none) and its map and stamp.
  uint32_t manifestStamp = 0;
  uint32_t manifestMap = MS_CLI_MAP_NONE;
  uint32_t manifestPhaseIndex = 2;
  uint32_t manifestKind = 4;
  // Maps whose manifest to ask for, oldest first, each once.
  Array<uint32_t> manifestQueue;
  uint32_t connFlags = 0;
  // The server being connected to (or last connected to), a server redirect
  // that waits for the pending connect to end, and the last travel request.
  MsCliServer nextServer{};
  MsCliServer pendingRedirect{};
  MsCliLastTravel lastTravel{};
  bool reconnectWriteLogged = false;
  int32_t district = MS_CLI_DISTRICT_UNKNOWN;
  int32_t language = MS_CLI_LANGUAGE_UNKNOWN;
  uint32_t mapId = MS_CLI_MAP_NONE;
  uint32_t lastMapId = MS_CLI_MAP_NONE;
  uint32_t instanceType = MS_CLI_INSTANCE_NONE;
  uint32_t lastInstanceType = MS_CLI_INSTANCE_NONE;
  uint32_t observerRequestTime = 0;  // of the observer block
  uint32_t instanceFlags = 0;
  uint32_t playerNumber = 0;
  int64_t clockOffset = 0;
  uint32_t instanceValue = 0;
  MsnTeam roster;
  wchar title[MS_CLI_TITLE_CHARS] = {};
  // The instance clock (present or not), progress entries by index, score
  // entries, and the collected notice text (terminator not kept).
  bool hasClock = false;
  MsCliClock clock{};
  MsCliProgressEntry progress[MS_CLI_PROGRESS_ENTRIES]{};
  MsnClockTable scores;
  Array<wchar> noticeText;
  bool noticeCapLogged = false;
  // Observer matches: those received since the last commit, then the
  // committed ones in arrival order and by id.
  std::vector<std::unique_ptr<MsCliMatchHeld>> matchesPending;
  std::vector<std::unique_ptr<MsCliMatchHeld>> matches;
  std::unordered_map<uint32_t, MsCliMatchHeld*> matchById;
  bool matchesPendingLogged = false;
  bool observerRequested = false;
  bool observeAsked = false;  // a request to observe a match waits for its instance
  // Feat lists by (a << 16) | b.
  std::unordered_map<uint32_t, MsCliFeatList> feats;
  // The two tournament sets: the windows read tournSets[tournCurrent]; an
  // update fills tournSets[tournBuilding] (the same set outside an update).
  MsCliTournSet tournSets[2];
  uint32_t tournCurrent = 0, tournBuilding = 0;
  std::vector<MsCliTournNotice> tournNotices;
  std::vector<std::unique_ptr<MsCliBracketItem>> bracketPending;
  // One line per run of waiting items dropped, and of slot updates dropped.
  bool bracketPendingLogged = false;
  bool bracketsFullLogged = false;
  bool tournNoticeShown = false;
  // Flags 0: not loaded.
  MsCliManifestCache manifestCache{};
  bool cacheWriteLogged = false;
  // The skill records' file ids (built on first use), and those that the
  // manifests of a type-1 instance named, each once, until its main
  // manifest's files are present.
  IdCache skillFileSet;
  bool skillFileSetBuilt = false;
  Array<uint32_t> skillFilesFound;
  IdCache skillFilesFoundSet;
};

// The manifest's per-instance state: phases, queue and found skill files
// (Reset empties it).
void MsCliManReset(MsCliContext* c);

// The per-instance displays of MsCliProgress.cpp: set up, emptied, freed.
void MsCliProgressInit(MsCliContext* c);
void MsCliProgressReset(MsCliContext* c);
void MsCliProgressDestroy(MsCliContext* c);

// The context of the calling thread, or null when slot 17 holds no mission client.
MsCliContext* MsCliGetContext();

// Builds the skill records' file set once per context.
void MsCliBuildSkillFileSet(MsCliContext* c);

// The connection layer as travel reaches it (tests put recorders in; null
// puts the layer's own back).
struct MsCliConnProcs {
  void (*travelRequest)();
  void (*travelRequestTo)(uint32_t travelType, uint32_t map, uint32_t district, int32_t territory,
                          const wchar* characterName, const uint8_t identity[16], const uint8_t target[16],
                          uint32_t language);
  void (*gameConnect)(uint32_t travelType, uint32_t map, const SockAddr& address, uint32_t serverValue,
                      uint32_t guildValue, uint32_t travelFlag);
  void (*gameDisconnect)();
  void (*cancelCommands)(uint32_t kind);
};
void MsCliSetConnProcs(const MsCliConnProcs* procs);

// What leaving a map resets, in order: the manifest, the mission context,
// then the account, cinematic, chat, party, character, item, guild and trade
// clients. Tests put recorders in; null puts the clients' own back.
using MsCliResetProc = void (*)();
constexpr uint32_t MS_CLI_RESET_PROCS = 10;
void MsCliSetResetProcs(const MsCliResetProc* procs);
