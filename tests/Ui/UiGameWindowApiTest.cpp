// The shared entry points of the game windows: web pages and text
// broadcasts, the screen query, territory names, the district choice for
// travel, skill icons and anchor flags.
#include "Base/rtl/UrlApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiDistrictKit.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>

namespace {

class UiGameWindowApiTest : public UiKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // the context's mission client is made with the context
    UiKit::SetUp();
    // Makes a failed assertion throw, which lets a test check a refused call and carry on after
    // it.
    XqInstallThrowingAssertHook();
    prefs = std::make_unique<PrDefaultsScope>();
    // The district test writes the mission language straight into this context, so a missing one
    // has to stop the test here.
    ASSERT_TRUE(MsCliGetContext());
  }
  void TearDown() override {
    // The chat test ends with a context still alive. This and the territories are state outside
    // the fixture, and would otherwise be seen by the next test.
    UiContextsDestroy();
    UiDistrictSetTerritories(0, 0);
    prefs.reset();
    UiKit::TearDown();
  }
  std::string LastText() {
    const auto sent = Events().Of<GameEvtUiTextMsg>();
    if (sent.empty()) return "(none)";
    const GameEvtUiTextMsgRec* rec = sent.back()->RecordAs<GameEvtUiTextMsg>();
    // The record's size counts the closing zero, so one is taken off. The test for 0 keeps the
    // subtraction from wrapping to a huge length.
    return std::string(rec->text, rec->size ? rec->size - 1 : 0);
  }
  std::unique_ptr<PrDefaultsScope> prefs;
};

TEST_F(UiGameWindowApiTest, WebPagesOneToFiftyOneAreBroadcastForTheRootToOpen) {
  // Both ends of the accepted range; 0 and 52, just outside it, are refused below.
  for (uint32_t id : {1u, 51u}) {
    SCOPED_TRACE(id);
    char address[256];
    UrlFormatPage(id, sizeof address, address);
    // Without this, an empty address would let the comparison below pass with nothing in it.
    ASSERT_TRUE(address[0]);
    UiOpenUrl(id);
    EXPECT_EQ(LastText(), address);
  }
  // Taken before the refused calls, to show that they fail before anything is broadcast.
  const size_t sent = Events().Of<GameEvtUiTextMsg>().size();
  EXPECT_XQ_ASSERT(UiOpenUrl(0), "page 0");
  EXPECT_XQ_ASSERT(UiOpenUrl(52), "above 51");
  EXPECT_EQ(Events().Of<GameEvtUiTextMsg>().size(), sent);
}

TEST_F(UiGameWindowApiTest, SixteenBitTextIsBroadcastAsUtf8AndEmptyTextIsRefused) {
  // The last letter, U+00E9, becomes the two bytes C3 A9. Three plain letters, these two and the
  // closing zero make the size of 6 checked below.
  UiBroadcastTextMsgW(u"caf\u00e9");
  EXPECT_EQ(LastText(), "caf\xC3\xA9");
  ASSERT_EQ(Events().Of<GameEvtUiTextMsg>().back()->RecordAs<GameEvtUiTextMsg>()->size, 6u);
  EXPECT_XQ_ASSERT(UiBroadcastTextMsgW(u""), "empty text");
  EXPECT_XQ_ASSERT(UiBroadcastTextMsgW(nullptr), "no text");
  EXPECT_XQ_ASSERT(UiBroadcastTextMsg(""), "empty text");
  // A host that starts with wiki counts; the word in the path alone does not.
  EXPECT_TRUE(UiUrlIsWiki("https://wiki.example.org/page"));
  EXPECT_FALSE(UiUrlIsWiki("https://www.example.org/wiki"));
}

TEST_F(UiGameWindowApiTest, TheScreenIsWhatTheControllerWritesElseNone) {
  // No frame listens for the query yet, so nobody fills in the record and the default comes back.
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_NONE);
  Script(0, GameEvtUiScreenQuery::kNumber, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *GameEvtRecordOf<GameEvtUiScreenQuery>(p1)->screen = UI_SCREEN_GAME;
    return 0u;
  });
  const FrId controller = Create(0, 0);
  FrListen(controller, GameEvtUiScreenQuery::kNumber);
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_GAME);
}

TEST_F(UiGameWindowApiTest, TerritoryNamesAndValidity) {
  // The name and the validity are separate answers. Territories 5 and 6 share text 2577, while 7
  // and -1 share 100298 although -1 is valid and 7 is not, so the text cannot be used to tell
  // whether a territory exists.
  const struct {
    int32_t territory;
    uint32_t text;
    bool valid;
  } cases[] = {{-2, 2575, true}, {0, 2576, true},   {1, 2580, true},   {2, 2578, true},  {3, 2581, true},
               {4, 2579, true},  {5, 2577, true},   {6, 2577, true},   {7, 100298, false}, {-1, 100298, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.territory);
    EXPECT_EQ(UiGetTerritoryNameText(c.territory), c.text);
    EXPECT_EQ(UiTerritoryIsValid(c.territory), c.valid);
  }
}

TEST_F(UiGameWindowApiTest, TheDistrictChoiceMendsWhatTheCurrentStateRefuses) {
  // 877 is one past the last map searched, so it doubles as the mark for "not found" that the
  // assertions below look for.
  uint32_t anyMap = 877, plainMap = 877;
  for (uint32_t m = 0; m < 877; ++m) {
    const uint32_t kind = ConstGetMission(m)->words[MISSION_W_KIND];
    if (kind == 19 && anyMap == 877) anyMap = m;
    if (kind != 19 && plainMap == 877) plainMap = m;
  }
  ASSERT_LT(anyMap, 877u) << "no map of kind 19 in the mission table";
  ASSERT_LT(plainMap, 877u);
  // Territory and language are mended separately. In the third row the saved 9 and the current 8
  // are both invalid, so the account's 2 is taken, yet the saved language 3 is kept. In the fifth,
  // languages 6 and 7 are both refused and 0 remains. The last two rows both have current
  // territory 0 and differ in the saved and home ones.
  const struct {
    const char* name;
    bool anyDistrictMap;
    int32_t savedTerritory;
    uint32_t savedLanguage;
    int32_t current, home, missionLanguage;
    int32_t territory;
    uint32_t language;
  } cases[] = {
      {"saved and allowed", false, 2, 3, 0, 0, 0, 2, 3},
      {"invalid territory: the current one", false, 9, 0, 1, 0, 0, 1, 0},
      {"current invalid too: the account's", false, 9, 3, 8, 2, 0, 2, 3},
      {"refused language: the mission's", false, 2, 6, 0, 0, 9, 2, 9},
      {"the mission's refused too: the filter's", false, 2, 6, 0, 0, 7, 2, 0},
      {"outside territory 2 only language 0", false, 1, 4, 0, 0, 4, 1, 0},
      {"kind 19 in territory 0: any district", true, 2, 3, 0, 0, 0, -2, 0},
      {"kind 19 in territory 5 keeps the saved one", true, 5, 0, 0, 5, 0, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The territory is kept under the preference number that follows the language's, so the two
    // numbers must stay neighbours.
    PrSetValue(PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE + 1, uint32_t(c.savedTerritory));
    PrSetValue(PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE, c.savedLanguage);
    // Home comes first here, while the table lists current first.
    UiDistrictSetTerritories(c.home, c.current);
    MsCliGetContext()->language = c.missionLanguage;
    // No row expects 99, so an output left unwritten fails the comparison.
    int32_t territory = 99;
    uint32_t language = 99;
    UiChooseDistrict(c.anyDistrictMap ? anyMap : plainMap, &territory, &language);
    EXPECT_EQ(territory, c.territory);
    EXPECT_EQ(language, c.language);
  }
  int32_t territory = 0;
  uint32_t language = 0;
  EXPECT_XQ_ASSERT(UiChooseDistrict(877, &territory, &language), "no map");
  EXPECT_XQ_ASSERT(UiChooseDistrict(plainMap, nullptr, &language), "no territory out");
}

TEST_F(UiGameWindowApiTest, SkillIconsTakeTheAlternativeInHomeTerritoriesFiveAndSix) {
  uint32_t skill = 0;
  while (skill < 3422 && !ConstGetSkill(skill)->altIconFile) ++skill;
  ASSERT_LT(skill, 3422u) << "no skill with an alternative icon";
  const ConstSkillRec* rec = ConstGetSkill(skill);
  // 4 and 5 stand on either side of the change from the normal icon to the alternative one.
  for (int32_t home : {0, 4, 5, 6}) {
    SCOPED_TRACE(home);
    UiDistrictSetTerritories(home, home);
    EXPECT_EQ(UiGetSkillIcon(skill), home >= 5 ? rec->altIconFile : rec->iconFile);
  }
  // Home territory 5 asks for alternatives, so the skill picked below shows the fallback when its
  // record has none.
  UiDistrictSetTerritories(5, 5);
  uint32_t plain = 0;
  while (ConstGetSkill(plain)->altIconFile) ++plain;
  EXPECT_EQ(UiGetSkillIcon(plain), ConstGetSkill(plain)->iconFile) << "no alternative: the icon";
}

TEST_F(UiGameWindowApiTest, AnchorFlagsFollowTheNearerEdge) {
  // The margins on both sides are compared in a parent of 100 by 100. At 46 with size 10, 46 is
  // left on one side and 44 on the other, so the right edge wins; at 45 both are 45, a tie. A tie
  // across drops both directions, while an upright tie still keeps the left or right flag. Forcing
  // turns ties into left and low.
  const struct {
    const char* name;
    Vec2 position, size;
    bool forced;
    uint32_t flags;
  } cases[] = {
      {"left and low", {0, 0}, {10, 10}, false, UI_ANCHOR_LEFT | UI_ANCHOR_LOW},
      {"right", {90, 0}, {10, 10}, false, UI_ANCHOR_RIGHT | UI_ANCHOR_LOW},
      {"high", {0, 90}, {10, 10}, false, UI_ANCHOR_LEFT | UI_ANCHOR_HIGH},
      {"centred", {45, 45}, {10, 10}, false, 0},
      {"centred but forced", {45, 45}, {10, 10}, true, UI_ANCHOR_LEFT | UI_ANCHOR_LOW},
      {"centred across only", {45, 0}, {10, 10}, false, 0},
      {"centred upright only", {0, 45}, {10, 10}, false, UI_ANCHOR_LEFT},
      {"nearer the right by a little", {46, 0}, {10, 10}, true, UI_ANCHOR_RIGHT | UI_ANCHOR_LOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiCalcAnchorFlags(c.position, c.size, {100, 100}, c.forced), c.flags);
  }
}

TEST_F(UiGameWindowApiTest, ChatPresentLivesInTheUiContext) {
  UiContextsCreate();
  EXPECT_EQ(UiGetChatPresent(), 0u);
  UiSetChatPresent(1);
  EXPECT_EQ(UiGetChatPresent(), 1u);
  UiSetChatPresent(0);
  EXPECT_EQ(UiGetChatPresent(), 0u);
  // Set again before the reset, and once more before the contexts are destroyed, so that a flag
  // that survived would show as 1.
  UiSetChatPresent(1);
  UiContextReset(UiContextGet());
  EXPECT_EQ(UiGetChatPresent(), 0u) << "a reset clears the flag";
  UiSetChatPresent(1);
  UiContextsDestroy();
  UiContextsCreate();
  EXPECT_EQ(UiGetChatPresent(), 0u) << "a new context starts with the flag";
}

// No mapped number has pairs: what a window stores is what is saved.
TEST_F(UiGameWindowApiTest, MappedPreferencesPassValuesThrough) {
  for (uint32_t id : {0u, 16u, 17u, 18u}) {
    SCOPED_TRACE(id);
    // Both outputs start with values that differ from the expected null and 0, so the call has to
    // write them.
    const PrValuePair dummy = {1, 2};
    const PrValuePair* pairs = &dummy;
    uint32_t count = 9;
    UiPrefValueMap(id, &pairs, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pairs, nullptr);
  }
  PrSetValue(17, 5);
  EXPECT_EQ(PrGetValueMapped(17), 5u);
  EXPECT_EQ(PrGetValue(17), 5u);
  const PrValuePair* pairs = nullptr;
  uint32_t count = 0;
  EXPECT_XQ_ASSERT(UiPrefValueMap(3, &pairs, &count), "not a mapped preference number");
}

}  // namespace
