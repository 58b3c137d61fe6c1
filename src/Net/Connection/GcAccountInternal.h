#pragma once
// Shared by the account state and the requests: what the answers change.
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcInternal.h"

struct GcUpgradeEntry {
  uint16_t id;
  uint16_t count;
};
static_assert(sizeof(GcUpgradeEntry) == 4);

// The fields requests read in place.
struct GcAccountView {
  const wchar* accountName;
  const wchar* characterName;
  const uint32_t* loginValue;
};
GcAccountView& GcAccountState();

// Empties the current character name and zeroes identity B.
void GcAccountResetCharacter();
// A login request or account creation: the character, the message list, the
// data block's state and the upgrade table.
void GcAccountResetForLogin();
// The lists the server fills are capped well above what an account holds,
// so that a server sending without end cannot fill memory.
constexpr uint32_t GC_ACCOUNT_CHARACTERS_MAX = 256;
constexpr uint32_t GC_ACCOUNT_MAIL_MAX = 4096;
GcCharacterSummary* GcAccountFindCharacter(const wchar* name);
// Null (logged) when the name is new and the list is full.
GcCharacterSummary* GcAccountFindOrAddCharacter(const wchar* name);
// Received masks (8 bytes each) with their adjusted copies, and the upgrade table sorted.
void GcAccountSetMasks(const uint8_t content[8], const uint8_t feature[8], uint32_t upgradeBytes,
                       const uint8_t* upgrades);
void GcAccountLoginSucceeded(const GcLoginRecord& record, uint32_t upgradeBytes, const uint8_t* upgrades);
void GcAccountSetName(const wchar* name);
void GcAccountSetIdentityB(const uint8_t identity[16]);
void GcAccountSetLoginValue(uint32_t value);
void GcAccountSetCharacterName(const wchar* name);
void GcAccountGetIdentities(uint8_t a[16], uint8_t b[16]);
// Event 46 with the two values and texts (authentication message 13, game message 14).
void GcPostServerText(uint32_t a, uint32_t b, const wchar* first, const wchar* second);
// Travel answer (message 9): the request's words A and B, the game server's address and key.
void GcTravelAnswer(uint32_t cmd, uint32_t wordA, uint32_t wordB, const uint8_t* address, uint32_t key);
void GcAccountSetData(uint32_t size, const uint8_t* bytes, uint32_t state);
void GcAccountSetDataState(uint32_t state);
// The block state is 0 and the bytes equal the cached block.
bool GcAccountDataUnchanged(uint32_t size, const void* bytes);
// False (logged) when the list is full: the entry is dropped.
bool GcAccountAddMail(uint32_t value, uint32_t packedDate, const uint8_t identity[16], const wchar* nameA,
                      const wchar* nameB, const wchar* text);
// A game connect starts the ping samples afresh.
void GcAccountClearPing();
// The answers of the authentication table: installed by GcAuthRegister
// unless a test put its own client in place.
void GcAccountInstallClient();
void GcAccountRemoveClient();
void GcAccountTestReset();
