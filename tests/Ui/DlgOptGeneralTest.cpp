// The general options page: the language lists and their choices under the
// language rules, the switches, the chat filter, the clock and the sliders.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The screen the scripted query handler reports. It stands at file level because that handler is a
// lambda without captures. SetUp puts it back to UI_SCREEN_NONE, so a test sets its own screen
// after SetUp and before the pick whose rules depend on it.
uint32_t g_dlgGenScreen = UI_SCREEN_NONE;

// Drives one general options page the way a player would, by changing a control and then notifying
// the page, and reads the results back from preferences, effective languages, events and the
// controls. Account territory, screen and preferences are set before Open wherever the page's
// opening state matters. Only one page is tracked at a time: Open overwrites the id, so a second
// Open needs a Close first.
class DlgOptGeneralTest : public UiKit {
 protected:
  void SetUp() override {
    // Without a mission client: its language changes would write its cache
    // into the kit's read-only archive.
    MsCliShutdown();
    UiKit::SetUp();
    UseUiStrings(0);
    // Made after the kit's SetUp and released before its TearDown, so it lives entirely inside the
    // kit's lifetime.
    scope = std::make_unique<UiOptionsScope>();
    g_dlgGenScreen = UI_SCREEN_NONE;
    // The screen controller's answer to the language rules' screen query.
    Script(0, GameEvtUiScreenQuery::kNumber, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      *GameEvtRecordOf<GameEvtUiScreenQuery>(p1)->screen = g_dlgGenScreen;
      return 0u;
    });
    // The listening frame is what connects the handler above to the event number of the query.
    FrListen(Create(0, 0), GameEvtUiScreenQuery::kNumber);
    UiLangTestReset();
  }
  // Undoes SetUp in reverse: the page goes while the options scope and the kit still stand, and
  // the mission client starts again only after the kit is down. Territory 0 keeps a test's account
  // from leaking into the next one.
  void TearDown() override {
    if (page) FrDestroy(page);
    UiLangTestReset();
    SetAccount(0);
    scope.reset();
    UiKit::TearDown();
    MsCliStartup();
  }
  // Reports a successful login whose record is zero except for the territory, the one account
  // field these tests vary.
  static void SetAccount(int32_t territory) {
    GcLoginRecord rec{};
    rec.territory = territory;
    GcAccountLoginSucceeded(rec, 0, nullptr);
  }
  // The data value goes to the page as its creation parameter; the chat filter test passes 1 to
  // lock the list. One frame runs before the id is returned, after the page has its size.
  FrId Open(uintptr_t data = 0) {
    page = FrCreate(host, 0, 0, DlgOptGeneralProc, data, u"DlgOptGeneral");
    FrSetRect(page, {10, 10}, {600, 880});
    Frame();
    return page;
  }
  void Close() {
    FrDestroy(page);
    // Zero tells TearDown there is no page left, so it is not destroyed a second time.
    page = 0;
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  // Item values in list order, which lets a test check positions as well as membership.
  std::vector<uint32_t> Values(int32_t list) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(Child(list)); ++i)
      out.push_back(CtlDropListGetItemData(Child(list), int32_t(i)));
    return out;
  }
  uint32_t Shown(int32_t list) const {
    const int32_t item = CtlDropListGetSelection(Child(list));
    // No selection gives ~0u, because 0 is a real language and a real filter level.
    return item < 0 ? ~0u : CtlDropListGetItemData(Child(list), item);
  }
  // Finds the item by the value it carries, not by position, and returns an empty string when no
  // item carries it.
  std::u16string ItemText(int32_t list, uint32_t value) const {
    for (uint32_t i = 0; i < CtlDropListGetCount(Child(list)); ++i)
      if (CtlDropListGetItemData(Child(list), int32_t(i)) == value) {
        wchar text[128] = {};
        CtlDropListGetItemText(Child(list), int32_t(i), 128, text);
        return text;
      }
    return u"";
  }
  // The player picks the list's item carrying `value` (added first when the list lacks it).
  void PickValue(int32_t list, uint32_t value) {
    int32_t item = -1;
    for (uint32_t i = 0; i < CtlDropListGetCount(Child(list)); ++i)
      if (CtlDropListGetItemData(Child(list), int32_t(i)) == value) item = int32_t(i);
    if (item < 0) {
      // Lets a test pick a value the page does not offer, such as language 7. The item is
      // appended, so its index is the new count less one: a list of 5 grows to 6 and index 5 is
      // picked.
      CtlDropListAddItem(Child(list), u"injected", value);
      item = int32_t(CtlDropListGetCount(Child(list))) - 1;
    }
    // The message alone changes the selection without the page hearing of it; the notification
    // with code 6 is what makes the page act.
    CtlSendMsg81(Child(list), uintptr_t(item));
    FrNotifyParent(Child(list), 6, uintptr_t(item), 0);
  }
  FrRect Outer(int32_t id) const { return FrComputeOuterRect(FrGetRecord(Child(id))); }
  // Message 72 writes the box's state through the pointer in its second parameter, so the result
  // stays unchecked if nothing answers.
  bool Checked(int32_t box) const {
    uint32_t checked = 0;
    FrSendMsg(Child(box), 72, 0, reinterpret_cast<uintptr_t>(&checked));
    return checked != 0;
  }
  void Toggle(int32_t box, bool on) {
    FrSendMsg(Child(box), 71, on, 0);
    // Code 7 reports a box switched on, code 8 one switched off. Message 71 before it only sets
    // the state.
    FrNotifyParent(Child(box), on ? 7 : 8, 0, 0);
  }
  // The caller chooses the code, so that a move still under way (7) and a finished one (8) can be
  // told apart.
  void Slide(int32_t slider, int32_t value, uint32_t code) {
    CtlSendMsg71(Child(slider), uintptr_t(value));
    FrNotifyParent(Child(slider), code, uintptr_t(value), 0);
  }

  std::unique_ptr<UiOptionsScope> scope;
  FrId page = 0;
};

TEST_F(DlgOptGeneralTest, LanguageListsFillOnceEveryNameArrived) {
  Open();
  // The kit's content lacks the string of language 8's name: the lists wait
  // for it, however many of the others arrive again.
  for (uint32_t key : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 8u}) {
    SCOPED_TRACE(key);
    // Checked before each delivery, so the last round, key 8, still finds both lists disabled with
    // the ten other names already sent.
    EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GEN_LANGUAGE)));
    EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GEN_AUDIO_LANGUAGE)));
    FrSetText(page, TextFromId(1377), key);
    Frame();
  }
  ASSERT_TRUE(FrIsEnabled(Child(DLG_OPT_GEN_LANGUAGE)));
  ASSERT_TRUE(FrIsEnabled(Child(DLG_OPT_GEN_AUDIO_LANGUAGE)));
  const std::vector<uint32_t> text = Values(DLG_OPT_GEN_LANGUAGE), audio = Values(DLG_OPT_GEN_AUDIO_LANGUAGE);
  ASSERT_FALSE(audio.empty());
  // The same-as-text entry must be item 0; the languages follow it.
  EXPECT_EQ(audio[0], DLG_OPT_GEN_SAME_AS_TEXT);
  for (uint32_t position = 0; position < LANG_COUNT; ++position) {
    const uint32_t language = LangGetOrdered(position);
    SCOPED_TRACE(language);
    // Membership is compared in both directions: a language missing from a list fails as surely as
    // one wrongly offered. Audio also needs LangIsSupported, which the text list does not ask for.
    const bool inText = std::find(text.begin(), text.end(), language) != text.end();
    const bool inAudio = std::find(audio.begin(), audio.end(), language) != audio.end();
    EXPECT_EQ(inText, language != 7 && UiLangIsAllowed(language, UI_LANG_TEXT));
    EXPECT_EQ(inAudio, language != 7 && LangIsSupported(language) && UiLangIsAllowed(language, UI_LANG_AUDIO));
  }
  EXPECT_EQ(Shown(DLG_OPT_GEN_LANGUAGE), UiLangGetEffective(UI_LANG_TEXT));
  // Another language shows its own name beside the interface's; the current one its name alone.
  const uint32_t current = UiLangGetEffective(UI_LANG_TEXT), other = current == 2 ? 3 : 2;
  // The other language is 2, or 3 when 2 is current, so it always differs from the current one.
  EXPECT_EQ(ItemText(DLG_OPT_GEN_LANGUAGE, other), u"Text 71289");
  EXPECT_NE(ItemText(DLG_OPT_GEN_LANGUAGE, current), u"Text 71289");
}

// With the demo content's words every language the text list offers is
// named: each name arrives from its own language's files, those of the
// languages the set has no texts of too.
TEST_F(DlgOptGeneralTest, TheDemoContentNamesEveryLanguage) {
  // (The fixture made language 0 current over these files' ids already.)
  for (uint32_t language : kContentUiLanguages)
    for (ContentUiFile& f : ContentUiStringFiles(language)) Archive().Add(f.id, 0, std::move(f.bytes));
  // An exclusive bound: the loop adds name files for languages 1 and 3 to 10.
  constexpr uint32_t kNamed = 11;
  for (uint32_t language = 1; language < kNamed; ++language)
    if (language != 2)
      for (ContentUiFile& f : ContentUiLanguageNameFiles(language)) Archive().Add(f.id, 0, std::move(f.bytes));
  Open();
  // Names arrive over several frames. The limit of 50 turns a name that does not come into a
  // failed assertion instead of an endless loop.
  for (int i = 0; i < 50 && !FrIsEnabled(Child(DLG_OPT_GEN_LANGUAGE)); ++i) Frame();
  ASSERT_TRUE(FrIsEnabled(Child(DLG_OPT_GEN_LANGUAGE))) << "every name arrived";
  const std::vector<uint32_t> offered = Values(DLG_OPT_GEN_LANGUAGE);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(offered.empty());
  for (uint32_t language : offered) {
    const std::u16string text = ItemText(DLG_OPT_GEN_LANGUAGE, language);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find(u"Text "), std::u16string::npos);
    EXPECT_EQ(text.find(u'['), std::u16string::npos);
  }
  // Language 0 is current, so it shows its own name alone, while the others below carry the
  // interface's wording.
  EXPECT_EQ(ItemText(DLG_OPT_GEN_LANGUAGE, 0), u"English");
  // Languages 2 and 4 share no ids with the item types' names.
  EXPECT_EQ(ItemText(DLG_OPT_GEN_LANGUAGE, 2), u"Switch to French");
  EXPECT_EQ(ItemText(DLG_OPT_GEN_LANGUAGE, 3), u"Switch to German");
  EXPECT_EQ(ItemText(DLG_OPT_GEN_LANGUAGE, 4), u"Switch to Italian");
}

TEST_F(DlgOptGeneralTest, TextLanguageChoices) {
  struct Case {
    const char* name;
    uint32_t screen, chosen;
    bool followAudio;
    uint32_t textAfter, audioAfter;
    bool box;
  };
  const uint32_t start = 0;
  const Case cases[] = {
      {"the current one: nothing", UI_SCREEN_LOGIN, start, true, start, start, false},
      {"allowed, audio follows", UI_SCREEN_LOGIN, 2, true, 2, 2, false},
      {"allowed, audio kept", UI_SCREEN_LOGIN, 3, false, 3, start, false},
      {"unusable for text (reason 2): restored, no box", UI_SCREEN_GAME, 7, true, start, start, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiLangTestReset();
    // Both languages start at 0 in each case, so any change seen afterwards comes from the pick.
    UiLangSetChosen(start, UI_LANG_TEXT);
    UiLangSetChosen(start, UI_LANG_AUDIO);
    g_dlgGenScreen = c.screen;
    PrSetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT, c.followAudio);
    Open();
    // Picking 2 with audio following gives 2 and 2; picking 3 without it gives 3 and 0. Language 7
    // is not in the list, so it is injected and then refused, which must leave the audio at 0 as
    // well although it would follow.
    PickValue(DLG_OPT_GEN_LANGUAGE, c.chosen);
    EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), c.textAfter);
    EXPECT_EQ(UiLangGetEffective(UI_LANG_AUDIO), c.audioAfter);
    // The list has to show the language in effect, so after a refusal the selection moves back
    // from the refused item.
    EXPECT_EQ(Shown(DLG_OPT_GEN_LANGUAGE), c.textAfter);
    // Child 36 of the page is the box that some refusals open.
    EXPECT_EQ(Child(36) != 0, c.box);
    Close();
  }
}

TEST_F(DlgOptGeneralTest, AudioLanguageChoices) {
  struct Case {
    const char* name;
    uint32_t text, audio;
    bool sameBefore;
    uint32_t chosen;
    bool sameAfter;
    uint32_t audioAfter, shownAfter;
    bool box;
  };
  constexpr uint32_t S = DLG_OPT_GEN_SAME_AS_TEXT;
  // The first case starts with text 2 and audio 3 although same-as-text is on. Applying the choice
  // again would turn the audio into 2, so the 3 that remains proves nothing was done.
  const Case cases[] = {
      {"same-as-text again: nothing", 2, 3, true, S, true, 3, S, false},
      {"same-as-text: the text language", 2, 3, false, S, true, 2, S, false},
      {"another language", 2, 2, true, 4, false, 4, 4, false},
      // Language 7 is for its own territory alone: refused with reason 1 on a game screen.
      {"refused after same-as-text: item 0 again", 2, 2, true, 7, true, 2, S, true},
      {"refused after a language of its own: that one again", 2, 4, false, 7, false, 4, 4, true},
      // Language 6 has no audio: same-as-text is refused (reason 2, no box) and not kept.
      {"same-as-text refused: the language of its own again", 6, 4, false, S, false, 4, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiLangTestReset();
    // Territory 1 is not language 7's own, which the refusals with reason 1 depend on.
    SetAccount(1);
    g_dlgGenScreen = UI_SCREEN_GAME;
    UiLangSetChosen(c.text, UI_LANG_TEXT);
    UiLangSetChosen(c.audio, UI_LANG_AUDIO);
    // Written before Open, because the list opens on same-as-text or on a language of its own
    // depending on it, and a refusal returns to that item.
    PrSetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT, c.sameBefore);
    Open();
    PickValue(DLG_OPT_GEN_AUDIO_LANGUAGE, c.chosen);
    EXPECT_EQ(PrGetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT) != 0, c.sameAfter);
    EXPECT_EQ(UiLangGetEffective(UI_LANG_AUDIO), c.audioAfter);
    // What is shown and what is in effect can differ: with same-as-text kept, the list shows S
    // while the effective audio is language 2.
    EXPECT_EQ(Shown(DLG_OPT_GEN_AUDIO_LANGUAGE), c.shownAfter);
    EXPECT_EQ(Child(36) != 0, c.box);
    Close();
  }
}

TEST_F(DlgOptGeneralTest, CheckBoxesWriteTheirPreferences) {
  struct Case {
    int32_t box;
    uint32_t pref;
    // An inverted box is checked while its preference is 0.
    bool inverted;
  };
  const Case cases[] = {{5, 92, false},  {6, 21, true},   {7, 23, true},   {8, 22, false},  {9, 18, false},
                        {10, 50, false}, {11, 85, false}, {12, 86, false}, {13, 51, false}, {14, 52, false},
                        {15, 87, false}, {16, 88, false}, {17, 89, false}, {18, 90, false}, {19, 57, false},
                        {20, 58, false}, {21, 59, false}, {22, 60, true},  {23, 66, false}, {24, 69, false},
                        {25, 17, false}};
  SetAccount(1);
  // Starting every preference at 1 makes each box prove both directions. Box 5 opens checked,
  // writes 0 when switched off and 1 when switched on. Inverted box 6 opens unchecked, writes 0
  // when switched on and 1 when switched off.
  for (const Case& c : cases) PrSetBool(c.pref, 1);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    ASSERT_NE(Child(c.box), 0u);
    EXPECT_EQ(Checked(c.box), !c.inverted);
    Toggle(c.box, c.inverted);
    EXPECT_EQ(PrGetBool(c.pref), 0u);
    Toggle(c.box, !c.inverted);
    EXPECT_EQ(PrGetBool(c.pref), 1u);
  }
  // The ratings box lives in territory 1 alone; the rest stay laid out in order.
  Close();
  SetAccount(2);
  Open();
  EXPECT_EQ(Child(DLG_OPT_GEN_CHECK_RATINGS), 0u);
  // The boxes in layout order: every one from the table above except 9.
  const int32_t order[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18};
  const float first = Outer(order[0]).y0;
  // The direction comes from the first pair, so the check holds whichever way y grows. The
  // comparisons are strict, so two boxes at the same height fail too.
  const bool down = Outer(order[1]).y0 < first;
  for (size_t i = 1; i < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    const float y = Outer(order[i]).y0, above = Outer(order[i - 1]).y0;
    EXPECT_TRUE(down ? y < above : y > above);
  }
}

TEST_F(DlgOptGeneralTest, ChatFilterWritesTheLevelAndAnnouncesIt) {
  struct Case {
    uint32_t level;
    uint32_t mild, off;
  };
  // Two flags hold three levels: level 0 sets off, level 2 sets mild, and level 1 clears both.
  // They are never both set.
  const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 0}};
  Open();
  EXPECT_TRUE(FrIsEnabled(Child(DLG_OPT_GEN_FILTER)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const size_t before = Events().Of<GameEvtUiChatFilterChanged>().size();
    PickValue(DLG_OPT_GEN_FILTER, c.level);
    EXPECT_EQ(PrGetBool(PR_BOOL_CHAT_FILTER_MILD), c.mild);
    EXPECT_EQ(PrGetBool(PR_BOOL_CHAT_FILTER_OFF), c.off);
    const auto sent = Events().Of<GameEvtUiChatFilterChanged>();
    // Exactly one event per pick. The assertion also guards back(), which is undefined on an empty
    // vector.
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back()->Value(), c.level);
  }
  Close();
  // Locked with creation data, and in territories 5 and 6, which show the last item.
  Open(1);
  EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GEN_FILTER)));
  Close();
  for (int32_t territory : {5, 6}) {
    SCOPED_TRACE(territory);
    // The territory is set before Open, so each page is created under the account it is tested
    // with.
    SetAccount(territory);
    Open();
    EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GEN_FILTER)));
    EXPECT_EQ(Shown(DLG_OPT_GEN_FILTER), 2u);
    Close();
  }
}

TEST_F(DlgOptGeneralTest, ClockAndSliders) {
  PrSetValue(PR_VALUE_CLOCK_MODE, 2);
  Open();
  EXPECT_EQ(Shown(DLG_OPT_GEN_CLOCK), 2u);
  PickValue(DLG_OPT_GEN_CLOCK, 1);
  EXPECT_EQ(PrGetValue(PR_VALUE_CLOCK_MODE), 1u);
  // Only the end of a move (code 8) writes.
  const uint32_t scale = PrGetValue(PR_VALUE_FLOATER_SCALE);
  // The slider itself moves to 42, but the preference must keep the value read above.
  Slide(DLG_OPT_GEN_FLOATER_SCALE, 42, 7);
  EXPECT_EQ(PrGetValue(PR_VALUE_FLOATER_SCALE), scale);
  Slide(DLG_OPT_GEN_FLOATER_SCALE, 42, 8);
  EXPECT_EQ(PrGetValue(PR_VALUE_FLOATER_SCALE), 42u);
  Slide(DLG_OPT_GEN_CAMERA_FOV, 70, 8);
  EXPECT_EQ(PrGetValue(PR_VALUE_CAMERA_FOV), 70u);
  // The field of view is passed on unchanged, while the rotation speed below is a percentage: 150
  // becomes 1.5.
  EXPECT_FLOAT_EQ(UiNeighbourNullState().cameraFov, 70.0f);
  Slide(DLG_OPT_GEN_CAMERA_RATE, 150, 8);
  EXPECT_EQ(PrGetValue(PR_VALUE_CAMERA_ROTATION_SPEED), 150u);
  EXPECT_FLOAT_EQ(UiNeighbourNullState().cameraRate, 1.5f);
}

}  // namespace
