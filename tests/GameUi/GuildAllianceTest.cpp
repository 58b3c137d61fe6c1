// The alliance page: the allied guilds by relation, their titles and rows,
// the invite line and entry of the invited guilds, the buttons by selection
// and rank, their confirmations and requests, and the incoming invitations.
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmGuildKit.h"

#include <gtest/gtest.h>

namespace {

// Drives the guild window's alliance page with the numbered messages of the guild client and reads
// the resulting frames back. Two table tests call the rule functions directly with plain values
// and open no window. The page tests send the own membership first, then whatever guild records
// and alliance entries they need, and open the page before they select rows or press buttons. A
// row is addressed by relation and guild index together, because each relation has its own
// category with its own list of rows.
constexpr uint32_t kElm = 3, kOak = 4;
constexpr uint8_t kElmKey = 0x33, kOakKey = 0x44;

class GuildAllianceTest : public GmGuildKit {
 protected:
  // Another guild's record (292), its tag possibly still missing.
  void Guild(uint32_t index, uint8_t key, const std::string& name, const std::string& tag = "\"EG\"") {
    // Message fields are written as literal text, so strings carry their own quotes. The name is
    // quoted here, but a tag must arrive already quoted: an empty one is passed as two quote
    // characters, not as an empty string.
    GmGuildKitRecord r;
    r.name = "\"" + name + "\"";
    r.tag = tag;
    Record(r, index, key);
  }
  // An alliance entry (281): guild, key, relation (3 leading, 2 member, 1 invited), date.
  void Ally(uint32_t index, uint8_t key, uint32_t relation, uint32_t date = 0x02D0B518) {
    Send(281, {{1, N(index)}, {2, GuildKey(key)}, {3, N(relation)}, {4, N(date)}});
  }
  // The own guild leading an alliance with Elm (member) and Oak (invited).
  void Alliance(uint32_t rank) {
    Member(rank);
    // Records and entries are matched by index and key, so each guild's pair of constants has to
    // be the same in both calls.
    Guild(kElm, kElmKey, "Elm Guard");
    Guild(kOak, kOakKey, "Oak Watch");
    Ally(kGmGuildKitIndex, kGmGuildKitKey, 3);
    Ally(kElm, kElmKey, 2);
    Ally(kOak, kOakKey, 1);
  }
  void OpenAlliance() {
    // The page is chosen in the context before the window opens, so no tab has to be pressed.
    GuildContextGet()->page = GUILD_PAGE_ALLIANCE;
    Open();
    FrSetRect(Nav(GUILD_NAV_PAGES), {0, 0}, {544, 480});  // the suite has no forms
    Frame();
  }
  // Shares its name with the sender above; without arguments it finds the page's frame and sends
  // nothing.
  FrId Ally() const { return Page(GUILD_PAGE_ALLIANCE); }
  // Child 0 of the list is a view, and the content of that view is the frame list whose item ids
  // are the relations.
  FrId Items() const { return CtlViewGetContent(FrGetChild(FrGetChild(Ally(), GUILD_ALLY_LIST), 0)); }
  FrId Category(uint32_t relation) const { return CtlFrameListGetItem(Items(), int32_t(relation)); }
  FrId Row(uint32_t relation, uint32_t guild) const {
    return CtlFrameListGetItem(FrGetChild(Category(relation), GUILD_CAT_ROWS), int32_t(guild));
  }
  std::vector<uint32_t> Relations() const {
    std::vector<uint32_t> r;
    int32_t id = 0;
    // The id is both the place to step from and the output of each step, so the same variable is
    // passed twice; a zero frame ends the walk.
    for (FrId c = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &id); c; c = CtlFrameListStep(Items(), CTL_FLIST_NEXT, id, &id))
      r.push_back(uint32_t(id));
    return r;
  }
  void Choose(uint32_t relation, uint32_t guild) { FrSendMsg(FrGetChild(Category(relation), GUILD_CAT_ROWS), 88, guild, 0); }
  // Buttons 3 to 7: "-" missing, "h" hidden, "s" shown disabled, "e" enabled.
  std::string Buttons() const {
    std::string s;
    // Needs the five button ids to be consecutive. Enabled is read only for a visible button, so
    // one that is hidden but enabled still gives "h". "eh-he" means 3 and 7 usable, 4 and 6
    // hidden, 5 not created.
    for (int32_t id = GUILD_ALLY_REMOVE; id <= GUILD_ALLY_TRAVEL; ++id) {
      const FrId b = FrGetChild(Ally(), id);
      s += !b ? '-' : !FrIsVisible(b) ? 'h' : FrIsEnabled(b) ? 'e' : 's';
    }
    return s;
  }
};

TEST_F(GuildAllianceTest, InviteRuleTable) {
  struct Case {
    bool flag4, leads;
    uint32_t state, faction;
    GuildInviteRule want;
  };
  // Each refusal has its own text except flag4, which refuses with text 0. State 19 is refused
  // with 33165, while 20 gets through to the faction check, where 4 is refused and 0 allowed with
  // text 514.
  const Case cases[] = {
      {true, true, 40, 1, {false, 0}},    {false, false, 40, 1, {false, 33164}}, {false, true, 19, 1, {false, 33165}},
      {false, true, 20, 4, {false, 33162}}, {false, true, 20, 0, {true, 514}},
  };
  for (const Case& c : cases) {
    const GuildInviteRule r = GuildAllianceInviteRule(c.flag4, c.leads, c.state, c.faction);
    EXPECT_EQ(std::pair(r.allowed, r.text), std::pair(c.want.allowed, c.want.text))
        << c.flag4 << c.leads << " " << c.state << " " << c.faction;
  }
}

TEST_F(GuildAllianceTest, ButtonRuleTable) {
  // Shown and enabled of buttons 3 to 7, as "s"/"e" pairs per button ("--" neither).
  auto rule = [](const GuildAllianceFacts& f) {
    const GuildAllianceButtonState b = GuildAllianceButtonRule(f);
    std::string s;
    // Two characters and a space per button, so every expected string ends in a space.
    for (int i = 0; i < 5; ++i) s += std::string(b.shown[i] ? "s" : "-") + (b.enabled[i] ? "e" : "-") + " ";
    return s;
  };
  struct Case {
    const char* why;
    GuildAllianceFacts facts;
    std::string want;  // 3 4 5 6 7
  };
  // Several cases change one fact of "the leader on a member guild". With 39 in place of 40, or
  // without the key, button 7 stays shown but disabled; a pending request disables 3 and 7 without
  // hiding either.
  const Case cases[] = {
      {"nothing selected: the own guild's relation decides", {false, false, true, 3, 5, false, 40, false, false},
       "s- -- -- -- s- "},
      {"the leader on an invited guild", {true, false, true, 1, 5, false, 40, false, true}, "-- -- -- se s- "},
      {"the leader on a member guild", {true, false, true, 2, 5, false, 40, false, true}, "se -- -- -- se "},
      {"a member guild's hall not raised", {true, false, true, 2, 5, false, 39, false, true}, "se -- -- -- s- "},
      {"no key for the hall", {true, false, true, 2, 5, false, 40, false, false}, "se -- -- -- s- "},
      {"the own guild in its hall", {true, true, false, 2, 5, true, 40, false, true}, "-- se se -- -- "},
      {"the own leading guild", {true, true, true, 3, 5, false, 40, false, true}, "-- s- se -- se "},
      {"an officer's own guild", {true, true, false, 2, 4, false, 40, false, true}, "-- -- se -- se "},
      {"a request pending", {true, false, true, 2, 5, false, 40, true, true}, "s- -- -- -- s- "},
  };
  for (const Case& c : cases) EXPECT_EQ(rule(c.facts), c.want) << c.why;
}

TEST_F(GuildAllianceTest, CategoriesByRelationWithTheirRows) {
  Alliance(5);
  Guild(5, 0x55, "Ash Grove");
  Ally(5, 0x55, 2);
  OpenAlliance();
  // The entries came with relations 3, 2, 1 and 2; the last one joins the existing member category
  // instead of making a second.
  EXPECT_EQ(Relations(), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_NE(Row(2, kElm), 0u);
  EXPECT_NE(Row(2, 5), 0u);
  EXPECT_EQ(TextOf(FrGetChild(Row(2, kElm), GUILD_ALLY_ROW_TITLE)), "510{7:\"Elm Guard\",8:\"EG\"}");
  // Only the text id and the opening brace are compared, which keeps the formatted date out of the
  // test. Invited rows use 31678, member rows 566.
  EXPECT_EQ(TextOf(FrGetChild(Row(1, kOak), GUILD_ALLY_ROW_DATE)).substr(0, 6), "31678{");
  EXPECT_EQ(TextOf(FrGetChild(Row(2, kElm), GUILD_ALLY_ROW_DATE)).substr(0, 4), "566{");
  // The leader's invited category has the invite entry; the guild leaves, the row goes.
  EXPECT_NE(FrGetChild(Category(1), GUILD_CAT_INVITE), 0u);
  Send(282, {{1, GuildKey(kOakKey)}});
  EXPECT_EQ(Row(1, kOak), 0u);
  EXPECT_NE(Category(1), 0u) << "the leader keeps the invited category";
  // Cleared: nothing but the kept category.
  Leave();
}

// Elm leads here and the own guild is only a member, so category 1 is absent from the start,
// unlike the leader's, which outlasts its last row.
TEST_F(GuildAllianceTest, ANonLeaderSeesNoEmptyInvitedCategory) {
  Member(4);
  Guild(kElm, kElmKey, "Elm Guard");
  Ally(kElm, kElmKey, 3);
  Ally(kGmGuildKitIndex, kGmGuildKitKey, 2);
  OpenAlliance();
  EXPECT_EQ(Relations(), (std::vector<uint32_t>{3, 2}));
}

TEST_F(GuildAllianceTest, ConfirmationsStartRequestsAndWaitForTheirResults) {
  Alliance(5);
  OpenAlliance();
  Choose(2, kElm);
  EXPECT_EQ(Buttons(), "eh-he") << "remove and travel; no hall to leave here";
  Press(FrGetChild(Ally(), GUILD_ALLY_REMOVE));
  const FrId dialog = FrGetChild(Ally(), GUILD_ALLY_CONFIRM);
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(MlSource(CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW))), "612{7:\"Elm Guard\"}");
  // The result is notified to the page by hand, as if the dialog had been answered; the request
  // goes out only now, not at the button press.
  FrNotifyParent(dialog, DLG_MSG_RESULT_BUTTON6, 0, 0);
  Expect(192, {{1, "1"}, {2, N(kElm)}});
  EXPECT_EQ(Buttons(), "sh-hs") << "a request pending";
  // The answer to request 1 alone frees the buttons. No 282 has come for Elm, so its row is still
  // there and still selected.
  Answer(1, 0);
  EXPECT_EQ(Buttons(), "eh-he");
  // Takes the first dialog away so that the lookup by the same child id below finds the second
  // confirmation.
  FrDestroy(dialog);
  // The invited guild: withdraw the invitation by its name.
  Choose(1, kOak);
  EXPECT_EQ(Buttons(), "hh-es");
  Press(FrGetChild(Ally(), GUILD_ALLY_CANCEL));
  EXPECT_EQ(MlSource(CtlViewGetContent(FrGetChild(FrGetChild(Ally(), GUILD_ALLY_CONFIRM), DLG_MSG_CHILD_VIEW))),
            "1850{7:\"Oak Watch\"}");
  FrNotifyParent(FrGetChild(Ally(), GUILD_ALLY_CONFIRM), DLG_MSG_RESULT_BUTTON6, 0, 0);
  // The request number has moved on to 2. The removal named its guild by index, this one by its
  // quoted name.
  Expect(198, {{1, "2"}, {2, "0"}, {3, "\"Oak Watch\""}});
}

TEST_F(GuildAllianceTest, ARowWithoutItsTagIsCompletedByTheDetails) {
  Alliance(5);
  Guild(6, 0x66, "Pine", "\"\"");
  Ally(6, 0x66, 2);
  OpenAlliance();
  const FrId title = FrGetChild(Row(2, 6), GUILD_ALLY_ROW_TITLE);
  EXPECT_EQ(TextOf(title), "8{7:\"Pine\"}") << "the name alone";
  // The title frame was fetched before this second record, so the test passes only if the existing
  // row is updated in place.
  Guild(6, 0x66, "Pine", "\"PN\"");
  EXPECT_EQ(TextOf(title), "510{7:\"Pine\",8:\"PN\"}");
}

TEST_F(GuildAllianceTest, IncomingInvitationsComeAndGoWithTheList) {
  Member(5);
  OpenAlliance();
  // The invitations child does not exist at all while there are none; it is not merely hidden.
  EXPECT_EQ(FrGetChild(Ally(), GUILD_ALLY_INVITES), 0u);
  Send(294, {{1, GuildKey(0x77)}, {2, "\"Birch\""}, {3, "\"BR\""}, {4, "\"Moss\""}, {5, "5"}, {6, "0"}, {7, "0"}});
  EXPECT_NE(FrGetChild(Ally(), GUILD_ALLY_INVITES), 0u);
  // Key and kind both repeat those of the 294 message, whose field 7 holds the kind, 0 for an
  // alliance.
  Send(295, {{1, GuildKey(0x77)}, {2, "0"}});
  EXPECT_EQ(FrGetChild(Ally(), GUILD_ALLY_INVITES), 0u);
}

}  // namespace
