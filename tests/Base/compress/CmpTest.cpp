#include "Base/compress/CmpApi.h"
#include "Base/compress/CmpHuffApi.h"
#include "CmpCorpus.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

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
