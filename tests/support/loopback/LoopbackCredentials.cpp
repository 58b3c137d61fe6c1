// RSA-OAEP (SHA-1) decryption with OpenSSL, for servers and tests only.
#include "support/loopback/LoopbackCredentials.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <vector>

namespace {

EVP_PKEY* Key() {
  // The file is read once, on the first call, and the key then stays for the rest of the process.
  // A failed read is kept too, so later calls also get null.
  static EVP_PKEY* key = [] {
    FILE* f = std::fopen("tests/support/loopback/CredentialKey.pem", "rb");
    if (!f) return static_cast<EVP_PKEY*>(nullptr);
    EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return k;
  }();
  return key;
}

}  // namespace

bool LoopbackDecryptCredentials(const uint8_t* block, size_t size, std::string* out) {
  EVP_PKEY* key = Key();
  if (!key) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
            EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0;
  size_t len = 0;
  ok = ok && EVP_PKEY_decrypt(ctx, nullptr, &len, block, size) > 0;
  // The first decrypt call yields only an upper bound for the length; the second writes the text
  // and sets its real length. The extra byte keeps the buffer non-empty while len is 0.
  std::vector<uint8_t> buf(len + 1);
  ok = ok && EVP_PKEY_decrypt(ctx, buf.data(), &len, block, size) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (ok) out->assign(reinterpret_cast<char*>(buf.data()), len);
  return ok;
}
