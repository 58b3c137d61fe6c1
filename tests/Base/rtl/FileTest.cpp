// File access: the encoding of archive file ids as names, disk files by path
// with their error codes, contents and text, and the routing of ids to the
// archive layer (here a small in-memory stand-in).
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"

#include "FileDiskTestSupport.h"
#include "FileSizeLimit.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/TestAssert.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- Names ---------------------------------------------------------------------------

TEST(FileName, EncodesIdsAndStreams) {
  struct Case {
    uint32_t id;
    uint32_t stream;
    WString name;
  } cases[] = {
      {1, 0, {0x100, 0x100}},
      {0xFF00, 0, {0xFFFF, 0x100}},
      {65281, 0, {0x100, 0x101}},
      {1, 3, {0x100, 0x100, 0x103}},
      {376457, 255, {0x100 + (376456 % 0xFF00), 0x100 + 376456 / 0xFF00, 0x1FF}},
      {FILE_ID_MAX, 1, {0xFFFF, 0xFFFF, 0x101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    wchar name[FILE_NAME_CHARS] = {0x7777, 0x7777, 0x7777, 0x7777};
    FileIdStreamToName(c.id, c.stream, name);
    EXPECT_EQ(WString(name), c.name);
    uint32_t stream = 99;
    EXPECT_EQ(FileNameToId(name, &stream), c.id);
    EXPECT_EQ(stream, c.stream);
    if (!c.stream) {
      wchar plain[FILE_NAME_CHARS];
      FileIdToName(c.id, plain);
      EXPECT_EQ(WString(plain), c.name);
    }
  }
}

TEST(FileName, OtherTextIsNoName) {
  const WString cases[] = {
      u"C:\\a",
      u"",
      u"\u0100",
      {0x100, 0x100, 0x41},          // third character below 0x100
      {0x100, 0x0FF},                // second character below 0x100
      {0x41, 0x100},
      {0x100, 0x100, 0x101, 0x101},  // four characters
      u"\u0100\u0100\\x",
  };
  for (const WString& text : cases) {
    uint32_t stream = 99;
    EXPECT_EQ(FileNameToId(text.c_str(), &stream), 0u);
    EXPECT_EQ(stream, 0u);
    EXPECT_EQ(FileNameGetId(text.c_str()), 0u);
  }
  EXPECT_XQ_ASSERT(FileNameToId(nullptr), "null file name");
  wchar name[FILE_NAME_CHARS];
  EXPECT_XQ_ASSERT(FileIdToName(0, name), "file id");
  EXPECT_XQ_ASSERT(FileIdToName(FILE_ID_MAX + 1, name), "file id");
  EXPECT_XQ_ASSERT(FileIdStreamToName(1, 256, name), "stream");
}

TEST(FileName, RoundTripUpToTheLastId) {
  // Every id of the first three rows of 0xFF00 ids, the ids around every
  // seventh row boundary, and the last row up to FILE_ID_MAX: names increase
  // with the id (second character, then first) and decode back.
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 3 * 0xFF00; ++id) ids.push_back(id);
  for (uint64_t row = 3; row * 0xFF00 < FILE_ID_MAX; row += 7) {
    for (uint32_t d : {0u, 1u, 2u}) ids.push_back(uint32_t(row * 0xFF00 - 1 + d));
  }
  for (uint32_t id = FILE_ID_MAX - 0xFF00; id <= FILE_ID_MAX; ++id) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  uint32_t previous = 0;
  for (uint32_t id : ids) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    ASSERT_GE(name[0], 0x100) << id;
    ASSERT_GE(name[1], 0x100) << id;
    ASSERT_EQ(name[2], 0) << id;
    ASSERT_EQ(FileNameToId(name), id);
    uint32_t key = uint32_t(name[1]) << 16 | name[0];
    ASSERT_GT(key, previous) << id;
    previous = key;
  }
}

// ---- Disk files --------------------------------------------------------------------------

TEST_F(FileDisk, OpenErrorCodes) {
  Put("here", {1});
  std::filesystem::create_directory(Posix("folder"));
  wchar encoded[FILE_NAME_CHARS];
  FileIdStreamToName(42, 1, encoded);
  WString tooLong = m_dir + u"\\" + WString(300, u'a');
  struct Case {
    const char* name;
    WString path;
    uint32_t flags;
    uint32_t error;
  } cases[] = {
      {"missing for reading", Path("missing"), FILE_OPEN_READ, FILE_ERROR_NOT_FOUND},
      {"missing, shared reading", Path("missing"), FILE_OPEN_READ | FILE_OPEN_SHARED_READ,
       FILE_ERROR_NOT_FOUND},
      {"missing folder", Path("nofolder\\x"), FILE_OPEN_READ | FILE_OPEN_WRITE,
       FILE_ERROR_NOT_FOUND},
      {"folder", Path("folder"), FILE_OPEN_READ, FILE_ERROR_NOT_FOUND},
      {"over 260 characters", tooLong, FILE_OPEN_READ, FILE_ERROR_BAD_PATH},
      {"server share", u"\\\\srv\\share\\x", FILE_OPEN_READ, FILE_ERROR_BAD_PATH},
      {"ends in a separator", m_dir + u"\\", FILE_OPEN_READ, FILE_ERROR_NOT_FOUND},
      {"archive id, no default archive", encoded, FILE_OPEN_READ, FILE_ERROR_ARGUMENT},
  };
  ASSERT_FALSE(FileHasDefaultArchive());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t error = 77;
    EXPECT_EQ(FileOpen(c.path.c_str(), c.flags, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  uint32_t error = 77;
  EXPECT_EQ(FileOpenId(42, FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_ARGUMENT);
  // Deleting and asking find nothing either, as opening does.
  EXPECT_EQ(FileDeleteId(nullptr, 42), 0);
  EXPECT_FALSE(FileArchiveHasStream(nullptr, 42, 0));

  // Success leaves the error untouched.
  error = 77;
  HFile file = FileOpen(Path("here").c_str(), FILE_OPEN_READ, &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(error, 77u);
  HandleClose(file);
}

TEST_F(FileDisk, DeleteErrorCodes) {
  Put("open", {1});
  Put("closed", {2});
  HFile file = FileOpen(Path("open").c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(file);
  uint32_t error = 77;
  // Open through another handle, by another spelling of the same path.
  EXPECT_EQ(FileDelete((m_dir + u"\\.\\OPEN").c_str(), &error), 0);
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  EXPECT_EQ(Get("open"), Bytes({1}));
  HandleClose(file);
  EXPECT_EQ(FileDelete(Path("open").c_str(), &error), 1);
  EXPECT_FALSE(std::filesystem::exists(Posix("open")));

  error = 77;
  EXPECT_EQ(FileDelete(Path("open").c_str(), &error), 0);
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
  EXPECT_EQ(FileDelete((m_dir + u"\\" + WString(300, u'b')).c_str(), &error), 0);
  EXPECT_EQ(error, FILE_ERROR_BAD_PATH);
  wchar encoded[FILE_NAME_CHARS];
  FileIdToName(9, encoded);
  EXPECT_EQ(FileDelete(encoded, &error), 0);
  EXPECT_EQ(error, FILE_ERROR_ARGUMENT);
  EXPECT_EQ(FileDelete(Path("closed").c_str(), &error), 1);

  // A folder is refused, whatever an earlier failed call left in errno; a
  // missing folder on the way is a missing file.
  std::filesystem::create_directory(Posix("folder"));
  error = 77;
  errno = ENOENT;
  EXPECT_EQ(FileDelete(Path("folder").c_str(), &error), 0);
  EXPECT_EQ(error, FILE_ERROR_ACCESS);
  EXPECT_TRUE(std::filesystem::exists(Posix("folder")));
  error = 77;
  EXPECT_EQ(FileDelete(Path("nofolder\\x").c_str(), &error), 0);
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
}

TEST_F(FileDisk, WriteReadAndShareOnePath) {
  HFile writer = FileOpen(Path("data").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(writer);
  EXPECT_TRUE(std::filesystem::exists(Posix("data")));  // created when missing
  EXPECT_EQ(Contents(writer), Bytes{});
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(FileWrite(writer, bytes, 5));
  EXPECT_EQ(Get("data"), Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(FileGetSize(writer), 5u);

  // A second handle on the path shares the file: no sharing refusal, same contents.
  HFile reader = FileOpen(Path("DATA").c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(reader);
  EXPECT_EQ(FileGetObject(reader), FileGetObject(writer));
  EXPECT_TRUE(FileIsReady(reader));
  EXPECT_EQ(Contents(reader), Bytes({1, 2, 3, 4, 5}));

  // A locked block outlives a rewrite; the next lock sees the new contents.
  uint32_t size;
  const void* old = FileLockData(reader, &size);
  const uint8_t more[] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(FileWrite(writer, more, 7));
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(old), static_cast<const uint8_t*>(old) + size),
            Bytes({1, 2, 3, 4, 5}));
  FileUnlockData(reader, old);
  EXPECT_EQ(Contents(reader), Bytes({9, 9, 9, 9, 9, 9, 9}));
  HandleClose(writer);
  HandleClose(reader);

  // Reopened from disk.
  HFile again = FileOpen(Path("data").c_str(), FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
  EXPECT_EQ(Contents(again), Bytes({9, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(FileGetSize(again), 7u);
  // Opened for reading only, the path cannot be written through another handle.
  uint32_t error = 77;
  EXPECT_EQ(FileOpen(Path("data").c_str(), FILE_OPEN_WRITE, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  HandleClose(again);
}

// Paths that differ only in case name one file, beyond ASCII too: the second
// opener shares the first one's object instead of being refused.
TEST_F(FileDisk, NamesDifferingInCaseShareOneFile) {
  const struct {
    const char16_t* first;
    const char16_t* second;
  } pairs[] = {
      {u"\u00C9t\u00E9.ini", u"\u00E9t\u00E9.ini"},
      {u"\u00D8l.dat", u"\u00F8L.DAT"},
      {u"\u0386\u039B\u03A6\u0391", u"\u03AC\u03BB\u03C6\u03B1"},
      {u"\u041C\u0438\u0440.txt", u"\u043C\u0418\u0420.TXT"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << "pair " << (&pair - pairs));
    HFile writer = FileOpen((m_dir + u"\\" + pair.first).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(writer);
    const uint8_t bytes[] = {7, 8};
    EXPECT_TRUE(FileWrite(writer, bytes, 2));
    uint32_t error = 77;
    HFile other = FileOpen((m_dir + u"\\" + pair.second).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    EXPECT_TRUE(other) << "error " << error;
    if (other) {
      EXPECT_EQ(FileGetObject(other), FileGetObject(writer));
      EXPECT_EQ(Contents(other), Bytes({7, 8}));
      HandleClose(other);
    }
    HandleClose(writer);
  }
  EXPECT_EQ(Names().size(), CountOf(pairs));
}

TEST_F(FileDisk, ShorterWriteCutsOnlyWithReplace) {
  struct Case {
    uint32_t flags;
    Bytes onDisk;
    uint64_t size;
  } cases[] = {
      {FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE, {7, 8}, 2},
      {FILE_OPEN_READ | FILE_OPEN_WRITE, {7, 8, 3, 4, 5}, 5},
  };
  for (const Case& c : cases) {
    Put("cut", {1, 2, 3, 4, 5});
    HFile file = FileOpen(Path("cut").c_str(), c.flags, nullptr);
    ASSERT_TRUE(file);
    const uint8_t bytes[] = {7, 8};
    EXPECT_TRUE(FileWrite(file, bytes, 2));
    EXPECT_EQ(Get("cut"), c.onDisk);
    EXPECT_EQ(FileGetSize(file), c.size);
    EXPECT_EQ(Contents(file), c.onDisk);
    HandleClose(file);
  }
}

// A replacing write, shorter or longer than the file, reads back through the
// writer, through an opener from before and one from after; the file keeps
// its permissions and nothing is left beside it. A plain write through
// another opener then lands in the file now on disk, at its start.
TEST_F(FileDisk, ReplaceReadsBackThroughEveryOpener) {
  struct Case {
    const char* name;
    size_t size;
  } cases[] = {{"shorter", 3}, {"longer", 9000}, {"empty", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("r", Bytes(100, 1));
    ASSERT_EQ(chmod(Posix("r").c_str(), 0640), 0);
    const uint32_t rw = FILE_OPEN_READ | FILE_OPEN_WRITE;
    HFile writer = FileOpen(Path("r").c_str(), rw | FILE_OPEN_REPLACE, nullptr);
    HFile before = FileOpen(Path("r").c_str(), rw, nullptr);
    ASSERT_TRUE(writer && before);
    EXPECT_EQ(Contents(before), Bytes(100, 1));
    Bytes bytes(c.size);
    for (size_t i = 0; i < c.size; ++i) bytes[i] = uint8_t(i * 7 + 3);
    const uint8_t none = 0;  // data is never null, even for no bytes
    ASSERT_TRUE(FileWrite(writer, c.size ? bytes.data() : &none, uint32_t(c.size)));
    HFile after = FileOpen(Path("r").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(after);
    for (HFile file : {writer, before, after}) {
      EXPECT_EQ(Contents(file), bytes);
      EXPECT_EQ(FileGetSize(file), c.size);
    }
    EXPECT_EQ(Get("r"), bytes);
    struct stat st;
    ASSERT_EQ(stat(Posix("r").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"r"});

    const uint8_t two[] = {0xAA, 0xBB};
    ASSERT_TRUE(FileWrite(before, two, 2));
    Bytes expected = bytes;
    expected.resize(std::max<size_t>(c.size, 2));
    expected[0] = 0xAA;
    expected[1] = 0xBB;
    EXPECT_EQ(Get("r"), expected);
    HandleClose(writer);
    HandleClose(before);
    HandleClose(after);
  }
}

// A replacing write that fails part-way (here at the process's file-size
// limit, as on a full disk) leaves the old file whole, on disk and to every
// opener, and no temporary beside it; the file is still writable after.
TEST_F(FileDisk, FailedReplaceKeepsTheOldFile) {
  const Bytes old(1000, 0x11);
  Put("keep", old);
  HFile writer =
      FileOpen(Path("keep").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE, nullptr);
  HFile reader = FileOpen(Path("keep").c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(writer && reader);
  const Bytes longer(10000, 0x22);
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Set());
    EXPECT_FALSE(FileWrite(writer, longer.data(), uint32_t(longer.size())));
  }
  EXPECT_EQ(Get("keep"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"keep"});
  EXPECT_EQ(Contents(reader), old);
  EXPECT_EQ(FileGetSize(reader), old.size());

  const Bytes fits(50, 0x33);
  EXPECT_TRUE(FileWrite(writer, fits.data(), uint32_t(fits.size())));
  EXPECT_EQ(Get("keep"), fits);
  EXPECT_EQ(Contents(reader), fits);
  HandleClose(writer);
  HandleClose(reader);
}

// A file reached through a symbolic link is written in place: moving a new
// file there would put it in place of the link.
TEST_F(FileDisk, ReplaceThroughALinkKeepsTheLink) {
  Put("real", Bytes(10, 1));
  std::filesystem::create_symlink("real", Posix("link"));
  HFile file =
      FileOpen(Path("link").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE, nullptr);
  ASSERT_TRUE(file);
  const uint8_t bytes[] = {5, 6};
  EXPECT_TRUE(FileWrite(file, bytes, 2));
  EXPECT_TRUE(std::filesystem::is_symlink(Posix("link")));
  EXPECT_EQ(Get("real"), Bytes({5, 6}));
  EXPECT_EQ(Contents(file), Bytes({5, 6}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"link", "real"}));
  HandleClose(file);
}

// A file with a second name is written in place: both names keep one contents.
TEST_F(FileDisk, ReplaceOfAHardLinkedFileKeepsBothNames) {
  Put("first", Bytes(10, 1));
  std::filesystem::create_hard_link(Posix("first"), Posix("second"));
  HFile file =
      FileOpen(Path("first").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE, nullptr);
  ASSERT_TRUE(file);
  const uint8_t bytes[] = {7, 8};
  EXPECT_TRUE(FileWrite(file, bytes, 2));
  EXPECT_EQ(Get("first"), Bytes({7, 8}));
  EXPECT_EQ(Get("second"), Bytes({7, 8}));
  EXPECT_EQ(Contents(file), Bytes({7, 8}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second"}));
  HandleClose(file);
}

// Flushes that reach the platform while it lives, passed on to the real one.
std::atomic<int> g_flushes{0};
decltype(ExeIoProcs::fileFlush) g_realFlush;
class FlushCounter {
 public:
  FlushCounter() {
    g_flushes = 0;
    g_realFlush = ExeIoGetProcs()->fileFlush;
    ExeIoGetProcs()->fileFlush = [](HExeFile file, uint32_t notify, uint64_t end, void* data) {
      ++g_flushes;
      return g_realFlush(file, notify, end, data);
    };
  }
  ~FlushCounter() { ExeIoGetProcs()->fileFlush = g_realFlush; }
};

// A write in place reaches the disk before it reports success, whether it
// cuts the file, keeps its size or makes it longer.
TEST_F(FileDisk, WriteInPlaceIsFlushed) {
  const struct {
    const char* name;
    uint32_t flags;  // besides read and write
    bool throughLink;
    uint32_t size;
  } cases[] = {
      {"head of the file", 0, false, 4},
      {"longer than the file", 0, false, 40},
      {"replace through a link, same size", FILE_OPEN_REPLACE, true, 10},
      {"replace through a link, longer", FILE_OPEN_REPLACE, true, 30},
      {"replace through a link, shorter", FILE_OPEN_REPLACE, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_posix);
    std::filesystem::create_directories(m_posix);
    Put("real", Bytes(10, 1));
    if (c.throughLink) std::filesystem::create_symlink("real", Posix("link"));
    HFile file = FileOpen(Path(c.throughLink ? "link" : "real").c_str(),
                          FILE_OPEN_READ | FILE_OPEN_WRITE | c.flags, nullptr);
    ASSERT_TRUE(file);
    const Bytes bytes(c.size, 7);
    {
      FlushCounter counter;
      EXPECT_TRUE(FileWrite(file, bytes.data(), c.size));
      EXPECT_GE(g_flushes.load(), 1);
    }
    Bytes expected = bytes;
    if (!(c.flags & FILE_OPEN_REPLACE) && expected.size() < 10) expected.resize(10, 1);
    EXPECT_EQ(Get("real"), expected);
    HandleClose(file);
  }
}

TEST_F(FileDisk, TimeChangesAfterRewriteAndReopen) {
  Put("timed", {1});
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Posix("timed").c_str(), times, 0), 0);
  HFile file = FileOpen(Path("timed").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
  uint64_t before = FileGetTime(file);
  // 100 ns units since 1601.
  EXPECT_EQ(before, (1000000000ull + 11644473600ull) * 10000000ull);
  const uint8_t bytes[] = {2};
  EXPECT_TRUE(FileWrite(file, bytes, 1));
  EXPECT_EQ(FileGetTime(file), before);  // recorded at open
  HandleClose(file);
  file = FileOpen(Path("timed").c_str(), FILE_OPEN_READ, nullptr);
  EXPECT_GT(FileGetTime(file), before);
  HandleClose(file);
}

TEST_F(FileDisk, TextIsDecodedByItsMark) {
  struct Case {
    const char* name;
    Bytes bytes;
    WString text;
  } cases[] = {
      {"little-endian with mark", {0xFF, 0xFE, 'h', 0, 'i', 0}, u"\uFEFFhi"},
      {"big-endian with mark", {0xFE, 0xFF, 0, 'h', 0x20, 0xAC}, u"\uFEFFh\u20AC"},
      {"ANSI, 3 bytes", {'a', 0xE9, 'z'}, u"\uFEFFa\u00E9z"},
      {"ANSI, empty", {}, u"\uFEFF"},
      {"one byte of a mark", {0xFF}, u"\uFEFF\u00FF"},
      {"odd size with mark", {0xFF, 0xFE, 'h', 0, 'i'}, u"\uFEFFh"},
  };
  ASSERT_EQ(OsGetAnsiCodePage(), OS_CP_DEFAULT_ANSI);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("text", c.bytes);
    HFile file = FileOpen(Path("text").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    uint32_t length = 99;
    const wchar* text = FileLockTextW(file, &length);
    ASSERT_TRUE(text);
    EXPECT_EQ(WString(text, length), c.text);
    EXPECT_EQ(text[length], 0);
    FileUnlockData(file, text);
    HandleClose(file);

    // The decoder alone: only marked little-endian text is handed back as it is.
    Bytes locked = c.bytes;
    locked.insert(locked.end(), {0, 0});
    uint32_t units = 99;
    bool made = true;
    const wchar* decoded = ExeFileDecodeText(locked.data(), uint32_t(c.bytes.size()), &units, &made);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(WString(decoded, units), c.text);
    EXPECT_EQ(decoded[units], 0);
    EXPECT_EQ(made, static_cast<const void*>(decoded) != locked.data());
    if (made) ExeFileFreeText(decoded);
  }
}

TEST_F(FileDisk, MisuseIsFatal) {
  Put("x", {1});
  HFile writeOnly = FileOpen(Path("x").c_str(), FILE_OPEN_WRITE, nullptr);
  uint32_t size;
  EXPECT_XQ_ASSERT(FileLockData(writeOnly, &size), "not opened for reading");
  EXPECT_XQ_ASSERT(FileIsReady(writeOnly), "not opened for reading");
  EXPECT_XQ_ASSERT(FileWrite(writeOnly, nullptr, 0), "null data");
  HandleClose(writeOnly);
  HFile readOnly = FileOpen(Path("x").c_str(), FILE_OPEN_READ, nullptr);
  EXPECT_XQ_ASSERT(FileWrite(readOnly, "a", 1), "not opened for writing");
  EXPECT_XQ_ASSERT(FileLockData(readOnly, nullptr), "null size");
  HandleClose(readOnly);
  EXPECT_XQ_ASSERT(FileOpen(nullptr, FILE_OPEN_READ, nullptr), "null path");
  EXPECT_XQ_ASSERT(FileArchiveSetAutoCommit(nullptr, true), "no default archive");
}

TEST_F(FileDisk, ClosingWithLockedContentsIsFatal) {
  Put("x", {1});
  WString path = Path("x");
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
        uint32_t size;
        FileLockData(file, &size);
        HandleClose(file);
      },
      "locked");
}

// ---- Routing to the archive layer ------------------------------------------------------

class FileArchive : public ::testing::Test {
 protected:
  HArchive OpenDefault(uint32_t flags) {
    uint32_t error = 77;
    HArchive archive = FileOpenArchive(u"Xq.dat", flags, &error, nullptr);
    EXPECT_TRUE(archive);
    EXPECT_EQ(error, 77u);
    FileSetDefaultArchive(archive);
    return archive;
  }

  MemArchive m_fake;
};

TEST_F(FileArchive, NamesRouteToTheDefaultArchive) {
  m_fake.Add(65281, 0, {1, 2});
  m_fake.Add(65281, 3, {3, 3, 3});
  m_fake.SetTime(1234);
  HArchive archive = OpenDefault(FILE_OPEN_READ | FILE_OPEN_WRITE);
  wchar name[FILE_NAME_CHARS];
  FileIdStreamToName(65281, 3, name);
  HFile file = FileOpen(name, FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(file);
  EXPECT_EQ(m_fake.OpenFiles(), 1);
  uint32_t size;
  const void* data = FileLockData(file, &size);
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
            Bytes({3, 3, 3}));
  FileUnlockData(file, data);
  // Text made from archive contents is ours to free, not the layer's.
  const wchar* text = FileLockTextW(file, nullptr);
  EXPECT_EQ(m_fake.LockedData(), 0);
  FileUnlockData(file, text);
  EXPECT_EQ(FileGetSize(file), 3u);
  EXPECT_EQ(FileGetTime(file), 1234u);
  EXPECT_EQ(FileGetSize(archive), 5u);  // the archive's bytes
  HandleClose(file);
  EXPECT_EQ(m_fake.OpenFiles(), 0);

  HFile plain = FileOpenId(65281, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
  const uint8_t bytes[] = {5};
  EXPECT_TRUE(FileWrite(plain, bytes, 1));
  EXPECT_EQ(m_fake.Get(65281, 0), Bytes({5}));
  HandleClose(plain);

  uint32_t error = 77;
  FileIdToName(7, name);
  EXPECT_EQ(FileOpen(name, FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);

  FileIdStreamToName(65281, 3, name);
  EXPECT_TRUE(FileArchiveHasName(nullptr, name));
  EXPECT_TRUE(FileArchiveHasStream(archive, 65281, 0));
  EXPECT_FALSE(FileArchiveHasStream(nullptr, 65281, 1));
  uint32_t first = 9, last = 9;
  FileArchiveGetIdRange(nullptr, 65281, &first, &last);
  EXPECT_EQ(first, 65281u);
  EXPECT_EQ(last, 65281u);
  FileArchiveGetIdRange(nullptr, 40, &first, &last);  // no such file
  EXPECT_EQ(first + last, 0u);
  FileArchiveSetWriteThrough(nullptr, false);
  EXPECT_FALSE(m_fake.AutoCommit());

  EXPECT_EQ(FileDelete(name, &error), 1);
  EXPECT_FALSE(FileArchiveHasStream(nullptr, 65281, 3));
  error = 77;
  EXPECT_EQ(FileDelete(name, &error), 0);
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
  m_fake.Add(8, 0, {1});
  EXPECT_EQ(FileArchiveDeleteId(nullptr, 8), 1);
  EXPECT_EQ(FileDeleteId(archive, 8), 0);

  // The default goes with the archive's last handle.
  HandleClose(archive);
  EXPECT_TRUE(m_fake.Released());
  EXPECT_FALSE(FileHasDefaultArchive());
  EXPECT_EQ(FileOpen(name, FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_ARGUMENT);
}

// A path is open as one kind only, whichever kind came first and however
// its letters are cased.
TEST_F(FileArchive, PathOpenAsOneKindOnly) {
  HArchive archive = OpenDefault(FILE_OPEN_READ | FILE_OPEN_WRITE);
  uint32_t error = 77;
  EXPECT_EQ(FileOpen(u"XQ.DAT", FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  error = 77;
  EXPECT_EQ(FileDelete(u"xq.dat", &error), 0);
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  HandleClose(archive);

  std::string name = std::filesystem::temp_directory_path().string() + "/FileTestKinds" +
                     std::to_string(getpid()) + ".bin";
  std::ofstream(name).put('x');
  WString path = Wide(name);
  HFile disk = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(disk);
  error = 77;
  WString upper = Wide(name.substr(0, name.size() - 4) + ".BIN");
  EXPECT_EQ(FileOpenArchive(upper.c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  HandleClose(disk);
  EXPECT_EQ(FileDelete(path.c_str(), nullptr), 1);
}

TEST_F(FileArchive, AccessBeyondTheArchiveIsFatal) {
  m_fake.Add(1, 0, {1});
  HArchive archive = OpenDefault(FILE_OPEN_READ);
  EXPECT_XQ_ASSERT(FileOpenId(1, FILE_OPEN_WRITE, nullptr), "not opened with");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(1, name);
  EXPECT_XQ_ASSERT(FileOpenArchive(name, FILE_OPEN_READ, nullptr, nullptr), "archive path");
  EXPECT_XQ_ASSERT(FileOpenInArchive(archive, 0, 0, FILE_OPEN_READ, nullptr), "file id 0");
  uint32_t size;
  EXPECT_XQ_ASSERT(FileLockData(archive, &size), "an archive has no contents");
  HandleClose(archive);
}

TEST(FileArchiveLayer, NoLayerRefusesArchives) {
  uint32_t error = 77;
  EXPECT_EQ(FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, &error, nullptr), nullptr);
  EXPECT_EQ(error, FILE_ERROR_ARGUMENT);
  error = 77;
  EXPECT_EQ(FileOpenArchive(nullptr, FILE_OPEN_READ, &error, nullptr), nullptr);
  EXPECT_EQ(error, FILE_ERROR_ARGUMENT);
}

}  // namespace
