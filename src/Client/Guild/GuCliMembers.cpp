// The members of the player's guild and the invitations the player received.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"

#include <algorithm>
#include <cstring>

namespace {

// Ranks index `rankCount`, which has six places, so 6 and above must be refused before a rank
// reaches a member or a pending update.
bool RankOk(uint32_t msg, uint32_t rank) {
  if (rank < GU_CLI_RANK_COUNT) return true;
  LogMsg(2, "GuCli: message %u with member rank %u dropped", msg, rank);
  return false;
}

// The first piece creates a zeroed update and later pieces join it. A second piece of the same
// sort overwrites the first.
GuCliMemberUpdate& Pending(GuCliContext* c) {
  if (!c->pendingUpdate) c->pendingUpdate = std::make_unique<GuCliMemberUpdate>(GuCliMemberUpdate{});
  return *c->pendingUpdate;
}

// The first record at or after `*cursor` in an id manager; the cursor moves past it.
template <typename T>
const T* NextById(IdMgr<T>* ids, uint32_t* cursor) {
  if (!cursor) return nullptr;
  const uint32_t count = ids->SlotCount();
  // Id 0 is reserved, so a cursor of 0 starts at 1, and freed ids are skipped. With members 1 and
  // 3, the calls give 1 (cursor 2), then 3 (cursor 4), then null.
  for (uint32_t id = std::max(*cursor, 1u); id < count; ++id) {
    if (const T* rec = ids->Find(id)) {
      *cursor = id + 1;
      return rec;
    }
  }
  *cursor = count;
  return nullptr;
}

}  // namespace

// ---- Members ----------------------------------------------------------------------------

GuCliMemberRec* GuCliContext::FindMember(const wchar* keyName) const {
  return membersByName.Find(StrHashW(keyName),
                            [&](const GuCliMemberRec& m) { return StrCmpW(m.keyName, keyName) == 0; });
}

// The id is saved first because the event goes out after the record is deleted. The record leaves
// the id manager, the counts and the hash before the delete, since the rank and the hash link are
// inside it; listeners then find the member already gone.
void GuCliContext::RemoveMember(GuCliMemberRec* m) {
  const uint32_t id = m->id;
  members->Free(id);
  --memberCount;
  --rankCount[m->rank];
  membersByName.Remove(m);
  delete m;
  GameEvtSend<GameEvtGuildMemberRemoved>(id);
}

void GuCliContext::ClearMembers() {
  // Asks for the first record anew each time, because the link that would lead to the next one is
  // deleted with the record.
  for (GuCliMemberRec* m = membersByName.First(); m; m = membersByName.First()) {
    membersByName.Remove(m);
    delete m;
  }
  // A new manager drops all ids at once; the old one would still hold pointers to deleted members.
  members = std::make_unique<IdMgr<GuCliMemberRec>>(IDMGR_FLAG_RESERVE_ZERO);
  memberCount = 0;
  std::fill(std::begin(rankCount), std::end(rankCount), 0u);
  // Pieces gathered for the old roster must not reach a member of the next one.
  pendingUpdate.reset();
}

// Message 298: the names and note, then an unused value, values A, B and C, and the rank.
void GuCliContext::GuCliRecvMsg298(const wchar* keyName, const wchar* displayName, const wchar* thirdName,
                                   const wchar* note, const uint32_t* v) {
  // Checked before anything is allocated, so a refused message has nothing to undo.
  if (!RankOk(298, v[4])) return;
  auto* m = new GuCliMemberRec{};
  // The name is cut before the search so that it is compared in the form it is stored in: 19
  // characters and the terminator.
  StrCopyW(m->keyName, keyName, GU_CLI_PLAYER_CHARS);
  // A name already present is replaced: listeners see a removal and then an addition. The limit is
  // tested only for new names, so a full roster of 4096 can still refresh its members.
  if (GuCliMemberRec* old = FindMember(m->keyName)) {
    RemoveMember(old);
  } else if (!GuCliHasRoom(memberCount, GU_CLI_MEMBERS_MAX, 298)) {
    delete m;
    return;
  }
  StrCopyW(m->displayName, displayName[0] ? displayName : keyName, GU_CLI_PLAYER_CHARS);
  StrCopyW(m->thirdName, thirdName, GU_CLI_PLAYER_CHARS);
  StrCopyW(m->note, note, GU_CLI_NOTE_CHARS);
  m->valueA = v[1];
  m->timeA = TimeGetMs();
  m->valueB = v[2];
  m->valueC = v[3];
  m->rank = v[4];
  m->id = members->New(m);
  // Hashes the stored, cut name. FindMember hashes the name it is given, and the two must agree
  // for the record to be found.
  membersByName.Add(m, StrHashW(m->keyName));
  ++memberCount;
  ++rankCount[m->rank];
  GameEvtGuildMemberRec rec{m->keyName, m->id};
  GameEvtSend<GameEvtGuildMemberAdded>(&rec);
}

// A name not in the roster is ignored without a log line or an event.
void GuCliContext::GuCliRecvMsg299(const wchar* keyName) {
  if (GuCliMemberRec* m = FindMember(keyName)) RemoveMember(m);
}

void GuCliContext::GuCliRecvMsg300(const wchar* displayName) {
  GuCliMemberUpdate& u = Pending(this);
  StrCopyW(u.displayName, displayName, GU_CLI_PLAYER_CHARS);
  u.flags |= GU_UPDATE_NAME;
}

void GuCliContext::GuCliRecvMsg302(uint32_t, const wchar* note) {
  GuCliMemberUpdate& u = Pending(this);
  StrCopyW(u.note, note, GU_CLI_NOTE_CHARS);
  u.flags |= GU_UPDATE_NOTE;
}

void GuCliContext::GuCliRecvMsg303(uint32_t valueA, uint32_t valueC) {
  GuCliMemberUpdate& u = Pending(this);
  u.valueA = valueA;
  u.valueC = valueC;
  u.flags |= GU_UPDATE_VALUES;
}

void GuCliContext::GuCliRecvMsg304(uint32_t rank) {
  // A refused rank leaves the pieces already pending untouched, so message 301 still applies
  // those.
  if (!RankOk(304, rank)) return;
  GuCliMemberUpdate& u = Pending(this);
  u.rank = rank;
  u.flags |= GU_UPDATE_RANK;
}

void GuCliContext::GuCliRecvMsg301(const wchar* keyName) {
  GuCliMemberRec* m = FindMember(keyName);
  // Updates meant for an absent member would land on whichever member is
  // named next: they are dropped instead.
  if (!m) {
    if (pendingUpdate) LogMsg(2, "GuCli: member update for an absent member dropped");
    pendingUpdate.reset();
    return;
  }
  if (!pendingUpdate) {
    LogMsg(2, "GuCli: message 301 without a pending member update dropped");
    return;
  }
  // Works on a copy and empties the pending update before the event is sent, so pieces that follow
  // start from zero and cannot mix with this member's.
  const GuCliMemberUpdate u = *pendingUpdate;
  pendingUpdate.reset();
  // The event carries the time and value C from before the change, so they must be read before the
  // fields are overwritten.
  const uint32_t oldTimeA = m->timeA, oldValueC = m->valueC;
  if (u.flags & GU_UPDATE_NAME) StrCopyW(m->displayName, u.displayName, GU_CLI_PLAYER_CHARS);
  if (u.flags & GU_UPDATE_NOTE) StrCopyW(m->note, u.note, GU_CLI_NOTE_CHARS);
  if (u.flags & GU_UPDATE_VALUES) {
    m->valueA = u.valueA;
    m->valueC = u.valueC;
    // Time A tells when value A was last set, so the two change together; an update of only the
    // note or rank leaves it alone.
    m->timeA = TimeGetMs();
  }
  if (u.flags & GU_UPDATE_RANK) {
    // The counts move with the rank. Going from 2 to 4 takes one from `rankCount[2]` and adds one
    // to `rankCount[4]`; `memberCount` stays, and GuCliCountFullMembers rises by one.
    --rankCount[m->rank];
    m->rank = u.rank;
    ++rankCount[m->rank];
  }
  GameEvtGuildMemberUpdatedRec rec{m->keyName, oldTimeA, oldValueC};
  GameEvtSend<GameEvtGuildMemberUpdated>(&rec);
}

// ---- Invitations ------------------------------------------------------------------------

GuCliInvite* GuCliContext::Invite(uint32_t id) const { return invites->Find(id); }

void GuCliContext::RemoveInvite(GuCliInvite* invite, bool announce) {
  // The id and kind are needed for the counts and the event, so both are read before the delete.
  const uint32_t id = invite->id;
  --inviteCount[invite->kind];
  invites->Free(id);
  delete invite;
  if (announce) GameEvtSend<GameEvtGuildInviteRemoved>(id);
}

void GuCliContext::RemoveInviteKind(uint32_t kind, bool announce) {
  const uint32_t count = invites->SlotCount();
  // Walks by id, not from record to record, so removing an invitation does not disturb the walk.
  for (uint32_t id = 1; id < count; ++id) {
    GuCliInvite* invite = invites->Find(id);
    if (invite && invite->kind == kind) RemoveInvite(invite, announce);
  }
}

void GuCliContext::ClearInvites() {
  const uint32_t count = invites->SlotCount();
  // Freed ids give null, which delete accepts. The manager is replaced right after, before
  // anything could look up a deleted invitation, and no removal events are sent.
  for (uint32_t id = 1; id < count; ++id) delete invites->Find(id);
  invites = std::make_unique<IdMgr<GuCliInvite>>(IDMGR_FLAG_RESERVE_ZERO);
  std::fill(std::begin(inviteCount), std::end(inviteCount), 0u);
}

void GuCliContext::GuCliRecvMsg294(const uint8_t* key, const wchar* name, const wchar* tag, const wchar* inviter,
                                   uint32_t valueA, uint32_t valueB, uint32_t kind) {
  // The kind indexes `inviteCount` here and again on removal, so only 0 to 2 may be stored.
  if (kind >= GU_CLI_INVITE_KINDS) {
    LogMsg(2, "GuCli: invitation of kind %u dropped", kind);
    return;
  }
  const uint32_t kept = inviteCount[0] + inviteCount[1] + inviteCount[2];
  if (!GuCliHasRoom(kept, GU_CLI_INVITES_MAX, 294)) return;
  auto* invite = new GuCliInvite{};
  std::memcpy(invite->key, key, GU_KEY_SIZE);
  StrCopyW(invite->guildName, name, GU_CLI_NAME_CHARS);
  StrCopyW(invite->tag, tag, GU_CLI_TAG_CHARS);
  StrCopyW(invite->inviter, inviter, GU_CLI_NAME_CHARS);
  invite->valueA = valueA;
  invite->valueB = valueB;
  invite->kind = kind;
  invite->time = TimeGetMs();
  invite->id = invites->New(invite);
  ++inviteCount[kind];
  GameEvtGuildInviteRec rec{invite->id, kind};
  GameEvtSend<GameEvtGuildInviteAdded>(&rec);
}

// Removes at most one invitation, the match with the lowest id. Kind and key must both agree, so
// an invitation of another kind from the same guild stays.
void GuCliContext::GuCliRecvMsg295(const uint8_t* key, uint32_t kind) {
  const uint32_t count = invites->SlotCount();
  for (uint32_t id = 1; id < count; ++id) {
    GuCliInvite* invite = invites->Find(id);
    if (invite && invite->kind == kind && GuCliKeyEqual(invite->key, key)) {
      RemoveInvite(invite, true);
      return;
    }
  }
}

// ---- Accessors --------------------------------------------------------------------------

const GuCliMember* GuCliGetMember(uint32_t id) {
  GuCliContext* c = GuCliGetContext();
  return c ? c->members->Find(id) : nullptr;
}
const GuCliMember* GuCliNextMember(uint32_t* cursor) {
  GuCliContext* c = GuCliGetContext();
  return c ? NextById(c->members.get(), cursor) : nullptr;
}
const GuCliMember* GuCliFindMember(const wchar* keyName) {
  const GuCliContext* c = GuCliGetContext();
  // A null name is caught here because FindMember hands it straight to the hash.
  return c && keyName ? c->FindMember(keyName) : nullptr;
}
uint32_t GuCliCountMembers() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->memberCount : 0;
}
uint32_t GuCliCountFullMembers() {
  const GuCliContext* c = GuCliGetContext();
  // With rank counts 2, 0, 1, 4, 1, 1 this gives 4 + 1 + 1 = 6, while GuCliCountMembers gives 9.
  return c ? c->rankCount[3] + c->rankCount[4] + c->rankCount[5] : 0;
}
const GuCliInvite* GuCliGetInvite(uint32_t id) {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->Invite(id) : nullptr;
}
const uint8_t* GuCliGetInviteKey(uint32_t id) {
  const GuCliInvite* invite = GuCliGetInvite(id);
  // Points into the invitation record, so the key must not be used after that invitation is
  // removed.
  return invite ? invite->key : nullptr;
}
uint32_t GuCliGetInviteCount(uint32_t kind) {
  const GuCliContext* c = GuCliGetContext();
  return c && kind < GU_CLI_INVITE_KINDS ? c->inviteCount[kind] : 0;
}
const GuCliInvite* GuCliNextInvitation(uint32_t* cursor) {
  GuCliContext* c = GuCliGetContext();
  return c ? NextById(c->invites.get(), cursor) : nullptr;
}
