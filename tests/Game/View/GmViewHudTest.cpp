// The game view's HUD: hide reasons, saved placements, the world map
// overlay and the popups the view places itself.
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class GmViewHudTest : public GmViewKit {
 protected:
  void TearDown() override {
    PyCliGetContext()->ownParty = nullptr;
    MsCliGetContext()->roster.count = 0;
    GmViewKit::TearDown();
  }
  // The player's party, as the party client keeps it once the server told of it.
  void GiveParty() { PyCliGetContext()->ownParty = &party_; }
  PyCliParty party_{7};
  // Frames of 100 ms until `seconds` have passed.
  void Wait(float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.1f) Frame(100);
  }
  uint32_t CountChildren(uint32_t id) {
    uint32_t n = 0;
    for (FrId c = FrGetRelative(gameView(), 1, 0); c; c = FrGetRelative(gameView(), 5, c))
      n += FrGetChildId(c) == int32_t(id) && !FrIsDestroying(c);
    return n;
  }
};

// The four reasons never undo one another: the child shows only when all are clear.
TEST_F(GmViewHudTest, HideReasonsCombineAsATruthTable) {
  CreateView();
  const FrId chat = Child(GM_CHILD_CHAT);
  struct Step {
    uint32_t reason;
    int shown;
    bool expectShown;
    uint8_t expectByte;
  };
  const Step steps[] = {
      {GM_HIDE_WHOLE_HUD, 0, false, 0x2},  {GM_HIDE_WORLD_MAP, 0, false, 0x6},  {GM_HIDE_WHOLE_HUD, 1, false, 0x4},
      {GM_HIDE_OWN_RULE, 0, false, 0x5},   {GM_HIDE_WORLD_MAP, 1, false, 0x1},  {GM_HIDE_PREFERENCE, 0, false, 0x9},
      {GM_HIDE_OWN_RULE, 1, false, 0x8},   {GM_HIDE_PREFERENCE, 0, false, 0x8}, {GM_HIDE_PREFERENCE, 1, true, 0x0},
      {GM_HIDE_WORLD_MAP, 1, true, 0x0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "reason " << s.reason << " shown " << s.shown);
    GmViewSetChildHidden(gameView(), GM_CHILD_CHAT, s.shown, s.reason);
    EXPECT_EQ(GmViewGetState().hideMask[GM_CHILD_CHAT], s.expectByte);
    EXPECT_EQ(GmViewIsChildShown(GM_CHILD_CHAT), s.expectShown ? 1 : 0);
    EXPECT_EQ(FrIsVisible(chat) != 0, s.expectShown);
    for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(GmViewHideReasonClear(GM_CHILD_CHAT, r), (s.expectByte >> r & 1) ? 0 : 1);
  }
}

TEST_F(GmViewHudTest, HidingTheWholeHudCoversItsRangeOnly) {
  CreateView();
  GmViewSetHudHidden(gameView(), 1, 0);
  EXPECT_TRUE(GmViewIsChildShown(9));
  EXPECT_FALSE(GmViewIsChildShown(10));
  EXPECT_FALSE(GmViewIsChildShown(133));
  GmViewSetHudHidden(gameView(), 1, 1);
  GmViewSetHudHidden(gameView(), 2, 0);
  EXPECT_TRUE(GmViewIsChildShown(10));
  EXPECT_FALSE(GmViewIsChildShown(11));
  EXPECT_FALSE(GmViewIsChildShown(131));
  EXPECT_TRUE(GmViewIsChildShown(133));
}

// A frame the player turned off stays off when a cinematic gives the HUD back.
TEST_F(GmViewHudTest, AFrameHiddenByItsPreferenceStaysHiddenAfterACinematic) {
  PrSetWindowVisible(4, 0);  // "Chat"
  CreateView();
  EXPECT_FALSE(FrIsVisible(Child(GM_CHILD_CHAT)));
  GmViewSetHudHidden(gameView(), 1, 0);
  GmViewSetHudHidden(gameView(), 1, 1);
  EXPECT_FALSE(FrIsVisible(Child(GM_CHILD_CHAT)));
  EXPECT_TRUE(FrIsVisible(Child(GM_CHILD_SKILL_BAR)));
}

TEST_F(GmViewHudTest, AlwaysShownFramesIgnoreTheirVisibilityBit) {
  for (uint32_t pref : {3u, 15u, 26u, 7u}) PrSetWindowVisible(pref, 0);
  CreateView();
  for (uint32_t always : {GM_CHILD_BUNDLE, GM_CHILD_MISSION_STATUS, GM_CHILD_START_MENU_BAR})
    EXPECT_TRUE(FrIsVisible(Child(always))) << always;
  EXPECT_FALSE(FrIsVisible(Child(GM_CHILD_COMPASS)));
}

// Observers read their own rows: the start menu bar is always shown, chat follows preference 5.
TEST_F(GmViewHudTest, ObserversUseTheirOwnRows) {
  PrSetWindowVisible(4, 0);
  PrSetWindowVisible(27, 0);
  Observing(true);
  CreateView();
  EXPECT_TRUE(FrIsVisible(Child(GM_CHILD_CHAT)));
  EXPECT_TRUE(FrIsVisible(Child(GM_CHILD_START_MENU_BAR)));
  PrSetWindowVisible(5, 0);
  EXPECT_FALSE(FrIsVisible(Child(GM_CHILD_CHAT)));
}

TEST_F(GmViewHudTest, AWindowPreferenceChangeAppliesItsRowAgain) {
  CreateView();
  ASSERT_TRUE(FrIsVisible(Child(GM_CHILD_TARGET)));
  PrSetWindowVisible(31, 0);
  EXPECT_FALSE(FrIsVisible(Child(GM_CHILD_TARGET)));
  PrSetWindowVisible(31, 1);
  EXPECT_TRUE(FrIsVisible(Child(GM_CHILD_TARGET)));
}

// The saved placement reaches the frame and converts back to the same preference.
TEST_F(GmViewHudTest, APlacementRoundTripKeepsThePreference) {
  const PrWindowPlacement saved{PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_RIGHT | PR_WINDOW_ANCHOR_TOP, 10, 20, 300, 400};
  PrSetWindow(20, &saved);  // "SkillBar"
  CreateView();
  FrPlacement placed{};
  FrGetPlacement(Child(GM_CHILD_SKILL_BAR), &placed);
  EXPECT_EQ(placed.flags, 0x8u | 0x4u);  // anchored right and top
  EXPECT_EQ(placed.minX, 10);
  EXPECT_EQ(placed.minY, 400);
  EXPECT_EQ(placed.maxX, 300);
  EXPECT_EQ(placed.maxY, 20);
  const PrFramePlacement back{placed.flags, placed.minX, placed.minY, placed.maxX, placed.maxY};
  PrWindowPlacement again{};
  PrWindowFromFrame(&back, 20, &again);
  EXPECT_EQ(again.flags, saved.flags);
  EXPECT_EQ(again.left, saved.left);
  EXPECT_EQ(again.bottom, saved.bottom);
  EXPECT_EQ(again.right, saved.right);
  EXPECT_EQ(again.top, saved.top);
}

TEST_F(GmViewHudTest, TheWorldMapFadesInThenHidesTheHudAndPostProcessing) {
  CreateView();
  GmViewToggleWorldMap(gameView());
  const FrId overlay = Child(GM_CHILD_WORLD_MAP);
  ASSERT_NE(overlay, 0u);
  EXPECT_EQ(FrGetAppValue(overlay), GM_WORLD_MAP_FADING_IN);
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_SHOWN);
  Wait(0.4f);
  EXPECT_EQ(FrGetAppValue(overlay), GM_WORLD_MAP_SHOWN);
  EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_SHOWN);
  EXPECT_FALSE(GmViewHideReasonClear(GM_CHILD_CHAT, GM_HIDE_WORLD_MAP));
  EXPECT_FALSE(FrIsVisible(Child(GM_CHILD_CHAT)));
  EXPECT_TRUE(GmViewHideReasonClear(GM_CHILD_CINEMATIC, GM_HIDE_WORLD_MAP));
  world().lines.clear();
  Frame();
  EXPECT_TRUE(world().Calls("PostProcApply").empty());
  // Closing gives the HUD back and fades the overlay out until it is gone.
  GmViewToggleWorldMap(gameView());
  EXPECT_EQ(FrGetAppValue(overlay), GM_WORLD_MAP_FADING_OUT);
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_SHOWN);
  EXPECT_TRUE(FrIsVisible(Child(GM_CHILD_CHAT)));
  Wait(0.6f);
  EXPECT_EQ(Child(GM_CHILD_WORLD_MAP), 0u);
}

TEST_F(GmViewHudTest, ClosingTheWorldMapWhileItFadesInNeverHidesTheHud) {
  CreateView();
  GmViewShowWorldMap(gameView(), 1);
  Frame(100);
  GmViewShowWorldMap(gameView(), 0);
  for (int i = 0; i < 8; ++i) {
    Frame(100);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_WORLD_MAP_SHOWN);
    EXPECT_TRUE(GmViewHideReasonClear(GM_CHILD_CHAT, GM_HIDE_WORLD_MAP));
  }
}

TEST_F(GmViewHudTest, OpeningTheWorldMapWhileItFadesOutKeepsTheSameOverlay) {
  CreateView();
  GmViewShowWorldMap(gameView(), 1);
  Wait(0.4f);
  GmViewShowWorldMap(gameView(), 0);
  Frame(100);
  const FrId overlay = Child(GM_CHILD_WORLD_MAP);
  GmViewToggleWorldMap(gameView());
  EXPECT_EQ(Child(GM_CHILD_WORLD_MAP), overlay);
  EXPECT_EQ(CountChildren(GM_CHILD_WORLD_MAP), 1u);
  EXPECT_EQ(FrGetAppValue(overlay), GM_WORLD_MAP_FADING_IN);
  Wait(0.6f);
  EXPECT_EQ(Child(GM_CHILD_WORLD_MAP), overlay);
  EXPECT_EQ(FrGetAppValue(overlay), GM_WORLD_MAP_SHOWN);
  // Opening an overlay that is shown already changes nothing.
  GmViewShowWorldMap(gameView(), 1);
  EXPECT_EQ(FrGetAppValue(overlay), GM_WORLD_MAP_SHOWN);
}

TEST_F(GmViewHudTest, APartyWindowNeedsAParty) {
  OnMap(kGmViewKitMap, 1);
  CreateView();
  GmViewTogglePartyWindow(gameView());
  EXPECT_EQ(Child(GM_CHILD_PARTY), 0u);
}

// In a match the toggle opens and closes it; with the mission selection open the new window hears 73.
TEST_F(GmViewHudTest, ThePartyWindowTogglesInAMatchAndOnlyRisesInAnOutpost) {
  GiveParty();
  OnMap(kGmViewKitMap, 1);
  CreateView();
  GmSeamRecorder seam({"PtPartyProc"});
  Create(gameView(), 0, 0, 0, int32_t(GM_CHILD_WINDOW_FIRST + 42));  // "SelectMission"
  GmViewTogglePartyWindow(gameView());
  const FrId party = Child(GM_CHILD_PARTY);
  ASSERT_NE(party, 0u);
  const std::vector<std::string> heard = seam.CallsOf("PtPartyProc");
  EXPECT_NE(std::find(heard.begin(), heard.end(), "73"), heard.end());
  GmViewTogglePartyWindow(gameView());
  EXPECT_EQ(Child(GM_CHILD_PARTY), 0u);
  FrDestroy(gameView());

  OnMap(kGmViewKitMap, 0);
  CreateView();
  GmViewTogglePartyWindow(gameView());
  EXPECT_EQ(Child(GM_CHILD_PARTY), 0u);
  GmViewShowPartyWindow(gameView(), 1);
  const FrId outpostParty = Child(GM_CHILD_PARTY);
  GmViewTogglePartyWindow(gameView());
  EXPECT_EQ(Child(GM_CHILD_PARTY), outpostParty);
}

// An observer splits party frames off the party window up to the match's
// party count; closing them lowers the count and, with none left, preference 36.
TEST_F(GmViewHudTest, AnObserverSplitsPartyFramesUpToTheMatchesParties) {
  GiveParty();
  OnMap(kGmViewKitMap, 1);
  MsCliGetContext()->roster.count = 2;
  Observing(true);
  CreateView();
  GmViewShowPartyWindow(gameView(), 1);
  const FrId party = Child(GM_CHILD_PARTY);
  ASSERT_NE(party, 0u);
  PrSetBool(36, 1);
  // The observe switch's record: its button's rectangle, then the party to pop out.
  const struct {
    FrRect rect;
    uint32_t party;
  } below{{100, 300, 300, 400}, 1};
  FrNotifyParent(party, 7, reinterpret_cast<uintptr_t>(&below), 0);
  EXPECT_EQ(CountChildren(GM_CHILD_OBSERVER_PARTIES), 1u);
  EXPECT_EQ(GmViewGetState().observerFrames, 1u);
  // The party window and one frame make the match's two parties: no third.
  FrNotifyParent(party, 7, reinterpret_cast<uintptr_t>(&below), 0);
  EXPECT_EQ(CountChildren(GM_CHILD_OBSERVER_PARTIES), 1u);

  const FrId frame = Child(GM_CHILD_OBSERVER_PARTIES);
  FrNotifyParent(frame, 6, 0, 0);
  EXPECT_EQ(GmViewGetState().observerFrames, 0u);
  EXPECT_EQ(PrGetBool(36), 1u);  // the party window still shows
  FrNotifyParent(party, 6, 0, 0);
  EXPECT_FALSE(GmViewIsChildShown(GM_CHILD_PARTY));
  EXPECT_EQ(PrGetBool(36), 0u);
}

// A second error within the popup's 1.5 s replaces the first and starts the time again.
TEST_F(GmViewHudTest, ASecondErrorTextReplacesTheFirstAndRestartsItsTime) {
  CreateView();
  GameEvtCommTextRec error{7, u"first"};
  GameEvtSend<GameEvtCommText>(&error);
  const FrId first = Child(GM_CHILD_ERROR_TEXT);
  ASSERT_NE(first, 0u);
  Wait(1.0f);
  error.text = u"second";
  GameEvtSend<GameEvtCommText>(&error);
  const FrId second = Child(GM_CHILD_ERROR_TEXT);
  EXPECT_NE(second, first);
  EXPECT_EQ(CountChildren(GM_CHILD_ERROR_TEXT), 1u);
  Wait(1.0f);  // 2 s after the first, 1 s after the second: no fade yet
  EXPECT_EQ(FrGetOpacity(second), 1.0f);
  Wait(0.7f);
  EXPECT_LT(FrGetOpacity(second), 1.0f);
  Wait(1.6f);
  EXPECT_EQ(Child(GM_CHILD_ERROR_TEXT), 0u);
  // Other channels raise no popup.
  error.channel = 3;
  GameEvtSend<GameEvtCommText>(&error);
  EXPECT_EQ(Child(GM_CHILD_ERROR_TEXT), 0u);
}

TEST_F(GmViewHudTest, ARedirectPopupIsATipBoxAndANewOneReplacesTheOlderOne) {
  CreateView();
  GameEvtSend<GameEvtPartyFlag20>();
  const FrId first = Child(GM_CHILD_REDIRECT);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(FrHasHandler(first, UiCtlTipProc)) << "drawn as a tip box";
  GameEvtSend<GameEvtPartyFlag20>();
  EXPECT_NE(Child(GM_CHILD_REDIRECT), first);
  EXPECT_EQ(CountChildren(GM_CHILD_REDIRECT), 1u);
}

}  // namespace
