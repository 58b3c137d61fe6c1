// The other names of the agent view: a call through each leaves what a call
// of its entry leaves (queued actions and effects, the group, the view's and
// the pending data, the game events), and the server's agent values reach
// the view through them.
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvNamesKit.h"
#include "support/loopback/LoopbackScript.h"

#include <string>

namespace {

const MsgPoint kAvNamesPoint{100, 200, 3, 0};

class AvNamesTest : public AvNamesKit {};

// One row per name of a character notice, with its entry called alike; the
// column says what the pair must at least leave (the action or effect kind
// queued, or a word of the trace).
TEST_F(AvNamesTest, EachNameDoesWhatItsEntryDoes) {
  // The calls are plain function pointers, so the row lambdas capture nothing and get the agent as
  // their argument. The text in leaves is a part of the trace, not the whole of it.
  struct Row {
    const char* name;
    void (*alias)(uint32_t);
    void (*entry)(uint32_t);
    const char* leaves;
  };
  // The two sides of a row get the same values, though not always in the same form: AvCharNotice54
  // and AvCharNotice165 take floats as words from AvNamesKitBits where their entries take the
  // floats themselves. AvCharNotice165 also has a last argument its entry lacks.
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
         // A sequence has to be playing before it can be stopped. Both sides start the same one,
         // so the traces can differ only through the stopping call.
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
         // Begin, end, begin runs both names and leaves the mode on, so it shows in the trace. A
         // lone begin and end would leave nothing to look for.
         AvCinematicModeBegin();
         AvCinematicModeEnd();
         AvCinematicModeBegin();
       },
       [](uint32_t) {
         // Same order as on the other side; the agent is not used, as the mode belongs to the
         // whole view.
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
         // The bang is shown first so that hiding it has something to take away.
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
      {"AvCharNotice54", [](uint32_t a) { AvCharNotice54(a, AvNamesKitBits(1.5f), AvNamesKitBits(0.5f)); },
       [](uint32_t a) { AvCharSetRates(a, 1.5f, 0.5f); }, "rates 1.5,0.5"},
      {"AvCharNotice62",
       [](uint32_t) {
         // The agent passed in is ignored: this name clears pending data, so both sides use the
         // agent without a view. Level 9 is stored first, and the expected trace shows it gone
         // again, with 255 in the data.
         AvCharSetLevel(AV_NAMES_KIT_PENDING, 9);
         AvCharNotice62(AV_NAMES_KIT_PENDING);
       },
       [](uint32_t) {
         AvCharSetLevel(AV_NAMES_KIT_PENDING, 9);
         AvClearPendingCharData(AV_NAMES_KIT_PENDING);
       },
       "data 0/0/0/255/"},
      {"AvCharNotice92", [](uint32_t a) { AvCharNotice92(a, 2); }, [](uint32_t a) { AvCharEffect3OrEnd(a, 2); },
       "effect 3,2"},
      {"AvCharNotice158", [](uint32_t a) { AvCharNotice158(a, 3, 5); }, [](uint32_t a) { AvCharSetProfessions(a, 3, 5); },
       "event"},
      {"AvCharNotice162",
       [](uint32_t a) {
         // AvCharNotice162 takes a point but no agent, so an action group is begun for the agent
         // first, in the same way on both sides.
         AvCharBeginActionGroup(a);
         AvCharNotice162(&kAvNamesPoint, 1, 2, 300, 4);
       },
       [](uint32_t a) {
         AvCharBeginActionGroup(a);
         AvCharEffect10(&kAvNamesPoint, 1, 2, 300, 4);
       },
       "effect 10,"},
      {"AvCharNotice165", [](uint32_t a) { AvCharNotice165(a, &kAvNamesPoint, AvNamesKitBits(1.5f), 143, 9, 1); },
       [](uint32_t a) { AvCharAction11(a, &kAvNamesPoint, 1.5f, 143, 9); }, "action 11,9,"},
      {"AvCharNotice168", [](uint32_t a) { AvCharNotice168(a, 77, 5); }, [](uint32_t a) { AvCharAction12(a, 77, 5); },
       "action 12,77,5"},
      {"AvCharNotice241", [](uint32_t a) { AvCharNotice241(a, 0x80); }, [](uint32_t a) { AvCharSetStateWord(a, 0x80); },
       "effect 17,"},
      {"AvCharNotice242", [](uint32_t a) { AvCharNotice242(a, 0x800); },
       [](uint32_t a) { AvCharMergeStateWord(a, 0x800); }, "effect 18,"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // On the character view, then on an agent without one (the pending forms).
    for (uint32_t agent : {AV_NAMES_KIT_CHAR, AV_NAMES_KIT_PENDING}) {
      // Each side starts from a reset kit. Without it the second trace would also hold what the
      // first call queued, and the two could not be compared.
      Reset();
      // The entry runs first and sets the expected trace; the name is then held to it in full, so
      // anything extra it queued would fail as well.
      r.entry(agent);
      const std::string want = Trace();
      Reset();
      r.alias(agent);
      EXPECT_EQ(Trace(), want) << "agent " << agent;
      // Two calls that both did nothing would have equal traces, so the entry's trace must also
      // contain the row's text. This is asked on the character view alone, since an agent without
      // a view may leave something else, such as pending data in place of a queued action.
      if (agent == AV_NAMES_KIT_CHAR) EXPECT_NE(want.find(r.leaves), std::string::npos) << want;
    }
  }
  Reset();
  // The cinematic rows finish with a begin, so the mode is ended here and not left on for later
  // tests.
  AvEndCinematicView();
}

// The server's agent values (messages 161 and 164: kind, agent, other
// agent, value) go through the character client's names to the view's
// queue: a cast, a blow to the health and an activation time.
TEST_F(AvNamesTest, TheServersAgentValuesReachTheView) {
  // The fields follow the message: kind, then the other agent, then the value. The character
  // itself is not in the row, as it is the same for all three.
  struct Row {
    const char* what;
    uint32_t message, kind, other, value;
    const char* leaves;
  };
  // The kinds match the numbers in the names tested above: 60 queues action 25, 16 queues effect 2
  // and 61 queues action 24. For the cast, other agent 7 and value 5 come out in that order as
  // 25,7,5. Whole numbers go by message 161, floats by 164 as words from AvNamesKitBits.
  const Row rows[] = {
      {"a cast of skill 5 at agent 7", 161, 60, 7, 5, " action 25,7,5,"},
      {"a blow from agent 7", 164, 16, 7, AvNamesKitBits(-0.25f), " effect 2,7,"},
      {"the next activation", 164, 61, 0, AvNamesKitBits(2.5f), " action 24,"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears what the row before queued, so a match can come only from this message.
    Reset();
    // Fields are keyed by their place in the message and written as decimal text, 1 to 4 for kind,
    // agent, other agent and value. Swapping two of them would still send a message, but to
    // another agent or of another kind.
    Send(r.message, {{1, std::to_string(r.kind)}, {2, std::to_string(AV_NAMES_KIT_CHAR)}, {3, std::to_string(r.other)},
               {4, std::to_string(r.value)}});
    const std::string after = Trace();
    // Only the start of the queued entry is compared, up to the other agent or value, so the
    // fields after it are left open.
    EXPECT_NE(after.find(r.leaves), std::string::npos) << after;
  }
  // Leaves nothing of the last row queued when the test ends.
  Reset();
}

}  // namespace
