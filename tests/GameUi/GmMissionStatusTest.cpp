// The mission status window: which panels the party, tournament and mission
// events make, with their backgrounds, texts, clocks and buttons; the score
// box while neither panel 1 nor 2 exists; the buttons' broadcasts; the
// server values it refuses.
#include "support/gameui/GmMissionKit.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sends the mission status window its events and compares the result as one line of text: panels
// 1, 2 and 3, then the score box. Status opens the window, the events change it, and Panels or
// Panel read it back. Besides the event cases, panel records are handed straight to a single
// panel, and the tournament panel's buttons are pressed to see what they broadcast. The busy state
// of the tournament windows lives outside the window, so a case that sets it has to be followed by
// a reset.
class GmMissionStatusTest : public GmMissionKit {};

TEST_F(GmMissionStatusTest, EventsMakeAndRemoveTheirPanels) {
  struct Case {
    const char* what;
    std::function<void(GmMissionStub&)> events;
    // A panel reads as its kind, text, clock and buttons, with "-" for a missing text or clock:
    // "tip 200{} 00:45 b0" has 45 seconds and button 0, and "-off" marks a disabled button.
    const char* panels;
  } cases[] = {
      {"nothing yet", [](GmMissionStub&) {}, "none | none | none | score"},
      {"a party message", [](GmMissionStub&) { PartyMessage(T(100).c_str(), 0, 0); },
       "tip 100{} - | none | none | no score"},
      {"a party message with its flag and time", [](GmMissionStub&) { PartyMessage(T(100).c_str(), 1, 45); },
       "tip 100{} 00:45 b1 | none | none | no score"},
      {"an empty party message removes panel 1",
       [](GmMissionStub&) {
         PartyMessage(T(100).c_str(), 1, 45);
         PartyMessage(u"", 0, 0);
       },
       "none | none | none | score"},
      {"waiting for the party leader", [](GmMissionStub&) { GameEvtSend<GameEvtPartyWaiting>(1); },
       "tip 59834{10:300{}} - | none | none | no score"},
      {"no waiting while party flag 7 is set",
       [](GmMissionStub& p) {
         // Must be set before the event, which is when the window decides whether to show the
         // waiting text.
         p.flag7 = 1;
         GameEvtSend<GameEvtPartyWaiting>(1);
       },
       "none | none | none | score"},
      {"waiting 0 removes panel 1",
       [](GmMissionStub&) {
         GameEvtSend<GameEvtPartyWaiting>(1);
         GameEvtSend<GameEvtPartyWaiting>(0);
       },
       "none | none | none | score"},
      {"the mission state's end with party flag 6 waits again",
       [](GmMissionStub& p) {
         PartyMessage(T(100).c_str(), 0, 0);
         GameEvtSend<GameEvtPartyMissionState>(1);
         // Set after the state began and before it ends: the end alone decides between waiting
         // again and just removing the panel.
         p.flag6 = 1;
         GameEvtSend<GameEvtPartyMissionState>(0);
       },
       "tip 59834{10:300{}} - | none | none | no score"},
      {"the mission state's end without flag 6 only removes",
       [](GmMissionStub&) {
         PartyMessage(T(100).c_str(), 0, 0);
         GameEvtSend<GameEvtPartyMissionState>(0);
       },
       "none | none | none | score"},
      {"a tournament message, bit 0: button 0", [](GmMissionStub&) { Tourn(T(200).c_str(), 1, 7, 45); },
       "none | tip 200{} 00:45 b0 | none | no score"},
      {"bit 1: button 1, no time: no clock", [](GmMissionStub&) { Tourn(T(200).c_str(), 2, 7, 0); },
       "none | tip 200{} - b1 | none | no score"},
      {"bit 2: button 2", [](GmMissionStub&) { Tourn(T(200).c_str(), 4, 7, 0); },
       "none | tip 200{} - b2 | none | no score"},
      {"button 2 disabled while the tournament windows are busy",
       [](GmMissionStub&) {
         // Set before the panel exists, so button 2 has to be made disabled; no busy event is
         // sent. The mask 7 is 1 + 2 + 4 and asks for all three buttons.
         Busy() = 1;
         Tourn(T(200).c_str(), 7, 7, 0);
       },
       "none | tip 200{} - b0 b1 b2-off | none | no score"},
      {"the mission clock", [](GmMissionStub& p) {
         p.clockMs = 12400;
         MissionClock(1, 0, T(400).c_str());
       },
       "none | none | tip 400{} 00:12 | score"},
      {"the mission clock without bit 0: plain; with bit 1: no clock",
       [](GmMissionStub&) { MissionClock(0, 1, T(400).c_str()); }, "none | none | plain 400{} - | score"},
      {"in an outpost the party in its search gets button 1",
       [](GmMissionStub& p) {
         // Button 1 on panel 3 needs flag 7, a map of another kind than 4, an outpost and a party
         // all at once; each of the next three cases takes one of them away.
         p.flag7 = 1;
         MissionClock(1, 1, T(400).c_str());
       },
       "none | none | tip 400{} - b1 | score"},
      {"not on a map of kind 4",
       [](GmMissionStub& p) {
         p.flag7 = 1, p.mapKind = 4;
         MissionClock(1, 1, T(400).c_str());
       },
       "none | none | tip 400{} - | score"},
      {"not outside an outpost",
       [](GmMissionStub& p) {
         p.flag7 = 1, p.instanceType = 1;
         MissionClock(1, 1, T(400).c_str());
       },
       "none | none | tip 400{} - | score"},
      {"not without a party",
       [](GmMissionStub& p) {
         p.flag7 = 1, p.party = 0;
         MissionClock(1, 1, T(400).c_str());
       },
       "none | none | tip 400{} - | score"},
      {"the clock's end removes panel 3",
       [](GmMissionStub&) {
         MissionClock(1, 1, T(400).c_str());
         GameEvtSend<GameEvtMissionClockGone>();
       },
       "none | none | none | score"},
      {"the score box waits for panels 1 and 2 both to go",
       [](GmMissionStub&) {
         Tourn(T(200).c_str(), 0, 0, 0);
         PartyMessage(T(100).c_str(), 0, 0);
         // Panel 2 goes while panel 1 stays, so the score box must still be missing.
         Tourn(u"", 0, 0, 0);
       },
       "tip 100{} - | none | none | no score"},
      {"an empty tournament message brings the score box back",
       [](GmMissionStub&) {
         Tourn(T(200).c_str(), 0, 0, 0);
         Tourn(u"", 0, 0, 0);
       },
       "none | none | none | score"},
  };
  for (const Case& c : cases) {
    // A new stub for each case keeps flags, clock and party from reaching the next one.
    GmMissionStub fresh;
    // Appears inside the waiting text as 59834{10:300{}}.
    fresh.leader = T(300);
    Status();
    c.events(fresh);
    EXPECT_EQ(Panels(), c.panels) << c.what;
    // Destroys the whole window, the content's parent, while the case's stub still exists.
    FrDestroy(FrGetParent(Content()));
    // Outlives the window, so left set it would disable button 2 in whatever runs next.
    Busy() = 0;
  }
}

TEST_F(GmMissionStatusTest, ServerValuesWithoutMeaningAreLoggedAndLeftOut) {
  peers.hasLeader = false;
  Status();
  GameEvtSend<GameEvtPartyWaiting>(1);
  EXPECT_EQ(Panels(), "none | none | none | score") << "waiting without a party member 0 shows nothing";
  EXPECT_TRUE(log.Has("without a member 0"));
  // A panel's own record: a count-down from 0 shows no clock, a time
  // without a clock is ignored.
  struct Rec {
    GmMissionPanelRec rec;
    const char* panel;
    const char* logged;
  } recs[] = {
      {{0, 0, GM_MISSION_FLAG_TIP, nullptr, GM_MISSION_CLOCK_DOWN, 0}, "tip - -", "count-down from 0"},
      {{30, 0, GM_MISSION_FLAG_BUTTON1, nullptr, GM_MISSION_CLOCK_NONE, 0}, "plain - - b1", "without a clock"},
      {{30, 0, 0, nullptr, 9, 0}, "plain - -", "clock kind 9 unknown"},
  };
  for (const Rec& r : recs) {
    // Cleared for each record, so a message left by the one before cannot satisfy the check.
    log.Clear();
    // Made by hand as child 1 of the content, where Panel(1) looks, so the record reaches the
    // panel without the window's events.
    const FrId panel = FrCreate(Content(), 0x300, 1, GmMissionStatusPanelProc, 0, nullptr);
    FrSendMsg(panel, GM_MISSION_PANEL_MSG_DATA, reinterpret_cast<uintptr_t>(&r.rec), 0);
    Frame();
    // A bad clock costs only the clock: the panel is still made, with its kind and buttons.
    EXPECT_EQ(Panel(1), r.panel) << r.logged;
    EXPECT_TRUE(log.Has(r.logged)) << r.logged;
    // Frees child id 1 for the next record.
    FrDestroy(panel);
  }
}

TEST_F(GmMissionStatusTest, ButtonsBroadcastResetTheSearchAndFollowTheTournamentWindows) {
  Status();
  // Mask 7 makes all three buttons; 77 is the value that buttons 0 and 2 must hand on.
  Tourn(T(200).c_str(), 7, 77, 0);
  const FrId panel = FrGetChild(Content(), 2);
  // Drops what opening the window and making the panel broadcast, so the counts below belong to
  // the presses.
  events.Take();
  FrSendMsg(FrGetChild(panel, 0), 70, 0, 0);
  auto pressed = events.Of<GameEvtGmMissionButton>();
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0]->Value(), 77u) << "button 0 broadcasts the panel's value";
  FrSendMsg(FrGetChild(panel, 2), 70, 0, 0);
  auto opened = events.Of<GameEvtGmAutoTournOpen>();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->Value(), 77u) << "button 2 opens the tournament window with it";
  FrSendMsg(FrGetChild(panel, 1), 70, 0, 0);
  EXPECT_EQ(peers.Take(), std::vector<std::string>{"ResetSearch()"});
  EXPECT_EQ(Panel(2), "tip 200{} - b0 b1-off b2") << "button 1 disables itself";
  GameEvtSend<GameEvtGmAutoTournBusy>(1);
  // The busy event touches button 2 alone; button 1 stays off through both events, as only its own
  // press disabled it.
  EXPECT_EQ(Panel(2), "tip 200{} - b0 b1-off b2-off");
  GameEvtSend<GameEvtGmAutoTournBusy>(0);
  EXPECT_EQ(Panel(2), "tip 200{} - b0 b1-off b2") << "0x10000188 with 0 enables button 2";
}

}  // namespace
