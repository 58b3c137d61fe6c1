/*
 * Tests profiles, ini-style settings that map a section, a key and an index to a value. The
 * fixture gives each test an empty profile and a temporary folder, with helpers that write files,
 * load them and return results as narrow text. Tests either load a text and compare the values and
 * the written form, or set values, write them and load them back. Loading adds to what the profile
 * already holds, so a test that needs a clean start closes the handle and creates a new one.
 */
#include "Base/rtl/ProfileApi.h"

#include "Base/rtl/LogApi.h"
#include "FileSizeLimit.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Null becomes "<null>", so it can be told from an empty string. Characters from 0x80 up become
// '?', which is how U+FEFF appears in the expected texts.
std::string Narrow(const wchar* s) {
  if (!s) return "<null>";
  std::string out;
  for (; *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be an array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/xq-profile-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    m_dir = tmpl;
    m_profile = ProfileCreate();
  }
  void TearDown() override {
    // A test that closes the profile itself has to set m_profile to null, or it would be closed
    // twice.
    if (m_profile) HandleClose(m_profile);
    for (const std::string& f : m_files) unlink(f.c_str());
    rmdir(m_dir.c_str());
  }
  // Builds the full path and also records it in m_files, because rmdir removes only an empty
  // folder. A path that is recorded twice or never written does no harm: unlink fails and TearDown
  // goes on.
  std::u16string Path(const char* name) {
    std::string path = m_dir + "/" + name;
    m_files.push_back(path);
    return std::u16string(path.begin(), path.end());
  }
  void WriteBytes(const char* name, const std::string& bytes) {
    // Called only to record the file for removal.
    Path(name);
    FILE* f = fopen((m_dir + "/" + name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // 16-bit little-endian text behind a byte-order mark.
  void Write(const char* name, const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    // Low byte first: '[' is written as 5B 00.
    for (char16_t c : text) {
      bytes += char(c & 0xFF);
      bytes += char(c >> 8);
    }
    WriteBytes(name, bytes);
  }
  // Adds the text to whatever m_profile holds. A failed ASSERT here ends this helper but not the
  // test that called it.
  void Load(const std::u16string& text) {
    Write("in.ini", text);
    ASSERT_EQ(ProfileLoad(m_profile, Path("in.ini").c_str()), 1);
  }
  std::string Get(const wchar* section, const wchar* key, uint32_t index) {
    return Narrow(ProfileGetString(m_profile, section, key, u"<default>", index));
  }
  // Checks the byte-order mark at index 0 and returns the text behind it, so expected strings are
  // written without the mark.
  std::string Serialized() {
    StrCharArrayW out;
    ProfileSerialize(m_profile, &out);
    EXPECT_EQ(out[0], 0xFEFF);
    return Narrow(out.Data() + 1);
  }
  // Names come in the order of the profile. The enumeration is a handle of its own and has to be
  // closed.
  std::vector<std::string> Sections() {
    std::vector<std::string> names;
    HProfSectionEnum e = ProfileEnumSections(m_profile);
    while (const wchar* n = ProfileNextSection(e)) names.push_back(Narrow(n));
    HandleClose(e);
    return names;
  }

  std::string m_dir;
  std::vector<std::string> m_files;
  HProfile m_profile = nullptr;
};

// One fixture per syntax rule: the file, and the values read back from it
// ("<default>" when absent or empty) and its written form.
TEST_F(Profile, SyntaxRules) {
  struct Read {
    const wchar* section;
    const wchar* key;
    uint32_t index;
    const char* value;
  };
  // One rule with its input. A null written means that only the values are checked.
  struct Case {
    const char* rule;
    const wchar* text;
    std::vector<Read> reads;
    const char* written;
  };
  // Worked example for the repeated key: k=a,b,c is followed by k=x, which gives x,b,c, and then
  // by k=,y, which gives an empty value, y and c. A value left out before a comma therefore counts
  // as given and clears its index, while a comma at the end of the line adds nothing.
  const Case kCases[] = {
      {"comment right after the mark; ';' after a letter is text",
       u";first\r\n[S]\r\nk=a;b ;c\r\n", {{u"S", u"k", 0, "a;b"}}, "[S]\r\nk=a;b\r\n\r\n"},
      {"white space around values", u"[S]\r\nkey=a, b ,c\r\n", {{u"S", u"key", 0, "a"}, {u"S", u"key", 1, "b"},
       {u"S", u"key", 2, "c"}}, "[S]\r\nkey=a,b,c\r\n\r\n"},
      {"quotes keep commas and spaces", u"[S]\r\nkey=\"a,b\" ,c\r\nq= \" x ;\" \r\n",
       {{u"S", u"key", 0, "a,b"}, {u"S", u"key", 1, "c"}, {u"S", u"q", 0, " x ;"}}, nullptr},
      {"quoted line breaks are kept, carriage returns dropped", u"[S]\r\nk=\"a\r\nb\",c\r\n",
       {{u"S", u"k", 0, "a\nb"}, {u"S", u"k", 1, "c"}}, nullptr},
      {"empty value before a comma, none at the end of a line", u"key=,x\r\nk2=x,\r\nk3=\r\n",
       {{u"", u"key", 0, "<default>"}, {u"", u"key", 1, "x"}, {u"", u"k2", 0, "x"}, {u"", u"k2", 1, "<default>"}},
       "[]\r\nkey=,x\r\nk2=x\r\nk3=\r\n\r\n"},
      {"a name without '=' defines the key", u"[S]\r\n  lonely  \r\nother ;note\r\n", {{u"S", u"lonely", 0,
       "<default>"}}, "[S]\r\nlonely=\r\nother=\r\n\r\n"},
      {"names keep spelling, match without case", u"[Audio]\r\nVolume = 4\r\n[AUDIO]\r\nvolume=5,6\r\n",
       {{u"audio", u"VOLUME", 0, "5"}, {u"aUdIo", u"volume", 1, "6"}}, "[Audio]\r\nVolume=5,6\r\n\r\n"},
      {"a repeated key overwrites only the indexes it gives", u"[S]\r\nk=a,b,c\r\nk=x\r\nk=,y\r\n",
       {{u"S", u"k", 0, "<default>"}, {u"S", u"k", 1, "y"}, {u"S", u"k", 2, "c"}}, "[S]\r\nk=,y,c\r\n\r\n"},
      {"a header ends at the line end; text after ']' starts a key", u"[S\r\na=1\r\n[T]b=2\r\n[E]\r\n",
       {{u"S", u"a", 0, "1"}, {u"T", u"b", 0, "2"}}, "[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n\r\n[E]\r\n\r\n"},
      {"';' right after '=' is a value", u"[S]\nk=;x\nn=1 ;gone\n", {{u"S", u"k", 0, ";x"}, {u"S", u"n", 0, "1"}},
       nullptr},
      {"the end of the text ends the value", u"[S]\r\nk=abc  ", {{u"S", u"k", 0, "abc"}}, "[S]\r\nk=abc\r\n\r\n"},
      {"unterminated quote runs to the end", u"[S]\r\nk=\"a, b\r\nc", {{u"S", u"k", 0, "a, b\nc"}}, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rule);
    // Each case needs a new profile, or keys from the case before would show up in the written
    // form.
    HandleClose(m_profile);
    m_profile = ProfileCreate();
    Load(c.text);
    for (const Read& r : c.reads) EXPECT_EQ(Get(r.section, r.key, r.index), r.value) << Narrow(r.key) << r.index;
    if (c.written) {
      EXPECT_EQ(Serialized(), c.written);
    }
  }
}

TEST_F(Profile, SaveWritesTheExactBytes) {
  ProfileSetString(m_profile, u"S", u"K", u"1", 0);
  ProfileSetInt(m_profile, u"S", u"K", 2, 1);
  ASSERT_EQ(ProfileSave(m_profile, Path("out.ini").c_str()), 1);
  FILE* f = fopen((m_dir + "/out.ini").c_str(), "rb");
  ASSERT_TRUE(f);
  std::string bytes;
  for (int ch; (ch = fgetc(f)) != EOF;) bytes += char(ch);
  fclose(f);
  std::string expected = "\xFF\xFE";
  // Each of these characters is ASCII, so its 16-bit form is the character followed by a zero
  // byte.
  for (char c : std::string("[S]\r\nK=1,2\r\n\r\n")) expected += std::string(1, c) + '\0';
  EXPECT_EQ(bytes, expected);
  // The folder does not exist, so the file cannot be created and the save reports 0.
  EXPECT_EQ(ProfileSave(m_profile, (Path("no-such-folder") + u"/x.ini").c_str()), 0);
}

// Saving over a longer file leaves nothing of it behind.
TEST_F(Profile, SaveOverALongerFileCutsIt) {
  // The old file has 430 bytes with its mark and the new one needs 26, so text left over from the
  // old one would be found when the file is loaded again.
  Write("out.ini", u"[Old]\r\nlong=" + std::u16string(200, u'x') + u"\r\n");
  ProfileSetString(m_profile, u"S", u"K", u"1", 0);
  ASSERT_EQ(ProfileSave(m_profile, Path("out.ini").c_str()), 1);
  HandleClose(m_profile);
  m_profile = ProfileCreate();
  ASSERT_EQ(ProfileLoad(m_profile, Path("out.ini").c_str()), 1);
  EXPECT_EQ(Serialized(), "[S]\r\nK=1\r\n\r\n");
}

// A save that fails part-way (at the file-size limit, as on a full disk)
// keeps the profile that was saved before.
TEST_F(Profile, FailedSaveKeepsTheOldProfile) {
  ProfileSetString(m_profile, u"Old", u"K", u"kept", 0);
  ASSERT_EQ(ProfileSave(m_profile, Path("out.ini").c_str()), 1);
  // 4000 characters take 8000 bytes in the file, so the save is sure to run into the limit of
  // 4096.
  ProfileSetString(m_profile, u"New", u"long", std::u16string(4000, u'y').c_str(), 0);
  {
    // The inner block ends the limit object before the file is loaded again.
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Set());
    EXPECT_EQ(ProfileSave(m_profile, Path("out.ini").c_str()), 0);
  }
  HandleClose(m_profile);
  m_profile = ProfileCreate();
  ASSERT_EQ(ProfileLoad(m_profile, Path("out.ini").c_str()), 1);
  EXPECT_EQ(Serialized(), "[Old]\r\nK=kept\r\n\r\n");
}

// Values set by the program come back from the written form as they were:
// those the parser would split, cut or trim are quoted, the rest stay bare.
TEST_F(Profile, WrittenValuesReadBackWhole) {
  struct Case {
    const wchar* value;
    const char* written;
  };
  // A ';' opens a comment only after white space or the mark. So a;b and ;x stay bare, while "a
  // ;b" needs quotes. Commas, line breaks and white space at either end need them as well.
  const Case kCases[] = {
      {u"plain", "k=plain"},
      {u"a;b", "k=a;b"},
      {u";x", "k=;x"},
      {u"a,b", "k=\"a,b\""},
      {u"a ;b", "k=\"a ;b\""},
      {u" lead", "k=\" lead\""},
      {u"trail\t", "k=\"trail\t\""},
      {u"two\nlines", "k=\"two\nlines\""},
      {u"  ", "k=\"  \""},
      // U+FEFF counts as the byte-order mark wherever it stands: a ';' after it opens a comment.
      {u"a\uFEFF;b", "k=\"a?;b\""},
      {u"\uFEFF;", "k=\"?;\""},
      {u"a\uFEFFb;", "k=a?b;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.written);
    HandleClose(m_profile);
    m_profile = ProfileCreate();
    ProfileSetString(m_profile, u"S", u"k", c.value, 0);
    // The second value shows where the first one ends: if a,b were written bare, it would be read
    // as two values and next would move to index 2.
    ProfileSetString(m_profile, u"S", u"k", u"next", 1);
    std::string written = Serialized();
    EXPECT_EQ(written, "[S]\r\n" + std::string(c.written) + ",next\r\n\r\n");
    HandleClose(m_profile);
    m_profile = ProfileCreate();
    std::u16string text;
    // The text was narrowed before, so U+FEFF is already '?' here; the comparison below narrows
    // the expected value in the same way.
    for (char ch : written) text += char16_t(uint8_t(ch));
    Load(text);
    EXPECT_EQ(Get(u"S", u"k", 0), Narrow(c.value));
    EXPECT_EQ(Get(u"S", u"k", 1), "next");
  }
}

// Names the program gives are written bare, so the parser must read them back
// as they stand; a name it would cut, trim or read as a header or comment is a
// programming error. Odd names that do read back keep working.
TEST_F(Profile, NamesReadBackOrAreRefused) {
  struct Case {
    const wchar* section;
    const wchar* key;
  };
  // A section name is freer than a key, because inside a header only ']' and line breaks are
  // refused. So "[x", " s " and "s ;c" work as sections, while a key may not begin with '[', have
  // white space at an end or contain a ';' after white space.
  const Case kWritable[] = {
      {u"", u""},           {u"a;b", u"a;b"},     {u"[x", u"x,y"},  {u" s ", u"k\"q"},
      {u"s=1", u"in side"}, {u"s", u"a\uFEFFb"}, {u"s ;c", u"k]"}, {u"s", u"a;\tb"},
  };
  for (const Case& c : kWritable) {
    SCOPED_TRACE(Narrow(c.section) + "/" + Narrow(c.key));
    HandleClose(m_profile);
    m_profile = ProfileCreate();
    ProfileSetString(m_profile, c.section, c.key, u"v", 0);
    StrCharArrayW out;
    ProfileSerialize(m_profile, &out);
    HandleClose(m_profile);
    m_profile = ProfileCreate();
    // Loads the 16-bit text directly and not through Serialized, which would turn the U+FEFF in a
    // key into '?'. The + 1 skips the mark, since Write puts one in front again.
    Load(std::u16string(out.Data() + 1));
    // Exactly one section must come back; a name that was cut or split would show here.
    EXPECT_EQ(Sections(), std::vector<std::string>{Narrow(c.section)});
    EXPECT_EQ(Get(c.section, c.key, 0), "v");
  }
  // In each row one of the two names is at fault and the other is plain, so the assertion can come
  // only from the name under test.
  const Case kRefused[] = {
      {u"a]b", u"k"},   {u"a\nb", u"k"},  {u"a\rb", u"k"},   {u"s", u"a=b"},      {u"s", u"a\nb"},
      {u"s", u"a\rb"}, {u"s", u" lead"}, {u"s", u"trail\t"}, {u"s", u"[k"},     {u"s", u";k"},
      {u"s", u"a ;b"},  {u"s", u"a\t;b"}, {u"s", u"a\uFEFF;b"},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(Narrow(c.section) + "/" + Narrow(c.key));
    EXPECT_XQ_ASSERT(ProfileSetString(m_profile, c.section, c.key, u"v", 0), "no written form");
    EXPECT_XQ_ASSERT(ProfileSetInt(m_profile, c.section, c.key, 1, 0), "no written form");
  }
}

TEST_F(Profile, LaterFilesWinAtTheIndexesTheyGive) {
  Write("a.ini", u"[S]\r\nk=a,b,c\r\n[T]\r\nx=1\r\n");
  Write("b.ini", u"[s]\r\nK=z\r\nnew=n\r\n[U]\r\ny=2\r\n");
  // [s] and K match [S] and k without case, so z replaces a at index 0 while b and c stay. The new
  // key goes to the end of its section and [U] behind the other sections.
  ASSERT_EQ(ProfileLoad(m_profile, Path("a.ini").c_str()), 1);
  ASSERT_EQ(ProfileLoad(m_profile, Path("b.ini").c_str()), 1);
  // A missing file returns 0 and changes nothing, as the comparison below shows.
  EXPECT_EQ(ProfileLoad(m_profile, Path("missing.ini").c_str()), 0);
  EXPECT_EQ(Serialized(), "[S]\r\nk=z,b,c\r\nnew=n\r\n\r\n[T]\r\nx=1\r\n\r\n[U]\r\ny=2\r\n\r\n");
}

TEST_F(Profile, FilesWithoutTheMarkAreSkipped) {
  Load(u"[S]\r\nk=1\r\n");
  WriteBytes("ansi.ini", "[S]\r\nk=2\r\n");
  WriteBytes("empty.ini", "");
  // The length is given because the text contains zero bytes, at the first of which a plain
  // literal would end.
  WriteBytes("big-endian.ini", std::string("\xFE\xFF\0[\0S\0]", 8));
  for (const char* name : {"ansi.ini", "empty.ini", "big-endian.ini"}) {
    // The result is 1 although nothing is taken over: 0 is what a file that is not there gives,
    // and a file without the right mark does not count as that.
    EXPECT_EQ(ProfileLoad(m_profile, Path(name).c_str()), 1);
  }
  EXPECT_EQ(Serialized(), "[S]\r\nk=1\r\n\r\n");
}

// Captures the log lines of one statement as "level:text" lines.
std::string LogOf(const std::function<void()>& run) {
  // Begins at the current end of the log, so messages from earlier statements do not appear in the
  // result.
  LogCapture* capture = LogCaptureBegin(0);
  run();
  std::string lines;
  int level;
  while (const wchar* text = LogCaptureNext(capture, &level)) lines += std::to_string(level) + ":" + Narrow(text) + "\n";
  LogCaptureEnd(capture);
  return lines;
}

TEST_F(Profile, NumbersAndTheirLogLines) {
  Load(u"[N]\r\nv=0x10,12abc,abc,-7,2.5e1 ,\" 9 \",\r\n");
  struct Case {
    uint32_t index;
    uint32_t asInt;
    int32_t asSInt;
    float asFloat;
    const char* log;  // of the unsigned read
  };
  // '12abc' gives the number before the letters and a message at level 1; 'abc' gives the caller's
  // default and a message at level 2. -7 read as unsigned wraps to 0xFFFFFFF9. 2.5e1 is 2 for the
  // integer reads, which stop at the dot, and 25 for the float read. Index 6 gives the default
  // without a message, because the comma at the end of the line adds no value.
  const Case kCases[] = {
      {0, 16, 16, 16, ""},
      {1, 12, 12, 12, "1:The profile string [N]:v:'12abc' contains trailing non-whitespace characters.\n"},
      {2, 99, -99, 9.5f, "2:The profile string [N]:v:'abc' is not a valid unsigned integer.\n"},
      {3, 0xFFFFFFF9u, -7, -7, ""},
      {4, 2, 2, 25, "1:The profile string [N]:v:'2.5e1' contains trailing non-whitespace characters.\n"},
      {5, 9, 9, 9, ""},  // white space after the number is fine
      {6, 99, -99, 9.5f, ""},  // absent
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    std::string log = LogOf([&] { EXPECT_EQ(ProfileGetInt(m_profile, u"N", u"v", 99, c.index), c.asInt); });
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(ProfileGetSInt(m_profile, u"N", u"V", -99, c.index), c.asSInt);
    EXPECT_EQ(ProfileGetFloat(m_profile, u"n", u"v", 9.5f, c.index), c.asFloat);
  }
  EXPECT_EQ(LogOf([&] { ProfileGetSInt(m_profile, u"N", u"v", 0, 2); }),
            "2:The profile string [N]:v:'abc' is not a valid integer.\n");
  EXPECT_EQ(LogOf([&] { ProfileGetFloat(m_profile, u"N", u"v", 0, 2); }),
            "2:The profile string [N]:v:'abc' is not a valid float.\n");
  HandleClose(m_profile);
  m_profile = ProfileCreate();
  WriteBytes("ansi.ini", "[S]");
  // The load and the enumeration together must log this one line only.
  EXPECT_EQ(LogOf([&] { ProfileLoad(m_profile, Path("ansi.ini").c_str()), Sections(); }),
            "2:Profile: Invalid unicode file\n");
}

TEST_F(Profile, EnumerationsKeepOrderAndTheProfile) {
  Load(u"top=1\r\n[B]\r\nz=1\r\ny\r\n[A]\r\n[b]\r\nx=2\r\n");
  // top stands before the first header and so belongs to the section with the empty name. [b]
  // continues [B]: the first spelling and place are kept, and x joins the keys z and y.
  EXPECT_EQ(Sections(), (std::vector<std::string>{"", "B", "A"}));
  HProfKeyEnum keys = ProfileEnumKeys(m_profile, u"b");
  // A missing section still gives an enumeration, one that is at its end from the start and has to
  // be closed like the other.
  HProfKeyEnum none = ProfileEnumKeys(m_profile, u"missing");
  HandleClose(m_profile);  // the enumerations still hold it
  m_profile = nullptr;
  std::vector<std::string> names;
  while (const wchar* n = ProfileNextKey(keys)) names.push_back(Narrow(n));
  EXPECT_EQ(names, (std::vector<std::string>{"z", "y", "x"}));
  // Asking again after the end returns null again and does not start over.
  EXPECT_EQ(ProfileNextKey(keys), nullptr);
  EXPECT_EQ(ProfileNextKey(none), nullptr);
  // Both kinds of enumeration are handles, so the call has to find out at run time that it was
  // given a key enumeration.
  EXPECT_XQ_ASSERT(ProfileNextSection(keys), "enumeration");
  HandleClose(keys);
  HandleClose(none);
}

TEST_F(Profile, NullArgumentsAreProgrammingErrors) {
  EXPECT_XQ_ASSERT(ProfileSetString(m_profile, u"S", u"k", nullptr, 0), "value");
  EXPECT_XQ_ASSERT(ProfileGetString(nullptr, u"S", u"k", u"", 0), "handle");
  EXPECT_XQ_ASSERT(ProfileGetString(m_profile, nullptr, u"k", u"", 0), "section");
}

}  // namespace
