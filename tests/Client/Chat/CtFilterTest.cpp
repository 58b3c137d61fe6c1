// The chat filter over word lists written as profile files: the player's in
// the user folder of the test's home, the built-in one in the in-memory
// archive, on the fake clock.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/PathApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Install/InstallApi.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/ContextTest.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ct_filter_test {

namespace fs = std::filesystem;

// Units of 0x80 and above each become '?', so the result is exact only for ASCII text. SetUp
// builds the disk path with it, and one of the tests labels its failures with it.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// A word-list file: the byte-order mark, the section and the given lines.
std::vector<uint8_t> ListFile(const std::u16string& lines) {
  // The mark is an ordinary first unit of the text, so the loop below splits it like the rest and
  // the file starts with the bytes FF FE.
  const std::u16string text = u"\uFEFF[ChatFilter]\r\n" + lines;
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    // Low byte first: 'c' (0x0063) becomes 63 00. The cast drops the high byte, which the next
    // push adds.
    bytes.push_back(uint8_t(c));
    bytes.push_back(uint8_t(c >> 8));
  }
  return bytes;
}

// Opens of disk files whose path ends in the player's file name.
int g_playerFileOpens = 0;
// The procs as they were before SetUp put its counting open in place. The replacement captures
// nothing, so it reaches the real open through this global, and the copy must be made before the
// replacement.
ExeIoProcs g_savedProcs;

// Gives each test an empty player's side, an in-memory archive as the default one, and a filter
// that has been reset. Tests put lists in place with WritePlayerFile and SetBuiltIn, then run
// lines through Filter. Time passes only when a test advances the clock.
class CtFilterTest : public FakeClockTest {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle);
    FileSetDefaultArchive(archiveHandle);
    wchar dir[OS_MAX_PATH], path[OS_MAX_PATH];
    InGetUserDir(dir, OS_MAX_PATH);
    ASSERT_TRUE(dir[0]) << "no user folder";
    ASSERT_TRUE(PathJoin(path, dir, u"ChatFilter.ini", OS_MAX_PATH));
    // The wide path becomes a narrow one with forward slashes, because std::filesystem takes a
    // backslash as part of a name on systems other than Windows.
    playerFile = Narrow(path);
    for (char& c : playerFile)
      if (c == '\\') c = '/';
    // An ofstream creates the file but not its folders, so the parent has to exist before
    // WritePlayerFile runs. A file left from an earlier run is removed, since the tests count on
    // starting without one.
    fs::create_directories(fs::path(playerFile).parent_path());
    fs::remove(playerFile);
    pending = 0;
    // The third source tells the filter whether its message is still pending. The lambda captures
    // nothing and reads the static member, so a test changes the answer by setting `pending`.
    CtFilterTestSetSources(nullptr, nullptr, [] { return pending; });
    CtFilterTestReset();
    g_playerFileOpens = 0;
    // Copied before the next statement replaces fileOpen; copied afterwards, the counting open
    // would call itself without end.
    g_savedProcs = *ExeIoGetProcs();
    ExeIoGetProcs()->fileOpen = [](const wchar* p, ExeFileCompleteFn proc, uint32_t* error, uint32_t flags,
                                   uintptr_t user, uint64_t* size, uint64_t* time) {
      const std::u16string s(p);
      // 14 is the length of "ChatFilter.ini". The size is tested first because size() - 14 would
      // wrap round for a shorter path. The count goes up before the call is passed on, so an open
      // that fails is counted too.
      if (s.size() >= 14 && s.compare(s.size() - 14, 14, u"ChatFilter.ini") == 0) ++g_playerFileOpens;
      return g_savedProcs.fileOpen(p, proc, error, flags, user, size, time);
    };
  }
  // Puts back what SetUp replaced. The procs are shared by the whole process, so a hook left in
  // place would go on counting in later tests. The handle is closed here, while the archive member
  // behind it still exists.
  void TearDown() override {
    ExeIoGetProcs()->fileOpen = g_savedProcs.fileOpen;
    CtFilterTestReset();
    CtFilterTestSetSources(nullptr, nullptr, nullptr);
    fs::remove(playerFile);
    HandleClose(archiveHandle);
  }

  // Replaces the whole file. The stream is a temporary that is flushed and closed at the end of
  // the statement, so the file is complete on disk when this returns.
  void WritePlayerFile(const std::u16string& lines) {
    const std::vector<uint8_t> bytes = ListFile(lines);
    std::ofstream(playerFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void SetBuiltIn(const std::u16string& lines) { archive.Add(10, 0, ListFile(lines)); }

  // Works on a copy, because CtFilterText changes the text in place and the callers pass literals.
  static std::u16string Filter(const std::u16string& line, uint32_t level) {
    std::u16string text = line;
    CtFilterText(text.data(), level);
    return text.c_str();  // up to the terminator: a suppressed line is empty
  }

  // Static so that the captureless lambda given to the filter in SetUp can read it; SetUp sets it
  // back to 0 for each test.
  static inline int pending = 0;
  MemArchive archive;
  HArchive archiveHandle = nullptr;
  std::string playerFile;
  LogLines log;
};

TEST_F(CtFilterTest, PlayerListsCensorAndSuppressTheFirstOccurrenceOfEachWord) {
  // Two rows show the order of work. In "catalog cat" the first "cat" lies inside a word, so the
  // whole-word entry fails there and the later, separate "cat" is not tried. In "badger" the entry
  // "bad" acts first and leaves "---ger", where "badger" no longer matches.
  const struct {
    const char* what;
    std::u16string file;
    std::u16string in, out;
  } kCases[] = {
      {"whole word at the start", u"cat=Censor,Word\r\n", u"cat, catalog", u"---, catalog"},
      {"only the first occurrence is examined", u"cat=Censor,Word\r\n", u"catalog cat", u"catalog cat"},
      {"anywhere, without regard to case", u"cat=Censor\r\n", u"Cat and cat", u"--- and cat"},
      {"suppress empties the line", u"spam=Suppress\r\n", u"SPAM!", u""},
      {"values without regard to case", u"cat=sUPPRESS,wORD\r\n", u"a cat.", u""},
      {"a whole-word suppress inside a word", u"cat=Suppress,Word\r\n", u"concatenate", u"concatenate"},
      {"another first value is ignored", u"cat=Shout\r\n", u"cat", u"cat"},
      {"an empty value is a censor entry anywhere", u"cat=\r\n", u"concatenate", u"con---enate"},
      {"no value at all is a censor entry anywhere", u"cat\r\n", u"concatenate", u"con---enate"},
      {"a phrase as written", u"bad word=Censor\r\n", u"a Bad Word here", u"a -------- here"},
      {"entries in file order", u"bad=Censor\r\nbadger=Censor\r\n", u"badger", u"---ger"},
      {"suppress before censor", u"cat=Censor\r\ndog=Suppress\r\n", u"cat dog", u""},
      {"an empty key suppresses nothing", u"=Suppress\r\n", u"hello", u"hello"},
      {"letters other than A to Z match exactly", u"\u00e9t\u00e9=Censor\r\n", u"\u00c9T\u00c9 \u00e9t\u00e9",
       u"\u00c9T\u00c9 ---"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Without the reset a row would keep the lists of the row before it: the clock stands still
    // here, and a file is taken up again only after a look finds it larger.
    CtFilterTestReset();
    WritePlayerFile(c.file);
    std::u16string text = c.in;
    CtFilterText(text.data(), 0);
    EXPECT_EQ(text.size(), c.in.size()) << "the line keeps its units";
    // Compared up to the first zero unit, so a suppressed line reads as empty though the string
    // object keeps its length.
    EXPECT_EQ(std::u16string(text.c_str()), c.out);
  }
}

TEST_F(CtFilterTest, WholeWordsEndAtTheDelimitersOnly) {
  WritePlayerFile(u"cat=Censor,Word\r\n");
  const struct {
    char16_t unit;
    bool delimits;
  } kCases[] = {
      {u' ', true},  {u'"', true},  {u',', true},  {u'-', true},  {u'.', true},  {u':', true},
      {u';', true},  {u'<', true},  {u'>', true},  {u'!', false}, {u'?', false}, {u'=', false},
      {u'\'', false}, {u'\t', false}, {u'_', false}, {u'x', false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CtFilterIsDelimiter(c.unit), c.delimits) << int(c.unit);
    // The two strings test one edge each. With a space, " cat" becomes " ---" and "cat x" becomes
    // "--- x"; with '!' both stay as they are. The trailing x keeps the terminator from ending the
    // word in place of the unit.
    const std::u16string before = std::u16string(1, c.unit) + u"cat";
    const std::u16string after = u"cat" + std::u16string(1, c.unit) + u"x";
    EXPECT_EQ(Filter(before, 0), c.delimits ? std::u16string(1, c.unit) + u"---" : before) << int(c.unit);
    EXPECT_EQ(Filter(after, 0), c.delimits ? u"---" + std::u16string(1, c.unit) + u"x" : after) << int(c.unit);
  }
  EXPECT_TRUE(CtFilterIsDelimiter(0));
  EXPECT_EQ(Filter(u"cat", 0), u"---") << "the terminator ends a word";
}

TEST_F(CtFilterTest, LevelsRunTheFixedFilterThenThePlayersListsThenTheBuiltInLists) {
  WritePlayerFile(u"cat=Censor\r\n");
  SetBuiltIn(u"dog=Suppress\r\ncat=Suppress\r\nshit=Suppress\r\n");
  // Level 0: the player's lists alone.
  EXPECT_EQ(Filter(u"shit cat dog", 0), u"shit --- dog");
  // The three levels above 0 must give the same results. Each line holds a word that the built-in
  // lists suppress, so what comes out shows which step reached it first: once "cat" is "---", the
  // suppress entry finds nothing.
  for (uint32_t level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(Filter(u"a dog", level), u"") << "built-in suppress";
    EXPECT_EQ(Filter(u"a cat", level), u"a ---") << "the player's censor ran before the built-in suppress";
    EXPECT_EQ(Filter(u"shit", level), u"----") << "the fixed filter ran before the built-in suppress";
  }
}

TEST_F(CtFilterTest, BuiltInListsLoadOnceAfterTheFilterMessage) {
  SetBuiltIn(u"dog=Suppress\r\n");
  pending = 1;
  EXPECT_EQ(Filter(u"dog", 1), u"dog") << "not loaded while the message is pending";
  // Zero opens shows that the file was not even tried, rather than read and left unused.
  EXPECT_EQ(archive.Opens(10, 0), 0);
  pending = 0;
  EXPECT_EQ(Filter(u"dog", 1), u"");
  SetBuiltIn(u"cow=Suppress\r\n");
  EXPECT_EQ(Filter(u"dog", 1), u"") << "never read again";
  EXPECT_EQ(Filter(u"cow", 1), u"cow");
  EXPECT_EQ(archive.Opens(10, 0), 1);

  // A missing file leaves the lists empty for the run, and says so.
  CtFilterTestReset();
  archive.Remove(10, 0);
  // Cleared so that the check below can only see what the next call logs.
  log.Clear();
  EXPECT_EQ(Filter(u"cow", 1), u"cow");
  EXPECT_TRUE(log.Has("CtFilterLoadFile")) << "a missing built-in file is logged";
  // The file is back, but the failed load counts as the one load of the run, so "cow" still
  // passes.
  SetBuiltIn(u"cow=Suppress\r\n");
  EXPECT_EQ(Filter(u"cow", 1), u"cow");
}

TEST_F(CtFilterTest, ThePlayersFileIsTakenUpOnlyWhenItHasGrownAndLookedAtOnceASecond) {
  // A missing file is looked for once a second, not at every line; one made
  // meanwhile acts at the next look.
  EXPECT_EQ(Filter(u"cat dog", 0), u"cat dog") << "no file: no player filter";
  EXPECT_EQ(g_playerFileOpens, 1);
  WritePlayerFile(u"cat=Censor\r\n");
  // The checks fall at 0, 199, 398, 597 and 796 ms after the first look, and the loop ends at 995
  // ms. The 5 ms added after it make 1000, when the next look is due.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Filter(u"cat dog", 0), u"cat dog") << "before the next look";
    clock.Advance(199);
  }
  EXPECT_EQ(g_playerFileOpens, 1) << "a missing file opened between looks";
  clock.Advance(5);
  EXPECT_EQ(Filter(u"cat dog", 0), u"--- dog");

  // An appended line acts within a second; between looks the file is not opened.
  WritePlayerFile(u"cat=Censor\r\ndog=Censor\r\n");
  g_playerFileOpens = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Filter(u"cat dog", 0), u"--- dog");
    clock.Advance(199);
  }
  EXPECT_EQ(g_playerFileOpens, 0);
  clock.Advance(5);
  EXPECT_EQ(Filter(u"cat dog", 0), u"--- ---");

  // A deleted line (the file shrank), a rewrite of the same size and a
  // deleted file keep the lists.
  for (const std::u16string& file : {u"dog=Censor\r\n", u"cat=Censor\r\ncow=Censor\r\n", u""}) {
    // The empty string stands for deleting the file. The lists in force came from two entries of
    // 12 units each; the first row has one entry and the second has two again. "cow" stays
    // uncensored in the second, so the shrunken file did not lower the size that a new one must
    // exceed.
    if (file.empty())
      fs::remove(playerFile);
    else
      WritePlayerFile(file);
    clock.Advance(CT_FILTER_LOOK_MS);
    g_playerFileOpens = 0;
    EXPECT_EQ(Filter(u"cat dog cow", 0), u"--- --- cow") << Narrow(file);
    // The deleted file gives one open as well, since the hook counts attempts.
    EXPECT_EQ(g_playerFileOpens, 1) << "one look, for the size only";
  }
}

TEST_F(CtFilterTest, ListsAndFilesStayBounded) {
  // A list stops at its cap: the first words act, the last are left out.
  auto word = [](uint32_t i) {
    // Writes i in base 26, lowest digit first: 0 gives "waaa", 1 gives "wbaa" and 26 gives "waba".
    // All words have four units and differ for i below 17576.
    return u"w" + std::u16string{char16_t(u'a' + i % 26), char16_t(u'a' + i / 26 % 26), char16_t(u'a' + i / 676 % 26)};
  };
  // A quarter of the cap in entries of six units needs one and a half times the cap, so the list
  // is full well before the last word.
  const uint32_t words = CT_FILTER_LIST_UNITS_MAX / 4;  // six units an entry
  std::u16string lines;
  for (uint32_t i = 0; i < words; ++i) lines += word(i) + u"=Censor\r\n";
  WritePlayerFile(lines);
  EXPECT_EQ(Filter(word(0) + u" " + word(words - 1), 0), u"---- " + word(words - 1));
  EXPECT_TRUE(log.Has("full"));

  // A file past the size limit is not read; the lists stay as they were.
  WritePlayerFile(u"cat=Censor\r\n" + std::u16string(CT_FILTER_FILE_BYTES_MAX / 2, u' ') + u"\r\ndog=Censor\r\n");
  // The spaces take two bytes each and fill the limit by themselves, so the mark, the section and
  // the entries push the file past it. "cat" on the first line stays uncensored below, which shows
  // that no part of the file was used.
  clock.Advance(CT_FILTER_LOOK_MS);
  log.Clear();
  EXPECT_EQ(Filter(u"waaa cat dog", 0), u"---- cat dog");
  EXPECT_TRUE(log.Has("CtFilterApplyLocal"));
  log.Clear();
  // Makes a second look due at the unchanged file, so the missing message is not just a look that
  // never took place.
  clock.Advance(CT_FILTER_LOOK_MS);
  EXPECT_EQ(Filter(u"waaa cat dog", 0), u"---- cat dog");
  EXPECT_FALSE(log.Has("CtFilterApplyLocal")) << "said once for the same size";
}

TEST_F(CtFilterTest, AListWithoutItsEndMarkAndANullTextAreRefused) {
  wchar text[] = u"cat";
  // CtWordList{} has no units at all. The empty list that is accepted is CtWordList{0}, which
  // holds its end mark.
  EXPECT_XQ_ASSERT(CtFilterMatchList(text, CtWordList{}, true), "end mark");
  EXPECT_XQ_ASSERT(CtFilterText(nullptr, 0), "null text");
  // A list made here: the matching step reads no further than its units.
  const CtWordList list = {u'a', u'c', u'a', u't', 0, u'w', u'x', 0, 0};
  // The list holds two entries, each one unit, then the word, then a zero, and a last zero closes
  // it. The text is still "cat" after the refused call above, and it is dashed rather than emptied
  // because the list is passed as the first of the two.
  EXPECT_EQ(CtFilterApplyLists(text, list, CtWordList{0}), 0);
  EXPECT_EQ(std::u16string(text), u"---");
}

// The fuzz target's input: the file's length in two bytes, the file, the line.
std::vector<uint8_t> FuzzInput(const std::vector<uint8_t>& file, const std::u16string& line) {
  // The length goes low byte first and has room for 65535 at most, so a seed's file must stay
  // below 64 KB. The line follows without a terminator and runs to the end of the input.
  std::vector<uint8_t> in = {uint8_t(file.size()), uint8_t(file.size() >> 8)};
  in.insert(in.end(), file.begin(), file.end());
  for (char16_t c : line) {
    in.push_back(uint8_t(c));
    in.push_back(uint8_t(c >> 8));
  }
  return in;
}

TEST(CtFilterFuzz, SeedsAreCurrent) {
  // 15 single-byte characters with no mark, ending in the middle of an entry. The odd length also
  // means that the file does not divide into whole 16-bit units.
  const std::vector<uint8_t> noMark = {'[', 'C', 'h', 'a', 't', 'F', 'i', 'l', 't', 'e', 'r', ']', '\n', 'c', '='};
  // The expected seeds are built from ListFile and FuzzInput, so a change to either one changes
  // the bytes that the seeds are compared with.
  ExpectFuzzSeedsCurrent(
      "ChatFilter",
      {{"censor-whole-word", FuzzInput(ListFile(u"cat=Censor,Word\r\ndog=Censor\r\n"), u"cat, catalog dog-dog")},
       {"suppress-anywhere", FuzzInput(ListFile(u"spam=Suppress\r\nbad word=\r\n"), u"a Bad Word, SPAM!")},
       {"fixed-filter-and-skipped-keys", FuzzInput(ListFile(u"=Suppress\r\nx=Shout\r\nshit=Suppress,Word\r\n"),
                                                   u"shit happens \u00e9t\u00e9")},
       {"file-without-mark", FuzzInput(noMark, u"cat")}});
}

}  // namespace ct_filter_test
