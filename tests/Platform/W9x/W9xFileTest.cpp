// Platform files: the open flags and sharing, reads and writes at once and
// queued, flush, markers, close, and failures reported as codes.
#include "Platform/Exe/ExeIoApi.h"

#include "Platform/Os/OsErrorApi.h"
#include "Platform/W9x/W9xInternal.h"
#include "W9xFileTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---- Opening ---------------------------------------------------------------------

enum FileSetup { kMissing, kMissingFolder, kExists, kHeldByWriter, kHeldByReader, kDirectory, kUnderAFile, kLockedElsewhere, kLink };

// Each row gets its own starting state, is opened with the row's flags, and is judged by the error
// code or, when the open succeeds, by whether a write goes through. The holder and the lock of a
// row stay in force until its end, since releasing them earlier would remove the conflict the row
// is about.
TEST_F(W9xFileTest, OpenFlagTable) {
  struct Case {
    const char* what;
    FileSetup setup;
    uint32_t flags;
    uint32_t error;  // 0: the open succeeds
    bool writable;
  };
  // With no flags the open tries for a writable handle and settles for a read-only one, so the
  // same flags give writable true on a free file and false on one a reader holds. EXE_FILE_WRITE
  // has no such fallback: beside a reader it gives the sharing code. Two readers may share a file,
  // while a writer shuts out readers too.
  const Case cases[] = {
      {"missing, reading wanted", kMissing, 0, EXE_ERROR_NOT_FOUND, false},
      {"missing, write creates", kMissing, EXE_FILE_WRITE, 0, true},
      {"missing, write must exist", kMissing, EXE_FILE_WRITE | EXE_FILE_MUST_EXIST, EXE_ERROR_NOT_FOUND, false},
      {"missing, read-only", kMissing, EXE_FILE_READ_ONLY, EXE_ERROR_NOT_FOUND, false},
      {"exists, reading wanted opens for writing", kExists, 0, 0, true},
      {"exists, read-only", kExists, EXE_FILE_READ_ONLY, 0, false},
      {"exists, must exist", kExists, EXE_FILE_WRITE | EXE_FILE_MUST_EXIST, 0, true},
      {"missing, made new", kMissing, EXE_FILE_WRITE | EXE_FILE_CREATE_NEW, 0, true},
      {"exists, made new", kExists, EXE_FILE_WRITE | EXE_FILE_CREATE_NEW, EXE_ERROR_ACCESS, false},
      {"a link, made new", kLink, EXE_FILE_WRITE | EXE_FILE_CREATE_NEW, EXE_ERROR_ACCESS, false},
      {"held by a writer", kHeldByWriter, 0, EXE_ERROR_SHARING, false},
      {"held by a writer, read-only", kHeldByWriter, EXE_FILE_READ_ONLY, EXE_ERROR_SHARING, false},
      {"held by a reader falls back to read-only", kHeldByReader, 0, 0, false},
      {"held by a reader, write", kHeldByReader, EXE_FILE_WRITE, EXE_ERROR_SHARING, false},
      {"held by a reader, read-only", kHeldByReader, EXE_FILE_READ_ONLY, 0, false},
      {"locked by another process", kLockedElsewhere, EXE_FILE_WRITE, EXE_ERROR_SHARING, false},
      {"locked by another process, read-only", kLockedElsewhere, EXE_FILE_READ_ONLY, EXE_ERROR_SHARING, false},
      {"a directory is no disk file", kDirectory, 0, EXE_ERROR_NOT_FOUND, false},
      {"missing folder", kMissingFolder, EXE_FILE_WRITE, EXE_ERROR_NOT_FOUND, false},
      {"a file used as a folder", kUnderAFile, EXE_FILE_WRITE, EXE_ERROR_BAD_PATH, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "f" + std::to_string(index++);
    HExeFile holder = nullptr;
    int lockFd = -1;
    uint32_t error = 99;
    switch (c.setup) {
      case kMissing:
        break;
      case kMissingFolder:
        name = "nofolder/" + name;
        break;
      case kExists:
        Make(name, "abc");
        break;
      case kHeldByWriter:
        Make(name, "abc");
        holder = Open(name, EXE_FILE_WRITE, &error);
        break;
      case kHeldByReader:
        Make(name, "abc");
        holder = Open(name, EXE_FILE_READ_ONLY, &error);
        break;
      case kLockedElsewhere:
        Make(name, "abc");
        // flock conflicts between separate opens as it does between processes.
        lockFd = open(Posix(name).c_str(), O_RDONLY);
        // The lock belongs to this separate open and holds until lockFd is closed at the end of
        // the row. It is exclusive, so even a read-only open conflicts with it.
        ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
        break;
      case kDirectory:
        ASSERT_EQ(mkdir(Posix(name).c_str(), 0755), 0);
        break;
      case kUnderAFile:
        Make(name, "abc");
        // The parent exists but is a regular file, as in f19/inner. That is a bad path, while a
        // parent that doesn't exist counts as not found.
        name += "/inner";
        break;
      case kLink:  // to a missing file, which a new file must not be made through
        ASSERT_EQ(symlink("nowhere", Posix(name).c_str()), 0);
        break;
    }
    if (c.setup == kHeldByWriter || c.setup == kHeldByReader) {
      ASSERT_NE(holder, nullptr);
    }
    // The holder's open wrote here too; the reset keeps its result from being taken for that of
    // the open under test.
    error = 99;
    HExeFile file = Open(name, c.flags, &error);
    if (c.error) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(error, c.error);
    } else {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(ExeFileWrite(file, 0, "z", 1, EXE_FILE_AT_ONCE, nullptr) == 0, c.writable);
      ExeFileClose(file, EXE_FILE_KEEP_END);
      if (c.flags & EXE_FILE_CREATE_NEW) {
        // A new file is a temporary until it is moved into place: private.
        struct stat st;
        ASSERT_EQ(stat(Posix(name).c_str(), &st), 0);
        // The mask drops the file-type bits, so a regular file with st_mode 0100600 gives 0600:
        // the owner reads and writes, group and others get nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
      }
    }
    if (holder) ExeFileClose(holder, EXE_FILE_KEEP_END);
    if (lockFd >= 0) close(lockFd);
  }
}

// A FIFO under the name is no disk file: refused at once, whether or not the
// other end is open, and never waited on.
TEST_F(W9xFileTest, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Posix("pipe").c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits for a writer, and one for writing waits for
  // a reader. The sets ask for reading and for writing, so both kinds of wait would show up.
  const uint32_t flagSets[] = {EXE_FILE_READ_ONLY, 0, EXE_FILE_WRITE, EXE_FILE_WRITE | EXE_FILE_MUST_EXIST};
  for (uint32_t flags : flagSets) {
    SCOPED_TRACE(flags);
    std::atomic<bool> done{false};
    uint32_t error = 99;
    HExeFile file = nullptr;
    // The open runs on a thread of its own so that one that blocks fails the test instead of
    // hanging it. file and error are written there without a lock, so they are read after the
    // join.
    std::thread opener([&] {
      file = Open("pipe", flags, &error);
      done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) usleep(10000);
    // Kept before the release below, after which done turns true even for an open that had waited.
    const bool waited = !done;
    if (waited) {
      // Both ends at once release the opener, whichever end it waits for.
      const int release = open(Posix("pipe").c_str(), O_RDWR | O_NONBLOCK);
      opener.join();
      close(release);
    } else {
      opener.join();
    }
    EXPECT_FALSE(waited) << "the open waited for the other end";
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(error, EXE_ERROR_NOT_FOUND);
    if (file) ExeFileClose(file, EXE_FILE_KEEP_END);
  }
}

// Opening with no flags must still give a readable handle when the system denies writing, while
// EXE_FILE_WRITE must fail on the same file. That file is the scratch one if mode 0444 binds this
// user, otherwise a kernel file that refuses writing.
TEST_F(W9xFileTest, ReadOnlyFileFallsBackToReadingWithoutReadOnlyFlag) {
  // Root may write any file it owns; a read-only attribute of the kernel's
  // own files refuses writing to everybody.
  std::string path = Posix("ro");
  Make("ro", "data");
  chmod(path.c_str(), 0444);
  int probe = open(path.c_str(), O_RDWR);
  std::u16string systemPath = Path("ro");
  if (probe >= 0) {
    close(probe);
    const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/hpage_pmd_size",
                                "/sys/kernel/profiling", "/sys/kernel/address_bits"};
    systemPath.clear();
    for (const char* c : candidates) {
      int fd = open(c, O_RDWR);
      // Both conditions matter: a failure for another reason, such as a missing file, isn't a
      // refusal to write, and the test goes on to read a byte, so the file must be readable.
      if (fd < 0 && errno == EACCES && access(c, R_OK) == 0) {
        systemPath = Wide(c);
        break;
      }
      if (fd >= 0) close(fd);
    }
    if (systemPath.empty()) GTEST_SKIP() << "no file here refuses writing";
  }
  uint32_t error = 99;
  HExeFile file = ExeFileOpen(systemPath.c_str(), Record, &error, 0, 0, nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  char byte;
  EXPECT_EQ(ExeFileRead(file, 0, &byte, 1, EXE_FILE_AT_ONCE, nullptr), 0u);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  error = 99;
  EXPECT_EQ(ExeFileOpen(systemPath.c_str(), Record, &error, EXE_FILE_WRITE, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(error, EXE_ERROR_ACCESS);
}

TEST_F(W9xFileTest, OpenReportsSizeAndLastWriteTime) {
  Make("t", "12345");
  // The first entry is the access time, left alone by UTIME_OMIT; the second is the last write
  // time. Its 123456700 ns is a multiple of 100, so it converts to 100 ns units without rounding.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456700}};
  ASSERT_EQ(utimensat(AT_FDCWD, Posix("t").c_str(), times, 0), 0);
  uint32_t error;
  uint64_t size = 0, time = 0;
  HExeFile file = Open("t", 0, &error, 0, &size, &time);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(size, 5u);
  // Times count 100 ns units from 1601, and 11644473600 is the number of seconds from then to
  // 1970. The fraction 123456700 ns becomes 1234567 units.
  EXPECT_EQ(time, (1000000000ull + 11644473600ull) * 10000000ull + 1234567);
  // Setting the time is the inverse.
  ExeIoGetProcs()->fileSetTime(file, time + 10000000ull);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  struct stat st;
  ASSERT_EQ(stat(Posix("t").c_str(), &st), 0);
  // 10000000 units were added, which is one second: 1000000000 becomes 1000000001 and the
  // nanoseconds stay as they were. The check follows the close, so the close must not put a newer
  // time on the file.
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000001);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
}

TEST_F(W9xFileTest, OpenArgumentsThatAreProgrammingErrorsAssert) {
  uint32_t error;
  EXPECT_XQ_ASSERT(Open("x", EXE_FILE_WRITE | EXE_FILE_READ_ONLY, &error), "read-only together");
  // EXE_FILE_CREATE_NEW needs EXE_FILE_WRITE beside it and can't go with EXE_FILE_MUST_EXIST,
  // which contradicts it.
  EXPECT_XQ_ASSERT(Open("x", EXE_FILE_CREATE_NEW, &error), "new file");
  EXPECT_XQ_ASSERT(Open("x", EXE_FILE_WRITE | EXE_FILE_MUST_EXIST | EXE_FILE_CREATE_NEW, &error),
                   "new file");
  // A full path starts with a separator and has no dot, dot-dot or doubled separator inside. A
  // doubled separator at the very start is another matter: it is a server share and gives the
  // bad-path code in the next test instead of an assertion.
  const char16_t* notFull[] = {u"relative\\x", u"\\tmp\\..\\x", u"\\tmp\\.\\x", u"\\tmp\\\\x", u""};
  for (const char16_t* path : notFull) {
    EXPECT_XQ_ASSERT(ExeFileOpen(path, Record, &error, 0, 0, nullptr, nullptr), "not a full path");
  }
  EXPECT_XQ_ASSERT(ExeFileOpen(Path("x").c_str(), nullptr, &error, 0, 0, nullptr, nullptr), "proc");
  EXPECT_XQ_ASSERT(ExeFileOpen(Path("x").c_str(), Record, nullptr, 0, 0, nullptr, nullptr), "error");
}

// Paths from outside input that name nothing this system reaches (a server
// share, a path past the platform's limit) are refused with the bad-path
// code, never a fatal assertion; the file procedure itself refuses a server
// share rather than taking it for a path from the root.
TEST_F(W9xFileTest, UnreachablePathsAreBadPaths) {
  // One name of 5000 characters. deep below has short names but adds up to 4 + 30 * 10 = 304
  // characters, so there the total length is what passes the limit.
  std::u16string tooLong = u"\\tmp\\" + std::u16string(5000, u'a');
  std::u16string deep = u"\\tmp";
  for (int i = 0; i < 30; ++i) deep += u"\\abcdefghi";
  const std::u16string paths[] = {
      u"\\\\srv\\share\\x", u"//srv/share/x", u"\\/tmp/x", u"\\\\srv\\share", u"\\\\srv",
      tooLong, deep,
  };
  for (const std::u16string& path : paths) {
    std::string shown(path.begin(), path.begin() + std::min<size_t>(path.size(), 24));
    for (uint32_t flags : {0u, EXE_FILE_WRITE, EXE_FILE_READ_ONLY}) {
      // 0 stands for success, so a refusal that didn't store its code would show.
      uint32_t error = 0;
      EXPECT_EQ(ExeFileOpen(path.c_str(), Record, &error, flags, 0, nullptr, nullptr), nullptr)
          << shown;
      EXPECT_EQ(error, EXE_ERROR_BAD_PATH) << shown;
      error = 0;
      EXPECT_EQ(ExeIoGetProcs()->fileOpen(path.c_str(), Record, &error, flags, 0, nullptr, nullptr),
                nullptr)
          << shown;
      EXPECT_EQ(error, EXE_ERROR_BAD_PATH) << shown;
    }
    EXPECT_FALSE(ExeFileDelete(path.c_str())) << shown;
    EXPECT_FALSE(ExeFileReplace(path.c_str(), Path("x").c_str())) << shown;
    EXPECT_FALSE(ExeFileReplace(Path("x").c_str(), path.c_str())) << shown;
  }

  // A server share spelled from a real file's path ("\\" and then "/tmp/..."),
  // which the system itself would read as that file: nothing is deleted or
  // moved, and the refusal leaves an error behind.
  Make("old", "old");
  Make("new", "new");
  const std::u16string shareOld = u"\\" + Path("old"), shareNew = u"\\" + Path("new");
  // Cleared before each call so the value checked afterwards comes from that call.
  OsSetLastError(0);
  EXPECT_FALSE(ExeFileDelete(shareOld.c_str()));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_INVALID_NAME);
  OsSetLastError(0);
  EXPECT_FALSE(ExeFileReplace(shareNew.c_str(), Path("old").c_str()));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_INVALID_NAME);
  OsSetLastError(0);
  EXPECT_FALSE(ExeFileReplace(Path("new").c_str(), shareOld.c_str()));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_INVALID_NAME);
  OsSetLastError(0);
  EXPECT_FALSE(ExeFileReplace(Path("new").c_str(), tooLong.c_str()));
  // The last error tells the two causes apart, a share being an invalid name and a long path a
  // range error, though an open reports both as EXE_ERROR_BAD_PATH.
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(Content("old"), "old");
  EXPECT_EQ(Content("new"), "new");
}

TEST_F(W9xFileTest, SystemPathsWithBackslashesReachTheFile) {
  Make("bs", "xyz");
  std::u16string path = Path("bs");
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  uint32_t error;
  HExeFile file = ExeFileOpen(path.c_str(), Record, &error, EXE_FILE_READ_ONLY, 0, nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  EXPECT_TRUE(ExeFileDelete(path.c_str()));
  EXPECT_FALSE(ExeFileDelete(path.c_str()));
  EXPECT_EQ(Content("bs"), "<missing>");
}

// ---- Reading and writing ---------------------------------------------------------------

TEST_F(W9xFileTest, QueuedWritesThenAMarkerCompleteInOrder) {
  uint32_t error;
  HExeFile file = Open("w", EXE_FILE_WRITE, &error, 0x5151);
  ASSERT_NE(file, nullptr);
  std::string blocks[8];
  std::vector<uint32_t> ids;
  // blocks outlives the waits below, so the pointers handed to the queued writes stay valid. The
  // address of each string doubles as request data, which ties a completion to its write.
  for (int i = 0; i < 8; ++i) {
    blocks[i] = std::string(4096, static_cast<char>('a' + i));
    ids.push_back(ExeFileWrite(file, uint64_t(i) * 4096, blocks[i].data(), 4096, EXE_FILE_NOTIFY,
                               &blocks[i]));
  }
  int markerData;
  // The 1 asks for a completion; a marker made with 0, as in the next test, can be waited on but
  // records nothing.
  uint32_t marker = ExeFileMarker(file, 1, &markerData);
  EXPECT_EQ(ExeFileWait(marker, OS_WAIT_INFINITE), 1u);
  // A zero limit means no waiting: the marker was queued last, so once it is done the writes
  // before it must be done too.
  for (uint32_t id : ids) EXPECT_EQ(ExeFileWait(id, 0), 1u);
  std::vector<Completion> seen = Completions();
  ASSERT_EQ(seen.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seen[i].op, EXE_FILE_OP_WRITE);
    EXPECT_EQ(seen[i].result, 0u);
    EXPECT_EQ(seen[i].done, 4096u);
    EXPECT_EQ(seen[i].requestData, &blocks[i]);
    EXPECT_EQ(seen[i].requestId, ids[i]);
    EXPECT_EQ(seen[i].userData, 0x5151u);
  }
  EXPECT_EQ(seen[8].op, EXE_FILE_OP_MARKER);
  EXPECT_EQ(seen[8].requestData, &markerData);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  std::string expected;
  for (const std::string& b : blocks) expected += b;
  EXPECT_EQ(Content("w"), expected);
}

TEST_F(W9xFileTest, RequestsWithoutNotifyCallNoCompletion) {
  uint32_t error;
  HExeFile file = Open("n", EXE_FILE_WRITE, &error);
  ASSERT_NE(file, nullptr);
  // A queued request returns a nonzero id to wait on, whereas an at-once request returns an error
  // code, where 0 is success.
  uint32_t id = ExeFileWrite(file, 0, "abc", 3, 0, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(ExeFileWait(ExeFileMarker(file, 0, nullptr), OS_WAIT_INFINITE), 1u);
  EXPECT_TRUE(Completions().empty());
  ExeFileClose(file, EXE_FILE_KEEP_END);
  EXPECT_EQ(Content("n"), "abc");
}

TEST_F(W9xFileTest, ShortAndFailedReadsAreErrorsWithTheRestZeroed) {
  Make("r", "hello");
  uint32_t error;
  HExeFile file = Open("r", 0, &error);
  ASSERT_NE(file, nullptr);
  char buf[8];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ExeFileRead(file, 0, buf, 5, EXE_FILE_AT_ONCE, nullptr), 0u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  memset(buf, 'x', sizeof buf);
  // From offset 2 the five-byte file has three bytes left. They are delivered, the other five are
  // zeroed, and the read still counts as failed because it didn't fill the request.
  EXPECT_EQ(ExeFileRead(file, 2, buf, 8, EXE_FILE_AT_ONCE, nullptr), EXE_ERROR_BAD_PATH);
  EXPECT_EQ(std::string(buf, 8), std::string("llo\0\0\0\0\0", 8));
  char queued[8];
  memset(queued, 'x', sizeof queued);
  uint32_t id = ExeFileRead(file, 3, queued, 8, EXE_FILE_NOTIFY, nullptr);
  EXPECT_EQ(ExeFileWait(id, OS_WAIT_INFINITE), 1u);
  // Past the end and at an offset no file can have.
  uint32_t past = ExeFileRead(file, 100, buf, 4, EXE_FILE_NOTIFY, nullptr);
  // The offset is 2^64 - 2, so adding the size of 4 wraps round to 2; a check on the sum alone
  // would take it for a position inside the file.
  uint32_t huge = ExeFileRead(file, ~uint64_t(0) - 1, buf, 4, EXE_FILE_NOTIFY, nullptr);
  EXPECT_EQ(ExeFileWait(huge, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(ExeFileWait(past, 0), 1u);
  std::vector<Completion> seen = Completions();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].result, EXE_ERROR_BAD_PATH);
  EXPECT_EQ(seen[0].done, 2u);
  EXPECT_EQ(std::string(queued, 8), std::string("lo\0\0\0\0\0\0", 8));
  EXPECT_EQ(seen[1].result, EXE_ERROR_BAD_PATH);
  EXPECT_EQ(seen[1].done, 0u);
  EXPECT_EQ(seen[2].result, EXE_ERROR_BAD_PATH);
  ExeFileClose(file, EXE_FILE_KEEP_END);
}

// A read from the system's cache only gives all the bytes (a file just
// written is held, unless the system cannot tell: then it would wait), and
// never success for a read that ends early or lies past the end.
TEST_F(W9xFileTest, CachedReadsGiveAllTheBytesOrWouldWait) {
  Make("c", "hello");
  uint32_t error;
  HExeFile file = Open("c", 0, &error);
  ASSERT_NE(file, nullptr);
  const uint32_t flags = EXE_FILE_AT_ONCE | EXE_FILE_CACHED;
  char buf[8];
  uint32_t whole = ExeFileRead(file, 0, buf, 5, flags, nullptr);
  if (whole == 0) {
    EXPECT_EQ(std::string(buf, 5), "hello");
  } else {
    EXPECT_EQ(whole, EXE_ERROR_WOULD_WAIT);
  }
  struct {
    uint64_t offset;
    uint32_t size;
  } const ends[] = {{2, 8}, {5, 1}, {100, 4}, {~uint64_t(0) - 1, 4}, {~uint64_t(0), 4}};
  // The ranges run partly past the end, start exactly at the end, lie wholly past it, and in the
  // last two wrap when the size is added. A plain read at offset 2 of size 8 gives
  // EXE_ERROR_BAD_PATH in the test above; with EXE_FILE_CACHED the answer is would-wait.
  for (const auto& e : ends) {
    EXPECT_EQ(ExeFileRead(file, e.offset, buf, e.size, flags, nullptr), EXE_ERROR_WOULD_WAIT)
        << e.offset;
  }
  ExeFileClose(file, EXE_FILE_KEEP_END);
}

TEST_F(W9xFileTest, DiskFullIsReportedAsAnErrorCode) {
  uint32_t error;
  HExeFile file = Open("full", EXE_FILE_WRITE, &error);
  ASSERT_NE(file, nullptr);
  // The file's descriptor now writes to the device that is always full.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // dup2 puts the device under the descriptor number the file already uses, so the handle stays
  // the same while its writes fail for lack of space.
  ASSERT_GE(dup2(full, W9xFileTestDescriptor(file)), 0);
  close(full);
  char data[512] = {1};
  EXPECT_EQ(ExeFileWrite(file, 0, data, sizeof data, EXE_FILE_AT_ONCE, nullptr), EXE_ERROR_BAD_PATH);
  uint32_t id = ExeFileWrite(file, 0, data, sizeof data, EXE_FILE_NOTIFY, nullptr);
  // The wait returns 1 because the request is finished; that it failed is told by the completion's
  // result.
  EXPECT_EQ(ExeFileWait(id, OS_WAIT_INFINITE), 1u);
  std::vector<Completion> seen = Completions();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].op, EXE_FILE_OP_WRITE);
  EXPECT_EQ(seen[0].result, EXE_ERROR_BAD_PATH);
  EXPECT_EQ(seen[0].done, 0u);
  ExeFileClose(file, EXE_FILE_KEEP_END);
}

TEST_F(W9xFileTest, FlushSetsTheEndAndReportsItsResult) {
  Make("fl", "0123456789");
  uint32_t error;
  HExeFile file = Open("fl", 0, &error);
  ASSERT_NE(file, nullptr);
  uint32_t keep = ExeFileFlush(file, 1, EXE_FILE_KEEP_END, nullptr);
  // Queued after the flush that keeps the end, this one cuts the ten bytes to four, leaving 0123.
  uint32_t cut = ExeFileFlush(file, 1, 4, nullptr);
  EXPECT_EQ(ExeFileWait(cut, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(ExeFileWait(keep, 0), 1u);
  EXPECT_EQ(Content("fl"), "0123");
  ExeFileClose(file, EXE_FILE_KEEP_END);

  // A flush on a file opened for reading only cannot set the end.
  file = Open("fl", EXE_FILE_READ_ONLY, &error);
  ASSERT_NE(file, nullptr);
  uint32_t refused = ExeFileFlush(file, 1, 2, nullptr);
  EXPECT_EQ(ExeFileWait(refused, OS_WAIT_INFINITE), 1u);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  std::vector<Completion> seen = Completions();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].op, EXE_FILE_OP_FLUSH);
  EXPECT_EQ(seen[0].result, 0u);
  EXPECT_EQ(seen[1].result, 0u);
  // The exact code isn't fixed, just that it is an error; the content check after it shows the end
  // wasn't moved.
  EXPECT_NE(seen[2].result, 0u);
  EXPECT_EQ(Content("fl"), "0123");
}

TEST_F(W9xFileTest, CloseKeepsOrSetsTheEnd) {
  Make("c", "0123456789");
  uint32_t error;
  HExeFile file = Open("c", 0, &error);
  ASSERT_NE(file, nullptr);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  EXPECT_EQ(Content("c"), "0123456789");
  file = Open("c", 0, &error);
  ASSERT_NE(file, nullptr);
  // An end other than EXE_FILE_KEEP_END becomes the length at close: 3 cuts ten bytes to 012, and
  // 5 then grows the file again, with zeros in the new part.
  ExeFileClose(file, 3);
  EXPECT_EQ(Content("c"), "012");
  file = Open("c", 0, &error);
  ASSERT_NE(file, nullptr);
  ExeFileClose(file, 5);
  EXPECT_EQ(Content("c"), std::string("012\0\0", 5));
}

TEST_F(W9xFileTest, CloseWaitsForQueuedRequestsBeforeTheFileGoes) {
  uint32_t error;
  HExeFile file = Open("q", EXE_FILE_WRITE, &error);
  ASSERT_NE(file, nullptr);
  // Static, so the buffer outlives the requests, which may still be running after ExeFileClose
  // returns. The 16 writes make 16 * 65536 = 1048576 bytes.
  static char data[65536];
  memset(data, 'q', sizeof data);
  uint32_t last = 0;
  for (int i = 0; i < 16; ++i) last = ExeFileWrite(file, uint64_t(i) * sizeof data, data, sizeof data, 0, nullptr);
  ExeFileClose(file, EXE_FILE_KEEP_END);  // the queued writes still hold the file
  // The id can still be waited on after the close, and since it belongs to the last write, all 16
  // must be in the file when its size is read.
  EXPECT_EQ(ExeFileWait(last, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(Content("q").size(), 16 * sizeof data);
  // Closed for good: a writer may open it again.
  file = Open("q", EXE_FILE_WRITE, &error);
  ASSERT_NE(file, nullptr);
  ExeFileClose(file, EXE_FILE_KEEP_END);
}

}  // namespace
