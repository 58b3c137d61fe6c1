// Password digest, login proof, content masks and district tables.
#include "Base/crypt/CptApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Net/Msg/AcctApi.h"

#include <cstring>

// Turns a password and account name into a SHA-1 digest, then hashes that digest with two nonces
// to prove a login, so the digest has to exist before the proof. The remaining functions are
// independent rules that widen content masks by account type and look districts up in constant
// tables. No state is kept between calls.
bool AcctPasswordLengthOk(const wchar* password) { return password && StrLenW(password) > 6; }

void AcctPasswordDigest(const wchar* password, const wchar* accountName, uint8_t digest[ACCT_DIGEST_SIZE]) {
  wchar pass[ACCT_PASSWORD_MAX];
  wchar name[ACCT_NAME_MAX];
  size_t passLen = 0;
  size_t nameLen = 0;
  // A null password hashes as an empty one, and characters past the 100th are ignored.
  while (password && password[passLen] && passLen < ACCT_PASSWORD_MAX) {
    pass[passLen] = password[passLen];
    ++passLen;
  }
  // Lower-cased here as well: a name with capitals must give the same digest.
  while (accountName && accountName[nameLen] && nameLen < ACCT_NAME_MAX) {
    const wchar c = accountName[nameLen];
    name[nameLen++] = c >= u'A' && c <= u'Z' ? static_cast<wchar>(c + 32) : c;
  }
  const size_t sizes[2] = {passLen * sizeof(wchar), nameLen * sizeof(wchar)};
  const void* const buffers[2] = {pass, name};
  CptHash(CPT_HASH_SHA1, digest, 2, sizes, buffers);
  MemWipe(pass, sizeof(pass));
  MemWipe(name, sizeof(name));
}

void AcctLoginProof(uint32_t clientNonce, uint32_t serverNonce, const uint8_t digest[ACCT_DIGEST_SIZE],
                    uint8_t proof[ACCT_DIGEST_SIZE]) {
  uint8_t input[8 + ACCT_DIGEST_SIZE];
  for (int i = 0; i < 4; ++i) {
    input[i] = static_cast<uint8_t>(clientNonce >> (8 * i));
    input[4 + i] = static_cast<uint8_t>(serverNonce >> (8 * i));
  }
  std::memcpy(input + 8, digest, ACCT_DIGEST_SIZE);
  CptHashBuffer(CPT_HASH_SHA1, proof, input, sizeof(input));
  MemWipe(input, sizeof(input));
}

void AcctFeatureFlagsAdjust(uint64_t* maskA, uint64_t* maskB, uint32_t accountType) {
  // Bit 62 of maskA gates the whole change. Types 10 and 12 gain bits 0, 2, 3 and 5; other types
  // gain bits 0 to 5, plus bits 17 and 32 of maskB.
  if (!(*maskA & (uint64_t{1} << 62))) return;
  if (accountType == 10 || accountType == 12) {
    *maskA |= 0x2D;
  } else {
    *maskA |= 0x3F;
    *maskB |= 0x20000 | uint64_t{1} << 32;
  }
}

static const int32_t kDistrictGroup[7] = {0, 0, 0, 0, 0, 6, 7};
static const uint32_t kTerritory2Districts[7] = {0, 2, 3, 4, 5, 9, 10};
static const uint32_t kOtherDistricts[1] = {0};

bool DistrictSameGroup(int32_t kind, int32_t other) {
  if (kind < 0 || kind >= 7) return false;
  // Has to come before the range check, which would reject -2. Kinds 5 and 6 are each alone in
  // their group.
  if (other == DISTRICT_ANY) return kind != 5 && kind != 6;
  if (other < 0 || other >= 7) return false;
  return kDistrictGroup[kind] == kDistrictGroup[other];
}

const uint32_t* DistrictDefaults(uint32_t territory, uint32_t* count) {
  if (territory == 2) {
    *count = 7;
    return kTerritory2Districts;
  }
  *count = 1;
  return kOtherDistricts;
}

uint32_t DistrictKindFilter(uint32_t territory, uint32_t district) {
  if (territory != 2) return 0;
  // 0 is itself an entry, so a result of 0 may be a match or a refusal: 9 gives 9, 6 gives 0.
  for (uint32_t d : kTerritory2Districts)
    if (d == district) return district;
  return 0;
}
