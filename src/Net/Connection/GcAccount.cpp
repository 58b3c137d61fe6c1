// The account state the connection layer keeps from the authentication
// server, its accessors, and the senders that go out without a request.
// Everything here runs on the interactive context.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Os/OsTimeApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Plain data only, because ZeroAccount clears it with memset. The upgrade, character and mail
// lists are held outside it for that reason: overwriting a live Array with zeros would destroy its
// bookkeeping.
struct GcAccount {
  wchar accountName[GC_ACCOUNT_NAME_CHARS];
  wchar gameAccountName[GC_ACCOUNT_NAME_CHARS];
  wchar characterName[GC_CHARACTER_NAME_CHARS];
  uint8_t identityA[16];
  uint8_t identityB[16];
  // A login sets both territories to the same value; afterwards GcSetCurrentTerritory moves only
  // the current one.
  int32_t homeTerritory;
  int32_t currentTerritory;
  uint32_t accountType;
  uint32_t accountCounter;
  uint64_t contentMask[2];  // as received, as adjusted
  uint64_t featureMask[2];
  uint32_t loginValue;  // message 20 of the last login
  uint32_t dataState;   // -1: nothing received since the login request
  uint32_t dataSize;
  uint8_t data[GC_ACCOUNT_DATA_MAX];
  // Newest first; a zero marks a slot that is not filled yet.
  uint32_t ping[GC_PING_SAMPLES];
  uint32_t serverLoadBits;
  uint32_t language;
  uint32_t passwordLength;
};

GcAccount s_account{};
// Kept sorted by id, which the binary search in GcGetAccountUpgradeCount relies on. Like the two
// lists below, it is built on first use, so the order of static initialisation does not matter.
Array<GcUpgradeEntry>& Upgrades() {
  static Array<GcUpgradeEntry> upgrades;
  return upgrades;
}
Array<GcCharacterSummary>& Characters() {
  static Array<GcCharacterSummary> characters;
  return characters;
}
Array<GcMailEntry>& Mail() {
  static Array<GcMailEntry> mail;
  return mail;
}

// dataState must not stay 0 here: GcAccountDataUnchanged reads 0 as a block that is held and
// current, and would then match an empty block.
void ZeroAccount() {
  memset(&s_account, 0, sizeof s_account);
  s_account.dataState = uint32_t(-1);
}

struct Init {
  Init() { ZeroAccount(); }
} s_init;

// Readiness of the authentication connection, as the senders report it.
int32_t Ready() {
  // The id is required by the call but not used. Zero means ready; the senders hand any other
  // state back to their caller and send nothing.
  uint32_t id = 0;
  return GcAuthState(&id);
}

}  // namespace

// ---- What the requests and answers change -------------------------------------------------------

GcAccountView& GcAccountState() {
  // One shared view whose pointers lead into s_account, so a caller sees later changes and can
  // write through loginValue.
  static GcAccountView view;
  view.accountName = s_account.accountName;
  view.characterName = s_account.characterName;
  view.loginValue = &s_account.loginValue;
  return view;
}

// The name and identity B describe the same character and are cleared together; identity A stays.
void GcAccountResetCharacter() {
  s_account.characterName[0] = 0;
  memset(s_account.identityB, 0, sizeof s_account.identityB);
}

// The character list stays, so GcAccountLoginSucceeded can still fall back on its first entry. The
// data bytes stay too, but state -1 bars GcGetAccountData from handing them out.
void GcAccountResetForLogin() {
  GcAccountResetCharacter();
  Mail().SetCount(0);
  s_account.dataState = uint32_t(-1);
  Upgrades().SetCount(0);
}

// Returns the list's own entry, not a copy, so writing through the pointer changes the list.
GcCharacterSummary* GcAccountFindCharacter(const wchar* name) {
  for (GcCharacterSummary& c : Characters()) {
    if (StrCmpW(c.name, name, GC_CHARACTER_NAME_CHARS) == 0) return &c;
  }
  return nullptr;
}

// The search comes before the limit check, so a known name is still found when the list is full.
// Null means that a new name did not fit, and callers must test for it.
GcCharacterSummary* GcAccountFindOrAddCharacter(const wchar* name) {
  if (GcCharacterSummary* c = GcAccountFindCharacter(name)) return c;
  if (Characters().Count() >= GC_ACCOUNT_CHARACTERS_MAX) {
    LOG_AT(1, "GcAccount: character list full at %u; a new character dropped", GC_ACCOUNT_CHARACTERS_MAX);
    return nullptr;
  }
  GcCharacterSummary* c = Characters().AddNew();
  memset(c, 0, sizeof *c);
  StrCopyW(c->name, name, GC_CHARACTER_NAME_CHARS);
  return c;
}

// Needs accountType to be set already, since the adjustment depends on it. Slot 0 keeps the masks
// as received; slot 1 starts as a copy and is adjusted in place.
void GcAccountSetMasks(const uint8_t content[8], const uint8_t feature[8], uint32_t upgradeBytes,
                       const uint8_t* upgrades) {
  memcpy(&s_account.contentMask[0], content, 8);
  memcpy(&s_account.featureMask[0], feature, 8);
  s_account.contentMask[1] = s_account.contentMask[0];
  s_account.featureMask[1] = s_account.featureMask[0];
  AcctFeatureFlagsAdjust(&s_account.contentMask[1], &s_account.featureMask[1], s_account.accountType);
  Array<GcUpgradeEntry>& table = Upgrades();
  table.SetCount(0);
  // Each entry takes four bytes and an incomplete tail is ignored: 10 bytes give the entries at 0
  // and 4, and the last two bytes are dropped.
  for (uint32_t at = 0; at + 4 <= upgradeBytes; at += 4) {
    GcUpgradeEntry e;
    memcpy(&e, upgrades + at, 4);
    table.Add(e);
  }
  // The stable sort keeps entries with equal ids in the order received, so a lookup finds the
  // first one that arrived.
  std::stable_sort(table.begin(), table.end(),
                   [](const GcUpgradeEntry& a, const GcUpgradeEntry& b) { return a.id < b.id; });
}

void GcAccountLoginSucceeded(const GcLoginRecord& rec, uint32_t upgradeBytes, const uint8_t* upgrades) {
  s_account.homeTerritory = s_account.currentTerritory = rec.territory;
  memcpy(s_account.identityA, rec.identityA, 16);
  memcpy(s_account.identityB, rec.identityB, 16);
  // Must precede GcAccountSetMasks, which adjusts the masks by this type.
  s_account.accountType = rec.accountType;
  s_account.accountCounter = rec.accountCounter;
  uint8_t content[8], feature[8];
  memcpy(content, &rec.contentMask, 8);
  memcpy(feature, &rec.featureMask, 8);
  GcAccountSetMasks(content, feature, upgradeBytes, upgrades);
  StrCopyW(s_account.accountName, rec.accountName, GC_ACCOUNT_NAME_CHARS);
  StrCopyW(s_account.characterName, rec.characterName, GC_CHARACTER_NAME_CHARS);
  // When the answer names no character, the first listed one becomes current; with an empty list
  // the name stays empty and GcAuthUsable gives 0.
  if (!s_account.characterName[0] && Characters().Count()) {
    StrCopyW(s_account.characterName, Characters()[0].name, GC_CHARACTER_NAME_CHARS);
  }
}

void GcAccountSetName(const wchar* name) { StrCopyW(s_account.accountName, name, GC_ACCOUNT_NAME_CHARS); }
void GcAccountSetIdentityB(const uint8_t identity[16]) { memcpy(s_account.identityB, identity, 16); }
void GcAccountSetLoginValue(uint32_t value) { s_account.loginValue = value; }
// Null counts as an empty name, which leaves no current character.
void GcAccountSetCharacterName(const wchar* name) {
  StrCopyW(s_account.characterName, name ? name : u"", GC_CHARACTER_NAME_CHARS);
}
void GcAccountGetIdentities(uint8_t a[16], uint8_t b[16]) {
  memcpy(a, s_account.identityA, 16);
  memcpy(b, s_account.identityB, 16);
}

// The size must fit the buffer, as the copy is not cut to it.
void GcAccountSetData(uint32_t size, const uint8_t* bytes, uint32_t state) {
  EDASSERT(size <= GC_ACCOUNT_DATA_MAX);
  memcpy(s_account.data, bytes, size);
  s_account.dataSize = size;
  s_account.dataState = state;
}
void GcAccountSetDataState(uint32_t state) { s_account.dataState = state; }
// Only state 0 lets the cached bytes count as current. The sizes are compared first, so memcmp
// never reads past the stored block.
bool GcAccountDataUnchanged(uint32_t size, const void* bytes) {
  return s_account.dataState == 0 && size == s_account.dataSize && memcmp(bytes, s_account.data, size) == 0;
}

// A full list refuses the new entry and keeps the old ones; false tells the caller that nothing
// was added.
bool GcAccountAddMail(uint32_t value, uint32_t packedDate, const uint8_t identity[16], const wchar* nameA,
                      const wchar* nameB, const wchar* text) {
  if (Mail().Count() >= GC_ACCOUNT_MAIL_MAX) {
    LOG_AT(1, "GcAccount: mail list full at %u; a notice dropped", GC_ACCOUNT_MAIL_MAX);
    return false;
  }
  GcMailEntry* e = Mail().AddNew();
  memset(e, 0, sizeof *e);
  memcpy(e->identity, identity, 16);
  e->value = value;
  StrCopyW(e->nameA, nameA, GC_CHARACTER_NAME_CHARS);
  StrCopyW(e->nameB, nameB, GC_CHARACTER_NAME_CHARS);
  e->time = OsTimePackedToFileTime(packedDate);
  StrCopyW(e->text, text, GC_MAIL_TEXT_CHARS);
  return true;
}

// Goes further than GcLogout: names, territories, ping samples, language and password length are
// cleared as well.
void GcAccountTestReset() {
  ZeroAccount();
  Characters() = Array<GcCharacterSummary>();
  Upgrades() = Array<GcUpgradeEntry>();
  Mail() = Array<GcMailEntry>();
}

// ---- Logout --------------------------------------------------------------------------------

void GcLogout() {
  // Requests are cancelled and the queue is run first, so that the cancellations are handled
  // before the login state is torn down.
  GcCommandCancel(GC_CANCEL_ALL);
  GcRunCommands();
  if (Ready() == 0) {
    // The first word is the message number and the rest are its values; the count passed to
    // GcAuthSend covers both.
    const uintptr_t words[] = {13, 0};
    GcAuthSend(words, 2);
  }
  GcAuthClearLoggedIn();
  GcAccountResetForLogin();
  // Comes after the reset, so the current name is already empty and GcAuthUsable gives 0 when the
  // change is announced.
  GcAnnounceAccountState();
  Characters().SetCount(0);
  s_account.contentMask[0] = s_account.contentMask[1] = 0;
  s_account.featureMask[0] = s_account.featureMask[1] = 0;
}

// ---- Accessors -----------------------------------------------------------------------------

uint32_t GcAuthUsable() { return s_account.characterName[0] && GcAuthLoggedIn() ? 1 : 0; }

uint32_t GcGetCharacterCount() { return Characters().Count(); }

// The output is written in both cases: an index past the end gives a zeroed record and 0.
int GcGetCharacter(uint32_t index, GcCharacterSummary* out) {
  if (index >= Characters().Count()) {
    memset(out, 0, sizeof *out);
    return 0;
  }
  *out = Characters()[index];
  return 1;
}

int GcGetCharacterByName(const wchar* name, GcCharacterSummary* out) {
  const GcCharacterSummary* c = GcAccountFindCharacter(name ? name : s_account.characterName);
  if (!c) {
    memset(out, 0, sizeof *out);
    return 0;
  }
  *out = *c;
  return 1;
}

uint32_t GcGetAccountUpgradeCount(uint32_t upgradeId) {
  const Array<GcUpgradeEntry>& table = Upgrades();
  // Finds the first entry whose id is not below the one asked for. With ids 3, 7, 7, asking for 7
  // stops at the second entry; asking for 5 stops there too, but the ids differ and the result is
  // 0.
  const GcUpgradeEntry* at = std::lower_bound(table.begin(), table.end(), upgradeId,
                                              [](const GcUpgradeEntry& e, uint32_t id) { return e.id < id; });
  return at != table.end() && at->id == upgradeId ? at->count : 0;
}

// Only 1 selects the adjusted mask; any other argument gives the mask as received.
uint64_t GcGetContentMask(uint32_t adjusted) { return s_account.contentMask[adjusted == 1 ? 1 : 0]; }
uint64_t GcGetFeatureMask(uint32_t adjusted) { return s_account.featureMask[adjusted == 1 ? 1 : 0]; }
int32_t GcGetTerritory() { return s_account.homeTerritory; }
int32_t GcGetCurrentTerritory() { return s_account.currentTerritory; }
void GcSetCurrentTerritory(int32_t territory) {
  if (territory != GC_TERRITORY_KEEP) s_account.currentTerritory = territory;
}
uint32_t GcGetAccountType() { return s_account.accountType; }
uint32_t GcGetAccountCounter() { return s_account.accountCounter; }
// Changes the local count only; the next successful login overwrites it with the server's value.
void GcIncrementAccountCounter() { ++s_account.accountCounter; }

// The size counts characters, not bytes, terminator included.
void GcGetAccountName(wchar* buffer, uint32_t size) {
  EDASSERTMSG(buffer, "GcGetAccountName: no buffer");
  StrCopyW(buffer, s_account.accountName, size);
}

void GcGetCurrentCharacterName(wchar* buffer, uint32_t size) {
  StrCopyW(buffer, s_account.characterName, size);
}

// Returns the first entry with this identity. Unlike the character getters, it leaves the output
// untouched when nothing matches.
int GcGetMail(const uint8_t identity[16], GcMailEntry* out) {
  EDASSERTMSG(out, "GcGetMail: no buffer");
  for (const GcMailEntry& e : Mail()) {
    if (memcmp(e.identity, identity, 16) == 0) {
      *out = e;
      return 1;
    }
  }
  return 0;
}
uint32_t GcGetMailCount() { return Mail().Count(); }

uint32_t GcGetAccountData(uint8_t* out, uint32_t capacity) {
  EDASSERTMSG(s_account.dataState != uint32_t(-1), "GcGetAccountData: no block since the login");
  // A smaller buffer gets the start of the block: 2048 bytes held and a capacity of 512 copy and
  // return 512.
  const uint32_t n = std::min(capacity, s_account.dataSize);
  memcpy(out, s_account.data, n);
  return n;
}
int32_t GcGetAccountDataState() { return int32_t(s_account.dataState); }

// A connection that is not ready gives region -1 and its state as the result; otherwise the result
// is the status filled in by GcAuthServerRegion.
int32_t GcGetServerRegion(int32_t* out) {
  uint32_t id = 0;
  if (const int32_t state = GcProtocolState(GC_PROTOCOL_AUTH, &id)) {
    *out = -1;
    return state;
  }
  int32_t status = -1;
  *out = GcAuthServerRegion(&status);
  return status;
}

uint32_t GcGetPing(uint32_t* latest, uint32_t* mean) {
  *latest = s_account.ping[0];
  // Samples are summed up to the first empty slot, so a short history is not pulled down by zeros:
  // 40, 60, 0 gives a latest of 40 and a mean of 50. With no samples the mean is 0, which avoids a
  // division by zero.
  uint64_t sum = 0;
  uint32_t n = 0;
  while (n < GC_PING_SAMPLES && s_account.ping[n]) sum += s_account.ping[n++];
  *mean = n ? uint32_t(sum / n) : 0;
  return *mean;
}

void GcAddPingSample(uint32_t sample) {
  if (sample > GC_PING_MAX) return;
  // Shifts the first nine samples up one slot, and the oldest falls off the end. The ranges
  // overlap, so this has to be memmove.
  memmove(s_account.ping + 1, s_account.ping, sizeof s_account.ping - sizeof s_account.ping[0]);
  s_account.ping[0] = sample;
  GcPostEvent(GC_EVENT_PING, nullptr, 0);
}

void GcAccountClearPing() { memset(s_account.ping, 0, sizeof s_account.ping); }

void GcSetServerLoad(uint32_t bits) { s_account.serverLoadBits = bits; }
float GcGetServerLoad() {
  float load;
  // Copies the bits instead of converting the number: 0x3F000000 reads back as 0.5.
  memcpy(&load, &s_account.serverLoadBits, sizeof load);
  return load;
}

// An unknown or unchanged language does nothing. The value is stored even without an
// authentication connection; the message goes out only when there is one.
void GcSetLanguage(uint32_t language) {
  if (language > GC_LANGUAGE_MAX || language == s_account.language) return;
  s_account.language = language;
  if (GcAuthCurrentId()) {
    const uintptr_t words[] = {22, language};
    GcAuthSend(words, 2);
  }
}
uint32_t GcGetLanguage() { return s_account.language; }

int32_t GcSendPresence(uint32_t value) {
  if (const int32_t state = Ready()) return state;
  const uintptr_t words[] = {14, value};
  GcAuthSend(words, 2);
  return 0;
}

int32_t GcAuthRelayChat(const wchar* text) {
  if (const int32_t state = Ready()) return state;
  // The word carries the pointer, not the characters, so the text must stay valid during the send.
  const uintptr_t words[] = {17, reinterpret_cast<uintptr_t>(text)};
  GcAuthSend(words, 2);
  return 0;
}

// Only the low byte travels: 258 is sent as 2. This applies to the version given to GcAcceptEula
// as well.
int32_t GcSendByte(uint32_t value) {
  if (const int32_t state = Ready()) return state;
  const uintptr_t words[] = {38, value & 0xFF};
  GcAuthSend(words, 2);
  return 0;
}

// Accepting the licence has no message of its own: the version goes as the byte value.
int32_t GcAcceptEula(uint32_t version) { return GcSendByte(version); }

// Only the length is kept; the account state has no field for the password itself.
void GcSetPasswordLength(uint32_t length) { s_account.passwordLength = length; }
