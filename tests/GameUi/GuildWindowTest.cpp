// The guild window: its one child by the guild client's state, the page the
// context keeps, the status line, the travel button, and the guild context
// the UI start-up makes.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/View/GmViewApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/TestAssert.h"
#include "support/gameui/GmGuildKit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sends guild client messages to the open window and checks what it builds in response. Its one
// child is the navigation frame for a member, the invitations frame without a guild, and nothing
// while the guild's data is incomplete. The chosen page and the collapsed flags sit in the guild
// context, which outlives the window, so closing and reopening keeps them until the game-UI
// context is reset. The travel button depends on the map set by OnMap and on the own guild's
// record; tests that change the map put it back with OnMap(0).
class GuildWindowTest : public GmGuildKit {
 protected:
  // A tab's child id is the complement of its page number: page 0 is -1 and page 3 is -4.
  void ClickTab(uint32_t page) { Press(FrGetChild(Nav(GUILD_NAV_PAGES), ~int32_t(page))); }
  static FrProc ProcOf(FrId frame) {
    // Tells which of the two possible contents a frame is by its handler; null means neither.
    for (FrProc p : {FrProc(GuildNavProc), FrProc(GuildInviteIncomingProc)})
      if (FrHasHandler(frame, p)) return p;
    return nullptr;
  }
};

TEST_F(GuildWindowTest, TheUiStartUpMakesTheRealContext) {
  const GuildContext* context = GuildContextGet();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->page + context->collapsedAlliance + context->collapsedMembers, 0u);
  // Start-up has already made the context, so a second creation is fatal instead of replacing the
  // stored page and flags.
  EXPECT_XQ_ASSERT(GuildContextCreate(), "the guild context exists");
}

TEST_F(GuildWindowTest, TheChildFollowsTheGuildClientAndThePageIsKept) {
  Record();
  Join(5);
  Open();
  // Join alone tells of the membership; the window waits for Ready before it builds the child.
  EXPECT_EQ(Content(), 0u) << "the guild data is not complete yet";
  Ready();
  ASSERT_NE(Content(), 0u);
  EXPECT_EQ(ProcOf(Content()), FrProc(GuildNavProc));
  EXPECT_TRUE(FrTestStyle(Content(), GUILD_CONTENT_STYLE));
  EXPECT_EQ(CurrentPage(), 0u);
  // All pages exist side by side, whichever one is current.
  for (uint32_t page = 0; page < GUILD_PAGES; ++page) EXPECT_NE(Page(page), 0u) << page;

  ClickTab(3);
  EXPECT_EQ(CurrentPage(), 3u);
  EXPECT_EQ(GuildContextGet()->page, 3u);
  Close();
  Open();
  EXPECT_EQ(CurrentPage(), 3u) << "the page chosen before closing";
  Close();
  GmContextReset();
  Open();
  EXPECT_EQ(CurrentPage(), 0u) << "after the game-UI context's reset";

  // Leaving the guild: the invitations frame with its title, text and both lists.
  Leave();
  // The window was never closed here: leaving the guild replaces its child in place.
  ASSERT_NE(Content(), 0u);
  EXPECT_EQ(ProcOf(Content()), FrProc(GuildInviteIncomingProc));
  EXPECT_EQ(TextOf(FrGetChild(Content(), GUILD_INCOMING_CREATE_TITLE)), "526{}");
  EXPECT_EQ(TextOf(FrGetChild(Content(), GUILD_INCOMING_CREATE)), "527{}");
  EXPECT_TRUE(FrHasHandler(FrGetChild(Content(), GUILD_INCOMING_MEMBER), GuildInvitationListProc));
  EXPECT_TRUE(FrHasHandler(FrGetChild(Content(), GUILD_INCOMING_GUEST), GuildInvitationListProc));
  // The invitations page of a member has the guest list only.
  const FrId invites = (Record(), Join(4), Page(GUILD_PAGE_INVITES));
  ASSERT_NE(invites, 0u);
  EXPECT_NE(FrGetChild(invites, GUILD_INCOMING_GUEST), 0u);
  EXPECT_EQ(FrGetChild(invites, GUILD_INCOMING_CREATE_TITLE), 0u);
  EXPECT_EQ(FrGetChild(invites, GUILD_INCOMING_MEMBER), 0u);
}

TEST_F(GuildWindowTest, TheTitleAndStatusLineReadTheOwnGuild) {
  struct Case {
    const char* what;
    uint32_t valueC, pairKind;
    std::string c, faction;
  };
  // Read from the constant data, so the expected text follows the table and not a fixed number.
  const std::string faction1 = std::to_string(ConstGetCharKindWord(1)) + "{}";
  // 537 is the text for "none" in both places, for a value C of 0 and for a pair kind without a
  // faction.
  const Case cases[] = {
      {"no value C, faction 1", 0, 1, "537{}", faction1},
      {"value C 5", 5, 1, "4{1:5}", faction1},
      {"no faction", 5, 4, "4{1:5}", "537{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GmGuildKitRecord r;
    r.valueC = c.valueC;
    r.pairKind = c.pairKind;
    Member(5, r);
    Open();
    EXPECT_EQ(TextOf(Nav(GUILD_NAV_TITLE)), "510{7:\"Quill Keepers\",8:\"QK\"}");
    // Only parameters 11 and 12 vary with the case; the others come from the kit's default record.
    EXPECT_EQ(MlSource(Nav(GUILD_NAV_STATUS)), "31242{1:13,2:10,3:12,10:2576{},11:" + c.c + ",12:" + c.faction + "}");
    Close();
    Leave();
  }
  // A change of the value refreshes the line.
  Member(5);
  Open();
  Send(289, {{1, N(kGmGuildKitIndex)}, {2, "8"}});
  // Only the changed part is searched for: parameter 11 now carries the 8 just sent, in a window
  // that stayed open.
  EXPECT_NE(MlSource(Nav(GUILD_NAV_STATUS)).find("11:4{1:8}"), std::string::npos);
}

// The travel button by the map, the observing flag and the guild's state and flag.
TEST_F(GuildWindowTest, TheTravelButtonShowsWhereTravelIsAllowed) {
  // Maps are picked by their properties, not by fixed ids. The three picks do not overlap: a hall
  // outside zone class 1, a map of class 1 that is no hall, and one that is neither.
  const uint32_t hall = GmConstMapWhere([](const uint32_t* w) {
    return w[MISSION_W_KIND] == GUILD_MAP_KIND_HALL && w[MISSION_W_ZONE_CLASS] != 1;
  });
  const uint32_t region1 = GmConstMapWhere([](const uint32_t* w) {
    return w[MISSION_W_KIND] != GUILD_MAP_KIND_HALL && w[MISSION_W_ZONE_CLASS] == 1;
  });
  const uint32_t plain = GmConstMapWhere([](const uint32_t* w) {
    return w[MISSION_W_KIND] != GUILD_MAP_KIND_HALL && w[MISSION_W_ZONE_CLASS] != 1;
  });
  struct Case {
    const char* what;
    bool observing;
    uint32_t map, last, state, flagByte;
    bool shown;
    uint32_t caption;
  };
  // Travel needs state 40, so 39 hides the button, and zone class 1 hides it too. While observing,
  // `last` is judged in place of `map`. In a hall, flag byte 0 marks it as the own one and turns
  // the caption to leaving.
  const Case cases[] = {
      {"a plain map, a hall to go to", false, plain, 0, 40, 0, true, GUILD_TEXT_TRAVEL},
      {"no hall yet", false, plain, 0, 39, 0, false, GUILD_TEXT_TRAVEL},
      {"in region 1", false, region1, 0, 40, 0, false, GUILD_TEXT_TRAVEL},
      {"observing: the map left decides", true, region1, plain, 40, 0, true, GUILD_TEXT_TRAVEL},
      {"observing from region 1", true, plain, region1, 40, 0, false, GUILD_TEXT_TRAVEL},
      {"in the own hall", false, hall, 0, 40, 0, true, GUILD_TEXT_LEAVE_HALL},
      {"in a hall not the own (flag)", false, hall, 0, 40, 1, true, GUILD_TEXT_TRAVEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The map has to be set before Open, because the button is judged when the window is built.
    OnMap(c.map, c.last, c.observing);
    GmGuildKitRecord r;
    r.state = c.state;
    r.flagByte = c.flagByte;
    Member(3, r);
    Open();
    const FrId travel = Nav(GUILD_NAV_TRAVEL);
    EXPECT_EQ(FrIsVisible(travel) != 0, c.shown);
    // The caption is set even while the button is hidden.
    EXPECT_EQ(FrGetAppValue(travel), c.caption);
    Close();
    Leave();
  }
  OnMap(0);
}

TEST_F(GuildWindowTest, PressingTravelAsksOnceUntilTheNextRebuild) {
  const uint32_t hall = GmConstMapWhere([](const uint32_t* w) {
    return w[MISSION_W_KIND] == GUILD_MAP_KIND_HALL && w[MISSION_W_ZONE_CLASS] != 1;
  });
  Member(3);
  Open();
  events.Take();
  Press(Nav(GUILD_NAV_TRAVEL));
  const auto travel = events.Of<GameEvtGmTravelGuildHall>();
  ASSERT_EQ(travel.size(), 1u);
  uint8_t key[16];
  std::memcpy(key, travel[0]->RecordAs<GameEvtGmTravelGuildHall>()->instance, 16);
  // The event must carry the own guild's full 16-byte key, which the kit fills with one repeated
  // byte.
  for (uint8_t b : key) EXPECT_EQ(b, kGmGuildKitKey);
  // The button disables itself on the press, so a second press cannot ask again.
  EXPECT_FALSE(FrIsEnabled(Nav(GUILD_NAV_TRAVEL)));
  events.Take();
  Press(Nav(GUILD_NAV_TRAVEL));
  EXPECT_TRUE(events.Of<GameEvtGmTravelGuildHall>().empty()) << "a disabled button asks nothing";
  Join(3);  // the membership announced again rebuilds the window
  EXPECT_TRUE(FrIsEnabled(Nav(GUILD_NAV_TRAVEL)));

  OnMap(hall);
  // Announces the membership again so that the button is rebuilt for the hall; the same press then
  // asks to leave instead of to travel.
  Join(3);
  events.Take();
  Press(Nav(GUILD_NAV_TRAVEL));
  EXPECT_EQ(events.Of<GameEvtGmLeaveGuildHall>().size(), 1u);
  EXPECT_TRUE(events.Of<GameEvtGmTravelGuildHall>().empty());
  OnMap(0);
}

TEST_F(GuildWindowTest, TheOwnGuildsNewStateShowsTheButton) {
  GmGuildKitRecord r;
  r.state = 30;
  Member(3, r);
  Record({.name = "\"Elm\""}, kGmGuildKitOther, kGmGuildKitOtherKey);
  Open();
  EXPECT_FALSE(FrIsVisible(Nav(GUILD_NAV_TRAVEL)));
  State(45, kGmGuildKitOther);
  // 45 would be judged for the wrong guild here: only a state sent for the own guild may change
  // the button, as the 40 below does.
  EXPECT_FALSE(FrIsVisible(Nav(GUILD_NAV_TRAVEL))) << "another guild's state";
  State(40);
  EXPECT_TRUE(FrIsVisible(Nav(GUILD_NAV_TRAVEL)));
}

}  // namespace
