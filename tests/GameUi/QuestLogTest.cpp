// The quest log through the game-UI kit with the quest table, details and
// mission objectives from the server half: grouping and order, the initial
// choice, the abandon button and its confirmation, the active-quest
// requests, the groups' open states, the detail pages and their tasks.
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Quest/QuestApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmQuestModel.h"
#include "support/gameui/GmUiSpy.h"
#include "Ui/Controls/UiTipApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Fills the quest log with quests, details and objectives through the kit, works the window by
// clicks and notifications, and reads the outcome back with the window's own query messages. The
// fixture's helpers find frames by child id and turn groups, entries and texts into strings that
// can be compared; characters beyond ASCII become '?'. After a change a test runs a frame before
// it looks. Reading the sent messages also takes them off the record, so a test drains them first
// and then sees only what its next step sent.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}

// The last flag word (message 79) and colour (message 77) each text control was given.
std::map<FrId, std::pair<uint32_t, uint32_t>> g_questLook;
// Records and passes the message on, so the control still takes its look. A control that got only
// one of the two messages keeps 0 for the other, which the mission page test relies on.
uint32_t QuestLookProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 79) g_questLook[msg->frameId].first = uint32_t(p1);
  if (msg->message == 77) g_questLook[msg->frameId].second = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

// Frames are looked up from the log window on each call and not kept, because tests close and
// reopen the window and the detail content comes and goes.
class QuestLogTest : public GmQuestKit {
 protected:
  FrId List() { return CtlViewGetContent(FrGetChild(logWin, QUEST_LOG_LIST)); }
  FrId Groups() { return FrGetChild(List(), QUEST_LIST_GROUPS); }
  // Answers 0 when no page is shown, as after the shown quest is removed.
  FrId Detail() { return CtlViewGetContent(FrGetChild(logWin, QUEST_LOG_DETAIL)); }
  FrId Button() { return FrGetChild(logWin, QUEST_LOG_ABANDON); }

  // The frame answers by writing through the pointer in the last parameter; without an answer the
  // result is 0.
  static uint32_t Word(FrId f, uint32_t message) {
    uint32_t w = 0;
    FrSendMsg(f, message, 0, reinterpret_cast<uintptr_t>(&w));
    return w;
  }
  static QuestEntryRef Ref(FrId f, uint32_t message) {
    // Starting from {9, 9} keeps an unanswered message from passing for the empty reference, whose
    // value is 0.
    QuestEntryRef r{9, 9};
    FrSendMsg(f, message, 0, reinterpret_cast<uintptr_t>(&r));
    return r;
  }
  static std::string Source(FrId text) {
    Array<wchar> s;
    FrSendMsg(text, 73, 0, reinterpret_cast<uintptr_t>(&s));
    // The result is the text's source form, its id with its arguments in braces, and not the words
    // on screen. An empty array has no text to read, so it is caught first.
    return s.Count() ? GmTextSpy(s.Data()) : "";
  }
  // The groups in list order: "kind:title display [entry names as source]".
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    int32_t gid = 0;
    // The same variable serves as cursor and result: the step reads the current child's id from it
    // and writes the next one back. The loop ends when no frame is returned.
    for (FrId g = CtlFrameListStep(Groups(), CTL_FLIST_FIRST, 0, &gid); g;
         g = CtlFrameListStep(Groups(), CTL_FLIST_NEXT, gid, &gid)) {
      Array<wchar> title;
      FrSendMsg(g, QUEST_GROUP_TITLE, 0, reinterpret_cast<uintptr_t>(&title));
      std::string row = std::to_string(Word(g, QUEST_GROUP_KIND)) + ":" +
                        (title.Count() ? Utf8(title.Data()) : std::string()) + " [";
      const FrId entries = FrGetChild(g, QUEST_GROUP_ENTRIES);
      int32_t eid = 0;
      for (FrId e = CtlFrameListStep(entries, CTL_FLIST_FIRST, 0, &eid); e;
           e = CtlFrameListStep(entries, CTL_FLIST_NEXT, eid, &eid)) {
        const QuestEntryRef r = Ref(e, QUEST_ENTRY_REF);
        // A row that still ends in '[' has no entries yet, so the first one goes in without a
        // space: "[11", then "[11 10".
        row += (row.back() == '[' ? "" : " ") + (r.kind == QUEST_REF_MISSION ? std::string("M") : std::to_string(r.value));
      }
      out.push_back(row + "]");
    }
    return out;
  }
  FrId Entry(const QuestEntryRef& ref) {
    int32_t gid = 0;
    for (FrId g = CtlFrameListStep(Groups(), CTL_FLIST_FIRST, 0, &gid); g;
         g = CtlFrameListStep(Groups(), CTL_FLIST_NEXT, gid, &gid)) {
      // A quest's entry has its id plus 0x80000000 as child id, so quest 2 is 0x80000002, negative
      // as a signed number. The mission's entry is child 0. The reference does not tell the group,
      // so the groups are searched in turn.
      const int32_t child = ref.kind == QUEST_REF_QUEST ? int32_t(ref.value + 0x80000000u) : 0;
      if (const FrId e = CtlFrameListGetItem(FrGetChild(g, QUEST_GROUP_ENTRIES), child)) return e;
    }
    return 0;
  }
  void Click(FrId f) {
    // A failed assertion leaves only this helper; the calling test goes on and fails at its own
    // expectations.
    ASSERT_NE(f, 0u);
    Vec2 size{};
    FrGetGeometry(f, nullptr, &size, nullptr, nullptr);
    // Aims at the middle of the frame, mapped out of the frame's own coordinates, so the press
    // takes the same way through the input as a player's.
    input().Click(FrButtonLeft, FrMapPoint(f, {size.x / 2, size.y / 2}, 0));
    Frame();
  }
  void Choose(const QuestEntryRef& ref) { Click(Entry(ref)); }
  // Hovers `f` until its tooltip opens and answers the tip's text as source ("" when none opens).
  std::string TipOf(FrId f) {
    Vec2 size{};
    FrGetGeometry(f, nullptr, &size, nullptr, nullptr);
    input().Move(FrMapPoint(f, {size.x / 2, size.y / 2}, 0));
    // A tip opens only after the pointer has rested, so time is moved on by up to 20 frames of
    // 100. After each one the root's children are searched for a frame that has the tip's handler.
    for (int i = 0; i < 20; ++i) {
      Frame(100);
      for (FrId t = FrGetRelative(FrGetRoot(), 1, 0); t; t = FrGetRelative(FrGetRoot(), 5, t))
        if (FrHasHandler(t, UiTipTextProc)) return Source(FrGetChild(t, 0));
    }
    return "";
  }
  QuestEntryRef Selected() { return Ref(List(), QUEST_LIST_SELECTED); }
  // With no detail content there is no frame to ask, so the empty reference is given directly.
  QuestEntryRef Page() { return Detail() ? Ref(Detail(), QUEST_PAGE_REF) : QuestEntryRef{QUEST_REF_NONE, 0}; }
};

// The mission entry has no id of its own; its reference carries all ones as value, and comparisons
// take that in along with the kind.
constexpr QuestEntryRef kMission{QUEST_REF_MISSION, 0xFFFFFFFF};
inline QuestEntryRef Q(uint32_t id) { return {QUEST_REF_QUEST, id}; }

// ---- Grouping and order -------------------------------------------------------------------
TEST_F(QuestLogTest, GroupsByKindThenTitleAndEntriesByFlagThenName) {
  // The flags choose the group: 0x10 puts a quest with the mission entry in kind 0, 0x20 in kind
  // 1, 0x40 in kind 2, and none of them in kind 3. Kinds 0 and 1 have titles of their own, so
  // "Any" does not show. In Dale, quest 11 comes first for its flag 0x4 although Yew sorts last;
  // then Arch comes before Elm.
  Quest(5, 0x40, "Moor", "Bell");
  Quest(6, 0x00, "Fen", "Ash");
  Quest(7, 0x20, "Any", "Cart");
  Quest(8, 0x10, "Any", "Drum");
  Quest(9, 0x40, "Dale", "Elm");
  Quest(10, 0x40, "Dale", "Arch");
  Quest(11, 0x40 | 0x4, "Dale", "Yew");
  Quest(12, 0x00, "Moor", "Fog");  // the same text as 5, another kind: its own group
  Objective(1, 1, "Go");
  Open();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"0:Mission: Meadow Crossing [8 M]", "1:Primary Quests [7]",
                                               "2:Story: Dale [11 10 9]", "2:Story: Moor [5]", "3:Fen [6]",
                                               "3:Moor [12]"}));
}

// Two texts whose hashes collide, and one text in kinds 2 and 3, give groups of their own.
TEST_F(QuestLogTest, GroupsAreKeyedByKindAndTextNotByHash) {
  std::u16string a, b;
  std::vector<std::pair<uint32_t, std::u16string>> seen;
  for (char16_t x = u'a'; x <= u'z' && b.empty(); ++x)
    for (char16_t y = u'a'; y <= u'z' && b.empty(); ++y)
      for (char16_t z = u'a'; z <= u'z' && b.empty(); ++z) {
        // The hash is taken over the whole coded text, with its two leading units and its end
        // mark, since a collision of the bare letters need not hold for that. The letters alone
        // are cut out again with substr(2, 3) when the quests are made.
        const std::u16string t = std::u16string(u"\u0108\u0107") + x + y + z + u'\u0001';
        const uint32_t h = StrHashW(t.c_str());
        // Each new text is compared with those before it. Once a pair is found, b is no longer
        // empty and all three loops end.
        for (const auto& [hash, text] : seen)
          if (hash == h) a = text, b = t;
        seen.push_back({h, t});
      }
  if (b.empty()) GTEST_SKIP() << "no two three-letter texts share a hash";
  Quest(1, 0x40, Utf8(a.substr(2, 3)), "One");
  Quest(2, 0x40, Utf8(b.substr(2, 3)), "Two");
  Open();
  // Groups keyed by the hash alone would fall together into one here.
  EXPECT_EQ(Shown().size(), 2u);
}

// ---- Initial choice ------------------------------------------------------------------------
TEST_F(QuestLogTest, InitialChoice) {
  // An active quest with a marker wins even over objectives. Without a marker it gives way to the
  // mission entry if there are objectives, and is chosen only when there are none.
  struct Case {
    const char* name;
    bool marked, unmarked, objectives;
    QuestEntryRef page;
  } cases[] = {
      {"active with a marker", true, false, true, Q(1)},
      {"active without a marker, objectives", false, true, true, kMission},
      {"active without a marker, no objectives", false, true, false, Q(2)},
      {"none active, objectives", false, false, true, kMission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Quests and objectives would add up from row to row, so each row gets a fresh kit. The
    // framework's own teardown then ends the last one.
    TearDown();
    SetUp();
    if (c.marked) QuestMarked(1, 0, "Moor", "Bell");
    if (c.unmarked) {
      Quest(2, 0, "Moor", "Ash");
      // The active quest is written straight into the client's context, because this row needs it
      // active without a marker.
      ChCliGetContext()->activeQuest = 2;
    }
    if (c.objectives) Objective(3, 1, "Go");
    Open();
    EXPECT_EQ(Page(), c.page);
    EXPECT_EQ(Selected(), c.page);
  }
}

// A window laid out smaller than its parts (as the game view first sizes it) keeps its rectangles well formed.
TEST_F(QuestLogTest, ASmallWindowLaysOut) {
  QuestMarked(1, 0, "Moor", "Bell");
  Open();
  // The small sizes have no expectations of their own; getting through their layout is the test.
  // The check at the end shows that the chosen page outlived them.
  for (Vec2 size : {Vec2{0, 0}, Vec2{20, 12}, Vec2{360, 60}, Vec2{360, 560}}) {
    FrSetRect(logWin, {300, 100}, size);
    Frame();
  }
  EXPECT_EQ(Page(), Q(1));
}

// ---- Abandon ---------------------------------------------------------------------------------
TEST_F(QuestLogTest, AbandonButton) {
  // A button that is shown but disabled explains itself with a tip: text 73947 for a quest with
  // flag 0x8, text 1119 at instance type 1. A quest in the mission group and the mission entry
  // hide the button and have no tip. An empty tip in the table means that no tooltip may be set.
  struct Case {
    const char* name;
    uint32_t flags, instance;
    bool mission;
    bool shown, enabled;
    const char* tip;
  } cases[] = {
      {"mission-group quest", 0x10, 0, false, false, false, ""},
      {"kept quest", 0x8, 0, false, true, false, "73947{}"},
      {"explorable area", 0, 1, false, true, false, "1119{}"},
      {"outpost", 0, 0, false, true, true, ""},
      {"mission entry", 0, 0, true, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    InstanceType(c.instance);
    if (c.mission)
      Objective(3, 1, "Go");
    else
      QuestMarked(1, c.flags, "Moor", "Bell");
    Open();
    EXPECT_EQ(FrIsVisible(Button()) != 0, c.shown);
    EXPECT_EQ(FrIsEnabled(Button()) != 0, c.enabled);
    EXPECT_EQ(FrHasTooltip(Button()) != 0, *c.tip != 0);
    // Only rows with a tip are hovered; the others would wait out all 20 frames for nothing.
    if (*c.tip) EXPECT_EQ(TipOf(Button()), c.tip);
  }
}

TEST_F(QuestLogTest, ConfirmationSendsTheAbandonAndGoesWithItsQuest) {
  QuestMarked(4, 0, "Moor", "Bell");
  Open();
  // Opening the log sends messages of its own; they are taken off here so that only the abandon
  // remains to be read.
  SentIds();
  CtlSendMsg70(Button());
  Frame();
  const FrId confirm = FrGetChild(logWin, QUEST_LOG_CONFIRM);
  ASSERT_NE(confirm, 0u);
  EXPECT_EQ(Ref(confirm, QUEST_CONFIRM_GET), Q(4));
  // Stands for the dialog's answer: the confirmation reports its button to the log window, which
  // then sends message 18 with the quest's id.
  FrNotifyParent(confirm, DLG_MSG_RESULT_BUTTON5, 0, 0);
  Frame();
  EXPECT_EQ(SentOf(18), (std::vector<std::vector<uint32_t>>{{4}}));

  // Sending the abandon does not take the quest out of the log; it stays until the server removes
  // it. So the button can be pressed again and a second confirmation opens.
  CtlSendMsg70(Button());
  Frame();
  ASSERT_NE(FrGetChild(logWin, QUEST_LOG_CONFIRM), 0u);
  // The server's removal must take the open confirmation along, or it would ask about a quest that
  // is gone.
  Remove(4);
  Frame();
  EXPECT_EQ(FrGetChild(logWin, QUEST_LOG_CONFIRM), 0u);
  EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// A map change while the log is open leaves the button enabled a moment: a press then asks nothing.
TEST_F(QuestLogTest, APressOutsideATownOrOutpostIsIgnored) {
  QuestMarked(4, 0, "Moor", "Bell");
  Open();
  // Without this the test could pass on a button that was disabled from the start.
  ASSERT_TRUE(FrIsEnabled(Button()));
  InstanceType(1);
  CtlSendMsg70(Button());
  Frame();
  EXPECT_EQ(FrGetChild(logWin, QUEST_LOG_CONFIRM), 0u);
  // By now the button has caught up with the instance type: disabled, with a tooltip.
  EXPECT_FALSE(FrIsEnabled(Button()));
  EXPECT_TRUE(FrHasTooltip(Button()));
}

// ---- Active quest ------------------------------------------------------------------------------
TEST_F(QuestLogTest, ChoosingSendsTheActiveQuestOnce) {
  QuestMarked(1, 0, "Moor", "Bell");
  Quest(2, 0, "Moor", "Ash");
  Objective(3, 1, "Go");
  Open();
  SentIds();
  Choose(Q(2));
  // The second word is 1 for quest 2, which has no marker, and 0 below for quest 1, which came
  // with one.
  EXPECT_EQ(SentOf(22), (std::vector<std::vector<uint32_t>>{{2, 1}}));
  EXPECT_EQ(Page(), Q(2));
  Choose(Q(2));
  // Choosing the quest already shown sends nothing at all, whatever the message id.
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{});
  Choose(Q(1));
  EXPECT_EQ(SentOf(22), (std::vector<std::vector<uint32_t>>{{1, 0}}));
  Choose(kMission);
  // The mission entry has no quest id to send, so choosing it goes out as message 20 and not 22.
  EXPECT_EQ(SentOf(20).size(), 1u);
  EXPECT_EQ(Page(), kMission);
}

TEST_F(QuestLogTest, TheServersActivationShowsTheQuestWithoutSendingItBack) {
  QuestMarked(1, 0, "Moor", "Bell");
  QuestMarked(2, 0, "Fen", "Ash");
  Open();
  // The quest marked last is the active one, so the activation of quest 1 below is a real change.
  ASSERT_EQ(Page(), Q(2));
  SentIds();
  Activate(1);
  Frame();
  EXPECT_EQ(Page(), Q(1));
  EXPECT_EQ(Selected(), Q(1));
  // An answer here would only hand the server's own choice back to it.
  EXPECT_EQ(SentOf(22), std::vector<std::vector<uint32_t>>{});
}

// ---- Groups' open states -------------------------------------------------------------------------
TEST_F(QuestLogTest, ClosedGroupStaysClosedAcrossReopeningAndEmptyGroupGoes) {
  QuestMarked(1, 0x40, "Moor", "Bell");
  Quest(2, 0x20, "Any", "Ash");
  Open();
  // Item 1 is the group of quest 2, as the end of the test shows by removing that quest; item 2 is
  // the group of quest 1.
  const FrId group = CtlFrameListGetItem(Groups(), 1);
  ASSERT_NE(group, 0u);
  FrNotifyRec rec{};
  // The header is worked by hand, with message 72 to it and then its notification 6 to the group,
  // so the test needs no point on the header to click.
  FrSendMsg(FrGetChild(group, QUEST_GROUP_HEADER), 72, 0, 0);
  FrNotifyParent(FrGetChild(group, QUEST_GROUP_HEADER), 6, 0, 0);
  Frame();
  EXPECT_FALSE(FrIsVisible(FrGetChild(group, QUEST_GROUP_ENTRIES)));
  Close();
  Open();
  // Reopening builds new frames, so the group has to be looked up again; the old id belongs to the
  // closed window.
  const FrId again = CtlFrameListGetItem(Groups(), 1);
  ASSERT_NE(again, 0u);
  EXPECT_FALSE(FrIsVisible(FrGetChild(again, QUEST_GROUP_ENTRIES)));
  EXPECT_TRUE(FrIsVisible(FrGetChild(CtlFrameListGetItem(Groups(), 2), QUEST_GROUP_ENTRIES)));
  Remove(2);
  Frame();
  EXPECT_EQ(CtlFrameListGetItem(Groups(), 1), 0u);
  (void)rec;
}

// ---- Detail page ---------------------------------------------------------------------------------------
TEST_F(QuestLogTest, LocationLine) {
  // Map 877 stands for no mission. With both parts the line uses text 1127, with one of them text
  // 1126, and with neither it is hidden.
  struct Case {
    const char* name;
    std::string place;
    uint32_t mission;
    bool shown;
    const char* line;
  } cases[] = {
      {"both", "Mira", 33, true, "1127{10:8{7:Mira},11:"},
      {"place only", "Mira", 877, true, "1126{10:8{7:Mira}}"},
      {"mission only", "", 33, true, "1126{10:"},
      {"neither", "", 877, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    QuestMarked(1, 0, "Moor", "Bell", c.place, c.mission);
    Details(1, GmQuestLiteral("Desc"), "\"\"");
    Open();
    ASSERT_EQ(Page(), Q(1));
    const FrId line = FrGetChild(Detail(), QUEST_PAGE_LOCATION);
    EXPECT_EQ(FrIsVisible(line) != 0, c.shown);
    if (c.shown) {
      Array<wchar> s;
      FrSendMsg(line, 70, 0, reinterpret_cast<uintptr_t>(&s));
      const std::string got = GmTextSpy(s.Data());
      // Only the text id, the first four characters, and the presence of the place name are
      // compared; the rest of the expected line only shows its form.
      EXPECT_EQ(got.substr(0, 4), std::string(c.line).substr(0, 4)) << got;
      EXPECT_EQ(got.find("Mira") != std::string::npos, !c.place.empty()) << got;
    }
  }
}

TEST_F(QuestLogTest, DetailsArriveLaterAndEmptyDescriptionIsLogged) {
  QuestMarked(7, 0, "Moor", "Bell");
  Open();
  // Opening the log on a quest without details asks the server for them with message 19.
  EXPECT_EQ(SentOf(19), (std::vector<std::vector<uint32_t>>{{7}}));
  Details(7, "\"\"", GmQuestLiteral("A{sc}B"));
  Frame();
  // An empty description is shown as text 1 and leaves a log entry naming the quest. The tasks
  // that came with it must still be listed.
  EXPECT_EQ(Source(FrGetChild(Detail(), QUEST_PAGE_DESCRIPTION)), "1{}");
  EXPECT_TRUE(log.Has("No description text found for challenge 7"));
  EXPECT_FALSE(CtlFrameListIsEmpty(FrGetChild(Detail(), QUEST_PAGE_TASKS)));
}

TEST_F(QuestLogTest, RemovingTheShownQuestEmptiesTheDetailView) {
  QuestMarked(7, 0, "Moor", "Bell");
  Details(7, GmQuestLiteral("Desc"), GmQuestLiteral("A{s}B"));
  Open();
  ASSERT_EQ(Page(), Q(7));
  Remove(7);
  Frame();
  // The whole page goes, not just its text, and no other quest takes its place.
  EXPECT_EQ(Detail(), 0u);
  EXPECT_EQ(Page(), (QuestEntryRef{QUEST_REF_NONE, 0}));
}

// ---- Tasks ---------------------------------------------------------------------------------------------
TEST(QuestTasksTest, Split) {
  // A tag rules the text after it: {s} starts an open task, {sc} a done one, in either letter
  // case. Text before the first tag is an open task. Empty pieces are dropped, so "{SC}{s}C" gives
  // only C, not done. Unknown tags and a lone brace stay in the text.
  struct Case {
    std::u16string text;
    std::vector<std::pair<std::u16string, bool>> tasks;
  } cases[] = {
      {u"A{sc}B", {{u"A", false}, {u"B", true}}},
      {u"{s}A{S}B", {{u"A", false}, {u"B", false}}},
      {u"{x}A", {{u"{x}A", false}}},
      {u"A{s}", {{u"A", false}}},
      {u"", {}},
      {u"{SC}{s}C", {{u"C", false}}},
      {u"{", {{u"{", false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::u16string, bool>> got;
    // A span holds offsets into the source text, with the end not included. "A{sc}B" gives 0 to 1
    // for A and 5 to 6 for B, so the four characters of the tag belong to neither.
    for (const QuestTaskSpan& t : QuestTasksSplit(c.text.c_str(), c.text.size()))
      got.push_back({c.text.substr(t.begin, t.end - t.begin), t.done});
    EXPECT_EQ(got, c.tasks) << Utf8(c.text);
  }
}

TEST_F(QuestLogTest, TaskRowsCarryTheirTextsAsLiteralsAndTheDoneLook) {
  QuestMarked(7, 0, "Moor", "Bell");
  Details(7, GmQuestLiteral("Desc"), GmQuestLiteral("[a]{sc}b"));
  Open();
  const FrId tasks = FrGetChild(Detail(), QUEST_PAGE_TASKS);
  std::vector<std::string> rows;
  // Relation 1 gives the first row and 5 the next one, so the texts are gathered in the order of
  // the rows.
  for (FrId r = FrGetRelative(tasks, 1, 0); r; r = FrGetRelative(tasks, 5, r))
    rows.push_back(Source(FrGetChild(r, QUEST_TASK_TEXT)));
  // The brackets reach the row escaped, so the row shows them rather than reading them as markup.
  EXPECT_EQ(rows, (std::vector<std::string>{"8{7:\"\\[a\\]\"}", "8{7:\"b\"}"}));
}

// A quest of flag 2 shows its name through text 1121; the others show the name itself.
TEST_F(QuestLogTest, AFlag2NameShowsThroughText1121) {
  Quest(1, 0, "Moor", "Bell");
  Quest(2, 2, "Moor", "Horn");
  Open();
  const std::string bell = Source(FrGetChild(Entry(Q(1)), QUEST_ENTRY_NAME));
  const std::string horn = Source(FrGetChild(Entry(Q(2)), QUEST_ENTRY_NAME));
  EXPECT_EQ(bell, "8{7:\"Bell\"}");
  // The name keeps its literal form and is nested as argument 10 of text 1121.
  EXPECT_EQ(horn, "1121{10:8{7:\"Horn\"}}");
}

// ---- Mission page ---------------------------------------------------------------------------------------
TEST_F(QuestLogTest, MissionPageRows) {
  // The second argument decides the bullet: objective 1 is made with 1 and gets one, objective 2
  // with 0 and gets none.
  Objective(1, 1, "Go");
  Objective(2, 0, "Note");
  Open();
  ASSERT_EQ(Page(), kMission);
  const FrId rows = CtlViewGetContent(FrGetChild(Detail(), QUEST_MISSION_VIEW));
  const FrId one = CtlFrameListGetItem(rows, 1), two = CtlFrameListGetItem(rows, 2);
  ASSERT_TRUE(one && two);
  EXPECT_NE(FrGetChild(one, QUEST_TASK_BULLET), 0u);
  EXPECT_EQ(FrGetChild(two, QUEST_TASK_BULLET), 0u);
  // The server's done notice greys that row only: flag word 128 and the grey colour on its text.
  g_questLook.clear();
  // The recorder is attached after the rows are built, so it notes only what the messages below
  // change.
  for (FrId row : {one, two}) FrAddHandler(FrGetChild(row, QUEST_TASK_TEXT), QuestLookProc, 0);
  ObjectiveDone(1);
  ObjectiveText(2, "Run");
  Frame();
  const auto look = g_questLook.find(FrGetChild(one, QUEST_TASK_TEXT));
  ASSERT_NE(look, g_questLook.end());
  EXPECT_EQ(look->second.first, 128u);
  EXPECT_EQ(look->second.second, 0xFFA0A0A0u);
  const auto other = g_questLook.find(FrGetChild(two, QUEST_TASK_TEXT));
  // Row two may have got no look at all, or one with flag word 0; both mean that it was not
  // greyed. Its text is changed too, so the row is really touched by an update.
  EXPECT_TRUE(other == g_questLook.end() || other->second.first == 0) << "only the done row";
  EXPECT_EQ(Source(FrGetChild(two, QUEST_TASK_TEXT)), "8{7:\"Run\"}");
}

}  // namespace
