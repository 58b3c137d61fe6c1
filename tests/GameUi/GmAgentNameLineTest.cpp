// The agent name line: the professions text (by values and by agent), the
// name of a character, a gadget and an item on the ground, the refreshes by
// event and their suspension, the styles, and the layout with its size.
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Hud/GmAgentNameLineApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/GmUiArt.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiSpy.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Player 4's character is agent 15 ("Rowan"); agent 70 a gadget ("Chest"),
// agent 71 a gadget of a type without a name, agent 80 an item on the ground
// (item 12), agent 90 an agent of no kind the line names.
constexpr uint32_t kNlPlayer = 4, kNlChar = 15, kNlGadget = 70, kNlNoName = 71, kNlItemAgent = 80, kNlItem = 12,
                   kNlOther = 90;

class GmAgentNameLineTest : public GmUiKit {
 protected:
  void SetUp() override {
    art_.emplace();
    GmUiKit::SetUp();
    art_->Load();
    Send(88, {{1, "4"}, {2, "\"Rowan\""}});
    Send(89, {{1, "4"}, {2, "15"}, {3, "0x100000"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Rowan\""}});
    CreateAgent(kNlChar, 1, CH_CLI_ID_PLAYER + kNlPlayer);
    View(kNlChar, 219);
    Send(266, {{1, "6"}, {2, "900"}, {3, "0"}, {4, "100"}, {5, "\"Chest\""}});
    Send(266, {{1, "7"}, {2, "900"}, {3, "0"}, {4, "100"}, {5, "\"\""}});
    CreateAgent(kNlGadget, GD_AGENT_KIND, 6);
    CreateAgent(kNlNoName, GD_AGENT_KIND, 7);
    Send(354, {{1, "12"}, {2, "0x3E0FF"}, {3, "8"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"}, {9, "0"}});
    Send(356, {{1, "12"}, {2, "0"}, {3, "1"}, {4, "\"\\u0101\""}});
    CreateAgent(kNlItemAgent, 4, kNlItem);
    Frame();
    View(kNlGadget, 512);
    View(kNlNoName, 512);
    View(kNlItemAgent, 1024);
    View(kNlOther, 7);
  }
  void TearDown() override {
    GmUiKit::TearDown();
    art_.reset();
  }

  // The agent view's kind of `agent` (a view is made when it has none).
  void View(uint32_t agent, uint32_t kind) {
    if (!av->View(agent)) av->DeclareView(agent);
    av->Edit(agent)->agentKind = kind;
  }
  FrId Open(uint32_t style = 0, Vec2 size = {300, 20}) {
    line = view().Open(30, GmAgentNameLineProc, 0, style);
    FrSetRect(line, Vec2{100, 100}, size);
    Frame();
    return line;
  }
  // A child's encoded text as GmTextSpy prints it ("-" for none), and what it shows.
  std::string Source(int32_t child) const {
    Array<wchar> out;
    CtlTextMlGetSourceText(FrGetChild(line, child), &out);
    return out.IsEmpty() || !out[0] ? "-" : GmTextSpy(out.Data());
  }
  std::string Shown(int32_t child) {
    for (int i = 0; i < 3; ++i) TextCacheUpdate(16), Frame();
    Array<wchar> out;
    CtlTextMlGetDisplayText(FrGetChild(line, child), &out);
    std::string s;
    for (uint32_t i = 0; i < out.Count() && out[i]; ++i) s += char(out[i]);
    return s;
  }
  static std::string Professions(uint32_t p, uint32_t s, int32_t v) { return GmTextSpy(GmAgentProfessionsText(p, s, v)); }
  static std::string Alt(uint32_t profession) { return std::to_string(ConstGetProfessionAltNameId(profession)) + "{}"; }

  AvRecorderScope av;
  FrId line = 0;

 private:
  std::optional<GmUiArt> art_;
};

TEST_F(GmAgentNameLineTest, ProfessionsTextByValuesAndByAgent) {
  struct Case {
    uint32_t p, s;
    int32_t v;
    std::string text, shown;
  } cases[] = {
      {3, 0, -1, "825{10:" + Alt(3) + "}", "Cl"},
      {3, 0, 12, "825{10:" + Alt(3) + ",1:12}", "Cl12"},
      {0, 0, -1, "1{}", ""},
      {0, 0, 12, "705{1:12}", "12"},
      {3, 5, -1, "826{10:" + Alt(3) + ",11:" + Alt(5) + "}", "Cl/Tr"},
      {3, 5, 12, "826{10:" + Alt(3) + ",11:" + Alt(5) + ",1:12}", "Cl/Tr12"},
      // A profession the table does not hold (server data): the placeholder, no assertion.
      {40, 0, -1, "825{10:3{}}", "..."},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + "/" + std::to_string(c.s) + " " + std::to_string(c.v));
    EXPECT_EQ(Professions(c.p, c.s, c.v), c.text);
    EXPECT_EQ(GmTextSpy(GmFormatProfession(c.p, c.s, c.v)), c.text);
    // By agent: the agent view's professions and level (255 is none).
    AvSetAgentProfessions(kNlChar, c.p, c.s);
    AvCharSetLevel(kNlChar, c.v < 0 ? 255 : uint32_t(c.v));
    EXPECT_EQ(GmTextSpy(GmFormatAgentProfession(kNlChar, 1)), c.text);
    EXPECT_EQ(GmTextSpy(GmAgentProfessionText(kNlChar, 0)), Professions(c.p, c.s, -1)) << "without the level";
    // What the line shows of them, set directly.
    const GmNameLineProfessions rec{c.p, c.s, c.v};
    FrSendMsg(line, GM_NAME_LINE_MSG_PROFESSIONS, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), c.shown);
  }
}

TEST_F(GmAgentNameLineTest, TheNameByHowTheLineWasSetAndTheAgentsKind) {
  AvSetAgentProfessions(kNlChar, 3, 5);
  AvCharSetLevel(kNlChar, 20);
  AvSetAgentProfessions(kNlOther, 2, 0);
  struct Case {
    const char* what;
    uint32_t message, value, style;
    std::string name, professions;  // what the line shows
  } cases[] = {
      {"a character number", GM_NAME_LINE_MSG_CHARACTER, kNlPlayer, 0, "Rowan", "Cl/Tr20"},
      {"a character's agent", GM_NAME_LINE_MSG_AGENT, kNlChar, 0, "Rowan", "Cl/Tr20"},
      {"without the level", GM_NAME_LINE_MSG_AGENT, kNlChar, GM_NAME_LINE_STYLE_NO_LEVEL, "Rowan", "Cl/Tr"},
      // (Named as the character client names an agent the world does not hold.)
      {"style 0x8000: any agent counts as a character", GM_NAME_LINE_MSG_AGENT, kNlOther,
       GM_NAME_LINE_STYLE_CHARACTER, "...", "Hu"},
      {"a gadget: its name, no professions", GM_NAME_LINE_MSG_AGENT, kNlGadget, 0, "Chest", ""},
      {"a gadget without a name: no change", GM_NAME_LINE_MSG_AGENT, kNlNoName, 0, "", ""},
      {"another kind: no change", GM_NAME_LINE_MSG_AGENT, kNlOther, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.style);
    FrSendMsg(line, c.message, c.value, 0);
    EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_NAME), c.name);
    EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), c.professions);
    FrDestroy(line);
  }
  // An item on the ground: its item's name, whole (quantity 255, flags 0).
  Open();
  FrSendMsg(line, GM_NAME_LINE_MSG_AGENT, kNlItemAgent, 0);
  EXPECT_EQ(Source(GM_NAME_LINE_CHILD_NAME), GmTextSpy(ItCliGetItemName(kNlItem, 0, 255)));
  EXPECT_EQ(Source(GM_NAME_LINE_CHILD_PROFESSIONS), "1{}");
  // An agent 0 clears both texts, and events keep them cleared.
  FrSendMsg(line, GM_NAME_LINE_MSG_AGENT, 0, 0);
  GameEvtSend<GameEvtCharViewCreated>(0);
  GameEvtAvCharValueRec level{0, 9};
  GameEvtSend<GameEvtAvLevel>(&level);
  EXPECT_EQ(Source(GM_NAME_LINE_CHILD_NAME), "1{}");
  EXPECT_EQ(Source(GM_NAME_LINE_CHILD_PROFESSIONS), "1{}");
}

TEST_F(GmAgentNameLineTest, EventsRefreshTheLineUnlessItIsSuspended) {
  AvSetAgentProfessions(kNlChar, 3, 0);
  AvCharSetLevel(kNlChar, 20);
  Open();
  FrSendMsg(line, GM_NAME_LINE_MSG_AGENT, kNlChar, 0);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), "Cl20");
  // The level and the professions, by their events for this agent only.
  AvCharSetLevel(kNlChar, 21);
  GameEvtAvCharValueRec otherLevel{kNlOther, 21};
  GameEvtSend<GameEvtAvLevel>(&otherLevel);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), "Cl20") << "another agent's level";
  GameEvtAvCharValueRec level{kNlChar, 21};
  GameEvtSend<GameEvtAvLevel>(&level);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), "Cl21");
  AvSetAgentProfessions(kNlChar, 3, 1);
  GameEvtAvProfessionsRec professions{kNlChar, 3, 1};
  GameEvtSend<GameEvtAvProfessions>(&professions);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), "Cl/Kn21");
  // Suspended: nothing follows; resumed: it catches up at once.
  FrSendMsg(line, GM_NAME_LINE_MSG_ACTIVE, 0, 0);
  AvCharSetLevel(kNlChar, 22);
  GameEvtSend<GameEvtAvLevel>(&level);
  GameEvtSend<GameEvtCharViewCreated>(kNlChar);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), "Cl/Kn21");
  FrSendMsg(line, GM_NAME_LINE_MSG_ACTIVE, 1, 0);
  EXPECT_EQ(Source(GM_NAME_LINE_CHILD_PROFESSIONS), Professions(3, 1, 22));
  FrSendMsg(line, GM_NAME_LINE_MSG_ACTIVE, 1, 0);  // not suspended: no refresh
  // A name set directly stays until the name's event for this agent.
  FrSendMsg(line, GM_NAME_LINE_MSG_NAME, reinterpret_cast<uintptr_t>(TextFromId(TextIdPlaceholder)), 0);
  EXPECT_EQ(Source(GM_NAME_LINE_CHILD_NAME), "3{}");
  GameEvtCharAgentNameRec named{};
  named.agent = kNlChar;
  GameEvtSend<GameEvtCharNpcMemberName>(&named);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_NAME), "Rowan");
}

TEST_F(GmAgentNameLineTest, StylesColourAndFlags) {
  // Professions only: one child; the name's messages and event do nothing.
  Open(GM_NAME_LINE_STYLE_NO_NAME | 0x300);
  EXPECT_NE(FrGetChild(line, GM_NAME_LINE_CHILD_PROFESSIONS), 0u);
  EXPECT_EQ(FrGetChild(line, GM_NAME_LINE_CHILD_NAME), 0u);
  FrSendMsg(line, GM_NAME_LINE_MSG_CHARACTER, kNlPlayer, 0);
  FrSendMsg(line, GM_NAME_LINE_MSG_NAME, reinterpret_cast<uintptr_t>(TextFromId(3)), 0);
  GameEvtCharAgentNameRec named{};
  named.agent = kNlChar;
  GameEvtSend<GameEvtCharNpcMemberName>(&named);
  EXPECT_EQ(FrGetOpacity(line), 1.0f);
  FrDestroy(line);
  Open(GM_NAME_LINE_STYLE_FAINT);
  EXPECT_EQ(FrGetOpacity(line), 0.5f);
  // The colour arrives as the address of its word and reaches both texts
  // as their plain colour; the flag word too.
  std::vector<std::string> seen;
  static std::vector<std::string>* s_seen = nullptr;
  s_seen = &seen;
  const FrProc spy = [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
    if (msg->message == 77 || msg->message == 79)
      s_seen->push_back(std::to_string(FrGetChildId(msg->frameId)) + ":" + std::to_string(msg->message) + "=" +
                        std::to_string(p1));
    return FrCallNextProc(msg, p1, p2);
  };
  for (int32_t child : {GM_NAME_LINE_CHILD_PROFESSIONS, GM_NAME_LINE_CHILD_NAME})
    FrAddHandler(FrGetChild(line, child), spy, 0);
  const uint32_t colour = 0xFFFFEAB8;
  FrSendMsg(line, GM_NAME_LINE_MSG_COLOUR, reinterpret_cast<uintptr_t>(&colour), 0);
  FrSendMsg(line, GM_NAME_LINE_MSG_FLAGS, 0x10, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"1:77=4294961848", "0:77=4294961848", "1:79=16", "0:79=16"}));
  s_seen = nullptr;
}

TEST_F(GmAgentNameLineTest, LayoutAndPreferredSize) {
  AvSetAgentProfessions(kNlChar, 3, 5);
  AvCharSetLevel(kNlChar, 20);
  Open(0, {300, 20});
  FrSendMsg(line, GM_NAME_LINE_MSG_AGENT, kNlChar, 0);
  Shown(GM_NAME_LINE_CHILD_NAME);
  const FrId professions = FrGetChild(line, GM_NAME_LINE_CHILD_PROFESSIONS), name = FrGetChild(line, GM_NAME_LINE_CHILD_NAME);
  const Vec2 pw = FrGetPreferredSize(professions, Vec2{300, 20}), nw = FrGetPreferredSize(name, Vec2{300, 20});
  ASSERT_GT(pw.x, 0.0f);
  ASSERT_GT(nw.x, 0.0f);
  Vec2 pos{}, size{};
  FrGetGeometry(professions, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(pos.x, 0.0f);
  EXPECT_FLOAT_EQ(size.x, pw.x);
  EXPECT_FLOAT_EQ(pos.y, -1 + (20 - size.y) / 2) << "centred in the rectangle from y = -1";
  FrGetGeometry(name, &pos, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(pos.x, pw.x + GM_NAME_LINE_GAP);
  EXPECT_FLOAT_EQ(size.x, nw.x);
  const Vec2 preferred = FrGetPreferredSize(line, Vec2{300, 20});
  EXPECT_FLOAT_EQ(preferred.x, pw.x + GM_NAME_LINE_GAP + nw.x);
  EXPECT_FLOAT_EQ(preferred.y, std::max(pw.y, nw.y));
  // Narrower than the professions: the name gets no room (hidden), nothing
  // asserts; wide again, it shows.
  const float narrow = pw.x - 2;
  FrSetRect(line, Vec2{100, 100}, Vec2{narrow, 20});
  Frame(), Frame();
  EXPECT_FALSE(FrIsVisible(name));
  EXPECT_LE(FrGetPreferredSize(line, Vec2{narrow, 20}).x, pw.x + GM_NAME_LINE_GAP);
  FrSetRect(line, Vec2{100, 100}, Vec2{pw.x + GM_NAME_LINE_GAP + 10, 20});
  Frame(), Frame();
  FrGetGeometry(name, &pos, &size, nullptr, nullptr);
  EXPECT_TRUE(FrIsVisible(name));
  EXPECT_GT(size.x, 0.0f);
  EXPECT_LE(size.x, 10.0f) << "within the space left";
  // A hidden professions text counts nothing, the gap neither.
  FrShow(professions, 0);
  EXPECT_FLOAT_EQ(FrGetPreferredSize(line, Vec2{300, 20}).x, nw.x);
}

TEST_F(GmAgentNameLineTest, ThePartyMarkersMemberControlIsTheNameLine) {
  // The seam's slot names the line: a member control made through it shows
  // the member's professions only (the marker's style 0xA300).
  AvSetAgentProfessions(kNlChar, 3, 0);
  line = view().Open(30, PtMemberProc, 0, 0xA300);
  FrSetRect(line, Vec2{100, 100}, Vec2{200, 20});
  const uint32_t colour = 0xFFFFFFFF;
  FrSendMsg(line, 74, kNlPlayer, 0);
  FrSendMsg(line, 71, reinterpret_cast<uintptr_t>(&colour), 0);
  FrSendMsg(line, 73, 0x10, 0);
  EXPECT_EQ(FrGetChild(line, GM_NAME_LINE_CHILD_NAME), 0u);
  EXPECT_EQ(FrGetOpacity(line), 1.0f);
  EXPECT_EQ(Shown(GM_NAME_LINE_CHILD_PROFESSIONS), "Cl");
}

}  // namespace
