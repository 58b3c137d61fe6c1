// The friends list's requests and its handling of the connection events.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/FriendInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <cstring>

namespace {

// Name copies a fixed FRIEND_NAME_CHARS units out of a record's field, so the two lengths must
// agree.
static_assert(GC_CHARACTER_NAME_CHARS == FRIEND_NAME_CHARS, "the connection layer's names fit the entries'");

// The server numbers its lists 0 to 2; every other kind goes as 3. A kind
// from the server above 2 changes no kind.
uint32_t ServerKind(uint32_t kind) { return kind <= FRIEND_KIND_IGNORE ? kind : 3; }

// An index without an entry ends in a fatal assertion, so callers use the result without a null
// test.
FriendEntry* FriendApiExisting(uint32_t index) { return FriendGetByIndex(index); }

void SendAdded(const FriendEntry* e) {
  GameEvtFriendAddedRec rec{e->index, e->kind, e->status, e->name, e->characterName};
  GameEvtSend<GameEvtFriendAdded>(&rec);
}
// The old kind and status must be read before the table is changed: entries are edited in place,
// so afterwards only the new values are left.
void SendChanged(uint32_t index, uint32_t oldKind, uint32_t oldStatus) {
  GameEvtFriendChangedRec rec{index, oldKind, oldStatus};
  GameEvtSend<GameEvtFriendChanged>(&rec);
}
// Handlers run after the entry is gone and get nothing but its former index.
void RemoveLocal(uint32_t index) {
  FriendTableRemove(index);
  GameEvtSend<GameEvtFriendRemoved>(index);
}

// A server name: at most the field's characters, always terminated.
struct Name {
  // Copies the whole field without searching for a terminator, then forces the last unit to 0: a
  // name filling all 20 units is cut to 19.
  explicit Name(const wchar* src) {
    memcpy(text, src, sizeof text);
    text[FRIEND_NAME_CHARS - 1] = 0;
  }
  wchar text[FRIEND_NAME_CHARS];
};

// The server's answer to an add, move or removal. The name decides the case: an unknown one may
// become a new entry, a known one is updated or removed. Here nameA is the character name, the
// reverse of FriendApiOnNotice.
void OnListChange(const GcFriendRecord& r) {
  const Name characterName(r.nameA), name(r.nameB);
  if (r.result != 0) {
    CommCliPostText(COMM_CHANNEL_FRIEND_RESULT, TextFormatId(CommCliGetTextId(r.result), 7, name.text, 0));
    GameEvtSend<GameEvtFriendRefused>();
    return;
  }
  // A change by key completes with the request's record, whose name the
  // server may have left empty: it names no entry.
  if (!name.text[0]) return;
  FriendEntry* e = FriendFindByName(name.text);
  if (!e) {
    // Only kinds 1 and 2 create an entry; a removal (0) of a name not held here has nothing to do.
    if (r.value != FRIEND_KIND_FRIEND && r.value != FRIEND_KIND_IGNORE) return;
    // The total counts local entries too, so they use up part of the 4096.
    if (FriendGetTotal() >= FRIEND_SERVER_ENTRIES_MAX)
      return (void)LogMsg(2, "FriendOnConnEvent (38): the table holds %u entries; an add is dropped", FriendGetTotal());
    SendAdded(FriendTableAdd(r.value, FRIEND_STATUS_UNKNOWN, r.identity, name.text, characterName.text));
    return;
  }
  const uint32_t index = e->index, oldKind = e->kind, oldStatus = e->status;
  FriendTableSetCharacterName(index, characterName.text);
  // An all-zero key means the record brought none; the stored key stays, since moves, removals and
  // renames are requested with it.
  if (!FriendKeyIsZero(r.identity)) FriendTableSetKey(index, r.identity);
  // Returns here because a changed event must not follow for an index that no longer has an entry.
  if (r.value == FRIEND_KIND_NONE) return RemoveLocal(index);
  // Any other value keeps the kind: a 3 for an entry of kind 1 leaves it at 1, and the changed
  // event is still sent.
  if (r.value == FRIEND_KIND_FRIEND || r.value == FRIEND_KIND_IGNORE) FriendTableSetKind(index, r.value);
  SendChanged(index, oldKind, oldStatus);
}

void OnRename(const GcFriendNameRecord& r) {
  const Name name(r.name);
  // Found by key, because the record carries the new name, which the table does not know yet.
  if (r.result == 0) {
    if (FriendEntry* e = FriendFindByKey(r.identity)) {
      const uint32_t oldKind = e->kind, oldStatus = e->status;
      FriendTableSetName(e->index, name.text);
      SendChanged(e->index, oldKind, oldStatus);
    }
  }
  // Sent for failures and unknown keys as well; the result tells them apart.
  GameEvtFriendRenamedRec rec{name.text, r.result};
  GameEvtSend<GameEvtFriendRenamed>(&rec);
}

void OnAuxValue(const GcPresenceRecord& r) {
  const Name name(r.name);
  FriendEntry* e = FriendFindByName(name.text);
  if (!e) return;
  FriendTableSetAuxValue(e->index, r.value);
  // Kind and status are untouched here, so the event's old values equal the current ones.
  SendChanged(e->index, e->kind, e->status);
}

// Updates known entries only; a notice about an unknown name adds nothing.
void FriendApiOnNotice(const GcFriendNoticeRecord& r) {
  const Name name(r.nameA), characterName(r.nameB);
  FriendEntry* e = FriendFindByName(name.text);
  if (!e) return;
  const uint32_t index = e->index, oldKind = e->kind, oldStatus = e->status;
  // A status above 3, say 7, is stored as 4 (unknown).
  FriendTableSetStatus(index, r.value <= FRIEND_STATUS_MAX ? r.value : FRIEND_STATUS_UNKNOWN);
  FriendTableSetCharacterName(index, characterName.text);
  if (!FriendKeyIsZero(r.identity)) FriendTableSetKey(index, r.identity);
  SendChanged(index, oldKind, oldStatus);
}

// The record of a connection event, when the event carries one whole.
template <class R>
bool Read(const uint8_t* payload, uint32_t bytes, uint32_t code, R* out) {
  // A longer payload is accepted and its tail ignored.
  if (bytes < sizeof(R)) {
    LogMsg(2, "FriendOnConnEvent (%u): %u bytes, short of its record", code, bytes);
    return false;
  }
  memcpy(out, payload, sizeof(R));
  return true;
}

}  // namespace

void FriendStart() {
  FriendClear();
  // Once only: a second start must not apply every event twice.
  EvtUnregister(EVT_POSTED, FriendOnConnEvent);
  EvtRegister(EVT_POSTED, FriendOnConnEvent, 0);
}

void FriendStop() {
  // The 0 is stored only briefly: FriendClear below resets the player's status to unknown.
  FriendSetStatus(0);
  EvtUnregister(EVT_POSTED, FriendOnConnEvent);
  FriendClear();
}

void FriendClear() { FriendTableClear(); }

void FriendSetStatus(uint32_t status) {
  EDASSERTMSG(status <= FRIEND_STATUS_MAX, "FriendSetStatus: status");
  FriendTableSetPlayerStatus(status);
  GcSetPlayerStatus(status);
}

uint32_t FriendGetStatus() { return FriendTableGetPlayerStatus(); }

FriendEntry* FriendAdd(const wchar* characterName, const wchar* name, uint32_t kind) {
  EDASSERTMSG(characterName && characterName[0] && name && name[0], "FriendAdd: empty name");
  EDASSERTMSG(kind < FRIEND_KIND_COUNT, "FriendAdd: kind");
  if (kind != FRIEND_KIND_LOCAL_A && kind != FRIEND_KIND_LOCAL_B) {
    GcFriendAdd(characterName, name, ServerKind(kind));
    return nullptr;
  }
  // The search covers every kind, so a name already on the friends list comes back as it is, with
  // no event.
  if (FriendEntry* e = FriendFindByName(name)) return e;
  const uint8_t noKey[FRIEND_KEY_BYTES] = {};
  SendAdded(FriendTableAdd(kind, 1, noKey, name, characterName));
  return nullptr;
}

void FriendRemove(uint32_t index) {
  const FriendEntry* e = FriendApiExisting(index);
  if (e->kind == FRIEND_KIND_LOCAL_A || e->kind == FRIEND_KIND_LOCAL_B) return RemoveLocal(index);
  // The entry stays until the answer with kind 0 reaches OnListChange.
  GcFriendMove(e->key, e->name, FRIEND_KIND_NONE);
}

void FriendMove(uint32_t index, uint32_t kind) {
  EDASSERTMSG(kind < FRIEND_KIND_COUNT, "FriendMove: kind");
  FriendEntry* e = FriendApiExisting(index);
  if (kind == FRIEND_KIND_IGNORE) FriendTableSetAuxValue(index, 0);
  if (e->kind == FRIEND_KIND_LOCAL_A || e->kind == FRIEND_KIND_LOCAL_B) {
    // The request must come before RemoveLocal, which takes away the entry whose names it passes.
    // The name returns to the table only when OnListChange adds it.
    GcFriendAdd(e->characterName, e->name, ServerKind(kind));
    return RemoveLocal(index);
  }
  GcFriendMove(e->key, e->name, ServerKind(kind));
}

uint32_t FriendRename(uint32_t index, const wchar* newName) {
  EDASSERTMSG(newName, "FriendRename: null name");
  const FriendEntry* e = FriendApiExisting(index);
  if (e->kind == FRIEND_KIND_FRIEND || e->kind == FRIEND_KIND_IGNORE) GcFriendRename(e->key, newName);
  return e->kind;
}

void FriendOnConnEvent(const EvtDispatchInfo* info, const void* data) {
  // A played-back event is outside input: its body and sizes are checked.
  EvtPostBody body;
  if (info->size < sizeof body) return;
  memcpy(&body, data, sizeof body);
  const uint8_t* payload = static_cast<const uint8_t*>(data) + sizeof body;
  const uint32_t bytes = info->size - uint32_t(sizeof body);
  // This bounds the claimed size by what is held, and Read bounds the record by the claimed size;
  // together they keep the copy inside the event.
  if (body.bytes > bytes) return (void)LogMsg(2, "FriendOnConnEvent (%u): %u bytes claimed, %u held", body.code,
                                              body.bytes, bytes);
  switch (body.code) {
    case GC_EVENT_FRIEND_LIST: {
      GcFriendRecord r;
      if (Read(payload, body.bytes, body.code, &r)) OnListChange(r);
      break;
    }
    case GC_EVENT_FRIEND_NAME: {
      GcFriendNameRecord r;
      if (Read(payload, body.bytes, body.code, &r)) OnRename(r);
      break;
    }
    case GC_EVENT_PRESENCE_ON: {
      GcPresenceRecord r;
      if (Read(payload, body.bytes, body.code, &r)) OnAuxValue(r);
      break;
    }
    case GC_EVENT_FRIEND_NOTICE: {
      GcFriendNoticeRecord r;
      if (Read(payload, body.bytes, body.code, &r)) FriendApiOnNotice(r);
      break;
    }
    default:
      break;
  }
}
