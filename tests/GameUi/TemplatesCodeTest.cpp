// The template code window, opened as the game view opens it on a code
// request: which buttons a typed code enables, the build of the player's
// skills and of a hero's equipment from the server's bag template, applying,
// handing the template to the save window, the chat link and the layout.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "support/LogLines.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmTemplatesKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;
using Text = std::u16string;

class TemplatesCodeTest : public GmTemplatesKit {
 protected:
  void SetUp() override {
    GmTemplatesKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    openWindows = true;
  }
  void TearDown() override {
    prefs_.reset();
    GmTemplatesKit::TearDown();
  }

  // Ranks in two attributes of profession 1 when the primary is 1.
  static SkillTemplate Skills(uint32_t primary, Ids bar = {}) {
    SkillTemplate t{};
    t.primary = primary;
    if (primary == 1) {
      t.attribCount = 2;
      t.attribIds[0] = 1, t.attribValues[0] = 10;
      t.attribIds[1] = 3, t.attribValues[1] = 7;
    }
    for (size_t i = 0; i < bar.size() && i < 8; ++i) t.skills[i] = bar[i];
    return t;
  }
  static EquipTemplate Equipment(uint32_t slot, uint32_t item) {
    EquipTemplate t{};
    t.count = 1;
    t.entries[0].slot = slot, t.entries[0].item = item;
    return t;
  }
  static Text Code(const SkillTemplate& t) {
    StrCharArrayW out(128);
    AcctSkillTemplateEncode(&t, &out);
    return Text(out.Data());
  }
  static Text Code(const EquipTemplate& t) {
    StrCharArrayW out(128);
    AcctEquipTemplateEncode(&t, &out);
    return Text(out.Data());
  }

  static FrId Kid(FrId w, int32_t id) { return FrGetChild(w, id); }
  static bool Enabled(FrId w, int32_t id) { return FrIsEnabled(Kid(w, id)) != 0; }
  static Text EditText(FrId w, int32_t id) {
    const FrId edit = Kid(w, id);
    std::vector<wchar> buf(CtlEditGetTextLength(edit) + 1, 0);
    CtlEditGetText(edit, uint32_t(buf.size()), buf.data());
    return Text(buf.data());
  }
  // Text typed into an edit: its text set, then its change notice.
  void Type(FrId w, int32_t id, const Text& text) {
    CtlEditSetText(Kid(w, id), text.c_str());
    FrNotifyParent(Kid(w, id), CTL_NOTIFY_EDIT_CHANGED, 0, 0);
    Frame();
  }
  // A click on a button: its notice to the window.
  void Press(FrId w, int32_t id) {
    FrNotifyParent(Kid(w, id), 6, 0, 0);
    Frame();
  }
  // Whether the summary shows a template: the skills' professions (an empty
  // template has none) or the equipment's first item.
  static bool SummaryShows(FrId w, uint32_t kind) {
    const FrId part = Kid(Kid(w, TEMPLATES_CODE_CHILD_SUMMARY), int32_t(kind) + 1);
    if (!part) return false;
    if (kind == TEMPLATE_EQUIPMENT) return FrIsVisible(Kid(part, 1)) != 0;
    Array<wchar> line(128);
    CtlTextMlGetSourceText(Kid(part, TEMPLATES_SKILLS_CHILD_PROFESSIONS), &line);
    return line.Count() && Text(line.Data()) != Text(TextFromId(3));
  }
  // The party's state word set (a party window opened) or cleared.
  void PartyBusy(bool busy) {
    Send(446);
    Send(478, {{1, busy ? "1" : "0"}, {2, "0"}, {3, "\"\""}});
    Send(447);
    Frame();
  }
  // The links posted since the last call.
  std::vector<Text> Links() {
    std::vector<Text> out;
    for (const GameEvtKept* e : events.Of<GameEvtGmChatLink>()) out.push_back(Text(e->RecordAs<GameEvtGmChatLink>()->link));
    events.Take();
    return out;
  }
  static SkillTemplate DecodeSkills(const Text& code) {
    SkillTemplate t{};
    uint32_t result = 0;
    EXPECT_TRUE(AcctSkillTemplateDecode(code.c_str(), &t, &result));
    return t;
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// Typed codes as one table: an invalid code enables nothing; a valid one
// always the save button, the apply button only when the player's check
// passes (and, for skills, the party is not busy), the link only with a name.
TEST_F(TemplatesCodeTest, TypedCodeButtons) {
  struct Case {
    const char* what;
    uint32_t kind;
    Text code, name;
    bool busy;
    bool apply, save, link, shown;
  } cases[] = {
      {"skills of the player's profession", 0, Code(Skills(1)), u"Fire", false, true, true, true, true},
      {"skills of another profession", 0, Code(Skills(2)), u"Fire", false, false, true, true, true},
      {"skills while the party is busy", 0, Code(Skills(1)), u"Fire", true, false, true, true, true},
      {"no name: no link", 0, Code(Skills(1)), u"", false, true, true, false, true},
      {"an invalid skill code", 0, u"not a code", u"Fire", false, false, false, false, false},
      {"an equipment code in the skill window", 0, Code(Equipment(2, kPvpHelm)), u"X", false, false, false, false,
       false},
      {"equipment of the player's profession", 1, Code(Equipment(2, kPvpHelm)), u"Helm", false, true, true, true, true},
      {"equipment while the party is busy", 1, Code(Equipment(2, kPvpHelm)), u"Helm", true, true, true, true, true},
      {"equipment of another profession", 1, Code(Equipment(3, kPvpAxe2)), u"Axe", false, false, true, true, true},
      {"an invalid equipment code", 1, u"", u"Helm", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PartyBusy(c.busy);
    const FrId w = RequestCode(0, c.kind);
    ASSERT_TRUE(w);
    Type(w, TEMPLATES_CODE_CHILD_NAME, c.name);
    Type(w, TEMPLATES_CODE_CHILD_CODE, c.code);
    EXPECT_EQ(Enabled(w, TEMPLATES_CODE_CHILD_APPLY), c.apply);
    EXPECT_EQ(Enabled(w, TEMPLATES_CODE_CHILD_SAVE), c.save);
    EXPECT_EQ(Enabled(w, TEMPLATES_CODE_CHILD_LINK), c.link);
    EXPECT_EQ(SummaryShows(w, c.kind), c.shown);
    FrDestroy(w);
  }
  // The party's state changing re-checks an open window.
  PartyBusy(false);
  const FrId w = RequestCode(0, 0, Code(Skills(1)).c_str(), u"Fire");
  EXPECT_TRUE(Enabled(w, TEMPLATES_CODE_CHILD_APPLY));
  PartyBusy(true);
  EXPECT_FALSE(Enabled(w, TEMPLATES_CODE_CHILD_APPLY));
  PartyBusy(false);
  EXPECT_TRUE(Enabled(w, TEMPLATES_CODE_CHILD_APPLY));
}

// The player's skills: the ranked attributes and the bar, 3068 kept as 411
// (a skill of profession 5: the secondary 5 stays), or without it the
// secondary nothing uses trimmed; the code edit holds their code. The
// decoded name text (request 5) fills the name edit and enables the link.
// Twelve ranked attributes are more than the code holds: no code, nothing
// enabled.
TEST_F(TemplatesCodeTest, SkillsFromThePlayer) {
  Send(184, {{1, std::to_string(kGmVendorKitOwnAgent)}, {2, "1"}, {3, "5"}, {4, "0"}});
  Attribute(1, 10);
  Attribute(3, 7);
  struct Case {
    Ids bar, kept;
    uint32_t secondary;
  } cases[] = {
      {{3068, 20, 0, 0, 0, 0, 0, 8}, {411, 20, 0, 0, 0, 0, 0, 8}, 5},
      {{36, 20, 0, 0, 0, 0, 0, 8}, {36, 20, 0, 0, 0, 0, 0, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondary);
    Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords(c.bar)},
               {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
    const FrId w = RequestCode(kGmVendorKitOwnAgent, 0);
    ASSERT_TRUE(w);
    const SkillTemplate shown = DecodeSkills(EditText(w, TEMPLATES_CODE_CHILD_CODE));
    EXPECT_EQ(shown.primary, 1u);
    EXPECT_EQ(shown.secondary, c.secondary);
    EXPECT_EQ(Ids(shown.attribIds, shown.attribIds + shown.attribCount), (Ids{1, 3}));
    EXPECT_EQ(Ids(shown.skills, shown.skills + 8), c.kept);
    EXPECT_TRUE(Enabled(w, TEMPLATES_CODE_CHILD_SAVE));
    EXPECT_TRUE(SummaryShows(w, 0));
  }
  const FrId w = CodeWindow(0);
  EXPECT_TRUE(Enabled(w, TEMPLATES_CODE_CHILD_APPLY));
  EXPECT_FALSE(Enabled(w, TEMPLATES_CODE_CHILD_LINK)) << "no name yet";
  for (uint32_t key : {4u, 5u}) {
    const FrDecodedTextRec name{key, key == 5 ? u"Skills of Hero" : u"other"};
    FrSendToTop(&FrGetRecord(w)->handlers, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&name), 0);
  }
  EXPECT_EQ(EditText(w, TEMPLATES_CODE_CHILD_NAME), u"Skills of Hero");
  EXPECT_TRUE(Enabled(w, TEMPLATES_CODE_CHILD_LINK));

  for (uint32_t a = 4; a <= 13; ++a) Attribute(a, 1);
  LogLines log;
  const FrId twelve = RequestCode(kGmVendorKitOwnAgent, 0);
  EXPECT_EQ(EditText(twelve, TEMPLATES_CODE_CHILD_CODE), u"");
  for (int32_t id : {TEMPLATES_CODE_CHILD_APPLY, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LINK})
    EXPECT_FALSE(Enabled(twelve, id)) << id;
  EXPECT_FALSE(SummaryShows(twelve, 0));
  EXPECT_TRUE(log.Has("cannot be written as a code"));
}

// A hero's equipment: asked from the server; nothing is valid until the
// hero's own bag template arrives; slot 7's entry is left out with the count
// to match, and applying to the player asks for slots 2 and 4 only.
TEST_F(TemplatesCodeTest, EquipmentFromAHero) {
  Hero(6);
  TemplateAsks();
  const FrId w = RequestCode(kGmPvpKitHero, 1);
  ASSERT_TRUE(w);
  EXPECT_EQ(TemplateAsks(), (Ids{kGmPvpKitHeroBag}));
  EXPECT_FALSE(Enabled(w, TEMPLATES_CODE_CHILD_SAVE));
  Template(kGmPvpKitBag, {{2, kPvpHelm, 0, 0, 0, 0, 0}});
  Frame();
  EXPECT_FALSE(Enabled(w, TEMPLATES_CODE_CHILD_SAVE)) << "another bag's template";
  EXPECT_EQ(EditText(w, TEMPLATES_CODE_CHILD_CODE), u"");

  Template(kGmPvpKitHeroBag, {{2, kPvpHelm, 1, kPvpInsignia, 0, 0, 0},
                              {7, kPvpSword, 0, 0, 0, 0, 0},
                              {4, kPvpCoat, 0, 0, 0, 0, 0}});
  Frame();
  EquipTemplate shown{};
  uint32_t result = 0;
  ASSERT_TRUE(AcctEquipTemplateDecode(EditText(w, TEMPLATES_CODE_CHILD_CODE).c_str(), &shown, &result));
  ASSERT_EQ(shown.count, 2u);
  EXPECT_EQ(shown.entries[0].slot, 2u);
  EXPECT_EQ(shown.entries[1].slot, 4u);
  EXPECT_EQ(EditText(w, TEMPLATES_CODE_CHILD_NAME), u"") << "a hero's window gets no name";
  ASSERT_TRUE(Enabled(w, TEMPLATES_CODE_CHILD_APPLY));
  Requests(140);
  Press(w, TEMPLATES_CODE_CHILD_APPLY);
  const std::vector<Ids> sent = Creations();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][3], 2u);
  EXPECT_EQ(sent[1][3], 4u);
  EXPECT_EQ(sent[0][0], kGmPvpKitBag) << "applied to the player's own equipment";
}

// A hero whose inventory the server has not named yet has no equipment bag:
// the code and save windows of its equipment open empty and ask for nothing,
// and a template of another bag does not fill them.
TEST_F(TemplatesCodeTest, EquipmentOfAHeroWithoutItsBagYet) {
  Send(116, {{1, "1"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}, {9, "9"}, {20, "\"Kai\""}});
  Send(184, {{1, std::to_string(kGmPvpKitHero)}, {2, "6"}, {3, "0"}, {4, "0"}});
  TemplateAsks();
  const FrId code = RequestCode(kGmPvpKitHero, 1);
  ASSERT_TRUE(code);
  const FrId save = RequestStore(false, 1, kGmPvpKitHero);
  ASSERT_TRUE(save);
  EXPECT_EQ(TemplateAsks(), Ids{});
  Template(kGmPvpKitBag, {{2, kPvpHelm, 0, 0, 0, 0, 0}});
  Frame();
  EXPECT_FALSE(Enabled(code, TEMPLATES_CODE_CHILD_SAVE));
  EXPECT_FALSE(Enabled(code, TEMPLATES_CODE_CHILD_APPLY));
  EXPECT_EQ(EditText(code, TEMPLATES_CODE_CHILD_CODE), u"");
  EXPECT_FALSE(FrIsEnabled(FrGetChild(save, TEMPLATES_SAVE_CHILD_SAVE)));
}

// Applying skills sends the attribute set and then the bar.
TEST_F(TemplatesCodeTest, ApplySkills) {
  Attribute(1, 10);
  Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})},
             {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
  const FrId w = RequestCode(0, 0, Code(Skills(1, {20, 0, 36})).c_str(), u"Fire");
  SentIds();
  Press(w, TEMPLATES_CODE_CHILD_APPLY);
  const Ids sent = SentIds();
  const auto set = std::find(sent.begin(), sent.end(), 16u), bar = std::find(sent.begin(), sent.end(), 99u);
  ASSERT_NE(set, sent.end());
  ASSERT_NE(bar, sent.end());
  EXPECT_LT(set, bar);
}

// The save button hands the template itself to the save window: the kind,
// no character and the template's 35 or 50 words.
TEST_F(TemplatesCodeTest, SaveHandsOverTheTemplate) {
  const SkillTemplate skills = Skills(1, {20});
  const EquipTemplate equipment = Equipment(2, kPvpHelm);
  struct Case {
    uint32_t kind;
    Text code;
    Ids words;
  } cases[] = {
      {0, Code(skills), Ids(reinterpret_cast<const uint32_t*>(&skills), reinterpret_cast<const uint32_t*>(&skills + 1))},
      {1, Code(equipment),
       Ids(reinterpret_cast<const uint32_t*>(&equipment), reinterpret_cast<const uint32_t*>(&equipment + 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    events.Take();
    const FrId w = RequestCode(0, c.kind, c.code.c_str(), u"");
    Press(w, TEMPLATES_CODE_CHILD_SAVE);
    const std::vector<const GameEvtKept*> saves = events.Of<GameEvtGmTemplateSave>();
    ASSERT_EQ(saves.size(), 1u);
    const TemplateSaveRequest* rec = saves[0]->RecordAs<GameEvtGmTemplateSave>();
    EXPECT_EQ(rec->kind, c.kind);
    EXPECT_EQ(rec->agent, 0u);
    ASSERT_EQ(rec->count, c.words.size());
    EXPECT_EQ(Ids(rec->words, rec->words + rec->count), c.words);
  }
}

// The chat link: "[name;code]" with the brackets and the separator taken out
// of the name, a long name cut to 259 characters, and a skill link's skills
// through the skill-id rule.
TEST_F(TemplatesCodeTest, ChatLink) {
  const Text code = Code(Skills(1, {20}));
  SkillTemplate withSealed = Skills(1, {3068, 20});
  withSealed.secondary = 3;  // 3068's profession in the demo rules
  const Text sealed = Code(withSealed);
  const Text longName(300, u'n');
  struct Case {
    Text name, code, link;
  } cases[] = {
      {u"Fire", code, u"[Fire;" + code + u"]"},
      {u"A];B[", code, u"[AB;" + code + u"]"},
      {longName, code, u"[" + Text(259, u'n') + u";" + code + u"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const FrId w = RequestCode(0, 0, c.code.c_str(), c.name.c_str());
    Links();
    Press(w, TEMPLATES_CODE_CHILD_LINK);
    EXPECT_EQ(Links(), std::vector<Text>{c.link});
  }
  const FrId w = RequestCode(0, 0, sealed.c_str(), u"Sealed");
  Links();
  Press(w, TEMPLATES_CODE_CHILD_LINK);
  const std::vector<Text> links = Links();
  ASSERT_EQ(links.size(), 1u);
  const size_t split = links[0].find(u';');
  ASSERT_NE(split, Text::npos);
  // 411 is another profession's skill in the demo rules: read what the code holds, valid or not.
  SkillTemplate sent{};
  uint32_t result = 0;
  AcctSkillTemplateDecode(links[0].substr(split + 1, links[0].size() - split - 2).c_str(), &sent, &result);
  EXPECT_EQ(sent.skills[0], 411u);
  EXPECT_EQ(sent.skills[1], 20u);
}

// The name and code edits are exactly 300 wide, whatever the window's width.
TEST_F(TemplatesCodeTest, Layout) {
  for (uint32_t kind : {0u, 1u}) {
    SCOPED_TRACE(kind);
    const FrId w = RequestCode(0, kind, kind ? Code(Equipment(2, kPvpHelm)).c_str() : Code(Skills(1)).c_str(), u"N");
    for (float width : {420.0f, 700.0f}) {
      FrSetRect(w, {10, 10}, {width, 360});
      Frame();
      for (int32_t id : {TEMPLATES_CODE_CHILD_NAME, TEMPLATES_CODE_CHILD_CODE}) {
        Vec2 pos{}, size{}, parent{};
        uint32_t flags = 0;
        FrGetGeometry(Kid(w, id), &pos, &size, &parent, &flags);
        EXPECT_EQ(size.x, 300.0f) << id;
      }
    }
  }
}

}  // namespace
