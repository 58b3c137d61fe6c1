// The template list and the manager: the rows' order, browsing folders, the
// rows following the account client's events and the character, and the
// manager's delete and rename with their chat lines.
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Engine/Text/TextApi.h"
#include "support/LogLines.h"
#include "support/content/ContentTemplates.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmInputDriver.h"
#include "support/gameui/GmTemplatesKit.h"
#include "support/gameui/GmWindowGolden.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

std::string TplNarrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

class TemplatesListTest : public GmTemplatesKit {
 protected:
  void SetUp() override {
    GmTemplatesKit::SetUp();
    for (uint32_t kind : {0u, 1u}) fs::remove_all(Folder(kind));
    heard = std::make_unique<GmEventHeard>(std::initializer_list<uint32_t>{GameEvtCommText::kNumber});
  }
  void TearDown() override {
    heard.reset();
    for (uint32_t kind : {0u, 1u}) {
      std::error_code ec;
      if (fs::exists(Folder(kind)))
        fs::permissions(Folder(kind), fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(Folder(kind), ec);
    }
    GmTemplatesKit::TearDown();
  }

  static std::string Folder(uint32_t kind) {
    wchar root[ACCT_TEMPLATE_PATH_MAX];
    AcctTemplateRootPath(kind, root);
    std::string folder;
    for (const wchar* c = root; *c; ++c) folder += *c == u'\\' ? '/' : char(*c);
    return folder;
  }
  // A skill template file of the primary profession (0: bytes no code decodes).
  static void WriteSkill(const std::string& name, uint32_t primary) {
    std::string code = "!!!!";
    if (primary) {
      SkillTemplate tpl{};
      tpl.primary = primary;
      StrCharArrayW text(64);
      AcctSkillTemplateEncode(&tpl, &text);
      code.clear();
      for (uint32_t i = 0; i < text.Count() && text[i]; ++i) code += char(text[i]);
    }
    const fs::path path = fs::path(Folder(0)) / (name + ".txt");
    fs::create_directories(path.parent_path());
    std::ofstream(path) << code;
  }
  // The demo folder of skills: top level and "Sub", usable and not.
  static void Demo() {
    WriteSkill("Build 10", 1);
    WriteSkill("Build 9", 1);
    WriteSkill("Other", 2);
    WriteSkill("Broken", 0);
    WriteSkill("Sub/Deep", 1);
    WriteSkill("Sub/Alpha", 2);
    fs::create_directories(fs::path(Folder(0)) / "Empty");
  }

  FrId List(uint32_t kind, uint32_t agent, int32_t child = 70) {
    const FrId list = view().Open(child, TemplatesListProc);
    FrSetRect(list, {10 + float(child - 70) * 310, 10}, {300, 400});
    FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, agent, 0);
    FrSendMsg(list, TEMPLATES_LIST_MSG_KIND, kind, 0);
    Frame();
    return list;
  }
  static FrId RowsOf(FrId list) { return CtlViewGetContent(FrGetChild(list, TEMPLATES_LIST_CHILD_VIEW)); }
  // The rows in order: the text, "-" after an unusable template, "*" after the selected row.
  static Strings Rows(FrId list) {
    Strings out;
    const FrId rows = RowsOf(list);
    int32_t selected = -1;
    if (!CtlFrameListGetSelection(rows, &selected)) selected = -1;
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(rows, CTL_FLIST_FIRST, 0, &id); row;
         row = CtlFrameListStep(rows, CTL_FLIST_NEXT, id, &id)) {
      Array<wchar> text(64);
      FrSendMsg(row, TEMPLATES_ROW_MSG_TEXT, 0, reinterpret_cast<uintptr_t>(&text));
      uint32_t word = 0;
      FrSendMsg(row, TEMPLATES_ROW_MSG_WORD, 0, reinterpret_cast<uintptr_t>(&word));
      std::string line = TplNarrow(text.Data());
      if ((id & 1) && word) line += "-";
      if (id == selected) line += "*";
      out.push_back(line);
    }
    return out;
  }
  FrId RowNamed(FrId list, const std::string& text) {
    const FrId rows = RowsOf(list);
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(rows, CTL_FLIST_FIRST, 0, &id); row;
         row = CtlFrameListStep(rows, CTL_FLIST_NEXT, id, &id)) {
      Array<wchar> t(64);
      FrSendMsg(row, TEMPLATES_ROW_MSG_TEXT, 0, reinterpret_cast<uintptr_t>(&t));
      if (TplNarrow(t.Data()) == text) return row;
    }
    return 0;
  }
  // A press on the row as the platform delivers it (a double click when `twice`).
  void Click(FrId row, bool twice) {
    ASSERT_NE(row, 0u);
    Frame();
    const FrRect r = GmInputDriver::RootRect(row);
    const Vec2 at{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    input().Press(FrButtonLeft, at, twice);
    input().Release(FrButtonLeft, at);
    Frame();
  }
  static std::string Path(FrId list) {
    wchar path[ACCT_TEMPLATE_PATH_MAX] = {};
    FrSendMsg(list, TEMPLATES_LIST_MSG_PATH, reinterpret_cast<uintptr_t>(path), 0);
    return TplNarrow(path);
  }
  // The caption's text, its line feeds left out unless asked for.
  static std::string Caption(FrId list, bool feeds = false) {
    Array<wchar> out(128);
    FrSendMsg(FrGetChild(list, TEMPLATES_LIST_CHILD_CAPTION), 70, 0, reinterpret_cast<uintptr_t>(&out));
    std::string text = out.Count() ? GmTextSpy(out.Data()) : std::string();
    if (!feeds) text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
  }
  static uint32_t IdOf(uint32_t kind, const std::u16string& name) {
    uint32_t cursor = 0;
    std::u16string folder;
    const size_t slash = name.rfind(u'\\');
    if (slash != std::u16string::npos) folder = name.substr(0, slash + 1);
    while (AcctTemplateNextInFolder(kind, folder.c_str(), &cursor))
      if (AcctTemplateName(cursor) == name) return cursor;
    return 0;
  }
  // The chat lines of the manager's channel since the last call.
  Strings Chat() { return heard->Take(); }

  std::unique_ptr<GmEventHeard> heard;
};

// Folders before templates, usable templates before unusable ones (another
// profession, a file that does not decode), each group in natural order; the
// parent row first below the top folder only.
TEST_F(TemplatesListTest, RowOrder) {
  Demo();
  const FrId list = List(0, kGmVendorKitOwnAgent);
  EXPECT_EQ(Rows(list), (Strings{"Empty", "Sub", "Build 9", "Build 10", "Broken-", "Other-"}));
  EXPECT_EQ(Path(list), "\\");
  Click(RowNamed(list, "Sub"), true);
  EXPECT_EQ(Rows(list), (Strings{"..", "Sub\\Deep", "Sub\\Alpha-"}));
  // Without a character nothing is unusable: the names alone decide.
  FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, 0, 0);
  EXPECT_EQ(Rows(list), (Strings{"..", "Sub\\Alpha", "Sub\\Deep"}));
}

// The caption's path wraps at its separators: in a list narrower than the
// path each line feed comes before a backslash, and the lines, each laid out at
// the list's width, are whole (none broken inside a folder's name).
TEST_F(TemplatesListTest, TheCaptionWrapsThePathAtItsSeparators) {
  Demo();
  const FrId list = List(0, kGmVendorKitOwnAgent);
  FrSetRect(list, {10, 10}, {120, 400});
  Frame();
  Click(RowNamed(list, "Sub"), true);
  const std::string caption = Caption(list, true);
  ASSERT_NE(caption.find('\n'), std::string::npos) << caption;
  for (size_t at = caption.find('\n'); at != std::string::npos; at = caption.find('\n', at + 1))
    EXPECT_EQ(caption[at + 1], '\\') << caption;
  UiTextLines lines;
  Frame();
  for (const std::string& line : lines.Unfitted()) ADD_FAILURE() << line;
}

// A double click on a folder (bit 0 of the flags) enters it, sets the
// caption and notifies 6; a single click only selects. The parent row goes
// back up; selecting the parent row in the top folder clears the selection.
TEST_F(TemplatesListTest, Browsing) {
  Demo();
  const FrId list = List(0, kGmVendorKitOwnAgent);
  FrId sub = RowNamed(list, "Sub");
  Click(sub, false);
  EXPECT_EQ(Path(list), "\\");
  EXPECT_EQ(Rows(list)[1], "Sub*");
  Click(sub, true);
  EXPECT_EQ(Path(list), "\\Sub\\");
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateKindFolder(0, root);
  TextArray want(128);
  TextArrayAppendIdFormat(&want, 8, 7, (std::u16string(root) + u"\\Sub\\").c_str(), 0);
  EXPECT_EQ(Caption(list), GmTextSpy(want.Data()));
  Click(RowNamed(list, ".."), true);
  EXPECT_EQ(Path(list), "\\");
  EXPECT_EQ(Rows(list).front(), "Empty");

  const TemplatesListSelection sub2{0, 0};
  Click(RowNamed(list, "Build 9"), false);
  FrSendMsg(list, TEMPLATES_LIST_MSG_SELECT, reinterpret_cast<uintptr_t>(&sub2), 0);
  TemplatesListSelection sel{99, 99};
  FrSendMsg(list, TEMPLATES_LIST_MSG_SELECTED, 0, reinterpret_cast<uintptr_t>(&sel));
  EXPECT_EQ(sel.index, 0u);
  EXPECT_EQ(sel.isTemplate, 1u) << "nothing selected";
  // Message 72 enters the selected folder; a selected template answers 1.
  Click(RowNamed(list, "Sub"), false);
  EXPECT_EQ(FrSendMsg(list, TEMPLATES_LIST_MSG_OPEN, 0, 0), 0u);
  EXPECT_EQ(Path(list), "\\Sub\\");
  Click(RowNamed(list, "Sub\\Deep"), false);
  EXPECT_EQ(FrSendMsg(list, TEMPLATES_LIST_MSG_OPEN, 0, 0), 1u);
}

// Every open list of the kind follows a save and a delete made elsewhere; a
// save in another folder does not show in the top folder; a reload picks up
// a file written on disk meanwhile.
TEST_F(TemplatesListTest, ListsFollowTheStore) {
  Demo();
  const FrId a = List(0, kGmVendorKitOwnAgent, 70), b = List(0, kGmVendorKitOwnAgent, 71);
  const FrId equipment = List(1, kGmVendorKitOwnAgent, 72);
  SkillTemplate tpl{};
  tpl.primary = 1;
  uint32_t result = 0;
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Build 11", &tpl, &result), 1);
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Sub\\Build 12", &tpl, &result), 1);
  const Strings want{"Empty", "Sub", "Build 9", "Build 10", "Build 11", "Broken-", "Other-"};
  EXPECT_EQ(Rows(a), want);
  EXPECT_EQ(Rows(b), want);
  EXPECT_TRUE(Rows(equipment).empty());
  ASSERT_EQ(AcctTemplateDelete(IdOf(0, u"Build 9"), &result), 1);
  EXPECT_EQ(Rows(a), (Strings{"Empty", "Sub", "Build 10", "Build 11", "Broken-", "Other-"}));
  EXPECT_EQ(Rows(b), Rows(a));
  WriteSkill("Build 1", 1);
  FrSendMsg(a, TEMPLATES_LIST_MSG_RELOAD, 0, 0);
  Frame();
  EXPECT_EQ(Rows(a), (Strings{"Empty", "Sub", "Build 1", "Build 10", "Build 11", "Broken-", "Other-"}));
  EXPECT_EQ(Rows(b), Rows(a)) << "the scan's end rebuilds every list of the kind";
  EXPECT_EQ(FrGetChild(a, TEMPLATES_LIST_CHILD_WAIT), 0u);
}

// A changed file (0x10000005) re-checks its row and moves it; a file that
// cannot be read is unusable; the tooltip is the passive summary.
TEST_F(TemplatesListTest, RowsFollowTheirFiles) {
  WriteSkill("Mine", 1);
  WriteSkill("Theirs", 2);
  WriteSkill("Gone", 1);
  const FrId list = List(0, 0);
  fs::remove(fs::path(Folder(0)) / "Gone.txt");
  FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, kGmVendorKitOwnAgent, 0);
  EXPECT_EQ(Rows(list), (Strings{"Mine", "Gone-", "Theirs-"}));
  SkillTemplate tpl{};
  tpl.primary = 1;
  uint32_t result = 0;
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Theirs", &tpl, &result), 1);
  EXPECT_EQ(Rows(list), (Strings{"Mine", "Theirs", "Gone-"}));
  tpl.primary = 3;
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Mine", &tpl, &result), 1);
  EXPECT_EQ(Rows(list), (Strings{"Theirs", "Gone-", "Mine-"}));
  EXPECT_TRUE(FrHasTooltip(RowNamed(list, "Mine")));
}

// A folder of 500 templates: the sorted insertion stays near n log n
// comparisons, and each template's file is read once: checking every row
// again (the character changing) reads none, so rows stay usable with the
// files gone.
uint64_t g_tplCompares = 0;
int TplCountingSort(FrId a, FrId b) {
  ++g_tplCompares;
  return TemplatesListSort(a, b);
}

TEST_F(TemplatesListTest, LargeFolder) {
  constexpr uint32_t kCount = 500;
  for (uint32_t i = 0; i < kCount; ++i) WriteSkill("Build " + std::to_string((i * 2654435761u) % 100000), 1);
  const FrId list = view().Open(70, TemplatesListProc);
  FrSetRect(list, {10, 10}, {300, 400});
  FrSendMsg(RowsOf(list), 84, reinterpret_cast<uintptr_t>(&TplCountingSort), 0);
  FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, kGmVendorKitOwnAgent, 0);
  g_tplCompares = 0;
  FrSendMsg(list, TEMPLATES_LIST_MSG_KIND, 0, 0);
  const Strings rows = Rows(list);
  ASSERT_EQ(rows.size(), kCount);
  EXPECT_LT(g_tplCompares, uint64_t(kCount) * 20);
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const std::string& r) { return r.back() == '-'; }));
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    const std::u16string wa(a.begin(), a.end()), wb(b.begin(), b.end());
    return StrCompareNatural(wa.c_str(), wb.c_str()) < 0;
  }));
  fs::remove_all(Folder(0));
  FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, 0, 0);
  FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, kGmVendorKitOwnAgent, 0);
  const Strings again = Rows(list);
  EXPECT_TRUE(std::none_of(again.begin(), again.end(), [](const std::string& r) { return r.back() == '-'; }))
      << "a row read its file a second time";
}

// make run's stored templates decode with the demo rules: Hero's own are
// usable, Kai's is not, and each kind has its folder "Sub".
TEST_F(TemplatesListTest, DemoTemplates) {
  const fs::path top = fs::path(Folder(0)).parent_path();
  for (const ContentTemplateFile& f : ContentDemoTemplates()) {
    fs::create_directories((top / f.path).parent_path());
    std::ofstream(top / f.path) << f.code;
  }
  const FrId skills = List(0, kGmVendorKitOwnAgent, 70), equipment = List(1, kGmVendorKitOwnAgent, 71);
  EXPECT_EQ(Rows(skills), (Strings{"Sub", "Hero fire 9", "Hero fire 10", "Kai healer-"}));
  EXPECT_EQ(Rows(equipment), (Strings{"Sub", "Helm", "Sword"}));
  Click(RowNamed(skills, "Sub"), true);
  EXPECT_EQ(Rows(skills), (Strings{"..", "Sub\\Arena"}));
  for (const char16_t* name : {u"Hero fire 9", u"Kai healer"}) {
    SkillTemplate tpl{};
    uint32_t result = 0;
    EXPECT_EQ(AcctTemplateReadSkill(IdOf(0, name), &tpl, &result), 1);
    EXPECT_NE(tpl.skills[0], 0u) << "a bar of usable skills";
  }
}

// ---- Manager -----------------------------------------------------------------------------------
class TemplatesManageTest : public TemplatesListTest {
 protected:
  FrId Manager(uint32_t kind) {
    const GameEvtGmTemplateManageRec rec{kind};
    const FrId w = view().Open(80, TemplatesManageProcOwn, reinterpret_cast<uintptr_t>(&rec), 0x20, u"TempltManage");
    FrSetRect(w, {10, 10}, {420, 400});
    Frame();
    return w;
  }
  static FrId Page(FrId manager, int32_t page) { return CtlPageGetPage(FrGetChild(manager, 0), page); }
  static FrId Btn(FrId page, int32_t id) { return FrGetChild(page, id); }
  static void Press(FrId button) { FrNotifyParent(button, 6, 0, 0); }
  static std::u16string Literal(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

// Kind 2 and kind 0 open the skill page, kind 1 the equipment page; a
// page's close button closes the manager.
TEST_F(TemplatesManageTest, PagesAndClose) {
  struct Case {
    uint32_t kind;
    int32_t shown;
  } cases[] = {{2, 0}, {0, 0}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const FrId m = Manager(c.kind);
    EXPECT_TRUE(FrIsVisible(Page(m, c.shown)));
    EXPECT_FALSE(FrIsVisible(Page(m, 1 - c.shown)));
    EXPECT_EQ(FrGetMinSize(m).x, 370.0f);
    // The list spans the page above the row of buttons.
    const FrId page = Page(m, c.shown);
    Vec2 reloadPos, reloadSize, listPos, listSize, closePos, closeSize;
    FrGetGeometry(Btn(page, TEMPLATES_MANAGE_CHILD_RELOAD), &reloadPos, &reloadSize, nullptr, nullptr);
    FrGetGeometry(FrGetChild(page, TEMPLATES_MANAGE_CHILD_LIST), &listPos, &listSize, nullptr, nullptr);
    FrGetGeometry(Btn(page, TEMPLATES_MANAGE_CHILD_CLOSE), &closePos, &closeSize, nullptr, nullptr);
    EXPECT_GE(listSize.x, closePos.x + closeSize.x - reloadPos.x);
    EXPECT_GE(listPos.y, closePos.y + closeSize.y);
    Press(Btn(Page(m, c.shown), TEMPLATES_MANAGE_CHILD_CLOSE));
    EXPECT_FALSE(FrExists(m));
  }
}

// Delete posts 54102 and the row leaves every list; a folder the disk will
// not write in posts 54100 and keeps the row; the open-folder button stands
// in for delete while a folder row is selected.
TEST_F(TemplatesManageTest, Delete) {
  Demo();
  const FrId m = Manager(0);
  const FrId page = Page(m, 0);
  const FrId list = FrGetChild(page, TEMPLATES_MANAGE_CHILD_LIST);
  const FrId other = List(0, 0, 71);
  Chat();
  Click(RowNamed(list, "Sub"), false);
  EXPECT_FALSE(FrIsVisible(Btn(page, TEMPLATES_MANAGE_CHILD_DELETE)));
  EXPECT_TRUE(FrIsVisible(Btn(page, TEMPLATES_MANAGE_CHILD_OPEN)));
  Click(RowNamed(list, "Build 9"), false);
  EXPECT_TRUE(FrIsVisible(Btn(page, TEMPLATES_MANAGE_CHILD_DELETE)));
  EXPECT_TRUE(FrIsEnabled(Btn(page, TEMPLATES_MANAGE_CHILD_DELETE)));
  Press(Btn(page, TEMPLATES_MANAGE_CHILD_DELETE));
  EXPECT_EQ(RowNamed(list, "Build 9"), 0u);
  EXPECT_EQ(RowNamed(other, "Build 9"), 0u);
  EXPECT_FALSE(fs::exists(fs::path(Folder(0)) / "Build 9.txt"));
  const Strings deleted = Chat();
  ASSERT_EQ(deleted.size(), 1u) << ::testing::PrintToString(deleted);
  EXPECT_NE(deleted[0].find("54102"), std::string::npos) << deleted[0];
  EXPECT_NE(deleted[0].find("Build 9"), std::string::npos) << deleted[0];
  EXPECT_NE(deleted[0].find("54246"), std::string::npos) << deleted[0];

  // A file the disk refuses to delete: a name that is a folder that holds something.
  fs::remove(fs::path(Folder(0)) / "Build 10.txt");
  fs::create_directories(fs::path(Folder(0)) / "Build 10.txt" / "inside");
  Click(RowNamed(list, "Build 10"), false);
  Press(Btn(page, TEMPLATES_MANAGE_CHILD_DELETE));
  EXPECT_NE(RowNamed(list, "Build 10"), 0u);
  const Strings refused = Chat();
  ASSERT_EQ(refused.size(), 1u) << ::testing::PrintToString(refused);
  EXPECT_NE(refused[0].find("54100"), std::string::npos) << refused[0];
}

// Rename to a free name posts 63269 with the old name and the new path and
// moves the file; onto a taken name posts 63270 and changes nothing; with
// nothing selected the button does nothing.
TEST_F(TemplatesManageTest, Rename) {
  Demo();
  const FrId m = Manager(0);
  const FrId page = Page(m, 0);
  const FrId list = FrGetChild(page, TEMPLATES_MANAGE_CHILD_LIST);
  Chat();
  Press(Btn(page, TEMPLATES_MANAGE_CHILD_RENAME));
  EXPECT_EQ(FrGetChild(page, TEMPLATES_MANAGE_CHILD_PANE), 0u) << "nothing selected";

  Click(RowNamed(list, "Sub"), true);
  Click(RowNamed(list, "Sub\\Deep"), false);
  struct Case {
    const char* what;
    const char* from;
    const char16_t* typed;
    const char* id;
    Strings rows;
  } cases[] = {
      {"a free name", "Sub\\Deep", u"Deeper", "63269", {"..", "Sub\\Alpha", "Sub\\Deeper"}},
      {"a taken name", "Sub\\Deeper", u"Alpha", "63270", {"..", "Sub\\Alpha", "Sub\\Deeper"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(RowNamed(list, c.from), false);
    Press(Btn(page, TEMPLATES_MANAGE_CHILD_RENAME));
    const FrId pane = FrGetChild(page, TEMPLATES_MANAGE_CHILD_PANE);
    ASSERT_NE(pane, 0u);
    const FrId go = FrGetChild(pane, TEMPLATES_PANE_CHILD_RENAME);
    EXPECT_FALSE(FrIsEnabled(go));
    const FrId edit = FrGetChild(pane, TEMPLATES_PANE_CHILD_EDIT);
    CtlEditSetText(edit, c.typed);
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
    ASSERT_TRUE(FrIsEnabled(go));
    Press(go);
    EXPECT_EQ(FrGetChild(page, TEMPLATES_MANAGE_CHILD_PANE), 0u);
    const Strings chat = Chat();
    ASSERT_EQ(chat.size(), 1u) << ::testing::PrintToString(chat);
    EXPECT_NE(chat[0].find(c.id), std::string::npos) << chat[0];
    Strings rows = Rows(list);
    for (std::string& r : rows)
      if (!r.empty() && r.back() == '*') r.pop_back();
    EXPECT_EQ(rows, c.rows);
  }
  EXPECT_TRUE(fs::exists(fs::path(Folder(0)) / "Sub" / "Alpha.txt")) << "the refused rename changed nothing";
  // A template deleted while its rename pane is open takes the pane with
  // it: the id the pane holds may come to name another template.
  Click(RowNamed(list, "Sub\\Alpha"), false);
  Press(Btn(page, TEMPLATES_MANAGE_CHILD_RENAME));
  ASSERT_NE(FrGetChild(page, TEMPLATES_MANAGE_CHILD_PANE), 0u);
  Press(Btn(page, TEMPLATES_MANAGE_CHILD_DELETE));
  EXPECT_EQ(FrGetChild(page, TEMPLATES_MANAGE_CHILD_PANE), 0u);
  EXPECT_TRUE(fs::exists(fs::path(Folder(0)) / "Sub" / "Deeper.txt"));
  EXPECT_FALSE(fs::exists(fs::path(Folder(0)) / "Sub" / "Deep.txt"));
}

// ---- Golden picture ------------------------------------------------------------------------------
class TemplatesGoldenTest : public GmWindowGoldenOn<TemplatesManageTest> {
 protected:
  TemplatesGoldenTest() { artStyle_ = ContentUiArtStyle::kPlain; }
};

// The manager's skill page one folder down, its list judged for the player:
// the parent row, a folder, a usable template and a grey one of another
// profession.
TEST_F(TemplatesGoldenTest, SkillPageInAFolder) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  WriteSkill("Sub/Deeper/Inner", 1);
  WriteSkill("Sub/Arena", 1);
  WriteSkill("Sub/Healer", 6);
  const FrId m = Manager(0);
  const FrId list = FrGetChild(Page(m, 0), TEMPLATES_MANAGE_CHILD_LIST);
  FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, kGmVendorKitOwnAgent, 0);
  const TemplatesListSelection sub{uint32_t(FrGetChildId(RowNamed(list, "Sub"))) / 2, 0};
  FrSendMsg(list, TEMPLATES_LIST_MSG_SELECT, reinterpret_cast<uintptr_t>(&sub), 0);
  FrSendMsg(list, TEMPLATES_LIST_MSG_OPEN, 0, 0);
  ASSERT_EQ(Rows(list), (Strings{"..", "Sub\\Deeper", "Sub\\Arena", "Sub\\Healer-"}));
  Place(m, Vec2{440, 300}, 0x59);
  FixCaption(list, u"Templates\\Skills\\Sub\\");
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/TemplatesManage.png", 456, 316, 2);
}

}  // namespace
