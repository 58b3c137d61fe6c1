// The guild client's context, the guild table, the player's guild and the
// alliance as the server reports them, and the requests with their rank checks.
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the client's copy of guild records, the player's own guild and its alliance, and turns
// server messages into changes of that state followed by game events. Guild records sit in a table
// by index and in a hash by key; alliance entries hold only a key and an index, so the two sides
// are joined whichever arrives first. Message handlers store first and send the event last, so a
// listener that reads back through the accessors sees the new state. Requests go the other way:
// rank and invite checks are answered locally on refusal, and only what passes is sent. The
// accessors give neutral values when there is no context or record.
GuClient* GuCliApiCreateClient() { return new GuCliContext; }
void GuCliApiDestroyClient(GuClient* client) { delete client; }
const GuClientFactory kGuCliApiFactory = {GuCliApiCreateClient, GuCliApiDestroyClient};

// Its constructor runs during static initialisation, so the factory is set without a call from
// elsewhere.
struct GuCliInit {
  GuCliInit() { GuCliInstallFactory(); }
} s_guCliApiInit;

// A message about a guild this client has no record of: logged and dropped.
GuCliGuild* KnownGuild(const GuCliContext* c, uint32_t msg, uint32_t index) {
  GuCliGuild* g = c->Guild(index);
  if (!g) LogMsg(2, "GuCli: message %u for unknown guild %u dropped", msg, index);
  return g;
}

// Local refusals and the server's own answers (message 309) leave through this one event, so a
// listener handles both alike, matching them by the request number.
void SendAnswer(uint32_t request, uint32_t code) {
  GameEvtGuildAnswerRec rec{request, code};
  GameEvtSend<GameEvtGuildRequestAnswer>(&rec);
}

// The context when the player's rank is at least `rank`; otherwise the
// request is answered here with the rank refusal.
GuCliContext* Ranked(uint32_t request, uint32_t rank) {
  GuCliContext* c = GuCliGetContext();
  // Without a context nothing is answered: the caller just returns 0.
  if (!c) return nullptr;
  if (c->playerRank < rank) {
    SendAnswer(request, GU_CLI_CODE_RANK);
    return nullptr;
  }
  return c;
}

// Looks the invite up by its id and answers the request here when there is none. The invite still
// belongs to the context, so callers use it at once and do not keep it.
const GuCliInvite* KnownInvite(uint32_t request, uint32_t id) {
  GuCliContext* c = GuCliGetContext();
  if (!c) return nullptr;
  const GuCliInvite* invite = c->Invite(id);
  if (!invite) SendAnswer(request, GU_CLI_CODE_NO_INVITE);
  return invite;
}

}  // namespace

// The count is taken before the new record is added: with a limit of 10, a count of 9 passes and a
// count of 10 is logged and refused.
bool GuCliHasRoom(size_t count, uint32_t max, uint32_t msg) {
  if (count < max) return true;
  LogMsg(2, "GuCli: message %u dropped: %u records kept already", msg, max);
  return false;
}

// Adding to and searching both key tables must use this same hash, or a stored record would not be
// found again. A hit is still confirmed by GuCliKeyEqual, since two keys may share a hash.
uint32_t GuCliKeyHash(const uint8_t* key) { return HashCalc(key, GU_KEY_SIZE, HASH_CALC_SEED); }
bool GuCliKeyEqual(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, GU_KEY_SIZE) == 0; }

void GuCliInstallFactory() { GuClientSetFactory(&kGuCliApiFactory); }

// Null both when no client exists and when the current one was made by another factory, which is
// why callers test the result.
GuCliContext* GuCliGetContext() { return dynamic_cast<GuCliContext*>(GuClientGet()); }

GuCliContext::GuCliContext()
    : members(new IdMgr<GuCliMemberRec>(IDMGR_FLAG_RESERVE_ZERO)),
      invites(new IdMgr<GuCliInvite>(IDMGR_FLAG_RESERVE_ZERO)) {}

GuCliContext::~GuCliContext() {
  ClearMembers();
  ClearInvites();
  ClearGuildTable();
  // Freed directly and not through FreeAllianceList, which would send an event while the context
  // is being destroyed.
  for (GuCliAllianceEntry* e : alliance) {
    allianceByKey.Remove(e);
    delete e;
  }
}

// ---- Guild table ------------------------------------------------------------------------

GuCliGuild* GuCliContext::Guild(uint32_t index) const { return index < guilds.size() ? guilds[index] : nullptr; }

// The hash only narrows the search; the full key comparison decides.
GuCliGuild* GuCliContext::GuildByKey(const uint8_t* key) const {
  return guildsByKey.Find(GuCliKeyHash(key), [&](const GuCliGuild& g) { return GuCliKeyEqual(g.key, key); });
}

void GuCliContext::ClearGuildTable() {
  for (GuCliGuild*& g : guilds) {
    if (!g) continue;
    // The record must leave the hash before the pool takes it back, because the hash link is part
    // of the record.
    guildsByKey.Remove(g);
    guildPool.Delete(g);
    g = nullptr;
  }
  guilds.clear();
  guilds.shrink_to_fit();
  // The current guild is a record of the table: it goes with it.
  currentGuildIndex = 0;
}

// Finds or makes the record for an index and ties it to its key. An empty slot gets a new record,
// the same key keeps the record as it is, and a different key reuses the record for the new guild.
// With `full` set, the caller must overwrite the flags and values D, E and G itself.
GuCliGuild* GuCliContext::StoreGuild(uint32_t index, const uint8_t* key, bool full) {
  // Slots skipped over stay null: index 5 on an empty table makes six slots, and 0 to 4 read as
  // unknown guilds.
  if (index >= guilds.size()) guilds.resize(index + 1, nullptr);
  GuCliGuild* g = guilds[index];
  if (!g) {
    g = guildPool.New();  // value-initialised: zero fields, unlinked hash link
    g->valueG = GU_UNKNOWN_VALUE_G;
    std::memcpy(g->key, key, GU_KEY_SIZE);
    guilds[index] = g;
    guildsByKey.Add(g, GuCliKeyHash(key));
  } else if (!GuCliKeyEqual(g->key, key)) {
    // Another guild took the index: nothing of the old one may stay.
    guildsByKey.Remove(g);
    // The short message carries none of these fields, so they would otherwise still describe the
    // previous guild. Message 292 sets them all right after this call.
    if (!full) {
      g->valueG = GU_UNKNOWN_VALUE_G;
      g->flags = 0;
      g->valueD = g->valueE = 0;
    }
    // The old key was needed until the hash let go of the record; only now may it be overwritten,
    // and the record is added again under the hash of the new one.
    std::memcpy(g->key, key, GU_KEY_SIZE);
    guildsByKey.Add(g, GuCliKeyHash(key));
  }
  g->index = index;
  return g;
}

// A stored record may become the current guild, and an alliance entry of its
// key learns its index.
void GuCliContext::FinishGuild(GuCliGuild* g) {
  if (g->flags & GU_FLAG_CURRENT) currentGuildIndex = g->index;
  // Alliance entries can hold index 0 after GuCliReset, or an index from before the table was
  // rebuilt; matching by key repairs them when the record arrives. The player's own entry is kept
  // outside the list, so it is tried separately.
  GuCliAllianceEntry* e = AllianceByKey(g->key);
  if (!e && ownEntry && GuCliKeyEqual(ownEntry->key, g->key)) e = ownEntry.get();
  if (!e) return;
  e->guildIndex = g->index;
  g->flags |= GU_FLAG_ALLIED;
}

namespace {

// Writes the fields that messages 291 and 292 share. `detail` must point at GU_CLI_DETAIL_WORDS
// words.
void StoreCommon(GuCliGuild* g, const wchar* name, const wchar* tag, uint32_t state, const uint32_t* detail,
                 uint32_t pairKind, uint32_t pairValue, uint32_t flagByte) {
  g->state = state;
  std::copy(detail, detail + GU_CLI_DETAIL_WORDS, g->detail);
  StrCopyW(g->name, name, GU_CLI_NAME_CHARS);
  StrCopyW(g->tag, tag, GU_CLI_TAG_CHARS);
  g->pairKind = pairKind;
  g->pairValue = pairValue;
  // The two low bits of the flag byte move up to bits 2 and 3, so 1 gives 4, 2 gives 8 and 3 gives
  // 12; higher bits of the byte are dropped. Both flags are cleared first so that a flag the
  // server took back does not linger, while the other flags of the record stay.
  g->flags = (g->flags & ~(GU_FLAG_4 | GU_FLAG_CURRENT)) | ((flagByte & 3u) << 2);
}

}  // namespace

// Message 291: index, key, name, tag, then state, detail (7), pair kind,
// pair value, flag byte.
void GuCliContext::GuCliRecvMsg291(uint32_t index, const uint8_t* key, const wchar* name, const wchar* tag,
                                   const uint32_t* v) {
  GuCliGuild* g = StoreGuild(index, key, false);
  StoreCommon(g, name, tag, v[0], v + 1, v[8], v[9], v[10]);
  // The short message has no value F, so an earlier one is not kept. Values D, E and G do survive
  // when the key is unchanged.
  g->valueF = 0;
  FinishGuild(g);
  GameEvtSend<GameEvtGuildRecordShort>(index);
}

// Message 292: index, key, name, tag, then state, value G, detail (7), pair
// kind, pair value, value F, value E, value D, flag byte.
void GuCliContext::GuCliRecvMsg292(uint32_t index, const uint8_t* key, const wchar* name, const wchar* tag,
                                   const uint32_t* v) {
  GuCliGuild* g = StoreGuild(index, key, true);
  // Replaces the whole word, which also drops the allied flag; FinishGuild sets it again if an
  // alliance entry has this key. It must come before StoreCommon, which adds its two flags to what
  // is here.
  g->flags = GU_FLAG_FULL;
  StoreCommon(g, name, tag, v[0], v + 2, v[9], v[10], v[14]);
  g->valueG = v[1];
  g->valueF = v[11];
  g->valueE = v[12];
  g->valueD = v[13];
  FinishGuild(g);
  GameEvtSend<GameEvtGuildRecordFull>(index);
}

// The value is stored for whichever known guild is named, but the event carries no index and so is
// sent only for the player's own guild. Messages 293, 296 and 307 work the same way.
void GuCliContext::GuCliRecvMsg289(uint32_t index, uint32_t value) {
  GuCliGuild* g = KnownGuild(this, 289, index);
  if (!g) return;
  g->valueF = value;
  if (index == playerGuildIndex) GameEvtSend<GameEvtGuildValueF>(value);
}

void GuCliContext::GuCliRecvMsg293(uint32_t index, uint32_t kind, uint32_t value) {
  GuCliGuild* g = KnownGuild(this, 293, index);
  if (!g) return;
  g->pairKind = kind;
  g->pairValue = value;
  if (index == playerGuildIndex) {
    GameEvtGuildPairRec rec{kind, value};
    GameEvtSend<GameEvtGuildPair>(&rec);
  }
}

void GuCliContext::GuCliRecvMsg296(uint32_t index, uint32_t value) {
  GuCliGuild* g = KnownGuild(this, 296, index);
  if (!g) return;
  g->valueD = value;
  if (index == playerGuildIndex) GameEvtSend<GameEvtGuildValueD>(value);
}

// Here the event carries the index, so it is sent for every known guild and not just the player's.
void GuCliContext::GuCliRecvMsg297(uint32_t index, uint32_t state) {
  GuCliGuild* g = KnownGuild(this, 297, index);
  if (!g) return;
  g->state = state;
  GameEvtGuildStateRec rec{index, state};
  GameEvtSend<GameEvtGuildState>(&rec);
}

void GuCliContext::GuCliRecvMsg307(uint32_t index, uint32_t value) {
  GuCliGuild* g = KnownGuild(this, 307, index);
  if (!g) return;
  g->valueE = value;
  if (index == playerGuildIndex) GameEvtSend<GameEvtGuildValueE>(value);
}

// ---- The alliance -----------------------------------------------------------------------

GuCliAllianceEntry* GuCliContext::AllianceByKey(const uint8_t* key) const {
  return allianceByKey.Find(GuCliKeyHash(key),
                            [&](const GuCliAllianceEntry& e) { return GuCliKeyEqual(e.key, key); });
}

GuCliAllianceEntry* GuCliContext::AllianceByIndex(uint32_t index) const {
  // Index 0 means "no guild known", and several entries may hold it after a reset, so it must not
  // match one of them.
  if (!index) return nullptr;
  for (GuCliAllianceEntry* e : alliance)
    if (e->guildIndex == index) return e;
  return ownEntry && ownEntry->guildIndex == index ? ownEntry.get() : nullptr;
}

void GuCliContext::SendAllianceAdded(const GuCliAllianceEntry* e) {
  GameEvtGuildAllianceRec rec{e->guildIndex, e->value, e->rank, GU_KEY_SIZE, e->key};
  GameEvtSend<GameEvtGuildAllianceAdded>(&rec);
}

// Takes the entry out of the hash and the list but does not free it; the caller deletes it. The
// entry must be in the list, since erasing the end position is not allowed.
void GuCliContext::UnlinkAlliance(GuCliAllianceEntry* e) {
  allianceByKey.Remove(e);
  alliance.erase(std::find(alliance.begin(), alliance.end(), e));
}

// The cleared event goes out even when the list was already empty.
void GuCliContext::FreeAllianceList() {
  for (GuCliAllianceEntry* e : alliance) {
    allianceByKey.Remove(e);
    delete e;
  }
  alliance.clear();
  GameEvtSend<GameEvtGuildAllianceCleared>();
}

// Makes a new entry and announces it, after removing one with the same key. `key` must not point
// into that old entry, which is freed before the key is copied.
void GuCliContext::AddAlliance(uint32_t index, const uint8_t* key, uint32_t value, uint32_t rank) {
  // The server re-sends entries it changed: the old one goes first, so that a
  // key is never listed twice.
  if (GuCliAllianceEntry* old = AllianceByKey(key)) {
    const uint32_t oldIndex = old->guildIndex;
    UnlinkAlliance(old);
    delete old;
    GameEvtSend<GameEvtGuildAllianceRemoved>(oldIndex);
  }
  auto* e = new GuCliAllianceEntry{index, value, rank, {}, {}};
  std::memcpy(e->key, key, GU_KEY_SIZE);
  // The leading entry goes to the front, where CurrentGuild looks for it. Until then the player's
  // own entry stood in as leader, so listeners are first told that it is gone; RemoveAlliance
  // announces it again when the leader leaves.
  if (rank == GU_CLI_LEADING_RANK) {
    GameEvtSend<GameEvtGuildAllianceRemoved>(ownEntry ? ownEntry->guildIndex : 0);
    alliance.insert(alliance.begin(), e);
  } else {
    alliance.push_back(e);
  }
  allianceByKey.Add(e, GuCliKeyHash(key));
  SendAllianceAdded(e);
}

void GuCliContext::RemoveAlliance(const uint8_t* key) {
  // When the player's own guild is the one removed, the whole alliance ends for this client: every
  // entry goes, and the own entry is announced as standing alone.
  if (ownEntry && GuCliKeyEqual(ownEntry->key, key)) {
    FreeAllianceList();
    SendAllianceAdded(ownEntry.get());
    return;
  }
  GuCliAllianceEntry* e = AllianceByKey(key);
  if (!e) return;
  // Both are read before the entry is deleted, because the events below still need them.
  const uint32_t index = e->guildIndex, rank = e->rank;
  UnlinkAlliance(e);
  delete e;
  GameEvtSend<GameEvtGuildAllianceRemoved>(index);
  if (rank == GU_CLI_LEADING_RANK && ownEntry) SendAllianceAdded(ownEntry.get());
}

// The leading guild of the alliance if the front entry has the leading rank, else the player's own
// guild, else 0. This relies on AddAlliance putting the leader in front.
uint32_t GuCliContext::CurrentGuild() const {
  if (!alliance.empty() && alliance.front()->rank == GU_CLI_LEADING_RANK) return alliance.front()->guildIndex;
  return ownEntry ? ownEntry->guildIndex : 0;
}

void GuCliContext::GuCliRecvMsg281(uint32_t index, const uint8_t* key, uint32_t rank, uint32_t value) {
  GuCliGuild* g = Guild(index);
  if (!g) {
    LogMsg(2, "Guild: %d Rank: %d", static_cast<int>(index), static_cast<int>(rank));
    return;
  }
  // The limit applies only to a new key: a re-sent entry replaces its old one and must still be
  // accepted when the list is full.
  if (!AllianceByKey(key) && !GuCliHasRoom(alliance.size(), GU_CLI_ALLIANCE_MAX, 281)) return;
  if (rank == 2) RemoveInviteKind(0, true);
  AddAlliance(index, key, value, rank);
  g->flags |= GU_FLAG_ALLIED;
}

void GuCliContext::GuCliRecvMsg282(const uint8_t* key) {
  if (GuCliGuild* g = GuildByKey(key)) g->flags &= ~GU_FLAG_ALLIED;
  RemoveAlliance(key);
}

// ---- The player's guild -----------------------------------------------------------------

void GuCliContext::CopyCharacterName() {
  const wchar* name = MsCliGetCharacterName();
  // A missing name is stored as an empty string, which GuCliGetPlayerName turns back into null.
  StrCopyW(characterName, name ? name : u"", GU_CLI_PLAYER_CHARS);
}

void GuCliContext::GuCliRecvMsg283(uint32_t index, const uint8_t* key, uint32_t rank) {
  // The guild's record must have come before this message, since the joined event takes its name,
  // tag and detail from it; otherwise the message is dropped.
  GuCliGuild* g = KnownGuild(this, 283, index);
  if (!g) return;
  playerGuildIndex = index;
  std::memcpy(playerGuildKey, key, GU_KEY_SIZE);
  playerRank = rank;
  RemoveInviteKind(2, false);
  CopyCharacterName();
  // With the leading rank and value 0, this entry represents the guild while it is in no alliance.
  // It stays outside the alliance list.
  ownEntry.reset(new GuCliAllianceEntry{index, 0, GU_CLI_LEADING_RANK, {}, {}});
  std::memcpy(ownEntry->key, key, GU_KEY_SIZE);
  GameEvtGuildJoinedRec rec{g->name, g->tag, GU_CLI_DETAIL_WORDS, g->detail};
  GameEvtSend<GameEvtGuildJoined>(&rec);
}

// The part shared by messages 284 and 308 and by a reconnect. Invites and the travel value are
// left to the caller, because message 284 keeps them. The callers send the left event themselves,
// once all their clearing is done.
void GuCliContext::ClearPlayerGuild() {
  std::memset(playerGuildKey, 0, sizeof playerGuildKey);
  playerGuildIndex = 0;
  playerGuildValue = GU_CLI_NO_GUILD_VALUE;
  ClearAnnouncement();
  playerRank = 0;
  FreeAllianceList();
  ClearEvents();
  ClearMembers();
}

void GuCliContext::GuCliRecvMsg284() {
  ClearPlayerGuild();
  CopyCharacterName();
  GameEvtSend<GameEvtGuildLeft>();
}

void GuCliContext::GuCliRecvMsg308() {
  ClearPlayerGuild();
  travelValue = 0;
  ClearInvites();
  GameEvtSend<GameEvtGuildLeft>();
}

void GuCliContext::GuCliRecvMsg287() {
  dataReady = 1;
  GameEvtSend<GameEvtGuildDataReady>();
}

void GuCliContext::GuCliRecvMsg288(uint32_t rank) {
  playerRank = rank;
  GameEvtSend<GameEvtGuildRank>(rank);
}

void GuCliContext::GuCliRecvMsg305(uint32_t value) {
  playerGuildValue = value;
  GameEvtSend<GameEvtGuildValue>(value);
}

void GuCliContext::GuCliRecvMsg309(uint32_t request, uint32_t code) { SendAnswer(request, code); }

// A value other than 0 can only raise the stored one, and 0 resets it: with 5 stored, 3 leaves 5,
// 8 makes it 8 and 0 makes it 0.
void GuCliContext::GuCliRecvMsg310(uint32_t value) { travelValue = value ? std::max(travelValue, value) : 0; }

void GuCliContext::GuCliRecvMsg311() { GameEvtSend<GameEvtGuildNotice>(); }

// ---- Life cycle -------------------------------------------------------------------------

void GuCliReset() {
  GuCliContext* c = GuCliGetContext();
  if (!c) return;
  c->playerGuildIndex = 0;
  c->playerRank = 0;
  // The indexes refer to the table cleared below, so they are zeroed, but the entries and their
  // keys stay. FinishGuild fills the indexes in again as records with those keys arrive.
  for (GuCliAllianceEntry* e : c->alliance) e->guildIndex = 0;
  if (c->ownEntry) c->ownEntry->guildIndex = 0;
  c->ClearGuildTable();
}

// Only the index and rank are dropped here; the guild table, the alliance and the player's guild
// key are kept.
void GuCliOnEnterGame() {
  if (GuCliContext* c = GuCliGetContext()) c->playerGuildIndex = c->playerRank = 0;
}

void GuCliOnReconnect() {
  GuCliContext* c = GuCliGetContext();
  if (!c) return;
  c->ClearPlayerGuild();  // the pending member update goes with the members
  c->travelValue = 0;
  c->ClearInvites();
  c->dataReady = 0;
  c->characterName[0] = 0;
  c->ClearGuildTable();
  // Sent last, so that a listener reading back finds everything already empty.
  GameEvtSend<GameEvtGuildLeft>();
}

// ---- Requests ---------------------------------------------------------------------------

int GuCliRequest186(uint32_t request, const wchar* name) {
  return Ranked(request, 5) ? GuCliSendMsg186(name, request) : 0;
}
int GuCliRequest187(uint32_t request, const wchar* name) {
  GuCliContext* c = GuCliGetContext();
  if (!c) return 0;
  // Only rank 5 itself passes, whereas Ranked would also let a higher rank through.
  if (c->playerRank != 5) {
    SendAnswer(request, GU_CLI_CODE_RANK);
    return 0;
  }
  return GuCliSendMsg187(name, request);
}
int GuCliRequest188(uint32_t request, const wchar* text, uint32_t kind) {
  // Kind 0 needs rank 5, the other kinds rank 4.
  return Ranked(request, kind == 0 ? 5 : 4) ? GuCliSendMsg188(text, kind, request) : 0;
}
// The invite id is only used to find the invite in this client; the message names it by key and
// kind.
int GuCliRequest189(uint32_t request, uint32_t inviteId) {
  const GuCliInvite* invite = KnownInvite(request, inviteId);
  return invite ? GuCliSendMsg189(invite->key, invite->kind, request) : 0;
}
int GuCliRequest190(uint32_t request, uint32_t inviteId) {
  const GuCliInvite* invite = KnownInvite(request, inviteId);
  return invite ? GuCliSendMsg190(invite->key, invite->kind, request) : 0;
}
int GuCliRequest191(uint32_t request, const wchar* name) {
  return Ranked(request, 4) ? GuCliSendMsg191(name, request) : 0;
}
int GuCliRequest192(uint32_t request, uint32_t value) {
  return Ranked(request, 5) ? GuCliSendMsg192(value, request) : 0;
}
int GuCliRequest193(uint32_t request, const wchar* name) {
  return Ranked(request, 4) ? GuCliSendMsg193(name, request) : 0;
}
int GuCliRequest194(uint32_t request) { return GuCliGetContext() ? GuCliSendMsg194(request) : 0; }
int GuCliRequest195(uint32_t request) {
  GuCliContext* c = GuCliGetContext();
  // Nothing is sent when the player's guild is itself the current one. This also covers the state
  // without any guild, where both sides are 0. No answer event is sent in either case.
  if (!c || c->CurrentGuild() == c->playerGuildIndex) return 0;
  return GuCliSendMsg195(request);
}
int GuCliRequest196(uint32_t request, const wchar* name) {
  return Ranked(request, 4) ? GuCliSendMsg196(name, request) : 0;
}
int GuCliRequest197(uint32_t request, const wchar* text) {
  return Ranked(request, 4) ? GuCliSendMsg197(text, request) : 0;
}
int GuCliRequest198(uint32_t request, uint32_t kind, const wchar* text) {
  return Ranked(request, 4) ? GuCliSendMsg198(text, kind, request) : 0;
}

// Maps a transaction type to its request. `arg` is an invite id for types 4, 5, 7 and 8 and a
// plain value for type 12; the others ignore it. An unknown type is logged and returns 0, like a
// refused request.
int GuCliRequestByType(uint32_t type, uint32_t request, const wchar* text, uint32_t arg) {
  switch (type) {
    case 1: return GuCliRequest186(request, text);
    case 2: return GuCliRequest187(request, text);
    case 3: case 15: return GuCliRequest194(request);
    case 4: case 5: return GuCliRequest189(request, arg);
    case 6: return GuCliRequest188(request, text, 0);
    case 7: case 8: return GuCliRequest190(request, arg);
    case 9: return GuCliRequest188(request, text, 1);
    case 10: return GuCliRequest188(request, text, 2);
    case 11: return GuCliRequest191(request, text);
    case 12: return GuCliRequest192(request, arg);
    case 13: return GuCliRequest193(request, text);
    case 14: return GuCliRequest195(request);
    case 16: return GuCliRequest196(request, text);
    case 17: return GuCliRequest198(request, 0, text);
    case 18: return GuCliRequest198(request, 2, text);
    default:
      LogMsg(2, "GuCliRequestByType: no transaction type %u", type);
      return 0;
  }
}

// ---- Accessors --------------------------------------------------------------------------

namespace {

// The accessors by index go through here, and each one turns null into its own fallback value.
const GuCliGuild* GuildOf(uint32_t index) {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->GuildOf(index) : nullptr;
}

}  // namespace

uint32_t GuCliGetPlayerGuildIndex() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->playerGuildIndex : 0;
}
const uint8_t* GuCliGetPlayerGuildKey() {
  // Gives callers a readable key even without a context, so the result is never null.
  static const uint8_t kNone[GU_KEY_SIZE] = {};
  const GuCliContext* c = GuCliGetContext();
  return c ? c->playerGuildKey : kNone;
}
uint32_t GuCliGetPlayerRank() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->playerRank : 0;
}
const wchar* GuCliGetPlayerName() {
  const GuCliContext* c = GuCliGetContext();
  return c && c->characterName[0] ? c->characterName : nullptr;
}
const wchar* GuCliGetGuildString(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->name : nullptr;
}
const wchar* GuCliGetGuildTag(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->tag : nullptr;
}
uint32_t GuCliGetGuildState(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->state : 0;
}
const uint32_t* GuCliGetGuildDetail(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  // The detail is given out only from state 20 on: a record in state 19 yields null although the
  // words are stored.
  return g && g->state >= 20 ? g->detail : nullptr;
}
void GuCliGetGuildPair(uint32_t index, uint32_t* kind, uint32_t* value) {
  const GuCliGuild* g = GuildOf(index);
  // Either pointer may be null when the caller wants only the other value.
  if (kind) *kind = g ? g->pairKind : GU_CLI_UNKNOWN_PAIR_KIND;
  if (value) *value = g ? g->pairValue : 0;
}
uint32_t GuCliGetGuildValueD(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->valueD : 0;
}
uint32_t GuCliGetGuildValueE(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->valueE : 0;
}
uint32_t GuCliGetGuildValueF(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->valueF : 0;
}
uint32_t GuCliGetGuildValueG(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g ? g->valueG : GU_UNKNOWN_VALUE_G;
}
int GuCliGuildAllied(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g && (g->flags & GU_FLAG_ALLIED) ? 1 : 0;
}
int GuCliGuildFlag4(uint32_t index) {
  const GuCliGuild* g = GuildOf(index);
  return g && (g->flags & GU_FLAG_4) ? 1 : 0;
}
uint32_t GuCliGetCurrentGuildIndex() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->currentGuildIndex : 0;
}
uint32_t GuCliGetPlayerGuildValue() {
  const GuCliContext* c = GuCliGetContext();
  const GuCliGuild* g = c ? c->Guild(c->playerGuildIndex) : nullptr;
  // The stored value counts only while the player's guild has a record in state 40 or higher;
  // otherwise the result is the same as with no guild.
  return g && g->state >= 40 ? c->playerGuildValue : GU_CLI_NO_GUILD_VALUE;
}
uint32_t GuCliIsDataReady() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->dataReady : 0;
}
uint32_t GuCliGetTravelValue() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->travelValue : 0;
}

uint32_t GuCliGetCurrentGuild() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->CurrentGuild() : 0;
}
int GuCliIsAllianceLeader() {
  const GuCliContext* c = GuCliGetContext();
  // The test for a nonzero index keeps "no guild" from matching a current guild of 0.
  return c && c->playerGuildIndex && c->playerRank == 5 && c->CurrentGuild() == c->playerGuildIndex ? 1 : 0;
}
uint32_t GuCliGetAllianceRank(uint32_t index) {
  const GuCliContext* c = GuCliGetContext();
  // Index 0 stands for the player's own guild here and in GuCliGetAllianceKey.
  const GuCliAllianceEntry* e = c ? c->AllianceByIndex(index ? index : c->playerGuildIndex) : nullptr;
  return e ? e->rank : 0;
}
const uint8_t* GuCliGetAllianceKey(uint32_t index) {
  const GuCliContext* c = GuCliGetContext();
  const GuCliAllianceEntry* e = c ? c->AllianceByIndex(index ? index : c->playerGuildIndex) : nullptr;
  return e ? e->key : nullptr;
}
// Walks the alliance: null starts it, and null comes back at the end. Without an alliance, the
// walk gives just the player's own entry, if there is one. An entry no longer in the list ends the
// walk; it is compared only by address, never read.
const GuCliAllianceEntry* GuCliNextAllianceEntry(const GuCliAllianceEntry* entry) {
  const GuCliContext* c = GuCliGetContext();
  if (!c) return nullptr;
  if (c->alliance.empty()) return entry ? nullptr : c->ownEntry.get();
  if (!entry) return c->alliance.front();
  auto it = std::find(c->alliance.begin(), c->alliance.end(), entry);
  return it == c->alliance.end() || ++it == c->alliance.end() ? nullptr : *it;
}
uint32_t GuCliAllianceEntryIndex(const GuCliAllianceEntry* entry) { return entry ? entry->guildIndex : 0; }
uint32_t GuCliAllianceEntryRank(const GuCliAllianceEntry* entry) { return entry ? entry->rank : 0; }
uint32_t GuCliAllianceEntryValue(const GuCliAllianceEntry* entry) { return entry ? entry->value : 0; }

// Adds up the pair values of an alliance, or gives the own guild's pair when there is none. The
// front entry's record sets the kind, and only entries above rank 1 with that same kind count. If
// the front has kind 1, two rank 2 entries of kind 1 with 100 and 50 give 150, while a rank 1
// entry or one of kind 2 adds nothing.
void GuCliGetPairValue(uint32_t* kind, uint32_t* total) {
  uint32_t k = GU_CLI_UNKNOWN_PAIR_KIND, sum = 0;
  const GuCliContext* c = GuCliGetContext();
  if (c && c->alliance.empty()) {
    if (const GuCliGuild* g = c->ownEntry ? c->Guild(c->ownEntry->guildIndex) : nullptr) {
      k = g->pairKind;
      sum = g->pairValue;
    }
  } else if (c) {
    const GuCliGuild* first = c->Guild(c->alliance.front()->guildIndex);
    if (first) k = first->pairKind;
    for (const GuCliAllianceEntry* e : c->alliance) {
      const GuCliGuild* g = c->Guild(e->guildIndex);
      if (e->rank > 1 && g && g->pairKind == k) sum += g->pairValue;
    }
  }
  if (kind) *kind = k;
  if (total) *total = sum;
}
