// The chat filter: folding, the actions and levels on a one-word table, the
// built-in table and its builder, and long texts.
#include "Net/Check/ConstFilterChatApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

// Folds one character as a text of its own. The 0xDEAD seeds show a character or a terminator that
// was not written. c must not be 0, which would make the text empty.
wchar Fold(wchar c) {
  wchar in[2] = {c, 0}, out[2] = {0xDEAD, 0xDEAD};
  ChatFilterFold(out, in);
  EXPECT_EQ(out[1], 0);
  return out[0];
}

// The filter works in place, so the text comes in by value and the caller keeps the original to
// compare with.
Text Filtered(Text text, uint32_t level, const ChatFilterTable& table = ChatFilterWordTable()) {
  ChatFilterApplyTable(text.data(), level, table);
  return text;
}

// ---- Folding --------------------------------------------------------------------------

TEST(ChatFilter, FoldRanges) {
  // Most rows sit on the edges of a range, one on each side: U+3000 to U+301F become blanks and
  // U+3020 stays. Katakana go to hiragana by subtracting 0x60, so U+30F6 gives U+3096, while
  // U+30F7 stays. Steps combine: full-width A loses its width and its case, and half-width U+FF76
  // ends as hiragana U+304B.
  struct Case {
    wchar in, out;
  } cases[] = {
      {0xFF21, u'a'},   {0xFF0C, u' '},   {0x30AB, 0x304B}, {0xFF76, 0x304B}, {0x00E9, 0x00E9},
      {u'A', u'a'},     {u'z', u'z'},     {u'5', u'5'},     {u'/', u' '},     {u':', u' '},
      {u'@', u' '},     {u'[', u' '},     {u'`', u' '},     {u'{', u' '},     {0x007F, u' '},
      {0x00BF, u' '},   {0x00C0, 0x00C0}, {0x00FF, 0x00FF}, {0x0001, 0x0001}, {0x001F, 0x001F},
      {0x3000, u' '},   {0x301F, u' '},   {0x3020, 0x3020}, {0x2010, u' '},   {0x2670, u' '},
      {0x2671, 0x2671}, {0x200F, 0x200F}, {0xFF61, u' '},   {0xFF65, u' '},   {0x30A1, 0x3041},
      {0x30F6, 0x3096}, {0x30F7, 0x30F7}, {0x30FC, 0x30FC}, {0x3042, 0x3042}, {0x4E2D, 0x4E2D},
      {0xFF5F, 0xFF5F}, {0xFFA0, 0xFFA0}, {0x0100, 0x0100},
  };
  for (const Case& c : cases) EXPECT_EQ(Fold(c.in), c.out) << std::hex << int(c.in);
}

// Full-width forms and half-width katakana against Unicode's compatibility
// mappings, written out by tests/support/chat_fold_model.py.
TEST(ChatFilter, FoldMatchesCompatibilityMappings) {
  static const wchar kCases[][2] = {
#include "Net/Check/ChatFilterFoldCases.inc"
  };
  // 94 full-width forms and 58 half-width katakana make 152 rows, so a shortened case list fails
  // here and does not pass with fewer checks.
  ASSERT_EQ(CountOf(kCases), (0xFF5Eu - 0xFF01u + 1) + (0xFF9Fu - 0xFF66u + 1));
  for (const auto& c : kCases) EXPECT_EQ(Fold(c[0]), c[1]) << std::hex << int(c[0]);
}

TEST(ChatFilter, FoldKeepsLengthAndWorksInPlace) {
  // The comma and the blank after it become two blanks that are not joined. That keeps an index
  // into the folded text valid for the original, which the random test below relies on.
  Text s = u"A\uFF22\u30AB, d";
  ChatFilterFold(s.data(), s.c_str());
  EXPECT_EQ(s, u"ab\u304B  d");
}

// ---- Actions on a one-word table ------------------------------------------------------

// The word "ab" with `action` at `level` and no action at the other levels.
struct AbTable {
  // Node 0 is the only root, 'a', and its single child is node 1, 'b'. The table points at this
  // object's own nodes, so a copy's table would still point at the nodes of the original.
  ChatFilterNode nodes[2];
  ChatFilterTable table;
  AbTable(uint32_t level, uint8_t action)
      : nodes{{u'a', 1, 1, {0, 0, 0}, 0}, {u'b', 0, 0, {0, 0, 0}, 0}}, table{nodes, 2, 1} {
    // Levels 1 to 3 use slots 0 to 2, so level must not be 0 or above 3 here.
    nodes[1].action[level - 1] = action;
  }
};

// The rows separate the four actions. UNBROKEN matches anywhere but not across blanks. ALWAYS also
// matches across them and leaves them standing, so "a b" gives "- -". WORD_START needs the start
// of the text or a folded blank before the match, and WHOLE_WORD needs the end or a folded blank
// after it as well. In "aab" the first 'a' leads nowhere and the match starts at the second.
TEST(ChatFilter, ActionsDecideWhereAMatchEnds) {
  struct Case {
    uint8_t action;
    Text in, out;
  } cases[] = {
      {CHAT_ACTION_NONE, u"ab", u"ab"},
      {CHAT_ACTION_UNBROKEN, u"xab", u"x--"},
      {CHAT_ACTION_UNBROKEN, u"aab", u"a--"},
      {CHAT_ACTION_UNBROKEN, u"abab", u"----"},
      {CHAT_ACTION_UNBROKEN, u"a b", u"a b"},
      {CHAT_ACTION_UNBROKEN, u"\uFF21B!", u"--!"},
      {CHAT_ACTION_ALWAYS, u"xab", u"x--"},
      {CHAT_ACTION_ALWAYS, u"a b", u"- -"},
      {CHAT_ACTION_ALWAYS, u"a, .b", u"-, .-"},  // characters folded to blanks stay too
      {CHAT_ACTION_WORD_START, u"xab", u"xab"},
      {CHAT_ACTION_WORD_START, u"abx", u"--x"},
      {CHAT_ACTION_WORD_START, u"x ab", u"x --"},
      {CHAT_ACTION_WORD_START, u"x.ab", u"x.--"},
      {CHAT_ACTION_WORD_START, u"a b", u"a b"},
      {CHAT_ACTION_WHOLE_WORD, u"ab", u"--"},
      {CHAT_ACTION_WHOLE_WORD, u"ab cd", u"-- cd"},
      {CHAT_ACTION_WHOLE_WORD, u"x ab!", u"x --!"},
      {CHAT_ACTION_WHOLE_WORD, u"abc", u"abc"},
      {CHAT_ACTION_WHOLE_WORD, u"xab", u"xab"},
      {CHAT_ACTION_WHOLE_WORD, u"a b", u"a b"},
  };
  for (uint32_t level = 1; level <= 3; ++level) {
    for (const Case& c : cases) {
      AbTable ab(level, c.action);
      // The row number comes from the address of c, so the loop has to take c by reference.
      const size_t row = &c - cases;
      EXPECT_EQ(Filtered(c.in, level, ab.table), c.out) << "level " << level << " row " << row;
      // Levels 0 and 4 have no action slot and the other two hold no action, so the text must come
      // back as it was.
      for (uint32_t other : {0u, 1u, 2u, 3u, 4u}) {
        if (other == level) continue;
        EXPECT_EQ(Filtered(c.in, other, ab.table), c.in) << "level " << other << " row " << row;
      }
    }
  }
}

TEST(ChatFilter, LongestMatchOfAWalkerIsReplaced) {
  // "ab" at every level, "abcd" only at level 2.
  ChatFilterNode nodes[] = {
      {u'a', 1, 1, {0, 0, 0}, 0}, {u'b', 2, 1, {1, 1, 1}, 0}, {u'c', 3, 1, {0, 0, 0}, 0}, {u'd', 0, 0, {0, 1, 0}, 0},
  };
  // Four nodes in one chain under a single root. At level 1 the 'd' ends nothing, so only "ab" is
  // replaced in "abcd".
  const ChatFilterTable table{nodes, 4, 1};
  EXPECT_EQ(Filtered(u"abcd", 1, table), u"--cd");
  EXPECT_EQ(Filtered(u"abcd", 2, table), u"----");
  // The walk goes past "ab" to 'c' and fails at 'x', so it has to fall back to the last word end
  // it passed and not drop the match.
  EXPECT_EQ(Filtered(u"abcx", 2, table), u"--cx");
}

// ---- The built-in table ------------------------------------------------------------------

struct ListedWord {
  // UTF-8 as read from the list and not folded yet.
  std::string spelling;
  // Slot 0 belongs to level 1; a 0 means the word is not filtered at that level.
  int actions[3];
};

// The path is relative to the working directory. A missing file gives a failure that does not stop
// the test, and an empty list, so callers assert that the list is not empty before they loop over
// it.
std::vector<ListedWord> ReadWordList() {
  std::ifstream in("tools/chat_filter_words.txt");
  EXPECT_TRUE(in.good()) << "tests run from the source folder";
  std::vector<ListedWord> words;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ListedWord w;
    fields >> w.spelling >> w.actions[0] >> w.actions[1] >> w.actions[2];
    // A line with fewer than three numbers leaves the stream failed and is skipped here without a
    // word; the builder test below expects the tool to refuse such a line.
    if (fields) words.push_back(w);
  }
  return words;
}

// Expects well-formed UTF-8 and turns each character into one 16-bit unit, so the listed words
// have to stay at or below U+FFFF. The lead byte gives the number of bytes that follow: E3 81 82
// starts with 3, becomes 0xC1, then 0x3042.
Text FromUtf8(const std::string& s) {
  Text out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = s[i];
    uint32_t c = b, extra = 0;
    if (b >= 0xF0) {
      c = b & 7, extra = 3;
    } else if (b >= 0xE0) {
      c = b & 15, extra = 2;
    } else if (b >= 0xC0) {
      c = b & 31, extra = 1;
    }
    // The first ++i steps over the lead byte, and the loop leaves i on the next one, which is why
    // the outer loop has no step of its own.
    for (++i; extra--; ++i) c = c << 6 | (s[i] & 0x3F);
    out.push_back(char16_t(c));
  }
  return out;
}

TEST(ChatFilter, BuiltTableIsASortedContiguousTrieOfFoldedWords) {
  const ChatFilterTable& t = ChatFilterWordTable();
  ASSERT_GT(t.rootCount, 0);
  ASSERT_LE(t.rootCount, t.nodeCount);
  // Breadth first: each node's children follow the previous node's children.
  std::vector<int> depth(t.nodeCount, 0);
  for (uint32_t i = 0; i < t.rootCount; ++i) depth[i] = 1;
  // The only place where the next run of children may begin. With two roots, the first having
  // three children, that run must start at 2 and the next one at 5, which rules out gaps and
  // shared nodes.
  uint32_t nextChild = t.rootCount;
  auto checkRun = [&](uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i) {
      const ChatFilterNode& n = t.nodes[i];
      EXPECT_NE(n.ch, 0);
      // Texts are folded before they are matched and blanks only separate or are skipped, so a
      // blank or an unfolded character in a node could never be matched.
      EXPECT_NE(n.ch, u' ');
      EXPECT_EQ(Fold(n.ch), n.ch) << "node " << i << " is not folded";
      EXPECT_EQ(n.zero, 0);
      for (uint8_t a : n.action) EXPECT_LE(a, CHAT_ACTION_WHOLE_WORD);
      // The first node of a run is not compared with its neighbour, which belongs to another
      // parent's run.
      if (i > first) {
        EXPECT_LT(t.nodes[i - 1].ch, n.ch) << "children of a node sorted and unique";
      }
      // A leaf without an action at any level would be a spelling that filters nothing.
      if (n.childCount == 0) {
        EXPECT_TRUE(n.action[0] || n.action[1] || n.action[2]) << "a leaf ends a word";
      }
    }
  };
  checkRun(0, t.rootCount);
  for (uint32_t i = 0; i < t.nodeCount; ++i) {
    const ChatFilterNode& n = t.nodes[i];
    if (!n.childCount) continue;
    ASSERT_EQ(n.firstChild, nextChild) << "node " << i;
    // Has to stop the test before checkRun reads nodes past the end of the table.
    ASSERT_LE(uint32_t(n.firstChild) + n.childCount, t.nodeCount);
    checkRun(n.firstChild, n.childCount);
    // Parents come before their children in this order, so depth[i] is final when it is used. A
    // root has depth 1, which makes the depth the length of the spelling up to that node.
    for (uint32_t c = n.firstChild; c < uint32_t(n.firstChild) + n.childCount; ++c) depth[c] = depth[i] + 1;
    nextChild += n.childCount;
  }
  EXPECT_EQ(nextChild, t.nodeCount) << "every node is some node's child";
  for (uint32_t i = 0; i < t.nodeCount; ++i) EXPECT_LE(depth[i], int(CHAT_FILTER_MAX_WORD)) << "node " << i;
}

TEST(ChatFilter, BuiltTableFiltersEveryListedWordAtItsLevels) {
  const std::vector<ListedWord> words = ReadWordList();
  ASSERT_FALSE(words.empty());
  for (const ListedWord& w : words) {
    const Text word = FromUtf8(w.spelling);
    for (uint32_t level = 1; level <= 3; ++level) {
      if (!w.actions[level - 1]) continue;
      // The replacement keeps the length: one '-' for each character of the word.
      EXPECT_EQ(Filtered(word, level), Text(word.size(), u'-')) << w.spelling << " at level " << level;
      // Every action takes a whole word standing alone in a sentence.
      const Text line = u"so " + word + u" ok";
      EXPECT_EQ(Filtered(line, level), u"so " + Text(word.size(), u'-') + u" ok") << w.spelling;
    }
  }
}

TEST(ChatFilter, BuilderTableIsCurrentAndRefusesBadWords) {
  // Needs python3 and the source folder as working directory; a command that cannot run also gives
  // a status other than 0.
  ASSERT_EQ(std::system("python3 tools/chat_filter_table.py --check src/Net/Check/ConstFilterChatTable.inc"), 0)
      << "the checked-in table is not the one the word list builds";
  // The process id keeps test runs at the same time from writing each other's list.
  const std::filesystem::path list =
      std::filesystem::temp_directory_path() / ("chat_words_" + std::to_string(getpid()) + ".txt");
  struct Case {
    const char* content;
    bool ok;
  } cases[] = {
      {"abcdefghijklmnop 1 1 1\n", true},        // 16 characters
      {"abcdefghijklmnopq 1 1 1\n", false},      // 17
      {"ABC 1 2 3\nabc 1 1 1\n", false},         // the same word once folded
      {"a-b 1 1 1\n", false},                    // '-' folds to a blank
      {"abc 0 0 0\n", false},                    // never filtered
      {"abc 5 1 1\n", false},                    // no such action
      {"abc 1 1\n", false},
  };
  for (const Case& c : cases) {
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // tool reads it. Opening it again empties the file of the previous case.
    std::ofstream(list) << c.content;
    // The tool's output is dropped; only its exit status counts.
    const std::string cmd = "python3 tools/chat_filter_table.py --words '" + list.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()) == 0, c.ok) << c.content;
  }
  std::filesystem::remove(list);
}

// ---- Whole texts ---------------------------------------------------------------------------

TEST(ChatFilter, LevelsOtherThanOneToThreeChangeNothing) {
  for (uint32_t level : {0u, 4u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Filtered(u"shit happens", level), u"shit happens");
  }
  // The same text at a valid level, to show that the loop above used a word that would be
  // filtered.
  EXPECT_EQ(Filtered(u"shit happens", 1), u"---- happens");
}

TEST(ChatFilter, LongTextIsFilteredLikeAShortOne) {
  Text text(10000, u'x');
  for (size_t i = 0; i < text.size(); i += 10) text[i] = u' ';
  const Text word = u"shit";
  // The word fills the last four places, 9996 to 9999, and the blank set at 9995 lets it stand
  // alone. A filter that stopped early in a long text would miss it.
  text.replace(text.size() - word.size(), word.size(), word);
  text[text.size() - word.size() - 1] = u' ';
  Text want = text;
  want.replace(want.size() - word.size(), word.size(), Text(word.size(), u'-'));
  EXPECT_EQ(Filtered(text, 1), want);
}

// Positions covered by some listed word that the folded text spells from a
// non-blank position, blanks skipped; the filter may change nothing else.
std::vector<bool> Coverable(const Text& folded, const std::vector<Text>& words) {
  // This is an upper bound: levels and actions are ignored, so a covered position may change but
  // need not.
  std::vector<bool> covered(folded.size(), false);
  for (size_t start = 0; start < folded.size(); ++start) {
    if (folded[start] == u' ') continue;
    for (const Text& w : words) {
      size_t p = start, k = 0;
      for (; p < folded.size() && k < w.size(); ++p) {
        // A blank moves p but not k, so "a  b" still spells "ab".
        if (folded[p] == u' ') continue;
        if (folded[p] != w[k]) break;
        ++k;
      }
      if (k == w.size()) {
        // Marks the blanks inside the match too; the caller refuses changed blanks by a check of
        // its own.
        for (size_t q = start; q < p; ++q) covered[q] = true;
      }
    }
  }
  return covered;
}

TEST(ChatFilter, ChangesOnlyCharactersOfListedWords) {
  std::vector<Text> words;
  for (const ListedWord& w : ReadWordList()) {
    Text f = FromUtf8(w.spelling);
    ChatFilterFold(f.data(), f.c_str());
    words.push_back(f);
  }
  ASSERT_FALSE(words.empty());
  // Fragments that can join into listed words or near misses, with full-width and kana characters
  // that match only once folded.
  const Text pieces[] = {u" ", u"  ", u"x", u"S", u"!", u"\uFF33", u"\u30D0", u"\u306F", u"as", u"sh", u"it", u"ck"};
  // The fixed seed and the plain remainders give the same texts on every run, so a reported round
  // can be repeated.
  std::mt19937 rng(4106);
  for (int round = 0; round < 3000; ++round) {
    Text text;
    const size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i) {
      text += rng() % 3 ? pieces[rng() % CountOf(pieces)] : words[rng() % words.size()];
    }
    // 0 to 4, so the two levels that filter nothing are drawn as well.
    const uint32_t level = rng() % 5;
    Text out = Filtered(text, level);
    ASSERT_EQ(out.size(), text.size());
    Text folded = text;
    // Folding keeps the length, so index i means the same character in text, folded and out.
    ChatFilterFold(folded.data(), folded.c_str());
    const std::vector<bool> covered = Coverable(folded, words);
    for (size_t i = 0; i < text.size(); ++i) {
      if (out[i] == text[i]) continue;
      ASSERT_EQ(out[i], u'-') << round;
      ASSERT_NE(folded[i], u' ') << round << ": a blank changed";
      ASSERT_TRUE(covered[i]) << round << ": a character of no listed word changed at " << i;
      ASSERT_TRUE(level >= 1 && level <= 3);
    }
  }
}

TEST(ChatFilter, ProgrammingErrorsAssert) {
  wchar out[4];
  EXPECT_XQ_ASSERT(ChatFilterApply(nullptr, 1), "");
  EXPECT_XQ_ASSERT(ChatFilterFold(out, nullptr), "");
  EXPECT_XQ_ASSERT(ChatFilterFold(nullptr, u"a"), "");
}

}  // namespace
