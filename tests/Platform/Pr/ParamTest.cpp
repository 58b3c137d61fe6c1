/*
 * Checks how command line switches become flags, strings and numbers read by id, and how the
 * password is removed afterwards. Most tests set a command line, parse it and read the values
 * back. The later ones follow the password to two places: the process's argument area, where it is
 * overwritten in place, and the command line kept for a relaunch, where it is cut out after the
 * parse has read it.
 */
#include "Platform/Pr/ParamApi.h"

#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsPatchApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Parse resets before it reads, since a parse on top of earlier values would keep them. The
// program's name is put in front in quotes, so tests give only the switches.
class Param : public ::testing::Test {
 protected:
  void Parse(const std::u16string& args) {
    ParamTestReset();
    OsTestSetCommandLine((u"\"/opt/xq/Xq\" " + args).c_str());
    ParamParse();
  }
  void TearDown() override {
    OsTestSetCommandLine(nullptr);
    ParamTestReset();
  }
};

// Makes a string object, so that comparisons look at the text and not at the pointer.
std::u16string Str(uint32_t id) { return ParamGetString(id); }

TEST_F(Param, WithoutSwitchesEverythingIsEmpty) {
  Parse(u"");
  for (uint32_t id = 0; id <= PARAM_FLAG_LAST; ++id) EXPECT_EQ(ParamGetFlag(id), 0u) << id;
  for (uint32_t id = PARAM_STRING_FIRST; id <= PARAM_STRING_LAST; ++id) EXPECT_EQ(Str(id), u"") << id;
  for (uint32_t id = PARAM_NUMBER_FIRST; id <= PARAM_NUMBER_LAST; ++id) EXPECT_EQ(ParamGetNumber(id), 0u) << id;
}

// Values are given after a space, after an equals sign and in quotes. The two lists of flag ids
// together cover 0 to 38 with none twice, so a switch that sets a wrong flag fails as surely as
// one that sets none; the strings from 39 to 50 are covered in the same way.
TEST_F(Param, EverySwitchSetsItsId) {
  Parse(u"-authsrv a -bmp -character \"Mhenlo of Shing Jea\" -diag -dsound -dx8 -email e@x -exit -fps=60 -fqdn "
        u"-lodfull -image -map m -mce -mute -newauth -oldauth -oldfov -password p -perf -port 6112 -portal t "
        u"-portaldll d -repair -resetmap -nofqdn -noshaders -nosound -noui -sndasio -sndfastbuf -sndwinmm "
        u"-uninstall -update -windowed -prefresetlocal");
  for (uint32_t id : {1, 3, 4, 5, 6, 8, 9, 12, 15, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 33, 34, 35, 36, 37,
                      38}) {
    EXPECT_EQ(ParamGetFlag(id), 1u) << id;
  }
  for (uint32_t id : {0, 2, 7, 10, 11, 13, 14, 16, 17, 24, 31, 32}) EXPECT_EQ(ParamGetFlag(id), 0u) << id;
  EXPECT_EQ(Str(PARAM_AUTHSRV), u"a");
  EXPECT_EQ(Str(PARAM_CHARACTER), u"Mhenlo of Shing Jea");
  EXPECT_EQ(Str(PARAM_EMAIL), u"e@x");
  EXPECT_EQ(Str(PARAM_MAP), u"m");
  EXPECT_EQ(Str(PARAM_PASSWORD), u"p");
  EXPECT_EQ(Str(PARAM_PORTAL), u"t");
  EXPECT_EQ(Str(PARAM_PORTALDLL), u"d");
  for (uint32_t id : {39, 44, 46, 47, 50}) EXPECT_EQ(Str(id), u"") << id;
  EXPECT_EQ(ParamGetNumber(PARAM_FPS), 60u);
  EXPECT_EQ(ParamGetNumber(PARAM_PORT), 6112u);
  EXPECT_EQ(ParamGetNumber(52), 0u);
  EXPECT_EQ(ParamGetNumber(54), 0u);
}

// A number ends at its first other character, so 6x reads as 6.
TEST_F(Param, MalformedLinesKeepWhatWasRead) {
  Parse(u"-mute -fps=6x -nosuch -windowed");
  EXPECT_EQ(ParamGetFlag(PARAM_MUTE), 1u);
  EXPECT_EQ(ParamGetNumber(PARAM_FPS), 6u);
  EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), 0u);  // the parse stopped at the unknown switch
}

// The limit holds on both ways in, the parse and the setter, and the setter still reports 1 for a
// text it had to cut.
TEST_F(Param, LongStringsAreCutTo259Characters) {
  std::u16string longName(300, u'x');
  Parse(u"-character " + longName);
  EXPECT_EQ(Str(PARAM_CHARACTER), longName.substr(0, 259));
  EXPECT_EQ(ParamSetString(PARAM_EMAIL, longName.c_str()), 1);
  EXPECT_EQ(Str(PARAM_EMAIL).size(), 259u);
}

TEST_F(Param, SecondParseKeepsValuesSetByCode) {
  Parse(u"-fqdn -map Kamadan");
  EXPECT_EQ(ParamSetFlag(PARAM_FQDN, 0), 1);
  EXPECT_EQ(ParamSetString(PARAM_MAP, u"Droknar"), 1);
  EXPECT_EQ(ParamSetFlag(7, 5), 1);
  // Set directly and not through Parse, whose reset would drop the values under test. A flag that
  // code set to 0 counts as set, so the switch does not raise it again.
  OsTestSetCommandLine(u"Xq -fqdn -map Other");
  ParamParse();
  EXPECT_EQ(ParamGetFlag(PARAM_FQDN), 0u);
  EXPECT_EQ(ParamGetFlag(7), 5u);
  EXPECT_EQ(Str(PARAM_MAP), u"Droknar");
}

// The ids tried lie just outside their ranges: 38 is the last flag, 39 and 50 the first and last
// string, 54 the last number.
TEST_F(Param, BadIdsAreProgrammingErrors) {
  Parse(u"");
  EXPECT_XQ_ASSERT(ParamGetString(38), "ParamGetString");
  EXPECT_XQ_ASSERT(ParamGetString(51), "ParamGetString");
  EXPECT_XQ_ASSERT(ParamGetFlag(39), "ParamGetFlag");
  EXPECT_XQ_ASSERT(ParamSetFlag(39, 1), "ParamSetFlag");
  EXPECT_XQ_ASSERT(ParamSetString(50 + 1, u"x"), "ParamSetString");
  EXPECT_XQ_ASSERT(ParamGetNumber(50), "ParamGetNumber");
  EXPECT_XQ_ASSERT(ParamGetNumber(55), "ParamGetNumber");
}

// The password's value is overwritten in the argument area that every local
// user can read; an argument the command line has to quote or convert is
// hidden whole.
TEST(ParamHide, ThePasswordIsOverwrittenInTheArgumentArea) {
  using namespace std::string_literals;
  // The length never changes: up to three stars replace the value and zeros fill the rest. So
  // hunter2 with its terminator, 8 bytes, becomes 3 stars and 5 zeros, while ab becomes only 2
  // stars. The s suffix is needed because the texts contain zeros, at which a plain literal would
  // end.
  struct Case {
    std::string area, hidden;
  } cases[] = {
      {"Xq\0-password=hunter2\0-mute\0"s, "Xq\0-password=***\0\0\0\0\0-mute\0"s},
      {"Xq\0-password\0hunter2\0"s, "Xq\0-password\0***\0\0\0\0\0"s},
      {"Xq\0/PASSWORD:ab\0"s, "Xq\0/PASSWORD:**\0"s},
      {"Xq\0-mute\0-passwordhunter2\0"s, "Xq\0-mute\0-password***\0\0\0\0\0"s},
      {"Xq\0-password\0two words\0"s, "Xq\0-password\0***\0\0\0\0\0\0\0"s},
      {"Xq\0-password=p\xC3\xA4ss\0"s, "Xq\0***\0\0\0\0\0\0\0\0\0\0\0\0\0"s},
      {"Xq\0-email\0-password\0-mute\0"s, "Xq\0-email\0-password\0-mute\0"s},  // the e-mail is "-password"
      {"Xq\0-character\0hunter2\0"s, "Xq\0-character\0hunter2\0"s},
  };
  for (Case& c : cases) {
    OsHideArgumentsIn(c.area.data(), c.area.size(), ParamFindSecrets);
    EXPECT_EQ(c.area, c.hidden);
  }
}

// The command line kept for the relaunch after a patch loses the password
// once the switches are read: the relaunched program gets every other switch
// as given and no password, not even one in place of the switch's value.
TEST_F(Param, TheKeptCommandLineLosesThePassword) {
  // An empty value has to stay visible as one. If -password hunter2 -mute shrank to -password
  // -mute, the relaunched program would take -mute for the password; hence the empty quotes, and
  // the colon where the value was joined to the switch.
  struct Case {
    std::u16string args, kept;  // kept: after the program's name
  } cases[] = {
      {u"-email a@b -password hunter2 -mute", u"-email a@b -password \"\" -mute"},
      {u"-password=hunter2 -mute", u"-password= -mute"},
      {u"/PASSWORD:hunter2", u"/PASSWORD:"},
      {u"-mute -passwordhunter2", u"-mute -password:"},
      {u"-password \"two hunter2\" -windowed", u"-password \"\" -windowed"},
      {u"\"-password=two hunter2\" -mute", u"\"-password=\" -mute"},
      {u"-password=p\u00e4hunter2 -mute", u"-password= -mute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StrUtf16ToUtf8(c.args.c_str()));
    Parse(c.args);
    // Searched for and not compared, as some cases carry more text around it. Without this check
    // the later ones would also pass if the password had never been read.
    EXPECT_NE(Str(PARAM_PASSWORD).find(u"hunter2"), std::u16string::npos) << "the parse reads it first";
    const bool mute = ParamGetFlag(PARAM_MUTE), windowed = ParamGetFlag(PARAM_WINDOWED);
    const std::u16string kept = OsGetCommandLine();
    // The quotes around the program's name are gone because the line is built anew; the last check
    // of this test shows them kept when there is no password to remove.
    EXPECT_EQ(kept, u"/opt/xq/Xq " + c.kept);
    wchar relaunch[512];
    ASSERT_TRUE(OsPatchMakeCommandLine(kept.c_str(), u"/opt/xq/Xq.tmp", 1, relaunch, 512));
    EXPECT_EQ(std::u16string(relaunch).find(u"hunter2"), std::u16string::npos);
    // What the relaunched program reads from it.
    ParamTestReset();
    // No new line is set, so this reads the kept one. Without the reset before it the first
    // parse's password would still be held.
    ParamParse();
    EXPECT_EQ(Str(PARAM_PASSWORD), u"");
    EXPECT_EQ(ParamGetFlag(PARAM_MUTE), mute);
    EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), windowed);
  }
  Parse(u"-character hunter2");  // no password: the line stays as it was
  EXPECT_EQ(std::u16string(OsGetCommandLine()), u"\"/opt/xq/Xq\" -character hunter2");
}

// The system separates the arguments with zero bytes, so the file is read whole and in binary. An
// unreadable file gives an empty string, which the caller's size check rejects.
std::string ReadCmdline() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Hides the line's last three characters.
void HideTail(const wchar* line, Array<CmdTextRange>* ranges) {
  // The range runs from n - 3 up to but not including n. A line shorter than three characters
  // would wrap below zero; the size check in the test below rules that out.
  const size_t n = StrLenW(line);
  ranges->Add({n - 3, n});
}

// The process's own area is found: what /proc shows changes (in a child,
// so that this process keeps its arguments).
TEST(ParamHide, TheProcessOwnAreaIsWhatTheSystemShows) {
  const std::string before = ReadCmdline();
  ASSERT_GT(before.size(), 4u);
  std::string want = before;
  OsHideArgumentsIn(want.data(), want.size(), HideTail);
  // If hiding changed nothing, the child's comparison would succeed without proving anything.
  ASSERT_NE(want, before);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OsHideArguments(HideTail);
    // Leaves at once, without running the parent's exit handlers or the remaining tests a second
    // time; the exit code carries the result back.
    _exit(ReadCmdline() == want ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
