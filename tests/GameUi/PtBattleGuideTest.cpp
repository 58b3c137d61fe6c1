// The battle guide of a battle outpost: which battles it lists and in what
// order, each row's texts and icon by type and outpost kind, the main
// button by the selection, entering a battle (named, confirmed or plain),
// the choices it remembers, and the guards for what the server sends.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmContextApi.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int32_t kBgChild = int32_t(GM_CHILD_WINDOW_FIRST + 27);

// The last caption a button or label was given (message 76), by frame.
std::map<FrId, std::string>& BgCaptions() {
  static std::map<FrId, std::string> s_captions;
  return s_captions;
}
uint32_t BgCaptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 76 && p1) BgCaptions()[msg->frameId] = GmTextSpy(reinterpret_cast<const wchar*>(p1));
  return FrCallNextProc(msg, p1, p2);
}

// A mission entry as message 374 sends it: words 2 (name), 17, 18 and 19;
// `notice` adds the tournament notice a type 7 battle needs.
struct BgMission {
  uint32_t id, name, w17, w18, w19;
  bool notice;
};

class PtBattleGuideTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    MapIs(4);
    OnMap(1, 0);
    OwnParty({kGmPartyKitPlayer}, true);
    Flags(PY_FLAG_WAITING);
  }
  void TearDown() override {
    BgCaptions().clear();
    GmPartyKit::TearDown();
  }

  void Missions(const std::vector<BgMission>& ms) {
    Send(372);
    for (const BgMission& m : ms)
      Send(374, {{1, N(m.id)}, {3, N(m.name)}, {19, N(m.w17)}, {20, N(m.w19)}, {21, N(m.w18)}});
    Send(373);
    for (const BgMission& m : ms)
      if (m.notice) Send(378, {{1, N(m.id)}, {2, "1"}, {3, "1"}, {4, "\"N\""}});
  }
  // A battle listing (440; 443 announces it when the type alone would not).
  void Battle(uint32_t id, uint32_t type, const std::string& name = "B", uint32_t count = 0, uint32_t mission = 0) {
    Send(440, {{1, N(id)}, {2, N(type)}, {3, "\"" + name + "\""}, {4, "0"}, {5, N(count)}, {6, N(mission)}});
    if (type == 6) Send(443);
  }
  FrId Open() {
    window = view().Open(kBgChild, PtBattleGuideProc, 0, kGmPartyKitStyle, u"PartyBattle");
    for (int32_t id : {PT_BATTLE_CHILD_MAIN, PT_BATTLE_CHILD_LABEL})
      if (const FrId f = Kid(id)) FrAddHandler(f, BgCaptionProc, 0);
    Refresh();
    return window;
  }
  void Close() {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
  }
  // The caption is set before the spy is on: a selection change sets it again.
  void Refresh() {
    if (const FrId list = List()) {
      int32_t id = 0;
      if (CtlFrameListGetSelection(list, &id)) FrNotifyParent(list, CTL_NOTIFY_FLIST_SELECTED, uint32_t(id), 0);
      else FrNotifyParent(list, CTL_NOTIFY_FLIST_DESELECTED, 0, 0);
    }
  }
  FrId List() const {
    const FrId view = Kid(PT_BATTLE_CHILD_LIST);
    return view ? CtlViewGetContent(view) : 0;
  }
  std::vector<int32_t> Rows() const {
    std::vector<int32_t> ids;
    const FrId list = List();
    int32_t id = 0;
    for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
      ids.push_back(id);
    return ids;
  }
  FrId Row(int32_t id) const { return CtlFrameListGetItem(List(), id); }
  int32_t SelectedRow() const {
    int32_t id = 0;
    return CtlFrameListGetSelection(List(), &id) ? id : 0;
  }
  // The player clicks a row (its notification 7 selects it), twice for a double click.
  void Pick(int32_t id, bool twice = false) {
    const FrId row = Row(id);
    ASSERT_NE(row, 0u);
    FrNotifyParent(row, 7, 0, 0);
    if (twice) FrNotifyParent(row, 8, 0, 0);
  }
  static std::string Source(FrId frame) {
    Array<wchar> text;
    CtlTextMlGetSourceText(frame, &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  std::string Caption() const { return BgCaptions()[Kid(PT_BATTLE_CHILD_MAIN)]; }
  bool MainEnabled() const { return FrIsEnabled(Kid(PT_BATTLE_CHILD_MAIN)) != 0; }
  void Click(int32_t button) { FrNotifyParent(Kid(button), CTL_NOTIFY_BTN_CLICKED, 0, 0); }
  // The player's typing: the text, then the field's change notification.
  void Name(const wchar* text) {
    CtlEditSetText(Kid(PT_BATTLE_CHILD_NAME), text);
    FrNotifyParent(Kid(PT_BATTLE_CHILD_NAME), CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  std::u16string NameField() const {
    wchar buffer[64] = {};
    CtlEditGetText(Kid(PT_BATTLE_CHILD_NAME), 64, buffer);
    return buffer;
  }
  // Request 171's battle id and text (two characters a word).
  static std::string Request171(const std::vector<uint32_t>& words) {
    std::string out = words.empty() ? "?" : std::to_string(words[0]);
    out += " \"";
    for (size_t i = 1; i < words.size(); ++i)
      for (uint32_t c : {words[i] & 0xFFFF, words[i] >> 16}) {
        if (!c) return out + "\"";
        out += char(c);
      }
    return out + "\"";
  }
  // The answer to a request: the party client takes the next one.
  void Answered() { Flags(PY_FLAG_WAITING, PY_FLAG_BUSY); }
};

TEST_F(PtBattleGuideTest, ListsBattlesByTypeOrderAndLeavesOutTypesWithoutRows) {
  Missions({{70, 90001, 1, 2, 3, false}, {71, 90002, 1, 2, 0, true}, {72, 90003, 1, 2, 0, true}});
  struct Case {
    uint32_t kind;
    std::vector<int32_t> rows;
    size_t leftOut;
  };
  // Battle id n + 1 is of type n; 12 is a second type 6 and 13 of type 11.
  for (const Case& c : {Case{4, {7, 12, 11, 8, 1, 4, 3, 6, 5}, 2}, Case{15, {7, 12, 11, 8, 1, 2, 4, 3, 6, 5}, 1}}) {
    SCOPED_TRACE(c.kind);
    MapIs(c.kind);
    log.Clear();
    for (uint32_t type = 0; type <= 10; ++type)
      Battle(type + 1, type, "B", 0, type == 6 ? 70 : type == 7 || type == 8 ? 71 : 0);
    Battle(12, 6, "B", 0, 70);
    Battle(13, 11);
    Open();
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(log.Count("is not listed"), c.leftOut);
    EXPECT_EQ(log.Count("Battle type 10 is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!"), 1u);
    // A refill logs nothing again.
    Send(443);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(log.Count("is not listed"), c.leftOut);
    EXPECT_EQ(log.Count("BattleTypeToSortCodeLut"), 1u);
    Close();
    Send(441);
  }
}

TEST_F(PtBattleGuideTest, RowTextsAndIconsByTypeAndOutpostKind) {
  Missions({{70, 90001, 17, 18, 2, false}, {71, 90002, 1, 2, 0, true}});
  const std::string tourn = std::to_string(ConstGetTournamentWord(2));
  struct Case {
    uint32_t type, kind;
    std::string title, desc;
    uint32_t cell;
  };
  const Case cases[] = {
      {0, 4, "59785{}", "59786{}", 1},
      {0, 15, "59787{}", "59788{}", 1},
      {1, 15, "59892{}", "59893{}", 0},
      {2, 4, "59807{7:\"<quote=3>Ash\"}", "59808{7:\"<quote=3>Ash\"}", 0},
      {2, 15, "59811{7:\"<quote=3>Ash\"}", "59812{7:\"<quote=3>Ash\"}", 0},
      {3, 4, "59805{}", "59806{}", 0},
      {3, 15, "59809{}", "59810{}", 0},
      {4, 4, "59791{7:\"<quote=3>Ash\"}", "59792{7:\"<quote=3>Ash\",1:9}", 0},
      {4, 15, "59874{}", "59875{7:\"<quote=3>Ash\",1:9}", 0},
      {5, 4, "59789{}", "59790{}", 0},
      {5, 15, "59872{}", "59873{}", 0},
      {6, 4, "59795{10:90001{}}", "59796{1:18,10:" + tourn + "{},2:17}", 2},
      {6, 15, "59801{10:90001{}}", "59802{1:18,10:" + tourn + "{},2:17}", 2},
      {7, 4, "59797{10:90002{}}", "59798{}", 3},
      {7, 15, "59803{10:90002{}}", "59804{}", 3},
      {10, 4, "63135{}", "63136{}", 2},
      {10, 15, "63137{}", "63138{}", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " on kind " + std::to_string(c.kind));
    MapIs(c.kind);
    Battle(5, c.type, "Ash", 9, c.type == 6 ? 70 : c.type == 7 ? 71 : 0);
    Open();
    const FrId row = Row(5);
    ASSERT_NE(row, 0u);
    EXPECT_EQ(Source(FrGetChild(row, PT_BATTLE_ROW_TITLE)), c.title);
    EXPECT_EQ(Source(FrGetChild(row, PT_BATTLE_ROW_DESC)), c.desc);
    uint32_t cell = 99;
    CtlImageListGetImage(FrGetChild(row, PT_BATTLE_ROW_ICON), nullptr, &cell);
    EXPECT_EQ(cell, c.cell);
    Close();
    Send(441);
  }
}

// A name typed by another leader reaches the marked-up lines quoted over its
// whole length, so none of its characters opens a span.
TEST_F(PtBattleGuideTest, BattleNamesAreQuotedWhole) {
  for (const char* name : {"<c=#FF0000>x", "<quote=99>", ""}) {
    SCOPED_TRACE(name);
    Battle(5, 2, name);
    Open();
    const std::string quoted = "<quote=" + std::to_string(std::string(name).size()) + ">" + name;
    EXPECT_EQ(Source(FrGetChild(Row(5), PT_BATTLE_ROW_TITLE)), "59807{7:\"" + quoted + "\"}");
    Close();
  }
}

TEST_F(PtBattleGuideTest, MainButtonBySelectionTypeAndName) {
  struct Case {
    int type;  // -1: nothing selected
    bool named;
    uint32_t w19;
    bool enabled;
    std::string caption;
  };
  const Case cases[] = {
      {-1, false, 0, false, "59780{}"},  {0, false, 0, true, "59871{}"},  {1, false, 0, true, "59871{}"},
      {2, false, 0, true, "59871{}"},    {4, false, 0, true, "59871{}"},  {3, false, 0, false, "63140{}"},
      {3, true, 0, true, "63140{}"},     {5, false, 0, true, "63140{}"},  {6, false, 0, true, "59783{}"},
      {7, false, 0, true, "59784{}"},    {7, false, 1, false, "59784{}"}, {10, false, 0, false, "59783{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.named ? " named" : "") + " w19 " + std::to_string(c.w19));
    MapIs(15);
    Missions({{70, 90001, 1, 2, c.w19, false}, {71, 90002, 1, 2, c.w19, true}});
    Battle(9, 0);
    if (c.type >= 0) Battle(5, uint32_t(c.type), "B", 0, c.type == 6 ? 70 : c.type == 7 ? 71 : 0);
    Open();
    if (c.type >= 0) Pick(5);
    if (c.named) Name(u"Ours");
    EXPECT_EQ(MainEnabled(), c.enabled);
    EXPECT_EQ(Caption(), c.caption);
    const bool second = c.type >= 6;
    EXPECT_EQ(FrIsVisible(Kid(PT_BATTLE_CHILD_SECOND)) != 0, second);
    EXPECT_EQ(FrIsVisible(Kid(PT_BATTLE_CHILD_NAME)) != 0, c.type == 3);
    EXPECT_EQ(FrIsVisible(Kid(PT_BATTLE_CHILD_LABEL)) != 0, c.type == 3);
    Close();
    Send(441);
  }
}

TEST_F(PtBattleGuideTest, NameFieldLabelLimitAndEnter) {
  struct Case {
    uint32_t kind;
    std::string label;
    size_t limit;
  };
  const std::u16string longName(40, u'n');
  for (const Case& c : {Case{4, "59813{}", 32}, Case{15, "59814{}", 20}}) {
    SCOPED_TRACE(c.kind);
    MapIs(c.kind);
    Battle(5, 3);
    Open();
    Pick(5);
    EXPECT_EQ(BgCaptions()[Kid(PT_BATTLE_CHILD_LABEL)], c.label);
    Name(longName.c_str());
    // The field writes a name's words capitalised.
    EXPECT_EQ(NameField(), u"N" + std::u16string(c.limit - 1, u'n'));
    // Enter in the field presses the main button: the named battle goes out.
    Sent(171);
    FrNotifyParent(Kid(PT_BATTLE_CHILD_NAME), CTL_NOTIFY_EDIT_ENTER, 0, 0);
    const auto sent = Sent(171);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Request171(sent[0]), "5 \"N" + std::string(c.limit - 1, 'n') + "\"");
    EXPECT_FALSE(FrExists(window));
    Answered();
    Send(441);
  }
}

TEST_F(PtBattleGuideTest, EnteringSendsTheBattleAndCloses) {
  struct Case {
    uint32_t type;
    const char* request;
  };
  for (const Case& c : {Case{3, "5 \"Ours\""}, Case{0, "5 \"\""}, Case{6, "5 \"\""}}) {
    SCOPED_TRACE(c.type);
    Missions({{70, 90001, 1, 2, 0, false}});
    Battle(5, c.type, "B", 0, c.type == 6 ? 70 : 0);
    Open();
    Pick(5);
    Name(u"Ours");
    Sent(171);
    Click(PT_BATTLE_CHILD_MAIN);
    const auto sent = Sent(171);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Request171(sent[0]), c.request);
    EXPECT_FALSE(FrExists(window));
    Answered();
    Send(441);
  }
  // A double click on a row presses the main button.
  Battle(6, 0);
  Open();
  Pick(6, true);
  EXPECT_EQ(Sent(171).size(), 1u);
  EXPECT_FALSE(FrExists(window));
}

TEST_F(PtBattleGuideTest, TournamentBattlesAskFirst) {
  struct Case {
    uint32_t kind;
    std::string text;
    bool accept;
  };
  for (const Case& c : {Case{4, "63142{10:90002{}}", true}, Case{15, "63143{10:90002{}}", false}}) {
    SCOPED_TRACE(c.kind);
    MapIs(c.kind);
    Missions({{71, 90002, 1, 2, 0, true}});
    Battle(5, 7, "B", 0, 71);
    Open();
    Pick(5);
    Sent(171);
    Click(PT_BATTLE_CHILD_MAIN);
    const FrId box = Kid(PT_BATTLE_CHILD_BOX);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(FrGetAppValue(box), 71u);
    EXPECT_TRUE(Sent(171).empty());
    if (c.accept) {
      FrNotifyParent(box, 11, 0, 0);
      const auto sent = Sent(171);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(Request171(sent[0]), "5 \"\"");
      EXPECT_FALSE(FrExists(window));
      Answered();
    } else {
      FrDestroy(box);
      EXPECT_TRUE(Sent(171).empty());
      EXPECT_TRUE(FrExists(window));
      Close();
    }
    Send(441);
  }
}

TEST_F(PtBattleGuideTest, CancelCloseQueryAndTheSecondButton) {
  Missions({{70, 90001, 1, 2, 0, false}});
  Battle(5, 6, "B", 0, 70);
  Open();
  Pick(5);
  GmEventHeard heard({GameEvtGmAutoTournOpen::kNumber});
  Click(PT_BATTLE_CHILD_SECOND);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"event 0x10000187 70"});
  // The close query asks the server and keeps the window until it answers.
  Sent(160);
  EXPECT_EQ(FrClose(window), 0);
  EXPECT_EQ(Sent(160).size(), 1u);
  EXPECT_TRUE(FrExists(window));
  // Without a wait to cancel the request goes nowhere: the window closes at once.
  Flags(0, PY_FLAG_WAITING | PY_FLAG_BUSY);
  EXPECT_EQ(FrClose(window), 1);
  window = 0;
  Answered();
  Open();
  Click(PT_BATTLE_CHILD_CANCEL);
  EXPECT_EQ(Sent(160).size(), 1u);
  EXPECT_FALSE(FrExists(window));
}

TEST_F(PtBattleGuideTest, RemembersTypeAndNamesAcrossOpenings) {
  Battle(3, 0);
  Battle(5, 3);
  Battle(7, 3);
  Open();
  EXPECT_EQ(SelectedRow(), 0);
  Pick(7);
  Name(u"Kind Four");
  Close();
  EXPECT_EQ(GmContextBattleGuideType(), 3u);
  Open();
  EXPECT_EQ(SelectedRow(), 5) << "the first row of the remembered type";
  EXPECT_EQ(NameField(), u"Kind Four");
  Close();
  // The other outpost kind has its own name.
  MapIs(15);
  Open();
  EXPECT_EQ(NameField(), u"");
  Name(u"Fifteen");
  Close();
  MapIs(4);
  Open();
  EXPECT_EQ(NameField(), u"Kind Four");
}

TEST_F(PtBattleGuideTest, RefillKeepsTheSelectionAndDropsAStaleConfirmation) {
  Missions({{71, 90002, 1, 2, 0, true}});
  Battle(3, 0);
  Battle(5, 7, "B", 0, 71);
  Open();
  Pick(5);
  Click(PT_BATTLE_CHILD_MAIN);
  ASSERT_NE(Kid(PT_BATTLE_CHILD_BOX), 0u);
  Battle(4, 2);
  EXPECT_EQ(SelectedRow(), 5);
  EXPECT_NE(Kid(PT_BATTLE_CHILD_BOX), 0u);
  Send(444, {{1, "5"}});
  Send(443);
  EXPECT_EQ(Kid(PT_BATTLE_CHILD_BOX), 0u);
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_FALSE(MainEnabled());
}

// Off a battle outpost the window is a guard: no title, a log line, no assertion.
TEST_F(PtBattleGuideTest, OffAnOutpostLogsAndShowsNoTitle) {
  MapIs(0);
  Battle(5, 0);
  Open();
  EXPECT_EQ(Title(window), "100298{}");
  EXPECT_EQ(log.Count("not a battle outpost"), 1u);
  EXPECT_EQ(Rows(), std::vector<int32_t>{5});
}

}  // namespace
