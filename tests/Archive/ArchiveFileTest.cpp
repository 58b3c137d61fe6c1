// The archive's file-system layer over the platform file procedures, with
// the fake disk in the procedure slots.
#include "Archive/ArchiveFileApi.h"
#include "ArchiveTestUtil.h"
#include "Base/compress/CmpApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PathApi.h"
#include "Main/EdApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "support/TestAssert.h"
#include "support/archive/FakeDiskPlatform.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

namespace {

const std::u16string kPath = u"/xq/data/Main.dat";

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

uint32_t Packed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(data.size());
  uint32_t n = 0;
  CmpCompress(out.data(), &n, data.data(), uint32_t(data.size()), nullptr, 0, 0);
  return n;
}

class ArchiveFileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform.Add(kPath, &disk); }
  void TearDown() override {
    disk.RunAll();
    EXPECT_EQ(ExeFileGetPending(), 0u) << disk.Pending() << " " << other.Pending();
  }

  ExeArchiveFile* Open(uint32_t flags = EXE_ARCHIVE_WRITABLE, const std::u16string& path = kPath) {
    uint32_t error = 99;
    ExeArchiveFile* a = ExeArchiveOpen(path.c_str(), flags, &error, nullptr);
    EXPECT_NE(a, nullptr) << "error " << error;
    disk.RunAll();
    return a;
  }
  void Close(ExeArchiveFile* a) {
    disk.RunAll();
    ExeFileRelease(a);
    disk.RunAll();
  }
  bool Write(ExeArchiveFile* a, uint32_t id, uint32_t stream, const std::vector<uint8_t>& data,
             uint32_t flags = 0) {
    uint32_t opened = 0;
    bool ok = ExeArchiveWriteFile(a, id, stream, data.data(), uint32_t(data.size()), flags, &opened);
    ExeArchiveCloseFile(a, id, stream, &opened);
    return ok;
  }
  // The contents as a reader sees them; nullopt when the stream cannot be opened.
  std::optional<std::vector<uint8_t>> Read(ExeArchiveFile* a, uint32_t id, uint32_t stream = 0) {
    uint32_t opened = 0;
    if (!ExeArchiveOpenFile(a, id, stream, EXE_STREAM_READ, &opened)) return std::nullopt;
    uint32_t size = 77;
    auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, stream, &size));
    EXPECT_NE(p, nullptr);
    std::vector<uint8_t> out(p, p + size);
    EXPECT_EQ(p[size], 0);
    EXPECT_EQ(p[size + 1], 0);
    ExeFileFreeData(p);
    ExeArchiveCloseFile(a, id, stream, &opened);
    EXPECT_EQ(opened, 0u);
    return out;
  }
  // The stored size and trailer length of a stream, from the core.
  std::pair<uint32_t, uint32_t> Stored(ExeArchiveFile* a, uint32_t id, uint32_t stream = 0) {
    uint32_t opened = 0;
    EXPECT_TRUE(ExeArchiveOpenFile(a, id, stream, EXE_STREAM_READ, &opened));
    uint32_t size = 0, trailer = 0;
    const void* p = ExeArchiveReadRaw(a, id, stream, &size, &trailer);
    ExeFileFreeData(p);
    ExeArchiveCloseFile(a, id, stream, &opened);
    return {size, trailer};
  }

  FakeDisk disk, other;  // outlive the platform, which unhooks them
  FakeDiskPlatform platform;
};

TEST_F(ArchiveFileTest, WrittenStreamsReadBackAfterReopen) {
  auto text = std::vector<uint8_t>(5000, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = uint8_t('b' + i % 5);
  const std::vector<uint8_t> noise = Noise(3000, 1), empty;
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 0x100, 0, text));
  ASSERT_TRUE(Write(a, 0x100, 3, noise));
  ASSERT_TRUE(Write(a, 0x200, 0, text, EXE_STREAM_PLAIN));
  ASSERT_TRUE(Write(a, 0x300, 0, empty));
  EXPECT_EQ(Read(a, 0x100), text);  // from the buffer just written
  Close(a);

  a = Open();
  EXPECT_EQ(Read(a, 0x100), text);
  EXPECT_EQ(Read(a, 0x100, 3), noise);
  EXPECT_EQ(Read(a, 0x200), text);
  EXPECT_EQ(Read(a, 0x300), empty);
  EXPECT_EQ(Read(a, 0x400), std::nullopt);
  EXPECT_EQ(Read(a, 0x100, 4), std::nullopt);
  EXPECT_EQ(Stored(a, 0x100).second, EXE_TRAILER_SIZE_LENGTH);
  EXPECT_EQ(Stored(a, 0x100, 3), std::make_pair(3000u, 0u));  // noise does not shrink
  EXPECT_EQ(Stored(a, 0x200), std::make_pair(5000u, 0u));     // plain on request
  EXPECT_EQ(ExeArchiveGetSize(a, 0x100, 0), 5000u);             // from the stored trailer
  EXPECT_TRUE(ExeArchiveHasStream(a, 0x100, 3));
  EXPECT_FALSE(ExeArchiveHasStream(a, 0x100, 1));
  Close(a);
}

// A compressed stream needs its 8-byte trailer: it is kept compressed only
// when packed + 8 still fits in the plain size.
TEST_F(ArchiveFileTest, CompressionKeptOnlyWhenTrailerFits) {
  // 100-byte inputs from all noise to all zeros; their packed sizes cover the boundary.
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t zeros = 0; zeros <= 100; ++zeros) {
    auto d = Noise(100, uint32_t(zeros));
    std::fill(d.begin(), d.begin() + ptrdiff_t(zeros), 0);
    inputs.push_back(d);
  }
  bool sawOver = false, sawAt = false;
  ExeArchiveFile* a = Open();
  for (uint32_t i = 0; i < inputs.size(); ++i) {
    uint32_t packed = Packed(inputs[i]);
    ASSERT_TRUE(Write(a, 0x10 + i, 0, inputs[i]));
    auto [size, trailer] = Stored(a, 0x10 + i);
    if (packed + 8 <= 100) {
      sawAt |= packed + 8 >= 96;
      EXPECT_EQ(size, packed + 8) << i;
      EXPECT_EQ(trailer, 8u) << i;
    } else {
      sawOver |= packed < 100;
      EXPECT_EQ(size, 100u) << i;
      EXPECT_EQ(trailer, 0u) << i;
    }
  }
  EXPECT_TRUE(sawOver && sawAt) << "the inputs no longer reach the boundary";
  Close(a);
  a = Open();
  for (uint32_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(Read(a, 0x10 + i), inputs[i]) << i;
  Close(a);
}

TEST_F(ArchiveFileTest, SecondReadUsesTheCachedPlainBuffer) {
  std::vector<uint8_t> text(20000, 'x');
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 7, 0, text));
  Close(a);
  a = Open();
  uint32_t first = 0, second = 0;
  ASSERT_TRUE(ExeArchiveOpenFile(a, 7, 0, EXE_STREAM_READ, &first));
  ASSERT_TRUE(ExeArchiveOpenFile(a, 7, 0, EXE_STREAM_READ, &second));  // shares the object
  size_t reads = disk.ops.size();
  uint32_t n1 = 0, n2 = 0;
  const void* p1 = ExeArchiveReadFile(a, 7, 0, &n1);
  const void* p2 = ExeArchiveReadFile(a, 7, 0, &n2);
  EXPECT_EQ(n1, 20000u);
  EXPECT_EQ(n2, 20000u);
  EXPECT_EQ(p1, p2);  // decompressed once
  EXPECT_EQ(disk.ops.size(), reads);
  ExeFileFreeData(p1);
  ExeFileFreeData(p2);
  ExeArchiveCloseFile(a, 7, 0, &first);
  ExeArchiveCloseFile(a, 7, 0, &second);
  Close(a);
}

// Flips one stored byte of the stream's extent on the disk.
void Damage(FakeDisk* disk, ExeArchiveFile* a, uint32_t id) {
  Array<ArchiveFileInfo> rows;
  ExeArchiveListFiles(a, &rows);
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    if (rows[i].minId == id) disk->file[rows[i].offset + 1] ^= 0x40;
  }
}

// Whether the stream is read at open from the system's cache or queued.
TEST_F(ArchiveFileTest, CrcMismatchIsCorruptAndRepairIsAskedOnlyWhenWritable) {
  for (bool cached : {false, true})
  for (bool writable : {true, false}) {
    SCOPED_TRACE(testing::Message() << "cached " << cached << " writable " << writable);
    disk.cached = cached;
    disk.file.clear();
    ExeArchiveFile* a = Open();
    ASSERT_TRUE(Write(a, 9, 0, Noise(600, 2)));
    ASSERT_TRUE(Write(a, 10, 0, Noise(600, 3)));
    disk.RunAll();
    Damage(&disk, a, 9);
    Close(a);
    a = Open(writable ? EXE_ARCHIVE_WRITABLE : EXE_ARCHIVE_READ_ONLY);
    LogCollector log;
    EXPECT_EQ(Read(a, 9), std::vector<uint8_t>());
    EXPECT_TRUE(log.Has("2:File 0x9 stream 0x0 is corrupt"));
    EXPECT_EQ(Read(a, 10), Noise(600, 3));
    disk.RunAll();
    EXPECT_EQ((disk.file[28] & ARCHIVE_FLAG_REPAIR) != 0, writable);
    Close(a);
  }
}

// A stream of several hundred KiB goes to the disk in parts, each checked as
// it arrives: a flipped byte in any part (the last one short) makes it
// corrupt, and the undamaged stream reads back whole. The same when the
// system's cache holds it and its opener reads it whole.
TEST_F(ArchiveFileTest, LargeStreamsAreCheckedInEveryPart) {
  const std::vector<uint8_t> big = Noise(600 * 1024 + 5, 4);
  for (bool cached : {false, true})
  for (int64_t at : {-1, 0, 300 * 1024, 600 * 1024 + 4}) {
    SCOPED_TRACE(testing::Message() << "cached " << cached << " at " << at);
    disk.cached = cached;
    disk.file.clear();
    ExeArchiveFile* a = Open();
    ASSERT_TRUE(Write(a, 7, 0, big, EXE_STREAM_PLAIN));
    disk.RunAll();
    Array<ArchiveFileInfo> rows;
    ExeArchiveListFiles(a, &rows);
    ASSERT_EQ(rows.Count(), 1u);
    ASSERT_EQ(rows[0].size, big.size());
    if (at >= 0) disk.file[rows[0].offset + uint64_t(at)] ^= 0x01;
    Close(a);
    a = Open(EXE_ARCHIVE_READ_ONLY);
    EXPECT_EQ(Read(a, 7), at < 0 ? big : std::vector<uint8_t>());
    Close(a);
  }
}

// A stream up to 1 MiB that the system's cache holds is read by its opener:
// ready at open, with no request for the workers. One the cache lacks, or a
// larger one, is queued and ready once the disk did it. Either way the reader
// gets the contents.
TEST_F(ArchiveFileTest, CachedStreamsAreReadAtOpenOthersQueued) {
  struct Case {
    const char* what;
    bool cached;
    size_t size;
    bool atOnce;
  } cases[] = {
      {"cached", true, 600, true},
      {"cached, 1 MiB", true, 1 << 20, true},
      {"cold", false, 600, false},
      {"cached, past 1 MiB", true, (1 << 20) + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk.file.clear();
    disk.cached = c.cached;
    const std::vector<uint8_t> data = Noise(c.size, 8);
    ExeArchiveFile* a = Open();
    ASSERT_TRUE(Write(a, 5, 0, data, EXE_STREAM_PLAIN));
    Close(a);
    a = Open(EXE_ARCHIVE_READ_ONLY);
    size_t queued = disk.Pending();
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveOpenFile(a, 5, 0, EXE_STREAM_READ, &opened));
    EXPECT_EQ(ExeArchiveIsFileReady(a, 5, 0), c.atOnce);
    EXPECT_EQ(disk.Pending() == queued, c.atOnce);
    disk.RunAll();
    EXPECT_TRUE(ExeArchiveIsFileReady(a, 5, 0));
    uint32_t size = 0;
    auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, 5, 0, &size));
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), data);
    ExeFileFreeData(p);
    ExeArchiveCloseFile(a, 5, 0, &opened);
    Close(a);
  }
}

// Many streams open at once, closed in a shuffled order: each one still open
// is found with its own contents, each closed one is gone.
TEST_F(ArchiveFileTest, ManyOpenStreamsClosedInAnyOrderStayFound) {
  constexpr uint32_t kCount = 300;
  disk.cached = true;
  ExeArchiveFile* a = Open();
  ExeArchiveSetAutoCommit(a, false);
  for (uint32_t id = 1; id <= kCount; ++id) {
    ASSERT_TRUE(Write(a, id, 0, Noise(40, id), EXE_STREAM_PLAIN));
  }
  ExeArchiveSetAutoCommit(a, true);
  disk.RunAll();
  std::vector<uint32_t> opened(kCount + 1, 0), order;
  for (uint32_t id = 1; id <= kCount; ++id) {
    ASSERT_TRUE(ExeArchiveOpenFile(a, id, 0, EXE_STREAM_READ, &opened[id]));
    order.push_back(id);
  }
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (size_t round = 0; round < 2; ++round) {
    for (size_t i = round * kCount / 2; i < (round + 1) * kCount / 2; ++i) {
      ExeArchiveCloseFile(a, order[i], 0, &opened[order[i]]);
    }
    for (uint32_t id = 1; id <= kCount; ++id) {
      uint32_t size = 0;
      auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, 0, &size));
      if (!opened[id]) {
        EXPECT_EQ(p, nullptr) << id;
        continue;
      }
      ASSERT_NE(p, nullptr) << id;
      EXPECT_EQ(std::vector<uint8_t>(p, p + size), Noise(40, id)) << id;
      ExeFileFreeData(p);
    }
  }
  Close(a);
}

// A stream rewritten while its write is still queued: an open reads behind
// that write, never what the system's cache holds from before it.
TEST_F(ArchiveFileTest, AStreamWithItsWriteQueuedIsReadBehindTheWrite) {
  disk.cached = true;
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 3, 0, Noise(700, 1)));
  disk.RunAll();
  // Old bytes wherever the new version may go: the cache would hold those.
  disk.file.resize(disk.file.size() + 64 * 1024, 0xEE);
  ASSERT_TRUE(Write(a, 3, 0, Noise(700, 2)));
  ASSERT_GT(disk.Pending(), 0u);
  EXPECT_EQ(Read(a, 3), Noise(700, 2));
  Close(a);
}

// Dropping the last reference of an archive while a stream is open is a
// programming error: the crash report names every open stream.
TEST_F(ArchiveFileTest, ClosingWithOpenStreamsIsFatal) {
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 0x9, 2, Noise(100, 5)));
  ASSERT_TRUE(Write(a, 0x30, 0, Noise(100, 6)));
  Close(a);
  a = Open();
  uint32_t first = 0, second = 0;
  ASSERT_TRUE(ExeArchiveOpenFile(a, 0x9, 2, EXE_STREAM_READ, &first));
  ASSERT_TRUE(ExeArchiveOpenFile(a, 0x30, 0, EXE_STREAM_READ, &second));
  disk.RunAll();
  ExeFileRelease(a);  // the caller's own reference: the streams keep the archive

  // A second release drops what the open streams hold: the assertion, and
  // the crash report written by the real fatal path carries the section.
  // The child runs this test again from its start: it finds the folder by
  // the environment the parent set.
  if (!getenv("XQ_TEST_ARCHIVE_CRASH_DIR")) {
    char pattern[] = "/tmp/xq-archive-crash-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    setenv("XQ_TEST_ARCHIVE_CRASH_DIR", pattern, 1);
  }
  const std::string dir = getenv("XQ_TEST_ARCHIVE_CRASH_DIR");
  EXPECT_EXIT(
      {
        std::u16string wide(dir.begin(), dir.end());
        ExeSetReportDir(wide.c_str());
        EdGatherCrashFacts();
        XQ_REAL_ASSERTS();
        ExeFileRelease(a);
        ExeFileRelease(a);
      },
      ::testing::ExitedWithCode(1), "archive closed with streams open");
  std::ifstream in(dir + "/Quellbrook.log", std::ios::binary);
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  unsetenv("XQ_TEST_ARCHIVE_CRASH_DIR");
  size_t at = report.find("*--> Open files <--*\r\n");
  ASSERT_NE(at, std::string::npos) << report;
  std::string section = report.substr(at, report.find("*--> ", at + 5) - at);
  EXPECT_NE(section.find("File 0x9:0x2\r\n"), std::string::npos) << section;
  EXPECT_NE(section.find("File 0x30:0x0\r\n"), std::string::npos) << section;

  // With the throwing hook the same release asserts; the streams then close cleanly.
  ExeFileRelease(a);
  EXPECT_XQ_ASSERT(ExeFileRelease(a), "archive closed with streams open");
  for (int stream = 0; stream < 2; ++stream) {
    EXPECT_EQ(ExeArchiveOpen(kPath.c_str(), 0, &first, nullptr), a);  // the streams' references back
  }
  first = 1;
  ExeArchiveCloseFile(a, 0x9, 2, &first);
  ExeArchiveCloseFile(a, 0x30, 0, &second);
  EXPECT_FALSE(ExeArchiveIsPathOpen(kPath.c_str()));
}

TEST_F(ArchiveFileTest, TrailerChecks) {
  auto rec = [](uint16_t length, uint16_t type, std::vector<uint8_t> body = {}) {
    std::vector<uint8_t> r{uint8_t(length), uint8_t(length >> 8), uint8_t(type), uint8_t(type >> 8)};
    r.insert(r.end(), body.begin(), body.end());
    return r;
  };
  auto u32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> trailer;
    bool valid;
    uint32_t size;
  } cases[] = {
      {"size record", rec(8, 0x8001, u32(1234)), true, 1234},
      {"low record skipped", cat(rec(6, 0x0007, {1, 2}), rec(8, 0x8001, u32(5))), true, 5},
      {"low record only", rec(4, 0x0001), true, 0},
      {"head past the end", {8, 0}, false, 0},
      {"record past the end", rec(12, 0x0001, {1, 2}), false, 0},
      {"size record of length 7", rec(7, 0x8001, {1, 2, 3}), false, 0},
      {"unknown high type", rec(4, 0x8002), false, 0},
      {"low type of length 2", cat(rec(2, 0x0001), rec(8, 0x8001, u32(5))), false, 0},
  };
  for (const Case& c : cases) {
    uint32_t size = 99;
    EXPECT_EQ(ExeArchiveCheckTrailer(c.trailer.data(), uint32_t(c.trailer.size()), &size), c.valid)
        << c.name;
    if (c.valid) EXPECT_EQ(size, c.size) << c.name;
  }
}

// Stored bytes with a trailer, read through the layer: what the reader gets.
TEST_F(ArchiveFileTest, StoredTrailersAsReadersSeeThem) {
  const std::vector<uint8_t> plain(3000, 'q');
  std::vector<uint8_t> packed(plain.size());
  uint32_t n = 0;
  CmpCompress(packed.data(), &n, plain.data(), uint32_t(plain.size()), nullptr, 0, 0);
  packed.resize(n);
  auto withSize = [&](uint32_t size) {
    std::vector<uint8_t> s = packed;
    uint8_t t[8] = {8, 0, 0x01, 0x80, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    s.insert(s.end(), t, t + 8);
    return s;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> stored;
    uint32_t trailer;
    std::vector<uint8_t> expect;
  } cases[] = {
      {"valid", withSize(3000), 8, plain},
      {"decompressed size 0: stored as is", withSize(0), 8, packed},
      {"size below the stored bytes", withSize(4), 8, {}},
      {"wrong size", withSize(2999), 8, {}},
      {"300 MiB", withSize(300u << 20), 8, {}},
      {"record of length 7", [&] { auto s = withSize(3000); s[s.size() - 8] = 7; return s; }(), 8, {}},
      {"head past the end", [&] { auto s = packed; s.push_back(4); s.push_back(0); return s; }(), 2, {}},
  };
  ExeArchiveFile* a = Open();
  uint32_t id = 0x50;
  for (const Case& c : cases) {
    ASSERT_TRUE(ExeArchiveWriteRaw(a, ++id, 0, c.stored.data(), uint32_t(c.stored.size()), c.trailer));
  }
  Close(a);
  a = Open(EXE_ARCHIVE_READ_ONLY);
  id = 0x50;
  for (const Case& c : cases) EXPECT_EQ(Read(a, ++id), c.expect) << c.name;
  Close(a);
}

TEST_F(ArchiveFileTest, OneObjectPerPathWhateverTheCase) {
  platform.Add(u"/xq/data/MAIN.DAT", &other);  // never opened: the first object serves it
  ExeArchiveFile* a = Open();
  uint32_t error = 1;
  ExeArchiveFile* b = ExeArchiveOpen(u"/xq/data/main.DAT", EXE_ARCHIVE_WRITABLE, &error, nullptr);
  EXPECT_EQ(b, a);
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(ExeArchiveIsPathOpen(u"/XQ/DATA/main.dat"));
  ExeFileRelease(b);
  EXPECT_TRUE(ExeArchiveIsPathOpen(kPath.c_str()));
  Close(a);
  EXPECT_FALSE(ExeArchiveIsPathOpen(kPath.c_str()));
  EXPECT_TRUE(other.ops.empty());
}

TEST_F(ArchiveFileTest, OpenErrors) {
  {  // a fallback to read-only keeps its code for a later writer
    ExeArchiveFile* a = Open();
    Close(a);
    disk.readOnly = true;
    a = Open(0);
    uint32_t error = 0;
    EXPECT_EQ(ExeArchiveOpen(kPath.c_str(), EXE_ARCHIVE_WRITABLE, &error, nullptr), nullptr);
    EXPECT_EQ(error, EXE_ERROR_ACCESS);
    uint32_t opened = 0;
    EXPECT_FALSE(ExeArchiveWriteFile(a, 5, 0, "x", 1, 0, &opened));
    EXPECT_EQ(opened, 0u);
    Close(a);
    disk.readOnly = false;
  }
  {  // a file that holds no archive, opened without the right to make one
    other.file.assign(100, 0x55);
    platform.Add(u"/xq/junk.dat", &other);
    uint32_t error = 0;
    EXPECT_EQ(ExeArchiveOpen(u"/xq/junk.dat", 0, &error, nullptr), nullptr);
    EXPECT_EQ(error, EXE_ERROR_NO_ARCHIVE);
    EXPECT_FALSE(ExeArchiveIsPathOpen(u"/xq/junk.dat"));
  }
  {  // the platform's code
    platform.openFailures = {EXE_ERROR_SHARING};
    uint32_t error = 0;
    EXPECT_EQ(ExeArchiveOpen(u"/xq/other.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr), nullptr);
    EXPECT_EQ(error, EXE_ERROR_SHARING);
  }
}

TEST_F(ArchiveFileTest, ADiskFailureStopsWritesDeletesAndLinks) {
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 1, 0, Noise(100, 1)));
  disk.RunAll();
  disk.fail = [](const FakeDiskOp& op, size_t) { return FakeDiskIsWrite(op) ? EXE_ERROR_BAD_PATH : 0u; };
  Write(a, 2, 0, Noise(100, 2));
  disk.RunAll();
  EXPECT_EQ(ExeArchiveGetError(a), EXE_ERROR_BAD_PATH);
  EXPECT_FALSE(Write(a, 3, 0, Noise(100, 3)));
  EXPECT_EQ(ExeArchiveDeleteFile(a, 1), 0);
  EXPECT_EQ(ExeArchiveLinkFile(a, 4, 1), 0);
  EXPECT_EQ(Read(a, 1), Noise(100, 1));  // reading goes on
  disk.fail = nullptr;
  Close(a);
}

// Whether the failing read is the one from the cache, which then leaves the
// stream to a queued read, or only the queued one.
TEST_F(ArchiveFileTest, AFailedReadGivesSizeZeroWithoutRepair) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    disk.file.clear();
    disk.cached = cached;
    ExeArchiveFile* a = Open();
    ASSERT_TRUE(Write(a, 1, 0, Noise(100, 1)));
    Close(a);
    a = Open();
    disk.fail = [](const FakeDiskOp& op, size_t) {
      bool read = op.kind == FakeDiskOpKind::Read || op.kind == FakeDiskOpKind::ReadNow;
      return read ? EXE_ERROR_BAD_PATH : 0u;
    };
    EXPECT_EQ(Read(a, 1), std::vector<uint8_t>());
    disk.fail = nullptr;
    disk.RunAll();
    EXPECT_EQ(disk.file[28] & ARCHIVE_FLAG_REPAIR, 0);
    EXPECT_EQ(Read(a, 1), Noise(100, 1));  // the next open reads again
    Close(a);
  }
}

TEST_F(ArchiveFileTest, OpenReaderSeesRewriteAndRetiredIdKeepsStreamOpen) {
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 1, 0, Noise(100, 1)));
  ASSERT_EQ(ExeArchiveLinkFile(a, 2, 1), 1);
  uint32_t opened = 0;
  ASSERT_TRUE(ExeArchiveOpenFile(a, 2, 0, EXE_STREAM_READ, &opened));
  ASSERT_TRUE(Write(a, 1, 0, Noise(200, 4)));  // the linked id shares the stream object
  uint32_t n = 0;
  const void* p = ExeArchiveReadFile(a, 2, 0, &n);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n),
            Noise(200, 4));
  ExeFileFreeData(p);
  EXPECT_EQ(ExeArchiveDeleteFile(a, 2), 1);  // id 1 keeps the file
  p = ExeArchiveReadFile(a, 2, 0, &n);
  EXPECT_EQ(n, 200u);
  ExeFileFreeData(p);
  ExeArchiveCloseFile(a, 2, 0, &opened);
  Close(a);
}

// Removing the last id of a file that a stream holds open (as a new
// dependency table may): the id goes at once; the data stays for the open
// stream, even when the id is written anew, and goes when it closes.
TEST_F(ArchiveFileTest, RemovingAnOpenFileWaitsForItsLastStream) {
  ExeArchiveFile* a = Open();
  ASSERT_TRUE(Write(a, 7, 0, Noise(3000, 1), EXE_STREAM_PLAIN));
  ASSERT_TRUE(Write(a, 7, 1, Noise(50, 2), EXE_STREAM_PLAIN));
  Close(a);
  a = Open();
  ArchiveCore* core = ExeArchiveGetCore(a);
  const uint32_t entry = ArchiveLookupStream(core, 7, 0);
  uint32_t opened = 0;
  ASSERT_TRUE(ExeArchiveOpenFile(a, 7, 0, EXE_STREAM_READ, &opened));
  ASSERT_GT(disk.Pending(), 0u) << "the read is still to come";

  EXPECT_EQ(ExeArchiveDeleteFile(a, 7), 1);
  EXPECT_FALSE(ExeArchiveHasStream(a, 7, 0));
  EXPECT_INVARIANTS(core);
  disk.RunAll();  // the deleting commit completes: space it freed may be reused
  ASSERT_TRUE(Write(a, 8, 0, Noise(3000, 3), EXE_STREAM_PLAIN));
  ASSERT_TRUE(Write(a, 7, 0, Noise(900, 4), EXE_STREAM_PLAIN));  // a new file under the id
  disk.RunAll();
  uint32_t size = 0;
  const void* p = ExeArchiveReadFile(a, 7, 0, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size),
            Noise(3000, 1));
  ExeFileFreeData(p);
  EXPECT_EQ(Read(a, 7), Noise(900, 4));
  EXPECT_EQ(core->mft[entry].flags & MFT_FLAG_USED, MFT_FLAG_USED) << "held while open";

  ExeArchiveCloseFile(a, 7, 0, &opened);
  disk.RunAll();
  EXPECT_INVARIANTS(core);
  const uint32_t now = ArchiveLookupStream(core, 7, 0);
  EXPECT_TRUE(entry != now && (entry >= core->mft.Count() || core->mft[entry].flags == 0))
      << "the old file's entries are free";
  Close(a);
  a = Open();
  EXPECT_EQ(Read(a, 7), Noise(900, 4));
  EXPECT_EQ(Read(a, 8), Noise(3000, 3));
  EXPECT_FALSE(ExeArchiveHasStream(a, 7, 1));
  EXPECT_INVARIANTS(ExeArchiveGetCore(a));
  Close(a);
}

// An id deleted and written anew while one reader holds the old file's stream
// and another the new one's: each close releases its own opener's stream,
// whichever closes first, and the other reader still reads what it opened.
TEST_F(ArchiveFileTest, ACloseReleasesTheStreamItsOpenerHolds) {
  for (bool oldClosesFirst : {true, false}) {
    SCOPED_TRACE(oldClosesFirst ? "old reader closes first" : "new reader closes first");
    disk.file.clear();
    ExeArchiveFile* a = Open();
    ArchiveCore* core = ExeArchiveGetCore(a);
    ASSERT_TRUE(Write(a, 7, 0, Noise(300, 1), EXE_STREAM_PLAIN));
    const uint32_t oldEntry = ArchiveLookupStream(core, 7, 0);
    uint32_t oldOpen = 0, newOpen = 0;
    ASSERT_TRUE(ExeArchiveOpenFile(a, 7, 0, EXE_STREAM_READ, &oldOpen));
    ASSERT_EQ(ExeArchiveDeleteFile(a, 7), 1);
    ASSERT_TRUE(Write(a, 7, 0, Noise(400, 2), EXE_STREAM_PLAIN));
    const uint32_t newEntry = ArchiveLookupStream(core, 7, 0);
    ASSERT_NE(newEntry, oldEntry);
    ASSERT_TRUE(ExeArchiveOpenFile(a, 7, 0, EXE_STREAM_READ, &newOpen));
    disk.RunAll();

    ExeArchiveCloseFile(a, 7, 0, oldClosesFirst ? &oldOpen : &newOpen);
    disk.RunAll();
    auto freed = [core](uint32_t entry) {
      return entry >= core->mft.Count() || core->mft[entry].flags == 0;
    };
    EXPECT_EQ(freed(oldEntry), oldClosesFirst) << "the deleted file's entry goes with its stream";
    EXPECT_FALSE(freed(newEntry));
    uint32_t size = 0;
    const void* p = ExeArchiveReadFile(a, 7, 0, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size),
              oldClosesFirst ? Noise(400, 2) : Noise(300, 1));
    ExeFileFreeData(p);

    ExeArchiveCloseFile(a, 7, 0, oldClosesFirst ? &newOpen : &oldOpen);
    disk.RunAll();
    EXPECT_INVARIANTS(core);
    EXPECT_TRUE(freed(oldEntry));
    Close(a);
  }
}

// ---- The file interface over this layer --------------------------------------------

TEST_F(ArchiveFileTest, FileInterfaceReachesTheLayer) {
  wchar full[OS_MAX_PATH];
  ASSERT_TRUE(BaseOs().getFullPath(full, kPath.c_str(), OS_MAX_PATH));
  platform.Add(full, &disk);  // as the file interface names it
  uint32_t error = 0;
  HArchive archive = FileOpenArchive(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_NE(archive, nullptr) << error;
  disk.RunAll();
  FileSetDefaultArchive(archive);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(0x1234, name);
  std::string text = "plain text here, plain text here, plain text here";
  {
    HFile f = FileOpen(name, FILE_OPEN_WRITE, &error);
    ASSERT_NE(f, nullptr) << error;
    EXPECT_TRUE(FileWrite(f, text.data(), uint32_t(text.size())));
    HandleClose(f);
  }
  disk.RunAll();
  {
    HFile f = FileOpen(name, FILE_OPEN_READ, &error);
    ASSERT_NE(f, nullptr) << error;
    disk.RunAll();
    uint32_t size = 0;
    const void* p = FileLockData(f, &size);
    EXPECT_EQ(std::string(static_cast<const char*>(p), size), text);
    FileUnlockData(f, p);
    uint32_t units = 0;
    const wchar* w = FileLockTextW(f, &units);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(units, text.size() + 1);
    EXPECT_EQ(w[0], 0xFEFF);
    EXPECT_EQ(w[1], u'p');
    FileUnlockData(f, w);
    EXPECT_EQ(FileGetSize(f), text.size());
    HandleClose(f);
  }
  // The path is an archive now: not a disk file, and not deletable as one.
  EXPECT_EQ(FileOpen(full, FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, uint32_t(FILE_ERROR_SHARING));
  EXPECT_EQ(FileDelete(full, &error), 0);
  EXPECT_EQ(error, uint32_t(FILE_ERROR_SHARING));
  ASSERT_EQ(ExeArchiveLinkFile(static_cast<ExeArchiveFile*>(FileGetObject(archive)), 0x2000, 0x1234), 1);
  uint32_t first = 0, last = 0;
  FileArchiveGetIdRange(archive, 0x1234, &first, &last);
  EXPECT_EQ(first, 0x1234u);
  EXPECT_EQ(last, 0x2000u);
  EXPECT_EQ(FileDeleteId(archive, 0x2000), 1);
  EXPECT_EQ(FileDeleteId(archive, 0x2000), 0);
  EXPECT_TRUE(FileArchiveHasStream(archive, 0x1234, 0));
  disk.RunAll();
  HandleClose(archive);
  disk.RunAll();
  EXPECT_FALSE(ExeArchiveIsPathOpen(full));
}

}  // namespace
