// Opening the data archive, the repair and error windows, and the install from discs.
#include "Archive/DnArchiveApi.h"

#include "Archive/ArchiveFileApi.h"
#include "Archive/DnDlgApi.h"
#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/FileSizeLimit.h"
#include "Base/rtl/LogApi.h"
#include "DnWindowTestUtil.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsRegApi.h"
#include "Platform/Os/OsShellApi.h"
#include "Platform/W9x/W9xInternal.h"
#include "support/Png.h"
#include "support/TestAssert.h"
#include "support/content/Content.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kGameId[IN_GUID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// What the code under test logs, and what happens at its sleeps.
std::mutex s_logLock;
// Guarded by s_logLock, because lines can arrive on other threads than the test's own.
std::vector<std::u16string> s_log;
std::function<void(const std::u16string&)> s_onLog;  // on the logging thread
void Sink(int, const wchar* text) {
  {
    std::lock_guard<std::mutex> lock(s_logLock);
    s_log.emplace_back(text);
  }
  // The hook runs after the lock is released, so it may call Count or Logged, which take the same
  // non-recursive mutex.
  if (s_onLog) s_onLog(text);
}
std::vector<uint32_t> s_sleeps;
// The code under test blocks while a window is up or a retry waits, so this hook is where a test
// injects clicks, keys and disc changes.
std::function<void(uint32_t)> s_onSleep;
void (*s_clockSleep)(uint32_t) = nullptr;
// Records the wait before running the hook, so a hook already finds its own sleep in s_sleeps,
// then passes the time on to the saved function.
void Sleep(uint32_t ms) {
  s_sleeps.push_back(ms);
  if (s_onSleep) s_onSleep(ms);
  s_clockSleep(ms);
}
// Answers at once, so a message box cannot stall the run.
int QuietMessageBox(const char*, const char*, uint32_t) { return 1; }

std::u16string Sys(const std::string& posix) { return DnTestSys(posix); }
void Click(int32_t x, int32_t y) { DnTestClick(x, y); }
PngImage LastWindow() { return DnTestLastWindow(); }
void ExpectGolden(const std::string& name, const PngImage& got = LastWindow()) { DnTestExpectGolden(name, got); }

// Gives each test its own folder under /tmp, with the program folder and the registry base inside
// it, and puts a recording sleep and a log sink in place. TearDown takes all of this back, since
// the hooks are process-wide.
class DnArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/xq-dnarchive-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    fs::create_directories(root_ + "/prog");
    HostRegSetBase((root_ + "/reg").c_str());
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
    OsShellSetMessageBoxProc(QuietMessageBox);
    InTestReset();
    InStrings strings;
    // The texts have consecutive ids: entry i comes from id 27 + i, so entry 0 is text 27.
    for (uint32_t i = 0; i < IN_STRING_COUNT; ++i) strings.text[i] = ConstGetEmbeddedText(27 + i, 0, 1252);
    InInit(strings, kGameId);
    DnArchiveTestSetFolder(Sys(root_ + "/prog").c_str());
    clock_ = std::make_unique<FakeClock>();
    // Saved after the fake clock is made, so that Sleep forwards to the function in place while
    // that clock exists.
    s_clockSleep = ExeIoGetProcs()->sleep;
    ExeIoGetProcs()->sleep = Sleep;
    s_sleeps.clear();
    s_onSleep = nullptr;
    {
      std::lock_guard<std::mutex> lock(s_logLock);
      s_log.clear();
    }
    // Added after the log is emptied, so a count in a test starts from zero.
    LogAddSink(Sink);
  }
  // The order matters: the archive is reset first, then its file is given time to close, and the
  // folder goes last. The saved sleep function is put back before the clock it was read under is
  // destroyed.
  void TearDown() override {
    LogRemoveSink(Sink);
    // Hooks set by a test capture its local variables by reference, so they must not outlive it.
    s_onLog = nullptr;
    DnArchiveTestReset();
    WaitClosed(root_ + "/prog/Xq.dat");
    ExeIoGetProcs()->sleep = s_clockSleep;
    s_onSleep = nullptr;
    clock_.reset();
    InTestReset();
    HostShellTestSetAdmin(-1);
    HostShellTestClearRelaunch();
    OsShellSetMessageBoxProc(nullptr);
    HostRegSetBase(nullptr);
    OsInputTestReset();
    fs::remove_all(root_);
  }
  // The platform file closes after the archive object, once its last queued
  // request (the closing header write) is done; an open before then is
  // refused for sharing, and the fake sleeps give the retries no time.
  static void WaitClosed(const std::string& posix) {
    const std::u16string path = Sys(posix);
    // Waits in real time with usleep, because the file is closed by queued work that faked time
    // does not advance. It gives up after 10000 rounds of at least 1 ms, about ten seconds, and
    // then returns without reporting a failure.
    for (int i = 0; i < 10000 && (ExeArchiveIsPathOpen(path.c_str()) || W9xTestQueuedCount()); ++i) {
      usleep(1000);
    }
  }
  static bool Logged(const std::u16string& part) { return Count(part) > 0; }
  // Counts lines, not occurrences: a line that holds the text twice adds one. A shorter text
  // matches more lines, so "asking for disc" counts the prompts for all discs together.
  static int Count(const std::u16string& part) {
    std::lock_guard<std::mutex> lock(s_logLock);
    int n = 0;
    for (const auto& line : s_log) n += line.find(part) != std::u16string::npos;
    return n;
  }
  // Runs `action` once at each new prompt for a disc (action n for prompt n).
  static void OnPrompts(std::vector<std::function<void()>> actions) {
    // Held by shared_ptr because the hook outlives this call, and a lambda that is not mutable
    // could not change a counter captured by value.
    auto done = std::make_shared<int>(0);
    s_onSleep = [actions = std::move(actions), done](uint32_t ms) {
      int prompts = Count(u"Disc install: asking for disc");
      // Waits other than the windows' 10 ms are passed over, as are pumps of a prompt already
      // answered. With two prompts logged and one action done, actions[1] runs and the counter
      // becomes 2, so nothing more happens until a third prompt is logged.
      if (ms != 10 || prompts <= *done || *done >= int(actions.size())) return;
      // The counter goes up before the action is called, so a sleep inside the action cannot start
      // the same action again.
      actions[size_t((*done)++)]();
    };
  }
  // Records an installation at the program folder and, when given, the install source.
  void Register(const std::string& source) {
    // The product key depends on the InInit call in SetUp. An ASSERT here leaves just this helper,
    // not the test that called it.
    OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    // The path ends in the archive's base name without ".dat", not in the folder.
    OsRegSetString(key, u"Path", Sys(root_ + "/prog/Xq").c_str());
    if (!source.empty()) OsRegSetString(key, u"CD", Sys(source).c_str());
    OsRegCloseKey(key);
  }
  // Reads the mark that a finished install leaves, "1" in the value "Chapter 3" for chapter 3. The
  // name is built from one digit, so chapters 0 to 9 work. A missing product key gives an empty
  // string.
  std::u16string Chapter(int chapter) {
    wchar value[16] = {};
    OsRegKey key = OsRegOpenKey(OsRegCurrentUser(), InGetProductKey(), OS_KEY_READ);
    if (!key) return u"";
    std::u16string name = u"Chapter " + std::u16string(1, char16_t('0' + chapter));
    OsRegGetString(key, name.c_str(), 16, value);
    OsRegCloseKey(key);
    return value;
  }

  std::string root_;
  std::unique_ptr<FakeClock> clock_;
};

// ---- Opening ---------------------------------------------------------------------

TEST_F(DnArchiveTest, AnOpenWithoutOpeningOnlyCounts) {
  // An argument of 0 raises the open count without touching the disk, so the first close below
  // balances it and the second has nothing left to close.
  EXPECT_EQ(DnArchiveOpen(0), 1);
  EXPECT_FALSE(FileHasDefaultArchive());
  EXPECT_FALSE(fs::exists(root_ + "/prog/Xq.dat"));
  EXPECT_XQ_ASSERT(DnArchiveGetObject(), "no archive open");
  DnArchiveClose();  // finds no handle: only counts down
  EXPECT_XQ_ASSERT(DnArchiveClose(), "not open");
}

TEST_F(DnArchiveTest, OpenSetsTheDefaultArchiveAndTheLastCloseCommits) {
  ASSERT_EQ(DnArchiveOpen(1), 1);
  EXPECT_TRUE(FileHasDefaultArchive());
  ExeArchiveFile* object = DnArchiveGetObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(DnArchiveOpen(1), 1);  // already open: counted
  EXPECT_EQ(DnArchiveGetObject(), object);
  // No sleep at all means that the open neither retried nor showed a window.
  EXPECT_TRUE(s_sleeps.empty());

  // With automatic commits off, finding the data after reopening shows that the last close wrote
  // it out.
  DnArchiveSetAutoCommit(false);
  uint32_t error = 0;
  HFile file = FileOpenId(0x500, FILE_OPEN_WRITE, &error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_TRUE(FileWrite(file, "kept", 4));
  HandleClose(file);
  DnArchiveClose();
  EXPECT_TRUE(FileHasDefaultArchive());  // one open is left
  DnArchiveClose();
  EXPECT_FALSE(FileHasDefaultArchive());
  EXPECT_XQ_ASSERT(DnArchiveSetAutoCommit(true), "no archive open");
  WaitClosed(root_ + "/prog/Xq.dat");

  ASSERT_EQ(DnArchiveOpen(1), 1);
  file = FileOpenId(0x500, FILE_OPEN_READ, &error);
  ASSERT_NE(file, nullptr) << error;
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  // Built from pointer and size, because the four bytes were written without a terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "kept");
  FileUnlockData(file, data);
  HandleClose(file);
  DnArchiveClose();
}

TEST_F(DnArchiveTest, TenTriesHalfASecondApartThenTheErrorWindow) {
  // The retries and the window need administrator rights; without them the first failure ends the
  // open.
  HostShellTestSetAdmin(1);
  fs::create_directories(root_ + "/prog/Xq.dat");  // a folder where the archive should be
  bool shown = false;
  // DnArchiveOpen does not return while the error window is up, so the click has to come from
  // inside a sleep. The 500 ms waits between tries are skipped, since no window exists yet.
  s_onSleep = [&](uint32_t ms) {
    if (ms != 10 || shown) return;
    shown = true;
    Click(420, 270);  // OK
  };
  EXPECT_EQ(DnArchiveOpen(1), 0);
  EXPECT_TRUE(shown);
  // Then the error window's pumps, until the click is taken.
  ASSERT_GE(s_sleeps.size(), 10u);
  // Ten tries have nine gaps between them, so sleeps 0 to 8 are 500 ms and the tenth failure leads
  // straight to the window.
  EXPECT_EQ(std::vector<uint32_t>(s_sleeps.begin(), s_sleeps.begin() + 9), std::vector<uint32_t>(9, 500));
  for (size_t i = 9; i < s_sleeps.size(); ++i) EXPECT_EQ(s_sleeps[i], 10u);
  EXPECT_FALSE(FileHasDefaultArchive());
  const std::u16string text =
      u"Error window: Unable To Open Archive File\n\nHarrowmere is unable to access its archive file " +
      Sys(root_ + "/prog/Xq.dat") + u". Please verify";
  EXPECT_TRUE(Logged(text));
  EXPECT_EQ(OsWindowLastHandle(), 0u);  // the window is gone
  // A failed open is paired with a close like a successful one.
  DnArchiveClose();
}

TEST_F(DnArchiveTest, ErrorWindowWaitsForOkOrClose) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"OK", [] { Click(420, 270); }},
      {"Enter does nothing, Tab then Space presses OK",
       [] {
         // Looked up when the action runs, since the window does not exist when the table is
         // built.
         HWin win = OsWindowLastHandle();
         for (uint32_t scan : {0x1Cu, 0x0Fu, 0x39u}) {  // Enter, Tab, Space
           HostInjectKey(win, scan, false, true);
           HostInjectKey(win, scan, false, false);
         }
       }},
      {"the close box", [] { HostInjectClose(OsWindowLastHandle()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sleeps = 0;
    s_onSleep = [&](uint32_t) {
      // The picture is compared at the first pump, before the input can change the focus or close
      // the window. Later pumps are just counted.
      if (sleeps++ == 0) {
        ExpectGolden("DnErrorWindow");
        c.act();
      }
    };
    DnErrorShow("Unable To Open Archive File\n\nA message long enough to wrap onto a second line of the "
                "label, and a third, to show how the error window breaks its words.");
    EXPECT_GE(sleeps, 1);
    EXPECT_LE(sleeps, 8);  // a few pumps take the input
    EXPECT_EQ(OsWindowLastHandle(), 0u);
  }
}

TEST_F(DnArchiveTest, WithoutAdministratorRightsTheFirstFailureAnswers0) {
  HostShellTestSetAdmin(0);
  fs::create_directories(root_ + "/prog/Xq.dat");
  EXPECT_EQ(DnArchiveOpen(1), 0);
  // Retries would add 500 ms sleeps and a window 10 ms ones, so an empty list rules out both.
  EXPECT_TRUE(s_sleeps.empty());
  EXPECT_FALSE(Logged(u"Error window"));
  DnArchiveClose();
}

TEST_F(DnArchiveTest, RepairWindowFollowsTheProgress) {
  // The first unfinished count opens the window, later ones redraw it, and a count equal to the
  // total closes it.
  DnArchiveRepairProgress(0, 200);
  ASSERT_NE(OsWindowLastHandle(), 0u);
  ExpectGolden("DnRepair0");
  DnArchiveRepairProgress(100, 200);
  ExpectGolden("DnRepair50");
  // The bar (80, 330)-(404, 334) filled to 80 + 324 x 2048 / 4096 = 242.
  uint32_t width, height;
  const uint8_t* px = HostWinBackBuffer(OsWindowLastHandle(), &width, &height);
  auto at = [&](int x, int y) {
    // Pixels are three bytes each with no padding between rows, so pixel (x, y) starts at (y *
    // width + x) * 3.
    const uint8_t* p = px + (size_t(y) * width + x) * 3;
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
  };
  // The fill's end is exclusive: column 241 is the last one filled and 242 the first one empty.
  EXPECT_EQ(at(241, 331), 0x464646u);
  EXPECT_NE(at(242, 331), 0x464646u);
  // Counts near the top of 32 bits are computed in 64: the bar is nearly full.
  DnArchiveRepairProgress(0xFFFFFFF0u, 0xFFFFFFFFu);
  // The lambda captures px by reference, so assigning it here makes later reads use the current
  // buffer.
  px = HostWinBackBuffer(OsWindowLastHandle(), &width, &height);
  // On the same scale the share is cut to 4095 of 4096, and 80 + 324 x 4095 / 4096 gives 403, so
  // 402 is the last filled column.
  EXPECT_EQ(at(402, 331), 0x464646u);
  DnArchiveRepairProgress(7, 7);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  DnArchiveRepairProgress(9, 9);  // no window: nothing
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

TEST_F(DnArchiveTest, ADamagedArchiveIsRepairedUnderTheRepairWindow) {
  std::string error;
  {
    auto a = ContentArchive::Create(root_ + "/prog/Xq.dat", &error);
    ASSERT_TRUE(a) << error;
    ASSERT_TRUE(a->AddPresent(20000, 20002, ContentPlain(3000, 1)));
    ASSERT_TRUE(a->AddPresent(50000, 50002, ContentPlain(3000, 2)));
    ASSERT_TRUE(a->Close(&error)) << error;
  }
  ASSERT_TRUE(ContentDamageStream(root_ + "/prog/Xq.dat", 50000, 0, &error)) << error;
  // Reading the damaged stream marks the archive for repair; the next open repairs it.
  ASSERT_EQ(DnArchiveOpen(1), 1);
  uint32_t code = 0;
  HFile file = FileOpenId(50000, FILE_OPEN_READ, &code);
  ASSERT_NE(file, nullptr) << code;
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  // The damaged stream still opens; the damage shows as a size of zero when its data is locked.
  EXPECT_EQ(size, 0u);
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  DnArchiveClose();
  WaitClosed(root_ + "/prog/Xq.dat");
  // Checked before the second open, so that the line found afterwards must come from that open.
  EXPECT_FALSE(Logged(u"DnArchive: repairing the data archive"));
  ASSERT_EQ(DnArchiveOpen(1), 1);
  EXPECT_TRUE(Logged(u"DnArchive: repairing the data archive"));
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  // The undamaged stream is still there after the repair.
  EXPECT_TRUE(FileArchiveHasStream(nullptr, 20000, 0));
  DnArchiveClose();
}

// ---- Discs -----------------------------------------------------------------------

TEST(DnDiscPercent, StaysWithin0To100) {
  // The result is (before + discBytes * copied / toCopy) * 100 / total, rounded down. For the
  // second case that is (100 + 100 * 50 / 100) * 100 / 200 = 75.
  struct Case {
    uint64_t before, discBytes, total, copied, toCopy;
    uint32_t percent;
  };
  // A total below before + discBytes is raised to that sum: 900 + 50 replaces 100, and 900 * 100 /
  // 950 gives 94. In the last case that sum does not fit in 64 bits, and the answer must still be
  // 100.
  const Case cases[] = {
      {0, 100, 200, 50, 100, 25},
      {100, 100, 200, 50, 100, 75},
      {100, 100, 200, 100, 100, 100},
      {0, 100, 200, 0, 0, 50},            // nothing to copy: the disc counts as done
      {0, 5000, 10, 1, 2, 50},            // a total below this disc: taken as the disc's end
      {900, 50, 100, 0, 10, 94},          // bytes before above the total
      {0, 0, 0, 0, 0, 0},                 // no bytes anywhere
      {0, 1, 1, 7, 3, 100},               // copied above the bytes to copy
      {UINT64_MAX, UINT64_MAX, 1, 1, 1, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DnDiscPercent(c.before, c.discBytes, c.total, c.copied, c.toCopy), c.percent)
        << c.before << " " << c.discBytes << " " << c.total << " " << c.copied << "/" << c.toCopy;
  }
}

// Adds a set of two discs for chapter 3 and holds one open on the archive for the whole test.
// TearDown closes it, so a test that closes the archive itself must open it again.
class DnDiscTest : public DnArchiveTest {
 protected:
  void SetUp() override {
    DnArchiveTest::SetUp();
    source_ = root_ + "/disc/data";
    set_.chapter = 3;
    set_.discs.resize(2);
    set_.discs[0].files = {{0x100, ContentPlain(700, 1)}, {0x101, ContentPlain(1200, 2)}};
    set_.discs[1].files = {{0x200, ContentPlain(900, 3)}};
    ASSERT_EQ(DnArchiveOpen(1), 1);
  }
  void TearDown() override {
    // The fixture's open is given back first, because the base class resets the archive and waits
    // for its file to close.
    DnArchiveClose();
    DnArchiveTest::TearDown();
  }
  // Discs are numbered from 1 here but indexed from 0 in set_.discs, so Insert(2) puts in
  // discs[1]. A chapter passed by pointer replaces the set's own for this disc.
  void Insert(uint32_t disc, const uint32_t* chapter = nullptr) {
    std::string error;
    ASSERT_TRUE(ContentInsertDisc(set_, disc, source_, &error, chapter)) << error;
  }
  // A description written by hand as 16-bit text behind its byte-order mark.
  void WriteIni(const std::u16string& text) {
    std::u16string all = u"\xFEFF" + text;
    // Opening truncates the description that Insert left, so this must be called after Insert.
    std::ofstream out(root_ + "/disc/CDROM.ini", std::ios::binary);
    // Each unit is two bytes in the machine's own order, and the mark in front is written the same
    // way, which tells a reader that order.
    out.write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size() * 2));
  }
  // Compares the whole stream, so a partly copied file fails as well as a missing one. Null data
  // also answers false.
  bool Holds(uint32_t id, const ContentBytes& bytes) {
    uint32_t error = 0;
    HFile f = FileOpenInArchive(nullptr, id, 0, FILE_OPEN_READ, &error);
    if (!f) return false;
    uint32_t size = 0;
    auto* p = static_cast<const uint8_t*>(FileLockData(f, &size));
    bool same = p && ContentBytes(p, p + size) == bytes;
    FileUnlockData(f, p);
    HandleClose(f);
    return same;
  }

  std::string source_;
  ContentDiscSet set_;
};

TEST_F(DnDiscTest, NoInstallSourceAnswers1WithoutAWindow) {
  // An empty source leaves the "CD" value out, and having nothing to install from counts as
  // success.
  Register("");
  EXPECT_EQ(DnInstallFromDiscs(), 1);
  EXPECT_TRUE(s_sleeps.empty());
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

TEST_F(DnDiscTest, TwoDiscsPromptingForTheSecond) {
  Register(source_);
  Insert(1);
  // The window as the copy of disc 1 left it, before the prompt covers it.
  PngImage progress;
  // The picture is just stored here and compared after the install, once the hook is removed.
  s_onLog = [&](const std::u16string& line) {
    if (line.find(u"asking for disc 2") != std::u16string::npos) progress = LastWindow();
  };
  OnPrompts({[&] {
    // The prompt is compared first, and the disc goes in before the click, because the click makes
    // the install look at the drive again.
    ExpectGolden("DnDiscPrompt");
    Insert(2);  // disc 2's archive is "Xq2.dat"
    Click(400, 320);
  }});
  EXPECT_EQ(DnInstallFromDiscs(), 1);
  EXPECT_EQ(Count(u"asking for disc 2"), 1);
  // Together with the count above, this shows that disc 1 was accepted without a prompt.
  EXPECT_EQ(Count(u"asking for disc"), 1);
  s_onLog = nullptr;
  ExpectGolden("DnDiscWindow", progress);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  EXPECT_EQ(Chapter(3), u"1");
  for (const auto& disc : set_.discs) {
    for (const auto& [id, bytes] : disc.files) EXPECT_TRUE(Holds(id, bytes)) << id;
  }
  // The independent reader finds the copied files in the closed archive.
  DnArchiveClose();
  WaitClosed(root_ + "/prog/Xq.dat");
  // The script's path is relative, so the test has to run from the folder that holds "tests".
  const std::string cmd = "python3 tests/support/archive_model.py dump '" + root_ + "/prog/Xq.dat'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listing;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) listing += buffer;
  EXPECT_EQ(pclose(p), 0) << listing;
  for (uint32_t id : {0x100u, 0x101u, 0x200u}) {
    // The listing gives ids in decimal, so 0x100 is searched as "id 256 ". The closing space keeps
    // it from matching a longer number such as 2560.
    EXPECT_NE(listing.find("id " + std::to_string(id) + " "), std::string::npos) << listing;
  }
  ASSERT_EQ(DnArchiveOpen(1), 1);  // for the fixture's close
}

TEST_F(DnDiscTest, AWrongOrMissingDiscPromptsForTheExpectedDisc) {
  Register(source_);
  // Disc 2 of chapter 4 has the expected number, yet it must be refused, since disc 1 belonged to
  // chapter 3.
  const uint32_t otherChapter = 4;
  // Disc 1 missing at first; then, for disc 2, disc 1 again, disc 2 of
  // another chapter, no archive on the disc, and at last the right one.
  OnPrompts({
      [&] { Insert(1), Click(400, 320); },
      [&] { Click(400, 320); },
      [&] { Insert(2, &otherChapter), Click(400, 320); },
      [&] { Insert(2), fs::remove(source_ + "/Xq2.dat"), Click(400, 320); },
      [&] { Insert(2), Click(400, 320); },
  });
  EXPECT_EQ(DnInstallFromDiscs(), 1);
  EXPECT_EQ(Count(u"asking for disc 1"), 1);
  // One prompt follows the first disc 1 and one follows each of the three refused discs. With the
  // prompt for disc 1 that makes five, one for each action.
  EXPECT_EQ(Count(u"asking for disc 2"), 4);
  EXPECT_EQ(Chapter(3), u"1");
  EXPECT_TRUE(Holds(0x200, set_.discs[1].files[0].second));
}

TEST_F(DnDiscTest, ClosingThePromptCancels) {
  Register(source_);
  Insert(1);
  s_onSleep = [&](uint32_t ms) {
    if (ms == 10) HostInjectClose(OsWindowLastHandle());
  };
  EXPECT_EQ(DnInstallFromDiscs(), 0);
  // The chapter is marked once all its discs are in, so a cancelled install leaves no mark even
  // though files were copied.
  EXPECT_EQ(Chapter(3), u"");
  EXPECT_TRUE(Holds(0x100, set_.discs[0].files[0].second));  // disc 1 stays copied
}

TEST_F(DnDiscTest, DescriptionsByHand) {
  // The log and the archive carry over from case to case, so each expected text has to be one that
  // the other cases do not produce.
  struct Case {
    const char* name;
    std::u16string ini;
    int chapter;
    std::u16string logged;
  };
  const Case cases[] = {
      {"no keys: disc 1 of 1, chapter 0, one byte", u"[CDROM]\r\n", 0, u""},
      {"contradicting counts", u"[CDROM]\r\nBytes=5000,10\r\nDisc=1,1\r\nChapter=3\r\n", 3,
       u"Disc install: disc 1 counts 5000 bytes after 0 of a total of 10"},
      {"counts past 64 bits saturate", u"[CDROM]\r\nBytes=99999999999999999999999,1\r\nChapter=3\r\n", 3,
       u"counts 18446744073709551615 bytes after 0 of a total of 1"},
  };
  // Cut to one disc, because the descriptions say disc 1 of 1 or leave the count out, and a second
  // disc would never be asked for.
  set_.discs.resize(1);
  Register(source_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Insert(1);
    WriteIni(c.ini);
    EXPECT_EQ(DnInstallFromDiscs(), 1);
    EXPECT_FALSE(Logged(u"asking for disc"));
    if (!c.logged.empty()) EXPECT_TRUE(Logged(c.logged));
    EXPECT_EQ(Chapter(c.chapter), u"1");
    EXPECT_TRUE(Holds(0x101, set_.discs[0].files[1].second));
  }
}

TEST_F(DnDiscTest, AnArchiveThatRefusesAWriteEndsTheInstall) {
  Register(source_);
  set_.discs.resize(1);
  ContentBytes noise(300000);
  uint32_t state = 12345;
  // The top eight bits are taken because the low bits of such a generator repeat after short
  // periods, which would let the data compress.
  for (uint8_t& b : noise) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);  // incompressible
  set_.discs[0].files = {{0x300, noise}};
  // Insert writes the disc from set_, so the file list has to be replaced before this call.
  Insert(1);
  {
    // The archive may grow by 4096 bytes, far less than the 300000 that cannot be compressed, so a
    // write must fail during the copy. The limit object lives just for this block, ahead of the
    // closing writes in TearDown.
    FileSizeLimit limit(fs::file_size(root_ + "/prog/Xq.dat") + 4096);
    ASSERT_TRUE(limit.Set());
    EXPECT_EQ(DnInstallFromDiscs(), 0);
  }
  EXPECT_TRUE(Logged(u"Disc install: the data archive refused a write"));
  EXPECT_EQ(Chapter(3), u"");
}

}  // namespace
