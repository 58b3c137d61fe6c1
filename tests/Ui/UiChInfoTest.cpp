// The character info panel: the lines a character's summary gives, the
// answers the select screen reads, a character the list no longer holds,
// and the stacked layout.
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Ui/UiChDialogApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// A character's summary as the tests vary it.
struct UiChInfoCharacter {
  // The cases fill these by position, so the order must stay as it is; fields left out of a list
  // keep the defaults given here.
  uint32_t profession = 1, sex = 0, secondary = 0, campaign = 1, pvp = 0, level = 20, map = 0, hall = 0;
};

// Tests put encoded summaries into the account's character list, open the panel by name and
// compare its lines with text sent through a text control of their own.
class UiChInfoTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
  }
  void TearDown() override {
    // The character list is global, so entries left here would be found by the next test.
    GcAccountTestReset();
    UiKit::TearDown();
  }
  static uint32_t Appearance(uint32_t profession, uint32_t sex) {
    return ChCliPackField(3, profession) | ChCliPackField(6, sex);
  }
  // Puts the character in the account's list with the summary's bytes.
  static void Add(const wchar* name, const std::vector<uint8_t>& bytes) {
    // A name already in the list gives back its entry, so adding "Mira Vale" again replaces the
    // earlier summary.
    GcCharacterSummary* entry = GcAccountFindOrAddCharacter(name);
    ASSERT_NE(entry, nullptr);
    ASSERT_LE(bytes.size(), sizeof entry->appearance);
    entry->appearanceSize = uint32_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), entry->appearance);
  }
  static std::vector<uint8_t> Encoded(const UiChInfoCharacter& c) {
    UiChSummary s;
    s.appearance = Appearance(c.profession, c.sex);
    s.secondary = c.secondary;
    s.campaign = c.campaign;
    s.pvp = c.pvp;
    s.level = c.level;
    s.map = c.map;
    // One non-zero element is enough to give the character a guild hall; 0 leaves it without one.
    s.guildHall[0] = c.hall;
    Array<uint8_t> out;
    UiChSummaryEncode(s, &out);
    return std::vector<uint8_t>(out.begin(), out.end());
  }
  // Unlike the delete dialog, the datum here is the name pointer itself. The height of 400 is what
  // the stacking test measures down from.
  FrId Open(const wchar* name) {
    const FrId panel = FrCreate(host, 0, 14, UiChInfoProc, reinterpret_cast<uintptr_t>(name), u"Info");
    FrSetRect(panel, {0, 0}, {300, 400});
    Frame();
    return panel;
  }
  static std::u16string Shown(FrId text) {
    Array<wchar> out;
    CtlTextGetDisplayText(text, &out);
    // An empty array may have no data to point to, so it becomes an empty string here.
    return out.Count() ? std::u16string(out.Data()) : std::u16string();
  }
  // What a text control shows for the encoded text: the same path the panel's lines take.
  std::u16string Display(const wchar* encoded) {
    const FrId probe = FrCreate(host, 0x300, 99, CtlTextProc, reinterpret_cast<uintptr_t>(encoded), nullptr);
    const std::u16string shown = Shown(probe);
    FrDestroy(probe);
    return shown;
  }
  // The panel's lines other than the name end in a gender marker, 10 for sex 1 and 11 otherwise;
  // expected texts need the same marker to match.
  std::u16string Marked(const wchar* encoded, uint32_t gender) { return Display(TextAppendId(encoded, gender)); }
  // The visible lines by child id, in stacking order.
  static std::vector<int32_t> Visible(FrId panel) {
    std::vector<int32_t> ids;
    // The ids are listed from top to bottom, not by number; the layout test walks this order and
    // fails if it is sorted.
    for (int32_t id : {3, 4, 6, 0, 1, 2, 5})
      if (FrIsVisible(FrGetChild(panel, id))) ids.push_back(id);
    return ids;
  }
  // Messages 70 to 74 ask for campaign, PvP flag, profession, secondary profession and whether the
  // summary is valid. Each answer is written through the second parameter.
  static std::vector<uint32_t> Answers(FrId panel) {
    std::vector<uint32_t> out;
    for (uint32_t msg = 70; msg <= 74; ++msg) {
      // A starting value that none of the cases expects, so a message that writes nothing shows up
      // as a mismatch.
      uint32_t v = 0xEEEE;
      FrSendMsg(panel, msg, 0, reinterpret_cast<uintptr_t>(&v));
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(UiChInfoTest, TheLinesAndAnswersOfACharacter) {
  const uint32_t hallNone = 0;
  const struct {
    const char* what;
    UiChInfoCharacter c;
    std::vector<int32_t> visible;
    const wchar* (*professions)();  // the encoded line before its marker; null: not checked
    uint32_t kind;
    bool campaignLine;
    std::vector<uint32_t> answers;  // 70 to 74
  } cases[] = {
      {"pvp", {1, 0, 0, 1, 1, 20, 0, hallNone}, {3, 4, 6, 1, 2}, nullptr, 457, false, {1, 1, 1, 0, 1}},
      {"campaign 2 with a secondary", {2, 1, 5, 2, 0, 15, 0, 0}, {3, 4, 6, 0, 1, 2},
       [] {
         return TextFormatId(767, 10, TextFromId(ConstGetProfessionNameId(2)), 11,
                             TextFromId(ConstGetProfessionNameId(5)), 0);
       },
       456, true, {2, 0, 2, 5, 1}},
      {"no profession", {11, 0, 0, 3, 0, 1, 0, 0}, {3, 4, 6, 0, 1, 2},
       [] { return TextFromId(3); }, 456, true, {3, 0, 11, 0, 1}},
      {"one profession", {4, 0, 0, 1, 0, 1, 0, 0}, {3, 4, 6, 0, 1, 2},
       [] { return TextFromId(ConstGetProfessionNameId(4)); }, 456, true,
       {1, 0, 4, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = u"Mira Vale";
    Add(name.c_str(), Encoded(c.c));
    const FrId panel = Open(name.c_str());
    EXPECT_EQ(Visible(panel), c.visible);
    // Follows the character's sex, so the second case expects marker 10 and the others 11.
    const uint32_t gender = c.c.sex == 1 ? 10 : 11;
    EXPECT_EQ(Shown(FrGetChild(panel, 3)), Display(TextFormatId(8, 7, name.c_str(), 0))) << "the name, unmarked";
    EXPECT_EQ(Shown(FrGetChild(panel, 6)), Marked(TextFromId(c.kind), gender));
    EXPECT_EQ(Shown(FrGetChild(panel, 1)), Marked(TextFormatId(458, 1, c.c.level, 0), gender));
    if (c.campaignLine)
      EXPECT_EQ(Shown(FrGetChild(panel, 0)), Marked(TextFromId(ConstGetChapterWordB(c.c.campaign)), gender));
    if (c.professions) EXPECT_EQ(Shown(FrGetChild(panel, 4)), Marked(c.professions(), gender));
    EXPECT_EQ(Answers(panel), c.answers);
    // The next case opens its panel under the same child id, so this one goes first.
    FrDestroy(panel);
  }
}

TEST_F(UiChInfoTest, ShortConvertedAndMissingSummaries) {
  // An 8-byte short form: the appearance word, then a word the panel ignores.
  const uint32_t shortWord = Appearance(6, 1);
  std::vector<uint8_t> shortForm(8, 0);
  // The appearance word is stored lowest byte first; the other four bytes stay 0.
  for (int i = 0; i < 4; ++i) shortForm[i] = uint8_t(shortWord >> (8 * i));
  // A version-3 record, valid only once converted.
  std::vector<uint8_t> older(37, 0);
  older[0] = 3;
  older[2] = 7;
  const struct {
    const char* what;
    const std::vector<uint8_t>* bytes;  // null: not in the list
    std::vector<int32_t> visible;
    std::vector<uint32_t> answers;
    bool logged;
  } cases[] = {
      {"short form", &shortForm, {3, 4, 6, 0, 1, 2}, {1, 0, 6, 0, 1}, false},
      {"converted", &older, {3, 5}, {0xFFFFFFFF, 0, 11, 11, 0}, false},
      {"gone from the list", nullptr, {3, 5}, {0xFFFFFFFF, 0, 11, 11, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the last case would still find the entry of the case before it, and nothing
    // would be missing.
    GcAccountTestReset();
    if (c.bytes) Add(u"Mira Vale", *c.bytes);
    LogLines log;
    const FrId panel = Open(u"Mira Vale");
    EXPECT_EQ(Visible(panel), c.visible);
    EXPECT_EQ(Answers(panel), c.answers);
    // An entry that is present but unusable shows the same notice as a missing one, but does not
    // log this line.
    EXPECT_EQ(log.Has("no longer holds"), c.logged);
    // Child 5 is the notice line, which replaces all lines but the name. It takes marker 11, as
    // there is no sex to read.
    if (c.visible.back() == 5) EXPECT_EQ(Shown(FrGetChild(panel, 5)), Marked(TextFromId(460), 11));
    else EXPECT_EQ(Shown(FrGetChild(panel, 1)), Marked(TextFormatId(458, 1, 0u, 0), 10)) << "level 0, female";
    FrDestroy(panel);
  }
}

// The guild hall goes before the map: the first case has hall 7 and map 1 and expects text 511,
// not the map's name. A map number past the table gives an empty line.
TEST_F(UiChInfoTest, ThePlaceLine) {
  const uint32_t map = 1;
  const struct {
    const char* what;
    uint32_t hall, map;
    uint32_t place;  // the place's text, 0: an empty line
  } cases[] = {
      {"guild hall", 7, map, 511},
      {"map", 0, map, ConstGetMission(map)->words[MISSION_W_NAME]},
      {"neither", 0, 0, 0},
      {"a map past the table", 0, CONST_MAP_COUNT + 3, 0},
  };
  // Each panel first shows a character with a place, so a line left as it
  // was would show the wrong one.
  Add(u"Other One", Encoded({1, 0, 0, 1, 0, 5, 0, 9}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UiChInfoCharacter ch;
    ch.hall = c.hall;
    ch.map = c.map;
    Add(u"Mira Vale", Encoded(ch));
    const FrId panel = Open(u"Other One");
    // Message 75 switches an open panel to the character named in the first parameter.
    FrSendMsg(panel, 75, reinterpret_cast<uintptr_t>(u"Mira Vale"), 0);
    // Even an empty line carries the marker, so the expected text is built from an empty string
    // rather than left out.
    const std::u16string expected =
        c.place ? Marked(TextFormatId(455, 10, TextFromId(c.place), 0), 11) : Marked(u"", 11);
    EXPECT_EQ(Shown(FrGetChild(panel, 2)), expected);
    EXPECT_EQ(Shown(FrGetChild(panel, 3)), Display(TextFormatId(8, 7, u"Mira Vale", 0)));
    FrDestroy(panel);
  }
}

TEST_F(UiChInfoTest, ACampaignOutsideOneToFiveLeavesAnEmptyLine) {
  // Campaign 4 fills the line first, so text left over from this character would be noticed after
  // the switch to campaign 0.
  Add(u"Other One", Encoded({1, 0, 0, 4, 0, 5, 0, 0}));
  Add(u"Mira Vale", Encoded({1, 0, 0, 0, 0, 5, 0, 0}));
  const FrId panel = Open(u"Other One");
  FrSendMsg(panel, 75, reinterpret_cast<uintptr_t>(u"Mira Vale"), 0);
  // The line stays visible though empty; it is the PvP character whose campaign line is hidden.
  EXPECT_TRUE(FrIsVisible(FrGetChild(panel, 0)));
  EXPECT_EQ(Shown(FrGetChild(panel, 0)), Marked(u"", 11));
}

TEST_F(UiChInfoTest, AnAnswerWithoutAPlaceIsAProgramError) {
  Add(u"Mira Vale", Encoded({}));
  const FrId panel = Open(u"Mira Vale");
  // A zero second parameter gives the panel nowhere to write, and all five messages must assert on
  // it.
  for (uint32_t msg = 70; msg <= 74; ++msg) EXPECT_XQ_ASSERT(FrSendMsg(panel, msg, 0, 0), "no place for the answer");
}

TEST_F(UiChInfoTest, HiddenLinesTakeNoSpaceAndTheSizeGrowsWithTheText) {
  // A PvP character: the campaign line in the middle is hidden.
  Add(u"Mira Vale", Encoded({1, 0, 0, 1, 1, 20, 0, 0}));
  const FrId panel = Open(u"Mira Vale");
  ASSERT_EQ(Visible(panel), (std::vector<int32_t>{3, 4, 6, 1, 2}));
  const float half = FrGetLineHeight(panel) / 2;
  // Visible lines stack down from the top inset, half a line apart.
  float top = 400 - 15;
  for (int32_t id : Visible(panel)) {
    Vec2 pos{}, size{};
    FrGetGeometry(FrGetChild(panel, id), &pos, &size, nullptr, nullptr);
    // The gap also applies above the first line: with a line height of 16 its top edge is at 385 -
    // 8 = 377.
    EXPECT_FLOAT_EQ(pos.y + size.y, top - half) << "line " << id;
    EXPECT_FLOAT_EQ(pos.x, 15) << "line " << id << ": the box's inset from its left side";
    // The line's lower edge is where the gap to the next one starts.
    top = pos.y;
  }
  const Vec2 full = FrGetPreferredSize(panel, {0, 0});
  EXPECT_GE(full.x, 256.0f);
  EXPECT_GE(full.y, 140.0f);
  // The invalid summary shows one line: never smaller than the least size.
  GcAccountTestReset();
  // The list is empty now, so naming the same character again makes the panel read it anew and
  // fall back to the notice.
  FrSendMsg(panel, 75, reinterpret_cast<uintptr_t>(u"Mira Vale"), 0);
  const Vec2 notice = FrGetPreferredSize(panel, {0, 0});
  // Exact values here: the notice needs less than 256 by 140, so the least size decides both.
  EXPECT_EQ(notice.x, 256.0f);
  EXPECT_EQ(notice.y, 140.0f);
  EXPECT_GT(full.y, notice.y) << "five lines need more than the least height";
}

}  // namespace
