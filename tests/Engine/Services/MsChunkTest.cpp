// The sub-chunk codec: its edge cases in every form, seeded round trips of
// written blocks and the misuses that are fatal.
#include "Engine/Services/MsChunkApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// These two forms write a sub-chunk as an id byte, a four-byte length with its low byte first,
// then the payload. Stripped has no length, and skipping or patching in it is fatal, so tests that
// do either loop over this list.
constexpr MapDataForm kLengthForms[] = {MapDataForm::Raw, MapDataForm::Bloated};
constexpr MapDataForm kAllForms[] = {MapDataForm::Raw, MapDataForm::Stripped, MapDataForm::Bloated};

// Kept in 64 bits so that it can't collide with a real length: the table goes up to 0xFFFFFFF0,
// which as a signed 32-bit value would be negative too.
constexpr int64_t kNone = -1;

struct ReadCase {
  const char* name;
  std::vector<uint8_t> block;
  uint32_t expectedId;
  // Forms with lengths: MsChunkRead's answer, the cursor's advance, the
  // length reported (kNone: not written), and MsChunkReadAny's answer.
  bool ok;
  size_t advance;
  int64_t length;
  bool anyOk;
  // Stripped: the answer and the advance of MsChunkRead.
  bool strippedOk;
  size_t strippedAdvance;
};

// A header that doesn't fit consumes nothing, but once read it stays consumed even when the answer
// is false. With 7 bytes, length 2 ends at 5 + 2 = 7 and passes; length 3 would end at 8, so the
// read fails with the cursor at 5 and the length still reported. An id mismatch also advances 5
// but leaves the length unwritten.
const ReadCase kReadCases[] = {
    {"end sub-chunk of 5 bytes", {255, 0, 0, 0, 0}, 255, true, 5, 0, true, true, 1},
    {"4 bytes", {255, 0, 0, 0}, 255, false, 0, kNone, false, true, 1},
    {"empty block", {}, 255, false, 0, kNone, false, false, 0},
    {"id mismatch", {7, 0, 0, 0, 0}, 8, false, 5, kNone, true, false, 1},
    {"length to the end", {3, 2, 0, 0, 0, 0xAA, 0xBB}, 3, true, 5, 2, true, true, 1},
    {"length one beyond", {3, 3, 0, 0, 0, 0xAA, 0xBB}, 3, false, 5, 3, false, true, 1},
    {"length near 2^32", {3, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2}, 3, false, 5, 0xFFFFFFF0, false, true, 1},
};

TEST(MsChunkTest, ReadEdgeCasesInEveryForm) {
  for (const ReadCase& c : kReadCases) {
    for (MapDataForm form : kAllForms) {
      SCOPED_TRACE(testing::Message() << c.name << ", form " << uint32_t(form));
      // An exact-size copy: AddressSanitizer sees any byte read past the block.
      std::vector<uint8_t> block(c.block);
      const uint8_t* begin = block.data();
      ByteReader r(begin, block.size());
      if (form == MapDataForm::Stripped) {
        // No length pointer here, since passing one in this form is fatal.
        EXPECT_EQ(MsChunkRead(form, &r, c.expectedId), c.strippedOk);
        EXPECT_EQ(size_t(r.pos - begin), c.strippedAdvance);
        continue;
      }
      // A marker that no row has as its length, so an untouched output can be told from a written
      // one.
      uint32_t length = 0xDEADBEEF;
      EXPECT_EQ(MsChunkRead(form, &r, c.expectedId, &length), c.ok);
      EXPECT_EQ(size_t(r.pos - begin), c.advance);
      EXPECT_EQ(length, c.length == kNone ? 0xDEADBEEF : uint32_t(c.length));

      // A fresh reader, because the first call has already moved r. Any id is accepted here, so
      // the mismatch row succeeds while the advance stays the same.
      ByteReader any(begin, block.size());
      uint32_t id = 0xDEADBEEF;
      length = 0xDEADBEEF;
      EXPECT_EQ(MsChunkReadAny(form, &any, &id, &length), c.anyOk);
      EXPECT_EQ(size_t(any.pos - begin), c.advance);
      // An advance of 0 means that no header was read and the id must be untouched. The test also
      // keeps block[0] from being evaluated on the empty block.
      if (c.advance) EXPECT_EQ(id, block[0]);
      else EXPECT_EQ(id, 0xDEADBEEFu);
    }
  }
}

TEST(MsChunkTest, StrippedReadAnyReadsOneByteAndLeavesTheLength) {
  // In a form with lengths the four 0xFF bytes would be a length far beyond the block; here they
  // are simply what follows the id.
  const uint8_t block[] = {42, 0xFF, 0xFF, 0xFF, 0xFF};
  ByteReader r(block, sizeof block);
  uint32_t id = 0, length = 77;
  EXPECT_TRUE(MsChunkReadAny(MapDataForm::Stripped, &r, &id, &length));
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(r.pos, block + 1);
}

struct SkipCase {
  const char* name;
  std::vector<uint8_t> block;
  bool ok;
  size_t advance;  // bytes from the block's start
};

// Any id can be skipped, 0 and 255 included. In the second row the cursor stops at 5 + 3 = 8,
// leaving the ninth byte for the next read.
const SkipCase kSkipCases[] = {
    {"end sub-chunk", {255, 0, 0, 0, 0}, true, 5},
    {"id 0 with 3 bytes", {0, 3, 0, 0, 0, 1, 2, 3, 9}, true, 8},
    {"id 200 to the end", {200, 2, 0, 0, 0, 1, 2}, true, 7},
    {"4 bytes", {9, 0, 0, 0}, false, 0},
    // The cursor stops at the block's end, never beyond it.
    {"overrun by one", {9, 3, 0, 0, 0, 1, 2}, false, 7},
    {"length near 2^32", {9, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2}, false, 7},
};

TEST(MsChunkTest, SkipAdvancesOverHeaderAndPayloadAndStopsAtTheEnd) {
  for (const SkipCase& c : kSkipCases) {
    for (MapDataForm form : kLengthForms) {
      SCOPED_TRACE(testing::Message() << c.name << ", form " << uint32_t(form));
      std::vector<uint8_t> block(c.block);
      ByteReader r(block.data(), block.size());
      EXPECT_EQ(MsChunkSkip(form, &r), c.ok);
      EXPECT_EQ(size_t(r.pos - block.data()), c.advance);
      EXPECT_LE(r.pos, r.end);
      // After an overrun the cursor is at the end, so a caller that goes on can't take payload
      // bytes for a header.
      if (!c.ok && c.advance) {
        uint32_t id = 0;
        EXPECT_FALSE(MsChunkReadAny(form, &r, &id));  // every later read fails
      }
    }
  }
}

TEST(MsChunkTest, FormValuesOtherThanRawAndBloatedReadAsStripped) {
  EXPECT_EQ(MapDataFormFromValue(0), MapDataForm::Raw);
  EXPECT_EQ(MapDataFormFromValue(1), MapDataForm::Stripped);
  EXPECT_EQ(MapDataFormFromValue(2), MapDataForm::Bloated);
  for (uint32_t v : {3u, 15u, 0xFFFFFFFFu}) EXPECT_EQ(MapDataFormFromValue(v), MapDataForm::Stripped) << v;
  // A form value that never went through the conversion behaves the same.
  const uint8_t block[] = {5, 1, 0, 0, 0};
  ByteReader r(block, sizeof block);
  // Success shows that the length bytes were ignored: with lengths, this block would announce 1
  // payload byte and have none left.
  EXPECT_TRUE(MsChunkRead(static_cast<MapDataForm>(9), &r, 5));
  EXPECT_EQ(r.pos, block + 1);
}

TEST(MsChunkTest, WriterPatchesLengthsAndStripsThemInTheStrippedForm) {
  for (MapDataForm form : kLengthForms) {
    Array<uint8_t> out;
    out.Add(0x77);  // whatever came before
    uint32_t offset = 0;
    MsChunkWriteHeader(form, 12, 0, &offset, &out);
    // The offset is an index into the whole array, not into the sub-chunk: 0x77 is at 0, the id at
    // 1 and the length at 2 to 5.
    EXPECT_EQ(offset, 2u);
    for (uint8_t i = 0; i < 10; ++i) out.Add(i);
    // The length comes from what was added since the header: 16 bytes in the array less the 6 up
    // to the end of the length field gives 10. Patch before writing the next header, or its bytes
    // would count as payload.
    MsChunkPatchLength(form, offset, &out);
    MsChunkWriteHeader(form, MS_CHUNK_END, 0, nullptr, &out);
    const std::vector<uint8_t> bytes(out.begin(), out.end());
    const std::vector<uint8_t> expected = {0x77, 12, 10, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected) << "form " << uint32_t(form);
  }
  Array<uint8_t> out;
  // With no length field to point at, the offset must keep this value, and the length passed in is
  // dropped.
  uint32_t offset = 1234;
  MsChunkWriteHeader(MapDataForm::Stripped, 12, 0x01020304, &offset, &out);
  MsChunkWriteHeader(MapDataForm::Stripped, MS_CHUNK_END, 0, nullptr, &out);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), (std::vector<uint8_t>{12, 255}));
  EXPECT_EQ(offset, 1234u);
}

// Random blocks written with both length styles (given up front, patched
// afterwards), read back sub-chunk by sub-chunk; every second one is skipped.
TEST(MsChunkTest, RandomBlocksRoundTripInEveryForm) {
  struct Sub {
    uint32_t id;
    std::vector<uint8_t> payload;
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Sub> subs(rng() % 12);
    for (Sub& s : subs) {
      // Ids run from 0 to 254, which leaves 255 to the end sub-chunk. Both the list and a payload
      // may be empty.
      s.id = rng() % 255;
      s.payload.resize(rng() % 70);
      for (uint8_t& b : s.payload) b = uint8_t(rng());
    }
    for (MapDataForm form : kAllForms) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", form " << uint32_t(form));
      Array<uint8_t> out(0x20000);
      for (const Sub& s : subs) {
        const uint32_t size = uint32_t(s.payload.size());
        uint32_t offset = 0;
        // Drawn anew for each form, so the same sub-chunks get a different mix of length styles.
        const bool patch = rng() & 1;
        MsChunkWriteHeader(form, s.id, patch ? 0 : size, patch ? &offset : nullptr, &out);
        out.Append(s.payload.data(), size);
        if (patch && form != MapDataForm::Stripped) MsChunkPatchLength(form, offset, &out);
      }
      MsChunkWriteHeader(form, MS_CHUNK_END, 0, nullptr, &out);

      const std::vector<uint8_t> block(out.begin(), out.end());
      ByteReader r(block.data(), block.size());
      for (size_t i = 0; i < subs.size(); ++i) {
        const Sub& s = subs[i];
        // Without lengths there is nothing to skip by, so in Stripped every sub-chunk is read.
        if (form != MapDataForm::Stripped && i % 2) {
          ASSERT_TRUE(MsChunkSkip(form, &r));
          continue;
        }
        uint32_t id = 0, length = 0;
        ASSERT_TRUE(MsChunkReadAny(form, &r, &id, &length));
        EXPECT_EQ(id, s.id);
        // The reader must know the payload size from elsewhere in this form; here it comes from
        // the source data.
        if (form == MapDataForm::Stripped) length = uint32_t(s.payload.size());
        ASSERT_EQ(length, s.payload.size());
        const uint8_t* payload = r.Take(length);
        // A null result is accepted for an empty payload only.
        ASSERT_TRUE(payload || length == 0);
        EXPECT_EQ(std::vector<uint8_t>(payload, payload + length), s.payload);
      }
      // Starts at 1 so that the 0 expected below proves it was written.
      uint32_t length = 1;
      if (form == MapDataForm::Stripped) {
        EXPECT_TRUE(MsChunkRead(form, &r, MS_CHUNK_END));
      } else {
        EXPECT_TRUE(MsChunkRead(form, &r, MS_CHUNK_END, &length));
        EXPECT_EQ(length, 0u);
      }
      EXPECT_TRUE(r.AtEnd());
    }
  }
}

TEST(MsChunkTest, MisuseIsFatalAndNamesTheCodec) {
  const uint8_t block[] = {1, 0, 0, 0, 0};
  Array<uint8_t> out;
  // Gives the patch at offset 0 room for its four bytes, so that the form is the only thing wrong
  // with that call.
  out.GrowToCount(8);
  uint32_t length = 0;
  const auto expectFatal = [](auto&& call, const char* what) {
    SCOPED_TRACE(what);
    try {
      call();
      ADD_FAILURE() << "no assertion";
    } catch (const XqAssertion& e) {
      // The assertion must come from the codec's own source; one raised inside the reader or the
      // array would mean the misuse got past its checks.
      EXPECT_NE(e.file.find("MsChunk"), std::string::npos) << e.file;
    }
  };
  // An id has one byte, and 256 cut to 8 bits would turn into id 0.
  expectFatal([&] { ByteReader r(block, sizeof block); MsChunkRead(MapDataForm::Bloated, &r, 256); }, "read id 256");
  expectFatal([&] { MsChunkWriteHeader(MapDataForm::Raw, 256, 0, nullptr, &out); }, "write id 256");
  // The id matches the block, which leaves the length pointer as the only misuse.
  expectFatal([&] { ByteReader r(block, sizeof block); MsChunkRead(MapDataForm::Stripped, &r, 1, &length); },
              "length in Stripped");
  expectFatal([&] { ByteReader r(block, sizeof block); MsChunkSkip(MapDataForm::Stripped, &r); }, "skip in Stripped");
  expectFatal([&] { MsChunkPatchLength(MapDataForm::Stripped, 0, &out); }, "patch in Stripped");
}

}  // namespace
