// The other names of the agent view: a call through each leaves what a call
// of its entry leaves (queued actions and effects, the group, the view's and
// the pending data, the game events), and the entries no other name stands
// for: equipment, the marker focus, the global flags, the player number and
// the notices the view has no use for.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/AgentView/AvCharActInternal.h"
#include "Game/AgentView/AvCharLookInternal.h"
#include "Game/AgentView/CpsApi.h"
#include "support/agentview/AvApiKit.h"
#include "support/agentview/AvKitWorn.h"
#include "support/loopback/LoopbackScript.h"

#include <bit>
#include <sstream>
#include <string>

namespace {

// Agent 4 is the character whose view the fixture holds. Agent 50 has no view and takes the
// pending-data path. Agent 40 is the viewless agent for the query, equipment and attachment
// checks, so those leave agent 50's pending record alone.
constexpr uint32_t kAvNamesChar = 4, kAvNamesPending = 50, kAvNamesNone = 40;
const MsgPoint kAvNamesPoint{100, 200, 3, 0};

// Some notices take a float as a raw 32-bit word, and message fields are sent as decimal text, so
// a float must travel as its bit pattern. For example, -0.25f is 0xBE800000 and goes into a
// message as 3196059648.
uint32_t AvNamesBits(float f) { return std::bit_cast<uint32_t>(f); }

// Compares calls by their side effects: Reset brings the view back to a known state, a call runs,
// and Trace turns what it left into one string. Two calls count as alike when their strings match,
// so state that Trace does not print is not compared.
class AvNamesTest : public AvApiKit {
 protected:
  void SetUp() override {
    AvApiKit::SetUp();
    view = ActChar(kAvNamesChar);
    ASSERT_NE(view, nullptr);
    // Saved by value, because the calls under test write through view->data; Reset copies this
    // snapshot back over the live record.
    data = *view->data;
    shown = view->shown;
    charFlags = view->charFlags;
    // Started after the base fixture has made its character and the snapshots are taken, since
    // Trace reports the kept events as part of a call's result.
    events.Start();
  }
  // The view as SetUp left it, no pending data, no group, no events.
  void Reset() {
    while (IAgentView::ActionChar* a = view->queue.Last()) AvCharFreeAction(a);
    while (IAgentView::EffectChar* e = view->effects.First()) AvFreeEffectChar(e);
    while (IAgentView::EffectChar* e = AvCharTemplate()->effects.First()) AvFreeEffectChar(e);
    // Rows that begin an action group leave it open, and Trace prints an open group, so it has to
    // be closed before the next call.
    AvCharClearGroup();
    // Called for its effect: taking the mark uses it up, so a mark set by one row does not show as
    // " marked" in the next.
    AvCharTakeAlternate();
    *view->data = data;
    view->shown = shown;
    view->charFlags = charFlags;
    // These have no saved copy; 1 is taken as their resting value. AvCharSetRates is the call in
    // the table that moves them, to 1.5 and 0.5.
    view->attackFactorA = view->attackFactorB = 1;
    // The lookup can give null when agent 50 has no record, which leaves nothing to blank. An
    // existing record is overwritten with defaults, not removed, so Trace can still print it
    // afterwards.
    if (IAgentView::CCharData* d = AvCharDataGet(kAvNamesPending, false)) *d = IAgentView::CCharData{};
    // Comes last so that events raised by the clean-up above are thrown away too and do not count
    // as the next call's.
    events.Take();
  }
  // The field order matters to the rows, which search for the start of this text: "data 700/" is
  // the guild, and "data 0/0/0/255/" is guild, primary, secondary and level.
  static void Put(std::ostringstream& out, const IAgentView::CCharData& d) {
    // The unsigned casts keep narrow fields readable, because a stream writes an 8-bit integer as
    // a character and not as a number.
    out << " data " << d.guild << '/' << unsigned(d.primary) << '/' << unsigned(d.secondary) << '/'
        << unsigned(d.level) << '/' << unsigned(d.teamColour) << '/' << unsigned(d.pose) << '/' << d.stateFlags;
    // Energy comes first, then health, with the value leading, so a bar set to 0.5 is found as "
    // bar 0.5/".
    for (const AvCharLevel& l : {d.energy, d.health})
      out << " bar " << l.value << '/' << l.valueRate << '/' << l.ceiling << '/' << l.ceilingRate << '/' << l.maximum;
  }
  // What the calls since Reset left behind.
  std::string Trace() {
    // Reading is partly destructive: the alternate mark and the kept events are taken, not peeked
    // at. A second Trace without a new call in between can therefore lack them, so callers keep
    // the string.
    std::ostringstream out;
    // Actions appear in queue order with their kind first and then the parameters, so kind 6 with
    // parameters 9 and 3 starts " action 6,9,3".
    for (const IAgentView::ActionChar* a : view->queue) {
      out << " action " << a->kind;
      for (uint32_t p : a->params) out << ',' << p;
    }
    // Lists the effects on the character's own view. Those on the template are freed by Reset but
    // are not part of the string.
    for (const IAgentView::EffectChar* e : view->effects) {
      out << " effect " << e->kind;
      for (uint32_t p : e->params) out << ',' << p;
    }
    uint32_t agent = 0, kind = 0;
    if (AvCharGroupOpen(&agent, &kind)) out << " group " << agent << ',' << kind;
    if (AvCharTakeAlternate()) out << " marked";
    Put(out, *view->data);
    Put(out, view->shown);
    // Printed whichever agent the call was for, so a call meant for the character that strays into
    // agent 50's pending record changes the string as well.
    if (const IAgentView::CCharData* d = AvCharDataGet(kAvNamesPending, false)) Put(out, *d);
    out << " flags " << view->charFlags << " rates " << view->attackFactorA << ',' << view->attackFactorB;
    // The cinematic state is global and not part of the view, and Reset does not end it; a test
    // that turns it on has to turn it off.
    out << " slot " << view->animSlot << (AvIsCinematicView() ? " cinematic" : "");
    for (const GameEvtKept& e : events.Take()) out << " event " << e.Number() << ',' << e.Value();
    return out.str();
  }

  AvCharView* view = nullptr;
  IAgentView::CCharData data, shown;
  uint32_t charFlags = 0;
};

// One row per name of a character notice, with its entry called alike; the
// column says what the pair must at least leave (the action or effect kind
// queued, or a word of the trace).
TEST_F(AvNamesTest, EachNameDoesWhatItsEntryDoes) {
  // The calls are lambdas without captures, which convert to plain function pointers. The agent is
  // the one thing passed in, and the other arguments are literals that must be the same in both
  // columns of a row.
  struct Row {
    const char* name;
    void (*alias)(uint32_t);
    void (*entry)(uint32_t);
    const char* leaves;
  };
  // The comma after a kind number is part of the match: "effect 1," does not match "effect 15,1",
  // and "action 2," does not match "action 21,5".
  const Row rows[] = {
      {"AvSetAgentProfessions", [](uint32_t a) { AvSetAgentProfessions(a, 2, 3); },
       [](uint32_t a) { AvCharSetProfessions(a, 2, 3); }, "event"},
      {"AvCharSetHeroLevel", [](uint32_t a) { AvCharSetHeroLevel(a, 20); },
       [](uint32_t a) { AvCharSetLevelEffect(a, 20); }, "effect 6,"},
      {"AvSetAgentRelation", [](uint32_t a) { AvSetAgentRelation(a, 3); }, [](uint32_t a) { AvCharEffect8(a, 3); },
       "effect 8,"},
      {"AvCharSetHeldItems", [](uint32_t a) { AvCharSetHeldItems(a, 1); },
       [](uint32_t a) { AvCharRefreshSlots(a, 1); }, "action 27,"},
      {"AvCharAnimate", [](uint32_t a) { AvCharAnimate(a, AV_ACT_KIT_PLAIN, 1, 0); },
       [](uint32_t a) { AvCharPlayCinematicSequence(a, AV_ACT_KIT_PLAIN, 1, 0); }, "slot"},
      {"AvCharStopLoop",
       [](uint32_t a) {
         // A sequence is started first so that the stop has something to end. Both columns start
         // it through the same entry, which leaves the stop as the one difference.
         AvCharPlayCinematicSequence(a, AV_ACT_KIT_PLAIN, 1, 0);
         AvCharStopLoop(a);
       },
       [](uint32_t a) {
         AvCharPlayCinematicSequence(a, AV_ACT_KIT_PLAIN, 1, 0);
         AvCharEndCinematicSequence(a);
       },
       "slot"},
      {"AvCharSetEffect", [](uint32_t a) { AvCharSetEffect(a, 12, 1); }, [](uint32_t a) { AvCharEffect0(a, 12, 1); },
       "effect 0,12,1"},
      {"AvCharShowGain", [](uint32_t a) { AvCharShowGain(a, 12); }, [](uint32_t a) { AvCharEffect4(a, 12); },
       "effect 4,12"},
      {"AvCharShowCounterGain", [](uint32_t a) { AvCharShowCounterGain(a, 1, 12); },
       [](uint32_t a) { AvCharEffect5(a, 1, 12); }, "effect 5,1,12"},
      {"AvCinematicModeBegin",
       [](uint32_t) {
         // Begin, end and begin again goes through both names and finishes with the cinematic view
         // on, which is what Trace can show.
         AvCinematicModeBegin();
         AvCinematicModeEnd();
         AvCinematicModeBegin();
       },
       [](uint32_t) {
         AvBeginCinematicView();
         AvEndCinematicView();
         AvBeginCinematicView();
       },
       "cinematic"},
      // Attack notices.
      {"AvCharAttackNotice", [](uint32_t a) { AvCharAttackNotice(a, 0xABC, 2, 0x10); },
       [](uint32_t a) { AvCharAction5(a, 0xABC, 2, 0x10); }, "action 5,"},
      {"AvCharAttackNotice3", [](uint32_t a) { AvCharAttackNotice3(a, 9, 3); },
       [](uint32_t a) { AvCharAction6(a, 9, 3); }, "action 6,9,3"},
      {"AvCharAttackNotice4", [](uint32_t a) { AvCharAttackNotice4(a, 9, 3); },
       [](uint32_t a) { AvCharAction7(a, 9, 3); }, "action 7,9,3"},
      {"AvCharAttackNotice5", [](uint32_t a) { AvCharAttackNotice5(a, 9, 3); },
       [](uint32_t a) { AvCharAction8(a, 9, 3); }, "action 8,9,3"},
      // Agent-value notices, by kind.
      {"AvCharKindNotice1", [](uint32_t a) { AvCharKindNotice1(a); }, [](uint32_t a) { AvCharBeginActionGroup(a); },
       "action 0,"},
      {"AvCharKindNotice2", [](uint32_t a) { AvCharKindNotice2(a); }, [](uint32_t a) { AvCharAction1(a); },
       "action 1,"},
      {"AvCharKindNotice3", [](uint32_t a) { AvCharKindNotice3(a); }, [](uint32_t a) { AvCharAction2(a); },
       "action 2,"},
      {"AvCharKindNotice4", [](uint32_t a) { AvCharKindNotice4(a, 77, 0); }, [](uint32_t a) { AvCharAction3(a, 77, 0); },
       "action 3,77"},
      {"AvCharKindNotice9", [](uint32_t a) { AvCharKindNotice9(a); }, [](uint32_t a) { AvCharEffect1(a); },
       "effect 1,"},
      {"AvCharKindNotice11", [](uint32_t a) { AvCharKindNotice11(a, 1); }, [](uint32_t a) { AvCharShowBang(a, 1); },
       "flags"},
      {"AvCharKindNotice12",
       [](uint32_t a) {
         // The bang is shown first, by the same entry in both columns, so that hiding it has a
         // flag to take back.
         AvCharShowBang(a, 1);
         AvCharKindNotice12(a);
       },
       [](uint32_t a) {
         AvCharShowBang(a, 1);
         AvCharHideBang(a);
       },
       "flags"},
      {"AvCharKindNotice13", [](uint32_t a) { AvCharKindNotice13(a); }, [](uint32_t a) { AvCharAction15(a); },
       "action 15,"},
      {"AvCharKindNotice19", [](uint32_t a) { AvCharKindNotice19(a); }, [](uint32_t a) { AvCharMarkNextAction(a); },
       "marked"},
      {"AvCharKindNotice20", [](uint32_t a) { AvCharKindNotice20(a, 7, 33); }, [](uint32_t a) { AvCharEffect9(a, 7, 33); },
       "effect 9,7,33"},
      {"AvCharKindNotice29", [](uint32_t a) { AvCharKindNotice29(a, 2); }, [](uint32_t a) { AvCharSetGlow(a, 2); },
       "flags"},
      {"AvCharKindNotice30", [](uint32_t a) { AvCharKindNotice30(a, 700); },
       [](uint32_t a) { AvCharUpdateGuildIndex(a, 700); }, "data 700/"},
      {"AvCharKindNotice31", [](uint32_t a) { AvCharKindNotice31(a, 700); }, [](uint32_t a) { AvCharSetGuildId(a, 700); },
       "data 700/"},
      {"AvCharKindNotice35", [](uint32_t a) { AvCharKindNotice35(a, 0.4f); }, [](uint32_t a) { AvCharEffect19(a, 0.4f); },
       "effect 19,"},
      {"AvCharKindNotice38", [](uint32_t a) { AvCharKindNotice38(a, 5, 2); }, [](uint32_t a) { AvCharEffect7(a, 5, 2); },
       "effect 7,5,2"},
      {"AvCharKindNotice39", [](uint32_t a) { AvCharKindNotice39(a, 8); }, [](uint32_t a) { AvCharAction13(a, 8); },
       "action 13,8"},
      {"AvCharKindNotice41", [](uint32_t a) { AvCharKindNotice41(a, 1, 300); },
       [](uint32_t a) { AvCharSetBarMax(a, 1, 300); }, "effect 14,1,300"},
      {"AvCharKindNotice46", [](uint32_t a) { AvCharKindNotice46(a); }, [](uint32_t a) { AvCharAction17(a); },
       "action 17,"},
      {"AvCharKindNotice47", [](uint32_t a) { AvCharKindNotice47(a); }, [](uint32_t a) { AvCharAction18(a); },
       "action 18,"},
      {"AvCharKindNotice49", [](uint32_t a) { AvCharKindNotice49(a); }, [](uint32_t a) { AvCharAction19(a); },
       "action 19,"},
      {"AvCharKindNotice50", [](uint32_t a) { AvCharKindNotice50(a, 5, 300); },
       [](uint32_t a) { AvCharAction21(a, 5, 300); }, "action 21,5,"},
      {"AvCharKindNotice54", [](uint32_t a) { AvCharKindNotice54(a, 0, 25); }, [](uint32_t a) { AvCharEffect13(a, 0, 25); },
       "effect 13,0,25"},
      {"AvCharKindNotice58", [](uint32_t a) { AvCharKindNotice58(a); }, [](uint32_t a) { AvCharAction22(a); },
       "action 22,"},
      {"AvCharKindNotice59", [](uint32_t a) { AvCharKindNotice59(a); }, [](uint32_t a) { AvCharAction23(a); },
       "action 23,"},
      {"AvCharKindNotice60", [](uint32_t a) { AvCharKindNotice60(a, 5, 300); },
       [](uint32_t a) { AvCharAction25(a, 5, 300); }, "action 25,5,300"},
      {"AvCharKindNotice65", [](uint32_t a) { AvCharKindNotice65(a, 3); },
       [](uint32_t a) { AvCharSetTeamColorIndex(a, 3); }, "data"},
      {"AvCharKindNotice66", [](uint32_t a) { AvCharKindNotice66(a, 2); }, [](uint32_t a) { AvCharSetPoseIndex(a, 2); },
       "data"},
      // Bar notices.
      {"AvCharFloatNotice16", [](uint32_t a) { AvCharFloatNotice16(a, 5, -0.25f, 7, 0); },
       [](uint32_t a) { AvCharEffect2Bar(a, 5, -0.25f, 7, 0); }, "effect 2,5,"},
      {"AvCharFloatNotice33", [](uint32_t a) { AvCharFloatNotice33(a, 1, 0.5f); },
       [](uint32_t a) { AvCharSetBarValue(a, 1, 0.5f); }, "bar 0.5/"},
      {"AvCharFloatNotice43", [](uint32_t a) { AvCharFloatNotice43(a, 1, 0.2f); },
       [](uint32_t a) { AvCharSetBarValueRate(a, 1, 0.2f); }, "effect 15,1,"},
      {"AvCharFloatNotice52", [](uint32_t a) { AvCharFloatNotice52(a, 5, 1, -0.5f, 3, 0x4); },
       [](uint32_t a) { AvCharEffect11Bar(a, 5, 1, -0.5f, 3, 0x4); }, "effect 11,5,1,"},
      {"AvCharFloatNotice61", [](uint32_t a) { AvCharFloatNotice61(a, 2.5f); }, [](uint32_t a) { AvCharAction24(a, 2.5f); },
       "action 24,"},
      {"AvCharFloatNotice62", [](uint32_t a) { AvCharFloatNotice62(a, 0, -0.25f); },
       [](uint32_t a) { AvCharEffect16Bar(a, 0, -0.25f); }, "effect 16,0,"},
      // Character-message notices.
      {"AvCharNotice54", [](uint32_t a) { AvCharNotice54(a, AvNamesBits(1.5f), AvNamesBits(0.5f)); },
       [](uint32_t a) { AvCharSetRates(a, 1.5f, 0.5f); }, "rates 1.5,0.5"},
      {"AvCharNotice62",
       [](uint32_t) {
         // Works on agent 50 whatever agent the loop passes, since clearing concerns pending data.
         // Level 9 is written first, so a clear that did nothing would leave 9 where the expected
         // text has 255.
         AvCharSetLevel(kAvNamesPending, 9);
         AvCharNotice62(kAvNamesPending);
       },
       [](uint32_t) {
         AvCharSetLevel(kAvNamesPending, 9);
         AvClearPendingCharData(kAvNamesPending);
       },
       "data 0/0/0/255/"},
      {"AvCharNotice92", [](uint32_t a) { AvCharNotice92(a, 2); }, [](uint32_t a) { AvCharEffect3OrEnd(a, 2); },
       "effect 3,2"},
      {"AvCharNotice158", [](uint32_t a) { AvCharNotice158(a, 3, 5); }, [](uint32_t a) { AvCharSetProfessions(a, 3, 5); },
       "event"},
      {"AvCharNotice162",
       [](uint32_t a) {
         // This notice takes no agent of its own. The group opened for the agent just before is
         // what leads the effect to the character's view, so the group call must come first.
         AvCharBeginActionGroup(a);
         AvCharNotice162(&kAvNamesPoint, 1, 2, 300, 4);
       },
       [](uint32_t a) {
         AvCharBeginActionGroup(a);
         AvCharEffect10(&kAvNamesPoint, 1, 2, 300, 4);
       },
       "effect 10,"},
      {"AvCharNotice165", [](uint32_t a) { AvCharNotice165(a, &kAvNamesPoint, AvNamesBits(1.5f), 143, 9, 1); },
       [](uint32_t a) { AvCharAction11(a, &kAvNamesPoint, 1.5f, 143, 9); }, "action 11,9,"},
      {"AvCharNotice168", [](uint32_t a) { AvCharNotice168(a, 77, 5); }, [](uint32_t a) { AvCharAction12(a, 77, 5); },
       "action 12,77,5"},
      {"AvCharNotice241", [](uint32_t a) { AvCharNotice241(a, 0x80); }, [](uint32_t a) { AvCharSetStateWord(a, 0x80); },
       "effect 17,"},
      {"AvCharNotice242", [](uint32_t a) { AvCharNotice242(a, 0x800); },
       [](uint32_t a) { AvCharMergeStateWord(a, 0x800); }, "effect 18,"},
  };
  // Runs the entry first and keeps its string as the reference, then repeats the same arguments
  // through the other name from a fresh Reset. SCOPED_TRACE puts the row's name in a failure
  // message.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // On the character view, then on an agent without one (the pending forms).
    for (uint32_t agent : {kAvNamesChar, kAvNamesPending}) {
      Reset();
      r.entry(agent);
      const std::string want = Trace();
      Reset();
      r.alias(agent);
      EXPECT_EQ(Trace(), want) << "agent " << agent;
      // Guards against two calls that agree because neither did anything. It is limited to the
      // character, because for agent 50 the string still describes agent 4's view, where the
      // expected action or effect need not appear.
      if (agent == kAvNamesChar) EXPECT_NE(want.find(r.leaves), std::string::npos) << want;
    }
  }
  Reset();
  // Ends the cinematic view that its own row left on, so that the state does not reach the tests
  // that follow.
  AvEndCinematicView();
}

// The names of the windows, the camera and the map answer what their entries do.
TEST_F(AvNamesTest, QueryNamesAnswerAsTheirEntries) {
  // Gives the character a colour index and a state word that can be told from defaults; the checks
  // for 3 and for bit 0x10 further down rely on them.
  AvCharSetTeamColorIndex(kAvNamesChar, 3);
  AvCharSetStateWord(kAvNamesChar, 0x10);
  for (uint32_t agent : {kAvNamesChar, kAvNamesNone}) {
    SCOPED_TRACE(agent);
    EXPECT_EQ(AvGetCharStance(agent), AvGetCharAllegiance(agent));
    EXPECT_EQ(AvGetAgentModelHeight(agent), AvGetAgentHeight(agent));
    // The two names return a number while the entry is used as a condition, so its answer is
    // turned into 1 or 0 before comparing.
    EXPECT_EQ(AvCharEntryFlag4(agent), AvIsCharEntryFlag4(agent) ? 1u : 0u);
    EXPECT_EQ(AvTestCharFlag4(agent), AvIsCharEntryFlag4(agent) ? 1u : 0u);
    EXPECT_EQ(AvGetCharViewKind(agent), AvGetCharDisplayState(agent));
    EXPECT_EQ(AvGetViewColorIndex(agent), AvGetCharTeamColorIndex(agent));
    // The two outputs start out different, 9 against 0. If the alias left its output unwritten,
    // the 9 would remain and fail against the entry's answer, and this holds for the viewless
    // agent too.
    Vec3 motion{9, 9, 9}, velocity{};
    AvGetAgentMotion(agent, &motion);
    AvGetAgentVelocity(agent, &velocity);
    EXPECT_EQ(motion.x, velocity.x);
    EXPECT_EQ(motion.z, velocity.z);
    // Seeded unequal for the same reason as the motion above.
    Vec2 pair{9, 9}, facing{};
    AvGetAgentWordPair(agent, &pair);
    AvGetAgentFacing(agent, &facing);
    EXPECT_EQ(pair.x, facing.x);
    EXPECT_EQ(pair.y, facing.y);
    AvBarRecord a, b;
    AvGetEnergyStatus(agent, &a);
    AvGetCharEnergy(agent, &b);
    EXPECT_EQ(a.fraction, b.fraction);
    EXPECT_EQ(a.state, b.state);
    // The records are reused from the energy check; here the ceiling is compared instead of the
    // fraction, so between them the two checks cover more of the record.
    AvGetHealthStatus(agent, &a);
    AvGetCharHealth(agent, &b);
    EXPECT_EQ(a.ceiling, b.ceiling);
    EXPECT_EQ(a.state, b.state);
  }
  // The stance is the allegiance, 7 without a view, not the display state.
  EXPECT_EQ(AvGetCharStance(kAvNamesNone), 7u);
  EXPECT_EQ(AvGetViewColorIndex(kAvNamesChar), 3u);
  AvBarRecord health;
  AvGetHealthStatus(kAvNamesChar, &health);
  // Ties the state word set at the top to what a window reads: 0x10 written with
  // AvCharSetStateWord comes back in the state of the health record.
  EXPECT_EQ(health.state & 0x10, 0x10u);
  // The pairs start at 0 and 1, so the equality checks below hold only if the calls really write
  // the grid size.
  uint32_t c1 = 0, r1 = 0, c2 = 1, r2 = 1;
  EXPECT_EQ(AvGetPathGrid(&c1, &r1), AvGetWalkedPathGrid(&c2, &r2));
  EXPECT_EQ(c1, c2);
  EXPECT_EQ(r1, r2);
  // A flag marker as AvFlagPlace places it: a second place of the same
  // marker answers as the entry's does, and markers past 7 are refused.
  EXPECT_EQ(AvFlagShow(2, AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0), AvFlagPlace(3, AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0));
  EXPECT_FALSE(AvFlagShow(8, AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0));
  // Takes away both markers, the one placed by the alias and the one placed by the entry, so no
  // flag is left behind.
  AvFlagRemove(2);
  AvFlagRemove(3);
}

// Gadget and item names: the view each makes, changes or takes away.
TEST_F(AvNamesTest, GadgetAndItemNamesReachTheirViews) {
  constexpr uint32_t kGadget = 41, kTaker = 43, kItemAgent = 42, kItem = 700;
  Gadget(kGadget);
  AvGadgetDestroy(kGadget);
  // Kind 0 is the answer for an agent that has no view, so it shows that the gadget's view is
  // gone.
  EXPECT_EQ(AvGetAgentKind(kGadget), 0u);

  MakeItem(kItem, 0);
  AvItemAgentCreate(kItemAgent, kItem);
  EXPECT_EQ(AvGetItemViewItemId(kItemAgent), kItem);
  // The value is a 16-bit agent number, here 4, and it is read back as the item's keeper.
  AvItemSetValue(kItemAgent, uint16_t(kAvNamesChar));  // kept for the character
  EXPECT_EQ(AvItemKeeperOf(kItemAgent), kAvNamesChar);
  Gadget(kTaker);
  // The item's agent comes first and the taker second; after the call the holder of 42 is 43. A
  // second gadget is needed because the first has been destroyed.
  AvAgentItemEvent(kItemAgent, kTaker);  // item message 364: the gadget takes it
  EXPECT_EQ(AvItemHolderOf(kItemAgent), kTaker);
  AvItemAgentRemove(kItemAgent);
  // Both lookups must forget the agent: its kind goes to 0, and so does the item id that was 700.
  EXPECT_EQ(AvGetAgentKind(kItemAgent), 0u);
  EXPECT_EQ(AvGetItemViewItemId(kItemAgent), 0u);
}

// Equipment: the hands through the queue, the other parts at once, nothing
// without a view or outside the composite; a view made later wears what the
// character client kept.
TEST_F(AvNamesTest, EquipmentReachesTheHandsThroughTheQueueAndThePartsAtOnce) {
  constexpr uint32_t kHelm = 710, kBlade = 711;
  MakeItem(kHelm, 0);
  MakeItem(kBlade, 2);
  const float at[3] = {view->position.x, view->position.y, view->position.z};
  // The view is given a composite by hand, because the parts that are set at once are read back
  // from it with CpsGetSlotItem.
  view->composite = CpsCreateComposite(AV_KIT_ACT_FILE, 0, at, nullptr, nullptr);
  struct Row {
    const char* what;
    uint32_t agent, slot, item;
    bool clear;
    const char* leaves;  // in the trace; null: nothing at all
    int32_t part;        // the composite part that holds the item; -1 none
  };
  // Hands are slots 0 and 1 and go through action 9, whose parameters begin with slot and item, so
  // blade 711 in the off hand reads " action 9,1,711,". Clearing a hand queues item 0. Slots 4 and
  // 8 change the composite and leave the trace alone, and slot 9 is past the last slot.
  const Row rows[] = {
      {"main hand", kAvNamesChar, 0, kBlade, false, " action 9,0,711,", -1},
      {"off hand", kAvNamesChar, 1, kBlade, false, " action 9,1,711,", -1},
      {"hand cleared", kAvNamesChar, 0, 0, true, " action 9,0,0,", -1},
      {"head", kAvNamesChar, 4, kHelm, false, nullptr, 4},
      {"costume", kAvNamesChar, 8, kHelm, false, nullptr, 8},
      {"no view", kAvNamesNone, 4, kHelm, false, nullptr, -1},
      {"slot 9", kAvNamesChar, 9, kHelm, false, nullptr, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reset();
    // Taken straight after Reset as the baseline for rows that must leave the trace unchanged. It
    // takes no events or mark that the later Trace would miss, because Reset has already emptied
    // them.
    const std::string before = Trace();
    // Emptied for each row so that the line count at the end of the loop belongs to this row's
    // call alone.
    log.Clear();
    if (r.clear) AvCharClearEquipment(r.agent, r.slot);
    else AvCharSetEquipment(r.agent, r.slot, r.item);
    const std::string after = Trace();
    if (r.leaves) {
      EXPECT_NE(after.find(r.leaves), std::string::npos) << after;
    } else {
      EXPECT_EQ(after, before);
    }
    if (r.part >= 0) {
      // Read directly after the call with no queue step between, which is what shows that the part
      // changes at once.
      EXPECT_EQ(CpsGetSlotItem(view->composite, uint32_t(r.part)), r.item);
      // Checks the clearing path for parts and also empties the slot, so the next row starts
      // without this item.
      AvCharClearEquipment(r.agent, r.slot);
      EXPECT_EQ(CpsGetSlotItem(view->composite, uint32_t(r.part)), 0u) << "cleared";
    }
    // A refused call must leave a reason in the log, and exactly one line of it. The rows that
    // succeed are not held to any log count.
    if (r.agent == kAvNamesNone || r.slot > 8) EXPECT_EQ(log.Lines().size(), 1u) << "one line says why";
  }
  // Frees the actions queued by the last rows before the fixture is taken down.
  Reset();
}

// The server's agent values (messages 161 and 164: kind, agent, other
// agent, value) go through the character client's names to the view's
// queue: a cast, a blow to the health and an activation time.
TEST_F(AvNamesTest, TheServersAgentValuesReachTheView) {
  struct Row {
    const char* what;
    uint32_t message, kind, other, value;
    const char* leaves;
  };
  // Message 161 carries its value as a plain integer, and 164 carries a float as its bits. The
  // kind picks the entry: 60 ends as action 25, 16 as effect 2 and 61 as action 24.
  const Row rows[] = {
      {"a cast of skill 5 at agent 7", 161, 60, 7, 5, " action 25,7,5,"},
      {"a blow from agent 7", 164, 16, 7, AvNamesBits(-0.25f), " effect 2,7,"},
      {"the next activation", 164, 61, 0, AvNamesBits(2.5f), " action 24,"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reset();
    // Fields 1 to 4 are kind, agent, other agent and value, written as decimal text. The cast row
    // sends 60, 4, 7 and 5, and the queued action begins with 7 and 5, the other agent and the
    // value.
    Send(r.message, {{1, std::to_string(r.kind)}, {2, std::to_string(kAvNamesChar)}, {3, std::to_string(r.other)},
               {4, std::to_string(r.value)}});
    const std::string after = Trace();
    EXPECT_NE(after.find(r.leaves), std::string::npos) << after;
  }
  Reset();
}

// A fixture of its own, since this case needs an agent whose worn items are set up before a view
// exists for it.
class AvNamesWornTest : public AvWornKit {};

// Equipment sent before the character had a view is kept by the character
// client; the view it gets wears it.
TEST_F(AvNamesWornTest, AViewMadeLaterWearsTheEquipmentSentBefore) {
  constexpr uint32_t kLate = 53, kHead = 4;
  AvKitWorn(kLate, {AV_LOOK_KIT_MAIN});
  AgCreateAgent(WsStandingAgent(kLate, 1, CH_CLI_ID_PLAYER | 1, Flat().x, Flat().y));
  // The client numbers its equipment slots differently from the view, so view slot 4 is translated
  // first. The check that follows reads the item back by the view's number and stops the test if
  // it was not kept.
  ChCliSetEquipmentSlot(kLate, ChCliGetViewSlotB(kHead), AV_LOOK_KIT_ARMOUR);
  ASSERT_EQ(ChCliGetAgentEquipView(kLate, kHead), AV_LOOK_KIT_ARMOUR);
  // Created with the same character id as the agent above, then handed to the manager; the test
  // does not delete it.
  auto* v = new AvCharView(kLate, CH_CLI_ID_PLAYER | 1, 1, 7);
  ASSERT_TRUE(AvManagerAdd(v));
  ASSERT_NE(v->composite, nullptr);
  EXPECT_EQ(CpsGetSlotItem(v->composite, kHead), AV_LOOK_KIT_ARMOUR);
  // The main hand came from AvKitWorn and the head from the later slot call, so both sources must
  // reach the new composite.
  EXPECT_EQ(CpsGetSlotItem(v->composite, 0), AV_LOOK_KIT_MAIN);
}

TEST_F(AvNamesTest, MarkerFocusViewFlagsAttachmentAndUnusedNotices) {
  // A marker focus: no focus agent, no entry focus, the marker's point on the
  // ground, the foreign-focus flag set; an unknown marker changes nothing.
  AvSetFocusAgent(kAvNamesChar);
  // Makes marker 6 known to the character client. Marker 7 is not sent, which is why the first
  // call below is refused.
  Send(141, {{1, "6"}, {2, std::to_string(AvNamesBits(AV_KIT_FLAT[0]))},
             {3, "0"}});
  log.Clear();
  // The refusal is tried while the focus is still on agent 4; after a successful marker focus the
  // agent is 0, and an unchanged focus could not be told apart.
  AvSetFocusMarker(7);
  EXPECT_TRUE(log.Has("no such marker"));
  EXPECT_EQ(AvGetFocusAgent(), kAvNamesChar);
  AvSetFocusMarker(6);
  EXPECT_EQ(AvGetFocusAgent(), 0u);
  EXPECT_EQ(AvGetFocusEntryAgent(), 0u);
  EXPECT_EQ(AvGetViewFlag(0x4), 0x4u);
  EXPECT_EQ(AvGetViewFlag(0x1), 0u);
  ChCliMarkerInfo marker{};
  // The expected point is read back from the character client, so the check compares the view with
  // what the client holds for the marker.
  ASSERT_TRUE(ChCliGetMarker(6, &marker));
  EXPECT_EQ(AvManagerFocusPoint().x, marker.point.x);
  EXPECT_EQ(AvManagerFocusPoint().y, marker.point.y);
  // Puts the focus back on the character before the remaining checks.
  AvSetFocusAgent(kAvNamesChar);

  // The player number a view carries; 0 for a view of none and for no view.
  ASSERT_NE(DoorChar(12, 5), nullptr);
  EXPECT_EQ(AvGetCharAttachment(12), 5u);
  EXPECT_EQ(AvGetCharAttachment(kAvNamesChar), 0u);
  EXPECT_EQ(AvGetCharAttachment(kAvNamesNone), 0u);

  // Notices the view has no use for change nothing, and say so once at most.
  Reset();
  const std::string before = Trace();
  log.Clear();
  // Two rounds of two notices make four calls. The limit of two log lines therefore lets each
  // notice speak once and fails if either repeats itself.
  for (int i = 0; i < 2; ++i) {
    AvCharNotice72(kAvNamesChar, 5);
    AvCharNotice191(kAvNamesChar);
  }
  EXPECT_EQ(Trace(), before);
  EXPECT_LE(log.Lines().size(), 2u);
}

// The composite names answer as their entries without a catalogue, and the
// remaining names resolve (a name without a definition fails this link).
TEST_F(AvNamesTest, EveryOtherNameIsDefined) {
  // Starts at 7 so that a list call which did not write the count would stand out against the
  // count from the other name.
  uint32_t count = 7;
  CpsGetPartList(10, 0, 1, &count);
  EXPECT_EQ(CpsGetFeatureCount(10, 0, 1), count);
  // Taking a function's address makes the linker look for its definition, so the real check
  // happens at link time. The casts to const void* let functions with different signatures share
  // one table.
  const void* const names[] = {
      (const void*)&AvDestroyAgentView,   (const void*)&AvCharSetOverrideId,  (const void*)&AvCharClearOverrideId,
      (const void*)&AvCharStartSequence,  (const void*)&AvCharSetSequenceValue, (const void*)&AvCharSetSpeech,
      (const void*)&AvPlayMusicEntry,     (const void*)&AvCharNotice135,       (const void*)&AvCharNotice136,
      (const void*)&AvCharNotice137,      (const void*)&AvGadgetNotice165,     (const void*)&AvGadgetNotice168,
      (const void*)&AvGadgetCreate,       (const void*)&AvGadgetSetColor,      (const void*)&AvGadgetSetOwner,
      (const void*)&AvGadgetStateOn,      (const void*)&AvGadgetStateOff,      (const void*)&AvGadgetSetStateBit5,
      (const void*)&AvItemRefresh,        (const void*)&AvRefreshAgent,        (const void*)&AvItemSetAssignment,
      (const void*)&AvAgentSetValue,      (const void*)&AvAgentAttachChar,     (const void*)&AvAgentTakeValue,
      (const void*)&CpsItemChanged,       (const void*)&CpsAddAllComposites,   (const void*)&CpsSetAppearance,
      (const void*)&CpsSetEmblemDesign,
  };
  for (const void* p : names) EXPECT_NE(p, nullptr);
}

}  // namespace
