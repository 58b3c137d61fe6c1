// The agent status control: its bars from the agent view's records, what a
// tick tells them, its state bits from messages and events, clicks, the
// party mark, and its layout and sizes.
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/gameui/GmAgentStatusStub.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStAgent = 5;
constexpr int32_t kStChild = 30;

// What the bars were told, in order: "3:72=1229" (child id, message, value).
std::vector<std::string> g_stBarLog;

// Hooked in front of a bar's own proc. It logs the message first and then always passes it on, so
// the bar behaves as usual and the log keeps the order of telling. Message 76 carries a text
// pointer, which has to be decoded. The others carry an integer in the pointer-sized argument, cut
// to 32 signed bits so that leftward pips read as -5 and not as a huge number.
uint32_t GmStBarSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t m = msg->message;
  if (m == 72 || m == 76 || (m >= 80 && m <= 85)) {
    std::string value = m == 76 ? GmTextSpy(reinterpret_cast<const wchar*>(p1)) : std::to_string(int32_t(p1));
    g_stBarLog.push_back(std::to_string(FrGetChildId(msg->frameId)) + ":" + std::to_string(m) + "=" + value);
  }
  return FrCallNextProc(msg, p1, p2);
}

// Each test fills an agent record through the recorder, opens a control with Make, gives it a
// subject by message, and runs Frame so that the tick reads the record and tells the bars. The
// spies write what was told to the one global log, which Bar condenses and TakeLog empties. Facts
// about the instance, party and players come from the peers stub, which a test sets before the
// message or event that reads them.
class GmAgentStatusTest : public GmUiKit {
 protected:
  void TearDown() override {
    // The log is a global and outlives the fixture, so lines left here would show up in the next
    // test.
    g_stBarLog.clear();
    GmUiKit::TearDown();
  }
  // A control of `style` under the stand-in, its bars spied, laid out.
  FrId Make(uint32_t style, Vec2 size = {200, 30}) {
    const FrId c = view().Open(kStChild, GmAgentStatusProc, 0, style);
    // A style may create just one of the two bars, so a missing child is skipped. The spy goes on
    // after the control is opened, so what the bars are told during creation is not in the log.
    for (int32_t bar : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY})
      if (const FrId b = FrGetChild(c, bar)) FrAddHandler(b, GmStBarSpyProc, 0);
    // With the default size the control covers x 100 to 300 and y 100 to 130, which is why the
    // mouse tests aim at (150, 115). Controls from repeated calls lie on top of one another unless
    // the earlier one is destroyed.
    FrSetRect(c, Vec2{100, 100}, size);
    Frame();
    return c;
  }
  AvRecView& Agent(uint32_t agent = kStAgent) {
    // Declares the view only if it is missing, so a second call edits the same record and keeps
    // its other fields. After av->Reset() or Destroy the next call declares it anew.
    if (!av->View(agent)) av->DeclareView(agent);
    AvRecView* v = av->Edit(agent);
    v->agentKind = 219;
    return *v;
  }
  // The bar's last value of each message: "v=.. t=.. m=.. p=.. pk=.. f=..".
  static std::string Bar(int32_t child) {
    // Later lines overwrite earlier ones, so just the last value per message survives. For
    // "3:72=1229" and child 3 the prefix is "3:", the '=' is at index 4, the key is 72 and the
    // value "1229". A message that was never sent leaves an empty value, which fails the
    // comparison instead of passing unnoticed.
    std::map<uint32_t, std::string> last;
    const std::string prefix = std::to_string(child) + ":";
    for (const std::string& line : g_stBarLog)
      if (line.compare(0, prefix.size(), prefix) == 0) {
        const size_t eq = line.find('=');
        last[uint32_t(std::stoul(line.substr(prefix.size(), eq - prefix.size())))] = line.substr(eq + 1);
      }
    return "v=" + last[72] + " t=" + last[76] + " m=" + last[81] + " p=" + last[82] + " pk=" + last[85] +
           " f=" + last[84];
  }
  // Moving into the returned vector leaves the global empty, so taking the log also starts a new
  // one.
  static std::vector<std::string> TakeLog() { return std::move(g_stBarLog); }

  AvRecorderScope av;
  GmAgentStatusStub peers;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(GmAgentStatusTest, BarsFromTheStatusRecords) {
  constexpr uint32_t H = GM_STATUS_STYLE_HEALTH, E = GM_STATUS_STYLE_ENERGY, N = GM_STATUS_STYLE_NUMBERS;
  // A row sets the record of both bars, but one bar is compared, the one its style creates. `view`
  // false means the agent is never declared; `present` false sends the absent message after the
  // character.
  struct Case {
    const char* what;
    uint32_t style;
    bool view, present;
    AvBarRecord record;  // fraction, maximum, rate, cap, state
    uint32_t colourIndex;
    std::string bar;
  };
  // What the spy logs for a bar without a number, as in the rows lacking the NUMBERS style or a
  // view.
  const std::string none = "(null)";
  // Lengths are in 2048ths, rounded: 0.6 gives 1228.8, told as 1229. The number is fraction times
  // maximum, 0.6 * 500 = 300. Health pips are rate * maximum / 2, so 0.02 * 500 = 10 gives 5; for
  // energy 0.033 * 30 = 0.99 gives 3. State 0x20 scales both value and limit by 0.8: 0.5 * 0.8 *
  // 2048 = 819 and 0.8 * 2048 = 1638. A cap under the fraction replaces it, so 0.9 capped at 0.5
  // shows 1024 and 250. Living health never reads below 1, energy may read 0.
  const Case cases[] = {
      {"health", H | N, true, true, {0.6f, 500, 0.02f, 1, 0}, 0,
       "v=1229 t=4{1:300} m=2048 p=5 pk=8 f=5"},
      {"dead: empty, number 0, no pips", H | N, true, true, {0, 500, 0, 1, 0x10}, 0,
       "v=0 t=4{1:0} m=2048 p=0 pk=8 f=5"},
      {"short health at 0.8 of the length", H, true, true, {0.5f, 400, 0, 1, 0x20}, 0,
       "v=819 t=" + none + " m=1638 p=0 pk=8 f=5"},
      {"negative rate: negative pips", H | N, true, true, {1, 500, -0.02f, 1, 0}, 0,
       "v=2048 t=4{1:500} m=2048 p=-5 pk=8 f=5"},
      {"cap below the fraction", H | N, true, true, {0.9f, 500, 0, 0.5f, 0}, 0,
       "v=1024 t=4{1:250} m=1024 p=0 pk=8 f=5"},
      {"health's minimum number", H | N, true, true, {0.5f, 0, 0, 1, 0}, 0, "v=1024 t=4{1:1} m=2048 p=0 pk=8 f=5"},
      {"state 0x40", H, true, true, {1, 100, 0, 1, 0x40}, 0, "v=2048 t=" + none + " m=2048 p=0 pk=8 f=7"},
      {"state 1", H, true, true, {1, 100, 0, 1, 0x1}, 0, "v=2048 t=" + none + " m=2048 p=0 pk=8 f=0"},
      {"state 0x400", H, true, true, {1, 100, 0, 1, 0x400}, 0, "v=2048 t=" + none + " m=2048 p=0 pk=8 f=1"},
      {"view colour as pip kind", H | GM_STATUS_STYLE_VIEW_TINT, true, true, {1, 100, 0, 1, 0x40}, 4,
       "v=2048 t=" + none + " m=2048 p=0 pk=4 f=5"},
      {"no view, full style", H | GM_STATUS_STYLE_FULL, false, true, {}, 0,
       "v=2048 t=" + none + " m=2048 p=0 pk=8 f=5"},
      {"no view", H, false, true, {}, 0, "v=0 t=" + none + " m=2048 p=0 pk=8 f=8"},
      {"absent", H, true, false, {1, 100, 0, 1, 0}, 0, "v=0 t=" + none + " m=2048 p=0 pk=8 f=2"},
      {"clamped: NaN, infinite rate", H | N, true, true, {kNaN, 500, kInf, 1, 0}, 0,
       "v=0 t=4{1:1} m=2048 p=0 pk=8 f=5"},
      {"clamped: above 1, cap below 0", H | N, true, true, {2, 500, 0, -1, 0}, 0, "v=0 t=4{1:1} m=0 p=0 pk=8 f=5"},
      {"energy", E | N, true, true, {0.3f, 30, 0.033f, 1, 0}, 0, "v=614 t=4{1:9} m=2048 p=3 pk=8 f=3"},
      {"energy's minimum number", E | N, true, true, {0.5f, 0, 0, 1, 0}, 0, "v=1024 t=4{1:0} m=2048 p=0 pk=8 f=3"},
      {"energy without a view", E, false, true, {}, 0, "v=0 t=" + none + " m=2048 p=0 pk=8 f=8"},
      {"energy absent", E, true, false, {}, 0, "v=0 t=" + none + " m=2048 p=0 pk=8 f=2"},
  };
  for (const Case& c : cases) {
    if (c.view) {
      AvRecView& v = Agent();
      v.health = v.energy = c.record;
      // The state word is a field of the view apart from the bar record, so it is set as well; the
      // rows for 0x10, 0x20 and 0x40 need it to match the record.
      v.healthState = c.record.state;
      v.colourIndex = c.colourIndex;
    }
    const FrId control = Make(c.style);
    FrSendMsg(control, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
    // Sent after the character, so the agent and its full record are known and absence alone must
    // empty the bar: value 0 and f=2, although the record says 1.
    if (!c.present) FrSendMsg(control, GM_STATUS_MSG_PRESENT, 0, 0);
    Frame();
    const int32_t bar = (c.style & H) ? GM_STATUS_CHILD_HEALTH : GM_STATUS_CHILD_ENERGY;
    EXPECT_EQ(Bar(bar), c.bar) << c.what;
    FrDestroy(control);
    g_stBarLog.clear();
    // Drops the declared view. Without this the "no view" rows would find agent 5 still there from
    // the row before.
    av->Reset();
  }
}

TEST_F(GmAgentStatusTest, ATickTellsTheBarsOnlyWhatChanged) {
  AvRecView& v = Agent();
  v.health = AvBarRecord{0.5f, 100, 0, 1, 0};
  v.energy = AvBarRecord{0.25f, 20, 0, 1, 0};
  const FrId control = Make(GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_ENERGY);
  FrSendMsg(control, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
  Frame();
  // Throws away the first telling, in which everything is new, so that the next ticks show just
  // the changes.
  TakeLog();
  Frame();
  Frame();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << "the same status again";
  av->Edit(kStAgent)->health.fraction = 0.75f;
  Frame();
  // 0.75 * 2048 = 1536. The limit, pips and kind are as before and stay untold, and without the
  // NUMBERS style there is no text to renew.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"3:72=1536"});
  // A new character starts both bars afresh, then tells them its own.
  Agent(6).energy = AvBarRecord{0.25f, 20, 0, 1, 0};
  FrSendMsg(control, GM_STATUS_MSG_CHARACTER, 6, 0);
  // No Frame comes between the message and this line: the control tells its bars while handling
  // the message.
  const std::vector<std::string> log = TakeLog();
  // Both bars first get kind 9, then energy is told before health. Energy's 0.25 is the same as
  // the last agent's, so only its kind 3 follows; health goes from 1536 to agent 6's full 2048 and
  // back to kind 5.
  EXPECT_EQ(log, (std::vector<std::string>{"3:84=9", "4:84=9", "4:84=3", "3:72=2048", "3:84=5"}));
}

// A bar keeps what it was told while its agent's record stays the same; the
// same record after anything else was shown (absent, no view, another
// character), or with a changed colour index or state word, is told again.
TEST_F(GmAgentStatusTest, TheSameRecordIsToldAgainAfterAnythingElse) {
  constexpr uint32_t H = GM_STATUS_STYLE_HEALTH, N = GM_STATUS_STYLE_NUMBERS, T = GM_STATUS_STYLE_VIEW_TINT;
  // Shown as 0.5 * 2048 = 1024, the number 0.5 * 400 = 200 and 0.01 * 400 / 2 = 2 pips.
  const AvBarRecord plain{0.5f, 400, 0.01f, 1, 0};
  using Step = std::function<void(FrId)>;
  using Log = std::vector<std::string>;
  const Step nothing = [](FrId) {};
  // These build steps for the table. The argument is captured by value because the step runs long
  // after the factory call has returned.
  auto present = [](bool on) -> Step { return [on](FrId c) { FrSendMsg(c, GM_STATUS_MSG_PRESENT, on ? 1 : 0, 0); }; };
  auto show = [](uint32_t agent) -> Step { return [agent](FrId c) { FrSendMsg(c, GM_STATUS_MSG_CHARACTER, agent, 0); }; };
  // The whole record as told after something else was on show. Message 81 is missing because the
  // limit stays at 2048 throughout.
  const Log again = {"3:72=1024", "3:76=4{1:200}", "3:82=2", "3:84=5"};
  struct Case {
    const char* what;
    uint32_t style;
    AvBarRecord record;
    Step between;     // after the first two ticks, before a tick
    Log toldBetween;  // what that tick told the bar
    Step back;        // the record's agent as before, before two ticks
    Log toldAfter;    // what those ticks told the bar
  };
  // The NaN row matters because NaN never equals itself: a plain float comparison would see a
  // change on each tick and tell the bar again. Agent 77 has no view, so switching to it gives the
  // reset kind 9 and then the empty bar of kind 8. In the last row only the state word changes,
  // and with it only the number, which drops to 0 while the length stays.
  const Case cases[] = {
      {"absent, then present", H | N, plain, present(false), {"3:72=0", "3:76=(null)", "3:82=0", "3:84=2"},
       present(true), again},
      {"view gone, then back", H | N, plain, [this](FrId) { av->Destroy(kStAgent); },
       {"3:72=0", "3:76=(null)", "3:82=0", "3:84=8"}, [this, plain](FrId) { Agent().health = plain; }, again},
      {"another character, then this one", H | N, plain, show(77), {"3:84=9", "3:72=0", "3:76=(null)", "3:82=0", "3:84=8"},
       show(kStAgent), {"3:84=9", "3:72=1024", "3:76=4{1:200}", "3:82=2", "3:84=5"}},
      {"a NaN record stays unchanged", H | N, {kNaN, 400, 0, 1, 0}, nothing, {}, nothing, {}},
      {"the colour index changes", H | T, plain, [this](FrId) { av->Edit(kStAgent)->colourIndex = 3; }, {"3:85=3"},
       nothing, {}},
      {"the state word changes", H | N, plain, [this](FrId) { av->Edit(kStAgent)->healthState = 0x10; },
       {"3:76=4{1:0}"}, nothing, {}},
  };
  for (const Case& c : cases) {
    Agent().health = c.record;
    const FrId control = Make(c.style);
    FrSendMsg(control, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
    Frame();
    // The second tick sees an unchanged record, so the control has settled on it before the step
    // in between.
    Frame();
    TakeLog();
    c.between(control);
    Frame();
    EXPECT_EQ(TakeLog(), c.toldBetween) << c.what;
    c.back(control);
    // The first tick may tell the bar again; the second must add nothing, so a record told twice
    // would fail the comparison.
    Frame();
    Frame();
    EXPECT_EQ(TakeLog(), c.toldAfter) << c.what;
    FrDestroy(control);
    g_stBarLog.clear();
    av->Reset();
  }
}

// State bit 8 follows the view events for a dimming control of this agent.
TEST_F(GmAgentStatusTest, StateBitsFromEventsAndMessages) {
  Agent();
  // Both controls lie in the same place. The one made second is on top and takes the hover further
  // down, so the order of these two lines matters.
  const FrId dim = Make(GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_DIM);
  const FrId plain = Make(GM_STATUS_STYLE_HEALTH);
  for (FrId c : {dim, plain}) FrSendMsg(c, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
  // The fields are agent, new state and mask of changed bits. otherBitRec has 0x10 clear in its
  // state but not in its mask, so it must not bring the agent back to life; aliveRec has the bit
  // in the mask and does.
  GameEvtAvStateFlagsRec deadRec{kStAgent, 0x10, 0x10}, otherBitRec{kStAgent, 0, 0x2},
      aliveRec{kStAgent, 0, 0x10}, otherAgentRec{9, 0x10, 0x10};
  const std::pair<GameEvtAvStateFlagsRec*, uint32_t> flags[] = {
      {&deadRec, GM_STATUS_DEAD}, {&otherBitRec, GM_STATUS_DEAD}, {&otherAgentRec, GM_STATUS_DEAD}, {&aliveRec, 0}};
  EXPECT_EQ(GmAgentStatusState(dim), 0u);
  GameEvtSend<GameEvtAgentViewDestroyed>(9);
  EXPECT_EQ(GmAgentStatusState(dim), 0u) << "another agent's view";
  GameEvtSend<GameEvtAgentViewDestroyed>(kStAgent);
  EXPECT_EQ(GmAgentStatusState(dim), GM_STATUS_OUT_OF_VIEW);
  EXPECT_EQ(GmAgentStatusState(plain), 0u) << "without style 0x40000";
  GameEvtSend<GameEvtCharViewCreated>(kStAgent);
  EXPECT_EQ(GmAgentStatusState(dim), 0u);
  // The order is part of the check: the control is dead after the first record, must stay so
  // through the next two, and is cleared by the last.
  for (const auto& [rec, expected] : flags) {
    GameEvtSend<GameEvtAvStateFlags>(rec);
    EXPECT_EQ(GmAgentStatusState(plain), expected) << rec->agent << " " << rec->changed;
  }
  FrSendMsg(plain, GM_STATUS_MSG_PRESENT, 0, 0);
  EXPECT_EQ(GmAgentStatusState(plain), GM_STATUS_ABSENT);
  FrSendMsg(plain, GM_STATUS_MSG_PRESENT, 1, 0);
  FrSendMsg(plain, GM_STATUS_MSG_TARGET, 1, 0);
  EXPECT_EQ(GmAgentStatusState(plain), GM_STATUS_TARGET);
  FrSendMsg(plain, GM_STATUS_MSG_TARGET, 0, 0);
  // This point is inside both controls; the later (600, 600) is outside them, so the hovered bit
  // has to go again.
  input().Move(Vec2{150, 115});
  EXPECT_EQ(GmAgentStatusState(plain), GM_STATUS_HOVERED) << "hovered (the plain control is on top)";
  input().Move(Vec2{600, 600});
  EXPECT_EQ(GmAgentStatusState(plain), 0u);
}

TEST_F(GmAgentStatusTest, ChosenTargetByInstanceType) {
  Agent();
  Agent(9);
  struct Case {
    uint32_t instanceType, chosen;
    uint32_t before, after;
    size_t notified;
  };
  // Choosing this agent lights the row in either type, but only type 0 also notifies the parent.
  // Choosing agent 9 clears the highlight in type 1 and leaves it in type 0, with no notification.
  const Case cases[] = {
      {1, kStAgent, 0, GM_STATUS_TARGET, 0},
      {0, kStAgent, 0, GM_STATUS_TARGET, 1},
      {1, 9, GM_STATUS_TARGET, 0, 0},
      {0, 9, GM_STATUS_TARGET, GM_STATUS_TARGET, 0},  // an outpost keeps the row's highlight
  };
  for (const Case& c : cases) {
    peers.instanceType = c.instanceType;
    const FrId control = Make(GM_STATUS_STYLE_HEALTH);
    FrSendMsg(control, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
    FrSendMsg(control, GM_STATUS_MSG_TARGET, c.before ? 1 : 0, 0);
    // Creation and the messages above may have reached the parent already; clearing here leaves
    // just the calls caused by the event.
    view().calls.clear();
    GameEvtAvTargetsRec rec{c.chosen, 1, 0, 0, c.chosen, 1};
    GameEvtSend<GameEvtAvTargets>(&rec);
    EXPECT_EQ(GmAgentStatusState(control), c.after) << c.instanceType << " " << c.chosen;
    size_t sixes = 0;
    for (const GmStandInCall& call : view().CallsOf(FR_MSG_CHILD_NOTIFY)) sixes += call.word0 == kStChild && call.word1 == 6;
    EXPECT_EQ(sixes, c.notified) << c.instanceType << " " << c.chosen;
    FrDestroy(control);
  }
}

TEST_F(GmAgentStatusTest, NameColours) {
  constexpr uint32_t M = GM_STATUS_STYLE_MARKS;
  // Rows with two bits fix the precedence: absent over dead, dead over out of view, out of view
  // over target. The target colour needs the MARKS style, and hovering alone leaves the name
  // white.
  const struct {
    uint32_t state, style, colour;
  } cases[] = {
      {GM_STATUS_ABSENT | GM_STATUS_DEAD, M, 0xFF808080u}, {GM_STATUS_DEAD | GM_STATUS_OUT_OF_VIEW, M, 0xFFA0A0A0u},
      {GM_STATUS_OUT_OF_VIEW | GM_STATUS_TARGET, M, 0xFFC0C0C0u}, {GM_STATUS_TARGET, M, 0xFFFFEB46u},
      {GM_STATUS_TARGET, 0, 0xFFFFFFFFu}, {GM_STATUS_HOVERED, M, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(GmAgentStatusNameColour(c.state, c.style), c.colour) << c.state << " " << c.style;
  // Assembled lowest byte first: 70 is 0x46 and 235 is 0xEB, which with two bytes of 255 gives
  // 0xFFFFEB46, the target colour in the table above.
  const uint8_t bytes[4] = {70, 235, 255, 255};
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= uint32_t(bytes[i]) << (8 * i);
  EXPECT_EQ(word, 0xFFFFEB46u) << "the target colour's bytes in memory order";
}

TEST_F(GmAgentStatusTest, ClicksSelectAndAnnounce) {
  Agent().healthState = 0;
  // Player 40 has an agent, so a click on that row selects agent 41. Player 77 has no entry here,
  // so its row falls back to the player number and the other event.
  peers.agentOf[40] = 41;
  Agent(41);
  struct Case {
    const char* what;
    uint32_t style, message, id, modifiers, announce, dead;
    uint32_t event, mode, subject;
    std::vector<std::string> pings;
  };
  constexpr uint32_t H = GM_STATUS_STYLE_HEALTH, E = GM_STATUS_STYLE_ENERGY, N = GM_STATUS_STYLE_NUMBERS;
  const uint32_t B1 = GameEvtGmSelectAgent::kNumber, B2 = GameEvtGmSelectChar::kNumber;
  // `mode` is the event's flags: 6 for a plain click, 3 with a modifier held. The NUMBERS style
  // always includes bit 4, which turns 3 into 7 and leaves 6 as it is. A ping comes in addition to
  // the selection, never in its place, and its first number is 5 for health, 1 for energy and 0
  // for a dead agent.
  const Case cases[] = {
      {"plain click", H, GM_STATUS_MSG_CHARACTER, kStAgent, 0, 0, 0, B1, 6, kStAgent, {}},
      {"modifier", H, GM_STATUS_MSG_CHARACTER, kStAgent, 1, 0, 0, B1, 3, kStAgent, {}},
      {"numbers: select only", H | N, GM_STATUS_MSG_CHARACTER, kStAgent, 0, 0, 0, B1, 6, kStAgent, {}},
      {"numbers with modifier", H | N, GM_STATUS_MSG_CHARACTER, kStAgent, 1, 0, 0, B1, 7, kStAgent, {}},
      {"announce health", H | N, GM_STATUS_MSG_CHARACTER, kStAgent, 0, 1, 0, B1, 6, kStAgent, {"HudPing(5, 5)"}},
      {"announce energy", E | N, GM_STATUS_MSG_CHARACTER, kStAgent, 0, 1, 0, B1, 6, kStAgent, {"HudPing(1, 5)"}},
      {"announce dead", H | N, GM_STATUS_MSG_CHARACTER, kStAgent, 0, 1, 1, B1, 6, kStAgent, {"HudPing(0, 5)"}},
      {"announce needs the numbers", H, GM_STATUS_MSG_CHARACTER, kStAgent, 0, 1, 0, B1, 6, kStAgent, {}},
      {"a player's row: its agent", H, GM_STATUS_MSG_PLAYER, 40, 0, 0, 0, B1, 6, 41, {}},
      {"a player without an agent: the number", H, GM_STATUS_MSG_PLAYER, 77, 0, 0, 0, B2, 6, 77, {}},
  };
  for (const Case& c : cases) {
    // The announcement learns of death from charState, not from the healthState that the bars
    // read. It is written for each row because the view lives on through the loop.
    av->Edit(kStAgent)->charState = c.dead ? 0x10 : 0;
    peers.announce = c.announce;
    peers.pings.clear();
    const FrId control = Make(c.style);
    FrSendMsg(control, c.message, c.id, 0);
    // Drops the events raised while the control was set up, so that exactly one selection can be
    // counted after the click.
    events.Take();
    input().MouseModifiers(c.modifiers);
    input().Click(FrButtonLeft, Vec2{150, 115});
    // The modifiers stay held until they are changed, so they are released before the next row.
    input().MouseModifiers(0);
    const auto sent = events.Of(c.event);
    ASSERT_EQ(sent.size(), 1u) << c.what;
    // A click raises one of the two selection events, never both.
    EXPECT_EQ(events.Of(c.event == B1 ? B2 : B1).size(), 0u) << c.what;
    uint32_t mode = 0, subject = 0;
    if (c.event == B1) {
      mode = sent[0]->RecordAs<GameEvtGmSelectAgent>()->flags, subject = sent[0]->RecordAs<GameEvtGmSelectAgent>()->agent;
    } else {
      mode = sent[0]->RecordAs<GameEvtGmSelectChar>()->flags, subject = sent[0]->RecordAs<GameEvtGmSelectChar>()->player;
    }
    EXPECT_EQ(mode, c.mode | ((c.style & N) ? 4u : 0u)) << c.what;
    EXPECT_EQ(subject, c.subject) << c.what;
    EXPECT_EQ(peers.pings, c.pings) << c.what;
    FrDestroy(control);
  }
}

TEST_F(GmAgentStatusTest, ClickInAnOutpostNotifiesTheParent) {
  Agent();
  for (uint32_t type : {0u, 1u}) {
    peers.instanceType = type;
    const FrId control = Make(GM_STATUS_STYLE_HEALTH);
    FrSendMsg(control, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
    view().calls.clear();
    input().Click(FrButtonLeft, Vec2{150, 115});
    // Counts notifications 6 from this control that also carry a record. The click must give one
    // in type 0 and none in type 1.
    size_t ones = 0;
    for (const GmStandInCall& call : view().CallsOf(FR_MSG_CHILD_NOTIFY))
      ones += call.word0 == kStChild && call.word1 == 6 && reinterpret_cast<const FrNotifyRec*>(call.p1) != nullptr;
    EXPECT_EQ(ones, type == 0 ? 1u : 0u) << type;
    FrDestroy(control);
  }
}

TEST_F(GmAgentStatusTest, PartyMarkForAnotherMemberInAnOutpost) {
  peers.instanceType = 0;
  peers.party = {40, 50};
  // Player 60 has an agent but is missing from the party list, so that row shows that having an
  // agent is not enough for a mark.
  peers.agentOf = {{40, 41}, {50, 1}, {60, 61}};  // 50 is the player's own
  struct Case {
    const char* what;
    uint32_t player, instanceType, flag4;
    bool made;
  };
  const Case cases[] = {
      {"a member", 40, 0, 0, true},       {"the player", 50, 0, 0, false}, {"not a member", 60, 0, 0, false},
      {"in a mission", 40, 1, 0, false}, {"observing", 40, 0, 1, false},
  };
  for (const Case& c : cases) {
    // The stub is set before the control gets its player, because that message decides whether the
    // mark is made.
    peers.instanceType = c.instanceType;
    peers.flag4 = c.flag4;
    const FrId control = Make(GM_STATUS_STYLE_HEALTH);
    FrSendMsg(control, GM_STATUS_MSG_PLAYER, c.player, 0);
    EXPECT_EQ(FrGetChild(control, GM_STATUS_CHILD_PARTY) != 0, c.made) << c.what;
    FrDestroy(control);
  }
  // Shown while the member's flag holds; the party event refreshes it.
  peers.instanceType = 0;
  // The last row of the table left this at 1, which would keep the mark from being made.
  peers.flag4 = 0;
  const FrId control = Make(GM_STATUS_STYLE_HEALTH);
  FrSendMsg(control, GM_STATUS_MSG_PLAYER, 40, 0);
  const FrId mark = FrGetChild(control, GM_STATUS_CHILD_PARTY);
  ASSERT_NE(mark, 0u);
  EXPECT_FALSE(FrIsVisible(mark));
  // Setting the flag shows nothing by itself. The mark stays hidden through the event for player
  // 60 and appears when an event names player 40.
  peers.partyFlag.insert(40);
  const PyCliMember other{60, 0, 2}, member{40, 0, 2};
  GameEvtPartyMemberRec rec{0, &other};
  GameEvtSend<GameEvtPartyMemberFlag2>(&rec);
  EXPECT_FALSE(FrIsVisible(mark)) << "another member's change";
  rec.entry = &member;
  GameEvtSend<GameEvtPartyMemberFlag2>(&rec);
  EXPECT_TRUE(FrIsVisible(mark));
  // Given a character, the row has no mark.
  FrSendMsg(control, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
  EXPECT_EQ(FrGetChild(control, GM_STATUS_CHILD_PARTY), 0u);
}

TEST_F(GmAgentStatusTest, PreferredSizes) {
  constexpr uint32_t HUD = GM_STATUS_STYLE_HUD, H = GM_STATUS_STYLE_HEALTH, E = GM_STATUS_STYLE_ENERGY;
  // The HUD style lies along the longer side offered: 400x100 is answered with a height of 32,
  // 100x300 with a width of 24, and a smaller offer is not exceeded. Width limits the height too,
  // since 400x20 keeps 20 but 30x20 gets 4. Adding the energy bar costs 12 units of height in both
  // layouts, 22 to 34 and 32 to 44.
  const struct {
    uint32_t style;
    Vec2 offered, answer;
  } cases[] = {
      {HUD | H, {400, 100}, {400, 32}}, {HUD | H, {400, 20}, {400, 20}}, {HUD | H, {30, 20}, {30, 4}},
      {HUD | H, {20, 300}, {20, 300}},  {HUD | H, {100, 300}, {24, 300}}, {H, {300, 50}, {300, 22}},
      {H | E, {300, 50}, {300, 34}},    {HUD | H | E, {400, 100}, {400, 44}},
  };
  for (const auto& c : cases) {
    const FrId control = Make(c.style);
    const Vec2 got = FrGetPreferredSize(control, c.offered);
    EXPECT_FLOAT_EQ(got.x, c.answer.x) << c.style << " " << c.offered.x << "x" << c.offered.y;
    EXPECT_FLOAT_EQ(got.y, c.answer.y) << c.style << " " << c.offered.x << "x" << c.offered.y;
    FrDestroy(control);
  }
}

TEST_F(GmAgentStatusTest, ChildrenByStyleAndTheirPlaces) {
  Agent();
  const FrId row = Make(GM_STATUS_STYLE_ACTION | GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_ENERGY, Vec2{200, 40});
  FrSendMsg(row, GM_STATUS_MSG_CHARACTER, kStAgent, 0);
  Frame();
  EXPECT_EQ(GmCoreActionMenuOf(FrGetChild(row, GM_STATUS_CHILD_ACTION))->agent, kStAgent) << "the icon's subject";
  // Positions and sizes are compared as text, so a failure prints the whole rectangle at once.
  auto rect = [&](int32_t id) {
    Vec2 pos{}, size{};
    FrGetGeometry(FrGetChild(row, id), &pos, &size, nullptr, nullptr);
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g %gx%g", pos.x, pos.y, size.x, size.y);
    return std::string(text);
  };
  // The icon at the left, a gap, the energy bar's 12 units at the bottom and
  // the health bar above; the dot at the right and the name (a character's:
  // at the left) inside the insets. The dots with nothing to show want no
  // width, the name line with nothing to show only the gap after its professions.
  EXPECT_EQ(FrGetPreferredSize(FrGetChild(row, GM_STATUS_CHILD_ACTION), Vec2{0, 0}).x, 22.0f);
  // In the 200x40 row the icon is centred, (40 - 22) / 2 = 9. The bars start at 22 + 3 = 25 and
  // take the remaining 175; health gets 40 - 12 = 28. Dot and name are centred on the health bar
  // at 12 + 14 = 26, so the 16 high dot starts at 18. The dot ends 4 short of the right edge, the
  // name starts 5 into the bar.
  const std::pair<int32_t, std::string> places[] = {
      {GM_STATUS_CHILD_ACTION, "0,9 22x22"}, {GM_STATUS_CHILD_ENERGY, "25,0 175x12"},
      {GM_STATUS_CHILD_HEALTH, "25,12 175x28"}, {GM_STATUS_CHILD_DOT, "196,18 0x16"},
      {GM_STATUS_CHILD_NAME, "30,26 6x0"},
  };
  for (const auto& [id, place] : places) EXPECT_EQ(rect(id), place) << id << "\n" << spy().Tree(row);
  EXPECT_NE(FrGetChild(row, GM_STATUS_CHILD_NAME), 0u);
  EXPECT_NE(FrGetChild(row, GM_STATUS_CHILD_DOT), 0u);
  const FrId numbers = Make(GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_NUMBERS);
  EXPECT_EQ(FrGetChild(numbers, GM_STATUS_CHILD_NAME), 0u) << "numbers: no name";
  EXPECT_EQ(FrGetChild(numbers, GM_STATUS_CHILD_DOT), 0u) << "numbers: no dot";
  EXPECT_EQ(FrGetChild(numbers, GM_STATUS_CHILD_ACTION), 0u);
  const FrId compact = Make(GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_COMPACT);
  EXPECT_EQ(FrGetChild(compact, GM_STATUS_CHILD_DOT), 0u) << "compact: no dot";
  // The mask limits the comparison to the low 16 style bits, so bits above them do not count here.
  EXPECT_EQ(FrTestStyle(FrGetChild(compact, GM_STATUS_CHILD_NAME), 0xFFFF), 0x1100u);
  EXPECT_EQ(FrTestStyle(FrGetChild(compact, GM_STATUS_CHILD_HEALTH), 0xFFFFFFFFu), 0x8100u);
  const FrId hud = Make(GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_HUD | GM_STATUS_STYLE_FAINT);
  // The compact row's bar has 0x8100; with HUD and FAINT in place of COMPACT, 0x30000 is added to
  // it.
  EXPECT_EQ(FrTestStyle(FrGetChild(hud, GM_STATUS_CHILD_HEALTH), 0xFFFFFFFFu), 0x38100u);
}

}  // namespace
