// The character notices of the agent view's door: the action or effect each
// queues on a character view and what it does to the current group; nothing
// for agent 0, an agent without a view or one whose view is a gadget's; the
// pending forms, the direct changes and the events.
#include "Client/Event/GameEventApi.h"
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvApiKit.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {

// Action and effect parameters are 32-bit words that hold floats as raw bits. Expected values are
// converted the same way and compared exactly: 1.5f becomes 0x3FC00000.
uint32_t AvNoticeTestBits(float f) { return std::bit_cast<uint32_t>(f); }

// One agent for each case a notice must tell apart: a character view, a gadget's view and no view
// at all.
constexpr uint32_t kAvNoticeTestChar = 4, kAvNoticeTestGadget = 41, kAvNoticeTestNone = 40;
// It serves as both agent and kind, and equals no agent or action number used here, so any change
// to the group shows.
constexpr uint32_t kAvNoticeTestSentinel = 99;  // the group a notice found
const MsgPoint kAvNoticeTestPoint{100, 200, 3, 0};

class AvApiNoticeTest : public AvApiKit {
 protected:
  void SetUp() override {
    AvApiKit::SetUp();
    // Borrowed from the kit and never freed here. If it is null, the assertion below fails SetUp
    // and the test body does not run.
    view = ActChar(kAvNoticeTestChar);
    ASSERT_NE(view, nullptr);
    Gadget(kAvNoticeTestGadget);
  }
  // The view's queue and effects emptied, the group set to the sentinel.
  void Reset() {
    while (IAgentView::ActionChar* a = view->queue.Last()) AvCharFreeAction(a);
    while (IAgentView::EffectChar* e = view->effects.First()) AvFreeEffectChar(e);
    // The loops above fetch the end of the list anew on each pass, so they finish only because
    // freeing a node also unlinks it. The group is set last, so it holds the sentinel whatever the
    // freeing did to it.
    AvCharSetGroup(kAvNoticeTestSentinel, kAvNoticeTestSentinel, nullptr);
  }
  static bool GroupIs(uint32_t agent, uint32_t kind) {
    uint32_t a = 0, k = 0;
    // With no group open the first operand is false, and the zeros in a and k are never taken for
    // a group.
    return AvCharGroupOpen(&a, &k) && a == agent && k == kind;
  }

  AvCharView* view = nullptr;
};

// What a notice does to the current group: leaves it as found, replaces it with its own agent and
// kind, or drops it.
enum class AvNoticeTestGroup { Keep, Open, Clear };

// Each row is run twice: once on the character view, where exactly one of the two lists must
// receive the entry, and then on three agents that must be passed over.
TEST_F(AvApiNoticeTest, EachNoticeQueuesItsActionOrEffectOnACharacterViewOnly) {
  struct Row {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers. Only the agent
    // varies, which lets the same row serve the accepted and the refused agents.
    void (*call)(uint32_t);
    int32_t action;  // -1: none
    // Compared word by word from the first; words beyond those listed are not looked at, so an
    // empty list checks the kind alone.
    std::vector<uint32_t> params;  // the first parameters of the action or effect
    AvNoticeTestGroup group;
    // Set to -1 in the rows that name an action, as the action is in the rows that name an effect.
    int32_t effect;
  };
  using G = AvNoticeTestGroup;
  // The stored order is not always the argument order. AvCharAction5 takes 0xABC, 2, 0x10 and
  // stores 0xABC, 0x10, 2. AvCharAction3 puts its last argument third, and its fourth word is the
  // mark for the next attack. The bar effects store their amount twice.
  const Row rows[] = {
      {"AvCharBeginActionGroup", [](uint32_t a) { AvCharBeginActionGroup(a); }, 0, {}, G::Open, -1},
      {"AvCharAction1", [](uint32_t a) { AvCharAction1(a); }, 1, {}, G::Open, -1},
      {"AvCharAction2", [](uint32_t a) { AvCharAction2(a); }, 2, {}, G::Keep, -1},
      {"AvCharAction3", [](uint32_t a) { AvCharAction3(a, 77, 1); }, 3, {77, 0, 1, 0}, G::Clear, -1},
      {"AvCharAction5", [](uint32_t a) { AvCharAction5(a, 0xABC, 2, 0x10); }, 5, {0xABC, 0x10, 2}, G::Clear, -1},
      {"AvCharAction6", [](uint32_t a) { AvCharAction6(a, 9, 3); }, 6, {9, 3}, G::Clear, -1},
      {"AvCharAction7", [](uint32_t a) { AvCharAction7(a, 0x55, 6); }, 7, {0x55, 6}, G::Clear, -1},
      {"AvCharAction8", [](uint32_t a) { AvCharAction8(a, 0x56, 2); }, 8, {0x56, 2}, G::Clear, -1},
      {"AvCharAction9", [](uint32_t a) { AvCharAction9(a, 1, 901); }, 9, {1, 901}, G::Clear, -1},
      {"AvCharAction11", [](uint32_t a) { AvCharAction11(a, &kAvNoticeTestPoint, 1.5f, 143, 9); }, 11,
       {9, AvNoticeTestBits(1.5f), 143, AvNoticeTestBits(100), AvNoticeTestBits(200), 3}, G::Open, -1},
      {"AvCharAction12", [](uint32_t a) { AvCharAction12(a, 77, 5); }, 12, {77, 5}, G::Open, -1},
      {"AvCharAction13", [](uint32_t a) { AvCharAction13(a, 8); }, 13, {8}, G::Clear, -1},
      {"AvCharAction15", [](uint32_t a) { AvCharAction15(a); }, 15, {}, G::Clear, -1},
      {"AvCharAction17", [](uint32_t a) { AvCharAction17(a); }, 17, {}, G::Open, -1},
      {"AvCharAction18", [](uint32_t a) { AvCharAction18(a); }, 18, {}, G::Open, -1},
      {"AvCharAction19", [](uint32_t a) { AvCharAction19(a); }, 19, {}, G::Keep, -1},
      {"AvCharAction21", [](uint32_t a) { AvCharAction21(a, 5, 300); }, 21, {5, 0, 300, 0}, G::Clear, -1},
      {"AvCharAction22", [](uint32_t a) { AvCharAction22(a); }, 22, {}, G::Open, -1},
      {"AvCharAction23", [](uint32_t a) { AvCharAction23(a); }, 23, {}, G::Keep, -1},
      {"AvCharAction24", [](uint32_t a) { AvCharAction24(a, 2.5f); }, 24, {AvNoticeTestBits(2.5f)}, G::Keep, -1},
      {"AvCharAction25", [](uint32_t a) { AvCharAction25(a, 5, 300); }, 25, {5, 300}, G::Clear, -1},
      {"AvCharAction27", [](uint32_t a) { AvCharAction27(a, 1); }, 27, {1}, G::Clear, -1},
      {"AvCharEffect0", [](uint32_t a) { AvCharEffect0(a, 12, 1); }, -1, {12, 1}, G::Keep, 0},
      {"AvCharEffect1", [](uint32_t a) { AvCharEffect1(a); }, -1, {}, G::Keep, 1},
      {"AvCharEffect2Bar", [](uint32_t a) { AvCharEffect2Bar(a, 5, -0.25f, 7, 0); }, -1,
       {5, AvNoticeTestBits(-0.25f), AvNoticeTestBits(-0.25f), 7, 0}, G::Keep, 2},
      {"AvCharEffect3OrEnd", [](uint32_t a) { AvCharEffect3OrEnd(a, 2); }, -1, {2}, G::Keep, 3},
      {"AvCharEffect4", [](uint32_t a) { AvCharEffect4(a, 12); }, -1, {12}, G::Keep, 4},
      {"AvCharEffect5", [](uint32_t a) { AvCharEffect5(a, 1, 12); }, -1, {1, 12}, G::Keep, 5},
      {"AvCharSetLevelEffect", [](uint32_t a) { AvCharSetLevelEffect(a, 20); }, -1, {20}, G::Keep, 6},
      {"AvCharEffect7", [](uint32_t a) { AvCharEffect7(a, 5, 2); }, -1, {5, 2}, G::Keep, 7},
      {"AvCharEffect8", [](uint32_t a) { AvCharEffect8(a, 3); }, -1, {3}, G::Keep, 8},
      {"AvCharEffect9", [](uint32_t a) { AvCharEffect9(a, 7, 33); }, -1, {7, 33}, G::Keep, 9},
      {"AvCharEffect11Bar", [](uint32_t a) { AvCharEffect11Bar(a, 5, 1, -0.5f, 3, 0x4); }, -1,
       {5, 1, AvNoticeTestBits(-0.5f), AvNoticeTestBits(-0.5f), 3, 0x4}, G::Keep, 11},
      {"AvCharSetBarCeiling", [](uint32_t a) { AvCharSetBarCeiling(a, 1, 0.5f, 0.1f); }, -1,
       {1, AvNoticeTestBits(0.5f), AvNoticeTestBits(0.1f)}, G::Keep, 12},
      {"AvCharEffect13", [](uint32_t a) { AvCharEffect13(a, 0, 25); }, -1, {0, 25}, G::Keep, 13},
      {"AvCharSetBarMax", [](uint32_t a) { AvCharSetBarMax(a, 0, 300); }, -1, {0, 300}, G::Keep, 14},
      {"AvCharSetBarValueRate", [](uint32_t a) { AvCharSetBarValueRate(a, 1, 0.2f); }, -1,
       {1, AvNoticeTestBits(0.2f)}, G::Keep, 15},
      {"AvCharEffect16Bar", [](uint32_t a) { AvCharEffect16Bar(a, 0, -0.25f); }, -1,
       {0, AvNoticeTestBits(-0.25f)}, G::Keep, 16},
      {"AvCharSetStateWord", [](uint32_t a) { AvCharSetStateWord(a, 0x80); }, -1, {0x80}, G::Keep, 17},
      {"AvCharMergeStateWord", [](uint32_t a) { AvCharMergeStateWord(a, 0x800); }, -1, {0x800}, G::Keep, 18},
      {"AvCharEffect19", [](uint32_t a) { AvCharEffect19(a, 0.4f); }, -1, {AvNoticeTestBits(0.4f)}, G::Keep, 19},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset();
    // Bar notices can change these records directly, so both the data and the shown copy go back
    // to defaults, or one row's loss would carry into the next.
    view->data->health = view->shown.health = AvCharLevel{};
    view->data->energy = view->shown.energy = AvCharLevel{};
    r.call(kAvNoticeTestChar);
    // Points into the queued node itself, so it must be read before the next Reset frees that
    // node.
    const uint32_t* got = nullptr;
    if (r.action >= 0) {
      const IAgentView::ActionChar* a = view->queue.Last();
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->kind, uint32_t(r.action));
      // The other list must stay empty: a notice that queued both an action and an effect would
      // fail here.
      EXPECT_TRUE(view->effects.IsEmpty());
      got = a->params;
    } else {
      const IAgentView::EffectChar* e = view->effects.Last();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, uint32_t(r.effect));
      EXPECT_TRUE(view->queue.IsEmpty());
      got = e->params;
    }
    for (size_t k = 0; k < r.params.size(); ++k) EXPECT_EQ(got[k], r.params[k]) << "parameter " << k;
    switch (r.group) {
      case G::Keep: EXPECT_TRUE(GroupIs(kAvNoticeTestSentinel, kAvNoticeTestSentinel)); break;
      // The kind of an opened group is the action's own number, which works because the rows that
      // open one are all action rows.
      case G::Open: EXPECT_TRUE(GroupIs(kAvNoticeTestChar, uint32_t(r.action))); break;
      // Requires that the group found beforehand is gone, whatever the notice leaves in its place.
      case G::Clear: EXPECT_FALSE(GroupIs(kAvNoticeTestSentinel, kAvNoticeTestSentinel)); break;
    }

    // Agent 0, no view, a gadget's view: nothing queued anywhere, the group left.
    Reset();
    // Agent 0, one without a view and one with a gadget's view. For the second, some notices still
    // change pending data, which is tested further down; here it is the queues that must stay
    // empty.
    for (uint32_t agent : {0u, kAvNoticeTestNone, kAvNoticeTestGadget}) r.call(agent);
    EXPECT_TRUE(view->queue.IsEmpty());
    EXPECT_TRUE(view->effects.IsEmpty());
    // The template is a character view too, with lists of its own, so a notice for an unknown
    // agent must not end up there.
    EXPECT_TRUE(AvCharTemplate()->queue.IsEmpty());
    EXPECT_TRUE(AvCharTemplate()->effects.IsEmpty());
    EXPECT_TRUE(GroupIs(kAvNoticeTestSentinel, kAvNoticeTestSentinel));
    // The gadget has a view, but the character lookup answers null for it, so callers need not
    // test the kind themselves.
    EXPECT_EQ(AvGetCharView(kAvNoticeTestGadget), nullptr);
  }
  Reset();
  // The current group belongs to no view, so it would outlive this test with the sentinel still in
  // it.
  AvCharClearGroup();
}

// The character client's agent values for the bars reach the record they
// name (0 energy, 1 health), and only that one.
TEST_F(AvApiNoticeTest, BarAgentValuesReachTheirRecord) {
  for (uint32_t which : {0u, 1u}) {
    SCOPED_TRACE(which);
    Reset();
    view->data->health = view->shown.health = AvCharLevel{};
    view->data->energy = view->shown.energy = AvCharLevel{};
    // These three set the maximum, the value and the rate of change, in that order. Each takes the
    // record's number as its second argument.
    AvCharKindNotice41(kAvNoticeTestChar, which, 480);
    AvCharFloatNotice33(kAvNoticeTestChar, which, 0.25f);
    AvCharFloatNotice43(kAvNoticeTestChar, which, 0.0125f);
    // References chosen by the record number, so one set of checks covers both runs with the roles
    // swapped.
    const AvCharLevel& set = which ? view->data->health : view->data->energy;
    const AvCharLevel& other = which ? view->data->energy : view->data->health;
    EXPECT_EQ(set.maximum, 480u);
    EXPECT_EQ(set.value, 0.25f);
    // The value has to reach the view's shown copy as well as the data, or the bar on display
    // would lag behind.
    EXPECT_EQ((which ? view->shown.health : view->shown.energy).value, 0.25f) << "the view's copy";
    EXPECT_EQ(set.valueRate, 0.0125f);
    // Both records were just reset, so zeros here mean that nothing spilled over into the one not
    // named.
    EXPECT_EQ(other.maximum, 0u);
    EXPECT_EQ(other.valueRate, 0.0f);
  }
  Reset();
  AvCharClearGroup();
}

// The mark is used up by the first attack after it, and comes out as that action's fourth
// parameter.
TEST_F(AvApiNoticeTest, TheMarkGoesToTheNextAttackOnly) {
  Reset();
  AvCharMarkNextAction(kAvNoticeTestChar);
  AvCharAction3(kAvNoticeTestChar, 5, 0);
  EXPECT_EQ(view->queue.Last()->params[3], 1u);
  // The same view and target as before, but the mark was spent on the previous action, so this one
  // carries 0.
  AvCharAction21(kAvNoticeTestChar, 5, 300);
  EXPECT_EQ(view->queue.Last()->params[3], 0u);
  // The mark must not be kept for whoever attacks next: if it were, the following action of the
  // character would carry 1.
  AvCharMarkNextAction(kAvNoticeTestNone);  // no view: no mark
  AvCharAction21(kAvNoticeTestChar, 5, 300);
  EXPECT_EQ(view->queue.Last()->params[3], 0u);
  Reset();
  AvCharClearGroup();
}

TEST_F(AvApiNoticeTest, GradedEmotesOfAnyServerCountRun) {
  // Besides small counts, the edges where a signed reading turns negative: 0x80000000 becomes the
  // lowest int and 0xFFFFFFFF becomes -1. An index worked out from such a count must still stay in
  // range.
  for (uint32_t count : {0u, 3u, 15u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    Reset();
    AvCharAction7(kAvNoticeTestChar, AV_ACT_KIT_PLAIN, count);
    AvCharAction8(kAvNoticeTestChar, AV_ACT_KIT_PLAIN, count);
    // Queuing alone would not touch the grade; running the queue does. Both emotes must finish and
    // leave it empty.
    AvCharRunQueue(view);
    EXPECT_TRUE(view->queue.IsEmpty());
  }
  Reset();
  AvCharClearGroup();
}

TEST_F(AvApiNoticeTest, RefusedValuesQueueNothing) {
  struct Row {
    const char* why;
    void (*call)();
  };
  // Each row breaks one argument and leaves the rest ordinary. Records are 0 and 1, so 2 names
  // none, and AvCharEffect16Bar, which accepts 0 elsewhere, must refuse 1.
  const Row rows[] = {
      {"knock-down of 0 s", [] { AvCharEffect19(kAvNoticeTestChar, 0); }},
      {"negative knock-down", [] { AvCharEffect19(kAvNoticeTestChar, -1); }},
      {"knock-down not a number", [] { AvCharEffect19(kAvNoticeTestChar, NAN); }},
      {"endless knock-down", [] { AvCharEffect19(kAvNoticeTestChar, INFINITY); }},
      {"blow not a number", [] { AvCharEffect2Bar(kAvNoticeTestChar, 1, NAN, 0, 0); }},
      {"record 2", [] { AvCharEffect11Bar(kAvNoticeTestChar, 1, 2, -0.1f, 0, 0); }},
      {"energy notice for the health", [] { AvCharEffect16Bar(kAvNoticeTestChar, 1, -0.1f); }},
      {"endless ceiling rate", [] { AvCharSetBarCeiling(kAvNoticeTestChar, 0, 0.5f, INFINITY); }},
      {"activation not a number", [] { AvCharAction24(kAvNoticeTestChar, NAN); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Reset();
    // Cleared after Reset and right before the call, so any line found comes from the refusal.
    log.Clear();
    r.call();
    EXPECT_TRUE(view->queue.IsEmpty());
    EXPECT_TRUE(view->effects.IsEmpty());
    EXPECT_FALSE(log.Lines().empty()) << "a line says why";
    // The value must stay at exactly 1. A NaN blow that got through would also fail here, since
    // NaN equals nothing.
    EXPECT_EQ(view->data->health.value, 1.0f);
  }
  // Rates of 0 or not finite are refused; the view keeps its rates.
  view->attackFactorA = view->attackFactorB = 1;
  for (float bad : {0.0f, NAN, INFINITY}) AvCharSetRates(kAvNoticeTestChar, bad, 2);
  // The first rate is good and the second is not. Factor A must stay at 1, so the pair is judged
  // as a whole and never half applied.
  AvCharSetRates(kAvNoticeTestChar, 2, 0);
  EXPECT_EQ(view->attackFactorA, 1.0f);
  AvCharSetRates(kAvNoticeTestChar, 1.5f, 0.5f);
  EXPECT_EQ(view->attackFactorA, 1.5f);
  EXPECT_EQ(view->attackFactorB, 0.5f);
  log.Clear();
  AvCharSetRates(kAvNoticeTestNone, 1, 1);
  EXPECT_TRUE(log.Has("no character view"));
  Reset();
  AvCharClearGroup();
}

TEST_F(AvApiNoticeTest, SlotsDisplayStateAndFlags) {
  events.Start();
  Reset();
  AvCharRefreshSlots(kAvNoticeTestChar, 1);
  ASSERT_NE(view->queue.First(), view->queue.Last());
  // First and last differ, and the one follows the other directly, so there are exactly two
  // entries: action 27 for slot 0 and then for slot 1.
  EXPECT_EQ(view->queue.Next(view->queue.First()), view->queue.Last()) << "two actions";
  EXPECT_EQ(view->queue.First()->kind, 27u);
  EXPECT_EQ(view->queue.First()->params[0], 0u);
  EXPECT_EQ(view->queue.Last()->params[0], 1u);
  Reset();
  // With 1 both slots are queued even when empty; with 0 an empty hand is skipped, and this
  // character carries nothing.
  AvCharRefreshSlots(kAvNoticeTestChar, 0);
  EXPECT_TRUE(view->queue.IsEmpty()) << "no item in either hand";

  // A queued display state is dropped by the next; 0 applies at once.
  Reset();
  // A value that neither notice below sends, so the 0 read at the end must have been written by
  // the last call.
  view->displayState = 7;
  AvCharEffect3OrEnd(kAvNoticeTestChar, 2);
  // Replaces the effect queued just before instead of joining it, so the view never steps through
  // a state that is already out of date.
  AvCharEffect3OrEnd(kAvNoticeTestChar, 5);
  ASSERT_NE(view->effects.First(), nullptr);
  ASSERT_EQ(view->effects.First(), view->effects.Last()) << "one effect";
  EXPECT_EQ(view->effects.First()->params[0], 5u);
  AvCharEffect3OrEnd(kAvNoticeTestChar, 0);
  EXPECT_TRUE(view->effects.IsEmpty());
  EXPECT_EQ(AvGetCharDisplayState(kAvNoticeTestChar), 0u);
  const auto shown = events.Of<GameEvtAvDisplayState>();
  // One event for three calls: the two queued states were dropped before they ran, and the 0 was
  // applied inside its call.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->RecordAs<GameEvtAvDisplayState>()->agent, kAvNoticeTestChar);
  EXPECT_EQ(shown[0]->RecordAs<GameEvtAvDisplayState>()->value, 0u);

  // The bang, the glow and the team colouring switch.
  AvCharShowBang(kAvNoticeTestChar, 1);
  EXPECT_TRUE(view->charFlags & AV_CHAR_BANG);
  // Filter bit 0x4 goes by the bang, so the agent passes while it is shown.
  EXPECT_TRUE(AvAgentPassesFilter(kAvNoticeTestChar, 0x4));
  AvCharHideBang(kAvNoticeTestChar);
  EXPECT_FALSE(view->charFlags & AV_CHAR_BANG);
  log.Clear();
  AvCharShowBang(kAvNoticeTestChar, 8);
  AvCharSetGlow(kAvNoticeTestChar, 11);
  // One line each for bang 8 and glow 11. Neither flag may be set by a number that was refused.
  EXPECT_EQ(log.Count("in no table"), 2u);
  EXPECT_FALSE(view->charFlags & (AV_CHAR_BANG | AV_CHAR_GLOW));
  AvCharSetGlow(kAvNoticeTestChar, 2);
  // Masked with both bits and compared with both, so a glow that sets just one of them fails.
  EXPECT_EQ(view->charFlags & (AV_CHAR_GLOW | AV_CHAR_GLOW_SET), AV_CHAR_GLOW | AV_CHAR_GLOW_SET);
  // The sense is inverted: 0 sets the flag that turns team colouring off, and 1 clears it.
  AvCharSetFlag1000(kAvNoticeTestChar, 0);
  EXPECT_TRUE(view->charFlags & AV_CHAR_NO_TEAM_COLOUR);
  AvCharSetFlag1000(kAvNoticeTestChar, 1);
  EXPECT_FALSE(view->charFlags & AV_CHAR_NO_TEAM_COLOUR);

  // The state word: dead follows bit 0x10 at once, with the given up vector.
  Reset();
  // The word is also queued as an effect, but death does not wait for the queue: the flags, the
  // health of 0 and the state read back right after the call.
  AvCharSetStateWord(kAvNoticeTestChar, AV_STATE_DEAD);
  EXPECT_TRUE(view->Dead());
  EXPECT_TRUE(view->flags & AV_FLAG_GIVEN_UP);
  EXPECT_EQ(view->data->health.value, 0.0f);
  EXPECT_EQ(AvGetCharState(kAvNoticeTestChar), AV_STATE_DEAD);
  AvCharSetStateWord(kAvNoticeTestChar, 0);
  EXPECT_FALSE(view->Dead());
  EXPECT_FALSE(view->flags & AV_FLAG_GIVEN_UP);
  // The two state words above left effects queued on the view, and they are freed here.
  Reset();
  AvCharClearGroup();
}

TEST_F(AvApiNoticeTest, PendingFormsAndTheirEvents) {
  events.Start();
  // An agent without a view. Its values are kept as pending data and change inside the call, since
  // there is no queue to wait in.
  constexpr uint32_t kPending = 50;
  AvCharSetBarCeiling(kPending, 1, 0.5f, 0.1f);
  // Health starts at 1 under a ceiling of 0.5, so the blow is taken from 0.5: 0.5 - 0.25 = 0.25.
  // Taken from the value it would leave 0.75.
  AvCharEffect2Bar(kPending, 5, -0.25f, 0, 0);
  AvBarRecord r;
  AvGetCharHealth(kPending, &r);
  EXPECT_FLOAT_EQ(r.ceiling, 0.5f);
  EXPECT_FLOAT_EQ(r.fraction, 0.25f) << "from the smaller of value and ceiling";
  // The same blow again. Without the flag it would bring the health down to 0.
  AvCharEffect2Bar(kPending, 5, -0.25f, 0, 0x2);
  AvGetCharHealth(kPending, &r);
  EXPECT_FLOAT_EQ(r.fraction, 0.25f) << "flag 0x2 leaves the value";
  AvCharEffect11Bar(kPending, 5, 0, -0.5f, 0, 0x1);
  AvGetCharEnergy(kPending, &r);
  EXPECT_FLOAT_EQ(r.fraction, 1.0f) << "flag 0x1 leaves the pending value";
  // Now without the flag: 1 - 0.5 = 0.5, and the next notice takes another 0.25, which leaves the
  // 0.25 read below.
  AvCharEffect11Bar(kPending, 5, 0, -0.5f, 0, 0);
  AvCharEffect16Bar(kPending, 0, -0.25f);
  AvGetCharEnergy(kPending, &r);
  EXPECT_FLOAT_EQ(r.fraction, 0.25f);

  // Level, professions, team colour, pose and guild are kept; events go out either way.
  AvCharSetLevel(kPending, 12);
  // With a view this would queue effect 6. Without one the level is set at once, so it overrides
  // the 12 and sends its own event.
  AvCharSetLevelEffect(kPending, 13);
  AvCharSetLevel(kAvNoticeTestChar, 14);
  EXPECT_EQ(AvGetCharLevel(kPending), 13u);
  EXPECT_EQ(AvGetCharLevel(kAvNoticeTestChar), 14u);
  const auto levels = events.Of<GameEvtAvLevel>();
  // In the order of the calls: 12 and 13 for the pending agent, then 14 for the character with a
  // view.
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[1]->RecordAs<GameEvtAvLevel>()->value, 13u);
  EXPECT_EQ(levels[2]->RecordAs<GameEvtAvLevel>()->agent, kAvNoticeTestChar);
  AvCharSetProfessions(kPending, 3, 5);
  AvCharSetProfessions(kAvNoticeTestChar, 2, 0);
  uint32_t primary = 0, secondary = 0;
  AvGetAgentProfessions(kPending, &primary, &secondary);
  EXPECT_EQ(primary, 3u);
  EXPECT_EQ(secondary, 5u);
  EXPECT_EQ(view->shown.primary, 2u);
  const auto professions = events.Of<GameEvtAvProfessions>();
  ASSERT_EQ(professions.size(), 2u);
  EXPECT_EQ(professions[0]->RecordAs<GameEvtAvProfessions>()->secondary, 5u);
  AvCharSetTeamColorIndex(kPending, 4);
  AvCharSetPoseIndex(kPending, 2);
  AvCharUpdateGuildIndex(kPending, 700);
  // Unlike the index form above, this one keeps nothing for an agent without a view, so a
  // neighbouring id is used to leave the 700 just stored alone.
  AvCharSetGuildId(kPending + 1, 700);  // no pending form
  const IAgentView::CCharData* d = AvCharDataGet(kPending, false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->teamColour, 4u);
  EXPECT_EQ(d->pose, 2u);
  EXPECT_EQ(d->guild, 700u);
  EXPECT_FALSE(AvHasView(kPending + 1));
  AvCharSetTeamColorIndex(kAvNoticeTestChar, 3);
  EXPECT_EQ(AvGetCharTeamColorIndex(kAvNoticeTestChar), 3u);

  // State words: the set form sends the masked word and the whole mask; the
  // merge form only the changed bits, and nothing when none changed.
  AvCharSetStateWord(kPending, 0xFFFFFFFF);
  AvCharMergeStateWord(kPending + 2, 0x12);
  AvCharMergeStateWord(kPending + 2, 0x12);
  // Bit 0x1 is new but lies outside the mask, so no event follows, although the stored word does
  // become 0x13. Of the four calls, the first set and the first merge are the two that send.
  AvCharMergeStateWord(kPending + 2, 0x13);
  const auto states = events.Of<GameEvtAvStateFlags>();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]->RecordAs<GameEvtAvStateFlags>()->flags, 0x80008892u);
  EXPECT_EQ(states[0]->RecordAs<GameEvtAvStateFlags>()->changed, 0x80008892u);
  EXPECT_EQ(states[1]->RecordAs<GameEvtAvStateFlags>()->flags, 0x12u);
  EXPECT_EQ(states[1]->RecordAs<GameEvtAvStateFlags>()->changed, 0x12u);
  // The stored word is not masked: 0x1 is kept here even though no event reported it.
  EXPECT_EQ(AvGetCharState(kPending + 2), 0x13u);
}

}  // namespace
