// The status page's panes (the history, the message of the day) and the
// invite entry, fed by the guild client's messages.
#include "Engine/Controls/CtlApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmGuildKit.h"

#include <gtest/gtest.h>

namespace {

// Feeds the status page with membership, log and message data and checks what the history and the
// message of the day show, then tests the invite entry on its own, without the guild window. The
// message pane switches between reading and editing: a server message that arrives during editing
// is held back until the edit ends. Entry tests go through a helper that also creates the request
// table, so a test that opens several entries must destroy entry and table between them. Texts are
// compared as an id with its arguments: 579{7:"Ash"} is text 579 with Ash as argument 7.
class GuildPanesTest : public GmGuildKit {
 protected:
  // The history's lines, first shown first: their child ids and texts.
  std::vector<std::pair<int32_t, std::string>> History() const {
    std::vector<std::pair<int32_t, std::string>> lines;
    const FrId view = FrGetChild(StatusPane(GUILD_STATUS_HISTORY), GUILD_HISTORY_EVENTS);
    const FrId list = CtlViewGetContent(view);
    // Each step writes the item's id here and the next step starts from it. Ids follow arrival
    // while the walk follows the display, so both are returned and can be checked against each
    // other.
    int32_t id = 0;
    for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item;
         item = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
      lines.emplace_back(id, TextOf(item));
    return lines;
  }
  // The window on its status page.
  void OpenStatus() {
    GuildContextGet()->page = GUILD_PAGE_STATUS;
    Open();
  }
  static bool ReadOnly(FrId edit) {
    // The edit writes its answer through the address in the last parameter; starting at zero makes
    // an edit that does not answer count as writable.
    uint32_t flag = 0;
    FrSendMsg(edit, CTL_EDIT_MSG_GET_READ_ONLY, 0, reinterpret_cast<uintptr_t>(&flag));
    return flag != 0;
  }
  // "shown/enabled" of Edit, Cancel and Submit.
  std::string Buttons() const {
    // Both states are read even for a hidden button, so "-e" is a button that is hidden yet still
    // enabled, as Edit is below rank 4.
    std::string s;
    for (int32_t id : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_CANCEL, GUILD_MOTD_BTN_SUBMIT})
      s += std::string(FrIsVisible(Motd(id)) ? "s" : "-") + (FrIsEnabled(Motd(id)) ? "e " : "- ");
    return s;
  }
  // The invite entry of `kind` on its own under the view, with a request table.
  FrId Entry(uint32_t kind) {
    // The table has to exist before the entry sends its first request. Whoever calls this again
    // must destroy the old table first.
    GuildTransactionCreate();
    entry = view().Open(kGmGuildKitChild, GuildInviteEditProc, kind, 0, u"Invite");
    Frame();
    return entry;
  }
  FrId Kid(int32_t id) const { return FrGetChild(entry, id); }
  static std::string DialogText(FrId dialog) {
    return MlSource(CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW)));
  }
  // Declaring this one hides the inherited Gold that sets the carried amount, so the using line
  // below brings it back. One argument builds a text, two arguments set the gold.
  static std::string Gold(uint32_t amount) { return GmTextSpy(ItCliComposeItemName(amount, false)); }
  using GmGoldKit::Gold;

  FrId entry = 0;
};

TEST_F(GuildPanesTest, HistoryListsNewestFirst) {
  Member(4);
  Logged(0x01000010, "Ash joined");
  Logged(0x01000011, "Bryn joined");
  Open();
  const auto lines = History();
  ASSERT_EQ(lines.size(), 2u);
  // Child ids count up from 1 in order of arrival, so the second event has id 2 and stands first.
  EXPECT_EQ(lines[0].first, 2);
  EXPECT_EQ(lines[1].first, 1);
  EXPECT_NE(lines[0].second.find("Bryn joined"), std::string::npos) << lines[0].second;
  EXPECT_EQ(lines[0].second.substr(0, 9), "31279{10:");
  Logged(0x01000012, "Cole left");
  const auto after = History();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].first, 3) << "an event logged while the page is open goes on top";
  EXPECT_NE(after[0].second.find("Cole left"), std::string::npos);
}

TEST_F(GuildPanesTest, OnlyOfficersSeeTheMessagesButtons) {
  Member(3);
  Motd("Meet at the gate", "Ash");
  OpenStatus();
  EXPECT_EQ(Buttons(), "-e -- -- ");
  EXPECT_TRUE(ReadOnly(Motd(GUILD_MOTD_EDIT)));
  EXPECT_EQ(EditText(Motd(GUILD_MOTD_EDIT)), u"Meet at the gate");
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "579{7:\"Ash\"}");
  Close();
  // The rank changes while the window is closed, so this checks the buttons a new page starts
  // with; a change on an open page is tested further down.
  Rank(4);
  OpenStatus();
  EXPECT_EQ(Buttons(), "se s- s- ");
}

TEST_F(GuildPanesTest, EditCancelAndSubmitTheMessage) {
  Member(4);
  Motd("Meet at the gate", "Ash");
  OpenStatus();
  const FrId edit = Motd(GUILD_MOTD_EDIT);
  Press(Motd(GUILD_MOTD_BTN_EDIT));
  EXPECT_EQ(Buttons(), "s- se se ");
  EXPECT_FALSE(ReadOnly(edit));
  EXPECT_EQ(FrGetFocus(), edit);
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "578{}");

  CtlEditSetText(edit, u"Typed");
  Press(Motd(GUILD_MOTD_BTN_CANCEL));
  EXPECT_EQ(Buttons(), "se s- s- ");
  EXPECT_EQ(EditText(edit), u"Meet at the gate");
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "579{7:\"Ash\"}");
  EXPECT_TRUE(ReadOnly(edit));
  EXPECT_NE(FrGetFocus(), edit);
  // Empties the list of sent messages, so that what follows is judged only by what Submit sends.
  SentIds();

  Press(Motd(GUILD_MOTD_BTN_EDIT));
  CtlEditSetText(edit, u"Raid at nine");
  FrNotifyParent(edit, CTL_NOTIFY_EDIT_ENTER, 0, 0);  // Enter submits
  Expect(197, {{1, "0"}, {2, "\"Raid at nine\""}});
  EXPECT_TRUE(ReadOnly(edit));
  EXPECT_EQ(EditText(edit), u"Raid at nine");
  // No server message has come back at this point: the pane shows the new text and the player's
  // own name by itself.
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "579{7:\"Hero\"}") << "the player wrote it";

  Press(Motd(GUILD_MOTD_BTN_EDIT));
  CtlEditSetText(edit, u"");
  Press(Motd(GUILD_MOTD_BTN_SUBMIT));
  Expect(197, {{1, "0"}, {2, "\"\""}});
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "1{}") << "an empty message has no author";
}

TEST_F(GuildPanesTest, TheServersMessageWaitsWhileThePlayerEdits) {
  Member(4);
  Motd("Old", "Ash");
  OpenStatus();
  const FrId edit = Motd(GUILD_MOTD_EDIT);
  Press(Motd(GUILD_MOTD_BTN_EDIT));
  CtlEditSetText(edit, u"Mine");
  Motd("Theirs", "Bryn");
  EXPECT_EQ(EditText(edit), u"Mine");
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "578{}");
  Press(Motd(GUILD_MOTD_BTN_CANCEL));
  // Cancel restores the latest message of the server, not the "Old" that stood there when editing
  // began.
  EXPECT_EQ(EditText(edit), u"Theirs");
  Motd("Newer", "Cole");
  EXPECT_EQ(EditText(edit), u"Newer");
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "579{7:\"Cole\"}");
  Motd("", "");
  EXPECT_EQ(TextOf(Motd(GUILD_MOTD_AUTHOR)), "1{}");

  // A demotion below 4 while editing cancels and hides the buttons.
  Press(Motd(GUILD_MOTD_BTN_EDIT));
  CtlEditSetText(edit, u"Half typed");
  Rank(3);
  EXPECT_EQ(Buttons(), "-e -- -- ");
  EXPECT_TRUE(ReadOnly(edit));
  // The last server message was the empty one above, so that is what the cancelled edit falls back
  // to, and neither "Half typed" nor "Newer" remains.
  EXPECT_EQ(EditText(edit), u"");
}

TEST_F(GuildPanesTest, AnEmptyNameInvitesNobody) {
  Member(5);
  // Far more than the fee of 100 for kind 2, so that only the empty name can hold the invitation
  // back.
  Gold(5000, 0);
  Entry(2);
  EXPECT_FALSE(FrIsEnabled(Kid(GUILD_INVITE_BUTTON)));
  // Enter reaches the entry without the button, so the disabled button alone would not stop an
  // empty name.
  FrNotifyParent(Kid(GUILD_INVITE_EDIT), CTL_NOTIFY_EDIT_ENTER, 0, 0);
  EXPECT_EQ(Kid(GUILD_INVITE_CONFIRM), 0u);
  Type(Kid(GUILD_INVITE_EDIT), u"Ash");
  EXPECT_TRUE(FrIsEnabled(Kid(GUILD_INVITE_BUTTON)));
  Type(Kid(GUILD_INVITE_EDIT), u"");
  EXPECT_FALSE(FrIsEnabled(Kid(GUILD_INVITE_BUTTON)));
  // The kinds run from 0 to 2; 3 is the first value past the end and must assert.
  EXPECT_XQ_ASSERT(GuildInviteKind(3), "no such invitation kind");
}

TEST_F(GuildPanesTest, TheFeeIsCheckedAndConfirmedBeforeTheInvitation) {
  struct Case {
    const char* what;
    uint32_t kind, carried;
    std::string box;          // the not-enough-gold box, or ""
    uint32_t confirmText;     // when there is gold enough
    std::string sentKind;
  };
  // The amounts stand on both sides of the fees, 1000 for an alliance and 100 for a guest; the
  // exact fee is enough. The box names the missing gold, not the fee: 1000 - 999 and 100 - 99 both
  // give 1.
  const Case cases[] = {
      {"an alliance invitation with 999 gold", 0, 999, "28231{10:" + Gold(1) + ",8:\"Elm\"}", 0, ""},
      {"an alliance invitation with 1000 gold", 0, 1000, "", 523, "0"},
      {"a guest with 99 gold", 1, 99, "28232{10:" + Gold(1) + ",8:\"Elm\"}", 0, ""},
      {"a guest with 100 gold", 1, 100, "", 524, "1"},
      {"a member with 100 gold", 2, 100, "", 525, "2"},
  };
  Member(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gold(c.carried, 0);
    Entry(c.kind);
    EXPECT_NE(Kid(GUILD_INVITE_GOLD), 0u);
    Type(Kid(GUILD_INVITE_EDIT), u"Elm");
    // Drops what was sent before the press, so the empty checks below speak only of the button and
    // the dialog.
    SentIds();
    Press(Kid(GUILD_INVITE_BUTTON));
    if (!c.box.empty()) {
      EXPECT_EQ(TakeBoxes(entry), std::vector<std::string>{c.box});
      EXPECT_EQ(Kid(GUILD_INVITE_CONFIRM), 0u);
      EXPECT_TRUE(SentIds().empty());
    } else {
      const FrId confirm = Kid(GUILD_INVITE_CONFIRM);
      ASSERT_NE(confirm, 0u);
      const uint32_t fee = GuildInviteKind(c.kind).fee;
      EXPECT_EQ(DialogText(confirm), std::to_string(c.confirmText) + "{10:" + Gold(fee) + ",8:\"Elm\"}");
      DlgMsgClose(confirm, DLG_MSG_RESULT_BUTTON4, 0);  // No
      EXPECT_TRUE(SentIds().empty());
      EXPECT_EQ(EditText(Kid(GUILD_INVITE_EDIT)), u"Elm") << "declining keeps the name";
      Press(Kid(GUILD_INVITE_BUTTON));
      // The first dialog was closed with No, so the second press opens a new one and it has to be
      // looked up again; the handle in confirm is stale.
      DlgMsgClose(Kid(GUILD_INVITE_CONFIRM), DLG_MSG_RESULT_BUTTON6, 0);  // Yes
      Expect(188, {{2, "\"Elm\""}, {3, c.sentKind}});
      EXPECT_EQ(EditText(Kid(GUILD_INVITE_EDIT)), u"");
      EXPECT_FALSE(FrIsEnabled(Kid(GUILD_INVITE_BUTTON)));
      // No answer is ever given, yet the count is 1 in each round because every case starts with a
      // fresh table.
      EXPECT_EQ(GuildTransactionPending(), 1u);
    }
    // Undone in the reverse order of Entry: the frame goes first, then the table it sends its
    // requests through.
    FrDestroy(entry);
    GuildTransactionDestroy();
  }
}

}  // namespace
