// The template store over a temporary user folder: files written by the
// test are what a scan finds, and what the store saves is read back from disk.
#include "Base/rtl/FileApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Event/GameEventApi.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/worldstate/WsKit.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Cuts each UTF-16 unit down to one char, so the result is faithful for ASCII names, paths and
// codes only. Test names should stay within ASCII.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Gives a template the encoder accepts: a primary profession and one fixed skill of it. Only the
// second skill varies, so Build(0) and Build(x) with another skill encode to different codes, and
// a test can tell which of two templates a file holds.
TemplateSkill Build(uint32_t skill) {
  TemplateSkill t{};
  t.primary = 1;
  t.skills[0] = kGdSkillOfProfession[1];
  t.skills[1] = skill;
  return t;
}

// Expected file contents come from the encoder itself, so the tests compare what the store wrote
// with the code for the same template and hold no literal code strings.
std::string Code(const TemplateSkill& t) {
  StrCharArrayW code;
  AcctSkillTemplateEncode(&t, &code);
  return Narrow(code.Data());
}

class AcctTemplateTest : public WsKit {
 protected:
  // The factory has to be in place before WsKit::SetUp, or the context made there could lack the
  // account client that the assertion looks for.
  void SetUp() override {
    AcctCliInstallFactory();
    WsKit::SetUp();
    ASSERT_NE(AcctCliGetContext(), nullptr);
    wchar root[ACCT_TEMPLATE_PATH_MAX];
    AcctTemplateRootPath(ACCT_TEMPLATE_SKILL, root);
    skills = Narrow(root);  // the user folder is spelled with backslashes
    for (char& c : skills)
      if (c == '\\') c = '/';
    ASSERT_FALSE(skills.empty()) << "no user folder";
    // Removes the folder above the skill folder, so whatever an earlier run left beside it goes
    // too. Each test starts with no skill folder at all, which the refusal test relies on when it
    // checks that none exists.
    fs::remove_all(fs::path(skills).parent_path());
  }
  void TearDown() override {
    fs::remove_all(fs::path(skills).parent_path());
    WsKit::TearDown();
  }

  // Takes a path relative to the skill folder with forward slashes and makes the folders on the
  // way. Binary mode keeps a line end such as \r\n as given.
  void Write(const std::string& rel, const std::string& text) {
    const fs::path p = fs::path(skills) / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // scan or load straight after sees the whole text.
    std::ofstream(p, std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so comparing the result with a real code also fails
  // when the file was never written.
  std::string Read(const std::string& rel) {
    std::ifstream in(fs::path(skills) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Walks one folder level of kind 0. The cursor starts at 0, each call moves it to the next id,
  // and a zero return ends the walk. Names come back with their full path below the kind's folder,
  // in the store's order, so tests with several results compare them as sets.
  std::vector<std::string> Listed(const char16_t* folder, bool subfolders) {
    std::vector<std::string> out;
    uint32_t cursor = 0;
    while (subfolders ? AcctTemplateNextSubfolder(0, folder, &cursor) : AcctTemplateNextInFolder(0, folder, &cursor))
      out.push_back(Narrow(subfolders ? AcctTemplateFolderPath(cursor) : AcctTemplateName(cursor)));
    return out;
  }
  // Looks a record up by its full name with an exact, case-sensitive match, and returns 0 when
  // there is none. The folder part keeps its trailing backslash because the folder query expects
  // it: PvP\Fire is searched in PvP\, and Top in the empty folder.
  uint32_t IdOf(const char16_t* name) {
    uint32_t cursor = 0;
    const std::u16string want = name;
    const size_t slash = want.rfind(u'\\');
    const std::u16string folder = slash == std::u16string::npos ? u"" : want.substr(0, slash + 1);
    while (AcctTemplateNextInFolder(0, folder.c_str(), &cursor))
      if (AcctTemplateName(cursor) == want) return cursor;
    return 0;
  }

  std::string skills;
};

TEST(AcctTemplateNames, CleaningKeepsNamesInsideTheirFolder) {
  const struct {
    const char16_t* name;
    const char16_t* clean;  // null: refused
  } kCases[] = {
      {u"  ..My: Build?  ", u"My Build"}, {u"...", nullptr},        {u"  ", nullptr},
      {u"\\x\\y", u"x\\y"},                {u"a\\\\\\b\\", u"a\\b"}, {u"../../etc/passwd", u"etcpasswd"},
      {u"\t<Ok>|\"*", u"Ok"},
  };
  for (const auto& c : kCases) {
    wchar out[ACCT_TEMPLATE_PATH_MAX];
    EXPECT_EQ(AcctTemplateCleanName(c.name, out, ACCT_TEMPLATE_PATH_MAX), c.clean ? 1 : 0) << Narrow(c.name);
    if (c.clean) EXPECT_EQ(std::u16string(out), c.clean) << Narrow(c.name);
  }
  // The size counts the terminator: four units hold abc and the null. A name cut short this way
  // still counts as a success.
  wchar small[4];
  EXPECT_EQ(AcctTemplateCleanName(u"abcdef", small, 4), 1);
  EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(AcctTemplateTest, SaveWritesTheCleanedFileAndOverwritesByName) {
  uint32_t result = 0;
  const TemplateSkill a = Build(0), b = Build(kGdSkillOfProfession[0]);
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"  ..My: Build?  ", &a, &result), 1);
  EXPECT_EQ(result, ACCT_TEMPLATE_OK);
  EXPECT_EQ(Read("My Build.txt"), Code(a));
  const auto added = events.Of<GameEvtAcctTemplateAdded>();
  ASSERT_EQ(added.size(), 1u);
  const uint32_t id = added[0]->Value();

  // The lookup ignores case, but the file keeps the spelling of its first save. The overwrite is
  // therefore read back under My Build.txt and reported as saved with the id from the first save.
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"my build", &b, &result), 1) << "names match without regard to case";
  EXPECT_EQ(Read("My Build.txt"), Code(b));
  const auto saved = events.Of<GameEvtAcctTemplateSaved>();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]->Value(), id);

  for (const char16_t* bad : {u"...", u"  "}) {
    EXPECT_EQ(AcctTemplateSaveSkill(0, bad, &a, &result), 0);
    EXPECT_EQ(result, ACCT_TEMPLATE_BAD_NAME);
  }
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"\\x\\y", &a, &result), 1);
  EXPECT_EQ(Read("x/y.txt"), Code(a)) << "a rooted name stays under the kind's folder";
}

// Each template breaks one thing: no primary profession, twelve attributes, equipment slot 8, or a
// style of 1 on an otherwise empty entry.
TEST_F(AcctTemplateTest, TemplatesTheCodeCannotHoldAreRefusedUnwritten) {
  TemplateSkill noPrimary = Build(0);
  noPrimary.primary = 0;
  TemplateSkill twelve = Build(0);
  twelve.attribCount = 12;
  TemplateEquip slot8{};
  slot8.count = 1;
  slot8.entries[0].slot = 8;
  TemplateEquip style1{};
  style1.count = 1;
  style1.entries[0].style = 1;
  uint32_t result = 9;
  EXPECT_EQ(AcctTemplateSaveSkill(0, u"a", &noPrimary, &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_UNDECODABLE);
  EXPECT_EQ(AcctTemplateSaveSkill(0, u"b", &twelve, &result), 0);
  EXPECT_EQ(AcctTemplateSaveEquip(0, u"c", &slot8, &result), 0);
  EXPECT_EQ(AcctTemplateSaveEquip(0, u"d", &style1, &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_UNDECODABLE);
  // SetUp removed the folder, so its absence shows that a refused save leaves neither a file nor
  // an empty folder behind.
  EXPECT_FALSE(fs::exists(skills));
  EXPECT_TRUE(events.Of<GameEvtAcctTemplateAdded>().empty());
}

TEST_F(AcctTemplateTest, ScanListsFoldersAndFilesOnceUntilForgotten) {
  Write("Top.txt", Code(Build(0)));
  Write("PvP/Fire.txt", Code(Build(0)));
  Write("PvP/Deep/Low.txt", Code(Build(0)));
  Write("Other/PvP/Ghost.txt", Code(Build(0)));
  Write("notes.dat", "x");
  AcctTemplateScan(0);
  EXPECT_EQ(AcctTemplateScanned(0), 1);
  EXPECT_EQ(AcctTemplateScanned(1), 0);
  ASSERT_EQ(events.Of<GameEvtAcctTemplatesScanned>().size(), 1u);
  EXPECT_TRUE(events.Of<GameEvtAcctTemplateAdded>().empty()) << "a scan's records are not announced";

  // notes.dat is missing from the list because only files with the txt extension become records,
  // and the extension is not part of the name.
  EXPECT_EQ(Listed(u"", false), std::vector<std::string>{"Top"});
  // Folders match by their whole path from the kind's root, so Ghost in Other\PvP does not show up
  // here.
  EXPECT_EQ(Listed(u"PvP\\", false), std::vector<std::string>{"PvP\\Fire"});
  const std::vector<std::string> top = Listed(u"", true);
  EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), (std::set<std::string>{"PvP", "Other"}));
  EXPECT_EQ(Listed(u"PvP\\", true), std::vector<std::string>{"PvP\\Deep"});
  const uint32_t fire = IdOf(u"PvP\\Fire");
  ASSERT_NE(fire, 0u);
  EXPECT_EQ(std::u16string(AcctTemplateDisplayName(fire)), u"Fire");
  EXPECT_EQ(AcctTemplateKind(fire), 0u);
  EXPECT_EQ(AcctTemplateFlag(fire), 0u);

  Write("Later.txt", Code(Build(0)));
  AcctTemplateScan(0);
  EXPECT_EQ(IdOf(u"Later"), 0u) << "a second scan does nothing";
  events.Take();
  AcctTemplateForget(0);
  // Four records go: Top, Fire, Low and Ghost. Later.txt is on disk, but the scan that ran after
  // it was written added nothing.
  EXPECT_EQ(events.Of<GameEvtAcctTemplateRemoved>().size(), 4u);
  EXPECT_EQ(AcctTemplateScanned(0), 0);
  AcctTemplateScan(0);
  EXPECT_NE(IdOf(u"Later"), 0u);
}

TEST_F(AcctTemplateTest, LoadingDecodesCachesAndReportsFileProblems) {
  // Text after the code's line must not spoil the load, so this file carries a line break and more
  // text behind a valid code.
  Write("Good.txt", Code(Build(kGdSkillOfProfession[0])) + "\r\n trailing");
  Write("Bad.txt", "!!!!");
  // The code's reader refuses a skill that may not stand in a template.
  Write("Unusable.txt", Code(Build(kGdSkillNotUsable)));
  AcctTemplateScan(0);
  TemplateSkill got{};
  uint32_t result = 0;
  ASSERT_EQ(AcctTemplateLoadSkill(IdOf(u"Good"), &got, &result), 1);
  EXPECT_EQ(result, ACCT_TEMPLATE_OK);
  EXPECT_EQ(got.primary, 1u);
  EXPECT_EQ(got.skills[0], kGdSkillOfProfession[1]);
  EXPECT_EQ(got.skills[1], kGdSkillOfProfession[0]);
  EXPECT_EQ(AcctTemplateLoadSkill(IdOf(u"Unusable"), &got, &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_UNDECODABLE);

  const uint32_t bad = IdOf(u"Bad");
  EXPECT_EQ(AcctTemplateLoadSkill(bad, &got, &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_UNDECODABLE);
  // The file is mended on disk under the same record. The load has to read it again, which works
  // only if the earlier failure left nothing in the cache.
  Write("Bad.txt", Code(Build(0)));
  EXPECT_EQ(AcctTemplateLoadSkill(bad, &got, &result), 1) << "a failed load is not cached";

  fs::remove(fs::path(skills) / "Good.txt");
  EXPECT_EQ(AcctTemplateLoadSkill(IdOf(u"Good"), &got, &result), 1) << "served from the cache";
  Write("Gone.txt", "x");
  // A finished scan blocks further ones, so the store must forget the kind before it can find
  // Gone.txt. Removing the file after the scan leaves a record without a file, which gives a file
  // error and not a decoding one.
  AcctTemplateForget(0);
  AcctTemplateScan(0);
  fs::remove(fs::path(skills) / "Gone.txt");
  EXPECT_EQ(AcctTemplateLoadSkill(IdOf(u"Gone"), &got, &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_FILE_ERROR);
}

TEST_F(AcctTemplateTest, RenameAndDeleteKeepRecordsInStepWithFiles) {
  const TemplateSkill a = Build(0), b = Build(kGdSkillOfProfession[0]);
  uint32_t result = 0;
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"One", &a, &result), 1);
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Two", &b, &result), 1);
  const uint32_t one = IdOf(u"One"), two = IdOf(u"Two");

  // The target differs from Two only in case and still counts as taken. The refusal must leave
  // both files with their own contents.
  EXPECT_EQ(AcctTemplateRename(one, u"two", &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_FILE_ERROR);
  EXPECT_EQ(Read("One.txt"), Code(a));
  EXPECT_EQ(Read("Two.txt"), Code(b));

  // Renaming into a folder that does not exist yet makes that folder.
  ASSERT_EQ(AcctTemplateRename(one, u"Sub\\Three", &result), 1);
  EXPECT_FALSE(fs::exists(fs::path(skills) / "One.txt"));
  EXPECT_EQ(Read("Sub/Three.txt"), Code(a));
  EXPECT_EQ(IdOf(u"One"), 0u);
  const uint32_t three = IdOf(u"Sub\\Three");

  // Deleting a file that is open here, or that is gone, keeps the record.
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateRootPath(0, root);
  const std::u16string twoPath = std::u16string(root) + u"/Two.txt";
  uint32_t error = 0;
  HFile open = FileOpen(twoPath.c_str(), FILE_OPEN_READ, &error);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(AcctTemplateDelete(two, &result), 0);
  EXPECT_EQ(result, ACCT_TEMPLATE_FILE_ERROR);
  // The handle has to be closed before the later delete of Two, which is expected to succeed.
  HandleClose(open);
  fs::remove(fs::path(skills) / "Sub/Three.txt");
  EXPECT_EQ(AcctTemplateDelete(three, &result), 0);
  EXPECT_EQ(IdOf(u"Sub\\Three"), three);

  events.Take();
  ASSERT_EQ(AcctTemplateDelete(two, &result), 1);
  EXPECT_FALSE(fs::exists(fs::path(skills) / "Two.txt"));
  ASSERT_EQ(events.Of<GameEvtAcctTemplateRemoved>().size(), 1u);
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Four", &a, &result), 1);
  // Ids are reused, so one held past a delete can come to name a different template.
  EXPECT_EQ(IdOf(u"Four"), two) << "the freed id goes to the next record";
}

// A file found with a dot in its name or folder keeps its own path: it is
// listed as found and loads, renames and deletes; a save into such a folder
// stays in it.
TEST_F(AcctTemplateTest, FilesWithADotKeepTheirOwnPath) {
  const TemplateSkill a = Build(0), b = Build(kGdSkillOfProfession[0]);
  Write("Build v1.2.txt", Code(a));
  Write("Season 1.0/Fire.txt", Code(b));
  Write("Loud.TXT", Code(a));
  AcctTemplateScan(0);
  const std::vector<std::string> top = Listed(u"", false);
  // Only the last extension is taken off, so Build v1.2.txt keeps its inner dot, and the extension
  // is matched in either case.
  EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), (std::set<std::string>{"Build v1.2", "Loud"}));
  EXPECT_EQ(Listed(u"", true), std::vector<std::string>{"Season 1.0"});
  EXPECT_EQ(Listed(u"Season 1.0\\", false), std::vector<std::string>{"Season 1.0\\Fire"});
  const uint32_t build = IdOf(u"Build v1.2"), fire = IdOf(u"Season 1.0\\Fire"), loud = IdOf(u"Loud");
  ASSERT_TRUE(build && fire && loud);
  EXPECT_EQ(std::u16string(AcctTemplateDisplayName(fire)), u"Fire");

  TemplateSkill got{};
  uint32_t result = 0;
  for (uint32_t id : {build, fire, loud}) {
    SCOPED_TRACE(Narrow(AcctTemplateName(id)));
    EXPECT_EQ(AcctTemplateLoadSkill(id, &got, &result), 1);
    EXPECT_EQ(result, ACCT_TEMPLATE_OK);
  }
  // The loop loaded Loud last, so this checks its template, whose second skill is empty; Fire's is
  // not.
  EXPECT_EQ(got.skills[1], 0u);
  // Saved over by its own name, the file found is the one written.
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"loud", &b, &result), 1);
  EXPECT_EQ(Read("Loud.TXT"), Code(b));
  // This tells the two spellings apart only on a file system that is case-sensitive.
  EXPECT_FALSE(fs::exists(fs::path(skills) / "loud.txt"));

  // A save into the found folder (the list's path leads with a backslash).
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"\\Season 1.0\\New: one", &a, &result), 1);
  EXPECT_EQ(Read("Season 1.0/New one.txt"), Code(a));
  EXPECT_NE(IdOf(u"Season 1.0\\New one"), 0u);
  // Cleaning a new name drops its dots, which would turn Season 1.0 into Season 10. The existing
  // folder is matched first and keeps its dot, while the new file name still loses its colon.
  EXPECT_FALSE(fs::exists(fs::path(skills) / "Season 10"));

  ASSERT_EQ(AcctTemplateRename(fire, u"Season 1.0\\Ice", &result), 1);
  EXPECT_FALSE(fs::exists(fs::path(skills) / "Season 1.0/Fire.txt"));
  EXPECT_EQ(Read("Season 1.0/Ice.txt"), Code(b));
  ASSERT_EQ(AcctTemplateDelete(build, &result), 1);
  EXPECT_FALSE(fs::exists(fs::path(skills) / "Build v1.2.txt"));
  EXPECT_EQ(IdOf(u"Build v1.2"), 0u);
}

TEST(AcctTemplateCodes, CodeKindTellsSkillFromEquipment) {
  TemplateEquip equip{};
  equip.count = 1;
  // One entry with item 5 is enough to make a code of the equipment kind, and the same item must
  // come back from the decoder below.
  equip.entries[0] = {2, 5, 0, {}, 0};
  StrCharArrayW code;
  AcctEquipTemplateEncode(&equip, &code);
  EXPECT_EQ(AcctTemplateCodeKind(code.Data()), 1u);
  EXPECT_EQ(AcctTemplateCodeKind(u"!!"), 2u);
  TemplateEquip back{};
  EXPECT_EQ(AcctEquipTemplateDecode(code.Data(), &back, nullptr), 1) << "a null result is allowed";
  EXPECT_EQ(back.entries[0].item, 5u);
}

}  // namespace
