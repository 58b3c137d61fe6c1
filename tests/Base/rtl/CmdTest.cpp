/*
 * Drives the command-line parser from text to stored values and compares both the values and the
 * reported errors. A helper creates a parser from an option table, runs one line through it and
 * hands back the result, the error text and the still open parser, which the tests read by id and
 * then close. The masking test applies the same switch syntax without creating a parser. A fixture
 * writes response files into a scratch folder to test nesting, refusal and the wiping of secrets.
 */
#include "Base/rtl/CmdApi.h"

#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum : uint32_t { kMute = 15, kNoSound = 19, kSndAsio = 28, kSndFastBuf = 29, kSndWinmm = 30, kMap = 43, kCharacter = 41,
                  kPort = 51, kFps = 53 };

// The switches of the program's own table that the cases need.
const CmdOption kRows[] = {
    {CMD_TYPE_STRING, u"character", kCharacter}, {CMD_TYPE_UINT, u"fps", kFps},
    {CMD_TYPE_STRING, u"map", kMap},             {CMD_TYPE_BOOL, u"mute", kMute},
    {CMD_TYPE_UINT, u"port", kPort},             {CMD_TYPE_BOOL, u"nosound", kNoSound},
    {CMD_TYPE_BOOL, u"sndasio", kSndAsio},       {CMD_TYPE_BOOL, u"sndfastbuf", kSndFastBuf},
    {CMD_TYPE_BOOL, u"sndwinmm", kSndWinmm},
};

// Turns wide text into bytes for comparing and printing. Anything outside ASCII becomes a question
// mark, and null reads as empty, so a missing string compares equal to "".
std::string Narrow(const wchar* s) {
  std::string out;
  for (; s && *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}

// Every error as "kind:message;".
struct Errors {
  std::string text;
  static void Proc(const wchar* message, int kind, const wchar*, const wchar*, void* user) {
    static_cast<Errors*>(user)->text += std::to_string(kind) + ":" + Narrow(message) + ";";
  }
};

struct Parsed {
  int result;
  std::string errors;
  HCmdParser parser;
};

Parsed Parse(const CmdOption* rows, uint32_t count, const wchar* line, CmdExtraArgProc extra = nullptr) {
  // The parser is not closed here because its values are read after the parse; the caller must
  // pass it to HandleClose. The error text goes into the result, so the local Errors may end with
  // this call.
  HCmdParser parser = CmdParserCreate(rows, count);
  Errors errors;
  int result = CmdParse(parser, extra, Errors::Proc, line, &errors);
  return {result, errors.text, parser};
}

TEST(CmdParse, SwitchForms) {
  struct Case {
    const wchar* line;
    int result;
    const char* errors;
    uint32_t fps, fpsGiven, mute, muteGiven, nosound, sndasio, sndwinmm, port;
    const char* map;
  };
  // A wrong value is reported but does not fail the parse: -fps=6x keeps the 6 and returns 1,
  // while an unknown switch returns 0. Numbers take a 0x or 0 prefix, so 0x10 is 16 and 010 is 8.
  // Switches may run together in one token: in -mute-nosound the minus turns mute off and nosound
  // still follows, and in -sndasiowinmm the second switch borrows the snd prefix of the first.
  static const Case kCases[] = {
      {u"-fps=60", 1, "", 60, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"-fps:60", 1, "", 60, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"/fps60", 1, "", 60, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"-fps 60", 1, "", 60, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"  -fps\t60\r\n", 1, "", 60, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"-fps", 1, "", 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {u"-fps=6x", 1, "2:Argument fps invalid value: 6x;", 6, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"-fps=", 1, "", 0, 1, 0, 0, 0, 0, 0, 0, ""},
      {u"-port=0x10 -fps 010", 1, "", 8, 1, 0, 0, 0, 0, 0, 16, ""},
      {u"-mute+", 1, "", 0, 0, 1, 1, 0, 0, 0, 0, ""},
      {u"-mute-", 1, "", 0, 0, 0, 1, 0, 0, 0, 0, ""},
      {u"-MUTE", 1, "", 0, 0, 1, 1, 0, 0, 0, 0, ""},
      {u"-mute=yes", 1, "2:Argument mute invalid value: yes;", 0, 0, 0, 1, 0, 0, 0, 0, ""},
      {u"-mute -nosound", 1, "", 0, 0, 1, 1, 1, 0, 0, 0, ""},
      {u"-mute-nosound", 1, "", 0, 0, 0, 1, 1, 0, 0, 0, ""},
      {u"-mutenosound", 1, "", 0, 0, 1, 1, 1, 0, 0, 0, ""},
      {u"-sndasiowinmm", 1, "", 0, 0, 0, 0, 0, 1, 1, 0, ""},
      {u"-sndasiomute+", 1, "", 0, 0, 1, 1, 0, 1, 0, 0, ""},
      {u"-map \"Great Temple\" -mute", 1, "", 0, 0, 1, 1, 0, 0, 0, 0, "Great Temple"},
      {u"-map=Ascalon -map Kryta", 1, "", 0, 0, 0, 0, 0, 0, 0, 0, "Kryta"},
      {u"-mute -fps 30 -map", 1, "", 30, 1, 1, 1, 0, 0, 0, 0, ""},
      {u"-nosuch", 0, "0:Invalid argument: nosuch;4:Too many arguments: -nosuch;", 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {u"-mute-nosuch -fps 1", 0, "0:Invalid argument: nosuch;4:Too many arguments: -mute-nosuch;", 0, 0, 0, 1, 0,
       0, 0, 0, ""},
      {u"mute", 0, "4:Too many arguments: mute;", 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {u"", 1, "", 0, 0, 0, 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.line));
    Parsed p = Parse(kRows, std::size(kRows), c.line);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.errors, c.errors);
    EXPECT_EQ(CmdGetValue(p.parser, kFps), c.fps);
    // The given mark separates a switch set to 0 from one never set: -mute- gives value 0 and mark
    // 1, while -fps with no value at the end of the line leaves both at 0.
    EXPECT_EQ(CmdGetOption(p.parser, kFps)->given, c.fpsGiven);
    EXPECT_EQ(CmdGetValue(p.parser, kMute), c.mute);
    EXPECT_EQ(CmdGetOption(p.parser, kMute)->given, c.muteGiven);
    EXPECT_EQ(CmdGetValue(p.parser, kNoSound), c.nosound);
    EXPECT_EQ(CmdGetValue(p.parser, kSndAsio), c.sndasio);
    EXPECT_EQ(CmdGetValue(p.parser, kSndWinmm), c.sndwinmm);
    // No row sets this one; a nonzero value would mean that the shared snd prefix was matched to
    // the wrong switch.
    EXPECT_EQ(CmdGetValue(p.parser, kSndFastBuf), 0u);
    EXPECT_EQ(CmdGetValue(p.parser, kPort), c.port);
    EXPECT_EQ(Narrow(CmdGetString(p.parser, kMap)), c.map);
    EXPECT_EQ(Narrow(CmdGetString(p.parser, kCharacter)), "");
    HandleClose(p.parser);
  }
}

TEST(CmdParse, TypesFlagsAndPositionals) {
  // The optional positional stands first in the table, yet in "12 name" the required id 5 gets 12
  // and id 7 gets the name: the required slot is filled before the optional one.
  const CmdOption rows[] = {
      {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, 7},
      {CMD_KIND_REQUIRED | CMD_TYPE_UINT, nullptr, 5},
      {CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_ON, u"sound", 1000},  // beyond the direct lookup
      {CMD_TYPE_INT, u"x", 2},
      {CMD_TYPE_FLOAT, u"scale", 3},
      {CMD_TYPE_BOOL | CMD_FLAG_CASE_EXACT, u"Q", 4},
  };
  struct Case {
    const wchar* line;
    int result;
    const char* errors;
    uint32_t first, sound;
    int32_t x;
    float scale;
    uint32_t q;
    const char* second;
  };
  // A bare -sound flips the default-on option to 0, and -sound+ sets it to 1. Since Q must match
  // in case, -q is refused as a switch and fills the required number slot, which reads it as 0 and
  // reports error 2; the 1 then goes to the optional string. An empty quoted argument also fills
  // the number slot, as 0 and with no error.
  static const Case kCases[] = {
      {u"12 name", 1, "", 12, 1, 0, 0, 0, "name"},
      {u"-sound 7", 1, "", 7, 0, 0, 0, 0, ""},
      {u"-sound+ -x=-0x10 -scale:2.5 -Q 1", 1, "", 1, 1, -16, 2.5f, 1, ""},
      // A refused switch group is a positional argument like any other.
      {u"-q 1", 1, "0:Invalid argument: q;2:Argument  invalid value: -q;", 0, 1, 0, 0, 0, "1"},
      {u"-x", 0, "3:Too few arguments;", 0, 1, 0, 0, 0, ""},
      {u"1 2 3", 0, "4:Too many arguments: 3;", 1, 1, 0, 0, 0, "2"},
      {u"\"\" b", 1, "", 0, 1, 0, 0, 0, "b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.line));
    Parsed p = Parse(rows, std::size(rows), c.line);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.errors, c.errors);
    EXPECT_EQ(CmdGetValue(p.parser, 5), c.first);
    EXPECT_EQ(CmdGetValue(p.parser, 1000), c.sound);
    EXPECT_EQ((int32_t)CmdGetValue(p.parser, 2), c.x);
    EXPECT_EQ(CmdGetFloat(p.parser, 3), c.scale);
    EXPECT_EQ(CmdGetValue(p.parser, 4), c.q);
    EXPECT_EQ(Narrow(CmdGetString(p.parser, 7)), c.second);
    HandleClose(p.parser);
  }
  // The extra-argument procedure takes what no positional slot holds.
  Parsed p = Parse(rows, std::size(rows), u"1 2 3 4", [](const wchar* arg, void*) { return int(arg[0] == '3'); });
  // The procedure accepts "3" by returning 1 and refuses "4" by returning 0, so only the 4 is
  // reported and fails the parse.
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.errors, "4:Too many arguments: 4;");
  HandleClose(p.parser);
}

TEST(CmdParse, LongRunOfSwitchesInOneTokenTakesLinearTime) {
  // A million characters of "mutenosound..." (what a hostile response file
  // can hold): measuring the rest of the token for every switch would take
  // minutes.
  std::u16string line = u"-";
  for (int i = 0; i < 90909; ++i) line += u"mutenosound";
  line += u"+";
  auto start = std::chrono::steady_clock::now();
  Parsed p = Parse(kRows, std::size(kRows), line.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.errors, "");
  EXPECT_EQ(CmdGetValue(p.parser, kMute), 1u);
  EXPECT_EQ(CmdGetValue(p.parser, kNoSound), 1u);
  EXPECT_LT(seconds, 10.0);
  HandleClose(p.parser);
}

// A secret value is masked wherever the parser would find it, and only there;
// masking reads on past what a parse refuses, since a secret may follow.
TEST(CmdMask, SecretValuesAreMaskedAsTheParserFindsThem) {
  std::vector<CmdOption> rows(std::begin(kRows), std::end(kRows));
  rows.push_back({CMD_TYPE_STRING | CMD_FLAG_SECRET, u"password", 45});
  // Only the value is replaced; its separator and quotes are kept. In "-map password" the word is
  // the map's value, so the text after it stays readable. A bare switch at the end or an empty
  // value after "=" gets no stars.
  struct Case {
    const char16_t* line;
    const char16_t* masked;
  } cases[] = {
      {u"-password hunter2 -mute", u"-password *** -mute"},
      {u"-password=hunter2", u"-password=***"},
      {u"/PASSWORD:hunter2", u"/PASSWORD:***"},
      {u"-passwordhunter2 -fps 30", u"-password*** -fps 30"},
      {u"  -password\t\"two words\" -map x", u"  -password\t\"***\" -map x"},
      {u"-mutepassword=hunter2", u"-mutepassword=***"},
      {u"-mute-password hunter2", u"-mute-password ***"},
      {u"-mutenosoundpasswordhunter2", u"-mutenosoundpassword***"},
      {u"-nosuch -password hunter2", u"-nosuch -password ***"},
      {u"-nosuch-password=hunter2", u"-nosuch-password=***"},
      {u"extra @file -password hunter2", u"extra @file -password ***"},
      {u"-password -password x", u"-password *** x"},  // the next token is the value, whatever it is
      {u"-map password -character hunter2", u"-map password -character hunter2"},
      {u"-password", u"-password"},
      {u"-password=", u"-password="},
      {u"-password:\"two words\" -mute", u"-password:\"***\" -mute"},  // read as "" and an argument
      {u"-password= \"x\"", u"-password= \"x\""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    StrCharArrayW out;
    CmdMaskSecrets(rows.data(), uint32_t(rows.size()), c.line, &out);
    EXPECT_EQ(std::u16string(out.Data()), c.masked);
  }
}

TEST(CmdParse, ProgrammingErrors) {
  // A positional row must have no name and a switch row must have one; breaking either rule is
  // caught when the parser is created.
  const CmdOption namedPositional[] = {{CMD_KIND_REQUIRED | CMD_TYPE_UINT, u"n", 1}};
  const CmdOption unnamedSwitch[] = {{CMD_TYPE_UINT, nullptr, 1}};
  const CmdOption badType[] = {{0x500, u"n", 1}};
  EXPECT_XQ_ASSERT(CmdParserCreate(namedPositional, 1), "positional");
  EXPECT_XQ_ASSERT(CmdParserCreate(unnamedSwitch, 1), "positional");
  EXPECT_XQ_ASSERT(CmdParserCreate(badType, 1), "type");
  HCmdParser parser = CmdParserCreate(kRows, std::size(kRows));
  EXPECT_XQ_ASSERT(CmdGetOption(parser, 99), "id");
  EXPECT_XQ_ASSERT(CmdGetValue(parser, 1000), "id");
  HandleClose(parser);
}

// Response files in a scratch folder.
class CmdResponse : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-cmd-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    ASSERT_TRUE(mkdtemp(tmpl));
    m_dir = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the recorded files go first.
    for (const std::string& f : m_files) unlink(f.c_str());
    rmdir(m_dir.c_str());
  }
  // Writes 16-bit text (with a byte-order mark unless told otherwise) and
  // returns the file's path.
  std::u16string Write(const char* name, const std::u16string& text, bool mark = true) {
    std::string path = m_dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    std::u16string all = (mark ? u"\uFEFF" : u"") + text;
    // Low byte first: the mark U+FEFF lands in the file as FF FE.
    for (char16_t c : all) {
      fputc(c & 0xFF, f);
      fputc(c >> 8, f);
    }
    fclose(f);
    m_files.push_back(path);
    return Path(name);
  }
  std::u16string Path(const char* name) {
    std::string path = m_dir + "/" + name;
    return std::u16string(path.begin(), path.end());
  }
  std::string m_dir;
  std::vector<std::string> m_files;
};

TEST_F(CmdResponse, FilesNestWithTheSameStateUpToTheLimit) {
  // A switch at the end of a file takes its value from the text after it.
  std::u16string inner = Write("inner.rsp", u"-map \"Lion's Arch\"");
  std::u16string outer = Write("outer.rsp", u"-mute\r\n@" + inner + u"\r\n-nosound -fps");
  Parsed p = Parse(kRows, std::size(kRows), (u"@" + outer + u" 30 -sndasio").c_str());
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.errors, "");
  EXPECT_EQ(CmdGetValue(p.parser, kMute), 1u);
  EXPECT_EQ(CmdGetValue(p.parser, kNoSound), 1u);
  EXPECT_EQ(CmdGetValue(p.parser, kSndAsio), 1u);
  EXPECT_EQ(CmdGetValue(p.parser, kFps), 30u);
  EXPECT_EQ(Narrow(CmdGetString(p.parser, kMap)), "Lion's Arch");
  HandleClose(p.parser);

  // Eight files deep is allowed; a ninth is refused.
  std::u16string next = Write("level8.rsp", u"-mute");
  // Built from the inside out, since each file names the one below it. After the loop next is the
  // path of level1.rsp, so a parse opens levels 1 to 8, exactly eight files.
  for (int level = 7; level >= 1; --level) {
    std::string name = "level" + std::to_string(level) + ".rsp";
    next = Write(name.c_str(), u"@" + next);
  }
  p = Parse(kRows, std::size(kRows), (u"@" + next).c_str());
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(CmdGetValue(p.parser, kMute), 1u);
  HandleClose(p.parser);
  std::u16string level0 = Write("level0.rsp", u"@" + next);
  p = Parse(kRows, std::size(kRows), (u"@" + level0).c_str());
  EXPECT_EQ(p.result, 0);
  // With level0 in front, level8 becomes the ninth file, and the error names that one, not the
  // file given on the command line.
  EXPECT_EQ(p.errors, "1:Invalid file: " + Narrow(Path("level8.rsp").c_str()) + ";");
  HandleClose(p.parser);
}

// A password in a response file reaches the heap only in buffers that are
// wiped before they are freed.
TEST_F(CmdResponse, APasswordInAFileIsWipedFromEveryFreedBuffer) {
  const CmdOption rows[] = {{CMD_TYPE_STRING | CMD_FLAG_SECRET, u"password", 45}, {CMD_TYPE_BOOL, u"mute", kMute}};
  const std::u16string secret = u"Qz7-unusual-secret";
  const std::u16string path = Write("secret.rsp", u"-mute -password " + secret);
  struct Watch {
    std::u16string secret;
    bool seen = false;
  } watch{secret};
  // Installed before the parser exists and removed only after it is closed, so buffers freed while
  // parsing and those freed at closing are both examined.
  MemTestWatchFrees(
      [](const void* block, size_t size, void* user) {
        auto* w = static_cast<Watch*>(user);
        const auto* bytes = static_cast<const uint8_t*>(block);
        const auto* s = reinterpret_cast<const uint8_t*>(w->secret.data());
        const size_t n = w->secret.size() * 2;
        // Tries every byte offset, since the text may start anywhere in a block. Adding n to i,
        // rather than subtracting it from size, keeps blocks shorter than the secret from wrapping
        // around.
        for (size_t i = 0; i + n <= size && !w->seen; ++i) w->seen = memcmp(bytes + i, s, n) == 0;
      },
      &watch);
  HCmdParser parser = CmdParserCreate(rows, std::size(rows));
  const int ok = CmdParse(parser, nullptr, nullptr, (u"@" + path).c_str(), nullptr);
  const std::u16string got = CmdGetString(parser, 45);
  HandleClose(parser);
  MemTestWatchFrees(nullptr, nullptr);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(got, secret);
  EXPECT_FALSE(watch.seen);
}

TEST_F(CmdResponse, BadFilesAreRefusedWithError1) {
  // The path is needed before the file exists, because the file includes itself. It is opened
  // again and again until the nesting limit refuses it.
  std::u16string self = Path("self.rsp");
  Write("self.rsp", u"-mute @" + self);
  std::u16string noMark = Write("nomark.rsp", u"-mute", false);
  std::u16string empty = Write("empty.rsp", u"", false);
  // This call records the path for cleanup; the file is then overwritten with a single byte, half
  // a mark.
  std::u16string oneByte = Write("odd.rsp", u"", false);
  FILE* f = fopen((m_dir + "/odd.rsp").c_str(), "wb");
  fputc(0xFF, f);
  fclose(f);
  // Stored low byte first, U+FFFE gives the bytes FE FF, the mark of big-endian text.
  std::u16string swapped = Write("swapped.rsp", u"\uFFFE-mute", false);
  // The last path is the scratch folder itself, which is not a regular file.
  for (const std::u16string& path : {self, noMark, empty, oneByte, swapped, Path("missing.rsp"), Path("")}) {
    SCOPED_TRACE(Narrow(path.c_str()));
    Parsed p = Parse(kRows, std::size(kRows), (u"-fps 5 @" + path + u" -nosound").c_str());
    EXPECT_EQ(p.result, 0);
    // Only the 16 characters of the fixed prefix are compared, as the path differs from case to
    // case.
    EXPECT_EQ(p.errors.substr(0, 16), "1:Invalid file: ");
    EXPECT_EQ(CmdGetValue(p.parser, kFps), 5u);
    EXPECT_EQ(CmdGetValue(p.parser, kNoSound), 0u);  // the parse stopped at the file
    HandleClose(p.parser);
  }
}

}  // namespace
