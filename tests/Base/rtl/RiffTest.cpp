// Chunked data container: header checks, reading blocks (including the
// malformed ones that downloads can bring), writing, and the exact bytes of a
// serialised container.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RiffApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

// A block with the magic, the type and the chunks as (id, length, bytes).
// The length is given apart from the bytes so that a chunk can lie about it.
struct ChunkSpec {
  uint32_t id;
  uint32_t length;
  Bytes data;
};
Bytes Block(uint8_t type, std::initializer_list<ChunkSpec> chunks) {
  Bytes out = {'f', 'f', 'b', 'q', type};
  for (const ChunkSpec& c : chunks) {
    Put32(&out, c.id);
    Put32(&out, c.length);
    out.insert(out.end(), c.data.begin(), c.data.end());
  }
  return out;
}

Bytes Serialize(HRiff riff) {
  Array<uint8_t> out;
  RiffSerialize(riff, &out);
  return Bytes(out.begin(), out.end());
}

// The chunk's bytes, or nothing when RiffFindChunk finds none; releases the reference.
std::optional<Bytes> Chunk(HRiff riff, uint32_t id) {
  uint32_t length = 99;
  auto* data = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &length));
  if (!data) {
    EXPECT_EQ(length, 0u);
    return std::nullopt;
  }
  Bytes bytes(data, data + length);
  RiffReleaseChunk(riff, id);
  return bytes;
}

std::string Narrow(const wchar* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

// The log lines written while the capture lives.
class LogLines {
 public:
  LogLines() : m_capture(LogCaptureBegin(0)) {}
  ~LogLines() { LogCaptureEnd(m_capture); }
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    int level;
    while (const wchar* text = LogCaptureNext(m_capture, &level)) lines.push_back(Narrow(text));
    return lines;
  }

 private:
  LogCapture* m_capture;
};

TEST(Riff, FileTypeOfHeaders) {
  struct Case {
    Bytes block;
    uint32_t type;
  } cases[] = {
      {{'f', 'f', 'b', 'q', 3}, 3},
      {{'f', 'f', 'b', 'q', 1}, 1},
      {{'f', 'f', 'b', 'q', 8, 0xAA}, 8},
      {{'f', 'f', 'b', 'q', 9}, 0},
      {{'f', 'f', 'b', 'q', 0}, 0},
      {{'f', 'f', 'b', 'q'}, 0},
      {{'F', 'f', 'b', 'q', 3}, 0},
      {{'q', 'b', 'f', 'f', 3}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RiffGetFileType(uint32_t(c.block.size()), c.block.data()), c.type)
        << "size " << c.block.size();
  }
}

TEST(Riff, FindsChunksOfABlock) {
  Bytes block = Block(2, {{7, 3, {1, 2, 3}}, {0xFFFFFFFF, 1, {9}}});
  for (uint32_t mode : {0u, RIFF_MODE_CALLER_BLOCK}) {
    HRiff riff = RiffOpen(mode, uint32_t(block.size()), block.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(Chunk(riff, 7), Bytes({1, 2, 3}));
    EXPECT_EQ(Chunk(riff, 0xFFFFFFFF), Bytes({9}));
    EXPECT_EQ(Chunk(riff, 8), std::nullopt);
    HandleClose(riff);
  }
}

TEST(Riff, CallerBlockIsUsedInPlaceOtherwiseCopied) {
  Bytes block = Block(2, {{7, 3, {1, 2, 3}}});
  HRiff shared = RiffOpen(RIFF_MODE_CALLER_BLOCK, uint32_t(block.size()), block.data());
  HRiff copied = RiffOpen(0, uint32_t(block.size()), block.data());
  uint32_t length;
  EXPECT_EQ(RiffFindChunk(shared, 7, &length), block.data() + 13);
  const void* own = RiffFindChunk(copied, 7, &length);
  EXPECT_NE(own, block.data() + 13);
  block[13] = 0x55;  // the caller's block changes under the shared container only
  EXPECT_EQ(*static_cast<const uint8_t*>(own), 1);
  RiffReleaseChunk(shared, 7);
  RiffReleaseChunk(copied, 7);
  HandleClose(shared);
  HandleClose(copied);
}

TEST(Riff, ZeroLengthChunkIsDiscardedWithItsLogLine) {
  Bytes block = Block(1, {{5, 0, {}}, {6, 2, {8, 9}}});
  LogLines log;
  HRiff riff = RiffOpen(0, uint32_t(block.size()), block.data());
  ASSERT_TRUE(riff);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Riff: Discarding zero byte chunk 5"});
  EXPECT_EQ(Chunk(riff, 5), std::nullopt);
  EXPECT_EQ(Chunk(riff, 6), Bytes({8, 9}));
  // The discarded chunk takes no room when the container is written back.
  EXPECT_EQ(Serialize(riff), Block(1, {{6, 2, {8, 9}}}));
  HandleClose(riff);
}

TEST(Riff, TruncatedLastChunkIsIgnoredWithAnError) {
  struct Case {
    const char* name;
    Bytes block;
  } cases[] = {
      // The data runs one byte past the end.
      {"data", Block(2, {{1, 2, {4, 5}}, {2, 4, {1, 2, 3}}})},
      // A length that would wrap a 32-bit end offset.
      {"wrapping length", Block(2, {{1, 2, {4, 5}}, {2, 0xFFFFFFF8, {1, 2, 3}}})},
      // Only part of the next chunk's header.
      {"header", [] {
         Bytes b = Block(2, {{1, 2, {4, 5}}});
         b.insert(b.end(), {2, 0, 0, 0, 1});
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines log;
    HRiff riff = RiffOpen(0, uint32_t(c.block.size()), c.block.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(log.Take().size(), 1u);
    EXPECT_EQ(Chunk(riff, 1), Bytes({4, 5}));
    EXPECT_EQ(Chunk(riff, 2), std::nullopt);
    // What was kept writes back exactly, so a reader that rewrites loses nothing more.
    EXPECT_EQ(Serialize(riff), Block(2, {{1, 2, {4, 5}}}));
    HandleClose(riff);
  }
}

TEST(Riff, MalformedHeadersAreRefusedWithoutStopping) {
  Bytes cases[] = {
      {},
      {'f', 'f', 'b', 'q'},
      {'f', 'f', 'b', 'q', 9, 1, 0, 0, 0, 1, 0, 0, 0, 7},
      {'f', 'f', 'b', 'q', 0},
      {'R', 'I', 'F', 'F', 2, 0, 0, 0},
  };
  for (const Bytes& block : cases) {
    LogLines log;
    EXPECT_EQ(RiffOpen(0, uint32_t(block.size()), block.data()), nullptr);
    EXPECT_EQ(log.Take().size(), 1u);
  }
}

TEST(Riff, DuplicateIdKeepsTheLaterDataAndSerialisesOnce) {
  Bytes block = Block(3, {{4, 2, {1, 1}}, {9, 1, {7}}, {4, 3, {2, 2, 2}}});
  HRiff riff = RiffOpen(RIFF_MODE_WRITE, uint32_t(block.size()), block.data());
  ASSERT_TRUE(riff);
  EXPECT_EQ(Chunk(riff, 4), Bytes({2, 2, 2}));
  // The replaced chunk leaves the total, so serialising keeps the first place of the id.
  EXPECT_EQ(Serialize(riff), Block(3, {{4, 3, {2, 2, 2}}, {9, 1, {7}}}));
  HandleClose(riff);
}

TEST(Riff, WrittenContainerHasExactBytes) {
  HRiff riff = RiffCreate(4);
  Array<uint8_t>* bytes = RiffBeginChunk(riff, 1);
  bytes->Add(0xAB);
  bytes->Add(0xCD);
  RiffCommitChunk(riff, 1);
  const Bytes expected = {'f', 'f', 'b', 'q', 4, 1, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD};
  EXPECT_EQ(Serialize(riff), expected);

  // A chunk committed empty is not written; rewriting a chunk replaces its bytes.
  RiffBeginChunk(riff, 2);
  RiffCommitChunk(riff, 2);
  RiffGetChunkData(riff, 1)->Add(0x11);
  RiffEndChunkWrite(riff, 1);
  EXPECT_EQ(Serialize(riff), Block(4, {{1, 1, {0x11}}}));

  // Serialising appends to what the array holds.
  Array<uint8_t> out;
  out.Add(0xEE);
  RiffSerialize(riff, &out);
  EXPECT_EQ(out.Count(), 1u + 14u);
  EXPECT_EQ(out[0], 0xEE);
  HandleClose(riff);
}

TEST(Riff, ReadAndRewriteRoundTrip) {
  Bytes block = Block(5, {{1, 3, {1, 2, 3}}, {2, 1, {4}}});
  HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK | RIFF_MODE_WRITE, uint32_t(block.size()),
                        block.data());
  Array<uint8_t>* bytes = RiffBeginChunk(riff, 1);
  EXPECT_EQ(bytes->Count(), 0u);
  for (uint8_t b = 0; b < 10; ++b) bytes->Add(b);
  RiffEndChunkData(riff, 1);
  RiffBeginChunk(riff, 3)->Add(0x33);
  RiffCommitChunk(riff, 3);
  EXPECT_EQ(Serialize(riff),
            Block(5, {{1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {2, 1, {4}}, {3, 1, {0x33}}}));
  HandleClose(riff);
}

TEST(Riff, MisuseIsFatal) {
  Bytes block = Block(2, {{7, 3, {1, 2, 3}}});
  HRiff readOnly = RiffOpen(0, uint32_t(block.size()), block.data());
  EXPECT_XQ_ASSERT(RiffBeginChunk(readOnly, 7), "read-only");
  EXPECT_XQ_ASSERT(RiffReleaseChunk(readOnly, 7), "no readers");
  EXPECT_XQ_ASSERT(RiffReleaseChunk(readOnly, 8), "no such chunk");
  HandleClose(readOnly);

  HRiff riff = RiffOpen(RIFF_MODE_WRITE, uint32_t(block.size()), block.data());
  uint32_t length;
  ASSERT_TRUE(RiffFindChunk(riff, 7, &length));
  EXPECT_XQ_ASSERT(RiffBeginChunk(riff, 7), "held by a reader");
  RiffReleaseChunk(riff, 7);
  RiffBeginChunk(riff, 7);
  EXPECT_XQ_ASSERT(RiffFindChunk(riff, 7, &length), "being written");
  EXPECT_XQ_ASSERT(RiffBeginChunk(riff, 7), "already being written");
  RiffCommitChunk(riff, 7);
  EXPECT_XQ_ASSERT(RiffCommitChunk(riff, 7), "not being written");
  EXPECT_XQ_ASSERT(RiffCommitChunk(riff, 8), "no such chunk");
  HandleClose(riff);

  EXPECT_XQ_ASSERT(RiffCreate(0), "type");
  EXPECT_XQ_ASSERT(RiffCreate(9), "type");
}

}  // namespace
