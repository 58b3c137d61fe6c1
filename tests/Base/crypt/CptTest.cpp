/*
 * Checks the hash functions, the RC4 cipher and the key handle calls against fixed vectors,
 * against OpenSSL, and against each other. The Sha tests run once per block function path; the
 * fixture selects the path through a switch that lies outside the test object, so it must be set
 * back after each test. Digests and keystreams are mostly compared as hex text, which makes a
 * mismatch readable in the failure output. The key tests go through the handle calls, where a
 * handle is created, used for one continuous keystream and then closed. Misuse is expected to end
 * in a fatal assertion rather than an error return.
 */
#include "Base/crypt/CptApi.h"
#include "support/TestAssert.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include "support/TestRandom.h"

#include <gtest/gtest.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Reads two digits per byte, so "0102" gives {1, 2}. The bound i + 1 < size drops a lone last
// digit instead of reading half a byte, and std::stoul throws if a pair does not start with a hex
// digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The high nibble goes first, so 0xA9 becomes "a9" and the text follows memory order, with no
// regard to word byte order.
std::string ToHex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
  return s;
}

// Runs every hash check on both the CPU's SHA instructions (when present)
// and the portable block functions.
class Sha : public ::testing::TestWithParam<bool> {
 protected:
  // GTEST_SKIP returns from SetUp before the switch is touched, and the test body then does not
  // run. Without the skip, the Cpu variant would pass on a processor lacking the instructions
  // while exercising only the portable code.
  void SetUp() override {
    if (GetParam() && !ShaUsesCpuExtensions()) GTEST_SKIP() << "no SHA instructions on this CPU";
    ShaTestAllowCpuExtensions(GetParam());
  }
  // Googletest calls this after a skipped or failed body too, so a Portable run cannot leave the
  // CPU path disabled for the tests that follow.
  void TearDown() override { ShaTestAllowCpuExtensions(true); }
};
// The lambda turns the bool into a readable suffix, giving names such as
// Paths/Sha.AbcVectors/Portable, so a failure shows which path broke.
INSTANTIATE_TEST_SUITE_P(Paths, Sha, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Cpu" : "Portable"; });

TEST_P(Sha, AbcVectors) {
  uint8_t digest[32];
  CptHashBuffer(CPT_HASH_SHA1, digest, "abc", 3);
  // The conventional digest with every 4-byte group reversed.
  EXPECT_EQ(ToHex(digest, 20), "363e99a96a81064771253eba6cc250789dd8d09c");
  // Swaps in place: the first group 36 3e 99 a9 becomes a9 99 3e 36. SHA-256 below needs no such
  // step, because its digest already comes out in conventional order.
  Sha1SwapWords(digest);
  EXPECT_EQ(ToHex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  CptHashBuffer(CPT_HASH_SHA256, digest, "abc", 3);
  EXPECT_EQ(ToHex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_P(Sha, AgainstOpenSslOnEveryLength) {
  const std::vector<uint8_t> data = RandomBytes(1000, 1);
  // Starts at the empty message and passes through every remainder modulo 64 several times, so
  // each possible fill of the last block is padded on both paths.
  for (size_t n = 0; n <= data.size(); ++n) {
    uint8_t ours[32], ref[32];
    CptHashBuffer(CPT_HASH_SHA1, ours, data.data(), n);
    // OpenSSL writes the conventional order, so our SHA-1 digest has to be swapped before the two
    // can be compared.
    Sha1SwapWords(ours);
    SHA1(data.data(), n, ref);
    ASSERT_EQ(ToHex(ours, 20), ToHex(ref, 20)) << "SHA-1 of " << n << " bytes";
    CptHashBuffer(CPT_HASH_SHA256, ours, data.data(), n);
    SHA256(data.data(), n, ref);
    ASSERT_EQ(ToHex(ours, 32), ToHex(ref, 32)) << "SHA-256 of " << n << " bytes";
  }
}

// Split updates around the padding edges equal one update.
TEST_P(Sha, SplitUpdatesEqualOne) {
  const std::vector<uint8_t> data = RandomBytes(300, 2);
  // Padding takes at least 9 bytes: one marker byte and an 8-byte length. A 55-byte message
  // therefore still fits one block (55 + 9 = 64), while 56 spills into a second; 119 and 120 are
  // the same edge one block later.
  const size_t lengths[] = {55, 56, 63, 64, 65, 119, 120, 128, 300};
  for (size_t n : lengths) {
    // Steps by single bytes up to 70, which puts the first cut at every position of the first
    // block and just past its end, then by 37 to keep the run short.
    for (size_t a = 0; a <= n; a += (a < 70 ? 1 : 37)) {
      // Starting at b = a makes the middle part empty, and b can also reach n, which empties the
      // last one. For n = 55 and a = 0 the cuts give sizes 0, 0, 55 and then 0, 29, 26.
      for (size_t b = a; b <= n; b += 29) {
        uint8_t whole1[20], whole256[32], split1[20], split256[32];
        CptHashBuffer(CPT_HASH_SHA1, whole1, data.data(), n);
        CptHashBuffer(CPT_HASH_SHA256, whole256, data.data(), n);
        const size_t sizes[] = {a, b - a, n - b};
        const void* parts[] = {data.data(), data.data() + a, data.data() + b};
        CptHash(CPT_HASH_SHA1, split1, 3, sizes, parts);
        CptHash(CPT_HASH_SHA256, split256, 3, sizes, parts);
        ASSERT_EQ(ToHex(split1, 20), ToHex(whole1, 20)) << n << " split at " << a << "," << b;
        ASSERT_EQ(ToHex(split256, 32), ToHex(whole256, 32)) << n << " split at " << a << "," << b;
      }
    }
  }
  // Long messages through the block functions in bulk.
  const std::vector<uint8_t> big = RandomBytes(100000, 3);
  Sha256Ctx ctx;
  Sha256Init(&ctx);
  // 4099 is 64 * 64 + 3, so each update starts 3 bytes further into a block than the one before,
  // mixing buffered bytes with long runs of whole blocks. The 100000 bytes make 24 full pieces and
  // a last one of 1624, which std::min cuts to size.
  for (size_t at = 0; at < big.size(); at += 4099) Sha256Update(&ctx, big.data() + at, std::min<size_t>(4099, big.size() - at));
  uint8_t ours[32], ref[32];
  Sha256Final(&ctx, ours);
  SHA256(big.data(), big.size(), ref);
  EXPECT_EQ(ToHex(ours, 32), ToHex(ref, 32));
}

TEST_P(Sha, TransformIsOneBlockFunction) {
  const std::vector<uint8_t> block = RandomBytes(64, 4);
  Sha1Ctx one;
  Sha1Init(&one);
  // Exactly one block goes in and Final is not called, since its padding would run a second block
  // and change the state. The comparison also requires Update to process a full block at once
  // instead of holding it in the buffer.
  Sha1Update(&one, block.data(), 64);
  uint32_t state[5];
  Sha1Ctx init;
  Sha1Init(&init);
  // Sha1Transform updates the state it is given, so it works on a copy of the starting values. The
  // SHA-256 half lets the transform overwrite its second context directly.
  memcpy(state, init.state, sizeof state);
  Sha1Transform(state, block.data());
  EXPECT_EQ(0, memcmp(state, one.state, sizeof state));

  Sha256Ctx one256, init256;
  Sha256Init(&one256);
  Sha256Update(&one256, block.data(), 64);
  Sha256Init(&init256);
  Sha256Transform(init256.state, block.data());
  EXPECT_EQ(0, memcmp(init256.state, one256.state, sizeof init256.state));
}

// The context buffer holds the message's last partial block (a password in
// the digest's case): nothing of it may survive the final call.
TEST_P(Sha, FinalLeavesTheContextZero) {
  // Of these 101 bytes the first 64 are processed as a block, leaving 37 in the buffer when Final
  // is called.
  const std::vector<uint8_t> message = RandomBytes(64 + 37, 5);  // a partial block stays buffered
  uint8_t digest[32];
  Sha1Ctx ctx1;
  // Filling with a non-zero pattern first means that bytes Init and Update never write would still
  // show 0xAB afterwards, so a zero there can only come from clearing the whole structure.
  memset(&ctx1, 0xAB, sizeof ctx1);
  Sha1Init(&ctx1);
  Sha1Update(&ctx1, message.data(), message.size());
  Sha1Final(&ctx1, digest);
  const std::vector<uint8_t> zero1(sizeof ctx1, 0);
  EXPECT_EQ(0, memcmp(&ctx1, zero1.data(), sizeof ctx1));

  Sha256Ctx ctx256;
  memset(&ctx256, 0xAB, sizeof ctx256);  // padding bytes included
  Sha256Init(&ctx256);
  Sha256Update(&ctx256, message.data(), message.size());
  Sha256Final(&ctx256, digest);
  const std::vector<uint8_t> zero256(sizeof ctx256, 0);
  EXPECT_EQ(0, memcmp(&ctx256, zero256.data(), sizeof ctx256));
}

TEST(Cpt, HashErrorsAreFatal) {
  uint8_t digest[32];
  // The value 2 stands for an algorithm outside the two the hash call accepts.
  EXPECT_XQ_ASSERT(CptHashBuffer(2, digest, "abc", 3), "unknown hash algorithm");
  Sha1Ctx ctx;
  Sha1Init(&ctx);
  // A null pointer is fatal only together with a non-zero size; the last call of this test is the
  // permitted counterpart.
  EXPECT_XQ_ASSERT(Sha1Update(&ctx, nullptr, 4), "data");
  EXPECT_XQ_ASSERT(Sha1Update(nullptr, "abc", 3), "ctx");
  Sha1Update(&ctx, nullptr, 0);  // nothing to read: allowed
}

// RFC 6229 keystream bytes (key, offset, 16 bytes).
struct Rc4Vector {
  const char* key;
  // Counted in bytes from the start of the keystream.
  size_t offset;
  const char* stream;
};
// Each key is checked at the same four offsets. The later three windows end exactly at bytes 256,
// 1024 and 4096, so an index or state error that shows only after the first pass over the
// 256-entry table is caught as well.
const Rc4Vector kRfc6229[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 240, "914f02531c9218810df60f67e338154c"},
    {"01020304050607", 1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
    {"01020304050607", 4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 240, "9636ebc9841926f4f7d1f362bddf6e18"},
    {"0102030405060708", 1008, "273c9c4b27f322e4e716ef53a47de7a4"},
    {"0102030405060708", 4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
    {"0102030405060708090a", 0, "ede3b04643e586cc907dc21851709902"},
    {"0102030405060708090a", 240, "3cfd6cb58ee0fdde640176ad0000044d"},
    {"0102030405060708090a", 1008, "a64f70af88ae56b6f87581c0e23e6b08"},
    {"0102030405060708090a", 4080, "1f135ed14ce60a91369d2322bef25e3c"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 1008, "e7a72574f8782ae26aabcf9ebcd66065"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0, "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 240, "b06b9b1e195d13d8f4a7995c4553ac05"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1008, "2753cc83988afa3e1688a1d3b42c9a02"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 4080, "29a0b8aed54a132324c62e423f54b4c8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 240, "114ae344ded71b35f2e60febad727fd8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1008, "c799b596738f6b018c76c74b1759bd90"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 240, "faa148e99046181fec6b2085f3b20ed9"},
    {"833222772a", 1008, "6da453dbf81e82334a3d8866cb50a1e3"},
    {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
    {"1910833222772a", 0, "bc9222dbd3274d8fc66d14ccbda6690b"},
    {"1910833222772a", 240, "3f0931aa03defb300f060103826f2a64"},
    {"1910833222772a", 1008, "626f5f4dce652501f3087d39c92cc349"},
    {"1910833222772a", 4080, "ecd0e96602be7f8d5092816cccf2c2e9"},
    {"641910833222772a", 0, "bbf609de9413172d07660cb680716926"},
    {"641910833222772a", 240, "cbe1fff21c96f3eef61e8fe0542cbdf0"},
    {"641910833222772a", 1008, "0211c7c6190c9efd1237c34c8f2e06c4"},
    {"641910833222772a", 4080, "6b6b098d0c293bc2993d80bf0518b6d9"},
    {"8b37641910833222772a", 0, "ab65c26eddb287600db2fda10d1e605c"},
    {"8b37641910833222772a", 240, "b901e8036ed1c383cd3c4c4dd0a6ab05"},
    {"8b37641910833222772a", 1008, "8bab26fbc2c12b0f13e2ab185eabf241"},
    {"8b37641910833222772a", 4080, "438dd5eafea0111b6f36b4b938da2a68"},
    {"ebb46227c6cc8b37641910833222772a", 0, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 240, "b3394a40aabf75cba42282ef25a0059f"},
    {"ebb46227c6cc8b37641910833222772a", 1008, "b60595514f24bc9fe522a6cad7393644"},
    {"ebb46227c6cc8b37641910833222772a", 4080, "a2221a11b833ccb498a59540f0545f4a"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 0, "54b64e6b5a20b5e2ec84593dc7989da7"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 240, "cfcc922fb4a14ab45d6175aabbf2d201"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 1008, "349682bf588eaa52d0aa1560346aeafa"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 4080, "63edd684fb826282fe528f9c0e9237bc"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 0, "dd5bcb0018e922d494759d7c395d02d3"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 240, "af3e30f9c095045938151575c3fb9098"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1008, "5f40d59ec1b03b33738efa60b2255d31"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 4080, "d5a39e3dfcc50280bac4a6b5aa0dca7d"},
};

TEST(Rc4, Rfc6229Vectors) {
  for (const Rc4Vector& v : kRfc6229) {
    std::vector<uint8_t> key = FromHex(v.key);
    Rc4State rc4;
    Rc4Init(&rc4, key.size(), key.data());
    // RC4 XORs its keystream onto the input, so zeros yield the keystream itself. The cipher
    // cannot seek, hence everything before the offset is generated too: offset 4080 takes 4096
    // bytes, of which the last 16 are compared.
    std::vector<uint8_t> zeros(v.offset + 16), out(v.offset + 16);
    Rc4Process(&rc4, out.data(), out.size(), zeros.data());
    EXPECT_EQ(ToHex(out.data() + v.offset, 16), v.stream) << v.key << " at " << v.offset;
  }
}

TEST(Rc4, AgainstOpenSslInPiecesAndInPlace) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    // Lengths run from 1 to 300. RC4's key setup takes 256 steps, so shorter keys are repeated and
    // bytes past the 256th have no effect; both implementations must agree on that.
    std::vector<uint8_t> key = RandomBytes(1 + rng() % 300, rng());  // keys longer than 256 too
    std::vector<uint8_t> data = RandomBytes(rng() % 5000, rng()), ref(data.size());
    RC4_KEY refKey;
    RC4_set_key(&refKey, int(key.size()), key.data());
    RC4(&refKey, data.size(), data.data(), ref.data());
    Rc4State rc4;
    Rc4Init(&rc4, key.size(), key.data());
    std::vector<uint8_t> ours = data;
    for (size_t at = 0; at < ours.size();) {
      // A piece may be 0 bytes long, which must leave the keystream where it was; the loop then
      // simply draws again.
      size_t n = std::min<size_t>(ours.size() - at, rng() % 700);
      // Source and destination are the same address, so each byte must be read before it is
      // overwritten.
      Rc4Process(&rc4, ours.data() + at, n, ours.data() + at);
      at += n;
    }
    ASSERT_EQ(ours, ref) << round;
  }
}

TEST(CptKey, CryptContinuesOneKeystream) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  const uint8_t text[12] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
  HCryptKey whole = CptCreateKey(CPT_KEY_RC4, sizeof key, key);
  HCryptKey split = CptCreateKey(CPT_KEY_RC4, sizeof key, key);
  uint8_t once[12], twice[12];
  CptCrypt(whole, once, 12, text);
  // The handle carries the cipher state between calls, so the 7 bytes after the first 5 must use
  // keystream bytes 5 to 11. Restarting the keystream on each call would make the second piece
  // differ from the single 12-byte call.
  CptCrypt(split, twice, 5, text);
  CptCrypt(split, twice + 5, 7, text + 5);
  EXPECT_EQ(ToHex(once, 12), ToHex(twice, 12));
  // The RFC 6229 keystream of this key, applied to the text.
  const std::vector<uint8_t> stream = FromHex("b2396305f03dc027ccc3524a");
  // For k = 0, 'h' is 0x68 and the stream byte is 0xb2, so the output must be 0xda. This pins the
  // actual bytes, which the comparison of the two handles alone would not.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(once[k], text[k] ^ stream[k]) << k;
  CptCloseKey(whole);
  CptCloseKey(split);
}

TEST(CptKey, FoldKey) {
  // The premix is fixed for good: a key of 0 .. 19 folds to these bytes.
  std::vector<uint8_t> key(20);
  for (int k = 0; k < 20; ++k) key[k] = uint8_t(k);
  uint8_t folded[20];
  // Only this literal fixes the premix itself. The checks below compare two folds with each other,
  // so they would still hold if the premix changed, and they test just how a key is brought to 20
  // bytes.
  CptFoldKey(CPT_KEY_RC4, key.size(), key.data(), folded);
  EXPECT_EQ(ToHex(folded, 20), "7e595d6c0140f3d460556d90ec055f263c37fffa");

  // 25 bytes: bytes 20-24 fold onto 0-4.
  std::vector<uint8_t> longKey = RandomBytes(25, 6), onto(longKey.begin(), longKey.begin() + 20);
  // Builds by hand the 20-byte key that the 25-byte one must be equivalent to, with byte 20 XORed
  // onto byte 0 and so on up to byte 24 onto byte 4.
  for (int k = 0; k < 5; ++k) onto[k] ^= longKey[20 + k];
  uint8_t a[20], b[20];
  KeyFold20(longKey.size(), longKey.data(), a);
  KeyFold20(onto.size(), onto.data(), b);
  EXPECT_EQ(ToHex(a, 20), ToHex(b, 20));
  // 8 bytes repeat to 20 before the premix; longer keys wrap more than once.
  std::vector<uint8_t> shortKey = RandomBytes(8, 7), repeated;
  // Repeats the key as bytes 0-7, 0-7 and 0-3, so the last copy is cut short.
  for (int k = 0; k < 20; ++k) repeated.push_back(shortKey[k % 8]);
  KeyFold20(shortKey.size(), shortKey.data(), a);
  KeyFold20(repeated.size(), repeated.data(), b);
  EXPECT_EQ(ToHex(a, 20), ToHex(b, 20));
  std::vector<uint8_t> veryLong = RandomBytes(67, 8), folded67(20);
  // Byte m lands in slot m % 20: the first 20 are stored and later ones XORed in. Slot 0 collects
  // bytes 0, 20, 40 and 60, while slot 7 gets only 7, 27 and 47.
  for (int m = 0; m < 67; ++m) folded67[m % 20] = uint8_t(m < 20 ? veryLong[m] : folded67[m % 20] ^ veryLong[m]);
  KeyFold20(veryLong.size(), veryLong.data(), a);
  KeyFold20(folded67.size(), folded67.data(), b);
  EXPECT_EQ(ToHex(a, 20), ToHex(b, 20));
}

// The one user's calling order: fold, create, decipher, close.
TEST(CptKey, TextEntryRoundTrip) {
  const uint8_t entryKey[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  const std::vector<uint8_t> payload = RandomBytes(333, 9);
  uint8_t folded[20];
  CptFoldKey(CPT_KEY_RC4, sizeof entryKey, entryKey, folded);
  std::vector<uint8_t> sealed(payload.size()), opened(payload.size());
  HCryptKey key = CptCreateKey(CPT_KEY_RC4, sizeof folded, folded);
  CptCrypt(key, sealed.data(), sealed.size(), payload.data());
  CptCloseKey(key);
  // Deciphering is the same XOR, so it needs the keystream from its beginning. The first handle
  // had already moved 333 bytes on, which is why a fresh one is made from the same folded key.
  key = CptCreateKey(CPT_KEY_RC4, sizeof folded, folded);
  CptCrypt(key, opened.data(), opened.size(), sealed.data());
  CptCloseKey(key);
  EXPECT_EQ(opened, payload);
  // The round trip alone would also succeed if CptCrypt merely copied its input; this rules that
  // out.
  EXPECT_NE(sealed, payload);
}

TEST(CptKey, ErrorsAreFatal) {
  const uint8_t key[] = {1};
  uint8_t out[20];
  EXPECT_XQ_ASSERT(CptCreateKey(1, sizeof key, key), "unknown key type");
  EXPECT_XQ_ASSERT(CptCreateKey(CPT_KEY_RC4, 0, key), "empty key");
  // A null key pointer is reported like a zero length, even though the length given here is 1.
  EXPECT_XQ_ASSERT(CptCreateKey(CPT_KEY_RC4, 1, nullptr), "empty key");
  EXPECT_XQ_ASSERT(CptFoldKey(3, sizeof key, key, out), "unknown key type");
  EXPECT_XQ_ASSERT(CptFoldKey(CPT_KEY_RC4, 0, key, out), "empty key");
  EXPECT_XQ_ASSERT(CptCrypt(nullptr, out, 1, key), "null or closed");
  HCryptKey closed = CptCreateKey(CPT_KEY_RC4, sizeof key, key);
  CptCloseKey(closed);
  // The handle is passed again after its close, so CptCrypt has to tell a closed key from a live
  // one, not just reject null.
  EXPECT_XQ_ASSERT(CptCrypt(closed, out, 1, key), "closed");
}

}  // namespace
