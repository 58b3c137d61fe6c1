// The roster page: member categories by rank, their titles, invite lines and
// entries, the guild client's member events, the row order, the minute tick,
// the one selection, collapsing; the member rows' menu, actions and tips.
#include "Base/rtl/TimeApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmGuildKit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Person = GmGuildKitPerson;

// Builds a guild through client messages, opens the roster page and reads the result back from the
// frames, as text sources like "35880{10:36699{},1:1,2:2}" and as child ids. The lookups walk one
// path down: page, member list, view content, a category keyed by rank, then its rows keyed by
// member id. They keep no frame, so each call sees the state after the last event. Tests set the
// player's rank with Member and add people with Person before OpenRoster; later events act on the
// open window. Rules that need no window, such as row order and menu contents, are called directly
// with hand-filled records.
class GuildRosterTest : public GmGuildKit {
 protected:
  FrId Roster() const { return Page(GUILD_PAGE_ROSTER); }
  FrId List() const { return FrGetChild(Roster(), GUILD_ROSTER_MEMBERS); }
  FrId Items() const { return CtlViewGetContent(FrGetChild(List(), GUILD_LIST_VIEW)); }
  // The category's id in the list is its rank, not its place: rank 1 is found with id 1 although
  // it is shown ahead of rank 2.
  FrId Category(uint32_t rank) const { return CtlFrameListGetItem(Items(), int32_t(rank)); }
  FrId Rows(uint32_t rank) const { return FrGetChild(Category(rank), GUILD_CAT_ROWS); }
  // Takes the name used in requests, not the one shown: "ash" finds the row that displays "Ash".
  // The name is resolved to a member id first, and an unknown name gives 0 without asking the
  // list. A member who changed rank is found only under the new one.
  FrId Row(uint32_t rank, const char* name) const {
    const GuCliMember* m = Find(name);
    return m ? CtlFrameListGetItem(Rows(rank), int32_t(m->id)) : 0;
  }
  // Widens the name byte by byte, so it must be plain ASCII. Callers that dereference the result
  // must ask while the member is still in the guild.
  static const GuCliMember* Find(const char* name) {
    std::u16string n(name, name + std::strlen(name));
    return GuCliFindMember(n.c_str());
  }
  // The categories shown, in order.
  std::vector<uint32_t> Ranks() const {
    std::vector<uint32_t> ranks;
    int32_t id = 0;
    // FIRST writes the first item's id into `id`, and each NEXT continues from that id, so the
    // loop must not change it. A returned frame of 0 ends the walk.
    for (FrId c = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &id); c; c = CtlFrameListStep(Items(), CTL_FLIST_NEXT, id, &id))
      ranks.push_back(uint32_t(id));
    return ranks;
  }
  // A category's rows by display name, in order.
  std::vector<std::string> Names(uint32_t rank) const {
    std::vector<std::string> names;
    int32_t id = 0;
    for (FrId r = CtlFrameListStep(Rows(rank), CTL_FLIST_FIRST, 0, &id); r; r = CtlFrameListStep(Rows(rank), CTL_FLIST_NEXT, id, &id)) {
      const GuCliMember* m = GuCliGetMember(uint32_t(id));
      // A row whose id the client no longer knows is kept as "?", so a stale row fails the
      // comparison instead of dropping out of it.
      names.push_back(m ? std::string(m->displayName, m->displayName + std::char_traits<char16_t>::length(m->displayName)) : "?");
    }
    return names;
  }
  // A category's title as the header's caption gets it: the category is
  // asked to retitle (its message 75) under a listener on the caption.
  std::string Header(uint32_t rank) const {
    const FrId caption = FrGetChild(FrGetChild(Category(rank), GUILD_CAT_HEADER), 1);
    if (!caption) return "-";
    // Static because the handler below captures nothing and stays on the caption after this call
    // returns; ordinary locals would be gone when a later title change reaches it.
    static std::string heard;
    static bool listening = false;
    heard.clear();
    listening = true;
    // Message 79 brings the new caption text in p1. It is only copied here and then passed on, so
    // the caption still receives it. Outside a Header call `listening` is false and the text is
    // ignored.
    FrAddHandler(caption, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
      if (listening && msg->message == 79 && p1) heard = GmTextSpy(reinterpret_cast<const wchar*>(p1));
      return FrCallNextProc(msg, p1, p2);
    }, 0);
    // The result is read right after this send, so the retitling has to happen within it. If no
    // title arrives, the cleared `heard` returns as an empty string, unlike "-" for a missing
    // caption.
    FrSendMsg(Category(rank), 75, 0, 0);
    listening = false;
    return heard;
  }
  // "-" means that the category has no info frame, while an empty string means a frame without
  // text.
  std::string Info(uint32_t rank) const {
    const FrId info = FrGetChild(Category(rank), GUILD_CAT_INFO);
    return info ? MlSource(info) : "-";
  }
  bool HasEntry(uint32_t rank) const { return FrGetChild(Category(rank), GUILD_CAT_INVITE) != 0; }
  // The member list's notifications to the roster: code 7's member ids.
  uint32_t SelectedRow(uint32_t rank) const {
    // Message 87 fills this record with the list's selection. It starts zeroed, so a list that
    // writes nothing reads as having none, and the function returns 0 for that.
    CtlFrameListSelection sel{};
    FrSendMsg(Rows(rank), 87, 0, reinterpret_cast<uintptr_t>(&sel));
    return sel.selected ? uint32_t(sel.childId) : 0;
  }
  static std::string Text(FrId f) { return f ? TextOf(f) : "-"; }
  // The clock moves before the frame runs, so timers and texts handled in that frame already see
  // the later time.
  void Step(uint32_t ms) { TimeAdvanceFake(ms), Frame(ms); }
  void OpenRoster() {
    // The window takes its first page from the context when it opens, so this has to be set before
    // Open.
    GuildContextGet()->page = GUILD_PAGE_ROSTER;
    Open();
    // The suite has no forms: the pages and the member list placed as the demo's forms place them.
    FrSetRect(Nav(GUILD_NAV_PAGES), {0, 0}, {544, 480});
    // Lets the pages take their new size before the list is placed inside them. The second frame
    // then lays out the list itself, whose row geometry the double-click test measures.
    Frame();
    FrSetRect(List(), {0, 0}, {520, 376});
    Frame();
  }
};

TEST_F(GuildRosterTest, CategoriesFollowRankOrderWithTheirTitles) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "Ash", .rank = 4, .status = 1});
  Person({.name = "Bryn", .rank = 4});
  Person({.name = "Cole", .rank = 3, .status = 2});
  Person({.name = "Dana", .rank = 2});
  Person({.name = "Eli", .rank = 1});
  Person({.name = "Fay", .rank = 1, .status = 1});
  OpenRoster();
  // Ranks run downwards except at the end, where 1 comes before 2.
  EXPECT_EQ(Ranks(), (std::vector<uint32_t>{5, 4, 3, 1, 2}));
  EXPECT_EQ(Header(5), "36697{}");
  // Parameter 10 is the rank's title, 1 the members present and 2 all of them: with Ash present
  // and Bryn absent, rank 4 gives 1 of 2. The leader's category above has a title without counts.
  EXPECT_EQ(Header(4), "35880{10:36699{},1:1,2:2}");
  // Cole has status 2 and still counts as present; only status 0 counts as absent here.
  EXPECT_EQ(Header(3), "35880{10:36696{},1:1,2:1}");
  EXPECT_EQ(Header(2), "35880{10:36692{},1:0,2:1}");
  // Rank 1 gets the total alone: Eli is absent and Fay present, and the count is 2.
  EXPECT_EQ(Header(1), "33692{10:35881{},1:2}");
}

TEST_F(GuildRosterTest, KeptCategoriesAndWhoMayInvite) {
  struct Case {
    uint32_t rank;
    std::vector<uint32_t> ranks;
    std::string info1, info2;
    bool entry1, entry2;
  };
  const Case cases[] = {
      // A lone leader: categories 1 and 2 kept empty with their entries.
      {5, {5, 1, 2}, "516{}", "515{}", true, true},
      // A member sees no empty categories; a rank-1 category with rows says why no entry.
      {3, {5, 3, 1}, "36693{}", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    Close();
    Leave();
    Member(c.rank);
    Person({.name = "Hero", .rank = c.rank == 5 ? 5u : 5u, .status = 1});
    if (c.rank == 3) {
      Person({.name = "Me", .rank = 3, .status = 1});
      Person({.name = "Eli", .rank = 1});
    }
    OpenRoster();
    EXPECT_EQ(Ranks(), c.ranks);
    EXPECT_EQ(Info(1), c.info1);
    EXPECT_EQ(HasEntry(1), c.entry1);
    // The rank-3 player sees no category 2, so the second info text and entry flag of that case
    // are not compared.
    if (Category(2)) {
      EXPECT_EQ(Info(2), c.info2);
      EXPECT_EQ(HasEntry(2), c.entry2);
    }
    // Takes out every name that a case may have added, whichever case this was, before the next
    // one builds its own guild.
    for (const char* n : {"Hero", "Me", "Eli"}) Gone(n);
  }
}

TEST_F(GuildRosterTest, InviteRuleTable) {
  struct Case {
    uint32_t category;
    bool flag4;
    uint32_t playerRank, state;
    bool allowed;
    uint32_t text;
  };
  // The text is the invite line when allowed, the reason when refused, and 0 when there is nothing
  // to say. flag4 refuses even rank 5, without a text. Category 1 ignores the state: rank 4 may
  // invite at state 0. Category 2 also looks at the state, so rank 4 at 39 is refused with 36695,
  // while rank 3 at 40 gets the rank's refusal, 36694. Category 3 takes no invitations at all.
  const Case cases[] = {
      {1, true, 5, 40, false, 0},     {2, true, 5, 40, false, 0},      {1, false, 3, 40, false, 36693},
      {1, false, 4, 0, true, 516},    {2, false, 4, 39, false, 36695}, {2, false, 5, 40, true, 515},
      {2, false, 3, 40, false, 36694}, {3, false, 5, 40, false, 0},
  };
  for (const Case& c : cases) {
    const GuildInviteRule rule = GuildMemberInviteRule(c.category, c.flag4, c.playerRank, c.state);
    EXPECT_EQ(rule.allowed, c.allowed) << c.category << " " << c.playerRank << " " << c.state;
    EXPECT_EQ(rule.text, c.text) << c.category << " " << c.playerRank << " " << c.state;
  }
}

TEST_F(GuildRosterTest, MemberEventsAddRemoveAndMoveRows) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "Cole", .rank = 3});
  OpenRoster();
  EXPECT_EQ(Header(3), "35880{10:36696{},1:0,2:1}");
  Person({.name = "Gil", .rank = 3, .status = 1});
  ASSERT_NE(Row(3, "Gil"), 0u) << "the row's child id is the member id";
  EXPECT_EQ(Header(3), "35880{10:36696{},1:1,2:2}");
  // Presence both ways moves the present count.
  Presence("Cole", 1, 0);
  // Cole's arrival lifts the present count from 1 to 2 and leaves the total at 2. Gil's departure
  // below takes it back to 1, again without touching the total.
  EXPECT_EQ(Header(3), "35880{10:36696{},1:2,2:2}");
  Presence("Gil", 0, 5);
  EXPECT_EQ(Header(3), "35880{10:36696{},1:1,2:2}");
  // A promotion from 3 to 4 moves the row; the emptied category 3 goes with the last one.
  Promote("Gil", 4);
  EXPECT_EQ(Row(3, "Gil"), 0u);
  EXPECT_NE(Row(4, "Gil"), 0u);
  // Gil was marked absent before the move, so the new category counts 0 present of 1. The count
  // follows the member's status, not the move.
  EXPECT_EQ(Header(4), "35880{10:36699{},1:0,2:1}");
  Promote("Cole", 4);
  EXPECT_EQ(Ranks(), (std::vector<uint32_t>{5, 4, 1, 2}));
  EXPECT_EQ(Names(4), (std::vector<std::string>{"Cole", "Gil"})) << "present before absent";
  // A removal of the selected member clears the selection; category 4 goes when empty.
  FrSendMsg(Rows(4), 88, Find("Cole")->id, 0);
  // Message 88 selected the row by its child id, and message 87 reads it back. The id has to be
  // fetched before Gone, since Find has no member to return afterwards.
  EXPECT_EQ(SelectedRow(4), Find("Cole")->id);
  Gone("Cole");
  Gone("Gil");
  EXPECT_EQ(Ranks(), (std::vector<uint32_t>{5, 1, 2})) << "1 and 2 stay under the keep flag";
}

TEST_F(GuildRosterTest, RowOrderPairs) {
  constexpr uint32_t now = 5000000;
  auto member = [](const char* name, uint32_t status, uint32_t minutes) {
    GuCliMember m{};
    for (size_t i = 0; name[i]; ++i) m.displayName[i] = wchar(name[i]);
    // valueC is the status, valueA the minutes since the member was last seen as reported, and
    // timeA the tick of that report. With timeA equal to `now` no further time has passed, so the
    // minutes count exactly as given.
    m.valueC = status;
    m.valueA = minutes;
    m.timeA = now;
    return m;
  };
  struct Case {
    const char* why;
    GuCliMember first, second;
  };
  // Status 1 and 2 rank alike, so names decide between two present members. Zero minutes means no
  // report. Absence is compared as it is shown: 50 minutes comes before 2 hours, but 180 and 185
  // minutes are both 3 hours and fall back to the name.
  const Case cases[] = {
      {"present before absent", member("Zed", 1, 0), member("Amy", 0, 5)},
      {"two present by name", member("Amy", 2, 0), member("Bob", 1, 0)},
      {"a report before none", member("Zed", 0, 300), member("Amy", 0, 0)},
      {"minutes before hours", member("Zed", 0, 50), member("Amy", 0, 120)},
      {"same split by name", member("Amy", 0, 180), member("Bob", 0, 185)},
      {"two without report by name", member("Amy", 0, 0), member("Bob", 0, 0)},
  };
  for (const Case& c : cases) {
    // Each pair is asked both ways round, because a sort needs a strict order: exactly one
    // direction may answer true, and a constant answer would fail one of the two checks.
    EXPECT_FALSE(GuildMemberRowAfter(&c.first, &c.second, now)) << c.why;
    EXPECT_TRUE(GuildMemberRowAfter(&c.second, &c.first, now)) << c.why;
  }
  // A vanished member sorts as absent without a report: after a reported one, before none present.
  const GuCliMember seen = member("Amy", 0, 5), present = member("Bob", 1, 0);
  EXPECT_TRUE(GuildMemberRowAfter(nullptr, &seen, now));
  EXPECT_FALSE(GuildMemberRowAfter(&present, nullptr, now));
  // The report's tick across the 32-bit wrap still counts forward.
  GuCliMember wrapped = member("Amy", 0, 1);
  wrapped.timeA = 0xFFFFF000u;
  // The unsigned difference 0x00001000 - 0xFFFFF000 is 0x2000, or 8192 ms, which gives 8 whole
  // seconds on top of the reported minute.
  EXPECT_EQ(GuildMemberSecondsSeen(wrapped, 0x00001000u), 60u + 8u);
}

TEST_F(GuildRosterTest, TheMinuteTickRewritesAbsentTextsWithoutReordering) {
  // Sets the clock to 20000 ms before the 32-bit wrap, so the second of the 15000 ms steps below
  // crosses it. It comes before the members are added, so that the jump does not count as time
  // since their reports.
  TimeAdvanceFake(0u - TimeGetMs() - 20000);  // the clock wraps during the test
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "Amy", .rank = 3, .minutes = 59});
  Person({.name = "Bob", .rank = 3, .minutes = 60});
  Person({.name = "Cid", .rank = 3, .status = 1});
  OpenRoster();
  // These frames are held across the tick, so the new text has to appear in the existing status
  // frames and not in rebuilt rows.
  const FrId amy = FrGetChild(Row(3, "Amy"), GUILD_MEMBER_STATUS);
  const FrId cid = FrGetChild(Row(3, "Cid"), GUILD_MEMBER_STATUS);
  const std::string amyBefore = Text(amy), cidBefore = Text(cid);
  EXPECT_EQ(Names(3), (std::vector<std::string>{"Cid", "Amy", "Bob"}));
  // Four steps make 60000 ms: Amy goes from 59 to 60 minutes and reads as 1 hour, while Bob goes
  // from 60 to 61 and stays at 1 hour, so the two texts become equal.
  for (int i = 0; i < 4; ++i) Step(15000);
  EXPECT_NE(Text(amy), amyBefore) << "59 minutes became 1 hour";
  EXPECT_EQ(Text(amy), Text(FrGetChild(Row(3, "Bob"), GUILD_MEMBER_STATUS)));
  EXPECT_EQ(Text(cid), cidBefore) << "a present member's text never changes";
  EXPECT_EQ(cidBefore, "494{}");
  EXPECT_EQ(Names(3), (std::vector<std::string>{"Cid", "Amy", "Bob"})) << "no reordering on the tick";
}

TEST_F(GuildRosterTest, OneSelectionAcrossCategories) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "Cole", .rank = 3});
  Person({.name = "Dana", .rank = 3});
  OpenRoster();
  uint32_t first = 0;
  // The list writes the id of the member it selected through the pointer. That is Hero, because
  // the leader's category comes first.
  FrSendMsg(List(), GUILD_LIST_SELECT_FIRST, 0, reinterpret_cast<uintptr_t>(&first));
  EXPECT_EQ(first, Find("Hero")->id);
  EXPECT_EQ(SelectedRow(5), first);
  // A click on a row of another category takes the selection there.
  FrNotifyParent(Row(3, "Dana"), 7, 0, 0);
  EXPECT_EQ(SelectedRow(3), Find("Dana")->id);
  // Every category has a row list with a selection of its own, so the member list must clear the
  // old one when another category takes over.
  EXPECT_EQ(SelectedRow(5), 0u);
}

TEST_F(GuildRosterTest, CollapsedCategoriesStayCollapsed) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  OpenRoster();
  FrNotifyParent(FrGetChild(Category(1), GUILD_CAT_HEADER), 6, 0, 0);
  // One bit per rank, set while collapsed: category 1 alone gives 1 << 1, or 2, and 0 leaves
  // everything open. The bits live in the context, which is how they survive the Close below.
  EXPECT_EQ(GuildContextGet()->collapsedMembers, 1u << 1);
  for (int32_t id : {GUILD_CAT_ROWS, GUILD_CAT_INFO, GUILD_CAT_INVITE})
    EXPECT_FALSE(FrIsVisible(FrGetChild(Category(1), id))) << id;
  Close();
  OpenRoster();
  EXPECT_FALSE(FrIsVisible(FrGetChild(Category(1), GUILD_CAT_ROWS))) << "reopened, still collapsed";
  EXPECT_TRUE(FrIsVisible(FrGetChild(Category(2), GUILD_CAT_ROWS)));
}

TEST_F(GuildRosterTest, RowLookByRankAndPresence) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "Eli", .rank = 1, .status = 1});
  Person({.name = "Amy", .rank = 3, .status = 2});
  Person({.name = "Bob", .rank = 3});
  OpenRoster();
  EXPECT_EQ(FrGetChild(Row(1, "Eli"), GUILD_MEMBER_STATUS), 0u) << "rank-1 rows show no status";
  EXPECT_EQ(Text(FrGetChild(Row(3, "Amy"), GUILD_MEMBER_STATUS)), "492{}");
  // Bob has no reported minutes, so the plain absent text stands without a time.
  EXPECT_EQ(Text(FrGetChild(Row(3, "Bob"), GUILD_MEMBER_STATUS)), "493{}");
  // The text ids do not run with the status values, so they have to come from a mapping and not
  // from an offset.
  const uint32_t names[] = {GuildMemberStatusName(0), GuildMemberStatusName(1), GuildMemberStatusName(2),
                            GuildMemberStatusName(3)};
  EXPECT_EQ(std::vector<uint32_t>(std::begin(names), std::end(names)), (std::vector<uint32_t>{493, 494, 492, 491}));
}

TEST_F(GuildRosterTest, ActionsButtonEnableRule) {
  struct Case {
    uint32_t status, playerRank, memberRank;
    bool own, enabled;
  };
  // The button works for any present member, on the player's own row, and for an absent member
  // when the player is at least rank 4 and stands above them. Equal rank is not enough: 4 on 4 and
  // 5 on 5 stay disabled.
  const Case cases[] = {
      {1, 3, 4, false, true},  {0, 4, 3, false, true}, {0, 4, 4, false, false},
      {0, 3, 1, false, false}, {0, 3, 3, true, true},  {0, 5, 5, false, false},
  };
  for (const Case& c : cases) {
    GuCliMember m{};
    // Copies at most 4 characters and no terminator; the zeroed record supplies it. The row counts
    // as the player's own when this name equals the "Hero" passed below.
    std::u16string(c.own ? u"Hero" : u"Ash").copy(m.displayName, 4);
    m.valueC = c.status;
    m.rank = c.memberRank;
    EXPECT_EQ(GuildMemberActionsEnabled(m, c.playerRank, u"Hero"), c.enabled)
        << c.status << " " << c.playerRank << " " << c.memberRank << " " << c.own;
  }
}

TEST_F(GuildRosterTest, MenuContentsTable) {
  using E = std::vector<std::array<uint32_t, 4>>;  // group, action, text, enabled
  struct Case {
    const char* why;
    uint32_t playerRank, memberRank, status;
    bool own, leadsWithOther;
    uint32_t ranked;
    E entries;
  };
  // An officer gets nothing on an equal, and 19 is offered only for present members. On the
  // leader's own row, action 3 is enabled only when no other guild is in the alliance and `ranked`
  // is 1. Otherwise the entry stays but is disabled, and its text turns into the reason, 1852 or
  // 641 instead of 567.
  const Case cases[] = {
      {"present rank 1 under an officer", 4, 1, 1, false, false, 1, {{0, 19, 443, 1}, {1, 18, 548, 1}}},
      {"rank 1 under a member", 3, 1, 0, false, false, 1, {}},
      {"officer on officer", 4, 4, 0, false, false, 2, {}},
      {"leader on officer", 5, 4, 0, false, false, 2, {{2, 13, 562, 1}, {2, 2, 561, 1}, {2, 1, 560, 1}}},
      {"leader on member", 5, 3, 0, false, false, 2, {{2, 16, 568, 1}, {2, 13, 562, 1}, {2, 2, 561, 1}}},
      {"officer on guest", 4, 2, 1, false, false, 2, {{0, 19, 443, 1}, {2, 11, 563, 1}}},
      {"own row of a member", 3, 3, 1, true, false, 2, {{3, 15, 564, 1}}},
      {"own row of a guest", 2, 2, 1, true, false, 2, {}},
      {"leader of an alliance", 5, 5, 1, true, true, 1, {{3, 3, 1852, 0}}},
      {"leader with another ranked", 5, 5, 1, true, false, 2, {{3, 3, 641, 0}}},
      {"leader alone", 5, 5, 1, true, false, 1, {{3, 3, 567, 1}}},
  };
  for (const Case& c : cases) {
    GuCliMember m{};
    std::u16string(c.own ? u"Hero" : u"Ash").copy(m.displayName, 4);
    m.valueC = c.status;
    m.rank = c.memberRank;
    GuildMenuEntry out[GUILD_MENU_MAX];
    const uint32_t n = GuildMemberMenu(m, {c.playerRank, u"Hero", c.leadsWithOther, c.ranked}, out);
    E got;
    // Only the first n entries are read; the rest of the array is left uninitialized.
    for (uint32_t i = 0; i < n; ++i) got.push_back({out[i].group, out[i].action, out[i].text, out[i].enabled ? 1u : 0u});
    EXPECT_EQ(got, c.entries) << c.why;
  }
  EXPECT_EQ(GuildMemberConfirmText(3), 640u);
  // 19 is no request kind, and a text of 0 means that it runs without a confirmation.
  EXPECT_EQ(GuildMemberConfirmText(19), 0u);
}

TEST_F(GuildRosterTest, ActionsConfirmAndStartRequests) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "ash", .rank = 4, .display = "Ash"});
  Person({.name = "Bryn", .rank = 3, .status = 1});
  OpenRoster();
  const FrId ash = Row(4, "ash");
  // Kick: confirmation 608 with the display name, code 11 sends 186 with the request name.
  FrNotifyParent(FrGetChild(ash, GUILD_MEMBER_ACTIONS), 7, GUILD_REQ_KICK, 0);
  const FrId dialog = FrGetChild(ash, GUILD_MEMBER_CONFIRM);
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(MlSource(CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW))), "608{7:\"Ash\"}");
  FrNotifyParent(dialog, DLG_MSG_RESULT_BUTTON6, 0, 0);
  // The dialog shows the display name, but the message must carry the request name, here the
  // lower-case "ash".
  Expect(186, {{1, "1"}, {2, "\"ash\""}});
  // Code 9 forgets the action: a later code 11 sends nothing.
  FrNotifyParent(FrGetChild(ash, GUILD_MEMBER_ACTIONS), 7, GUILD_REQ_193, 0);
  FrNotifyParent(FrGetChild(ash, GUILD_MEMBER_CONFIRM), DLG_MSG_RESULT_BUTTON4, 0, 0);
  FrNotifyParent(FrGetChild(ash, GUILD_MEMBER_CONFIRM), DLG_MSG_RESULT_BUTTON6, 0, 0);
  // The one still pending is the kick, which was never answered; a second request would have
  // raised the count.
  EXPECT_EQ(GuildTransactionPending(), 1u);
  FrDestroy(FrGetChild(ash, GUILD_MEMBER_CONFIRM));  // the dialog, which closes itself on a real press
  // Whisper and double clicks: present members only.
  events.Take();
  FrNotifyParent(FrGetChild(Row(3, "Bryn"), GUILD_MEMBER_ACTIONS), 7, GUILD_ACTION_WHISPER, 0);
  for (const FrId row : {Row(3, "Bryn"), ash}) {
    // Between the actions button and the name, where the row itself takes the press.
    Vec2 size{};
    FrGetGeometry(row, nullptr, &size, nullptr, nullptr);
    // The point is given in the row's own coordinates, half way down, and mapped to the root,
    // where the input is injected.
    const Vec2 at = FrMapPoint(row, {33, size.y / 2}, 0);
    input().Press(FrButtonLeft, at, true);
    input().Release(FrButtonLeft, at);
  }
  const auto whispers = events.Of<GameEvtGmWhisper>();
  // One whisper comes from the menu action and one from the double click on Bryn. The double click
  // on Ash adds none, because that member is absent.
  ASSERT_EQ(whispers.size(), 2u);
  for (const GameEvtKept* e : whispers) EXPECT_EQ(std::u16string(e->RecordAs<GameEvtGmWhisper>()->name), u"Bryn");
}

TEST_F(GuildRosterTest, TipShowsTheMemberAndMendsAMissingOne) {
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "ash", .rank = 4, .minutes = 90, .display = "Ash", .note = "Crafter", .title = "Keeper"});
  Person({.name = "Eli", .rank = 1, .status = 1});
  OpenRoster();
  const FrId tip = view().Open(kGmGuildKitChild + 1, GuildMemberTipProc, Find("ash")->id, 0, u"Tip");
  Frame();
  EXPECT_EQ(Text(FrGetChild(tip, 0)), "8{7:\"Ash\"}");
  EXPECT_TRUE(FrIsVisible(FrGetChild(tip, 1))) << "request and display names differ";
  EXPECT_EQ(Text(FrGetChild(tip, 1)), "559{7:\"ash\"}");
  EXPECT_EQ(Text(FrGetChild(tip, 2)).substr(0, 4), "554{");
  EXPECT_EQ(Text(FrGetChild(tip, 3)), "555{7:\"Crafter\"}");
  EXPECT_EQ(Text(FrGetChild(tip, 4)), "8{7:\"Keeper\"}");
  // Only the start is compared, since the rest of the line depends on the time away.
  EXPECT_EQ(Text(FrGetChild(tip, 5)).substr(0, 10), "38395{10:4");
  // Back in the guild: the status line follows the update.
  Presence("ash", 1, 0);
  EXPECT_EQ(Text(FrGetChild(tip, 5)), "557{10:494{}}");
  // The next tip is opened under the same child id, so this one has to go first.
  FrDestroy(tip);
  const FrId guest = view().Open(kGmGuildKitChild + 1, GuildMemberTipProc, Find("Eli")->id, 0, u"Tip");
  // Eli's two names are equal, so the second name line is hidden, whereas the title and status
  // lines are not built at all.
  EXPECT_FALSE(FrIsVisible(FrGetChild(guest, 1)));
  EXPECT_EQ(FrGetChild(guest, 4), 0u) << "ranks 1 and 2 have no title and status lines";
  EXPECT_EQ(Text(FrGetChild(guest, 2)).substr(0, 4), "553{");
  FrDestroy(guest);
  const FrId missing = view().Open(kGmGuildKitChild + 1, GuildMemberTipProc, 999, 0, u"Tip");
  EXPECT_EQ(FrGetChild(missing, 0), 0u) << "a missing member builds nothing";
  FrDestroy(missing);
}

}  // namespace
