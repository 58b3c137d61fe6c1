// The attribute list: its rows per attribute of the agent it is given, the
// rows following the agent's attribute events, the rank's text and colour,
// the lower and raise buttons' rules and requests, and their drawing state.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmAttribKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the attribute list against the client's own attribute data, for one agent it shows and a
// second whose events it must ignore. Set-up describes both agents by server messages and opens
// the parent window; a test then makes a list, gives it an agent, and drives it by messages, bare
// events or button clicks. Results are read from the rows, rank texts, button states and sent
// requests. An agent has to be described before a list is made for it, because the rows come from
// the client's data at that moment.
constexpr uint32_t kAgent = kGmAttribKitAgent, kOther = kGmAttribKitAgent + 1;

// The first profession with at least three attributes, and those attributes.
uint32_t ListProfession(std::vector<uint32_t>* attributes) {
  for (uint32_t prof = 1; prof < CONST_PROFESSION_COUNT; ++prof) {
    std::vector<uint32_t> found;
    // The cursor holds the position of the walk, so it starts afresh for each profession.
    uint32_t cursor = CONST_CURSOR_START;
    for (uint32_t a; (a = ConstAttribNextOfProfession(prof, &cursor)) != CONST_ATTRIB_NONE;) found.push_back(a);
    // Describe sets the ranks of the first three attributes by index, so a profession with fewer
    // would be read past its end.
    if (found.size() >= 3) {
      *attributes = found;
      return prof;
    }
  }
  // Professions are tried from 1, so 0 can stand for "none found"; the output vector is then left
  // untouched.
  return 0;
}

// A map of the constant tables with and without the map flag that bars raising.
uint32_t MapWithFlag(bool flag) {
  // Ids without a record are passed over. A result of 0 means that no map matches, and callers
  // must check for it before entering the map.
  for (uint32_t map = 1; map <= 876; ++map)
    if (const ConstMissionRec* m = ConstGetMission(map))
      if (bool(m->words[MISSION_W_FLAGS] & ATTRIB_MAP_FLAG_NO_RAISE) == flag) return map;
  return 0;
}

// Keeps the list under test and the attributes used by the helpers. Rows are looked up again on
// each call, since a rebuild replaces their frames.
class AttribListTest : public GmAttribKit {
 protected:
  void SetUp() override {
    GmAttribKit::SetUp();
    profession = ListProfession(&attributes);
    // Stops set-up before Describe indexes an attribute vector that would be empty.
    ASSERT_NE(profession, 0u);
    Describe(kAgent, 10);
    Describe(kOther, 10);
    Open();
  }
  // The server describes an agent's attributes: its points, its professions
  // and the ranks of three of them (the list holds those the server named).
  void Describe(uint32_t agent, uint32_t points) {
    Send(56, {{1, N(agent)}, {2, N(points)}, {3, "0"}});
    Send(184, {{1, N(agent)}, {2, N(profession)}, {3, "0"}, {4, "0"}});
    // The ranks are 1, 2 and 3, with the bought and the effective rank equal, so no row starts
    // with a bonus or a penalty.
    for (uint32_t i = 0; i < 3; ++i) Set(attributes[i], i + 1, i + 1, agent);
    Send(57, {{1, N(agent)}, {2, N(points)}});
  }
  // The base is the rank that was bought and the effective one is what the row shows; the gap
  // between them decides the colour.
  void Set(uint32_t attribute, int64_t base, int64_t effective, uint32_t agent = kAgent) {
    Send(60, {{1, N(agent)}, {2, N(attribute)}, {3, N(base)}, {4, N(effective)}});
  }
  FrId MakeList(uint32_t agent) {
    // The child number grows with each list, from 60 up, so lists made in one test do not share a
    // number under the same window.
    list = FrCreate(window, 0x1300, 60 + int32_t(made++), AttribListProc, 0, nullptr);
    FrSetRect(list, Vec2{0, 0}, Vec2{300, 300});
    // With agent 0 no message is sent, which leaves a list that has not been given an agent yet.
    if (agent) FrSendMsg(list, ATTRIB_LIST_MSG_AGENT, agent, 0);
    Frame();
    return list;
  }
  FrId Rows() const { return CtlViewGetContent(FrGetChild(list, 0)); }
  FrId Row(uint32_t attribute) const { return CtlFrameListGetItem(Rows(), int32_t(attribute)); }
  // This is the holder that is shown or hidden. The button that takes clicks and is enabled or
  // disabled is its child 0.
  FrId Btn(uint32_t attribute, int32_t which) const { return FrGetChild(Row(attribute), which); }
  FrId Level(uint32_t attribute) const { return FrGetChild(FrGetChild(Row(attribute), ATTRIB_LROW_CHILD_LEVEL), 0); }
  std::vector<int32_t> Listed(uint32_t agent = kAgent) const {
    std::vector<int32_t> ids;
    // The call moves the index on and gives null at the end, so the ids come out in the client's
    // order, which the rows are expected to follow.
    uint32_t i = 0;
    while (const AttribSlot* s = ChCliGetAttributeList(agent, &i)) ids.push_back(int32_t(s->attributeId));
    return ids;
  }
  // Sends the bare event and leaves the client's attribute data as it was. The list then loses a
  // row whose slot still exists, so the row can be added again later and a rebuild brings it back.
  static void Unlisted(uint32_t agent, uint32_t attribute) {
    GameEvtCharAttribRec rec{agent, attribute};
    GameEvtSend<GameEvtCharAttribUnlisted>(&rec);
  }
  static void Changed(uint32_t agent, const AttribSlot* slot) {
    GameEvtCharAttribSlotRec rec{agent, slot};
    GameEvtSend<GameEvtCharAttribChanged>(&rec);
  }
  // The professions in the record are fixed values. The rebuilt rows are expected to match the
  // client's attribute list, not these numbers.
  static void ProfessionsChanged(uint32_t agent) {
    GameEvtCharProfessionsRec rec{agent, 1, 0};
    GameEvtSend<GameEvtCharProfessions>(&rec);
  }
  static std::string Number(int32_t n) { return GmTextSpy(TextFormatId(4, 1, n, 0)); }

  uint32_t profession = 0;
  std::vector<uint32_t> attributes;
  FrId list = 0;
  uint32_t made = 0;
};

TEST_F(AttribListTest, TheSeamSlotIsTheListAndItsRowsFollowTheAgent) {
  MakeList(0);
  ASSERT_NE(FrGetChild(list, 0), 0u) << "the seam's slot answers with the list, not the interim";
  EXPECT_TRUE(ShownRows(Rows()).empty()) << "no agent, no rows";
  FrSendMsg(list, ATTRIB_LIST_MSG_AGENT, kAgent, 0);
  ASSERT_EQ(ShownRows(Rows()), Listed());
  const uint32_t a = attributes[0], b = attributes[1];
  const FrId row = Row(a);
  EXPECT_EQ(TextOf(FrGetChild(row, ATTRIB_LROW_CHILD_NAME)), GmTextSpy(TextFromId(ConstGetAttributeNameId(a))));
  FrSendMsg(list, ATTRIB_LIST_MSG_AGENT, kAgent, 0);
  // An equal frame id shows that the row was kept, since a rebuild gives new ones.
  EXPECT_EQ(Row(a), row) << "the same agent again rebuilds nothing";

  // The events, one after the other, with the rows they leave.
  std::vector<int32_t> without = Listed();
  std::erase(without, int32_t(b));
  const AttribSlot stray{51, 1, 1, 0, 1};
  // Counts the log lines about attribute 51, so an ignored event is shown to be reported and not
  // silently dropped.
  const auto above50 = [this] {
    const std::vector<std::string> lines = log.Lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("AttribList: an event names attribute 51") != l.npos; });
  };
  struct Step {
    const char* what;
    // A plain function pointer takes lambdas without captures, so the two attributes come in as
    // arguments.
    void (*send)(uint32_t a, uint32_t b);
    std::vector<int32_t> rows;
  };
  const std::vector<int32_t> all = Listed();
  // The steps build on each other: each starts from the rows the one before left, so their order
  // matters.
  const Step steps[] = {
      {"another agent's attribute leaves: nothing", [](uint32_t, uint32_t b) { Unlisted(kOther, b); }, all},
      {"an attribute leaves the agent's list: its row goes", [](uint32_t, uint32_t b) { Unlisted(kAgent, b); },
       without},
      {"an attribute id of 51 is ignored", [](uint32_t, uint32_t) { Unlisted(kAgent, 51); }, without},
      {"another agent's attribute changes: nothing",
       [](uint32_t, uint32_t b) { Changed(kOther, ChCliGetAgentAttribute(kOther, b)); }, without},
      {"a change of a listed attribute adds nothing",
       [](uint32_t a, uint32_t) { Changed(kAgent, ChCliGetAgentAttribute(kAgent, a)); }, without},
      {"a change of one without a row adds it",
       [](uint32_t, uint32_t b) { Changed(kAgent, ChCliGetAgentAttribute(kAgent, b)); },
       [&] {
         std::vector<int32_t> v = without;
         // An attribute that returns goes to the end and not to its old place: a, b, c becomes a,
         // c and then a, c, b.
         v.push_back(int32_t(b));
         return v;
       }()},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.send(a, b);
    EXPECT_EQ(ShownRows(Rows()), s.rows) << s.what;
  }
  Changed(kAgent, &stray);
  EXPECT_EQ(Row(51), 0u) << "an attribute id of 51 in a changed slot is ignored";
  // One line comes from the unlisted event in the steps and one from the changed slot just above.
  EXPECT_EQ(above50(), 2) << "one line for each id above 50";

  const FrId before = Row(a);
  ProfessionsChanged(kOther);
  EXPECT_EQ(Row(a), before) << "another agent's list changed";
  ProfessionsChanged(kAgent);
  // The rebuild reads the client's list again, so the row that had been added at the end is back
  // in its original place.
  EXPECT_EQ(ShownRows(Rows()), all) << "rebuilt in the list's order";
  EXPECT_NE(Row(a), before) << "rebuilt: new rows";
}

TEST_F(AttribListTest, TheButtonsShowAndEnableByRankCostPointsAndMap) {
  struct Case {
    const char* what;
    int64_t bought;
    uint32_t points, instance;
    bool flag0, barredMap;
    bool lowerShown, lowerEnabled, raiseShown, raiseEnabled;
  };
  // Rank limits hide a button: 0 hides lower and 12 hides raise. The other rules disable it: too
  // few points or a barred map outside instance 0 for raise, and instance 1 without the connection
  // flag for lower.
  const Case cases[] = {
      {"rank 3 with points on an outpost", 3, 10, 0, false, false, true, true, true, true},
      {"bought 0 hides lower", 0, 10, 0, false, false, false, true, true, true},
      {"rank 12 cannot be raised: raise hidden", 12, 10, 0, false, false, true, true, false, false},
      {"fewer points than the cost: raise shown, disabled", 3, 0, 0, false, false, true, true, true, false},
      {"instance 1 without bit 0: lower disabled", 3, 10, 1, false, false, true, false, true, true},
      {"instance 1 with bit 0: lower enabled", 3, 10, 1, true, false, true, true, true, true},
      {"flag 0x40000 off instance 0: raise disabled", 3, 10, 1, true, true, true, true, true, false},
      {"flag 0x40000 in instance 0: raise enabled", 3, 10, 0, false, true, true, true, true, true},
  };
  const uint32_t a = attributes[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t map = MapWithFlag(c.barredMap);
    ASSERT_NE(map, 0u);
    OnMap(map);
    Describe(kAgent, c.points);
    // Effective 1 keeps an attribute of bought rank 0 in the list.
    Set(a, c.bought, c.bought ? c.bought : 1);
    MsCliContext* m = MsCliGetContext();
    // Written after OnMap, so the case's instance type and flag stand whatever entering the map
    // has set.
    m->instanceType = c.instance;
    m->connFlags = c.flag0 ? (m->connFlags | MS_CLI_CONN_FLAG_0) : (m->connFlags & ~MS_CLI_CONN_FLAG_0);
    // The list is made last, so its buttons are built with the rank, points, map and flags of the
    // case already in place.
    MakeList(kAgent);
    const FrId lower = Btn(a, ATTRIB_LROW_CHILD_DEC), raise = Btn(a, ATTRIB_LROW_CHILD_INC);
    EXPECT_EQ(FrIsVisible(lower) != 0, c.lowerShown);
    EXPECT_EQ(FrIsVisible(raise) != 0, c.raiseShown);
    if (c.lowerShown) EXPECT_EQ(FrIsEnabled(FrGetChild(lower, 0)) != 0, c.lowerEnabled);
    if (c.raiseShown) EXPECT_EQ(FrIsEnabled(FrGetChild(raise, 0)) != 0, c.raiseEnabled);
    // Removes the list before the next case changes the same agent, so one list at a time follows
    // the events.
    FrDestroy(list);
  }
}

TEST_F(AttribListTest, AClickSendsTheRequestAndTheRowFollows) {
  const uint32_t a = attributes[0];
  Set(a, 3, 3);
  MakeList(kAgent);
  // Read before the click, because raising the rank changes the slot and with it the cost of the
  // next step.
  const int32_t cost = ChCliGetAgentAttribute(kAgent, a)->raiseCost;
  ASSERT_GT(cost, 0);
  EXPECT_EQ(TextOf(Level(a)), Number(3));
  // Discards what was sent so far, so the counts below cover the clicks alone.
  SentWords();
  FrSendMsg(FrGetChild(Btn(a, ATTRIB_LROW_CHILD_INC), 0), 70, 0, 0);
  const auto raised = SentOf(15);
  ASSERT_EQ(raised.size(), 1u);
  ASSERT_EQ(raised[0].size(), 3u);
  EXPECT_EQ(raised[0][0], kAgent);
  EXPECT_EQ(raised[0][2], a);
  // No server answer has been sent in between, so the client itself must have taken the cost from
  // the 10 points.
  EXPECT_EQ(ChCliGetAttributePoints(kAgent), 10 - cost) << "the points are spent at once";
  EXPECT_EQ(TextOf(Level(a)), Number(4)) << "the client's change event refreshed the rank";
  FrSendMsg(FrGetChild(Btn(a, ATTRIB_LROW_CHILD_DEC), 0), 70, 0, 0);
  const auto lowered = SentOf(14);
  ASSERT_EQ(lowered.size(), 1u);
  ASSERT_EQ(lowered[0].size(), 3u);
  EXPECT_EQ(lowered[0][0], kAgent);
  // The middle word numbers the request, so two clicks must differ there while the agent and the
  // attribute stay the same.
  EXPECT_NE(lowered[0][1], raised[0][1]) << "a new request number";
  EXPECT_EQ(lowered[0][2], a);
  EXPECT_EQ(TextOf(Level(a)), Number(3));
}

TEST_F(AttribListTest, TheRankIsColouredByTheBoughtRank) {
  struct Case {
    const char* what;
    int64_t bought, effective;
    int32_t shown;
    uint32_t colour;
  };
  const Case cases[] = {
      {"equal", 4, 4, 4, ATTRIB_RANK_EQUAL},
      {"a bonus lifts it: blue", 4, 6, 6, ATTRIB_RANK_ABOVE},
      {"a penalty lowers it: red", 4, 2, 2, ATTRIB_RANK_BELOW},
  };
  const uint32_t a = attributes[1];
  // One list serves all the cases, so each new rank has to reach the row through the change event.
  MakeList(kAgent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(a, c.bought, c.effective);
    EXPECT_EQ(TextOf(Level(a)), Number(c.shown));
    EXPECT_EQ(Colour(Level(a)), c.colour);
  }
}

TEST_F(AttribListTest, TheButtonsDrawingStateAndCaptionShift) {
  struct Case {
    const char* what;
    uint32_t row;
    bool enabled, held, hover;
    uint32_t state;
    Vec2 shift;
  };
  // Disabled outranks held, and held outranks hover, in the state. The shift still adds them up: a
  // disabled raise button moves to -1, -3, and the mouse over it takes one more from x, giving -2,
  // -3.
  const Case cases[] = {
      {"lower, plain", 0, true, false, false, 0, {0, -1}},
      {"lower, hover", 0, true, false, true, 1, {-1, -1}},
      {"lower, held", 0, true, true, true, 2, {-1, -1}},
      {"lower, disabled", 0, false, false, false, 3, {-1, -1}},
      {"raise, plain", 1, true, false, false, 0, {0, -2}},
      {"raise, held", 1, true, true, false, 2, {0, -3}},
      {"raise, disabled", 1, false, false, false, 3, {-1, -3}},
      {"raise, disabled under the mouse", 1, false, false, true, 3, {-2, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AttribBtnDrawState(c.enabled, c.held, c.hover), c.state);
    const Vec2 d = AttribBtnTextShift(c.row, c.enabled, c.held, c.hover);
    EXPECT_EQ(d.x, c.shift.x);
    EXPECT_EQ(d.y, c.shift.y);
  }
}

TEST_F(AttribListTest, TheButtonsImageListLivesWithTheButtons) {
  // The parent window is already open here, so the image list must belong to the buttons and not
  // to the window.
  EXPECT_FALSE(AttribBtnArtOpen());
  MakeList(kAgent);

  EXPECT_TRUE(AttribBtnArtOpen());
  FrDestroy(list);
  // A frame runs before the check, so the image list need not be closed at the very moment the
  // list is destroyed.
  Frame();
  EXPECT_FALSE(AttribBtnArtOpen()) << "closed with the last button";
}

}  // namespace
