// The interface-state machine driven as the wizard screens drive it: each
// step's answer and the links it leaves behind, the caller's errors included.
#include "Ui/UiInterfaceStateApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "@current" then "state:nNEXT/bBACK" for every state with a link set.
std::string UiIfsDump(const UiInterfaceState& s) {
  std::string out = "@" + std::to_string(s.current);
  for (uint32_t i = 0; i < s.links.Count(); ++i) {
    const UiInterfaceStateLinks& l = s.links[i];
    if (l.next == -1 && l.back == -1) continue;
    out += " " + std::to_string(i) + ":";
    if (l.next != -1) out += "n" + std::to_string(l.next);
    if (l.back != -1) out += "b" + std::to_string(l.back);
  }
  return out;
}

enum class UiIfsOp { kSetNext, kGoForward, kGoBack, kEnter, kSet, kSetBack, kGetBack, kGetNext };

constexpr int32_t kUiIfsAsserts = -100;  // the step is a fatal assertion and changes nothing
constexpr int32_t kUiIfsNoAnswer = -200;

struct UiIfsStep {
  UiIfsOp op;
  int32_t a, b;
  int32_t answer;     // kUiIfsAsserts, kUiIfsNoAnswer, or what the operation answers
  const char* after;  // UiIfsDump afterwards
};

int32_t UiIfsRun(UiInterfaceState* s, const UiIfsStep& step) {
  switch (step.op) {
    case UiIfsOp::kSetNext: UiInterfaceStateSetNext(s, step.a); return kUiIfsNoAnswer;
    case UiIfsOp::kGoForward: return UiInterfaceStateGoForward(s);
    case UiIfsOp::kGoBack: return UiInterfaceStateGoBack(s);
    case UiIfsOp::kEnter: return UiInterfaceStateEnter(s, step.a) ? 1 : 0;
    case UiIfsOp::kSet: UiInterfaceStateSet(s, step.a); return kUiIfsNoAnswer;
    case UiIfsOp::kSetBack: UiInterfaceStateSetBack(s, step.a, step.b); return kUiIfsNoAnswer;
    case UiIfsOp::kGetBack: return UiInterfaceStateGetBack(s);
    case UiIfsOp::kGetNext: return UiInterfaceStateGetNext(s);
  }
  return kUiIfsNoAnswer;
}

TEST(UiInterfaceState, ScriptOfAWizard) {
  using enum UiIfsOp;
  const UiIfsStep kSteps[] = {
      {kSetNext, 1, 0, kUiIfsNoAnswer, "@0 0:n1"},
      {kGoForward, 0, 0, 1, "@1 0:n1 1:b0"},
      {kGetBack, 0, 0, 0, "@1 0:n1 1:b0"},
      // A sibling: it inherits the way back, and the parent now leads to it.
      {kEnter, 2, 0, 1, "@2 0:n2 1:b0 2:b0"},
      {kGoBack, 0, 0, 0, "@0 0:n2 1:b0 2:b0"},
      {kGetNext, 0, 0, 2, "@0 0:n2 1:b0 2:b0"},
      {kGoForward, 0, 0, 2, "@2 0:n2 1:b0 2:b0"},
      {kEnter, 2, 0, 0, "@2 0:n2 1:b0 2:b0"},
      // One past the last state is a marker the screens may set, not a place to go.
      {kSetNext, 6, 0, kUiIfsNoAnswer, "@2 0:n2 1:b0 2:n6b0"},
      {kGoForward, 0, 0, kUiIfsAsserts, "@2 0:n2 1:b0 2:n6b0"},
      {kSetNext, 2, 0, kUiIfsAsserts, "@2 0:n2 1:b0 2:n6b0"},
      {kSetBack, 3, 3, kUiIfsAsserts, "@2 0:n2 1:b0 2:n6b0"},
      {kSetBack, 6, 0, kUiIfsAsserts, "@2 0:n2 1:b0 2:n6b0"},
      {kSetBack, 3, 1, kUiIfsNoAnswer, "@2 0:n2 1:b0 2:n6b0 3:b1"},
      {kGoBack, 0, 0, 0, "@0 0:n2 1:b0 2:n6b0 3:b1"},
      {kGoBack, 0, 0, kUiIfsAsserts, "@0 0:n2 1:b0 2:n6b0 3:b1"},
      // A sibling of a state without a parent: no parent link to point at it.
      {kEnter, 4, 0, 1, "@4 0:n2 1:b0 2:n6b0 3:b1"},
      {kEnter, 6, 0, kUiIfsAsserts, "@4 0:n2 1:b0 2:n6b0 3:b1"},
      {kSet, 6, 0, kUiIfsAsserts, "@4 0:n2 1:b0 2:n6b0 3:b1"},
      {kSet, -1, 0, kUiIfsAsserts, "@4 0:n2 1:b0 2:n6b0 3:b1"},
      {kSet, 5, 0, kUiIfsNoAnswer, "@5 0:n2 1:b0 2:n6b0 3:b1"},
  };
  UiInterfaceState s = UiInterfaceStateInit(6, 0);
  ASSERT_EQ(UiIfsDump(s), "@0");
  int n = 0;
  for (const UiIfsStep& step : kSteps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    if (step.answer == kUiIfsAsserts)
      EXPECT_XQ_ASSERT(UiIfsRun(&s, step), "UiInterfaceState");
    else
      EXPECT_EQ(UiIfsRun(&s, step), step.answer);
    EXPECT_EQ(UiIfsDump(s), step.after);
  }
}

TEST(UiInterfaceState, LinksOfAnotherState) {
  UiInterfaceState s = UiInterfaceStateInit(4, 1);
  UiInterfaceStateSetNextOf(&s, 3, 2);
  UiInterfaceStateSetBack(&s, 3, 0);
  UiInterfaceStateSetNextOf(&s, 2, 9);  // the value itself is never checked
  EXPECT_EQ(UiIfsDump(s), "@1 2:n9 3:n2b0");
  EXPECT_EQ(UiInterfaceStateGetNextOf(&s, 3), 2);
  EXPECT_EQ(UiInterfaceStateGetBackOf(&s, 3), 0);
  EXPECT_EQ(UiInterfaceStateGetNextOf(&s, 1), -1);

  EXPECT_XQ_ASSERT(UiInterfaceStateSetNextOf(&s, 2, 2), "to itself");
  EXPECT_XQ_ASSERT(UiInterfaceStateSetNextOf(&s, 4, 0), "invalid state");
  EXPECT_XQ_ASSERT(UiInterfaceStateGetNextOf(&s, -1), "invalid state");
  EXPECT_XQ_ASSERT(UiInterfaceStateGetBackOf(&s, 4), "invalid state");
  EXPECT_EQ(UiIfsDump(s), "@1 2:n9 3:n2b0");

  // The current state's forms are the given-state forms at the current state.
  for (int32_t state : {1, 2, 3}) {
    UiInterfaceStateSet(&s, state);
    EXPECT_EQ(UiInterfaceStateGetNext(&s), UiInterfaceStateTest(&s));
    EXPECT_EQ(UiInterfaceStateGetNext(&s), UiInterfaceStateGetNextOf(&s, state));
    EXPECT_EQ(UiInterfaceStateGetBack(&s), UiInterfaceStateGetBackOf(&s, state));
  }
}

TEST(UiInterfaceState, WithoutStatesOrCurrentState) {
  AllocCounter counter;
  UiInterfaceState empty(0);
  const UiInterfaceState copy = empty;
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_FALSE(UiInterfaceStateIsValid(&copy, 0));
  EXPECT_FALSE(UiInterfaceStateIsValid(&empty, -1));
  EXPECT_XQ_ASSERT(UiInterfaceStateInit(0, 0), "invalid state");
  EXPECT_XQ_ASSERT(UiInterfaceStateGetBack(&empty), "invalid state");

  // Constructed, a machine has its states but none current until one is set.
  UiInterfaceState s(3);
  EXPECT_EQ(UiIfsDump(s), "@-1");
  EXPECT_TRUE(UiInterfaceStateIsValid(&s, 2));
  EXPECT_FALSE(UiInterfaceStateIsValid(&s, 3));
  EXPECT_FALSE(UiInterfaceStateIsValid(&s, -1));
  EXPECT_XQ_ASSERT(UiInterfaceStateTest(&s), "invalid state");
  EXPECT_XQ_ASSERT(UiInterfaceStateSetNext(&s, 1), "invalid state");
  UiInterfaceStateSet(&s, 0);
  UiInterfaceStateSetNext(&s, 1);
  EXPECT_EQ(UiIfsDump(s), "@0 0:n1");
}

TEST(UiInterfaceState, CopyKeepsLinksOfItsOwn) {
  UiInterfaceState a = UiInterfaceStateInit(3, 0);
  UiInterfaceStateSetNext(&a, 1);
  UiInterfaceState b = a;
  UiInterfaceStateGoForward(&b);
  UiInterfaceStateSetNext(&b, 2);
  EXPECT_EQ(UiIfsDump(a), "@0 0:n1");
  EXPECT_EQ(UiIfsDump(b), "@1 0:n1 1:n2b0");
  a = b;
  UiInterfaceStateGoForward(&b);
  EXPECT_EQ(UiIfsDump(a), "@1 0:n1 1:n2b0");
  EXPECT_EQ(UiIfsDump(b), "@2 0:n1 1:n2b0 2:b1");
}

}  // namespace
