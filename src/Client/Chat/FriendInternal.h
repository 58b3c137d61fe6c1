#pragma once
// The friends table's operations, beneath the friends list's requests and
// event handling. Indexes name existing entries unless said otherwise.
#include "Client/Chat/FriendApi.h"

// Adds an entry (replacing one of the same name); the character name is the
// name when empty; names are cut to FRIEND_NAME_CHARS - 1 characters.
FriendEntry* FriendTableAdd(uint32_t kind, uint32_t status, const uint8_t key[FRIEND_KEY_BYTES], const wchar* name,
                            const wchar* characterName);
void FriendTableRemove(uint32_t index);
void FriendTableSetKind(uint32_t index, uint32_t kind);
void FriendTableSetStatus(uint32_t index, uint32_t status);
void FriendTableSetName(uint32_t index, const wchar* name);
// An empty or unchanged text changes nothing.
void FriendTableSetCharacterName(uint32_t index, const wchar* characterName);
// The key must not be all zero; an unchanged key changes nothing.
void FriendTableSetKey(uint32_t index, const uint8_t key[FRIEND_KEY_BYTES]);
void FriendTableSetAuxValue(uint32_t index, uint32_t value);
void FriendTableSetPlayerStatus(uint32_t status);
uint32_t FriendTableGetPlayerStatus();
// Removes every entry and sets the player's status to unknown.
void FriendTableClear();
bool FriendKeyIsZero(const uint8_t key[FRIEND_KEY_BYTES]);
