#include "Base/compress/CmpApi.h"
#include "Base/compress/CmpDictInternal.h"
#include "Base/compress/CmpHuffApi.h"
#include "Base/rtl/LogApi.h"
#include "CmpCorpus.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& in, const Bytes* ref = nullptr) {
  Bytes out(in.size() + 1);  // +1 keeps data() valid for empty input
  uint32_t size = 0;
  CmpCompress(out.data(), &size, in.data(), (uint32_t)in.size(), ref ? ref->data() : nullptr,
              ref ? (uint32_t)ref->size() : 0, 0);
  out.resize(size);
  return out;
}

bool Decompress(const Bytes& stream, size_t size, Bytes* out, const Bytes* ref = nullptr) {
  out->assign(size + 1, 0xEE);
  bool ok = CmpDecompress(out->data(), (uint32_t)size, stream.data(), (uint32_t)stream.size(),
                          ref && !ref->empty() ? ref->data() : nullptr, ref ? (uint32_t)ref->size() : 0);
  EXPECT_EQ((*out)[size], 0xEE) << "wrote past the output";
  out->resize(size);
  return ok;
}

unsigned Method(const Bytes& stream) { return stream[3] >> 4; }

}  // namespace

TEST(Cmp, RoundTripsTheCorpus) {
  for (const CmpCorpusItem& item : CmpCorpus(true)) {
    const Bytes* ref = item.reference.empty() ? nullptr : &item.reference;
    Bytes packed = Compress(item.data, ref);
    ASSERT_LE(packed.size(), item.data.size()) << item.name;
    if (packed.size() != item.data.size()) {
      EXPECT_EQ(packed.size() % 4, 0u) << item.name;
      EXPECT_LE(packed.size() + 4, item.data.size()) << item.name;
    }
    Bytes out;
    ASSERT_TRUE(Decompress(packed, item.data.size(), &out, ref)) << item.name;
    EXPECT_EQ(out, item.data) << item.name;
  }
}

// Damaged copies of real streams (flipped bits, cut ends, a wrong output
// size) go through the fast loop as well as the careful one: both must give
// the same verdict and, on success, the same bytes, and neither may touch a
// byte outside the exact-size buffers.
TEST(Cmp, FastLoopAgreesWithTheCarefulLoopOnDamagedStreams) {
  uint32_t seed = 0x2545F491u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  uint32_t compared = 0, succeeded = 0;
  for (const CmpCorpusItem& item : CmpCorpus(true)) {
    const Bytes* ref = item.reference.empty() ? nullptr : &item.reference;
    const Bytes packed = Compress(item.data, ref);
    if (packed.size() >= item.data.size()) continue;  // stored raw
    for (int round = 0; round < 60; ++round) {
      Bytes stream = packed;
      size_t size = item.data.size();
      switch (round % 4) {
        case 0:  // a few flipped bits
          for (uint32_t k = next() % 3 + 1; k; --k) stream[next() % stream.size()] ^= uint8_t(1u << next() % 8);
          break;
        case 1:  // cut short
          stream.resize(next() % stream.size());
          break;
        case 2:  // an output shorter or longer than the data
          size = size / 2 + next() % size;
          break;
        default:  // a flipped bit in the tables or the first symbols
          stream[next() % std::min<size_t>(stream.size(), 64)] ^= uint8_t(1u << next() % 8);
          break;
      }
      Bytes fast(size, 0x00), careful(size, 0xFF);
      const uint8_t* r = ref ? ref->data() : nullptr;
      const size_t rs = ref ? ref->size() : 0;
      const bool fastOk = CmpDictDecode(fast.data(), size, stream.data(), stream.size(), r, rs);
      const bool carefulOk = CmpDictDecodeCareful(careful.data(), size, stream.data(), stream.size(), r, rs);
      ASSERT_EQ(fastOk, carefulOk) << item.name << " round " << round;
      if (fastOk) {
        ASSERT_EQ(fast, careful) << item.name << " round " << round;
        ++succeeded;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 500u);
  EXPECT_GT(succeeded, 0u);  // some damage decodes: the bytes were compared too
}

// Matches that reach into their own output at every short distance, with
// lengths just under, at and over the distance and over the fast copy's
// first chunks: the fast loop copies these in chunks and must repeat the
// pattern exactly.
TEST(Cmp, OverlappingMatchesRepeatTheirPattern) {
  Bytes data;
  uint32_t seed = 77;
  for (unsigned dist = 1; dist <= 40; ++dist) {
    for (unsigned len : {dist - 1 < 3 ? 3u : dist - 1, dist, dist + 1, dist + 7, 2 * dist + 5, 33u, 70u, 250u}) {
      // A fresh pattern, so the match can only come from `dist` back.
      const size_t start = data.size();
      for (unsigned i = 0; i < dist; ++i) {
        seed = seed * 1103515245u + 12345u;
        data.push_back((uint8_t)(seed >> 24));
      }
      for (unsigned i = 0; i < len; ++i) data.push_back(data[start + i]);
    }
  }
  Bytes packed = Compress(data);
  ASSERT_LT(packed.size(), data.size() / 2);
  Bytes out;
  ASSERT_TRUE(Decompress(packed, data.size(), &out));
  EXPECT_EQ(out, data);
}

// A match of every kind of length at short and long distances, decoded into
// outputs that end at, inside or just after it while the stream goes on, so
// the fast loop meets matches with little room left: each must be copied
// whole or refused as the careful loop does, and nothing written past the
// exact-size output. Only the output of the data's size decodes: the others
// leave symbols over.
TEST(Cmp, MatchesNearTheOutputsEndFitTheRoomLeft) {
  uint32_t seed = 991;
  for (unsigned dist : {1u, 5u, 12u, 40u, 300u}) {
    for (unsigned len : {3u, 16u, 17u, 31u, 33u, 100u, 258u}) {
      // Sixteen letters at random: coded, but with few matches of their own.
      Bytes data;
      auto letters = [&](unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
          seed = seed * 1103515245u + 12345u;
          data.push_back((uint8_t)('a' + (seed >> 28)));
        }
      };
      letters(700);
      const size_t from = data.size() - dist;
      for (unsigned i = 0; i < len; ++i) data.push_back(data[from + i]);
      const size_t matchEnd = data.size();
      letters(400);
      const Bytes packed = Compress(data);
      ASSERT_LT(packed.size(), data.size());
      for (int cut : {-40, -32, -31, -30, -2, -1, 0, 1, 2, 20, 31, 32, 33, 400}) {
        const size_t size = matchEnd + cut;
        Bytes fast(size), careful(size);  // exact size: the sanitizer sees any overrun
        const bool fastOk = CmpDictDecode(fast.data(), size, packed.data(), packed.size(), nullptr, 0);
        const bool carefulOk = CmpDictDecodeCareful(careful.data(), size, packed.data(), packed.size(), nullptr, 0);
        ASSERT_EQ(fastOk, carefulOk) << dist << " " << len << " " << cut;
        EXPECT_EQ(fastOk, size == data.size()) << dist << " " << len << " " << cut;
        if (fastOk) {
          EXPECT_EQ(fast, careful) << dist << " " << len;
          EXPECT_TRUE(fast == data) << dist << " " << len;
        }
      }
    }
  }
}

TEST(Cmp, WhatIsStoredRawAndWhatIsCoded) {
  struct Case {
    const char* name;
    Bytes data;
    bool raw;
  };
  const Case cases[] = {
      {"three bytes", {1, 2, 3}, true},
      {"seven zeros", Bytes(7, 0), true},
      {"random", CmpRandomBytes(5000, 21), true},
      {"run of 1000", Bytes(1000, 'a'), false},
      {"text", CmpText(3000, 22), false},
  };
  for (const Case& c : cases) {
    Bytes packed = Compress(c.data);
    EXPECT_EQ(packed.size() == c.data.size(), c.raw) << c.name;
    if (c.raw) {
      EXPECT_EQ(packed, c.data) << c.name;
    }
  }
  // A run codes as a literal and overlapping distance-1 copies: a few words.
  EXPECT_LE(Compress(Bytes(1000, 'a')).size(), 64u);
}

TEST(Cmp, CodedStreamOfItsOwnLengthIsCopied) {
  Bytes data = CmpText(4000, 23);
  Bytes packed = Compress(data);
  ASSERT_LT(packed.size(), data.size());
  Bytes out;
  ASSERT_TRUE(Decompress(packed, packed.size(), &out));
  EXPECT_EQ(out, packed);
}

// Matches at the first and last distance of every distance code, and on
// both sides of 257 (where the encoder's class lookup changes its method),
// in blocks dense with matches and in blocks mostly of literals: the two
// are written by different loops, and a distance given the wrong code or
// extra bits decodes into other bytes.
TEST(Cmp, MatchesAtEveryDistanceCodesEdgesRoundTrip) {
  std::vector<size_t> distances = {256, 257, 258};
  for (unsigned s = 0; s < 30; ++s) {
    distances.push_back(kCmpDistBase[s]);
    distances.push_back(std::min<size_t>(kCmpDistBase[s] + (1u << kCmpDistExtra[s]) - 1, 32767));
  }
  struct Case {
    const char* name;
    unsigned fresh, copied;  // per period: new random bytes, then bytes from a distance back
  };
  const Case cases[] = {{"dense matches", 2, 14}, {"sparse matches", 10, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = CmpRandomBytes(32768, 31);
    const Bytes noise = CmpRandomBytes(distances.size() * 2048, 32);
    size_t next = 0;
    for (const size_t d : distances) {
      for (size_t i = 0; i < 2048; ++i)
        data.push_back(i % (c.fresh + c.copied) < c.fresh ? noise[next++] : data[data.size() - d]);
    }
    const Bytes packed = Compress(data);
    ASSERT_LT(packed.size(), data.size());
    Bytes out;
    ASSERT_TRUE(Decompress(packed, data.size(), &out));
    EXPECT_TRUE(out == data);
  }
}

TEST(Cmp, ReferenceMakesAnEditedCopySmall) {
  Bytes original = CmpRandomBytes(60000, 24);  // incompressible on its own
  Bytes edited = CmpEdited(original, 25);
  Bytes plain = Compress(edited);
  Bytes delta = Compress(edited, &original);
  EXPECT_EQ(plain.size(), edited.size());
  EXPECT_EQ(Method(delta), 1u);
  EXPECT_LT(delta.size() * 8, edited.size()) << delta.size();
  Bytes out;
  ASSERT_TRUE(Decompress(delta, edited.size(), &out, &original));
  EXPECT_EQ(out, edited);
  // Without its reference the stream is refused, not decoded into garbage.
  EXPECT_FALSE(Decompress(delta, edited.size(), &out));
}

TEST(Cmp, ReferenceOutsideAFactorOfTwoIsIgnored) {
  Bytes data = CmpText(10000, 26);
  for (size_t refSize : {4999u, 20001u}) {
    Bytes ref = CmpText(refSize, 26);
    Bytes packed = Compress(data, &ref);
    ASSERT_LT(packed.size(), data.size());
    EXPECT_EQ(Method(packed), 0u) << refSize;
    Bytes out;
    ASSERT_TRUE(Decompress(packed, data.size(), &out));
    EXPECT_EQ(out, data);
  }
  for (size_t refSize : {5000u, 20000u}) {
    Bytes ref = CmpText(refSize, 26);
    EXPECT_EQ(Method(Compress(data, &ref)), 1u) << refSize;
  }
}

TEST(Cmp, ArgumentErrorsAreProgrammingErrors) {
  Bytes in(100, 1), out(100);
  uint32_t size;
  EXPECT_XQ_ASSERT(CmpCompress(out.data(), &size, in.data(), 100, nullptr, 0, 1), "flags");
  EXPECT_XQ_ASSERT(CmpCompress(in.data() + 25, &size, in.data(), 50, nullptr, 0, 0), "Overlap");
  EXPECT_XQ_ASSERT(CmpDecompress(out.data(), 100, in.data(), 50, nullptr, 10), "reference");
  EXPECT_XQ_ASSERT(CmpDecompress(in.data() + 10, 80, in.data(), 50, nullptr, 0), "Overlap");
}

namespace {

// Writes streams symbol by symbol, for the cases an encoder never produces.
class StreamBuilder {
 public:
  explicit StreamBuilder(unsigned method, unsigned x = 2, unsigned q = 5) : buf_(1 << 20), method_(method) {
    w_.Init(buf_.data());
    w_.Put(method, 4);
    w_.Put(x, 4);
    if (method == 1) w_.Put(q, 4);
  }
  // A block whose tables give every symbol of `lit` a code (all symbols when
  // empty), every symbol of `dist` a code (all distance symbols when empty),
  // all position symbols a code, and `count` as its 4-bit symbol count.
  // `litSymbols` overrides the method's alphabet size.
  void Block(unsigned count, std::vector<unsigned> lit = {}, unsigned litSymbols = 0,
             std::vector<unsigned> dist = {}) {
    if (!litSymbols) litSymbols = method_ == 1 ? 314 : 285;
    std::vector<uint32_t> litFreq(litSymbols, lit.empty() ? 1 : 0);
    for (unsigned s : lit) litFreq[s] = 1;
    std::vector<uint32_t> distFreq(32, dist.empty() ? 1 : 0), posFreq(124, 1);
    for (unsigned s : dist) distFreq[s] = 1;
    CmpHuffBuildTable(&lit_, (unsigned)litFreq.size(), litFreq.data(), &w_);
    CmpHuffBuildTable(&dist_, 32, distFreq.data(), &w_);
    if (method_ == 1) CmpHuffBuildTable(&pos_, 124, posFreq.data(), &w_);
    w_.Put(count, 4);
  }
  // A block of method 0 whose literal/length code is built from `litFreq`
  // (code lengths follow the frequencies), every distance symbol coded.
  void BlockOfFrequencies(unsigned count, const std::vector<uint32_t>& litFreq) {
    std::vector<uint32_t> distFreq(32, 1);
    CmpHuffBuildTable(&lit_, (unsigned)litFreq.size(), litFreq.data(), &w_);
    CmpHuffBuildTable(&dist_, 32, distFreq.data(), &w_);
    w_.Put(count, 4);
  }
  unsigned LitCodeLength(unsigned s) const { return lit_.length[s]; }
  uint64_t Bits() const { return w_.BitsFrom(buf_.data()); }
  void Raw(uint32_t value, unsigned bits) { w_.Put(value, bits); }
  StreamBuilder& Lit(unsigned s) {
    CmpHuffPutSymbol(&lit_, &w_, s);
    return *this;
  }
  // Self match: length code k with its extra value, distance symbol with its extra value.
  StreamBuilder& Self(unsigned k, unsigned lenExtra, unsigned distSym, unsigned distExtra,
                      unsigned distExtraBits = 0) {
    Lit(256 + k);
    w_.Put(lenExtra, LenExtraBits(k));
    CmpHuffPutSymbol(&dist_, &w_, distSym);
    w_.Put(distExtra, distExtraBits);
    return *this;
  }
  StreamBuilder& Ref(unsigned k, unsigned posSym, unsigned posExtra = 0, unsigned posExtraBits = 0) {
    Lit(285 + k);
    w_.Put(0, LenExtraBits(k));
    CmpHuffPutSymbol(&pos_, &w_, posSym);
    w_.Put(posExtra, posExtraBits);
    return *this;
  }
  Bytes Finish() {
    Bytes out(buf_.begin(), buf_.begin() + (w_.Flush() - buf_.data()));
    return out;
  }

 private:
  static unsigned LenExtraBits(unsigned k) { return k < 8 || k == 28 ? 0 : (k - 4) / 4; }
  Bytes buf_;
  CmpIoWriter w_;
  unsigned method_;
  CmpHuffEncoder lit_{}, dist_{}, pos_{};
};

}  // namespace

TEST(Cmp, HandWrittenStreamsDecode) {
  // Length code 0 is 3 bytes with bias 2; distance symbol 0 is distance 1.
  StreamBuilder b(0);
  b.Block(0);
  b.Lit('x').Lit('y').Self(0, 0, 0, 0).Self(7, 0, 1, 0);  // 3 bytes back 1, 10 bytes back 2
  b.Self(28, 0, 0, 0);  // and 258 more, so that the output outgrows the stream
  Bytes out;
  ASSERT_TRUE(Decompress(b.Finish(), 15 + 258, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "xyyyyyyyyyyyyyy" + std::string(258, 'y'));

  // A bias other than 2 lengthens every self match.
  StreamBuilder biased(0, 7);
  biased.Block(0);
  biased.Lit('a').Self(0, 0, 0, 0).Self(28, 0, 0, 0);
  ASSERT_TRUE(Decompress(biased.Finish(), 1 + 8 + 263, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(272, 'a'));

  // Reference matches: position symbol 2m is +m, 2m+1 is -m; the cursor
  // follows a match that lands near the previous one.
  const std::string refText = "0123456789abcdefghijklmnopqrstuvwxyz";
  Bytes ref(refText.begin(), refText.end());
  StreamBuilder r(1);
  r.Block(0);
  r.Ref(0, 2 * 3)   // cursor 0 + 3: "3456789a" (6 bytes with bias 5: "345678")
      .Lit('-')     // cursor 10
      .Ref(0, 1)    // delta 0: position 10 "abcdef", cursor 16
      .Ref(0, 2 * 2 + 1)  // delta -2: position 14 "efghij"
      .Self(28, 0, 0, 0);
  ASSERT_TRUE(Decompress(r.Finish(), 19 + 258, &out, &ref));
  EXPECT_EQ(std::string(out.begin(), out.end()), "345678-abcdefefghij" + std::string(258, 'j'));
}

// A distance table of one symbol codes it in no bits, though its extra bits
// still follow; lengths with extra bits beside literals. Long enough for the
// fast loop, and held to the careful loop and to a plain copy.
TEST(Cmp, OneDistanceSymbolOfNoBitsKeepsItsExtraBits) {
  const unsigned kLen = 10, kDist = 19;  // lengths 15-16, distances 769-1024
  std::vector<unsigned> lit;
  for (unsigned c = 'a'; c <= 'z'; ++c) lit.push_back(c);
  lit.push_back(256 + kLen);
  StreamBuilder b(0);
  b.Block(0, lit, 0, {kDist});
  std::string want;
  uint32_t seed = 5;
  auto letters = [&](unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      const char c = (char)('a' + (seed >> 16) % 26);
      b.Lit((unsigned char)c);
      want += c;
    }
  };
  letters(1100);
  for (unsigned j = 0; j < 60; ++j) {
    const unsigned lenExtra = j & 1, distExtra = (j * 37) & 255;
    b.Self(kLen, lenExtra, kDist, distExtra, 8);
    const size_t from = want.size() - (769 + distExtra);
    for (unsigned i = 0; i < 15 + lenExtra; ++i) want += want[from + i];
  }
  letters(500);
  const Bytes stream = b.Finish();
  Bytes fast(want.size()), careful(want.size());
  ASSERT_TRUE(CmpDictDecode(fast.data(), fast.size(), stream.data(), stream.size(), nullptr, 0));
  ASSERT_TRUE(CmpDictDecodeCareful(careful.data(), careful.size(), stream.data(), stream.size(), nullptr, 0));
  EXPECT_EQ(std::string(fast.begin(), fast.end()), want);
  EXPECT_EQ(careful, fast);
}

// Long runs of the longest matches (271 bytes with bias 15), alone or each
// after a literal, in a block that ends right after them or in an output
// that ends among them: the fast loop must stop at the block's last symbol
// and at the output's end however much a step writes, and agree with the
// careful loop.
TEST(Cmp, LongestMatchesStopAtTheBlockAndTheOutputEnd) {
  struct Case {
    const char* name;
    bool literalBefore;
    unsigned matches;  // in the first block of 4096 symbols
    size_t outSize;    // 0: all of it
  };
  const Case cases[] = {
      {"matches alone", false, 4095, 0},
      {"literal before each", true, 2048, 0},
      {"output ends after match 1000", false, 4095, 1 + 1000 * 271},
      {"output ends inside match 1000", true, 2048, 1000 * 272 - 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder b(0, 15);
    b.Block(0);
    std::string want;
    if (!c.literalBefore) {
      b.Lit('a');
      want += 'a';
    }
    for (unsigned i = 0; i < c.matches; ++i) {
      const char l = (char)('a' + i % 26);
      if (c.literalBefore) {
        b.Lit((unsigned char)l);
        want += l;
      }
      b.Self(28, 0, 0, 0);
      want += std::string(271, want.back());
    }
    b.Block(0, {'z'});  // one symbol: a code of no bits
    want += 'z';
    const Bytes stream = b.Finish();
    if (c.outSize) want.resize(c.outSize);
    // Exact-size outputs, so that the sanitizer sees a byte written past them.
    Bytes fast(want.size()), careful(want.size());
    const bool ok = CmpDictDecode(fast.data(), fast.size(), stream.data(), stream.size(), nullptr, 0);
    EXPECT_EQ(CmpDictDecodeCareful(careful.data(), careful.size(), stream.data(), stream.size(), nullptr, 0), ok);
    // Only the whole stream decodes. An output that ends before it is
    // refused, but one that ends between matches has every byte written; a
    // match cut by the output's end is not copied at all.
    EXPECT_EQ(ok, c.outSize == 0);
    if (c.outSize % 272 != 172) {
      EXPECT_TRUE(std::string(fast.begin(), fast.end()) == want);
      EXPECT_EQ(careful, fast);
    }
  }
}

// The farthest distance (32768) right at the output's start and one byte
// before it: the fast loop stops testing distances once no distance can
// reach before the start, and must not stop a byte too early.
TEST(Cmp, FarthestDistanceIsTestedUpToTheOutputsStart) {
  for (const unsigned before : {32767u, 32768u}) {
    SCOPED_TRACE(before);
    StreamBuilder b(0);
    b.Block(15, {'a', 'b', 256, 257});  // 65536 symbols
    // Five bytes in one step first, so that the far match begins a step.
    b.Lit('b').Self(1, 0, 0, 0);
    std::string want = "bbbbb";
    for (unsigned i = 5; i < before; ++i) {
      const char c = i % 3 ? 'a' : 'b';
      b.Lit((unsigned char)c);
      want += c;
    }
    b.Self(0, 0, 29, 8191, 13);  // 3 bytes from 32768 back
    for (unsigned i = 0; i < 3; ++i) want += before == 32768 ? want[i] : '?';
    for (unsigned i = 0; i < 400; ++i) b.Lit('a');
    want += std::string(400, 'a');
    Bytes out;
    const bool ok = Decompress(b.Finish(), want.size(), &out);
    EXPECT_EQ(ok, before == 32768);
    if (ok) EXPECT_TRUE(std::string(out.begin(), out.end()) == want);
  }
}

// A small reproducible source of numbers for the tables' streams.
struct CmpLcg {
  uint32_t seed;
  uint32_t operator()() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
};

// The fast loop decodes `stream` into `want`, and agrees with the careful
// loop on copies of it with a bit flipped (both refuse, or both give the
// same bytes).
template <typename Next>
static void CmpExpectFastAndCarefulAlike(const Bytes& stream, const std::string& want, Next& next) {
  Bytes fast(want.size()), careful(want.size());
  ASSERT_TRUE(CmpDictDecode(fast.data(), fast.size(), stream.data(), stream.size(), nullptr, 0));
  EXPECT_TRUE(std::string(fast.begin(), fast.end()) == want);
  for (int round = 0; round < 6; ++round) {
    Bytes damaged = stream;
    damaged[next() % damaged.size()] ^= uint8_t(1u << next() % 8);
    const bool fastOk = CmpDictDecode(fast.data(), fast.size(), damaged.data(), damaged.size(), nullptr, 0);
    const bool carefulOk =
        CmpDictDecodeCareful(careful.data(), careful.size(), damaged.data(), damaged.size(), nullptr, 0);
    ASSERT_EQ(fastOk, carefulOk) << "round " << round;
    if (fastOk) EXPECT_EQ(fast, careful) << "round " << round;
  }
}

// Long blocks of short codes, where a length and the distance after it are
// mostly read with one lookup: distances without extra bits, with many, of
// a code of no bits, and codes too long to be read so, beside lengths with
// and without extra bits. The fast loop must give the bytes written out
// here, and agree with the careful loop on copies with flipped bits.
TEST(Cmp, LengthsAndDistancesReadTogetherDecodeAlike) {
  struct Case {
    const char* name;
    std::vector<unsigned> dist;  // empty: every distance symbol
  };
  const Case cases[] = {
      {"distances 1 to 4, no extra bits", {0, 1, 2, 3}},
      {"one distance symbol: no bits, one extra bit", {5}},
      {"one distance symbol: no bits, no extra bits", {0}},
      {"short and far distances", {0, 4, 10, 20, 29}},
      {"every distance symbol", {}},
  };
  const std::vector<unsigned> lengths = {0, 7, 8, 16, 24, 28};  // extra bits 0, 0, 1, 3, 5, 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned> lit = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (unsigned k : lengths) lit.push_back(256 + k);
    std::vector<unsigned> dist = c.dist;
    if (dist.empty())
      for (unsigned s = 0; s < 30; ++s) dist.push_back(s);
    StreamBuilder b(0);
    b.Block(15, lit, 0, c.dist);  // 65536 symbols, more than the output needs
    std::string want;
    CmpLcg next{77};
    while (want.size() < 140000) {
      const unsigned k = lengths[next() % lengths.size()];
      const unsigned s = dist[next() % dist.size()];
      const unsigned lenExtraBits = k < 8 || k == 28 ? 0 : (k - 4) / 4;
      const unsigned lenExtra = next() & ((1u << lenExtraBits) - 1);
      const unsigned distExtra = next() & ((1u << kCmpDistExtra[s]) - 1);
      const size_t distance = kCmpDistBase[s] + distExtra;
      if (next() % 3 == 0 || distance > want.size()) {
        const char l = (char)('a' + next() % 8);
        b.Lit((unsigned char)l);
        want += l;
        continue;
      }
      b.Self(k, lenExtra, s, distExtra, kCmpDistExtra[s]);
      const size_t from = want.size() - distance;
      for (unsigned i = 0; i < kCmpLenBase[k] - 3u + 2u + 1u + lenExtra; ++i) want += want[from + i];
    }
    CmpExpectFastAndCarefulAlike(b.Finish(), want, next);
  }
}

// Long blocks of literal runs with codes of several lengths. Where literals
// of one length take five eighths of the first-level table or more, the
// lookup after a literal guesses that length: the guess must hold up where it
// often misses (just over five eighths), mostly hits (every symbol alike) and
// is not made (lengths halving, and literals too long for the first level).
// A literal of no bits, too. Runs of the literals, with matches between them,
// must give the bytes written out here, and agree with the careful loop on
// copies with flipped bits.
TEST(Cmp, LiteralRunsOfMixedCodeLengthsDecodeAlike) {
  struct Group {
    unsigned first, count;  // symbols first .. first + count - 1
    uint32_t freq;          // each
    unsigned bits;          // the code length that gives them
  };
  struct Case {
    const char* name;
    std::vector<Group> groups;
  };
  // Frequencies that halve along `symbols`, the last two alike: codes of 1,
  // 2, 3 ... bits.
  auto halving = [](std::initializer_list<unsigned> symbols) {
    std::vector<Group> g;
    uint32_t f = 1u << (symbols.size() - 1);
    unsigned bits = 1;
    for (unsigned s : symbols) {
      g.push_back({s, 1, f, std::min<unsigned>(bits++, (unsigned)symbols.size() - 1)});
      f = std::max(f / 2, 1u);
    }
    return g;
  };
  const unsigned a = 'a';
  const Case cases[] = {
      {"literals of 8 bits on 170 / 256 of the table", {{0, 170, 2, 8}, {170, 27, 4, 7}, {256, 16, 4, 7}}},
      {"every symbol alike: 8 and 9 bits", {{0, CMP_DICT_LIT_SYMBOLS_PLAIN, 1, 8}}},
      {"lengths halving", halving({a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, 256, 284, 264})},
      {"literals past the first level",
       halving({a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, a + 9, 256, 284, 264, a + 10, a + 11})},
      {"one literal: a code of no bits", {{a, 1, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> freq(CMP_DICT_LIT_SYMBOLS_PLAIN, 0);
    for (const Group& g : c.groups)
      for (unsigned s = g.first; s < g.first + g.count; ++s) freq[s] = g.freq;
    StreamBuilder b(0);
    b.BlockOfFrequencies(15, freq);  // 65536 symbols, more than the output needs
    for (const Group& g : c.groups) ASSERT_EQ(b.LitCodeLength(g.first), g.bits) << "the fixture's codes";
    std::vector<unsigned> lits, lengths;
    for (unsigned s = 0; s < freq.size(); ++s)
      if (freq[s]) (s < 256 ? lits : lengths).push_back(s);
    std::string want;
    CmpLcg next{99};
    while (want.size() < 50000) {
      for (unsigned run = next() % 12; run; --run) {
        const unsigned s = lits[next() % lits.size()];
        b.Lit(s);
        want += (char)s;
      }
      if (lengths.empty() || want.size() < 8) continue;
      const unsigned k = lengths[next() % lengths.size()] - 256;
      const unsigned lenExtraBits = k < 8 || k == 28 ? 0 : (k - 4) / 4;
      const unsigned lenExtra = next() & ((1u << lenExtraBits) - 1);
      const unsigned distSym = next() % 6;  // distances 1 to 8
      const unsigned distExtra = next() & ((1u << kCmpDistExtra[distSym]) - 1);
      b.Self(k, lenExtra, distSym, distExtra, kCmpDistExtra[distSym]);
      const size_t from = want.size() - (kCmpDistBase[distSym] + distExtra);
      for (unsigned i = 0; i < kCmpLenBase[k] - 3u + 2u + 1u + lenExtra; ++i) want += want[from + i];
    }
    CmpExpectFastAndCarefulAlike(b.Finish(), want, next);
  }
}

TEST(Cmp, BlockOf65536SymbolsEndsThere) {
  StreamBuilder b(0);
  b.Block(15, {'a', 'b'});
  for (int i = 0; i < 65536; ++i) b.Lit('a');
  b.Block(0, {'c'});  // one symbol: a code of no bits
  Bytes out;
  ASSERT_TRUE(Decompress(b.Finish(), 65536 + 10, &out));
  EXPECT_EQ(std::count(out.begin(), out.begin() + 65536, 'a'), 65536);
  EXPECT_EQ(std::string(out.begin() + 65536, out.end()), std::string(10, 'c'));
}

// A block of the flat code (all 256 literals, 8 bits each) is read straight
// from the stream's words: it must decode alike at every bit offset, to the
// stream's end and up to an output end inside a word (which then refuses the
// literals left over, having written every byte it has room for).
TEST(Cmp, FlatBlocksDecodeAtEveryBitOffset) {
  std::vector<unsigned> all(256);
  for (unsigned b = 0; b < 256; ++b) all[b] = b;
  const Bytes plain = CmpRandomBytes(4096, 31);
  for (unsigned k = 0; k < 32; ++k) {
    // 'a' takes 1 bit and 'b' 2, so k b's move the next block by k bits.
    StreamBuilder b(0);
    b.Block(0, {'a', 'b', 'c'});
    std::string expected;
    for (unsigned i = 0; i < 4096; ++i) {
      b.Lit(i < k ? 'b' : 'a');
      expected += i < k ? 'b' : 'a';
    }
    b.Block(0, all, 256);
    for (uint8_t byte : plain) b.Lit(byte);
    expected.append(plain.begin(), plain.end());
    const Bytes stream = b.Finish();
    Bytes out;
    ASSERT_TRUE(Decompress(stream, expected.size(), &out)) << k;
    EXPECT_EQ(std::string(out.begin(), out.end()), expected) << k;
    EXPECT_FALSE(Decompress(stream, expected.size() - 3, &out)) << k;
    EXPECT_EQ(std::string(out.begin(), out.end()), expected.substr(0, expected.size() - 3)) << k;
  }
}

TEST(Cmp, CorruptStreamsFailCleanly) {
  const std::string refText = "0123456789";
  const Bytes ref(refText.begin(), refText.end());
  struct Case {
    const char* name;
    Bytes stream;
    size_t size;
    bool withRef;
    // The fault comes before the stream's end, so it is met again with data
    // after it: by the decoder's fast loop, which needs ample input left.
    bool alsoWithTail = true;
  };
  std::vector<Case> cases;
  {
    StreamBuilder b(2);
    b.Block(0);
    cases.push_back({"method 2", b.Finish(), 5000, false});
  }
  {
    StreamBuilder b(0);
    b.Block(0);
    b.Lit('a');
    for (int i = 0; i < 4; ++i) b.Self(28, 0, 0, 0);  // 1032 bytes into an output of 1000
    cases.push_back({"match past the end", b.Finish(), 1000, false});
  }
  {
    StreamBuilder b(0);
    b.Block(0);
    b.Lit('a').Lit('b').Self(0, 0, 2, 0);  // distance 3 after 2 bytes
    cases.push_back({"distance beyond what was written", b.Finish(), 5000, false});
  }
  {
    StreamBuilder b(0);
    b.Block(0);
    b.Lit('a').Self(0, 0, 30, 0);
    cases.push_back({"distance symbol 30", b.Finish(), 5000, false});
  }
  {
    StreamBuilder b(0);
    b.Block(0, {}, 314);
    b.Lit('a').Lit(290);  // a reference length in a plain stream
    cases.push_back({"reference symbol in method 0", b.Finish(), 5000, false});
  }
  {
    StreamBuilder b(1);
    b.Block(0);
    b.Ref(0, 2 * 1 + 1);  // position -1
    cases.push_back({"reference before its start", b.Finish(), 5000, true});
  }
  {
    StreamBuilder b(1);
    b.Block(0);
    b.Ref(0, 2 * 5);  // 6 bytes at position 5 of 10
    cases.push_back({"reference past its end", b.Finish(), 5000, true});
  }
  {
    StreamBuilder b(1);
    b.Block(0);
    b.Ref(0, 2 * 61, 0x1FFFFFFF, 29);  // the largest delta there is
    cases.push_back({"reference far beyond", b.Finish(), 5000, true});
  }
  {
    StreamBuilder b(1);
    b.Block(0);
    b.Ref(0, 2 * 2);
    cases.push_back({"reference stream without a reference", b.Finish(), 5000, false});
  }
  {
    // Literal table: N = 1 and symbol 0 with a 3-bit code "111"; then "000".
    StreamBuilder b(0);
    CmpHuffEncoder t{};
    t.symbols = 1;
    t.length[0] = 3;
    Bytes tmp(64);
    CmpIoWriter w;
    w.Init(tmp.data());
    CmpHuffWriteLengths(&t, &w);
    uint64_t bits = w.BitsFrom(tmp.data());
    w.Flush();
    uint64_t word = (uint64_t)CmpIoLoad32(tmp.data()) << 32 | CmpIoLoad32(tmp.data() + 4);
    ASSERT_LE(bits, 32u);
    b.Raw((uint32_t)(word >> (64 - bits)), (unsigned)bits);
    b.Raw(0, 16);  // empty distance table
    b.Raw(0, 4);
    b.Raw(0, 3);
    b.Raw(0xFFFFFFFF, 32);
    cases.push_back({"undecodable code", b.Finish(), 5000, false});
  }
  {
    StreamBuilder b(0);
    b.Raw(3, 16);  // N = 3
    b.Raw(0, 32);  // ...then run bytes decoded from zero bits reach below symbol 0
    b.Raw(0, 32);
    cases.push_back({"table run past symbol 0", b.Finish(), 5000, false});
  }
  Bytes text = CmpText(20000, 41);
  Bytes good = Compress(text);
  ASSERT_LT(good.size(), text.size());
  cases.push_back({"stream cut short", Bytes(good.begin(), good.end() - 8), text.size(), false, false});
  cases.push_back({"header only", Bytes(good.begin(), good.begin() + 4), text.size(), false, false});
  cases.push_back({"stream longer than the data", good, good.size() - 1, false, false});
  cases.push_back({"empty stream", Bytes{}, 10, false, false});

  for (const Case& c : cases) {
    for (bool tail : {false, true}) {
      if (tail && !c.alsoWithTail) continue;
      const std::string name = std::string(c.name) + (tail ? ", with a tail" : "");
      Bytes stream = c.stream;
      if (tail) stream.resize(stream.size() + 64, 0);
      Bytes out;
      if (c.size < 4096) {
        EXPECT_LT(stream.size(), c.size) << name << ": the stream must be shorter to be decoded";
      }
      LogCapture* capture = LogCaptureBegin(0);
      EXPECT_FALSE(Decompress(stream, c.size, &out, c.withRef ? &ref : nullptr)) << name;
      int level = 0;
      const wchar* line = LogCaptureNext(capture, &level);
      ASSERT_NE(line, nullptr) << name << ": no log line";
      EXPECT_EQ(std::u16string(line), u"CmpDecompress(): corrupt data") << name;
      EXPECT_EQ(level, 2) << name;
      LogCaptureEnd(capture);
    }
  }
}

// A stream decodes only into an output of exactly its length: one byte short
// leaves the stream's last symbol unread, one byte long runs past its end,
// and no output is shorter than any stream. Alike for every way a block is
// coded: the data stored raw, literals of the flat code (read straight from
// the stream's words), codes of no bits, codes built for the block (one
// block, long blocks, with a reference).
TEST(Cmp, OnlyTheExactOutputSizeDecodes) {
  struct Case {
    const char* name;
    Bytes stream, data, ref;
  };
  std::vector<Case> cases;
  const Bytes random = CmpRandomBytes(3000, 51);
  cases.push_back({"stored raw", Compress(random), random, {}});
  // A first block of 4096 one-bit literals, so that the block after it makes
  // the stream shorter than its data.
  auto oneBitLiterals = [](StreamBuilder* b, Bytes* data) {
    b->Block(0, {'a', 'b'});
    for (unsigned i = 0; i < 4096; ++i) {
      const uint8_t c = i % 3 ? 'a' : 'b';
      b->Lit(c);
      data->push_back(c);
    }
  };
  {
    std::vector<unsigned> all(256);
    for (unsigned c = 0; c < 256; ++c) all[c] = c;
    StreamBuilder b(0);
    Bytes data;
    oneBitLiterals(&b, &data);
    b.Block(0, all, 256);
    for (uint8_t c : CmpRandomBytes(2000, 52)) {
      b.Lit(c);
      data.push_back(c);
    }
    // Up to where the last word's padding holds no literal of 8 bits; the
    // last literal's code is not all zero bits (0xFF's is).
    do {
      b.Lit(0x5A);
      data.push_back(0x5A);
    } while ((32 - b.Bits() % 32) % 32 >= 8);
    cases.push_back({"flat code", b.Finish(), data, {}});
  }
  {
    StreamBuilder b(0);
    Bytes data;
    oneBitLiterals(&b, &data);
    b.Block(0, {256 + 28}, 0, {0});  // the longest match at distance 1, in no bits
    for (int i = 0; i < 10; ++i) b.Self(28, 0, 0, 0);
    data.insert(data.end(), 2580, data.back());
    cases.push_back({"codes of no bits", b.Finish(), data, {}});
  }
  const Bytes text = CmpText(5000, 53);
  cases.push_back({"one block", Compress(text), text, {}});
  const Bytes binary = CmpBinary(300000, 54);
  cases.push_back({"long blocks", Compress(binary), binary, {}});
  const Bytes original = CmpText(20000, 55), edited = CmpEdited(original, 56);
  cases.push_back({"with a reference", Compress(edited, &original), edited, original});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.stream.size() == c.data.size(), c.ref.empty() && c.data == random) << "the fixture's kind";
    const Bytes* ref = c.ref.empty() ? nullptr : &c.ref;
    for (const size_t size : {c.data.size(), c.data.size() - 1, c.data.size() + 1, size_t(0)}) {
      SCOPED_TRACE(size);
      const bool exact = size == c.data.size();
      LogCapture* capture = LogCaptureBegin(0);
      Bytes out;
      EXPECT_EQ(Decompress(c.stream, size, &out, ref), exact);
      if (exact) EXPECT_TRUE(out == c.data);
      int level = 0;
      EXPECT_EQ(LogCaptureNext(capture, &level) != nullptr, !exact) << "the log line";
      LogCaptureEnd(capture);
      if (c.stream.size() < size) {
        Bytes careful(size);
        EXPECT_EQ(CmpDictDecodeCareful(careful.data(), size, c.stream.data(), c.stream.size(),
                                       ref ? ref->data() : nullptr, ref ? ref->size() : 0),
                  exact)
            << "the careful loop";
      }
    }
  }
}
