// The mission client's life cycle, accessors, roster queries and derived masks.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cstring>

namespace {

MsClient* MsCliApiCreateClient() { return new MsCliContext; }
void MsCliApiDestroyClient(MsClient* client) { delete client; }
const MsClientFactory kMsCliApiFactory = {MsCliApiCreateClient, MsCliApiDestroyClient};
// After shutdown: new contexts get no client, and those made before still
// free theirs when they end (the slot hands its client to the factory in use).
MsClient* CreateNone() { return nullptr; }
const MsClientFactory kShutFactory = {CreateNone, MsCliApiDestroyClient};

// The connection events' handler is kept by the event context of the thread, when it runs one.
bool InEventContext() { return PropGet(PROP_SLOT_EVENT_CONTEXT) != nullptr; }

// The program holds a mission client in every context from the start.
struct MsCliInit {
  MsCliInit() { MsClientSetFactory(&kMsCliApiFactory); }
} s_msCliApiInit;

// The reader's context: a fresh one stands in while the slot holds none.
const MsCliContext& MsCliApiRead() {
  if (const MsCliContext* c = MsCliGetContext()) return *c;
  // Built once, on first need, and never freed, so pointers that getters return into it stay
  // valid. Its instance type is MS_CLI_INSTANCE_NONE, which means that Roster() asserts on it.
  static const MsCliContext* const kFresh = new MsCliContext;
  return *kFresh;
}

// The current map's mission record; null while there is no map.
const ConstMissionRec* Map() {
  const uint32_t map = MsCliApiRead().mapId;
  return map < MS_CLI_MAP_NONE ? ConstGetMission(map) : nullptr;
}
uint32_t MapWord(uint32_t word) {
  const ConstMissionRec* rec = Map();
  // 0 stands both for "no map" and for a word that is 0, so callers cannot tell the two apart from
  // this value.
  return rec ? rec->words[word] : 0;
}

const MsnTeamEntry* Member(uint32_t slot) { return MsnTeamAt(&MsCliApiRead().Roster(), slot); }

// A member's player record, else its guild record's two values (a flag
// without its record counts as no record).
bool MemberValues(uint32_t slot, uint32_t* v1, uint32_t* v2) {
  const MsnTeamEntry* e = Member(slot);
  if (e && (e->flags & MSN_TEAM_FLAG_DATA_A) && e->dataA) {
    *v1 = e->dataA->v1, *v2 = e->dataA->v2;
    return true;
  }
  if (e && (e->flags & MSN_TEAM_FLAG_DATA_B) && e->dataB) {
    *v1 = e->dataB->v1, *v2 = e->dataB->v2;
    return true;
  }
  // The outputs are left untouched here, which is why the callers set them to 0 beforehand.
  return false;
}

constexpr uint32_t kFlagBlockValid = 4;

// The four words from the account's adjusted masks.
void DeriveMasks(uint32_t* w1, uint32_t* w2, uint32_t* w3, uint32_t* w4) {
  const uint64_t feature = GcGetFeatureMask(1), content = GcGetContentMask(1);
  // Each 64-bit mask is passed as its low and then its high half: 0x0000000200000001 goes in as 1
  // and 2. Note the order of the outputs: words 3 and 4 come first in the call, words 1 and 2
  // last.
  MsnDeriveMasks(w3, w4, uint32_t(feature), uint32_t(feature >> 32), uint32_t(content), uint32_t(content >> 32), w1,
                 w2);
}

struct MaskWords {
  uint32_t w1, w2, w3, w4;
};
// The four words, computed first when `word` is unset (without a client:
// computed for the call alone).
MaskWords Masks(uint32_t MsCliContext::*word) {
  MaskWords m;
  MsCliContext* c = MsCliGetContext();
  if (!c) {
    // There is no client to cache in, so the words go into the local result and are computed again
    // on the next call.
    DeriveMasks(&m.w1, &m.w2, &m.w3, &m.w4);
    return m;
  }
  // `word` only selects which cached word is tested; all four are refilled together, so they come
  // from the same pair of account masks.
  if (c->*word == MS_CLI_MASK_UNSET) DeriveMasks(&c->maskW1, &c->maskW2, &c->maskW3, &c->maskW4);
  return {c->maskW1, c->maskW2, c->maskW3, c->maskW4};
}

}  // namespace

// ---- Life cycle --------------------------------------------------------------------------------

MsCliContext* MsCliGetContext() { return dynamic_cast<MsCliContext*>(MsClientGet()); }

MsCliContext::MsCliContext() {
  MsnTeamInit(&roster);
  MsnValueTablesInit(&named);
  MsCliProgressInit(this);
  // Reset clears the roster and the progress data, so it may run only after the calls above have
  // initialized them.
  Reset();
}

MsCliContext::~MsCliContext() {
  // Teardown runs in the reverse order of the constructor.
  MsCliProgressDestroy(this);
  MsnValueTablesDestroy(&named);
  MsnTeamDestroy(&roster);
}

// Returns the client to "no map, no instance" without rebuilding it, so it can run many times in
// one lifetime. The last map id, player number, title, identity and cached masks are not assigned
// in this body; the masks have their own reset.
void MsCliContext::Reset() {
  mapId = manifestMap = MS_CLI_MAP_NONE;
  manifestPhaseIndex = 2;
  manifestKind = 4;
  connFlags = 0;
  district = MS_CLI_DISTRICT_UNKNOWN;
  language = MS_CLI_LANGUAGE_UNKNOWN;
  instanceType = MS_CLI_INSTANCE_NONE;
  clockOffset = 0;
  instanceFlags = 0;
  instanceValue = 0;
  observerRequestTime = 0;
  observerRequested = false;
  matchesPending.clear();
  matches.clear();
  matchById.clear();
  matchesPendingLogged = false;
  feats.clear();
  characterName[0] = 0;
  MsnTeamClear(&roster);
  namedRefusalsLogged = 0;
  MsCliManReset(this);
  MsCliProgressReset(this);
}

const MsnTeam& MsCliContext::Roster() const {
  // Reading the roster through this accessor is a programming error in any other instance type,
  // including after a reset and before an instance is entered.
  EDASSERTMSG(instanceType == 1, "MsCliApi.cpp: the roster is read outside an instance of type 1");
  return roster;
}

void MsCliStartup() {
  MsClientSetFactory(&kMsCliApiFactory);
  // The service table may have no such entry, so the pointer is tested before the call.
  if (auto setHook = WorldSvcGet().MapSetMusicHook) setHook(AvPlayMusicEntry);
  // Once only: a second start must not handle every connection event twice.
  if (InEventContext()) {
    EvtUnregister(EVT_POSTED, MsCliOnConnEvent);
    EvtRegister(EVT_POSTED, MsCliOnConnEvent, 0);
  }
}

void MsCliShutdown() {
  // The handler is removed first, so that connection events no longer reach it during the teardown
  // below.
  if (InEventContext()) EvtUnregister(EVT_POSTED, MsCliOnConnEvent);
  MsCliLeaveInstance();
  MsCliDeleteReconnect();
  if (auto setHook = WorldSvcGet().MapSetMusicHook) setHook(nullptr);
  // Switched last: the steps above run while the normal factory is still in use, and contexts
  // created from here on get no client.
  MsClientSetFactory(&kShutFactory);
}

void MsCliReset() {
  if (MsCliContext* c = MsCliGetContext()) c->Reset();
}

// ---- Accessors ---------------------------------------------------------------------------------

uint32_t MsCliGetMapId() { return MsCliApiRead().mapId; }
uint32_t MsCliGetLastMapId() { return MsCliApiRead().lastMapId; }
uint32_t MsCliGetInstanceType() { return MsCliApiRead().instanceType; }
int32_t MsCliGetDistrict() { return MsCliApiRead().district; }
int32_t MsCliGetLanguage() { return MsCliApiRead().language; }
uint32_t MsCliGetPlayerNumber() { return MsCliApiRead().playerNumber; }
uint32_t MsCliGetMapKind() { return MapWord(MISSION_W_KIND); }
uint32_t MsCliGetMapWord1() { return MapWord(MISSION_W_ZONE_CLASS); }
uint32_t MsCliGetMapFlags() { return MapWord(MISSION_W_FLAGS); }
int MsCliIsMapType5() { return Map() && MapWord(MISSION_W_CLASS_A) == 5 ? 1 : 0; }
int MsCliIsInGame() { return MsCliApiRead().instanceFlags & MS_CLI_FLAG_IN_GAME ? 1 : 0; }
int MsCliTestMissionFlag0() { return MsCliApiRead().connFlags & MS_CLI_CONN_FLAG_0 ? 1 : 0; }
int MsCliTestMissionFlag2() { return MsCliApiRead().instanceFlags & MS_CLI_FLAG_PATH_1 ? 1 : 0; }
int MsCliTestMissionFlag3() { return MsCliApiRead().instanceFlags & MS_CLI_FLAG_PATH_2 ? 1 : 0; }
int MsCliTestMissionFlag4() { return MsCliApiRead().instanceFlags & MS_CLI_FLAG_OBSERVING ? 1 : 0; }

int MsCliIsTraveling() {
  return MsCliApiRead().connFlags & (MS_CLI_CONN_CONNECT_PENDING | MS_CLI_CONN_TRAVEL_PENDING) ? 1 : 0;
}

int MsCliHomeTerritoryIs56() {
  const int32_t territory = GcGetTerritory();
  return territory == 5 || territory == 6 ? 1 : 0;
}

int MsCliIsRestrictedInstance() {
  return MsnMapRuleTest(GcGetCurrentTerritory(), MsCliApiRead().instanceType, MsCliGetMapKind(), MsCliGetMapFlags());
}

uint32_t MsCliGetInstanceValue() { return MsCliApiRead().instanceValue; }
// The sum is made in unsigned arithmetic, where a negative offset wraps and still comes out right:
// -5 gives the local file time minus 5.
uint64_t MsCliGetServerTime() { return TimeGetFileTime() + uint64_t(MsCliApiRead().clockOffset); }
const wchar* MsCliGetCharacterName() { return MsCliApiRead().characterName; }
const wchar* MsCliGetTitle() { return MsCliApiRead().title; }
const uint8_t* MsCliGetIdentity() { return MsCliApiRead().identity; }

void MsCliSetIdentity(const uint8_t identity[MS_CLI_IDENTITY_SIZE]) {
  // The array parameter is really a pointer, so its size is not enforced; the caller must supply
  // MS_CLI_IDENTITY_SIZE readable bytes.
  if (MsCliContext* c = MsCliGetContext()) memcpy(c->identity, identity, MS_CLI_IDENTITY_SIZE);
}

void MsCliSetCharacterName(const wchar* name) {
  // A null name is stored as an empty string, and the copy is given the size of the field as its
  // limit.
  if (MsCliContext* c = MsCliGetContext()) StrCopyW(c->characterName, name ? name : u"", MS_CLI_NAME_CHARS);
}

void MsCliSetTitle(const wchar* title) {
  if (MsCliContext* c = MsCliGetContext()) StrCopyW(c->title, title ? title : u"", MS_CLI_TITLE_CHARS);
}

// ---- The roster --------------------------------------------------------------------------------

uint32_t MsCliGetAgentCount() { return MsCliApiRead().Roster().count; }

const wchar* MsCliGetAgentName(uint32_t slot) {
  const MsnTeamEntry* e = Member(slot);
  if (!e) return TextFromId(TextIdPlaceholder);
  // The player record's name is preferred, then the guild record's name with its text, then the
  // name in the entry itself. Only the pointers are tested here, not the flags that MemberValues
  // also asks for. The parameters are pairs of tag and text, closed by 0.
  if (e->dataA) return TextFormatId(TextIdLiteral, 7, e->dataA->name, 0);
  if (e->dataB) return TextFormatId(2654, 7, e->dataB->name, 8, e->dataB->text, 0);
  return TextFormatId(2656, 7, e->name, 0);
}

uint32_t MsCliGetAgentTeam(uint32_t slot) {
  const MsnTeamEntry* e = Member(slot);
  return e ? e->b : 0;
}

uint32_t MsCliGetAgentEntryFlags(uint32_t slot) {
  // The result of MemberValues is ignored, because these zeros are the answer when the member has
  // no record.
  uint32_t v1 = 0, v2 = 0;
  MemberValues(slot, &v1, &v2);
  return v1;
}

uint32_t MsCliGetAgentValue2(uint32_t slot) {
  uint32_t v1 = 0, v2 = 0;
  MemberValues(slot, &v1, &v2);
  return v2;
}

const uint32_t* MsCliGetAgentBlock(uint32_t slot) {
  const MsnTeamEntry* e = Member(slot);
  // The block is given out only if its own flag is set and the guild record is present; otherwise
  // the caller gets null.
  return e && (e->flags & kFlagBlockValid) && e->dataB ? e->dataB->values : nullptr;
}

uint32_t MsCliGetAgentExtra(uint32_t slot) {
  const MsnTeamEntry* e = Member(slot);
  // A missing member gives MS_CLI_EXTRA_NONE here, not the 0 that the team query returns.
  return e ? e->c : MS_CLI_EXTRA_NONE;
}

uint32_t MsCliFindAgentEntry(uint32_t agentId, uint32_t n) {
  const MsnTeamEntry* e = MsnTeamFind(&MsCliApiRead().Roster(), agentId, n);
  return e ? e->slot : 0;
}

// Reads the roster member directly, not through Roster(), so this may be asked in any instance
// type without an assertion.
int MsCliHasAgent(uint32_t agentId) { return MsnTeamFind(&MsCliApiRead().roster, agentId, 0) ? 1 : 0; }

void MsCliAddAgentEntries(Array<uint32_t>* ids) {
  const MsnTeam& roster = MsCliApiRead().Roster();
  // A null entry starts the walk, and each further step needs the entry before it. Keys are
  // appended to what `ids` already holds; the array is not cleared first.
  for (const MsnTeamEntry* e = MsnTeamNext(&roster, nullptr); e; e = MsnTeamNext(&roster, e)) ids->Add(e->key);
}

// ---- Derived masks -----------------------------------------------------------------------------

void MsCliComputeMasks() {
  // Computes the words even when they are already cached, so it also refreshes them after the
  // account's masks change.
  if (MsCliContext* c = MsCliGetContext()) DeriveMasks(&c->maskW1, &c->maskW2, &c->maskW3, &c->maskW4);
}

void MsCliResetDerivedMasks() {
  // Nothing is computed here; the unset mark makes the next mask getter do it.
  if (MsCliContext* c = MsCliGetContext()) c->maskW1 = c->maskW2 = c->maskW3 = c->maskW4 = MS_CLI_MASK_UNSET;
}

uint32_t MsCliGetDerivedMaskA() {
  // Testing word 3 is enough for word 1 as well, since the four are filled together. The result
  // joins their bits: 1 and 4 give 5.
  const MaskWords m = Masks(&MsCliContext::maskW3);
  return m.w1 | m.w3;
}
uint32_t MsCliGetDerivedMaskB() { return Masks(&MsCliContext::maskW4).w4; }
uint32_t MsCliGetDerivedMaskC() { return Masks(&MsCliContext::maskW3).w3; }

// ---- Requests ----------------------------------------------------------------------------------

int MsCliSendCharacterName(const wchar* name, const uint8_t block[MS_MSG_BLOCK_SIZE]) {
  // A null name is sent as an empty string.
  return MsCliMsgSend145(name ? name : u"", block);
}
