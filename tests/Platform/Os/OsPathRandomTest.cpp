// Random paths and bytes through every text operation, into buffers of exact
// size, so that the sanitizers see any read or write out of bounds.
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsDirApi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Separators, colons and dots stand twice in the alphabet, so drive, share and extension shapes
// come up often. One draw in forty adds a surrogate pair instead, so 299 draws can give up to 598
// units.
std::u16string RandomPath(std::mt19937& rng) {
  static const char16_t kAlphabet[] = u"\\\\//::..aBcZ *?\u00e9\u4E00";
  std::u16string s;
  const size_t len = rng() % 300;
  for (size_t i = 0; i < len; ++i) {
    if (rng() % 40 == 0) {
      s += u"\U0001F600";
      continue;
    }
    // The last array element is the literal's terminator. Drawing it would put a zero inside the
    // text, and lengths measured to the first zero would no longer match size().
    s += kAlphabet[rng() % (CountOf(kAlphabet) - 1)];
  }
  return s;
}

// A heap copy of exactly the text and its terminator.
std::vector<wchar> Exact(const std::u16string& s) {
  return std::vector<wchar>(s.c_str(), s.c_str() + s.size() + 1);
}

size_t Len(const wchar* s) { return std::u16string(s).size(); }

TEST(OsPathRandom, TextOperationsStayInTheirBuffers) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = RandomPath(rng);
    const std::vector<wchar> path = Exact(text);
    const std::vector<wchar> other = Exact(RandomPath(rng));

    wchar drive[PATH_DRIVE_MAX], dir[PATH_DIR_MAX], name[PATH_NAME_MAX], ext[PATH_EXT_MAX];
    PathSplit(path.data(), drive, dir, name, ext);
    // Less is allowed as well as equal, because a part longer than its array is cut.
    ASSERT_LE(Len(drive) + Len(dir) + Len(name) + Len(ext), text.size());

    const int size = 1 + int(rng() % 280);
    std::vector<wchar> out(static_cast<size_t>(size));
    // PathMake asserts on a drive that ends in a separator, so such a drive is left out. The test
    // of drive[0] comes first because Len(drive) - 1 would wrap on an empty drive.
    PathMake(out.data(), size, drive[0] && !OsPathIsSeparator(drive[Len(drive) - 1]) ? drive : nullptr,
             dir, name, ext);
    ASSERT_LT(Len(out.data()), size_t(size));

    const int common = OsPathCommonPrefix(path.data(), other.data());
    ASSERT_EQ(common, OsPathCommonPrefix(other.data(), path.data()));
    ASSERT_LE(size_t(common), std::min(text.size(), Len(other.data())));

    if (OsPathMakeRelative(out.data(), rng() & 2, path.data(), 0, other.data(), size)) {
      ASSERT_LT(Len(out.data()), size_t(size));
    } else {
      // The buffer still holds PathMake's text from above, so a refused call has to clear it
      // itself.
      ASSERT_EQ(out[0], 0);
    }

    const wchar* fname = OsPathFindName(path.data());
    const wchar* fext = OsPathFindExt(path.data());
    ASSERT_TRUE(fname >= path.data() && fext >= fname && fext <= path.data() + text.size());
    ASSERT_GE(OsPathSkipUncRoot(path.data()), path.data());

    std::vector<wchar> full(static_cast<size_t>(size));
    if (OsGetFullPath(full.data(), path.data(), size)) {
      ASSERT_LT(Len(full.data()), size_t(size));
    } else {
      ASSERT_EQ(full[0], 0);
    }

    std::vector<char> posix(1 + rng() % 600);
    if (OsPathToPosix(path.data(), posix.data(), posix.size())) {
      ASSERT_LT(std::string(posix.data()).size(), posix.size());
    }
  }
}

TEST(OsPathRandom, ConversionsStayInTheirBuffers) {
  std::mt19937 rng(7);
  const uint32_t pages[] = {932, 936, 949, 950, 1250, 1251, 1252, OS_CP_UTF8};
  for (int round = 0; round < 4000; ++round) {
    const uint32_t cp = pages[rng() % CountOf(pages)];
    std::string bytes(rng() % 64, 0);
    // Values run from 1 to 255. A zero byte would end the text early and leave the rest of the
    // exact-sized input unread.
    for (char& b : bytes) b = char(1 + rng() % 255);
    const std::vector<char> in(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
    const int size = 1 + int(rng() % 80);
    std::vector<wchar> wide(static_cast<size_t>(size));
    const int n = OsCodePageToWide(wide.data(), in.data(), size, cp);
    ASSERT_TRUE(n >= 0 && n < size && wide[size_t(n)] == 0);
    const int back = 1 + int(rng() % 80);
    std::vector<char> narrow(static_cast<size_t>(back));
    // The input is the wide text just made, which may have been cut at its size, so this direction
    // also meets shortened text.
    const int m = OsWideToCodePage(narrow.data(), wide.data(), back, cp);
    ASSERT_TRUE(m >= 0 && m < back && narrow[size_t(m)] == 0);
  }
}

}  // namespace
