// The invitation lists: the rows of one kind the guild client holds, the
// accept and decline buttons by kind and state, the answers they send, the
// released items after a refusal, and a guest invitation's time left.
#include "Base/rtl/TimeApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmGuildKit.h"

#include <gtest/gtest.h>

namespace {

class GuildInvitationsTest : public GmGuildKit {
 protected:
  // An invitation (294) from the guild "Reed" of `kind`, received `minutes` after it was sent.
  void Invite(uint32_t kind, uint8_t key, uint32_t minutes = 0, const std::string& name = "Reed") {
    Send(294, {{1, GuildKey(key)}, {2, "\"" + name + "\""}, {3, "\"RD\""}, {4, "\"Moss\""}, {5, "0x02D0B518"},
               {6, N(minutes)}, {7, N(kind)}});
  }
  void Withdrawn(uint32_t kind, uint8_t key) { Send(295, {{1, GuildKey(key)}, {2, N(kind)}}); }
  FrId OpenList(uint32_t kind) {
    GuildTransactionCreate();
    list = view().Open(kGmGuildKitChild, GuildInvitationListProc, kind, 0, u"Invites");
    FrSetRect(list, {100, 100}, {504, 160});
    Frame();
    return list;
  }
  void TearDown() override {
    if (list && FrExists(list)) FrDestroy(list);
    GuildTransactionDestroy();
    GmGuildKit::TearDown();
  }
  FrId Items() const { return CtlViewGetContent(FrGetChild(list, GUILD_INVLIST_LIST)); }
  FrId Button(int32_t id) const { return FrGetChild(list, id); }
  // The ids of the rows, in order.
  std::vector<uint32_t> Rows() const {
    std::vector<uint32_t> ids;
    int32_t id = 0;
    for (FrId r = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &id); r; r = CtlFrameListStep(Items(), CTL_FLIST_NEXT, id, &id))
      ids.push_back(uint32_t(id));
    return ids;
  }
  void Select(uint32_t id) { FrSendMsg(Items(), 88, id, 0); }
  // "accept shown/enabled decline shown/enabled".
  std::string Buttons() const {
    std::string s;
    for (int32_t id : {GUILD_INVLIST_ACCEPT, GUILD_INVLIST_DECLINE})
      s += std::string(FrIsVisible(Button(id)) ? "s" : "-") + (FrIsEnabled(Button(id)) ? "e " : "- ");
    return s;
  }
  FrId list = 0;
};

TEST_F(GuildInvitationsTest, ButtonRuleTable) {
  struct Case {
    uint32_t kind, rank;
    bool travel, selected, itemPending, acceptPending;
    GuildInvitationButtons want;
  };
  const Case cases[] = {
      {0, 4, true, true, false, false, {false, false, false, false}},  // alliance invitations: the leader's
      {0, 5, true, true, false, false, {true, true, true, true}},
      {0, 5, true, true, false, true, {true, false, true, true}},     // one accept at a time in a list
      {0, 5, true, true, true, false, {true, false, true, false}},    // the item waits for its result
      {1, 1, true, true, false, false, {true, true, false, false}},   // guests travel, never decline
      {1, 1, false, true, false, false, {false, false, false, false}},
      {2, 0, false, false, false, false, {true, false, true, false}},  // nothing selected
      {2, 0, false, true, false, false, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    const GuildInvitationButtons b =
        GuildInvitationButtonRule(c.kind, c.rank, c.travel, c.selected, c.itemPending, c.acceptPending);
    EXPECT_EQ(std::tie(b.acceptShown, b.acceptEnabled, b.declineShown, b.declineEnabled),
              std::tie(c.want.acceptShown, c.want.acceptEnabled, c.want.declineShown, c.want.declineEnabled))
        << "kind " << c.kind << " rank " << c.rank << " travel " << c.travel << " selected " << c.selected
        << " item " << c.itemPending << " accept " << c.acceptPending;
  }
}

TEST_F(GuildInvitationsTest, GuestTimeLeftTable) {
  struct Case {
    uint32_t minutes, ms, hours, left;
  };
  const Case cases[] = {
      {419, 0, 2, 0},           // 61 left: hours round up
      {420, 0, 1, 0},           // 60 left
      {421, 0, 0, 59},          // 59 left
      {400, 21 * 60000 + 59999, 0, 59},  // whole minutes since receipt
      {479, 0, 0, 1},
      {480, 0, 0, 0},           // past the end: nothing left, and it stays so
      {9000, 0, 0, 0},
      {0, 0, 8, 0},
  };
  for (const Case& c : cases) {
    const GuildInviteLeft left = GuildInviteRemaining(c.minutes, c.ms);
    EXPECT_EQ(left.hours, c.hours) << c.minutes << " " << c.ms;
    EXPECT_EQ(left.minutes, c.left) << c.minutes << " " << c.ms;
  }
}

TEST_F(GuildInvitationsTest, RowsFollowTheGuildClientForTheirKindOnly) {
  Invite(2, 0x21);
  Invite(1, 0x31);
  OpenList(2);
  ASSERT_EQ(Rows().size(), 1u);
  const FrId row = CtlFrameListGetItem(Items(), int32_t(Rows()[0]));
  EXPECT_EQ(TextOf(FrGetChild(row, GUILD_INVITATION_GUILD)), "510{7:\"Reed\",8:\"RD\"}");
  EXPECT_EQ(TextOf(FrGetChild(row, GUILD_INVITATION_INVITER)).substr(0, 16), "522{7:\"Moss\",11:");
  EXPECT_EQ(FrGetChild(row, GUILD_INVITATION_TIME), 0u) << "member invitations do not run out";
  Invite(2, 0x22, 0, "Elm");
  Invite(1, 0x32);
  EXPECT_EQ(Rows().size(), 2u) << "a guest invitation is not this list's";
  Withdrawn(2, 0x21);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(GuildInvitationsTest, AcceptAndDeclineSendRequestsAndWaitForResults) {
  Invite(2, 0x21);
  Invite(2, 0x22, 0, "Elm");
  OpenList(2);
  const std::vector<uint32_t> ids = Rows();
  EXPECT_EQ(Buttons(), "se se ") << "the list selects its first invitation";
  FrSendMsg(Items(), 86, 0, 0);
  EXPECT_EQ(Buttons(), "s- s- ") << "nothing selected";
  Select(ids[0]);
  EXPECT_EQ(Buttons(), "se se ");
  Press(Button(GUILD_INVLIST_ACCEPT));
  Expect(189, {{1, "1"}, {2, GuildKey(0x21)}, {3, "2"}});
  EXPECT_EQ(Buttons(), "s- s- ") << "the accepted invitation waits for its result";
  Select(ids[1]);
  EXPECT_EQ(Buttons(), "s- se ") << "one accept at a time in a list";
  Press(Button(GUILD_INVLIST_DECLINE));
  Expect(190, {{1, "2"}, {2, GuildKey(0x22)}, {3, "2"}});
  // The server refuses the accept: the item and the list are free again.
  Answer(1, 17);
  TakeBoxes();
  Select(ids[0]);
  EXPECT_EQ(Buttons(), "se se ");
  // A double click presses accept; a disabled accept ignores it.
  FrNotifyParent(CtlFrameListGetItem(Items(), int32_t(ids[0])), 8, 0, 0);
  Expect(189, {{1, "3"}, {2, GuildKey(0x21)}, {3, "2"}});
  EXPECT_EQ(Buttons(), "s- s- ");
  const uint32_t pending = GuildTransactionPending();
  FrNotifyParent(CtlFrameListGetItem(Items(), int32_t(ids[0])), 8, 0, 0);
  EXPECT_EQ(GuildTransactionPending(), pending);
}

TEST_F(GuildInvitationsTest, GuestAcceptTravelsAndAVanishedInvitationSendsNothing) {
  Invite(1, 0x31);
  OpenList(1);
  Select(Rows()[0]);
  events.Take();
  Press(Button(GUILD_INVLIST_ACCEPT));
  ASSERT_EQ(events.Of<GameEvtGmTravelGuildHall>().size(), 1u);
  const auto* rec = events.Of<GameEvtGmTravelGuildHall>()[0]->RecordAs<GameEvtGmTravelGuildHall>();
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rec->instance)[0], 0x31);
  EXPECT_EQ(GuildTransactionPending(), 0u) << "no request for a guest invitation";
  // The guild client dropped the selected invitation without telling: nothing is sent.
  GuCliGetContext()->ClearInvites();
  Press(Button(GUILD_INVLIST_ACCEPT));
  EXPECT_EQ(GuildTransactionPending(), 0u);
  EXPECT_EQ(Buttons(), "s- -- ") << "the selection is let go";
}

TEST_F(GuildInvitationsTest, GuestTimeTextChangesOnlyWhenItChanges) {
  Invite(1, 0x31, 418);
  OpenList(1);
  const FrId time = FrGetChild(CtlFrameListGetItem(Items(), int32_t(Rows()[0])), GUILD_INVITATION_TIME);
  EXPECT_EQ(TextOf(time), "519{1:2}");
  for (int i = 0; i < 4; ++i) TimeAdvanceFake(30000), Frame(30000);
  EXPECT_EQ(TextOf(time), "519{1:1}") << "two minutes later: 60 left";
  TimeAdvanceFake(30000), Frame(30000);
  TimeAdvanceFake(30000), Frame(30000);
  EXPECT_EQ(TextOf(time), "520{1:59}");
}

}  // namespace
