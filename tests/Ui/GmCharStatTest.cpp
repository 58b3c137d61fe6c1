// The attribute tooltip's sections and refreshes, the character stat line's
// caption, value and tooltip, and the first-child size answer, on the
// character and mission clients of the kit's context.
#include "Client/Character/ChCliAttribInternal.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// Opens the attribute tooltip and the character stat line over live client data and compares the
// texts they show with sequences formatted here from text ids. A test writes the attribute record
// or the counter words first, then creates the control under the kit's host, runs a frame and
// reads the text back through the control's children. Writing data does not refresh an open
// control; a game event does, so the refresh tests change the data, send events that must be
// ignored, then one that must be heard. The stat line's fixture builds on the tooltip's and adds
// the counter and mouse helpers.
constexpr uint32_t kGmCharTestAgent = 41, kGmCharTestOther = 42, kGmCharTestAttr = 7;

// One text of an expected sequence: its id and numeric parameters; `named`
// adds the attribute's name as parameter 10 after them.
struct GmCharTestText {
  uint32_t id;
  std::vector<std::pair<uint32_t, uint32_t>> numbers;
  bool named = false;
};

// The length is one less than TextTermOf answers, so the last unit it counts stays out of the
// comparison.
std::u16string GmCharTestEncoded(const wchar* text) { return std::u16string(text, TextTermOf(text) - 1); }

std::u16string GmCharTestSource(FrId text) {
  Array<wchar> source;
  CtlTextMlGetSourceText(text, &source);
  // Data() is read up to its first zero unit, so an empty array is answered before its data is
  // touched.
  return source.IsEmpty() ? std::u16string() : std::u16string(source.Data());
}

class GmCharTest : public UiKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // the mission client is made with the context
    UiKit::SetUp();
    // With this hook a failed assertion throws, which is what lets EXPECT_XQ_ASSERT catch it and
    // the test go on.
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    ch = ChCliGetContext();
    ms = MsCliGetContext();
    // A fatal failure in SetUp keeps the test body from running, so no test writes through a null
    // context.
    ASSERT_NE(ch, nullptr);
    ASSERT_NE(ms, nullptr);
  }
  // The agent's attribute slot with words 1 to 4 and the agent's free points.
  AttribSlot* SetAttribute(uint32_t agent, uint32_t attribute, int32_t w1, int32_t w2, int32_t w3, int32_t w4,
                           int32_t points) {
    // A record is made only when the agent has none; a later call for another attribute reuses it
    // and keeps the slots already set.
    if (!AttribFind(&ch->attrib, agent)) AttribRecordCreate(&ch->attrib, agent, 0, 0);
    AttribRecord* record = AttribFind(&ch->attrib, agent);
    // Points belong to the whole record, not to the slot, so the last call for an agent decides
    // them for all its attributes.
    record->points = points;
    AttribSlot* slot = &record->slots[attribute];
    *slot = AttribSlot{attribute, w1, w2, w3, w4};
    // The pointer lies inside the agent's record and holds only until another agent's record is
    // created, which can move this one.
    return slot;
  }
  // The creation record is a local whose address goes to the procedure, so it lasts through
  // FrCreate and the first frame but not past the return.
  FrId OpenAttribTip(uint32_t style, uint32_t agent = kGmCharTestAgent, uint32_t attribute = kGmCharTestAttr) {
    const GmTipCharAttribRec rec = {agent, attribute};
    const FrId tip = FrCreate(host, style, 2, GmTipCharAttribProc, reinterpret_cast<uintptr_t>(&rec), u"Tip");
    Frame();
    return tip;
  }
  // Formats each text in turn into one array, as the tooltip should have done. For example {708,
  // {{1, 3}, {2, 5}}, true} becomes text 708 with parameter 1 = 3, parameter 2 = 5 and parameter
  // 10 = the attribute's name.
  static std::u16string Expected(const std::vector<GmCharTestText>& texts, uint32_t attribute = kGmCharTestAttr) {
    TextArray out;
    const wchar* name = TextFromId(ConstGetAttributeNameId(attribute));
    for (const GmCharTestText& t : texts) {
      std::vector<TextParam> params;
      for (const auto& [kind, number] : t.numbers) params.push_back(TextParam{kind, false, number, nullptr});
      if (t.named) params.push_back(TextParam{10, true, 0, name});
      // The parameters are passed by pointer into a vector that is rebuilt for each text, so they
      // must be used up in this call.
      TextArrayAppendIdFormatList(&out, t.id, {params.data(), uint32_t(params.size()), 0});
    }
    return std::u16string(out.Data());
  }
  static std::u16string TipText(FrId tip) { return GmCharTestSource(FrGetChild(tip, 0)); }

  ChCliContext* ch = nullptr;
  MsCliContext* ms = nullptr;
};

// ---- Attribute tooltip -----------------------------------------------------------------

TEST_F(GmCharTest, AttribTipSectionsByStyle) {
  // Stands twice between two sections and never before the first or after the last.
  const GmCharTestText blank = {2, {}};
  struct Row {
    const char* what;
    uint32_t style;
    // The words go into the slot in this order. Words 1 and 2 are the two ranks compared under
    // 0x1000, word 3 is the number shown for lowering and word 4 the cost of raising.
    int32_t w1, w2, w3, w4, points;
    uint32_t instanceType, connFlags;
    std::vector<GmCharTestText> texts;
  };
  // Each style bit adds one section. 0x1000 gives 707 for equal ranks and 708 for different ones.
  // 0x2000 gives 709 with word 3, word 1 and word 1 less 1 (2, 4, 3). 0x4000 gives 711 with word
  // 4, word 1 and word 1 plus 1 (5, 4, 5), then 712 with the missing points if there are too few:
  // 5 - 3 = 2. Text 710 follows 709 only in instance type 1 without the connection flag.
  const Row rows[] = {
      {"negative second rank shows as 0 and equals", 0x1000, 0, -1, 0, 0, 0, 0, 0, {{707, {{1, 0}, {2, 0}}, true}}},
      {"ranks differ", 0x1000, 3, 5, 0, 0, 0, 0, 0, {{708, {{1, 3}, {2, 5}}, true}}},
      {"lowering outside an instance", 0x2000, 4, 4, 2, 0, 0, 0, 0, {{709, {{1, 2}, {2, 4}, {3, 3}}, true}}},
      {"lowering in an instance of type 1",
       0x2000, 4, 4, 2, 0, 0, 1, 0, {{709, {{1, 2}, {2, 4}, {3, 3}}, true}, {710, {}}}},
      {"lowering in an observed instance", 0x2000, 4, 4, 2, 0, 0, 1, MS_CLI_CONN_FLAG_0,
       {{709, {{1, 2}, {2, 4}, {3, 3}}, true}}},
      {"raising short of points", 0x4000, 4, 4, 0, 5, 3, 0, 0,
       {{711, {{1, 5}, {2, 4}, {3, 5}}, true}, {712, {{1, 2}}, true}}},
      {"raising with points enough", 0x4000, 4, 4, 0, 5, 5, 0, 0, {{711, {{1, 5}, {2, 4}, {3, 5}}, true}}},
      {"value and raising", 0x5000, 4, 4, 0, 5, 9, 0, 0,
       {{707, {{1, 4}, {2, 4}}, true}, blank, blank, {711, {{1, 5}, {2, 4}, {3, 5}}, true}}},
      {"all three", 0x7000, 4, 6, 2, 5, 9, 0, 0,
       {{708, {{1, 4}, {2, 6}}, true}, blank, blank, {709, {{1, 2}, {2, 4}, {3, 3}}, true}, blank, blank,
        {711, {{1, 5}, {2, 4}, {3, 5}}, true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetAttribute(kGmCharTestAgent, kGmCharTestAttr, row.w1, row.w2, row.w3, row.w4, row.points);
    // Both mission fields are written for every row, zeros included, so an instance row cannot
    // leak into the rows after it.
    ms->instanceType = row.instanceType;
    ms->connFlags = row.connFlags;
    const FrId tip = OpenAttribTip(row.style);
    EXPECT_EQ(TipText(tip), Expected(row.texts));
    FrDestroy(tip);
  }
}

TEST_F(GmCharTest, AttribTipWithoutSectionsShowsNameAndDescription) {
  SetAttribute(kGmCharTestAgent, kGmCharTestAttr, 4, 4, 2, 5, 0);
  const FrId tip = OpenAttribTip(0);
  EXPECT_TRUE(FrHasHandler(tip, UiCtlTipProc));
  const FrId text = FrGetChild(tip, 0);
  EXPECT_TRUE(FrHasHandler(text, CtlTextMlProc));
  // Only the low 16 style bits are compared; the upper ones are left out of the check.
  EXPECT_EQ(FrTestStyle(text, ~0u) & 0xFFFF, 0x280u);
  TextArray expected;
  // The name is appended as already encoded text, while the separator and the description go in by
  // id.
  TextArrayAppend(&expected, TextFromId(ConstGetAttributeNameId(kGmCharTestAttr)));
  TextArrayAppendId(&expected, 2);
  TextArrayAppendId(&expected, ConstGetAttributeDescriptionId(kGmCharTestAttr));
  EXPECT_EQ(TipText(tip), std::u16string(expected.Data()));
}

TEST_F(GmCharTest, AttribTipRebuildsForItsAgentAndAttributeOnly) {
  // The other agent's record first: a new record moves the others.
  AttribSlot* otherAgent = SetAttribute(kGmCharTestOther, kGmCharTestAttr, 1, 1, 0, 0, 0);
  SetAttribute(kGmCharTestAgent, kGmCharTestAttr, 3, 5, 0, 0, 0);
  AttribSlot* otherAttr = SetAttribute(kGmCharTestAgent, kGmCharTestAttr + 1, 1, 1, 0, 0, 0);
  // Slot pointers are taken again only after every record exists. The one SetAttribute gave for
  // the other agent may be stale, because the second agent's record was created after it.
  AttribSlot* slot = &AttribFind(&ch->attrib, kGmCharTestAgent)->slots[kGmCharTestAttr];
  otherAgent = &AttribFind(&ch->attrib, kGmCharTestOther)->slots[kGmCharTestAttr];
  const FrId tip = OpenAttribTip(0x1000);
  const std::u16string before = Expected({{708, {{1, 3}, {2, 5}}, true}});
  const std::u16string after = Expected({{707, {{1, 5}, {2, 5}}, true}});
  ASSERT_EQ(TipText(tip), before);
  // With word 1 raised from 3 to 5 the ranks are equal, so any rebuild would switch the tip from
  // 708 to 707. The old text after the three foreign events proves that none of them caused one.
  slot->base = 5;
  // Points events for another agent, attribute events for another attribute or agent.
  GameEvtCharAgentValueRec points = {kGmCharTestOther, 0};
  GameEvtSend<GameEvtCharAttribPoints>(&points);
  GameEvtCharAttribSlotRec wrongAttr = {kGmCharTestAgent, otherAttr};
  GameEvtSend<GameEvtCharAttribChanged>(&wrongAttr);
  GameEvtCharAttribSlotRec wrongAgent = {kGmCharTestOther, otherAgent};
  GameEvtSend<GameEvtCharAttribChanged>(&wrongAgent);
  EXPECT_EQ(TipText(tip), before);
  GameEvtCharAttribSlotRec match = {kGmCharTestAgent, slot};
  GameEvtSend<GameEvtCharAttribChanged>(&match);
  EXPECT_EQ(TipText(tip), after);
  // Putting the rank back makes the text differ again, so the points event has to rebuild the tip
  // by itself to pass.
  slot->base = 3;
  points.agent = kGmCharTestAgent;
  GameEvtSend<GameEvtCharAttribPoints>(&points);
  EXPECT_EQ(TipText(tip), before);
}

TEST_F(GmCharTest, AttribTipWidthIsAtMost400) {
  SetAttribute(kGmCharTestAgent, kGmCharTestAttr, 4, 4, 2, 5, 0);
  const FrId tip = OpenAttribTip(0);
  const FrId text = FrGetChild(tip, 0);
  // The text must be wider than 400 on one line, or the limit would never come into play.
  CtlTextMlSetText(text, TextFormatId(8, 7, u"a tooltip text long enough to need several lines at a width of four "
                                            u"hundred units, and then some more words to be sure of it",
                                      0));
  for (float offered : {0.0f, 1000.0f, 300.0f}) {
    SCOPED_TRACE(offered);
    // An offer of 0 means no limit from the caller and 1000 is too wide, so both give 400; 300 is
    // narrower and is kept.
    const float limit = offered > 0 && offered < 400 ? offered : 400;
    Vec2 answer = {};
    const FrPreferredSizeRec rec = {offered, 0, &answer};
    const FrMsgRec msg = {tip, FR_MSG_PREFERRED_SIZE, nullptr, 0, 0, 0};
    // The answer of the procedure itself, before the framework adds the margins.
    GmTipCharAttribProc(&msg, reinterpret_cast<uintptr_t>(&rec), 0);
    const Vec2 expected = FrGetPreferredSize(text, {limit, 0});
    EXPECT_LE(answer.x, limit);
    // The lower bound catches a tip that wraps far too early, which the upper bound alone would
    // let pass: at a limit of 400 the width must lie above 340.
    EXPECT_GT(answer.x, limit - 60) << "wrapped well short of the limit";
    EXPECT_FLOAT_EQ(answer.x, expected.x);
    EXPECT_FLOAT_EQ(answer.y, expected.y);
  }
}

// The procedures' creation called directly: a frame made through the
// framework would be left half made by the assertion.
TEST_F(GmCharTest, CallerErrorsAreFatal) {
  // The procedure must refuse 51 as an attribute, and the stat line must refuse 15 as a stat.
  const GmTipCharAttribRec badAttribute = {kGmCharTestAgent, 51};
  const uint32_t badStat = 15;
  struct Case {
    const char* what;
    FrProc proc;
    const void* record;
    const char* text;
  };
  const Case cases[] = {
      {"tip without a record", GmTipCharAttribProc, nullptr, "without its record"},
      {"attribute 51", GmTipCharAttribProc, &badAttribute, "out of range"},
      {"stat line without a stat", GmCharStatProc, nullptr, "without its stat"},
      {"stat 15", GmCharStatProc, &badStat, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The procedure gets the address of a variable holding the record pointer, not the pointer
    // itself; for the cases without a record that variable is 0.
    uintptr_t slot = 0, datum = reinterpret_cast<uintptr_t>(c.record);
    const FrMsgRec attach = {host, FR_MSG_ATTACH, &slot, 0, 0, 0};
    EXPECT_XQ_ASSERT(c.proc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), c.text);
    // The check has to come before any state is stored or any child made, so both the slot and the
    // host must be untouched.
    EXPECT_EQ(slot, 0u);
    EXPECT_TRUE(UiKitChildren(host).empty()) << "a child was made";
  }
}

// ---- Character stat line ---------------------------------------------------------------

class GmCharStatTest : public GmCharTest {
 protected:
  FrId Open(uint32_t stat) {
    const FrId frame = FrCreate(host, 0, 1, GmCharStatProc, reinterpret_cast<uintptr_t>(&stat), u"Stat");
    FrSetRect(frame, {100, 100}, {200, 30});
    Frame();
    return frame;
  }
  // Writes the word without sending an event, so an open line keeps its old text until the test
  // sends one. The cast keeps a negative value's bits.
  void SetWord(uint32_t n, int32_t value) { ch->counters[n][1] = uint32_t(value); }
  // The stat line's caption (child 0) or value (child 1), plain texts.
  static std::u16string LineText(FrId frame, int32_t child) {
    Array<wchar> source;
    // The caption and value are grandchildren: child 0 of the frame is the stat control, and its
    // own children hold the texts.
    FrSendMsg(FrGetChild(FrGetChild(frame, 0), child), 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.IsEmpty() ? std::u16string() : std::u16string(source.Data());
  }
  static std::u16string Caption(FrId frame) { return LineText(frame, 0); }
  static std::u16string Value(FrId frame) { return LineText(frame, 1); }
  // The mouse over the line: its tooltip opens.
  FrId Hover() {
    // The point is the middle of the rectangle Open sets: 100 + 200 / 2 and 100 + 30 / 2.
    MouseAt(EVT_MOUSE_MOVE, 200, 115, 0);
    Frame();
    // The tooltip hangs under frame 0, not under the line, and callers check for an answer of 0
    // before using it.
    return FrGetChild(0, FR_CHILD_TOOLTIP);
  }
};

TEST_F(GmCharStatTest, CaptionAndTipByStat) {
  // These feed the tip of stat 13, which shows word 14 less word 13 and then word 14: 100 - 40 =
  // 60, and 100.
  SetWord(13, 40);
  SetWord(14, 100);
  struct Row {
    uint32_t stat;
    std::u16string caption, tip;
  };
  // Stat 5 has no name, so its caption and its tip both fall back to text 3 and one line is
  // logged.
  const Row rows[] = {
      {9, GmCharTestEncoded(TextFromId(768)), GmCharTestEncoded(TextFromId(769))},
      {13, GmCharTestEncoded(TextFromId(772)), GmCharTestEncoded(TextFormatId(773, 1, 60, 2, 100, 0))},
      {5, GmCharTestEncoded(TextFromId(3)), GmCharTestEncoded(TextFromId(3))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stat);
    // The log is captured before Open because the missing name is reported while the line is being
    // made.
    LogLines log;
    const FrId frame = Open(row.stat);
    const FrId line = FrGetChild(frame, 0);
    EXPECT_TRUE(FrHasHandler(line, UiCtlStatProc));
    EXPECT_EQ(FrTestStyle(line, ~0u) & 0xFFFF, 0x280u);
    EXPECT_EQ(Caption(frame), row.caption);
    EXPECT_EQ(log.Count("GmCharStat has no name for stat"), row.stat == 5 ? 1u : 0u);
    EXPECT_TRUE(log.Has("GmCharStat has no name for stat 5.") == (row.stat == 5));
    const FrId tip = Hover();
    ASSERT_NE(tip, 0u);
    EXPECT_TRUE(FrHasHandler(tip, UiTipDynamicProc));
    EXPECT_EQ(GmCharTestSource(FrGetChild(tip, 0)), row.tip);
    // The mouse leaves the line before the frame goes, so the next row's Hover enters from outside
    // again.
    MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
    Frame();
    FrDestroy(frame);
    Frame();
  }
}

TEST_F(GmCharStatTest, OpenTipOfStat13FollowsWords13And14) {
  SetWord(12, 7);
  SetWord(13, 40);
  SetWord(14, 100);
  Open(13);
  const FrId tip = Hover();
  ASSERT_NE(tip, 0u);
  const FrId text = FrGetChild(tip, 0);
  struct Step {
    uint32_t word;
    int32_t value;
    uint32_t left, most;  // what the tip shows afterwards
  };
  // Word 12's change is not heard: the tip keeps the values of its last refresh.
  const Step steps[] = {{13, 55, 45, 100}, {14, 120, 65, 120}, {12, 9, 65, 120}, {13, 130, 0, 120}};
  // Traced from 40 of 100: word 13 = 55 leaves 45; word 14 = 120 leaves 120 - 55 = 65; word 12
  // changes nothing; word 13 = 130 would leave -10 and shows 0.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.word);
    SetWord(s.word, s.value);
    // A refresh on word 12 would now show 120 - 10 = 110 instead of 65, so a wrongly heard event
    // cannot go unnoticed.
    if (s.word == 12) SetWord(13, 10);  // changed behind the tip's back
    GameEvtSend<GameEvtCharCounterChanged>(s.word);
    if (s.word == 12) SetWord(13, 55);
    EXPECT_EQ(GmCharTestSource(text), GmCharTestEncoded(TextFormatId(773, 1, s.left, 2, s.most, 0)));
  }
}

TEST_F(GmCharStatTest, ValueFollowsItsOwnWord) {
  SetWord(9, 12);
  SetWord(10, 1);
  const FrId frame = Open(9);
  EXPECT_EQ(Value(frame), GmCharTestEncoded(TextFormatId(4, 1, 12, 0)));
  // The word has already changed when the event for word 10 arrives, so the old 12 must stay until
  // word 9's own event. A negative value then uses text 5 with its magnitude, 3.
  SetWord(9, -3);
  GameEvtSend<GameEvtCharCounterChanged>(10);
  EXPECT_EQ(Value(frame), GmCharTestEncoded(TextFormatId(4, 1, 12, 0)));
  GameEvtSend<GameEvtCharCounterChanged>(9);
  EXPECT_EQ(Value(frame), GmCharTestEncoded(TextFormatId(5, 1, 3, 0)));
}

TEST_F(GmCharStatTest, SizeIsTheLines) {
  const FrId frame = Open(9);
  // Covers no limit, both dimensions offered and a width alone; the frame must add nothing of its
  // own to the line's size.
  for (Vec2 offered : {Vec2{0, 0}, Vec2{150, 40}, Vec2{400, 0}}) {
    const Vec2 line = FrGetPreferredSize(FrGetChild(frame, 0), offered);
    const Vec2 size = FrGetPreferredSize(frame, offered);
    EXPECT_FLOAT_EQ(size.x, line.x);
    EXPECT_FLOAT_EQ(size.y, line.y);
  }
}

}  // namespace
