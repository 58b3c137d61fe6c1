// Credential encryption checked by decrypting with OpenSSL and the loopback
// servers' private key.
#include "Net/Msg/VlpApi.h"
#include "support/TestAssert.h"
#include "support/loopback/LoopbackCredentials.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct KeyFixture : testing::Test {
  // Loads the key once for the suite. The path is relative, so the tests must start in the
  // directory that holds tests/.
  static void SetUpTestSuite() {
    FILE* f = std::fopen("tests/support/loopback/CredentialKey.pem", "rb");
    ASSERT_NE(f, nullptr);
    key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(key, nullptr);
  }
  static void TearDownTestSuite() {
    // EVP_PKEY_free ignores null, which covers a suite whose key never loaded.
    EVP_PKEY_free(key);
    key = nullptr;
  }

  static bool Decrypt(const uint8_t* in, size_t inLen, std::string* out) {
    return LoopbackDecryptCredentials(in, inLen, out);
  }

  static EVP_PKEY* key;
};
EVP_PKEY* KeyFixture::key = nullptr;

TEST_F(KeyFixture, BuiltInModulusIsThePairsModulus) {
  BIGNUM* n = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n), 1);
  uint8_t be[VLP_MODULUS_SIZE];
  ASSERT_EQ(BN_bn2binpad(n, be, sizeof(be)), 256);
  BN_free(n);
  // OpenSSL writes the modulus with its highest byte first and g_vlpModulus stores the lowest
  // first, so be[0] is compared with g_vlpModulus[255].
  for (size_t i = 0; i < VLP_MODULUS_SIZE; ++i) ASSERT_EQ(be[i], g_vlpModulus[VLP_MODULUS_SIZE - 1 - i]) << i;
}

TEST_F(KeyFixture, EncryptedCredentialsDecryptWithOpenSsl) {
  const std::u16string long1(100, u'x');
  const std::u16string long2(113, u'y');  // 100 + 1 + 113 = 214 bytes
  struct Case {
    std::u16string first, second;
    std::string want;
  };
  // The plain text is both strings in UTF-8 with a colon between them. The literal before "5" is
  // split because a hex escape would otherwise take the 5 as another digit.
  const Case cases[] = {
      {u"", u"", ":"},
      {u"4111111111111111", u"123", "4111111111111111:123"},
      {u"Zo\u00eb", u"\u20ac5", "Zo\xc3\xab:\xe2\x82\xac" "5"},
      {long1, long2, std::string(100, 'x') + ":" + std::string(113, 'y')},
  };
  for (const Case& c : cases) {
    // Eight bytes more than needed: the return value must be the size of the result, not of the
    // buffer.
    uint8_t out[VLP_MODULUS_SIZE + 8];
    ASSERT_EQ(VlpEncryptCredentials(sizeof(out), out, c.first.c_str(), c.second.c_str()), VLP_MODULUS_SIZE);
    std::string plain;
    ASSERT_TRUE(Decrypt(out, VLP_MODULUS_SIZE, &plain)) << c.want;
    EXPECT_EQ(plain, c.want);
  }
}

TEST_F(KeyFixture, EmptyMessageThroughTheSteps) {
  // A fixed seed, zero after its first three bytes, makes the padding repeatable.
  const uint8_t seed[VLP_HASH_SIZE] = {9, 8, 7};
  uint8_t em[VLP_MODULUS_SIZE];
  VlpOaepPad(em, sizeof(em), nullptr, 0, seed);
  uint8_t out[VLP_MODULUS_SIZE];
  ASSERT_EQ(VlpRsaPublic(sizeof(out), out, em), VLP_MODULUS_SIZE);
  // The old text shows that decrypting an empty message clears the string.
  std::string plain = "junk";
  ASSERT_TRUE(Decrypt(out, sizeof(out), &plain));
  EXPECT_EQ(plain, "");
}

TEST_F(KeyFixture, TooLongOrTooSmallIsFatal) {
  const std::u16string first(100, u'x'), second(114, u'y');  // 215 bytes
  uint8_t out[VLP_MODULUS_SIZE];
  EXPECT_XQ_ASSERT(VlpEncryptCredentials(sizeof(out), out, first.c_str(), second.c_str()), "too long");
  // Two bytes a character in UTF-8 count as two.
  const std::u16string wide(107, u'\u00e9');
  // 107 characters of two bytes make 214, and the colon makes 215, one more than the longest
  // message accepted.
  EXPECT_XQ_ASSERT(VlpEncryptCredentials(sizeof(out), out, wide.c_str(), u""), "too long");
  EXPECT_XQ_ASSERT(VlpEncryptCredentials(VLP_MODULUS_SIZE - 1, out, u"a", u"b"), "too small");
}

// Works backwards: raising the wanted result to the private exponent gives an input that the
// public operation must turn into that result again.
TEST_F(KeyFixture, ResultWithZeroTopWordIsLeftPadded) {
  BIGNUM* n = nullptr;
  BIGNUM* d = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n), 1);
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d), 1);
  // The wanted result: 5 leading zero bytes, so its top 32-bit word is 0.
  uint8_t want[VLP_MODULUS_SIZE] = {};
  // The byte at index 5 is 5 * 7 + 1 = 36, so exactly five zero bytes lead.
  for (size_t i = 5; i < VLP_MODULUS_SIZE; ++i) want[i] = static_cast<uint8_t>(i * 7 + 1);
  BIGNUM* c = BN_bin2bn(want, sizeof(want), nullptr);
  BIGNUM* m = BN_new();
  BN_CTX* bnCtx = BN_CTX_new();
  ASSERT_EQ(BN_mod_exp(m, c, d, n, bnCtx), 1);
  uint8_t em[VLP_MODULUS_SIZE];
  ASSERT_EQ(BN_bn2binpad(m, em, sizeof(em)), 256);
  uint8_t out[VLP_MODULUS_SIZE];
  // A leading byte that the call leaves unwritten shows up as 0xEE instead of zero.
  std::memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(VlpRsaPublic(sizeof(out), out, em), VLP_MODULUS_SIZE);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 256), std::vector<uint8_t>(want, want + 256));
  BN_CTX_free(bnCtx);
  BN_free(m);
  BN_free(c);
  BN_free(d);
  BN_free(n);
}

}  // namespace
