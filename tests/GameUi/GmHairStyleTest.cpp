// The stylist: the word its choices compose, selection with wrap and clamp,
// the highest indexes, the preview-hair table, the cost state and credits,
// Apply with its dialogs, the preview's equipment and turn, the swatches.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "support/gameui/GmStylistKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Profession 1, male, hair style 2, colour 1, face 1, height field 0 (position 8), skin 1.
constexpr uint32_t kGmHairTestProfession = 1;

class GmHairStyleTest : public GmStylistKit {
 protected:
  void SetUp() override {
    GmStylistKit::SetUp();
    // The arguments are face, hair colour, hair style, profession, height field, sex and skin.
    // Several tests rely on this look: picking face 0 is a change, and picking hair style 2
    // returns to it.
    peers.appearance = GmStylistWord(1, 1, 2, kGmHairTestProfession, 0, 0, 1);
    peers.features[GM_STYLIST_CREDIT] = 2;
    peers.features[GM_STYLIST_CREDIT_EXTENDED] = 1;
  }
  // A picker's choice as the picker reports it.
  void Pick(int32_t picker, uint32_t index) { Notify(Kid(picker), GM_STYLIST_NOTIFY_CHOSEN, index); }
  // The selected swatch of a picker (from the swatches' highlight lines), -1 for none.
  int32_t Selected(int32_t picker) {
    // Reads the highlight lines recorded since the last call and uses them up, so a second call
    // without a new selection gives -1. If several swatches have such a line, the highest index
    // wins.
    int32_t selected = -1;
    for (uint32_t i = 0; i < SwatchCount(picker); ++i) {
      const Lines lines = dolls.Take(Swatch(picker, i));
      for (const std::string& l : lines)
        if (l == "87 1") selected = int32_t(i);
    }
    return selected;
  }
  bool ApplyEnabled() const { return FrIsEnabled(Kid(GM_STYLIST_APPLY)) != 0; }
  bool CostShown() const { return FrIsVisible(Kid(GM_STYLIST_COST)) != 0; }
  FrId Preview() const { return Kid(GM_STYLIST_PREVIEW); }
  void Click(int32_t id) { Notify(Kid(id), CTL_NOTIFY_BTN_CLICKED); }
  // Sends the notification of a checkbox that was switched, since the window reacts to that.
  void Check(int32_t id, bool on) { Notify(Kid(id), on ? CTL_NOTIFY_BTN_CHECKED : CTL_NOTIFY_BTN_UNCHECKED); }
};

// Each field is replaced only by a value that fits it, and anything larger leaves the old one. The
// height position is the signed four-bit field plus 8: position 8 is field 0, and position 0 is
// -8, stored as 8. The starting 0xF is -1, position 7. The sex choice is a toggle and not a value,
// so it turns 1 into 0 here and 0 into 1 in the last check.
TEST(GmHairStyleRulesTest, ComposeSetsEachChosenFieldAndLeavesOthers) {
  const uint32_t current = GmStylistWord(3, 4, 5, 2, 0xF, 1, 6);
  struct Case {
    const char* what;
    GmStylistChoices choices;
    uint32_t expected;
  };
  // Builds choices with one field set and the rest left as not chosen, so each case tests a single
  // field.
  auto with = [](auto set) {
    GmStylistChoices c;
    set(c);
    return c;
  };
  const Case cases[] = {
      {"nothing chosen", {}, current},
      {"hair style", with([](GmStylistChoices& c) { c.hairStyle = 63; }), GmStylistWord(3, 4, 63, 2, 0xF, 1, 6)},
      {"hair style past 63", with([](GmStylistChoices& c) { c.hairStyle = 64; }), current},
      {"hair colour", with([](GmStylistChoices& c) { c.hairColour = 31; }), GmStylistWord(3, 31, 5, 2, 0xF, 1, 6)},
      {"hair colour past 31", with([](GmStylistChoices& c) { c.hairColour = 32; }), current},
      {"skin", with([](GmStylistChoices& c) { c.skin = 0; }), GmStylistWord(3, 4, 5, 2, 0xF, 1, 0)},
      {"face", with([](GmStylistChoices& c) { c.face = 9; }), GmStylistWord(9, 4, 5, 2, 0xF, 1, 6)},
      {"face none", with([](GmStylistChoices& c) { c.face = GM_STYLIST_NONE; }), current},
      {"height position 8 is field 0", with([](GmStylistChoices& c) { c.height = 8; }),
       GmStylistWord(3, 4, 5, 2, 0, 1, 6)},
      {"height position 0 is field -8", with([](GmStylistChoices& c) { c.height = 0; }),
       GmStylistWord(3, 4, 5, 2, 8, 1, 6)},
      {"height past 15", with([](GmStylistChoices& c) { c.height = 16; }), current},
      {"sex toggle", with([](GmStylistChoices& c) { c.sexToggle = true; }), GmStylistWord(3, 4, 5, 2, 0xF, 0, 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(GmStylistCompose(current, c.choices), c.expected) << c.what;
  GmStylistChoices toggle;
  toggle.sexToggle = true;
  EXPECT_EQ(ChCliUnpackField(GM_STYLIST_FIELD_SEX, GmStylistCompose(GmStylistWord(0, 0, 0, 1, 0, 0, 0), toggle)),
            1u);
}

// Exactly one past the highest wraps to 0, so 6 of 5 gives 0, and anything further gives the
// highest, so 7 of 5 gives 5. GM_STYLIST_NONE falls under the second rule, which lets a step back
// from the first choice reach the last. With a highest of 0 every value tried gives 0.
TEST(GmHairStyleRulesTest, SelectionWrapsPastTheLastAndClampsBeyond) {
  struct Case {
    uint32_t value, highest, expected;
  };
  const Case cases[] = {{0, 5, 0}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {GM_STYLIST_NONE, 5, 5}, {1, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GmStylistClampChoice(c.value, c.highest), c.expected) << c.value << " of " << c.highest;
}

// Faces come in three variants whose counts are added up, and the highest index is one less than
// the sum. Hair styles and faces depend on the sex, while hair colours and skins are looked up by
// profession alone.
TEST(GmHairStyleRulesTest, HighestIndexesSumTheFaceVariantsAndFollowTheSex) {
  for (uint32_t profession : {1u, 3u, 10u})
    for (uint32_t sex : {0u, 1u}) {
      uint32_t faces = 0;
      for (uint32_t v = 0; v < 3; ++v) faces += ConstGetAppearanceCount(0, v, profession, sex);
      const GmStylistHighest h = GmStylistHighestOf(profession, sex);
      EXPECT_EQ(h.face, faces - 1) << profession << "/" << sex;
      EXPECT_EQ(h.hairStyle, ConstGetHairStyleCount(profession, sex) - 1) << profession << "/" << sex;
      EXPECT_EQ(h.hairColour, ConstGetHairColorCount(profession) - 1);
      EXPECT_EQ(h.skin, ConstGetSkinColorCount(profession) - 1);
    }
  // A count of 0 must not have 1 subtracted, because the unsigned result would wrap to a huge
  // index.
  EXPECT_EQ(GmStylistHighestOf(0, 0).hairStyle, 0u) << "no profession: no choices, highest 0";
  EXPECT_EQ(GmStylistCountsOf(11, 0).face, 0u);
}

// A style the table doesn't list for that profession and sex is shown as itself, as 3/0/9 is. The
// sex is part of the key: style 19 of profession 4 becomes 15 for sex 0 and stays 19 for sex 1.
TEST(GmHairStyleRulesTest, PreviewHairTableFirstMatchWins) {
  struct Case {
    uint32_t profession, sex, style, shown;
  };
  const Case cases[] = {{4, 0, 19, 15}, {4, 1, 19, 19}, {3, 0, 0, 3},  {3, 0, 19, 3}, {3, 0, 9, 9},
                        {3, 1, 4, 3},   {1, 0, 21, 3},  {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 1, 22, 2},
                        {10, 0, 1, 0},  {10, 1, 6, 3},  {8, 0, 2, 3},  {9, 0, 3, 2},  {9, 1, 3, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(GmStylistPreviewHair(c.profession, c.sex, c.style), c.shown)
        << c.profession << "/" << c.sex << "/" << c.style;
}

TEST_F(GmHairStyleTest, CreationSelectsTheCurrentLookWithApplyDisabled) {
  OpenHair();
  const GmStylistHighest h = GmStylistHighestOf(kGmHairTestProfession, 0);
  EXPECT_EQ(SwatchCount(GM_STYLIST_PICK_HAIR_STYLE), h.hairStyle + 1);
  EXPECT_EQ(SwatchCount(GM_STYLIST_PICK_FACE), h.face + 1);
  EXPECT_EQ(Selected(GM_STYLIST_PICK_HAIR_STYLE), 2);
  EXPECT_EQ(Selected(GM_STYLIST_PICK_HAIR_COLOUR), 1);
  // Message 72 writes the position through the pointer. Starting at -1, which is no slider
  // position, reveals a message that wrote nothing.
  int32_t height = -1;
  FrSendMsg(Kid(GM_STYLIST_HEIGHT), 72, reinterpret_cast<uintptr_t>(&height), 0);
  EXPECT_EQ(height, 8) << "height field 0 is slider position 8";
  // The choices equal the current look, so there is nothing to pay for or apply.
  EXPECT_FALSE(ApplyEnabled());
  EXPECT_FALSE(CostShown());
  EXPECT_EQ(MlSource(Kid(GM_STYLIST_INFO)), "87540{1:2,2:1}");
}

// Each swatch shows the current look with one field replaced by its own index. Style swatch 4
// shows style 4 itself. Colour swatch 2 changes the colour and also swaps style 0 for 3, because
// the preview-hair table applies there.
TEST_F(GmHairStyleTest, SwatchesShowTheBaseWordWithTheirOwnValue) {
  peers.appearance = GmStylistWord(1, 1, 0, kGmHairTestProfession, 0, 0, 1);  // style 0 shows as 3 on colour swatches
  OpenHair();
  // Taken once and kept, since the three searches below need the same lines and a second take
  // would not return them.
  const Lines style4 = dolls.Take(Swatch(GM_STYLIST_PICK_HAIR_STYLE, 4));
  char word[16];
  snprintf(word, sizeof word, "71 0x%08x", GmStylistWord(1, 1, 4, kGmHairTestProfession, 0, 0, 1));
  EXPECT_NE(std::find(style4.begin(), style4.end(), word), style4.end());
  EXPECT_NE(std::find(style4.begin(), style4.end(), "82 3 1"), style4.end());
  EXPECT_NE(std::find(style4.begin(), style4.end(), "77 0 0 14"), style4.end());
  const Lines colour2 = dolls.Take(Swatch(GM_STYLIST_PICK_HAIR_COLOUR, 2));
  snprintf(word, sizeof word, "71 0x%08x", GmStylistWord(1, 2, 3, kGmHairTestProfession, 0, 0, 1));
  EXPECT_NE(std::find(colour2.begin(), colour2.end(), word), colour2.end()) << "through the preview-hair table";
}

TEST_F(GmHairStyleTest, PickingWrapsAndClampsAndUpdatesTheCost) {
  OpenHair();
  const GmStylistHighest h = GmStylistHighestOf(kGmHairTestProfession, 0);
  // Uses up the highlight from opening. Without this the line for style 2 would still be there and
  // would count as selected after the wrap to 0.
  Selected(GM_STYLIST_PICK_HAIR_STYLE);
  Pick(GM_STYLIST_PICK_HAIR_STYLE, h.hairStyle + 1);
  EXPECT_EQ(Selected(GM_STYLIST_PICK_HAIR_STYLE), 0) << "one past the last wraps to the first";
  EXPECT_TRUE(ApplyEnabled());
  EXPECT_TRUE(CostShown());
  EXPECT_EQ(MlSource(Kid(GM_STYLIST_COST)), "87541{}");
  Pick(GM_STYLIST_PICK_HAIR_STYLE, GM_STYLIST_NONE);
  EXPECT_EQ(Selected(GM_STYLIST_PICK_HAIR_STYLE), int32_t(h.hairStyle)) << "before the first goes to the last";
  Pick(GM_STYLIST_PICK_HAIR_STYLE, 2);
  // Apply depends on whether the composed look differs from the current one, not on whether
  // something was picked.
  EXPECT_FALSE(ApplyEnabled()) << "back to the current look";
  EXPECT_FALSE(CostShown());
}

// An ordinary change uses an ordinary credit if there is one and an extended one otherwise. A sex
// change accepts the extended kind alone, so three ordinary credits don't help. Without a usable
// credit Apply opens the information 87741, but in developer mode it still opens the confirmation
// 87544.
TEST_F(GmHairStyleTest, CostAndCreditsDecideTheTextAndTheDialog) {
  struct Case {
    const char* what;
    uint32_t ordinary, extended;
    bool sex, developer;
    const char* cost;
    const char* info;
    uint32_t dialogText;  // what Apply opens
  };
  const Case cases[] = {
      {"ordinary credit", 2, 1, false, false, "87541{}", "87540{1:2,2:1}", 87543},
      {"sex toggle needs the extended one", 2, 1, true, false, "87542{}", "87540{1:2,2:1}", 87544},
      {"only the extended one", 0, 1, false, false, "87542{}", "87540{1:0,2:1}", 87544},
      {"sex toggle without an extended one", 3, 0, true, false, "87542{}", "87540{1:3,2:0}", 87741},
      {"no credits", 0, 0, false, false, "87542{}", "87739{}", 87741},
      {"no credits, developer mode", 0, 0, false, true, "87542{}", "87739{}", 87544},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peers.features[GM_STYLIST_CREDIT] = c.ordinary;
    peers.features[GM_STYLIST_CREDIT_EXTENDED] = c.extended;
    peers.developer = c.developer;
    // Opened after the peers are set, so that the window starts with this case's credits and mode.
    OpenHair();
    if (c.sex) Check(GM_STYLIST_SEX, true);
    else Pick(GM_STYLIST_PICK_FACE, 0);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(MlSource(Kid(GM_STYLIST_COST)), c.cost);
    EXPECT_EQ(MlSource(Kid(GM_STYLIST_INFO)), c.info);
    Click(GM_STYLIST_APPLY);
    const FrId dialog = Kid(GM_STYLIST_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(MlSource(CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW))), std::to_string(c.dialogText) + "{}");
    if (c.dialogText == 87741) {
      Notify(dialog, 10);  // its one button
      EXPECT_TRUE(FrExists(window)) << "the information changes nothing";
    }
    Frame();
    // Opening a dialog or dismissing the information must send nothing. The confirmations are left
    // unanswered here.
    EXPECT_TRUE(peers.Take().empty());
    FrDestroy(window);
  }
}

// Slider position 15 is height field 15 - 8 = 7, and the fields nobody touched keep their current
// values. The new look is sent first and the sound follows.
TEST_F(GmHairStyleTest, ConfirmationSendsTheComposedWordAndPlaysTheSound) {
  OpenHair();
  Pick(GM_STYLIST_PICK_HAIR_STYLE, 4);
  Pick(GM_STYLIST_PICK_SKIN, 0);
  Notify(Kid(GM_STYLIST_HEIGHT), 7, 15);
  Click(GM_STYLIST_APPLY);
  // Notification 11 is the confirming answer. The dialog's 10 in the test above just dismisses the
  // information.
  Notify(Kid(GM_STYLIST_DIALOG), 11);
  char word[32];
  snprintf(word, sizeof word, "appearance 0x%08x", GmStylistWord(1, 1, 4, kGmHairTestProfession, 7, 0, 0));
  EXPECT_EQ(peers.Take(), (Lines{word, "sound 144759"}));
  // The window is checked after a frame, not directly after the confirmation.
  Frame();
  EXPECT_FALSE(FrExists(window)) << "the window closes";
}

// The current sex is 0, so checking the box must refill the style picker with the count for sex 1
// at once, before anything is applied.
TEST_F(GmHairStyleTest, SexToggleInvertsTheHighestIndexesAndTheWord) {
  OpenHair();
  Check(GM_STYLIST_SEX, true);
  EXPECT_EQ(SwatchCount(GM_STYLIST_PICK_HAIR_STYLE), GmStylistHighestOf(kGmHairTestProfession, 1).hairStyle + 1);
  Click(GM_STYLIST_APPLY);
  Notify(Kid(GM_STYLIST_DIALOG), 11);
  const Lines sent = peers.Take();
  ASSERT_FALSE(sent.empty());
  // sizeof counts the terminator, so one less is the length of the "appearance " prefix. Base 16
  // accepts the 0x in front of the number.
  const uint32_t word = uint32_t(std::stoul(sent[0].substr(sizeof("appearance ") - 1), nullptr, 16));
  EXPECT_EQ(ChCliUnpackField(GM_STYLIST_FIELD_SEX, word), 1u);
}

TEST_F(GmHairStyleTest, RandomDrawsEachChoiceModuloItsCount) {
  OpenHair();
  const uint32_t styles = ConstGetHairStyleCount(kGmHairTestProfession, 0);
  // The first number drawn goes to the hair style: (count + 3) modulo count is 3, so an index
  // beyond the count still picks a real style. The zeros serve the other three draws.
  peers.randoms = {styles + 3, 0, 0, 0};
  Click(GM_STYLIST_RANDOM);
  Selected(GM_STYLIST_PICK_FACE);
  // Style 2 was highlighted on opening and its line has not been taken yet. The answer is 3
  // because Selected keeps the highest index.
  EXPECT_EQ(Selected(GM_STYLIST_PICK_HAIR_STYLE), 3);
  EXPECT_TRUE(ApplyEnabled());
}

// Slots 0 to 8 hold items 10 to 18, and item 12 in slot 2 is the headgear. With no flags and the
// helm box untouched, slots 2, 7 and 8 are sent as item 0. With flags 0xA0 and the helm box
// checked, all nine show their item.
TEST_F(GmHairStyleTest, PreviewShowsTheFirstBagByTheDisplayFlags) {
  for (uint32_t s = 0; s < 9; ++s) peers.items[s] = 10 + s;
  peers.types[12] = 45;  // headgear
  struct Case {
    uint32_t flags;
    bool helm;
    Lines slots;
  };
  const Case cases[] = {
      {0, false, {"76 10 0 0", "76 11 1 0", "76 0 2 0", "76 13 3 0", "76 14 4 0", "76 15 5 0", "76 16 6 0", "76 0 7 0",
                  "76 0 8 0"}},
      {0xA0, true, {"76 10 0 0", "76 11 1 0", "76 12 2 0", "76 13 3 0", "76 14 4 0", "76 15 5 0", "76 16 6 0",
                    "76 17 7 0", "76 18 8 0"}},
  };
  for (const Case& c : cases) {
    peers.displayFlags = c.flags;
    OpenHair();
    if (c.helm) Check(GM_STYLIST_HELM, true);
    // Drops the lines from opening and from the helm box, so that the slots collected come from
    // the one refresh the face pick causes. Otherwise slots would appear more than once.
    dolls.Take(Preview());
    Pick(GM_STYLIST_PICK_FACE, 0);
    Lines slots;
    for (const std::string& l : dolls.Take(Preview()))
      if (l.rfind("76 ", 0) == 0) slots.push_back(l);
    EXPECT_EQ(slots, c.slots) << "flags " << c.flags;
    FrDestroy(window);
  }
}

// A new look fades in from 0 and is complete after about a second: partly visible at 0.5, full at
// 1.2. The height slider must not restart this, as the preview would vanish with every movement of
// the slider.
TEST_F(GmHairStyleTest, PreviewTurnRestartsExceptForHeight) {
  OpenHair();
  const Lines first = dolls.Take(Preview());
  EXPECT_NE(std::find(first.begin(), first.end(), "77 1 1 3"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "82 3 1"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "72 0xff808080 0"), first.end());
  Pick(GM_STYLIST_PICK_FACE, 0);
  EXPECT_FLOAT_EQ(dolls.Opacity(Preview()), 0);
  Run(0.5f);
  const float half = dolls.Opacity(Preview());
  EXPECT_GT(half, 0.3f);
  EXPECT_LT(half, 0.7f);
  Run(0.7f);
  EXPECT_FLOAT_EQ(dolls.Opacity(Preview()), 1);
  Notify(Kid(GM_STYLIST_HEIGHT), 7, 3);
  EXPECT_FLOAT_EQ(dolls.Opacity(Preview()), 1) << "a height change keeps the turn";
  for (uint32_t event : {0x100000EDu, 0x100000F0u}) {
    // Lets the previous turn finish, so that an opacity of 0 can come only from the event just
    // sent.
    Run(1.1f);
    FrBroadcastMsg(event, 0, 0);
    EXPECT_FLOAT_EQ(dolls.Opacity(Preview()), 0) << std::hex << event;
  }
}

// Passing null selects the program's own neighbours in place of the recording ones, so these calls
// reach the real messages.
TEST_F(GmHairStyleTest, TheProgramsNeighboursSendTheRequests) {
  GmStylistTestSetPeers(nullptr);
  GmStylistPeers& program = GmStylistPeersGet();
  program.SendAppearance(0x00123456);
  EXPECT_EQ(SentOf(91), (std::vector<std::vector<uint32_t>>{{0x00123456}}));
  program.StoreMercenary(2, 0, 5);
  program.DismissMercenary(2);
  // The recording neighbours are put back before the test ends.
  GmStylistTestSetPeers(&peers);
  // Slot 2 becomes hero 28 + 2 = 30 in both requests. Storing sends the last argument, 5, and
  // dismissing sends 0.
  EXPECT_EQ(SentOf(92), (std::vector<std::vector<uint32_t>>{{30, 5}, {30, 0}})) << "hero 28 + slot: store, dismiss";
}

// A swatch gets its colour and highlight again when it gains the selection and when it loses it.
// The same frame is used throughout, so a selection must not recreate the swatches.
TEST_F(GmHairStyleTest, SwatchSelectionLookAndPress) {
  OpenHair();
  const FrId four = Swatch(GM_STYLIST_PICK_FACE, 0);
  dolls.Take(four);
  Pick(GM_STYLIST_PICK_FACE, 0);
  EXPECT_EQ(dolls.Take(four), (Lines{"72 0xfff0d050 0", "87 1"}));
  Pick(GM_STYLIST_PICK_FACE, 1);
  EXPECT_EQ(dolls.Take(four), (Lines{"72 0xff100060 0", "87 0"}));
  // The form places the pickers in the program; here the face picker gets a row.
  FrSetRect(Kid(GM_STYLIST_PICK_FACE), {10, 10}, {500, 100});
  Run(1.1f);  // the swatches' turn ends
  dolls.Take(four);
  Vec2 size{};
  FrGetGeometry(four, nullptr, &size, nullptr, nullptr);
  // Clicks the middle of the swatch by its real size. The press has to travel from the mouse
  // through the picker to the window and end in the same two lines as the direct pick above.
  input().Click(FrButtonLeft, FrMapPoint(four, {size.x / 2, size.y / 2}, 0));
  EXPECT_EQ(dolls.Take(four), (Lines{"72 0xfff0d050 0", "87 1"})) << "a press chooses the swatch";
}

}  // namespace
