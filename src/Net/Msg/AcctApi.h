#pragma once
// Password digest and login proof, the account's content masks, and the
// district tables used when choosing where to enter a map.
#include "Base/rtl/BaseTypesApi.h"

constexpr size_t ACCT_DIGEST_SIZE = 20;
constexpr size_t ACCT_PASSWORD_MAX = 100;  // characters hashed
constexpr size_t ACCT_NAME_MAX = 63;

// True when the password has more than 6 characters.
bool AcctPasswordLengthOk(const wchar* password);
// SHA-1 (in CptHash's word order) of the password's 16-bit characters
// followed by the account name's, ASCII letters of the name lower-cased.
void AcctPasswordDigest(const wchar* password, const wchar* accountName, uint8_t digest[ACCT_DIGEST_SIZE]);
// SHA-1 of the two nonces (32-bit little-endian) and the digest.
void AcctLoginProof(uint32_t clientNonce, uint32_t serverNonce, const uint8_t digest[ACCT_DIGEST_SIZE],
                    uint8_t proof[ACCT_DIGEST_SIZE]);

// Adjusts the two 64-bit content masks received at login by account type.
void AcctFeatureFlagsAdjust(uint64_t* maskA, uint64_t* maskB, uint32_t accountType);

constexpr int32_t DISTRICT_ANY = -2;
// Whether two district kinds share a group; `other` may be DISTRICT_ANY.
bool DistrictSameGroup(int32_t kind, int32_t other);
// The districts offered in a territory.
const uint32_t* DistrictDefaults(uint32_t territory, uint32_t* count);
// The district when the territory offers it, else 0.
uint32_t DistrictKindFilter(uint32_t territory, uint32_t district);
