#pragma once
// The loopback servers' side of credential encryption: the private key of
// the pair whose public half the client carries (CredentialKey.pem, read
// from the source tree's top folder).
#include <cstddef>
#include <cstdint>
#include <string>

// The UTF-8 text of a 256-byte enciphered block; false when the key is
// missing or the block does not decrypt.
bool LoopbackDecryptCredentials(const uint8_t* block, size_t size, std::string* out);
