// The friends list window over the friend client fed as the authentication
// server feeds it: groups by kind and status, the add edits and their
// capacities, the rows' texts and gestures, the row actions, visibility, the
// status row, the rename dialog and the account side's state.
#include "Base/rtl/ArrayApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/FriendInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Net/Check/ConstFilterChatApi.h"
#include "Net/Check/GmChatTextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiReauthApi.h"
#include "support/gameui/GmFriendsKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace {

using Lines = std::vector<std::string>;

// The marks the rename dialog's edit was last given (message 73), as 0/1 digits.
std::string& GmFriendsTestMarks() {
  // The marks sit in a function-local static because the spy is a plain procedure with no fixture
  // to write to. The text outlives a test, so a reader should trigger a fresh message 73 before
  // comparing.
  static std::string marks;
  return marks;
}
// A handler put in front of the edit's own. It copies what message 73 carries and then lets every
// message through, so the edit behaves as it would without the spy.
uint32_t GmFriendsTestMarkSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == CTL_EDIT_MSG_SET_MARKS && p1) {
    // The pair holds the number of marks first and the address of the mark array second. A count
    // of zero gives an empty string, which is how cleared marks read.
    const auto* rec = reinterpret_cast<const CtlPairRec*>(p1);
    const auto* marks = reinterpret_cast<const uint32_t*>(rec->second);
    std::string out;
    for (uintptr_t i = 0; i < rec->first; ++i) out += marks[i] ? '1' : '0';
    GmFriendsTestMarks() = out;
  }
  // Without this pass-on the edit would lose its messages, among them the text changes the rename
  // test depends on.
  return FrCallNextProc(msg, p1, p2);
}

// A word the built-in chat filter changes at level 1.
std::u16string GmFriendsTestFilteredWord() {
  // The filter's words form a tree of characters in one flat node array, where a node names its
  // children by first index and count. The walk goes depth first and tries each prefix against the
  // real filter, so no word has to be spelled out in the test.
  const ChatFilterTable& t = ChatFilterWordTable();
  std::u16string found;
  // A std::function rather than auto, because the lambda has to call itself by name.
  std::function<void(uint32_t, uint32_t, std::u16string)> walk = [&](uint32_t first, uint32_t count,
                                                                     std::u16string prefix) {
    // The test on found ends the loops of every level once one word has turned up.
    for (uint32_t i = first; i < first + count && found.empty(); ++i) {
      const std::u16string word = prefix + char16_t(t.nodes[i].ch);
      // ChatFilterApply changes its buffer in place, so it gets a copy and the comparison with the
      // untouched word tells whether the filter struck.
      std::u16string copy = word;
      ChatFilterApply(copy.data(), 1);
      // A single character is not accepted even when the filter changes it; the walk goes on below
      // it instead. Prefixes stop growing at ten characters, which bounds the recursion.
      if (copy != word && word.size() >= 2) found = word;
      else if (word.size() < 10) walk(t.nodes[i].firstChild, t.nodes[i].childCount, word);
    }
  };
  walk(0, t.rootCount, u"");
  // Empty when no prefix qualified, so callers have to check it before typing it.
  return found;
}

// A character the edit takes and the chat-text check refuses.
char16_t GmFriendsTestRefusedChar() {
  // The candidates are tried in order, each as a one-character string, and a nonzero result of the
  // check counts as a refusal.
  for (char16_t c : {u'\uE000', u'\uFFFD', u'\u0378', u'\uFDD0'}) {
    const wchar in[2] = {c, 0};
    wchar out[2] = {};
    uint32_t bits = 0;
    if (ChatTextSanitize(out, in, 2, 0, 1, &bits)) return c;
  }
  // Reached when the check refused none of them. The caller then types an accepted character, and
  // its expected marks no longer match.
  return u'\uE000';
}

// Adds the usual cast of friends to the kit, along with readers for what a text frame holds and
// senders that act as a group's edit or a row's action button.
class GmFriendsListTest : public GmFriendsKit {
 protected:
  // Three friends and an ignored name as the server reports them.
  void Usual() {
    // The server's entry comes before the status notice about the same friend. Ann gets status 1
    // and bo status 2, so both count as online; Cy gets no notice and so lands in the offline
    // group 1, and Dee's kind alone puts her in group 2.
    ServerFriend(1, u"Ann", u"Annika", FRIEND_KIND_FRIEND);
    Notice(1, u"Ann", u"Annika", 1);
    ServerFriend(2, u"bo", u"bo", FRIEND_KIND_FRIEND);
    Notice(2, u"bo", u"bo", 2);
    ServerFriend(3, u"Cy", u"Cyrus", FRIEND_KIND_FRIEND);
    ServerFriend(4, u"Dee", u"Dee", FRIEND_KIND_IGNORE);
  }
  static std::string Source(FrId text) {
    // Message 70 fills the array with the frame's coded text, which GmTextSpy turns into a
    // readable form such as 8{7:"bo"}: the text id, then its numbered parameters.
    Array<wchar> a(32);
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&a));
    return a.IsEmpty() ? "" : GmTextSpy(a.Data());
  }
  static uint32_t Colour(FrId text) {
    // Starts at zero, so a frame that leaves message 71 unanswered yields a colour that matches
    // none of the expected ones.
    uint32_t colour = 0;
    FrSendMsg(text, 71, 0, reinterpret_cast<uintptr_t>(&colour));
    return colour;
  }
  // The middle of a frame in root coordinates.
  static Vec2 Middle(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return FrMapPoint(f, {size.x / 2, size.y / 2}, 0);
  }
  // Enter in a group's edit with a typed text.
  void Type(uint32_t g, const std::u16string& text) {
    CtlEditSetText(Edit(g), text.c_str());
    Notify(Edit(g), CTL_NOTIFY_EDIT_ENTER);
  }
  // A choice of the row's action button.
  void Choose(uint32_t g, const wchar* name, uint32_t action) {
    // The assertion ends only this helper, not the calling test. A missing row is reported here
    // and the caller runs on without the action.
    const FrId row = Row(g, name);
    ASSERT_TRUE(row) << "no row";
    Notify(FrGetChild(row, GM_FRIENDS_ROW_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN, action);
  }
};

TEST(GmFriendsListGroups, AFriendsKindAndStatusChooseItsGroup) {
  struct Case {
    uint32_t kind, status, group;
  };
  // Status matters for kind 1 only: 1, 2 and 3 go to group 0, while 0 and 4 go to group 1. Kinds
  // 2, 3 and 4 keep their own group whatever the status, and kinds outside 1 to 4 belong to none.
  const Case cases[] = {
      {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 0, 1}, {1, 4, 1}, {2, 0, 2}, {2, 3, 2},
      {3, 4, 3}, {4, 1, 4}, {0, 1, GM_FRIENDS_NO_GROUP}, {5, 1, GM_FRIENDS_NO_GROUP},
  };
  for (const Case& c : cases) EXPECT_EQ(GmFriendsGroupOf(c.kind, c.status), c.group) << c.kind << "/" << c.status;
  // Both tables are indexed by group. The masks are the row actions a group offers, and groups 3
  // and 4 share one.
  const uint32_t masks[] = {0x2D, 0x2C, 0x32, 0x0B, 0x0B};
  const uint32_t headers[] = {486, 487, 488, 59771, 59772};
  for (uint32_t g = 0; g < GM_FRIENDS_GROUPS; ++g) {
    EXPECT_EQ(GmFriendsGroupActions(g), masks[g]) << g;
    EXPECT_EQ(GmFriendsGroupHeaderText(g), headers[g]) << g;
  }
}

TEST_F(GmFriendsListTest, TheTablesEntriesFillTheirGroupsSortedWithTheGroupsLooks) {
  Usual();
  FriendAdd(u"Eve", u"eve", FRIEND_KIND_LOCAL_A);
  FriendAdd(u"Fay", u"Fay", FRIEND_KIND_LOCAL_B);
  Open();
  EXPECT_EQ(RowIds(0), (std::vector<uint32_t>{IndexOf(u"Ann"), IndexOf(u"bo")})) << "case-blind order";
  EXPECT_EQ(RowIds(1), std::vector<uint32_t>{IndexOf(u"Cy")});
  EXPECT_EQ(RowIds(2), std::vector<uint32_t>{IndexOf(u"Dee")});
  EXPECT_EQ(RowIds(3), std::vector<uint32_t>{IndexOf(u"eve")});
  EXPECT_EQ(RowIds(4), std::vector<uint32_t>{IndexOf(u"Fay")});
  const std::map<uint32_t, uint32_t> colours = {
      {0, 0xFFFFEAB8}, {1, 0xFFA0A0A0}, {2, 0xFFA0A0A0}, {3, 0xFFF0F0F0}, {4, 0xFFF0F0F0}};
  // One row from each group, in group order, so the loop index picks both the name and its colour.
  const wchar* names[] = {u"Ann", u"Cy", u"Dee", u"eve", u"Fay"};
  for (uint32_t g = 0; g < GM_FRIENDS_GROUPS; ++g) {
    EXPECT_EQ(Colour(FrGetChild(Row(g, names[g]), GM_FRIENDS_ROW_NAME)), colours.at(g)) << g;
  }
  // One word per group: h for a header, e for an add edit, r with the number of rows. Only groups
  // 0 and 2 have an edit, so her2 is group 0 with its header, edit and two rows.
  EXPECT_EQ(Shown(), "her2 hr1 her1 hr1 hr1");
}

TEST_F(GmFriendsListTest, RowTextsShowTheNameOnceTheCharacterTheMapAndTheStatusNote) {
  Usual();
  Presence(u"Ann", 33);
  // Cy is offline but gets a map all the same, so the check on Cy's text shows that the row leaves
  // it out.
  Presence(u"Cy", 33);
  FriendAdd(u"Eve", u"Eve", FRIEND_KIND_LOCAL_A);
  Open();
  const auto name = [&](uint32_t g, const wchar* n) { return Source(FrGetChild(Row(g, n), GM_FRIENDS_ROW_NAME)); };
  // The map's name comes from the mission table, so the expectation follows the data instead of
  // repeating a text id.
  const std::string map = "+2067{7:\"\",11:" + GmTextSpy(TextFromId(ConstGetMission(33)->words[MISSION_W_NAME])) + "}";
  EXPECT_EQ(name(0, u"Ann"), "489{7:\"Ann\",8:\"Annika\"}" + map) << "another character name, in a map";
  EXPECT_EQ(name(0, u"bo"), "8{7:\"bo\"}") << "the character name equals the name";
  EXPECT_EQ(name(1, u"Cy"), "8{7:\"Cy\"}") << "offline: no character and no map";
  EXPECT_EQ(name(3, u"Eve"), "8{7:\"Eve\"}");
  EXPECT_FALSE(FrGetChild(Row(0, u"Ann"), GM_FRIENDS_ROW_NOTE)) << "online";
  EXPECT_EQ(Source(FrGetChild(Row(0, u"bo"), GM_FRIENDS_ROW_NOTE)), "496{}") << "status 2";
  Notice(2, u"bo", u"bo", 3);
  // Going from status 2 to 3 keeps bo in group 0 and changes only the note. The row is looked up
  // again after the notice, so no old frame id is used.
  EXPECT_EQ(Source(FrGetChild(Row(0, u"bo"), GM_FRIENDS_ROW_NOTE)), "495{}") << "status 3";
}

TEST_F(GmFriendsListTest, AtTheirCapacitiesTheAddEditsAreDisabledUntilARemoval) {
  const uint8_t noKey[FRIEND_KEY_BYTES] = {};
  // The table is filled before the window opens. Names differ by two letters: entry 0 is FAa,
  // entry 27 is FBb and entry 99 is FVd.
  for (uint32_t i = 0; i < GM_FRIENDS_MOST_FRIENDS; ++i)
    FriendTableAdd(FRIEND_KIND_FRIEND, 1, noKey, (u"F" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                  std::u16string(1, char16_t(u'a' + i / 26))).c_str(), u"");
  uint8_t key[FRIEND_KEY_BYTES];
  for (uint32_t i = 0; i < GM_FRIENDS_MOST_IGNORED; ++i) {
    // Each ignored entry gets a key of its own, filled with one byte from 0x40 up. The first, IA,
    // has 0x40, the number the server's removal below uses.
    memset(key, 0x40 + int(i), sizeof key);
    FriendTableAdd(FRIEND_KIND_IGNORE, 0, key, (u"I" + std::u16string(1, char16_t(u'A' + i))).c_str(), u"");
  }
  Open();
  EXPECT_FALSE(FrIsEnabled(Edit(0)));
  EXPECT_FALSE(FrIsEnabled(Edit(2)));
  ServerFriend(0x40, u"IA", u"IA", FRIEND_KIND_NONE);
  // The two limits are counted apart: a free place among the ignored names does nothing for the
  // full friends list.
  EXPECT_FALSE(FrIsEnabled(Edit(0)));
  EXPECT_TRUE(FrIsEnabled(Edit(2))) << "19 ignored names";
  // The entry is taken straight out of the table, so the window has to be told by an event sent by
  // hand.
  FriendTableRemove(IndexOf(u"FAa"));
  GameEvtSend<GameEvtFriendRemoved>(1u);
  EXPECT_TRUE(FrIsEnabled(Edit(0))) << "99 friends";
}

TEST_F(GmFriendsListTest, AConfirmedNameIsNormalisedAddedOrMovedAndTheAnswersReleaseTheEdits) {
  Usual();
  Open();
  // The cut to 20 characters comes before the blanks are tidied. Two blanks, zed, three blanks,
  // ALPHA and one blank make 14, which leaves room for toolon; collapsing the blanks then gives
  // the 16 characters of Zed Alpha Toolon.
  Type(0, u"  zed   ALPHA toolongnametoolongname");
  EXPECT_EQ(peers.Take(), Lines{"add Zed Alpha Toolon Zed Alpha Toolon 1"}) << "20 characters, normalised";
  EXPECT_FALSE(FrIsEnabled(Edit(0))) << "until the list window hears the answer";
  ServerFriend(5, u"Zed Alpha Toolon", u"Zed Alpha Toolon", FRIEND_KIND_FRIEND);
  EXPECT_TRUE(FrIsEnabled(Edit(0)));
  EXPECT_EQ(EditText(Edit(0)), u"");
  EXPECT_EQ(RowIds(1).size(), 2u) << "a new friend's status is unknown: offline";
  // A name on another list moves there.
  Type(2, u"ann");
  // The typed ann matches Ann regardless of case, so the request is a change of kind to 2 for the
  // existing entry, not an add.
  EXPECT_EQ(peers.Take(), Lines{"kind " + std::to_string(IndexOf(u"Ann")) + " 2"});
  // A refusal re-enables the edit with its text kept.
  Type(2, u"nobody");
  EXPECT_EQ(peers.Take(), Lines{"add Nobody Nobody 2"});
  // The last argument is the server's result; a nonzero one refuses the request.
  ServerFriend(6, u"Nobody", u"Nobody", FRIEND_KIND_IGNORE, 7);
  EXPECT_TRUE(FrIsEnabled(Edit(2)));
  // The edit keeps what was typed, not the normalised Nobody that went to the server.
  EXPECT_EQ(EditText(Edit(2)), u"nobody");
  // The answer to the move: Ann leaves the friends for the ignored names.
  ServerFriend(1, u"Ann", u"Annika", FRIEND_KIND_IGNORE);
  EXPECT_EQ(RowIds(0), std::vector<uint32_t>{IndexOf(u"bo")});
  EXPECT_EQ(RowIds(2), (std::vector<uint32_t>{IndexOf(u"Ann"), IndexOf(u"Dee")}));
  // A removal leaves every group.
  ServerFriend(4, u"Dee", u"Dee", FRIEND_KIND_NONE);
  EXPECT_EQ(RowIds(2), std::vector<uint32_t>{IndexOf(u"Ann")});
  // Escape empties an edit; an empty Enter asks nothing.
  CtlEditSetText(Edit(0), u"half");
  Notify(Edit(0), CTL_NOTIFY_EDIT_ESCAPE);
  EXPECT_EQ(EditText(Edit(0)), u"");
  // Blanks normalise to an empty name, so no request goes out.
  Type(0, u"   ");
  EXPECT_EQ(peers.Take(), Lines{});
}

TEST_F(GmFriendsListTest, TheStatusChangesOfAFriendMoveItsRow) {
  Usual();
  Open();
  Notice(3, u"Cy", u"Cyrus", 3);
  // This order shows the case-blind sort: by plain character codes Cy would come before bo.
  EXPECT_EQ(RowIds(0), (std::vector<uint32_t>{IndexOf(u"Ann"), IndexOf(u"bo"), IndexOf(u"Cy")}));
  EXPECT_EQ(RowIds(1), std::vector<uint32_t>{});
  Notice(1, u"Ann", u"Annika", 0);
  EXPECT_EQ(RowIds(1), std::vector<uint32_t>{IndexOf(u"Ann")});
  EXPECT_EQ(Shown(), "her2 hr1 her1 - -");
}

TEST_F(GmFriendsListTest, RowGesturesAndActionsReachTheFriendClient) {
  Usual();
  FriendAdd(u"Eve", u"Eve", FRIEND_KIND_LOCAL_A);
  Open();
  // The indices are read up front, since the expected requests are built from them and Cy's entry
  // is removed later on.
  const uint32_t ann = IndexOf(u"Ann"), cy = IndexOf(u"Cy"), dee = IndexOf(u"Dee"), eve = IndexOf(u"Eve");
  Choose(0, u"Ann", GM_FRIENDS_ACTION_REMOVE);
  Choose(0, u"Ann", GM_FRIENDS_ACTION_IGNORE);
  Choose(1, u"Cy", GM_FRIENDS_ACTION_REMOVE);
  Choose(2, u"Dee", GM_FRIENDS_ACTION_UNIGNORE);
  Choose(2, u"Dee", GM_FRIENDS_ACTION_BEFRIEND);
  Choose(3, u"Eve", GM_FRIENDS_ACTION_BEFRIEND);
  const auto s = [](uint32_t n) { return std::to_string(n); };
  // Requests are only recorded and no answer is fed back, so Ann's row is still there for a second
  // action after her removal was asked for.
  EXPECT_EQ(peers.Take(), (Lines{"remove " + s(ann), "kind " + s(ann) + " 2", "remove " + s(cy),
                                 "remove " + s(dee), "kind " + s(dee) + " 1", "kind " + s(eve) + " 1"}));
  // Whispers: the action, and a double click in groups 0, 3 and 4 only.
  events.Take();
  Choose(0, u"Ann", GM_FRIENDS_ACTION_WHISPER);
  // Eve's double click in group 3 should whisper. Cy's is in the offline group, and bo gets a
  // single click, so neither should add a whisper.
  for (const auto& [g, name, twice] : {std::tuple{3u, u"Eve", true}, {1u, u"Cy", true}, {0u, u"bo", false}}) {
    const Vec2 at = Middle(Row(g, name));
    input().Press(FrButtonLeft, at, twice);
    input().Release(FrButtonLeft, at);
    Frame();
  }
  std::vector<std::string> whispered;
  for (const GameEvtKept* e : events.Of<GameEvtGmWhisper>())
    whispered.push_back(GmFriendsStub::Ascii(e->RecordAs<GameEvtGmWhisper>()->name));
  // The action whispers to the character name Annika, not to the list name Ann.
  EXPECT_EQ(whispered, (Lines{"Annika", "Eve"}));
  // An action on a friend the server removed meanwhile does nothing.
  const FrId row = Row(1, u"Cy");
  FriendTableRemove(cy);
  Notify(FrGetChild(row, GM_FRIENDS_ROW_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN, GM_FRIENDS_ACTION_REMOVE);
  EXPECT_EQ(peers.Take(), Lines{});
}

TEST_F(GmFriendsListTest, HoverRecoloursAnEnabledName) {
  Usual();
  Open();
  const FrId row = Row(0, u"Ann"), name = FrGetChild(row, GM_FRIENDS_ROW_NAME);
  const auto hover = [&](bool over) {
    // The second point lies away from the row, and the frame run afterwards lets the hover change
    // take effect before the colour is read.
    input().Move(over ? Middle(row) : Vec2{1000, 10});
    Frame();
  };
  hover(true);
  EXPECT_EQ(Colour(name), 0xFFFFF5DFu);
  hover(false);
  EXPECT_EQ(Colour(name), 0xFFFFEAB8u);
  // With the name disabled, the same pointer move leaves it in its group's normal colour.
  FrEnable(name, 0);
  hover(true);
  EXPECT_EQ(Colour(name), 0xFFFFEAB8u);
}

TEST_F(GmFriendsListTest, CollapsedGroupsKeepTheirHeadersAcrossWindowsAndEmptyOnesHide) {
  Usual();
  Open();
  EXPECT_EQ(Shown(), "her2 hr1 her1 - -") << "groups 3 and 4 have no rows and no edit";
  const FrId header = CtlFrameListGetItem(GroupList(0), GM_FRIENDS_ITEM_HEADER);
  // Notification 6 from a header carries the new state: 0 collapses the group and 1, further down,
  // opens it.
  Notify(header, 6, 0);
  Notify(CtlFrameListGetItem(GroupList(2), GM_FRIENDS_ITEM_HEADER), 6, 0);
  EXPECT_EQ(Shown(), "h hr1 h - -");
  // One bit per group, set while it is open. Five open groups give 0x1F; clearing bits 0 and 2
  // leaves 0x1A.
  EXPECT_EQ(GmFriendsExpanded(), 0x1Au);
  FrDestroy(window);
  Open();
  EXPECT_EQ(Shown(), "h hr1 h - -") << "a later window";
  Notify(CtlFrameListGetItem(GroupList(0), GM_FRIENDS_ITEM_HEADER), 6, 1);
  EXPECT_EQ(Shown(), "her2 hr1 h - -");
  // With the ignore list full and empty of rows... an edit disabled hides.
  FrSendMsg(Group(2), GM_FRIENDS_GROUP_EDITS_ENABLE, 0, 0);
  // The group now has neither a usable edit nor a row, so even its collapsed header goes.
  FrSendMsg(Group(2), GM_FRIENDS_GROUP_REMOVE_ROW, IndexOf(u"Dee"), 0);
  EXPECT_EQ(Shown(), "her2 hr1 - - -");
}

TEST_F(GmFriendsListTest, TheStatusRowShowsThePlayerAndSetsTheStatus) {
  ChCliContext* ctx = ChCliGetContext();
  const uint32_t player = MsCliGetPlayerNumber();
  // The player array may be shorter than the player's number, so it grows first to make the index
  // valid.
  if (ctx->players.Count() <= player) ctx->players.GrowToCount(player + 1);
  ctx->players[player].plainName.Set(u"Hero");
  ctx->players[player].character.name.Set(u"Hero");
  // Set before the window opens, as the selection is checked straight after opening.
  FriendTableSetPlayerStatus(2);
  Open();
  const FrId list = FrGetChild(Status(), GM_FRIENDS_STATUS_LIST);
  EXPECT_EQ(CtlDropListGetSelection(list), 2) << "status 2 is the third item";
  EXPECT_EQ(Source(FrGetChild(Status(), GM_FRIENDS_STATUS_LABEL)), "490{}");
  EXPECT_NE(Source(FrGetChild(Status(), GM_FRIENDS_STATUS_NAME)).find("Hero"), std::string::npos);
  for (uint32_t item = 0; item < 4; ++item) Notify(list, 6, item);
  // Items do not follow the status numbers: items 0 to 3 ask for statuses 1, 3, 2 and 0.
  EXPECT_EQ(peers.Take(), (Lines{"status 1", "status 3", "status 2", "status 0"}));
  FrDestroy(window);
  FriendTableSetPlayerStatus(FRIEND_STATUS_UNKNOWN);
  Open();
  EXPECT_EQ(CtlDropListGetSelection(FrGetChild(Status(), GM_FRIENDS_STATUS_LIST)), -1) << "unknown: no item";
}

TEST_F(GmFriendsListTest, TheRenameDialogMarksRefusedNamesAndFollowsTheAnswer) {
  Usual();
  Open();
  Choose(0, u"Ann", GM_FRIENDS_ACTION_RENAME);
  const FrId dialog = Rename(0);
  ASSERT_TRUE(dialog);
  const FrId edit = FrGetChild(dialog, GM_FRIENDS_RENAME_NEW), ok = FrGetChild(dialog, GM_FRIENDS_RENAME_OK);
  const FrId error = FrGetChild(dialog, GM_FRIENDS_RENAME_ERROR);
  EXPECT_EQ(EditText(FrGetChild(dialog, GM_FRIENDS_RENAME_CURRENT)), u"Ann");
  EXPECT_FALSE(FrIsEnabled(ok));
  // The spy goes on before the first typed name, so the marks compared below come from this
  // dialog's edit.
  FrAddHandler(edit, GmFriendsTestMarkSpy, 0);
  // Sets the text and then sends the change notice by hand, as the edit would after a keystroke.
  const auto typed = [&](const std::u16string& text) {
    CtlEditSetText(edit, text.c_str());
    Notify(edit, CTL_NOTIFY_EDIT_CHANGED);
  };
  typed(u"An" + std::u16string(1, GmFriendsTestRefusedChar()) + u"n");
  // Four characters were typed and the third is the refused one, hence a single 1 in third place.
  EXPECT_EQ(GmFriendsTestMarks(), "0010");
  EXPECT_TRUE(FrIsVisible(error));
  EXPECT_EQ(Source(error).substr(0, 4), "715{");
  EXPECT_FALSE(FrIsEnabled(ok));
  const std::u16string rude = GmFriendsTestFilteredWord();
  ASSERT_FALSE(rude.empty());
  typed(rude);
  EXPECT_EQ(Source(error).substr(0, 4), "715{") << "a shown refusal stays";
  // An accepted name clears the marks and hides the error. Only from that state does the filtered
  // word bring up its own text, 1275, instead of leaving 715 in place.
  typed(u"Annie");
  EXPECT_EQ(GmFriendsTestMarks(), "");
  EXPECT_FALSE(FrIsVisible(error));
  EXPECT_TRUE(FrIsEnabled(ok));
  typed(rude);
  EXPECT_EQ(Source(error).substr(0, 5), "1275{") << "filtered only";
  typed(u"Annie");
  // OK disables the inputs and asks; a refusal shows its text with the name.
  Notify(ok, 6);
  EXPECT_EQ(peers.Take(), Lines{"rename " + std::to_string(IndexOf(u"Ann")) + " Annie"});
  EXPECT_FALSE(FrIsEnabled(ok));
  EXPECT_FALSE(FrIsEnabled(edit));
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dialog, GM_FRIENDS_RENAME_CANCEL)));
  // Result 13 is a refusal. The inputs come back for another try, and the error is the text for
  // that result with the wanted name as parameter 7.
  Renamed(1, u"Annie", 13);
  EXPECT_TRUE(FrIsEnabled(edit));
  EXPECT_TRUE(FrIsEnabled(FrGetChild(dialog, GM_FRIENDS_RENAME_CANCEL)));
  EXPECT_EQ(Source(error), GmTextSpy(TextFormatId(CommCliGetTextId(13), 7, u"Annie", 0)));
  Notify(ok, 6);
  // Discards the second request, which repeats the one already checked, so that the later check
  // for no requests starts empty.
  peers.Take();
  Renamed(1, u"Annie", 0);
  EXPECT_FALSE(Rename(0)) << "result 0 closes it";
  EXPECT_EQ(RowIds(0), (std::vector<uint32_t>{IndexOf(u"Annie"), IndexOf(u"bo")}));
  // OK for a friend that is gone does nothing; Cancel closes.
  Choose(0, u"bo", GM_FRIENDS_ACTION_RENAME);
  CtlEditSetText(FrGetChild(Rename(0), GM_FRIENDS_RENAME_NEW), u"Bob");
  // The entry goes without an event, so the dialog stays open and its OK meets a friend that no
  // longer exists.
  FriendTableRemove(IndexOf(u"bo"));
  Notify(FrGetChild(Rename(0), GM_FRIENDS_RENAME_OK), 6);
  EXPECT_EQ(peers.Take(), Lines{});
  Notify(FrGetChild(Rename(0), GM_FRIENDS_RENAME_CANCEL), 6);
  EXPECT_FALSE(Rename(0));
}

TEST_F(GmFriendsListTest, AnUnusableAccountSideShowsTheSignInPromptAndBack) {
  Usual();
  // Has to be set before the window opens, because the window then starts with the sign-in prompt
  // in place of the list.
  peers.usable = 0;
  Open();
  EXPECT_TRUE(FrGetChild(window, GM_FRIENDS_CHILD_REAUTH));
  EXPECT_FALSE(List());
  AccountState(1);
  EXPECT_FALSE(FrGetChild(window, GM_FRIENDS_CHILD_REAUTH));
  ASSERT_TRUE(List());
  // The list made on the switch back is filled from the friend table, so Ann and bo are there
  // without the server reporting them again.
  EXPECT_EQ(RowIds(0).size(), 2u);
  AccountState(0);
  EXPECT_TRUE(FrGetChild(window, GM_FRIENDS_CHILD_REAUTH));
  EXPECT_FALSE(List());
}

TEST_F(GmFriendsListTest, ANamePlatesHoverEventAddsNoRow) {
  Usual();
  Open();
  // Header, edit and row count of each group before the event, to compare with afterwards.
  const std::string before = Shown();
  GameEvtGmLabelHoverRec rec{12};
  GameEvtSend<GameEvtGmLabelHover>(&rec);
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(peers.Take(), Lines{});
}

}  // namespace
