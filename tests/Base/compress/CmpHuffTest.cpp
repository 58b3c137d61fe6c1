#include "Base/compress/CmpHuffApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bits as text, e.g. "1001", for comparing codes.
std::string Bits(uint32_t code, unsigned len) {
  std::string s;
  for (unsigned i = len; i-- > 0;) s += (code >> i & 1) ? '1' : '0';
  return s;
}

std::vector<uint32_t> Identity(unsigned n) {
  std::vector<uint32_t> p(n);
  for (unsigned s = 0; s < n; ++s) p[s] = CmpHuffPayload(0, s);
  return p;
}

// Writes the table of `freq`, then `message`, and decodes both back.
std::vector<unsigned> RoundTrip(const std::vector<uint32_t>& freq, const std::vector<unsigned>& message,
                                size_t* streamBytes = nullptr) {
  std::vector<uint8_t> buf(64 + message.size() * 4 + freq.size() * 4);
  CmpIoWriter w;
  w.Init(buf.data());
  CmpHuffEncoder enc;
  CmpHuffBuildTable(&enc, (unsigned)freq.size(), freq.data(), &w);
  for (unsigned s : message) CmpHuffPutSymbol(&enc, &w, s);
  size_t n = (size_t)(w.Flush() - buf.data());
  if (streamBytes) *streamBytes = n;
  CmpIoReader r;
  r.Init(buf.data(), n);
  CmpHuffDecoder dec;
  auto payload = Identity((unsigned)freq.size());
  EXPECT_TRUE(CmpHuffReadTable(&dec, &r, 11, payload.data(), (unsigned)payload.size()));
  std::vector<unsigned> out;
  for (size_t i = 0; i < message.size(); ++i) {
    r.Refill();
    uint32_t e = CmpHuffDecode(&dec, &r);
    EXPECT_NE(e & CMP_HUFF_KIND_MASK, CMP_HUFF_KIND_INVALID);
    out.push_back(CmpHuffValue(e));
  }
  EXPECT_FALSE(r.Overrun());
  return out;
}

double Kraft(const CmpHuffEncoder& t) {
  double k = 0;
  for (unsigned s = 0; s < t.symbols; ++s)
    if (t.length[s]) k += 1.0 / (double)(1ull << t.length[s]);
  return k;
}

}  // namespace

TEST(CmpHuff, TwoSymbolsGetOneBitEachLowerSymbolOne) {
  const uint32_t two[] = {0, 3, 0, 9};
  CmpHuffEncoder t;
  CmpHuffBuildTable(&t, 4, two, nullptr);
  EXPECT_EQ(t.symbols, 4u);
  EXPECT_EQ(Bits(t.code[1], t.length[1]), "1");
  EXPECT_EQ(Bits(t.code[3], t.length[3]), "0");
}

TEST(CmpHuff, SingleSymbolHasCodeOfNoBits) {
  std::vector<uint32_t> freq(301, 0);
  freq[300] = 42;
  std::vector<uint8_t> buf(256);
  CmpIoWriter w;
  w.Init(buf.data());
  CmpHuffEncoder enc;
  CmpHuffBuildTable(&enc, 301, freq.data(), &w);
  EXPECT_EQ(enc.symbols, 301u);
  EXPECT_EQ(enc.length[300], 0);
  uint64_t tableBits = w.BitsFrom(buf.data());
  EXPECT_EQ(tableBits, CmpHuffTableBits(&enc));
  for (int i = 0; i < 5; ++i) CmpHuffPutSymbol(&enc, &w, 300);
  EXPECT_EQ(w.BitsFrom(buf.data()), tableBits);  // symbols cost nothing
  EXPECT_EQ(buf[3] >> 0, 301 >> 8);              // N = 301 leads the first word
  EXPECT_EQ(buf[2], 301 & 0xFF);
  size_t n = (size_t)(w.Flush() - buf.data());

  auto payload = Identity(CMP_HUFF_MAX_SYMBOLS);
  CmpIoReader r;
  r.Init(buf.data(), n);
  CmpHuffDecoder dec;
  ASSERT_TRUE(CmpHuffReadTable(&dec, &r, 11, payload.data(), (unsigned)payload.size()));
  uint64_t before = r.bits;
  for (int i = 0; i < 3; ++i) {
    r.Refill();
    EXPECT_EQ(CmpHuffValue(CmpHuffDecode(&dec, &r)), 300u);
  }
  EXPECT_EQ(r.bits, before);
}

TEST(CmpHuff, RoundTripsAlphabetsOfManyShapes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> freq;
  };
  std::vector<Case> cases;
  cases.push_back({"uniform-256", std::vector<uint32_t>(256, 7)});
  std::vector<uint32_t> skew(314);
  for (unsigned s = 0; s < 314; ++s) skew[s] = s % 3 ? 0 : 1 + (s * s * 2654435761u) % 5000;
  cases.push_back({"sparse-skewed-314", skew});
  std::vector<uint32_t> geometric(30);
  for (unsigned s = 0; s < 30; ++s) geometric[s] = 1u << (29 - s);
  cases.push_back({"geometric-30", geometric});
  // Lengths changing from symbol to symbol, so that run bytes read two at a
  // time fall on the same list and on different ones.
  std::vector<uint32_t> scattered(285);
  for (unsigned s = 0; s < 285; ++s) scattered[s] = 1 + (s * 2654435761u >> 7) % (s % 5 ? 40 : 3000);
  cases.push_back({"scattered-285", scattered});
  for (const Case& c : cases) {
    std::vector<unsigned> message;
    for (unsigned s = 0; s < c.freq.size(); ++s)
      if (c.freq[s]) message.push_back(s);
    for (unsigned i = 0; i < 500; ++i) message.push_back(message[(i * 7919u) % message.size()]);
    EXPECT_EQ(RoundTrip(c.freq, message), message) << c.name;
  }
}

TEST(CmpHuff, LengthLimitKeepsKraftWithFibonacciFrequencies) {
  // Fibonacci weights give the deepest possible tree: depth n - 1 for n symbols.
  std::vector<uint32_t> freq(45);
  freq[0] = freq[1] = 1;
  for (size_t i = 2; i < freq.size(); ++i) freq[i] = freq[i - 1] + freq[i - 2];
  CmpHuffEncoder t;
  CmpHuffBuildTable(&t, (unsigned)freq.size(), freq.data(), nullptr);
  unsigned maxLen = 0;
  for (unsigned s = 0; s < t.symbols; ++s) {
    EXPECT_GT(t.length[s], 0) << s;
    maxLen = std::max<unsigned>(maxLen, t.length[s]);
    if (s) {
      EXPECT_LE(t.length[s], t.length[s - 1]) << "more frequent symbol got a longer code";
    }
  }
  EXPECT_EQ(maxLen, CMP_HUFF_MAX_BITS);
  EXPECT_EQ(Kraft(t), 1.0);

  // Tighter limits keep the code complete too.
  uint32_t sorted[45], counts[CMP_HUFF_MAX_BITS + 1];
  for (unsigned i = 0; i < 45; ++i) sorted[i] = freq[44 - i];
  for (unsigned limit : {6u, 10u, 15u}) {
    CmpHuffLengthCounts(45, sorted, limit, counts);
    double k = 0;
    unsigned total = 0;
    for (unsigned n = 1; n <= CMP_HUFF_MAX_BITS; ++n) {
      if (n > limit) {
        EXPECT_EQ(counts[n], 0u) << limit;
      }
      k += counts[n] / (double)(1ull << n);
      total += counts[n];
    }
    EXPECT_EQ(total, 45u);
    EXPECT_EQ(k, 1.0) << limit;
  }

  // And the 31-bit codes decode.
  std::vector<unsigned> message = {0, 1, 44, 43, 2, 0, 1};
  EXPECT_EQ(RoundTrip(freq, message), message);
}

TEST(CmpHuff, ZeroFrequencyAmongSeveralIsAProgrammingError) {
  const uint32_t sorted[] = {5, 0};
  uint32_t counts[CMP_HUFF_MAX_BITS + 1];
  EXPECT_XQ_ASSERT(CmpHuffLengthCounts(2, sorted, 31, counts), "sortedFreq");
}

namespace {

// The fixed code of the length-run bytes, derived here from its table of
// lengths by the code rule (the counter runs downward), independently of the
// coder's own construction.
struct RunCode {
  uint32_t code[256];
  uint8_t len[256];
  RunCode() {
    const struct { unsigned len; std::vector<unsigned> bytes; } rows[] = {
        {3, {8, 9, 10}}, {4, {0, 7, 11, 12}}, {5, {6, 41, 42, 224}},
        {6, {4, 5, 32, 40, 43, 44, 64, 74}}, {7, {3, 13, 37, 38, 39, 72, 73}},
        {8, {36, 71, 75, 76, 105, 106}}, {9, {35, 70, 96, 99, 103, 104, 136, 137, 160, 232}},
        {10, {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233}},
        {11, {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229}},
        {12, {131, 134, 166, 167, 199, 202, 231}}, {13, {34, 46, 140, 196, 228, 230}},
        {14, {78, 109, 198, 236}}, {15, {15, 16, 17, 141, 171, 172, 204, 234}}};
    for (unsigned b = 0; b < 256; ++b) len[b] = 16;
    for (const auto& r : rows)
      for (unsigned b : r.bytes) len[b] = (uint8_t)r.len;
    int64_t c = 0;
    for (unsigned n = 1; n <= 16; ++n) {
      c = 2 * c + 1;
      for (unsigned b = 0; b < 256; ++b)
        if (len[b] == n) code[b] = (uint32_t)c--;
    }
    EXPECT_EQ(c, -1);  // complete
  }
};

// A stream holding N in 16 bits, then the given run bytes, then `tail`
// (bits as text).
std::vector<uint8_t> TableStream(unsigned n, const std::vector<unsigned>& runBytes,
                                 const std::string& tail = "") {
  static const RunCode rc;
  std::vector<uint8_t> buf(32 + runBytes.size() * 4 + tail.size() / 8);
  CmpIoWriter w;
  w.Init(buf.data());
  w.Put(n, 16);
  for (unsigned b : runBytes) w.Put(rc.code[b], rc.len[b]);
  for (char bit : tail) w.Put(bit == '1', 1);
  w.Put(0, 32);  // so that the tail is inside whole words
  buf.resize((size_t)(w.Flush() - buf.data()));
  return buf;
}

}  // namespace

TEST(CmpHuff, FixedRunCodeMatchesItsTable) {
  // Lengths 8, 9 and 10 alone take the three shortest codes 111, 110, 101.
  RunCode rc;
  EXPECT_EQ(Bits(rc.code[8], rc.len[8]), "111");
  EXPECT_EQ(Bits(rc.code[9], rc.len[9]), "110");
  EXPECT_EQ(Bits(rc.code[10], rc.len[10]), "101");
  // Every run byte read back, each as the only run of its table.
  auto payload = Identity(CMP_HUFF_MAX_SYMBOLS);
  // After the run byte: 32 zero bits, then a marker that shows a reader that
  // took too many bits (zeros alone would hide it).
  const std::string after = std::string(32, '0').append("10100101101001011010010110100101");
  for (unsigned b = 0; b < 256; ++b) {
    // One run byte covering all symbols of the table: it must be read whole.
    auto s = TableStream((b >> 5) + 1, {b}, after);
    CmpIoReader r;
    r.Init(s.data(), s.size());
    CmpHuffDecoder dec;
    bool ok = CmpHuffReadTable(&dec, &r, 11, payload.data(), (unsigned)payload.size());
    // A run of several symbols of one nonzero length over-subscribes only
    // when it exceeds the code space of that length.
    unsigned run = (b >> 5) + 1, len = b & 31;
    bool expectOk = len == 0 || (len < 32 && run <= (1ull << len));
    EXPECT_EQ(ok, expectOk) << b;
    r.Refill();
    EXPECT_EQ(r.Peek(32), 0u) << "the run byte " << b << " was not consumed exactly";
    r.Skip(32);
    r.Refill();
    EXPECT_EQ(r.Peek(32), 0xA5A5A5A5u) << "the run byte " << b << " was not consumed exactly";
  }
}

TEST(CmpHuff, ReadTableCases) {
  struct Case {
    const char* name;
    unsigned n;
    std::vector<unsigned> runs;
    std::string message;             // bits after the table
    bool ok;
    std::vector<int> decoded;        // symbols expected from the message; -1 undecodable
  };
  const Case cases[] = {
      {"run past symbol 0", 3, {0x61}, "", false, {}},
      {"over-subscribed", 3, {0x41}, "", false, {}},
      {"two one-bit codes", 2, {0x21}, "1011", true, {0, 1, 0, 0}},
      {"eight unused and one of no bits", 9, {0xE0, 0x00}, "1", true, {8, 8}},
      {"single symbol of no bits", 1, {0x00}, "", true, {0, 0, 0}},
      {"lengths beside unused symbols", 10, {0x22, 0xE0}, "1011", true, {9, 8}},
      // Lengths 3, 3, 3, 4, 4, 4, 4 give 111, 110, 101, 1001, 1000, 0111, 0110.
      {"canonical inverted order", 7, {0x64, 0x43}, "1111101011001100001110110", true,
       {0, 1, 2, 3, 4, 5, 6}},
      {"single symbol with a 3-bit code", 1, {0x03}, "111000", true, {0, -1}},
      {"empty table decodes nothing", 0, {}, "", true, {-1}},
      // One short run byte per symbol, read two at a time into one length.
      {"256 runs of one 8-bit symbol", 256, std::vector<unsigned>(256, 0x08),
       "111111110000000011111110", true, {0, 255, 1}},
  };
  auto payload = Identity(CMP_HUFF_MAX_SYMBOLS);
  for (const Case& c : cases) {
    auto s = TableStream(c.n, c.runs, c.message);
    CmpIoReader r;
    r.Init(s.data(), s.size());
    CmpHuffDecoder dec;
    ASSERT_EQ(CmpHuffReadTable(&dec, &r, 11, payload.data(), (unsigned)payload.size()), c.ok) << c.name;
    if (!c.ok) {
      // A refused table decodes nothing.
      r.Refill();
      EXPECT_EQ(CmpHuffDecode(&dec, &r) & CMP_HUFF_KIND_MASK, CMP_HUFF_KIND_INVALID) << c.name;
      continue;
    }
    for (int want : c.decoded) {
      r.Refill();
      uint32_t e = CmpHuffDecode(&dec, &r);
      if (want < 0) {
        EXPECT_EQ(e & CMP_HUFF_KIND_MASK, CMP_HUFF_KIND_INVALID) << c.name;
        break;
      }
      EXPECT_EQ((int)CmpHuffValue(e), want) << c.name;
    }
  }
}

TEST(CmpHuff, SymbolsBeyondThePayloadsDecodeAsInvalid) {
  // Four 2-bit codes; only symbols 0 and 1 have payloads.
  auto s = TableStream(4, {0x62}, "11100100");
  auto payload = Identity(2);
  CmpIoReader r;
  r.Init(s.data(), s.size());
  CmpHuffDecoder dec;
  ASSERT_TRUE(CmpHuffReadTable(&dec, &r, 11, payload.data(), 2));
  const int want[] = {0, 1, -1, -1};
  for (int w : want) {
    r.Refill();
    uint32_t e = CmpHuffDecode(&dec, &r);
    if (w < 0) {
      EXPECT_EQ(e & CMP_HUFF_KIND_MASK, CMP_HUFF_KIND_INVALID);
      r.Skip(2);
    } else {
      EXPECT_EQ((int)CmpHuffValue(e), w);
    }
  }
}
