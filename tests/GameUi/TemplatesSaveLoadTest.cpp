// The template save and load windows, opened as the game view opens them, on
// a temporary user folder with templates in the top folder and in "Sub":
// naming and folder rows, saving and its failures, a hero's equipment and a
// hero dismissed, a handed-over template, and loading with its checks,
// requests and chat lines.
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Engine/Text/TextApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmInputDriver.h"
#include "support/gameui/GmTemplateFiles.h"
#include "support/gameui/GmTemplatesKit.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

class TemplatesSaveLoadTest : public GmTemplatesKit {
 protected:
  void SetUp() override {
    GmTemplatesKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    openWindows = true;
    GmTemplateFilesClear();
    heard_ = std::make_unique<GmEventHeard>(std::initializer_list<uint32_t>{GameEvtCommText::kNumber});
    // The player's build: two ranked attributes of profession 1 and two skills the code can hold.
    Attribute(1, 10);
    Attribute(3, 7);
    Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords({20, 36, 0, 0, 0, 0, 0, 0})},
               {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
  }
  void TearDown() override {
    heard_.reset();
    GmTemplateFilesClear();
    prefs_.reset();
    GmTemplatesKit::TearDown();
  }

  static std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
  template <class T>
  static std::string CodeOf(const T& t) { return GmTemplateCode(t); }
  static SkillTemplate Skills(uint32_t primary) {
    SkillTemplate t{};
    t.primary = primary;
    t.skills[0] = primary == 1 ? 20 : 0;
    return t;
  }
  static void Write(uint32_t kind, const std::string& name, const std::string& code) {
    GmTemplateWrite(kind, name, code);
  }
  static std::string Read(uint32_t kind, const std::string& name) { return GmTemplateRead(kind, name); }
  // Skills: "Fire" (profession 1) and "Water" (profession 2) at the top, "Sub\Deep" below.
  static void Demo() {
    Write(0, "Fire", CodeOf(Skills(1)));
    Write(0, "Water", CodeOf(Skills(2)));
    Write(0, "Sub/Deep", CodeOf(Skills(1)));
  }

  static FrId Kid(FrId w, int32_t id) { return FrGetChild(w, id); }
  static bool Shown(FrId w, int32_t id) { return Kid(w, id) && FrIsVisible(Kid(w, id)); }
  static bool Enabled(FrId w, int32_t id) { return Kid(w, id) && FrIsEnabled(Kid(w, id)); }
  void Type(FrId w, const std::u16string& text) {
    CtlEditSetText(Kid(w, TEMPLATES_SAVE_CHILD_NAME), text.c_str());
    FrNotifyParent(Kid(w, TEMPLATES_SAVE_CHILD_NAME), 6, 0, 0);
    Frame();
  }
  void Enter(FrId w) {
    FrNotifyParent(Kid(w, TEMPLATES_SAVE_CHILD_NAME), 9, 0, 0);
    Frame();
  }
  void Press(FrId w, int32_t id) {
    FrNotifyParent(Kid(w, id), 6, 0, 0);
    Frame();
  }
  static std::u16string NameOf(FrId w) {
    const FrId edit = Kid(w, TEMPLATES_SAVE_CHILD_NAME);
    std::vector<wchar> buf(CtlEditGetTextLength(edit) + 1, 0);
    CtlEditGetText(edit, uint32_t(buf.size()), buf.data());
    return buf.data();
  }
  static TemplatesListSelection Selected(FrId list) {
    TemplatesListSelection sel{99, 99};
    FrSendMsg(list, TEMPLATES_LIST_MSG_SELECTED, 0, reinterpret_cast<uintptr_t>(&sel));
    return sel;
  }
  static std::string PathOf(FrId list) {
    wchar path[ACCT_TEMPLATE_PATH_MAX] = {};
    FrSendMsg(list, TEMPLATES_LIST_MSG_PATH, reinterpret_cast<uintptr_t>(path), 0);
    return Narrow(path);
  }
  static uint32_t IdOf(uint32_t kind, const std::u16string& name) {
    uint32_t cursor = 0;
    const size_t slash = name.rfind(u'\\');
    const std::u16string folder = slash == std::u16string::npos ? u"" : name.substr(0, slash + 1);
    while (AcctTemplateNextInFolder(kind, folder.c_str(), &cursor))
      if (AcctTemplateName(cursor) == name) return cursor;
    return 0;
  }
  // A click on the list's row of the stored template, as the player selects it.
  void Select(FrId list, uint32_t kind, const std::u16string& name) {
    const int32_t id = int32_t(2 * IdOf(kind, name) + 1);
    const FrId row = CtlFrameListGetItem(CtlViewGetContent(Kid(list, TEMPLATES_LIST_CHILD_VIEW)), id);
    ASSERT_NE(row, 0u) << Narrow(name);
    Frame();
    const FrRect r = GmInputDriver::RootRect(row);
    const Vec2 at{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    input_.Press(FrButtonLeft, at, false);
    input_.Release(FrButtonLeft, at);
    Frame();
  }
  // Kai deactivated (0x1000003B), as the character client announces a dismissed hero.
  static void Dismiss() {
    GameEvtCharActiveHeroRec gone{5, kGmPvpKitHero, kGmPvpKitHeroBag, 0, {}, 0};
    GameEvtSend<GameEvtCharHeroDeactivated>(&gone);
  }
  // The chat lines since the last call; each holds its text's ids and parameters.
  Strings Chat() { return heard_->Take(); }
  static bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  std::unique_ptr<GmEventHeard> heard_;
  GmInputDriver input_;
};

// Saving the player's skills: a name of an existing template in another case
// selects it, and saving overwrites its file with the build and posts 50529
// with the kind's text and the path; the window closes.
TEST_F(TemplatesSaveLoadTest, SaveOverAnExistingName) {
  Demo();
  const FrId w = RequestStore(false, 0, kGmVendorKitOwnAgent);
  ASSERT_TRUE(w);
  const FrId list = Kid(w, TEMPLATES_SAVE_CHILD_LIST);
  EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE)) << "no name yet";
  EXPECT_TRUE(Kid(Kid(w, TEMPLATES_SAVE_CHILD_SUMMARY), TEMPLATES_SUMMARY_CHILD_SKILLS)) << "the build is shown";
  Type(w, u"fIRE");
  EXPECT_EQ(Selected(list).index, IdOf(0, u"Fire"));
  EXPECT_EQ(Selected(list).isTemplate, 1u);
  ASSERT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
  Chat();
  Press(w, TEMPLATES_SAVE_CHILD_SAVE);
  EXPECT_FALSE(StoreWindow(false, 0)) << "closed after saving";
  SkillTemplate build{};
  SkillTemplateFromCharacter(kGmVendorKitOwnAgent, &build);
  EXPECT_EQ(Read(0, "Fire"), CodeOf(build)) << "the file of any case is overwritten";
  const Strings chat = Chat();
  ASSERT_EQ(chat.size(), 1u) << ::testing::PrintToString(chat);
  EXPECT_TRUE(Has(chat[0], "50529")) << chat[0];
  EXPECT_TRUE(Has(chat[0], "54246")) << chat[0];
  EXPECT_TRUE(Has(chat[0], "\\\\Fire")) << "the selected template's name, in the folder shown: " << chat[0];
}

// Folder names: "Sub\" selects the folder's row and empties the name; the
// open-folder button replaces the save button and Enter opens the folder;
// "..\" selects the parent row, whose button says 27.
TEST_F(TemplatesSaveLoadTest, FolderNames) {
  Demo();
  const FrId w = RequestStore(false, 0, kGmVendorKitOwnAgent);
  const FrId list = Kid(w, TEMPLATES_SAVE_CHILD_LIST);
  Type(w, u"sub\\");
  EXPECT_EQ(NameOf(w), u"");
  EXPECT_EQ(Selected(list).isTemplate, 0u);
  EXPECT_NE(Selected(list).index, 0u);
  EXPECT_FALSE(Shown(w, TEMPLATES_SAVE_CHILD_SAVE));
  EXPECT_TRUE(Shown(w, TEMPLATES_SAVE_CHILD_OPEN));
  Enter(w);
  EXPECT_EQ(PathOf(list), "\\Sub\\");
  Type(w, u"..\\");
  EXPECT_EQ(NameOf(w), u"");
  EXPECT_EQ(Selected(list).index, 0u);
  EXPECT_EQ(Selected(list).isTemplate, 0u);
  EXPECT_TRUE(Shown(w, TEMPLATES_SAVE_CHILD_OPEN));
  Type(w, u"nothing\\");
  EXPECT_EQ(NameOf(w), u"nothing\\") << "an unknown folder changes nothing";
  Type(w, u"deep");
  EXPECT_EQ(Selected(list).index, IdOf(0, u"Sub\\Deep")) << "templates of the folder shown";
  EXPECT_TRUE(Shown(w, TEMPLATES_SAVE_CHILD_SAVE));
}

// Failures as one table: a name of dots is no usable name (54104); a file the
// disk refuses to write, a folder in its place (54103). The window closes
// either way.
TEST_F(TemplatesSaveLoadTest, SaveFailures) {
  struct Case {
    const char* what;
    std::u16string name;
    bool blocked;
    std::string text;
  } cases[] = {
      {"only dots", u"...", false, "54104"},
      {"a folder where the file goes", u"New", true, "54103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo();
    if (c.blocked) Write(0, "New.txt/inside", "x");
    const FrId w = RequestStore(false, 0, kGmVendorKitOwnAgent);
    Type(w, c.name);
    ASSERT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
    Chat();
    Press(w, TEMPLATES_SAVE_CHILD_SAVE);
    EXPECT_FALSE(StoreWindow(false, 0));
    const Strings chat = Chat();
    ASSERT_EQ(chat.size(), 1u) << ::testing::PrintToString(chat);
    EXPECT_TRUE(Has(chat[0], c.text)) << chat[0];
  }
}

// A hero's equipment waits for the hero's own bag template; its slot-7
// entry is left out with the count to match. Dismissed before it arrived,
// the window shows 55528 and can never save; dismissed after, it still saves.
TEST_F(TemplatesSaveLoadTest, HeroEquipment) {
  Hero(6);
  const std::vector<LoopbackTemplateEntry> entries = {{2, kPvpHelm, 0, 0, 0, 0, 0}, {7, kPvpSword, 0, 0, 0, 0, 0},
                                                      {4, kPvpCoat, 0, 0, 0, 0, 0}};
  FrId w = RequestStore(false, 1, kGmPvpKitHero);
  Type(w, u"Kai's");
  EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
  Template(kGmPvpKitBag, entries);
  Frame();
  EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE)) << "the player's bag is not the hero's";
  Template(kGmPvpKitHeroBag, entries);
  Frame();
  ASSERT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
  Dismiss();
  Frame();
  EXPECT_FALSE(Kid(w, TEMPLATES_SAVE_CHILD_WARNING)) << "a template held needs no warning";
  Press(w, TEMPLATES_SAVE_CHILD_SAVE);
  EquipTemplate saved{};
  uint32_t result = 0;
  const std::string code = Read(1, "Kai's");
  ASSERT_TRUE(AcctEquipTemplateDecode(std::u16string(code.begin(), code.end()).c_str(), &saved, &result)) << code;
  ASSERT_EQ(saved.count, 2u);
  EXPECT_EQ(saved.entries[0].slot, 2u);
  EXPECT_EQ(saved.entries[1].slot, 4u);
}

TEST_F(TemplatesSaveLoadTest, HeroDismissedBeforeItsTemplate) {
  Hero(6);
  const FrId w = RequestStore(false, 1, kGmPvpKitHero);
  Type(w, u"Kai's");
  Dismiss();
  Frame();
  ASSERT_TRUE(Kid(w, TEMPLATES_SAVE_CHILD_WARNING));
  Template(kGmPvpKitHeroBag, {{2, kPvpHelm, 0, 0, 0, 0, 0}});
  Frame();
  EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE)) << "no character: the template is never taken";
}

// A template handed over (no character) is written exactly as given; twelve
// attributes are more than the code holds and keep the save button disabled.
TEST_F(TemplatesSaveLoadTest, HandedOverTemplates) {
  SkillTemplate given = Skills(1);
  given.attribCount = 1, given.attribIds[0] = 1, given.attribValues[0] = 12;
  TemplateSaveRequest rec{0, 0, 35, reinterpret_cast<const uint32_t*>(&given)};
  GameEvtSend<GameEvtGmTemplateSave>(&rec);
  Frame();
  FrId w = StoreWindow(false, 0);
  ASSERT_TRUE(w);
  Type(w, u"Given");
  Press(w, TEMPLATES_SAVE_CHILD_SAVE);
  EXPECT_EQ(Read(0, "Given"), CodeOf(given));

  SkillTemplate twelve = Skills(1);
  twelve.attribCount = 12;
  for (uint32_t i = 0; i < 12; ++i) twelve.attribIds[i] = i, twelve.attribValues[i] = 1;
  rec.words = reinterpret_cast<const uint32_t*>(&twelve);
  GameEvtSend<GameEvtGmTemplateSave>(&rec);
  Frame();
  w = StoreWindow(false, 0);
  Type(w, u"Twelve");
  EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
}

// Loading skills: a usable template enables apply; another profession
// disables it with the refusal as its tooltip; the party's state word
// disables it too; apply sends the attribute set and the bar and posts 50524
// with the character's name, the kind's text and the template's name.
TEST_F(TemplatesSaveLoadTest, LoadSkills) {
  Demo();
  const FrId w = RequestStore(true, 0, kGmVendorKitOwnAgent);
  ASSERT_TRUE(w);
  const FrId list = Kid(w, TEMPLATES_LOAD_CHILD_LIST);
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  Select(list, 0, u"Water");
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  EXPECT_TRUE(FrHasTooltip(Kid(w, TEMPLATES_LOAD_CHILD_APPLY)));
  Select(list, 0, u"Fire");
  EXPECT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  EXPECT_FALSE(FrHasTooltip(Kid(w, TEMPLATES_LOAD_CHILD_APPLY)));
  Send(446);
  Send(478, {{1, "1"}, {2, "0"}, {3, "\"\""}});
  Send(447);
  Frame();
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY)) << "the party is busy";
  Send(446);
  Send(478, {{1, "0"}, {2, "0"}, {3, "\"\""}});
  Send(447);
  Frame();
  ASSERT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  SentIds();
  Chat();
  Press(w, TEMPLATES_LOAD_CHILD_APPLY);
  EXPECT_FALSE(StoreWindow(true, 0));
  const Ids sent = SentIds();
  EXPECT_NE(std::find(sent.begin(), sent.end(), 16u), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), 99u), sent.end());
  const Strings chat = Chat();
  ASSERT_EQ(chat.size(), 1u) << ::testing::PrintToString(chat);
  EXPECT_TRUE(Has(chat[0], "50524")) << chat[0];
  EXPECT_TRUE(Has(chat[0], "Fire")) << chat[0];
}

// A file that does not decode cannot be applied and has no refusal to
// explain; a hero dismissed shows 54099 and disables apply for good.
TEST_F(TemplatesSaveLoadTest, LoadRefusals) {
  Demo();
  Write(0, "Broken", "!!!!");
  FrId w = RequestStore(true, 0, kGmVendorKitOwnAgent);
  Select(Kid(w, TEMPLATES_LOAD_CHILD_LIST), 0, u"Broken");
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  EXPECT_FALSE(FrHasTooltip(Kid(w, TEMPLATES_LOAD_CHILD_APPLY)));
  FrDestroy(w);

  Hero(1);
  w = RequestStore(true, 0, kGmPvpKitHero);
  ASSERT_TRUE(w);
  Select(Kid(w, TEMPLATES_LOAD_CHILD_LIST), 0, u"Fire");
  ASSERT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY)) << "Kai is of profession 1 too";
  Dismiss();
  Frame();
  EXPECT_TRUE(Kid(w, TEMPLATES_LOAD_CHILD_WARNING));
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  Select(Kid(w, TEMPLATES_LOAD_CHILD_LIST), 0, u"Fire");
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
}

// Loading equipment: the items' profession decides; apply asks for the
// template's slots on the player's equipment and posts 50524.
TEST_F(TemplatesSaveLoadTest, LoadEquipment) {
  EquipTemplate helm{};
  helm.count = 1;
  helm.entries[0].slot = 2, helm.entries[0].item = kPvpHelm;
  EquipTemplate axe = helm;
  axe.entries[0].slot = 3, axe.entries[0].item = kPvpAxe2;
  Write(1, "Helm", CodeOf(helm));
  Write(1, "Axe", CodeOf(axe));
  const FrId w = RequestStore(true, 1, kGmVendorKitOwnAgent);
  const FrId list = Kid(w, TEMPLATES_LOAD_CHILD_LIST);
  Select(list, 1, u"Axe");
  EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  EXPECT_TRUE(FrHasTooltip(Kid(w, TEMPLATES_LOAD_CHILD_APPLY)));
  Select(list, 1, u"Helm");
  ASSERT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_APPLY));
  Requests(140);
  Chat();
  Press(w, TEMPLATES_LOAD_CHILD_APPLY);
  const std::vector<Ids> sent = Creations();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], kPvpHelm);
  EXPECT_EQ(sent[0][3], 2u);
  const Strings chat = Chat();
  ASSERT_EQ(chat.size(), 1u) << ::testing::PrintToString(chat);
  EXPECT_TRUE(Has(chat[0], "50524")) << chat[0];
  EXPECT_TRUE(Has(chat[0], "54245")) << chat[0];
}

}  // namespace
