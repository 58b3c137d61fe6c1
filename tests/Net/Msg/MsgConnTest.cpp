// The message connection: key agreement, cipher, handshake, sending, the
// resumable parser and flush groups.
// RC4 is deprecated in OpenSSL 3, and it is still the reference this cipher must match.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "MsgConnRig.h"
#include "Base/crypt/BigApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/FakeClock.h"
#include "support/loopback/LoopbackMsgServer.h"
#include "support/loopback/LoopbackServerKey.h"

#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/rc4.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Key agreement ------------------------------------------------------------------------

Bytes MpzBytes(const mpz_t z) {
  // 4 x significant words, least significant byte first.
  size_t n = 0;
  // The bit count is rounded up to bytes, with 8 spare. mpz_export then writes the lowest byte
  // first, and the length is rounded up to whole 32-bit words: 61 significant bytes become 64,
  // with zeros at the top.
  Bytes out((mpz_sizeinbase(z, 2) + 7) / 8 + 8);
  mpz_export(out.data(), &n, -1, 1, 0, 0, z);
  out.resize((n + 3) / 4 * 4);
  return out;
}

void MpzFrom(mpz_t z, const uint8_t* p, size_t n) { mpz_import(z, n, -1, 1, 0, 0, p); }

struct KeyRecordBytes {
  uint8_t bytes[MSG_SERVER_KEY_SIZE];
};
// Builds a key record by its layout: version 1 at offset 0, the generator at 4, the 64-byte
// modulus at 8 and the server's public value at 72, lowest byte first. The bytes not set stay
// zero, so the numbers are simply small.
KeyRecordBytes SmallGroup(uint32_t p, uint32_t g, uint32_t s) {
  KeyRecordBytes r{};
  const uint32_t head[2] = {1, g};
  memcpy(r.bytes, head, 8);
  memcpy(r.bytes + 8, &p, 4);
  memcpy(r.bytes + 72, &s, 4);
  return r;
}

// What the agreement must give, by GMP: the exponent drawn from the secret.
void Reference(const uint8_t* record, const uint8_t secret[20], Bytes* shared, Bytes* pub) {
  // The exponent is drawn with the same BigNum calls as the agreement should use, seeded by the 20
  // secret bytes. GMP therefore checks the modular arithmetic independently, but not the drawing
  // of the exponent.
  BigNum seed, x;
  BigNumFromBytes(&seed, 20, secret);
  BigNumRandom(&x, 512, &seed);
  size_t xn = 0;
  const void* xb = WordArrayGetData(&x, &xn);
  mpz_t p, s, g, e, r;
  mpz_inits(p, s, g, e, r, nullptr);
  MpzFrom(p, record + 8, 64);
  MpzFrom(s, record + 72, 64);
  MpzFrom(g, record + 4, 4);
  MpzFrom(e, static_cast<const uint8_t*>(xb), xn);
  // The shared value is the server's public value raised to the exponent, and the public value
  // below is the generator raised to it, both modulo p.
  mpz_powm(r, s, e, p);
  *shared = MpzBytes(r);
  mpz_powm(r, g, e, p);
  *pub = MpzBytes(r);
  mpz_clears(p, s, g, e, r, nullptr);
}

TEST(MsgKey, AgreementMatchesGmpAndKeysTheConnection) {
  RigRegister();
  uint32_t size = 0;
  const auto* builtIn = static_cast<const uint8_t*>(MsgServerKey(&size));
  // A modulus below 2^32 keeps both results within 4 bytes. That exercises the short form of the
  // handshake record and the zero padding of the key material, which the built-in 512-bit group
  // would hardly ever reach.
  const KeyRecordBytes small = SmallGroup(0xFFFFFFFBu, 2, 5);  // the shared value has one word
  const uint8_t secretA[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const uint8_t secretB[20] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  struct Case {
    const uint8_t* record;
    const uint8_t* secret;
  } cases[] = {{builtIn, secretA}, {builtIn, secretB}, {small.bytes, secretA}, {small.bytes, secretB}};
  for (const Case& c : cases) {
    Bytes wantShared, wantPub;
    Reference(c.record, c.secret, &wantShared, &wantPub);
    uint8_t shared[64], pub[64];
    uint32_t sharedSize = 0, pubSize = 0;
    ASSERT_TRUE(MsgKeyAgree(MSG_SERVER_KEY_SIZE, c.record, 20, c.secret, shared, &sharedSize, pub, &pubSize));
    EXPECT_EQ(Bytes(shared, shared + sharedSize), wantShared);
    EXPECT_EQ(Bytes(pub, pub + pubSize), wantPub);

    // The connection sends the public value in a type-0 record and keeps the
    // shared value's first 20 bytes, zero-padded when it is shorter.
    RigSockets sockets;
    MsgConn* conn = MsgConnCreate(RigSocket(1), kRigChannel, nullptr, MSG_SERVER_KEY_SIZE, c.record, 20, c.secret);
    ASSERT_NE(conn, nullptr);
    // The handshake record starts with its type and its full length, these two bytes included: a
    // 64-byte public value gives 0, 66. The length follows the value, so the small group gives 0,
    // 6.
    Bytes hs = {0, uint8_t(2 + wantPub.size())};
    hs.insert(hs.end(), wantPub.begin(), wantPub.end());
    EXPECT_EQ(sockets.Take(RigSocket(1)), hs);
    Bytes key(20, 0);
    memcpy(key.data(), wantShared.data(), std::min<size_t>(20, wantShared.size()));
    EXPECT_EQ(Bytes(MsgConnKeyMaterial(conn), MsgConnKeyMaterial(conn) + 20), key);
    MsgConnClose(conn, 0, 0);
  }
}

// Checks the numbers behind the key agreement: p has exactly 512 bits, p and (p - 1) / 2 are both
// probably prime, and the server's value is 2 raised to the loopback server's exponent. If the
// record and that exponent drift apart, the two halves no longer derive the same key.
TEST(MsgKey, BuiltInRecordIsASafePrimeGroupWithTheServersValue) {
  uint32_t size = 0;
  const auto* rec = static_cast<const uint8_t*>(MsgServerKey(&size));
  ASSERT_EQ(size, MSG_SERVER_KEY_SIZE);
  uint32_t head[2];
  memcpy(head, rec, 8);
  EXPECT_EQ(head[0], 1u);
  EXPECT_EQ(head[1], 2u);
  mpz_t p, q, s, y, r;
  mpz_inits(p, q, s, y, r, nullptr);
  MpzFrom(p, rec + 8, 64);
  MpzFrom(s, rec + 72, 64);
  MpzFrom(y, kLoopbackServerExponent, 64);
  EXPECT_EQ(mpz_sizeinbase(p, 2), 512u);
  EXPECT_GT(mpz_probab_prime_p(p, 40), 0);
  mpz_sub_ui(q, p, 1);
  // Shifting p - 1 right by one bit halves it. For the small safe prime 23 this would give 11,
  // which is prime too.
  mpz_fdiv_q_2exp(q, q, 1);
  EXPECT_GT(mpz_probab_prime_p(q, 40), 0);
  mpz_set_ui(r, 2);
  mpz_powm(r, r, y, p);
  EXPECT_EQ(mpz_cmp(r, s), 0);
  mpz_clears(p, q, s, y, r, nullptr);
}

TEST(MsgKey, BadKeyRecordMakesNoConnection) {
  RigRegister();
  RigSockets sockets;
  uint32_t size = 0;
  const auto* builtIn = static_cast<const uint8_t*>(MsgServerKey(&size));
  Bytes wrongVersion(builtIn, builtIn + size);
  // The version is stored lowest byte first, so changing the first byte turns 1 into 2 and leaves
  // the rest of the record valid.
  wrongVersion[0] = 2;
  const uint8_t secret[20] = {1};
  EXPECT_EQ(MsgConnCreate(RigSocket(1), kRigChannel, nullptr, size - 1, builtIn, 20, secret), nullptr);
  EXPECT_EQ(MsgConnCreate(RigSocket(1), kRigChannel, nullptr, size, wrongVersion.data(), 20, secret), nullptr);
  EXPECT_EQ(MsgConnCreate(RigSocket(1), 0x5A, nullptr, size, builtIn, 20, secret), nullptr);  // no channel
  EXPECT_TRUE(sockets.Take(RigSocket(1)).empty());  // nothing went out in clear
}

// ---- Cipher ---------------------------------------------------------------------------------

TEST(MsgCipher, PremixGoldenBytes) {
  // Both ends of every connection depend on these.
  uint8_t key[20];
  for (int i = 0; i < 20; ++i) key[i] = uint8_t(i);
  struct Case {
    uint32_t size;
    const void* key;
    uint8_t want[20];
  } cases[] = {
      {20, key, {0xDB, 0x7D, 0xA9, 0x92, 0x30, 0x3F, 0xB8, 0x5F, 0x00, 0xE0, 0x8B, 0xAF, 0x64, 0xD3, 0x97, 0x13, 0x77, 0xE6, 0xA6, 0x2D}},
      {0, key, {0x5C, 0x32, 0x26, 0x7B, 0xA7, 0x03, 0xB6, 0xEB, 0x6D, 0x26, 0x05, 0x9C, 0x4C, 0xF9, 0x19, 0x03, 0x04, 0xD5, 0x11, 0x8F}},
      {3, "abc", {0x2D, 0x37, 0x54, 0xD5, 0x00, 0xB4, 0xE0, 0x02, 0x29, 0xC8, 0x2B, 0x4B, 0xAB, 0x64, 0x72, 0xB6, 0xE8, 0xB7, 0xA9, 0x3E}},
  };
  for (const Case& c : cases) {
    uint8_t out[20];
    MsgCipherPremix(c.size, c.key, out);
    EXPECT_EQ(Bytes(out, out + 20), Bytes(c.want, c.want + 20)) << c.size;
  }
  XqInstallThrowingAssertHook();
  uint8_t out[20];
  // The array holds 20 bytes, so the size has to be checked before a 21st byte is read.
  EXPECT_XQ_ASSERT(MsgCipherPremix(21, key, out), "key over 20 bytes");
}

TEST(MsgCipher, Rc4OverThePremixMatchesOpenSslAcrossBlocks) {
  const uint8_t key[20] = {0x42, 1, 2, 3};
  uint8_t mixed[20];
  MsgCipherPremix(20, key, mixed);
  std::mt19937 rng(7);
  Bytes plain(5000);
  for (auto& b : plain) b = uint8_t(rng());
  RC4_KEY ref;
  // OpenSSL is given the premixed key, while MsgCipherInit below is given the raw one. Equal
  // output shows that the premix is part of MsgCipherInit.
  RC4_set_key(&ref, 20, mixed);
  Bytes want(plain.size());
  RC4(&ref, plain.size(), plain.data(), want.data());

  Rc4State state;
  MsgCipherInit(&state, 20, key);
  Bytes got(plain.size());
  // The first four pieces add up to 255 bytes, so the 4000-byte piece starts just before RC4's
  // byte index wraps at 256. The state must carry both of its indices from call to call, and the
  // remaining 745 bytes follow after the loop.
  const size_t pieces[] = {1, 3, 250, 1, 4000};
  size_t at = 0;
  for (size_t n : pieces) {
    n = std::min(n, plain.size() - at);
    MsgCipherApply(&state, uint32_t(n), plain.data() + at, got.data() + at);
    at += n;
  }
  MsgCipherApply(&state, uint32_t(plain.size() - at), plain.data() + at, got.data() + at);
  EXPECT_EQ(got, want);
}

TEST(MsgBitRead, KeepsPendingBytesAcrossBlocks) {
  const uint8_t a[] = {0x11, 0x22}, b[] = {0x33, 0x44, 0x55};
  MsgBitReader r{a, a + 2, 0, 0};
  uint32_t v = 0;
  // A 32-bit read from two bytes cannot finish and returns 0, but it keeps 0x11 and 0x22 as
  // pending. With the second block in place the same call takes 0x33 and 0x44 and puts the
  // earliest byte lowest.
  EXPECT_EQ(MsgBitRead(&r, 32, 0xFFFFFFFF, &v, 4), 0);
  r.pos = b;
  r.end = b + 3;
  EXPECT_EQ(MsgBitRead(&r, 32, 0xFFFFFFFF, &v, 4), 1);
  EXPECT_EQ(v, 0x44332211u);
  uint8_t c = 0;
  // The mask applies to the value and not to the number of bits consumed: all 8 bits of 0x55 are
  // used up, 0x05 is stored and nothing stays pending.
  EXPECT_EQ(MsgBitRead(&r, 8, 0x0F, &c, 1), 1);
  EXPECT_EQ(c, 0x05);
  EXPECT_EQ(r.pendingBits, 0u);
}

// ---- The stream ----------------------------------------------------------------------------

struct Stream {
  Bytes wire;
  std::vector<Bytes> records;  // as the receiver must see them
};

// Every incoming row of the test protocol at its low end, its high end and at
// random, sent by a server connection.
Stream ServerStream(uint32_t seed, int randomRounds) {
  std::mt19937 rng(seed);
  auto next = [&rng] { return uint32_t(rng()); };
  Stream s;
  MsgConn* server = RigKeyed(MSG_STATE_SERVER, &s.wire);
  // Round 0 picks the low end, round 1 the high end and the later ones random values, so
  // randomRounds of 6 sends the incoming rows eight times.
  for (int round = 0; round < 2 + randomRounds; ++round) {
    const MsgPick pick = round == 0 ? MsgPick::kLow : round == 1 ? MsgPick::kHigh : MsgPick::kRandom;
    for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
      const MsgRowDesc& r = g_MsgTestRows[i];
      if (!r.incoming) continue;
      MsgBuiltRecord rec = MsgBuildRecord(r.format, r.words, pick, next);
      MsgConnSendPacked(server, uint32_t(rec.sent.size()), rec.sent.data());
      s.records.push_back(rec.received);
    }
  }
  // The tail of the stream is still in the send buffer and needs the flush. The connection writes
  // into s.wire by pointer, so it is closed before s is returned.
  MsgConnFlush(server);
  MsgConnClose(server, 0, 0);
  return s;
}

// Feeds the wire bytes to a new client in blocks that end at the given offsets, which must be
// ascending, with the rest as the last block. The client has to be new because its cipher starts
// at the beginning of the key stream. *result becomes 0 if any receive fails.
std::vector<Bytes> Deliver(const Bytes& wire, const std::vector<size_t>& cuts, int* result) {
  Bytes unused;
  MsgConn* client = RigKeyed(MSG_STATE_KEY_EXCHANGE, &unused);
  g_rigClient.Take();
  *result = 1;
  size_t at = 0;
  for (size_t cut : cuts) {
    if (!MsgConnReceive(client, wire.data() + at, uint32_t(cut - at), nullptr)) *result = 0;
    at = cut;
  }
  if (!MsgConnReceive(client, wire.data() + at, uint32_t(wire.size() - at), nullptr)) *result = 0;
  MsgConnClose(client, 0, 0);
  return g_rigClient.Take();
}

TEST(MsgConnParse, SplitDeliveryGivesTheSameMessages) {
  const Stream s = ServerStream(11, 6);
  int result = 0;
  const std::vector<Bytes> whole = Deliver(s.wire, {}, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(whole.size(), s.records.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i], s.records[i]) << "message " << i;

  std::mt19937 rng(3);
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<size_t> cuts;
    if (trial == 0) {
      for (size_t i = 1; i < s.wire.size(); ++i) cuts.push_back(i);  // one byte at a time
    } else {
      const size_t n = 1 + rng() % (trial * 40);
      // Cuts fall between 1 and size - 1. The same offset may be drawn twice, which makes Deliver
      // pass an empty block, and that must succeed without disturbing the parser.
      for (size_t k = 0; k < n; ++k) cuts.push_back(1 + rng() % (s.wire.size() - 1));
      std::sort(cuts.begin(), cuts.end());
    }
    // Later trials are compared with the undivided delivery, already checked against the sent
    // records, so a difference here points to the resuming of a half-read message.
    EXPECT_EQ(Deliver(s.wire, cuts, &result), whole) << "trial " << trial;
    EXPECT_EQ(result, 1);
  }
}

TEST(MsgConnParse, NoHeapCallsOnceWarm) {
  const Stream s = ServerStream(19, 4);
  Bytes sink;
  MsgConn* client = RigKeyed(MSG_STATE_KEY_EXCHANGE, &sink);
  MsgConn* server = RigKeyed(MSG_STATE_SERVER, &sink);
  const size_t first = 2048;
  ASSERT_GT(s.wire.size(), 2 * first);
  // The first 2048 bytes and one send are the warm-up, so buffers made on first use exist before
  // the counting starts.
  ASSERT_EQ(MsgConnReceive(client, s.wire.data(), first, nullptr), 1);
  const uint32_t empty = 3;
  MsgConnSendPacked(client, 4, &empty);
  {
    AllocCounter counter;
    for (size_t at = first; at < s.wire.size(); at += first)
      ASSERT_EQ(MsgConnReceive(client, s.wire.data() + at, uint32_t(std::min(first, s.wire.size() - at)), nullptr), 1);
    // 2000 messages of two bytes are 4000 bytes, so the 1460-byte buffer fills and goes out twice,
    // and the flush below sends the remaining 1080.
    for (int i = 0; i < 2000; ++i) MsgConnSendPacked(client, 4, &empty);  // with flushes of a full buffer
    MsgConnFlush(client);
    EXPECT_EQ(counter.Stop().allocs, 0u);
  }
  EXPECT_EQ(g_rigClient.Take().size(), s.records.size());
  MsgConnClose(client, 0, 0);
  MsgConnClose(server, 0, 0);
}

TEST(MsgConnParse, ThirtyTwoBitFieldSplitAcrossReceives) {
  // Row 8: INT4, DWORD. Cut inside the DWORD at each offset.
  Bytes wire;
  MsgConn* server = RigKeyed(MSG_STATE_SERVER, &wire);
  const uint32_t rec[3] = {8, 0x01020304, 0xA1B2C3D4};
  MsgConnSendPacked(server, sizeof rec, rec);
  MsgConnFlush(server);
  MsgConnClose(server, 0, 0);
  // The id takes bytes 0 and 1, the INT4 bytes 2 to 5 and the DWORD bytes 6 to 9. The cut at 3
  // splits the INT4. The second cut runs from the DWORD's first byte to its last, so cut 7
  // delivers it as 1 + 3 bytes.
  for (size_t cut = 6; cut <= 9; ++cut) {
    int result = 0;
    const auto got = Deliver(wire, {3, cut}, &result);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes(reinterpret_cast<const uint8_t*>(rec), reinterpret_cast<const uint8_t*>(rec) + 12));
  }
}

// Plain message bytes enciphered as the server would, for a fresh client.
Bytes Encipher(const Bytes& plain) {
  Rc4State st;
  // The cipher starts fresh on each call, so the result fits just the first bytes a rig connection
  // receives. Bytes meant for two receives have to be enciphered together, as the tests below do.
  MsgCipherInit(&st, 20, kRigKey);
  Bytes out(plain.size());
  MsgCipherApply(&st, uint32_t(plain.size()), plain.data(), out.data());
  return out;
}

// Each bad message is followed by a valid one, enciphered in the same run so that its key stream
// position is right. The second receive would succeed if the connection forgot its failure. No
// record may reach a handler, not even a partly read one.
TEST(MsgConnParse, BadStreamFailsThisAndEveryLaterReceive) {
  const Bytes good = {7, 0};  // row 7 has no fields
  struct Case {
    const char* what;
    Bytes plain;
  } cases[] = {
      {"string of its maximum", {2, 0, 32, 0}},
      {"unknown id", {0x55, 0}},
      {"id with bit 15 from a server", {7, 0x80}},
      {"count above its maximum", {3, 0, 1, 17, 0}},
      {"group above its maximum", {6, 0, 1, 5}},
  };
  for (const Case& c : cases) {
    Bytes unused;
    MsgConn* client = RigKeyed(MSG_STATE_KEY_EXCHANGE, &unused);
    g_rigClient.Take();
    Bytes plain = c.plain;
    plain.insert(plain.end(), good.begin(), good.end());
    const Bytes wire = Encipher(plain);
    EXPECT_EQ(MsgConnReceive(client, wire.data(), uint32_t(c.plain.size()), nullptr), 0) << c.what;
    EXPECT_EQ(MsgConnReceive(client, wire.data() + c.plain.size(), 2, nullptr), 0) << c.what;
    EXPECT_TRUE(g_rigClient.Take().empty()) << c.what;
    MsgConnClose(client, 0, 0);
  }
  // The server half likewise, for the client's ids with bit 15.
  const Bytes serverCases[] = {
      {1, 0x80, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1},  // a string of 256 characters where 255 is the most
      {0x55, 0x80},
  };
  for (const Bytes& bad : serverCases) {
    Bytes unused;
    MsgConn* server = RigKeyed(MSG_STATE_SERVER, &unused);
    g_rigServer.Take();
    Bytes plain = bad;
    plain.insert(plain.end(), {3, 0x80});
    const Bytes wire = Encipher(plain);
    EXPECT_EQ(MsgConnReceive(server, wire.data(), uint32_t(bad.size()), nullptr), 0);
    EXPECT_EQ(MsgConnReceive(server, wire.data() + bad.size(), 2, nullptr), 0);
    EXPECT_TRUE(g_rigServer.Take().empty());
    MsgConnClose(server, 0, 0);
  }
  // A handler's 0 fails the receive too.
  Bytes unused;
  MsgConn* client = RigKeyed(MSG_STATE_KEY_EXCHANGE, &unused);
  // The handler still stores its record before it returns this result, which is why one record is
  // expected below. The rig's capture is shared between tests, so the result is set back to 1
  // right after the receive.
  g_rigClient.result = 0;
  const Bytes wire = Encipher({7, 0, 7, 0});
  EXPECT_EQ(MsgConnReceive(client, wire.data(), 4, nullptr), 0);
  g_rigClient.result = 1;
  EXPECT_EQ(g_rigClient.Take().size(), 1u);  // the second message was never parsed
  MsgConnClose(client, 0, 0);
}

TEST(MsgConnParse, GroupOfZeroEndsTheMessage) {
  // Row 6: INT1, GROUP4 of (INT4, INT4); then row 7.
  const Bytes wire = Encipher({6, 0, 0x2A, 0, 7, 0});
  int result = 0;
  const auto got = Deliver(wire, {}, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(got.size(), 2u);
  // The unpacked record holds the id, the one-byte integer widened to four bytes and the group's
  // count of 0, and ends there: 12 bytes with no elements. Row 7 in the same block shows that
  // parsing goes on at the right byte.
  EXPECT_EQ(got[0], (Bytes{6, 0, 0, 0, 0x2A, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- Handshake -----------------------------------------------------------------------------

struct HsRecord {
  std::vector<uint32_t> codes;
  void* user = nullptr;
};
HsRecord g_hs;
// Collects the codes in order: 0 when the connection becomes keyed, and the server's own code when
// it refuses.
int HsCallback(void* user, uint32_t code) {
  g_hs.codes.push_back(code);
  g_hs.user = user;
  return 1;
}

// A handshake record from the server: type 1, then the full length. The valid length is 22, the
// two header bytes and 20 bytes of seed, and the 21 and 23 used below are one off on either side.
Bytes SeedRecord(size_t length) {
  Bytes r(length, 0x5C);
  r[0] = 1;
  r[1] = uint8_t(length);
  return r;
}

TEST(MsgConnHandshake, Records) {
  RigRegister();
  RigSockets sockets;
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  const uint8_t secret[20] = {4, 5, 6};
  const Bytes seed = SeedRecord(22);
  Bytes seedThenSeed = seed;
  seedThenSeed.insert(seedThenSeed.end(), seed.begin(), seed.end());
  // Each block is passed to one receive and has its own expected result. An incomplete record is
  // no failure, so a part of a seed returns 1. The refusal's code is stored lowest byte first:
  // 0x78, 0x56, 0x34, 0x12 reads as 0x12345678.
  struct Case {
    const char* what;
    std::vector<Bytes> blocks;
    std::vector<int> results;
    std::vector<uint32_t> codes;
    uint32_t state;
  } cases[] = {
      {"seed", {seed}, {1}, {0}, MSG_STATE_KEYED},
      {"seed of 21", {SeedRecord(21)}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"seed of 23", {SeedRecord(23)}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"type 3", {{3, 2}}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"type 200", {{200, 4, 0, 0}}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"type 0 from the server", {{0, 4, 1, 2}}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"length below 2", {{1, 1, 0}}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"refusal", {{2, 6, 0x78, 0x56, 0x34, 0x12}}, {0}, {0x12345678}, MSG_STATE_KEY_EXCHANGE},
      {"short refusal", {{2, 5, 1, 2, 3}}, {0}, {}, MSG_STATE_KEY_EXCHANGE},
      {"seed after keying", {seedThenSeed}, {0}, {0}, MSG_STATE_KEYED},
      {"seed in two receives", {Bytes(seed.begin(), seed.begin() + 9), Bytes(seed.begin() + 9, seed.end())},
       {1, 1}, {0}, MSG_STATE_KEYED},
      {"seed in single bytes", {}, {}, {0}, MSG_STATE_KEYED},
      {"failure is for good", {{3, 2}, seed}, {0, 0}, {}, MSG_STATE_KEY_EXCHANGE},
  };
  for (Case& c : cases) {
    // The row without blocks is filled in here: the 22 bytes of the seed record become 22
    // receives, each expected to return 1.
    if (c.blocks.empty()) {
      for (uint8_t b : seed) {
        c.blocks.push_back({b});
        c.results.push_back(1);
      }
    }
    g_hs = {};
    MsgConn* conn = MsgConnCreate(RigSocket(2), kRigChannel, HsCallback, size, key, 20, secret);
    ASSERT_NE(conn, nullptr);
    for (size_t i = 0; i < c.blocks.size(); ++i)
      EXPECT_EQ(MsgConnReceive(conn, c.blocks[i].data(), uint32_t(c.blocks[i].size()), &g_hs), c.results[i])
          << c.what << " block " << i;
    EXPECT_EQ(g_hs.codes, c.codes) << c.what;
    // A refusal passes its code to the callback and still leaves the state at key exchange. A
    // second seed fails the receive but does not undo the keying.
    EXPECT_EQ(MsgConnState(conn), c.state) << c.what;
    MsgConnClose(conn, 0, 0);
  }
}

TEST(MsgConnHandshake, SeedAndMessagesInOneBlock) {
  RigRegister();
  RigSockets sockets;
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  const uint8_t secret[20] = {4, 5, 6};
  MsgConn* conn = MsgConnCreate(RigSocket(3), kRigChannel, HsCallback, size, key, 20, secret);
  Bytes block = SeedRecord(22);
  uint8_t k[20];
  // The session key is the seed XORed with the key material, byte by byte. The test derives it
  // itself, because the messages have to be enciphered before the client has seen the seed.
  for (int i = 0; i < 20; ++i) k[i] = block[2 + i] ^ MsgConnKeyMaterial(conn)[i];
  Rc4State st;
  MsgCipherInit(&st, 20, k);
  // Row 8 with the values 1 and 2, then row 7, which has no fields. They sit right behind the 22
  // handshake bytes, so the client must switch to the new key in the middle of a block.
  Bytes msgs = {8, 0, 1, 0, 0, 0, 2, 0, 0, 0, 7, 0};
  MsgCipherApply(&st, uint32_t(msgs.size()), msgs.data(), msgs.data());
  block.insert(block.end(), msgs.begin(), msgs.end());
  g_rigClient.Take();
  EXPECT_EQ(MsgConnReceive(conn, block.data(), uint32_t(block.size()), nullptr), 1);
  const auto got = g_rigClient.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Bytes{8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  MsgConnClose(conn, 0, 0);
}

// ---- Client and server half over an in-memory pipe -------------------------------------------

TEST(MsgConnPipe, ClientAndServerHalfKeyAndTalkBothWays) {
  RigRegister();
  RigSockets sockets;
  Bytes toClient;
  LoopbackMsgServer server(kRigChannel, [&](const void* d, uint32_t n) { RigAppend(&toClient, d, n); });
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  g_hs = {};
  // No secret is given, so the test cannot know the key beforehand. The two halves have to reach
  // the same one through the records they exchange.
  MsgConn* client = MsgConnCreate(RigSocket(4), kRigChannel, HsCallback, size, key, 0, nullptr);
  ASSERT_NE(client, nullptr);
  Bytes up = sockets.Take(RigSocket(4));
  ASSERT_TRUE(server.Receive(up.data(), uint32_t(up.size()), nullptr));
  ASSERT_EQ(MsgConnReceive(client, toClient.data(), uint32_t(toClient.size()), &g_hs), 1);
  // The server's handshake reply has been consumed. It must not stand before the messages that are
  // collected here later, since a seed after keying fails the receive.
  toClient.clear();
  EXPECT_EQ(g_hs.codes, std::vector<uint32_t>{0});
  ASSERT_TRUE(server.Keyed());

  // Client to server: every outgoing row at both ends and at random.
  std::mt19937 rng(5);
  auto next = [&rng] { return uint32_t(rng()); };
  std::vector<Bytes> want;
  for (MsgPick pick : {MsgPick::kLow, MsgPick::kHigh, MsgPick::kRandom}) {
    for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
      const MsgRowDesc& r = g_MsgTestRows[i];
      if (r.incoming) continue;
      MsgBuiltRecord rec = MsgBuildRecord(r.format, r.words, pick, next);
      MsgConnSendPacked(client, uint32_t(rec.sent.size()), rec.sent.data());
      want.push_back(rec.received);
    }
  }
  // The fake socket may have seen full buffers already, but the last part waits for this flush.
  // Without it the server would get fewer records than expected.
  MsgConnFlush(client);
  g_rigServer.Take();
  up = sockets.Take(RigSocket(4));
  ASSERT_TRUE(server.Receive(up.data(), uint32_t(up.size()), nullptr));
  EXPECT_EQ(g_rigServer.Take(), want);

  // Server to client.
  want.clear();
  for (MsgPick pick : {MsgPick::kLow, MsgPick::kHigh, MsgPick::kRandom}) {
    for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
      const MsgRowDesc& r = g_MsgTestRows[i];
      if (!r.incoming) continue;
      MsgBuiltRecord rec = MsgBuildRecord(r.format, r.words, pick, next);
      MsgConnSendPacked(server.Conn(), uint32_t(rec.sent.size()), rec.sent.data());
      want.push_back(rec.received);
    }
  }
  MsgConnFlush(server.Conn());
  g_rigClient.Take();
  ASSERT_EQ(MsgConnReceive(client, toClient.data(), uint32_t(toClient.size()), nullptr), 1);
  EXPECT_EQ(g_rigClient.Take(), want);
  MsgConnClose(client, 0, 0);
}

TEST(MsgConnPipe, RefusalReachesTheCallbackAndFailsTheReceive) {
  RigRegister();
  RigSockets sockets;
  Bytes toClient;
  LoopbackMsgServer server(kRigChannel, [&](const void* d, uint32_t n) { RigAppend(&toClient, d, n); });
  server.SetRefusal(0xBEEF);
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  g_hs = {};
  MsgConn* client = MsgConnCreate(RigSocket(5), kRigChannel, HsCallback, size, key, 0, nullptr);
  const Bytes up = sockets.Take(RigSocket(5));
  // The server half reports the refusal as a failed receive, yet its answer is already in
  // toClient, and that answer is what the client reads next.
  EXPECT_FALSE(server.Receive(up.data(), uint32_t(up.size()), nullptr));
  EXPECT_EQ(MsgConnReceive(client, toClient.data(), uint32_t(toClient.size()), &g_hs), 0);
  EXPECT_EQ(g_hs.codes, std::vector<uint32_t>{0xBEEF});
  MsgConnClose(client, 0, 0);
}

// ---- Sending -------------------------------------------------------------------------------

Bytes Decipher(const Bytes& wire) { return Encipher(wire); }  // RC4 is its own inverse

TEST(MsgConnSend, DroppedBeforeKeyingAndNeverLater) {
  RigRegister();
  RigSockets sockets;
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  const uint8_t secret[20] = {1};
  MsgConn* conn = MsgConnCreate(RigSocket(6), kRigChannel, HsCallback, size, key, 20, secret);
  sockets.Take(RigSocket(6));
  const uint32_t empty = 3;
  // Before keying there is no cipher state to send with, so the message is dropped and not queued.
  // The flush after keying shows that it does not turn up late.
  MsgConnSendPacked(conn, 4, &empty);
  EXPECT_EQ(MsgConnPending(conn), 0u);
  const Bytes seed = SeedRecord(22);
  ASSERT_EQ(MsgConnReceive(conn, seed.data(), 22, &g_hs), 1);
  MsgConnFlush(conn);
  EXPECT_TRUE(sockets.Take(RigSocket(6)).empty());
  MsgConnClose(conn, 0, 0);
}

TEST(MsgConnSend, BufferBoundary) {
  const uint32_t empty = 3;  // two bytes on the wire
  {
    Bytes wire;
    MsgConn* c = RigKeyed(MSG_STATE_KEY_EXCHANGE, &wire);
    // 729 messages of two bytes fill 1458 of the buffer's 1460 bytes, the last point at which
    // nothing has been sent.
    for (int i = 0; i < 729; ++i) MsgConnSendPacked(c, 4, &empty);
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(MsgConnPending(c), 1458u);
    MsgConnSendPacked(c, 4, &empty);  // exactly 1,460: out at once
    EXPECT_EQ(wire.size(), 1460u);
    EXPECT_EQ(MsgConnPending(c), 0u);
    MsgConnClose(c, 0, 0);
  }
  {
    // A message across the buffer's end arrives whole.
    Bytes wire;
    MsgConn* c = RigKeyed(MSG_STATE_KEY_EXCHANGE, &wire);
    for (int i = 0; i < 729; ++i) MsgConnSendPacked(c, 4, &empty);
    // Room for the id, two integers and a string of at most 256 two-byte characters. The ten
    // letters leave the rest zero, and the zero after them ends the string.
    uint8_t rec[4 + 8 + 512] = {};
    const uint32_t head[3] = {1, 0x11111111, 0x22222222};
    memcpy(rec, head, 12);
    for (int i = 0; i < 10; ++i) rec[12 + 2 * i] = uint8_t('a' + i);
    MsgConnSendPacked(c, sizeof rec, rec);
    // The message takes 2 + 8 + 2 + 20 = 32 bytes on the wire. Two of them complete the buffer,
    // which goes out at once, and the other 30 wait for the flush.
    EXPECT_EQ(wire.size(), 1460u);
    MsgConnFlush(c);
    MsgConnClose(c, 0, 0);
    Bytes sink;
    MsgConn* server = RigKeyed(MSG_STATE_SERVER, &sink);
    g_rigServer.Take();
    ASSERT_EQ(MsgConnReceive(server, wire.data(), uint32_t(wire.size()), nullptr), 1);
    const auto got = g_rigServer.Take();
    ASSERT_EQ(got.size(), 730u);
    EXPECT_EQ(got.back(), Bytes(rec, rec + sizeof rec));
    MsgConnClose(server, 0, 0);
  }
}

TEST(MsgConnSend, IdBitAndGroupEnd) {
  Bytes wire;
  MsgConn* c = RigKeyed(MSG_STATE_KEY_EXCHANGE, &wire);
  // Bit 15 is set in the ids the client sends, so id 3 leaves as 3, 0x80. The flag is added to the
  // size or word count and leaves the bit out for that one message, as the third send shows.
  const uint32_t empty = 3;
  MsgConnSendPacked(c, 4, &empty);
  MsgConnSendPacked(c, 4 | MSG_SEND_NO_ID_FLAG, &empty);  // this one without bit 15
  MsgConnSendPacked(c, 4, &empty);
  const uint32_t group[2] = {4, 0};  // a count of 0 ends the message
  MsgConnSendPacked(c, sizeof group, group);
  const uintptr_t args[] = {4, 0};
  MsgConnSend(c, args, 2);
  // Unlike MsgConnSendPacked, which takes a record laid out in memory, MsgConnSend takes one word
  // per value and a pointer for the string. Its length goes out as 2, without the terminator.
  const uintptr_t text[] = {1, 7, 8, reinterpret_cast<uintptr_t>(u"hi")};
  MsgConnSend(c, text, 4 | MSG_SEND_NO_ID_FLAG);
  MsgConnFlush(c);
  MsgConnClose(c, 0, 0);
  EXPECT_EQ(Decipher(wire), (Bytes{3, 0x80, 3, 0, 3, 0x80, 4, 0x80, 0, 4, 0x80, 0, 1, 0, 7, 0, 0, 0, 8, 0, 0, 0, 2,
                                   0, 'h', 0, 'i', 0}));
}

TEST(MsgConnSend, ProgrammingErrorsAreFatal) {
  XqInstallThrowingAssertHook();
  Bytes wire;
  MsgConn* c = RigKeyed(MSG_STATE_KEY_EXCHANGE, &wire);
  const uint32_t shortRecord[2] = {1, 1};
  // Row 1 needs two integers and a string after its id, but this record ends after the first
  // integer. The message names the id, as it does below for row 3, where a word is left over.
  EXPECT_XQ_ASSERT(MsgConnSendPacked(c, 4 + 4, shortRecord), "MsgDefErr: 1");
  EXPECT_XQ_ASSERT(MsgConnSendPacked(c, 2, shortRecord), "below 4");
  uint8_t text[4 + 8 + 512] = {1};
  // The text fills all 512 bytes with characters, so the search for the terminator must stop at
  // the maximum and not run past the record.
  for (int i = 0; i < 256; ++i) text[12 + 2 * i] = 'x';  // no terminator within 256
  EXPECT_XQ_ASSERT(MsgConnSendPacked(c, sizeof text, text), "string over its maximum");
  const uintptr_t args[] = {2, 1, 17, 0};
  EXPECT_XQ_ASSERT(MsgConnSend(c, args, 4), "count over its maximum");
  const uintptr_t extra[] = {3, 1};
  EXPECT_XQ_ASSERT(MsgConnSend(c, extra, 2), "MsgDefErr: 3");
  MsgConnClose(c, 0, 0);
}

// ---- Flush groups --------------------------------------------------------------------------

TEST(MsgFlushGroup, DueTimes) {
  FakeClock clock;  // starts shortly before the millisecond tick wraps
  MsgFlushGroup* g = MsgFlushGroupCreate(16);
  EXPECT_TRUE(std::isinf(MsgFlushGroupRemaining(g)));  // nothing pending
  Bytes wire;
  MsgConn* c = RigKeyed(MSG_STATE_KEY_EXCHANGE, &wire);
  MsgConnSetFlushGroup(c, g);
  const uint32_t empty = 3;
  MsgConnSendPacked(c, 4, &empty);
  // A new group counts as overdue, so the first message does not wait 16 ms. From then on the time
  // runs from the last flush: 16 ms right after it, 6 ms after 10 more and 0 after another 6.
  EXPECT_LT(MsgFlushGroupRemaining(g), 0.0);  // due at once after creation
  MsgFlushGroupFlush(g);
  EXPECT_EQ(wire.size(), 2u);
  EXPECT_TRUE(std::isinf(MsgFlushGroupRemaining(g)));
  MsgConnSendPacked(c, 4, &empty);
  EXPECT_DOUBLE_EQ(MsgFlushGroupRemaining(g), 0.016);
  clock.Advance(10);
  EXPECT_DOUBLE_EQ(MsgFlushGroupRemaining(g), 0.006);
  clock.Advance(6);
  EXPECT_DOUBLE_EQ(MsgFlushGroupRemaining(g), 0.0);
  // 0x10000 is 65,536 ms, which carries the tick past its wrap. The difference has to be taken as
  // a signed number, so that it comes out as overdue.
  clock.Advance(0x10000);  // past the wrap: overdue, not four billion ms away
  EXPECT_LT(MsgFlushGroupRemaining(g), 0.0);
  // The connection still has a message waiting here. Closing it must take it out of the group, so
  // that the group has nothing due and can be destroyed with no connection pointing to it.
  MsgConnClose(c, 0, 0);  // leaves the group's list
  EXPECT_TRUE(std::isinf(MsgFlushGroupRemaining(g)));
  MsgFlushGroupDestroy(g);
}

// ---- Secrets and the connection's end -------------------------------------------------------

// A client keyed against the built-in key record from a fixed secret, and
// what it was keyed with.
struct KeyedClient {
  MsgConn* conn = nullptr;
  Bytes keyMaterial;  // the shared value's first 20 bytes
  Bytes key;          // seed XOR key material
  Rc4State cipher{};  // both directions' state right after keying
};
KeyedClient KeyClient(HExeSocket socket, MsgHandshakeFn callback = nullptr, void* user = nullptr) {
  RigRegister();
  uint32_t size = 0;
  const void* record = MsgServerKey(&size);
  const uint8_t secret[20] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93, 0x23, 0x84,
                              0x62, 0x64, 0x33, 0x83, 0x27, 0x95, 0x02, 0x88, 0x41, 0x97};
  KeyedClient k;
  k.conn = MsgConnCreate(socket, kRigChannel, callback, size, record, 20, secret);
  if (!k.conn) return k;
  // The secret and the seed are fixed, so the test can work out the same key and starting cipher
  // state as the connection, and later search memory for those exact bytes.
  k.keyMaterial.assign(MsgConnKeyMaterial(k.conn), MsgConnKeyMaterial(k.conn) + 20);
  const Bytes seed = SeedRecord(22);
  for (int i = 0; i < 20; ++i) k.key.push_back(seed[2 + i] ^ k.keyMaterial[i]);
  MsgCipherInit(&k.cipher, 20, k.key.data());
  // Without a user pointer of its own the callback gets the address of k.conn, through which it
  // can close the connection. That address is valid just during this call, and after such a close
  // the returned conn must not be used.
  MsgConnReceive(k.conn, seed.data(), uint32_t(seed.size()), user ? user : &k.conn);
  return k;
}

// Search that reads memory ASan may hold poisoned (a finished thread's stack).
__attribute__((no_sanitize("address"))) bool Holds(const uint8_t* area, size_t size, const uint8_t* what,
                                                    size_t n) {
  // Compares byte by byte in its own loop, since the sanitizer intercepts library calls such as
  // memcmp and would check the memory they read. An area shorter than the pattern gives false.
  for (size_t i = 0; i + n <= size; ++i) {
    size_t k = 0;
    while (k < n && area[i + k] == what[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

// The blocks freed while a watch lives, with their bytes as they were.
struct FreedBlocks {
  std::vector<Bytes> blocks;
  // The callback runs while a block's bytes are still there and copies them, so they can be
  // searched after the free. The destructor removes the watch, which holds a pointer to this
  // object.
  FreedBlocks() {
    MemTestWatchFrees(
        [](const void* block, size_t size, void* user) {
          auto* b = static_cast<const uint8_t*>(block);
          static_cast<FreedBlocks*>(user)->blocks.emplace_back(b, b + size);
        },
        this);
  }
  ~FreedBlocks() { MemTestWatchFrees(nullptr, nullptr); }
  bool AnyHolds(const uint8_t* what, size_t n) const {
    for (const Bytes& b : blocks)
      if (Holds(b.data(), b.size(), what, n)) return true;
    return false;
  }
};

TEST(MsgConnSecrets, CloseWipesTheKeyTheCipherStatesAndUnsentText) {
  RigSockets sockets;
  KeyedClient k = KeyClient(RigSocket(20));
  ASSERT_NE(k.conn, nullptr);
  ASSERT_EQ(MsgConnState(k.conn), MSG_STATE_KEYED);
  const std::u16string text = u"unsent plain text of the player";
  const uintptr_t words[] = {1, 7, 8, reinterpret_cast<uintptr_t>(text.c_str())};
  // The message is far below 1460 bytes, so it stays in the send buffer. The close then has to
  // deal with text that never left.
  MsgConnSend(k.conn, words, 4);
  ASSERT_GT(MsgConnPending(k.conn), 0u) << "the text waits in the send buffer";
  // The watch starts just before the close, so the blocks searched are those freed from here on.
  // The check that there is at least one keeps the searches below from passing on nothing.
  FreedBlocks freed;
  MsgConnClose(k.conn, 0, 0);
  ASSERT_FALSE(freed.blocks.empty());
  EXPECT_FALSE(freed.AnyHolds(k.keyMaterial.data(), 20)) << "key material";
  EXPECT_FALSE(freed.AnyHolds(k.cipher.perm, sizeof k.cipher.perm)) << "cipher state";
  EXPECT_FALSE(freed.AnyHolds(reinterpret_cast<const uint8_t*>(text.data()), text.size() * 2)) << "plain text";
}

// What lies below the caller's frame, as far down as `area`: the leftovers of
// the calls it made. Out of the sanitizer's view, which may hold them poisoned.
__attribute__((noinline, no_sanitize("address"))) size_t CopyBelowCaller(const uint8_t* area, uint8_t* out) {
  volatile uint8_t here = 0;
  // The copy ends 1024 bytes below a local of this function, which keeps its own frame out of the
  // result. It must not be inlined, or that local would lie in the caller's frame. The volatile
  // reads keep the loop from becoming a library copy, whose call would write to the stack being
  // read.
  const uint8_t* top = const_cast<const uint8_t*>(&here) - 1024;  // below this frame
  const size_t n = size_t(top - area);
  for (size_t i = 0; i < n; ++i) out[i] = reinterpret_cast<const volatile uint8_t*>(area)[i];
  return n;
}

// Runs the steps on one thread whose stack is a fresh mapping and keeps,
// after each, what its calls left on the stack.
std::vector<Bytes> StackLeftovers(const std::vector<std::function<void()>>& steps) {
  constexpr size_t kSize = 4u << 20;
  // The buffers get their full size before the thread starts. The resize on the thread merely
  // shrinks them, so keeping the result of one step needs no allocation there.
  std::vector<Bytes> kept(steps.size(), Bytes(kSize));
  // An anonymous mapping starts as zeros, so the other bytes found in it were written by this
  // thread. If the mapping fails, the empty result is caught by the caller's check for three
  // stacks.
  void* area = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return {};
  struct Run {
    const std::vector<std::function<void()>>* steps;
    std::vector<Bytes>* kept;
    const uint8_t* area;
  } run{&steps, &kept, static_cast<const uint8_t*>(area)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, area, kSize);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    auto* r = static_cast<Run*>(p);
    for (size_t i = 0; i < r->steps->size(); ++i) {
      (*r->steps)[i]();
      (*r->kept)[i].resize(CopyBelowCaller(r->area, (*r->kept)[i].data()));
    }
    return nullptr;
  };
  // The thread uses run, kept and the mapping, so it is joined before the mapping is released and
  // this function returns.
  if (pthread_create(&thread, &attr, body, &run) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(area, kSize);
  return kept;
}

}  // namespace

// The sanitizer's switch that moves locals off the stack; absent elsewhere.
extern "C" __attribute__((weak)) int __asan_option_detect_stack_use_after_return;

namespace {

TEST(MsgConnSecrets, KeyAgreementAndKeyingLeaveNoSecretOnTheStack) {
  const int savedFakeStack = &__asan_option_detect_stack_use_after_return ? __asan_option_detect_stack_use_after_return : 0;
  // With this option on, the sanitizer may place locals in heap memory, and the search of the real
  // stack would miss them. It is switched off before the thread is made. The symbol is weak, so
  // its address is tested before it is read.
  if (&__asan_option_detect_stack_use_after_return) __asan_option_detect_stack_use_after_return = 0;
  RigRegister();
  RigSockets sockets;
  uint32_t size = 0;
  const auto* record = static_cast<const uint8_t*>(MsgServerKey(&size));
  const uint8_t secret[20] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93, 0x23, 0x84,
                              0x62, 0x64, 0x33, 0x83, 0x27, 0x95, 0x02, 0x88, 0x41, 0x97};
  const Bytes seedRecord = SeedRecord(22);
  MsgConn* conn = nullptr;
  // The three steps share one stack, and a copy is kept after each one. Later calls may overwrite
  // what earlier ones left, so looking at the end alone could miss a secret.
  const std::vector<Bytes> stacks = StackLeftovers({
      [&] { conn = MsgConnCreate(RigSocket(21), kRigChannel, nullptr, size, record, 20, secret); },
      [&] { MsgConnReceive(conn, seedRecord.data(), uint32_t(seedRecord.size()), nullptr); },
      [&] { MsgConnClose(conn, 0, 0); },
  });
  // Restored before the first ASSERT, which leaves the test when it fails and would keep the
  // option off for the tests after it.
  if (&__asan_option_detect_stack_use_after_return) __asan_option_detect_stack_use_after_return = savedFakeStack;
  ASSERT_EQ(stacks.size(), 3u);

  // What the agreement computed, again: the exponent and the whole shared value.
  Bytes shared, pub;
  Reference(record, secret, &shared, &pub);
  BigNum seed, x;
  BigNumFromBytes(&seed, 20, secret);
  BigNumRandom(&x, 512, &seed);
  size_t xn = 0;
  const auto* xb = static_cast<const uint8_t*>(WordArrayGetData(&x, &xn));
  Bytes key(20);
  // The key as the connection forms it: seed XOR the first 20 bytes of the shared value, with
  // zeros where that value is shorter.
  for (int i = 0; i < 20; ++i) key[i] = seedRecord[2 + i] ^ (i < int(shared.size()) ? shared[i] : 0);
  uint8_t mixed[20];
  MsgCipherPremix(20, key.data(), mixed);
  // These are computed on the test's own thread after the steps have run, so their copies cannot
  // show up in the stacks that are searched.
  struct Secret {
    const char* what;
    const uint8_t* bytes;
    size_t n;
  } secrets[] = {
      {"the shared value past the key material", shared.data() + 20, shared.size() - 20},
      {"the exponent", xb, xn},
      {"the key", key.data(), 20},
      {"the premixed key", mixed, 20},
  };
  for (const Secret& s : secrets)
    for (size_t i = 0; i < stacks.size(); ++i)
      EXPECT_FALSE(Holds(stacks[i].data(), stacks[i].size(), s.bytes, s.n)) << s.what << " after step " << i;
}

TEST(MsgConnClose, AHandlerThatClosesItsConnectionEndsTheReceiveAndTheFreeWaitsForIt) {
  // Three messages of row 8 in one block; the first one's handler closes.
  Bytes wire;
  MsgConn* server = RigKeyed(MSG_STATE_SERVER, &wire);
  const uint32_t rec[3] = {8, 1, 2};
  for (int i = 0; i < 3; ++i) MsgConnSendPacked(server, sizeof rec, rec);
  MsgConnFlush(server);
  MsgConnClose(server, 0, 0);

  Bytes unused;
  MsgConn* client = RigKeyed(MSG_STATE_KEY_EXCHANGE, &unused);
  g_rigClient.Take();
  // The hook is a plain function pointer, so the lambda cannot capture the connection and reaches
  // it through this static.
  static MsgConn* s_closing;
  s_closing = client;
  g_rigClientHook = [](const uint8_t*, void*) {
    MsgConnClose(s_closing, 0, 0);
    s_closing = nullptr;
  };
  FreedBlocks freed;
  // The hook closes the connection while this receive is still using it. The receive must notice
  // this on return from the handler, leave the other two messages alone, free the connection as
  // its last act and report 0.
  EXPECT_EQ(MsgConnReceive(client, wire.data(), uint32_t(wire.size()), nullptr), 0);
  g_rigClientHook = nullptr;
  EXPECT_EQ(g_rigClient.Take().size(), 1u) << "nothing is parsed after the close";
  EXPECT_FALSE(freed.blocks.empty()) << "freed once the receive returned";

  // The handshake's callback may close too; the block's messages are not parsed then.
  RigSockets sockets;
  g_rigClient.Take();
  // The callback gets the address of the connection pointer from KeyClient and closes through it
  // while the seed is being handled. The returned KeyedClient is ignored, since its connection is
  // gone by then.
  KeyClient(RigSocket(22), [](void* user, uint32_t) {
    MsgConnClose(*static_cast<MsgConn**>(user), 0, 0);
    return 1;
  });
  EXPECT_TRUE(g_rigClient.Take().empty());
}

}  // namespace
