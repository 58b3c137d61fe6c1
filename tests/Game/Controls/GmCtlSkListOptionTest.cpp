// The skill list's option buttons: the drop menu's values in menu order, a
// choice setting the shared preference (and every list following it), the
// sealed-deck button only on sealed-deck maps with its event, and the cells
// the icons are drawn with.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmCtlSkListInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkListKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the option buttons by sending the notifications their child frames would send, then reads
// the result back from the preferences, the list's groups, the kept events and the drawn models.
// OpenMenu has to run before Choose, because Choose only looks inside a menu that is already open.
// Preferences that shape a list are set before MakeList, so each test knows the state it starts
// from. The last tests go below the list: one asks the picture picker directly, one counts models,
// and one creates single buttons without a list.
class GmCtlSkListOptionTest : public GmSkListKit {
 protected:
  // The menu's entries share child id -1: walk the child order (first, next).
  static constexpr uint32_t kFirst = 1, kNext = 5;
  // Opens an option button's drop menu; its entries' values in order.
  static std::vector<uint32_t> OpenMenu(FrId option) {
    // Child 0 of the menu is its closed face, and code 7 from it opens the drop. The entries hang
    // under child 1, so that child is fetched only after the notification.
    const FrId menu = FrGetChild(option, GM_SKOPT_CHILD_MENU);
    FrNotifyParent(FrGetChild(menu, 0), 7, 0, 0);
    std::vector<uint32_t> values;
    const FrId open = FrGetChild(menu, 1);
    for (FrId e : Walk(open, kFirst, kNext)) values.push_back(FrGetAppValue(e));
    return values;
  }
  // Chooses the open menu's entry of `value`.
  static void Choose(FrId option, uint32_t value) {
    // Looks the open drop up again instead of taking it from OpenMenu. If no entry carries the
    // value, the loop runs out and the test is marked as failed.
    const FrId open = FrGetChild(FrGetChild(option, GM_SKOPT_CHILD_MENU), 1);
    for (FrId e : Walk(open, kFirst, kNext))
      if (FrGetAppValue(e) == value) return (void)FrNotifyParent(e, 6, 0, 0);
    ADD_FAILURE() << "no entry " << value;
  }
};

TEST_F(GmCtlSkListOptionTest, MenusOfferTheValuesInMenuOrderAndAChoiceSetsThePreference) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  // Starts from grouping 3 and form 2, which differ from the later choices 5 and 1, so the final
  // checks cannot pass on the starting values.
  PrSetValue(GM_SKLIST_PREF_GROUPING, 3);
  PrSetValue(GM_SKLIST_PREF_FORM, 2);
  MakeList();
  EXPECT_EQ(Kid(GM_SKLIST_CHILD_SEALED), 0u) << "not a sealed-deck map";
  Add(1);
  Add(265);
  EXPECT_EQ(OpenMenu(Kid(GM_SKLIST_CHILD_GROUPING)), (std::vector<uint32_t>{0, 4, 6, 2, 7, 5, 3, 1}));
  Choose(Kid(GM_SKLIST_CHILD_GROUPING), 5);
  Frame();
  EXPECT_EQ(PrGetValue(GM_SKLIST_PREF_GROUPING), 5u);
  // Skill 1 has a recharge of 15 and skill 265 one of 20, so grouping 5 gives each its own group,
  // with the shorter recharge first.
  EXPECT_EQ(Groups(), "58919{1:15}:1 | 58919{1:20}:265") << "the preference regrouped the list";
  EXPECT_EQ(OpenMenu(Kid(GM_SKLIST_CHILD_FORM)), (std::vector<uint32_t>{2, 1, 0}));
  Choose(Kid(GM_SKLIST_CHILD_FORM), 1);
  Frame();
  EXPECT_EQ(PrGetValue(GM_SKLIST_PREF_FORM), 1u);
  // Form 1 makes an entry 44 wide, against the 84 of form 0.
  EXPECT_EQ(FrGetPreferredSize(Entry(1), {200, 0}).x, 44);
}

TEST_F(GmCtlSkListOptionTest, TheSealedDeckButtonOnlyOnSealedDeckMapsBroadcastsItsChoice) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  // Set before MakeList, because the sealed-deck child is looked up as soon as the list exists.
  MsCliGetContext()->mapId = 796;
  // Recognizable values for the event to carry. Preferences 73, 74, 76 and 77 are not set here, so
  // the expected text reads them live.
  PrSetValue(34, 12345);
  PrSetValue(35, 7);
  PrSetBool(75, 1);
  MakeList();
  const FrId sealed = Kid(GM_SKLIST_CHILD_SEALED);
  ASSERT_NE(sealed, 0u);
  // It takes its room in the button row, left of the other two.
  Vec2 a{0, 0}, b{0, 0};
  FrGetGeometry(sealed, &a, nullptr, nullptr, nullptr);
  FrGetGeometry(Kid(GM_SKLIST_CHILD_GROUPING), &b, nullptr, nullptr, nullptr);
  EXPECT_LT(a.x, b.x);
  EXPECT_EQ(OpenMenu(sealed), (std::vector<uint32_t>{1, 0}));
  // Discards what has been kept so far, so the next Take holds only what the choice causes.
  events.Take();
  Choose(sealed, 0);
  std::vector<std::string> got;
  // RecordAs filters out events of other types. Comparing the whole vector also proves that the
  // choice broadcasts exactly one sealed-deck event.
  for (const GameEvtKept& e : events.Take())
    if (auto* r = e.RecordAs<GameEvtGmSealedDeck>())
      got.push_back(std::to_string(r->pref34) + " " + std::to_string(r->pref35) + " " + std::to_string(r->pref73) +
                    std::to_string(r->pref74) + std::to_string(r->pref75) + std::to_string(r->pref76) +
                    std::to_string(r->pref77) + " " + std::to_string(r->choice));
  // With the four unset flags at 0 the text would be "12345 7 00100 0": preferences 34 and 35,
  // flags 73 to 77, then the chosen value.
  EXPECT_EQ(got, std::vector<std::string>{"12345 7 " + std::to_string(PrGetBool(73)) + std::to_string(PrGetBool(74)) +
                                          "1" + std::to_string(PrGetBool(76)) + std::to_string(PrGetBool(77)) + " 0"});
}

// The state decides which sheet an icon number refers to: icon 0 is cell 0 of the single sheet in
// state 3, but cell 16 of the icon sheet in state 5 and cell 17 in state 4. Disabled icons share
// pictures, so icons 0 and 2 both give cell 11, and icons 3 and 4 both give cell 6.
TEST_F(GmCtlSkListOptionTest, PicturesBySheetStateAndEnabledState) {
  struct Case {
    uint32_t icon, state;
    bool enabled;
    GmSkItemSheet sheet;
    // ~0u means that there is nothing to draw.
    uint32_t cell;
  } const cases[] = {
      // The face's background: up, down, disabled (either way).
      {5, 1, true, GM_SKITEM_PLAIN, 2}, {5, 2, true, GM_SKITEM_PLAIN, 1}, {5, 2, false, GM_SKITEM_PLAIN, 0},
      {0, 3, true, GM_SKITEM_SINGLE, 0},
      // Icons, plain (5) and lit (4).
      {0, 5, true, GM_SKITEM_ICONS, 16}, {0, 4, true, GM_SKITEM_ICONS, 17}, {3, 5, true, GM_SKITEM_ICONS, 9},
      {16, 5, true, GM_SKITEM_ICONS, 32}, {14, 4, true, GM_SKITEM_ICONS, 1},
      {0, 5, false, GM_SKITEM_ICONS, 11}, {2, 5, false, GM_SKITEM_ICONS, 11}, {3, 5, false, GM_SKITEM_ICONS, 6},
      {4, 4, false, GM_SKITEM_ICONS, 6},
      {5, 5, false, GM_SKITEM_ICONS, ~0u},  // no disabled picture: logged, nothing drawn
      {17, 5, true, GM_SKITEM_ICONS, ~0u},
      {0, 0, true, GM_SKITEM_ICONS, ~0u},  // the framework's own background call
  };
  for (const Case& c : cases) {
    const GmSkItemPicture got = GmSkItemPick(c.icon, c.state, c.enabled);
    // Without a cell the sheet has no meaning, so it is compared only when a picture is expected.
    if (c.cell != ~0u) EXPECT_EQ(got.sheet, c.sheet) << c.icon << " " << c.state << " " << c.enabled;
    EXPECT_EQ(got.cell, c.cell) << c.icon << " " << c.state << " " << c.enabled;
  }
}

TEST_F(GmCtlSkListOptionTest, FacesAndMenuIconsDrawThroughTheItemDrawHook) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  MakeList();
  const FrId menu = FrGetChild(Kid(GM_SKLIST_CHILD_GROUPING), GM_SKOPT_CHILD_MENU);
  const FrId face = FrGetChild(menu, 0);
  EXPECT_EQ(LayerModels(face, 0).size(), 2u) << "the face's background and the current value's icon";
  OpenMenu(Kid(GM_SKLIST_CHILD_GROUPING));
  Frame();
  const std::vector<FrId> entries = Walk(FrGetChild(menu, 1), kFirst, kNext);
  // Stops here if the walk finds too few entries, since the loop below would pass on an empty list
  // without checking anything.
  ASSERT_EQ(entries.size(), 8u);
  for (FrId e : entries) EXPECT_EQ(LayerModels(FrGetChild(e, 0), 0).size(), 1u) << "one icon an entry";
}

TEST_F(GmCtlSkListOptionTest, ADisabledButtonsTipSaysWhy) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  // Each kind starts at the first value of its menu order.
  struct Case {
    uint32_t kind;
    std::string enabled, disabled;
  } const cases[] = {
      {1, "57743{}", "58762{}"},
      {2, "57750{}", "58762{}"},
      {GM_SKOPT_GROUPING, "57811{}", "3{}"},
      {GM_SKOPT_SEALED, "89071{}", "3{}"},
  };
  // Makes the frame the tip's owner, reads the source text from the tooltip under the root, then
  // clears the owner so that the next call starts with no tip open. A missing tooltip and an empty
  // text both come back as "none".
  const auto tip = [](FrId owner) {
    FrTipSetActive(FrGetRecord(owner));
    const FrId open = FrGetChild(0, FR_CHILD_TOOLTIP);
    Array<wchar> source;
    if (open) CtlTextMlGetSourceText(FrGetChild(open, 0), &source);
    FrTipSetActive(nullptr);
    return open && !source.IsEmpty() ? GmTextSpy(source.Data()) : std::string("none");
  };
  for (const Case& c : cases) {
    // The kind travels as the create parameter, so each button can be tested without a list around
    // it.
    const FrId option = FrCreate(view().frame(), 256, 0, GmSkListOptionProc, c.kind, nullptr);
    FrSetRect(option, {10, 10}, {40, 30});
    Frame();
    EXPECT_EQ(tip(option), c.enabled) << c.kind;
    FrEnable(option, 0);
    EXPECT_EQ(tip(option), c.disabled) << c.kind;
    // Enabling again must bring the first text back, which shows that the tip follows the current
    // state and does not keep the disabled reason.
    FrEnable(option, 1);
    EXPECT_EQ(tip(option), c.enabled) << c.kind << " enabled again";
    FrDestroy(option);
  }
}

}  // namespace
