// Handler stacks, sending, notifications and broadcasts.
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/frame/FrKit.h"

#include <algorithm>

namespace {

class FrMsgTest : public FrKit {};

// The procedures that received message `msg` in order.
std::vector<uint32_t> ProcsOf(const std::vector<FrKitCall>& calls, uint32_t msg) {
  std::vector<uint32_t> out;
  for (const FrKitCall& c : calls)
    if (c.msg == msg) out.push_back(c.proc);
  return out;
}

TEST_F(FrMsgTest, ClassQueryStacksTheBaseWithItsFlagsAndUserData) {
  const uintptr_t top = 0x70, base = 0x58;
  Script(0, FR_MSG_CLASS_QUERY, Base(1, 3, base));
  uintptr_t attached[2] = {};
  uint32_t attachFlags[2] = {};
  for (uint32_t p : {0u, 1u})
    Script(p, FR_MSG_ATTACH, [&, p](const FrMsgRec* m, uintptr_t p1, uintptr_t) {
      attached[p] = *reinterpret_cast<const uintptr_t*>(p1);
      attachFlags[p] = m->handlerFlags;
      EXPECT_EQ(m->handlerIndex, 0u);
      return 0u;
    });
  FrId f = Create(0, 0, top);
  EXPECT_EQ(attached[0], top);
  EXPECT_EQ(attached[1], base);
  EXPECT_EQ(attachFlags[1], 3u | FR_HANDLER_ATTACHED);
  EXPECT_EQ(attachFlags[0], FR_HANDLER_ATTACHED);
  // The base bottom, attached first; each procedure's first use (5) before its query (4).
  EXPECT_EQ(CallsOf({4, 5, 9}), (std::vector<std::pair<FrId, uint32_t>>{{0, 5}, {0, 4}, {0, 5}, {0, 4}, {f, 9}, {f, 9}}));
  EXPECT_EQ(ProcsOf(calls, FR_MSG_ATTACH), (std::vector<uint32_t>{1, 0}));
  const FrHandlerStack& stack = FrGetRecord(f)->handlers;
  ASSERT_EQ(stack.entries.Count(), 2u);
  EXPECT_EQ(stack.entries[0].proc, Proc(1));
  EXPECT_EQ(stack.entries[1].proc, Proc(0));

  ClearLog();
  Create(0, 0);
  EXPECT_EQ(ProcsOf(calls, FR_MSG_CLASS_FIRST_USE), std::vector<uint32_t>{});
  EXPECT_EQ(ProcsOf(calls, FR_MSG_CLASS_QUERY), (std::vector<uint32_t>{0, 1}));
}

// A handler pushed by an attach of the creation (the base's or the top's)
// is attached once, by its push, with its own user data; the creation goes
// on with the entries it made.
TEST_F(FrMsgTest, AHandlerPushedByAnAttachOfTheCreationIsAttachedOnce) {
  Script(0, FR_MSG_CLASS_QUERY, Base(1, 0, 0x11));
  Script(2, FR_MSG_ATTACH, KeepUserData());
  const struct {
    uint32_t adder;
    std::vector<uint32_t> attached;
  } cases[] = {{1, {1, 2, 0}}, {0, {1, 0, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pushed by procedure " << c.adder);
    Script(c.adder, FR_MSG_ATTACH, [](const FrMsgRec* m, uintptr_t, uintptr_t) {
      FrAddHandlerEx(m->frameId, Proc(2), 0, 0x22);
      return 0u;
    });
    ClearLog();
    FrId f = Create(0, 0, 0x10);
    EXPECT_EQ(ProcsOf(calls, FR_MSG_ATTACH), c.attached);
    const FrHandlerStack& stack = FrGetRecord(f)->handlers;
    ASSERT_EQ(stack.entries.Count(), 3u);
    EXPECT_EQ(stack.entries[2].proc, Proc(2));
    EXPECT_EQ(stack.entries[2].userData, 0x22u);
    Unscript(c.adder, FR_MSG_ATTACH);
    FrDestroy(f);
  }
}

TEST_F(FrMsgTest, LastStackGoneTellsEveryClassLastRegisteredFirst) {
  Script(2, FR_MSG_CLASS_QUERY, Base(3));
  for (uint32_t p : {0u, 2u, 1u}) Create(0, p);
  ClearLog();
  FrShutdown();
  std::vector<uint32_t> procs = {0, 1, 2, 3};
  std::sort(procs.begin(), procs.end(), [](uint32_t a, uint32_t b) {
    return reinterpret_cast<uintptr_t>(Proc(a)) > reinterpret_cast<uintptr_t>(Proc(b));
  });
  EXPECT_EQ(ProcsOf(calls, FR_MSG_CLASS_LAST_GONE), procs);
  // A new life of the table: first use again.
  Restart();
  ClearLog();
  Create(0, 0);
  EXPECT_EQ(ProcsOf(calls, FR_MSG_CLASS_FIRST_USE), std::vector<uint32_t>{0});
}

TEST_F(FrMsgTest, ClassChainsThatLoopOrRunOnAreFatal) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> bases;  // procedure, its base
  } cases[] = {
      {"itself", {{0, 0}}},
      {"two", {{0, 1}, {1, 0}}},
      {"three", {{0, 1}, {1, 2}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [proc, base] : c.bases) Script(proc, FR_MSG_CLASS_QUERY, Base(base));
    EXPECT_XQ_ASSERT(Create(0, 0), "FrMsg");
    // What the broken creation left is freed; the next case starts clean.
    Restart();
    for (auto [proc, base] : c.bases) Unscript(proc, FR_MSG_CLASS_QUERY);
  }
  // Base flags with bit 31 are refused too.
  Script(0, FR_MSG_CLASS_QUERY, Base(1, FR_HANDLER_ATTACHED));
  EXPECT_XQ_ASSERT(Create(0, 0), "FrMsg");
}

TEST_F(FrMsgTest, Sending) {
  const uint32_t kMsg = 70;
  struct Case {
    const char* name;
    std::function<uint32_t(FrKit&, FrId f)> run;  // f: a frame of procedure 0 over base 1
    uint32_t result;
    std::vector<uint32_t> procsCalled;  // with kMsg
  };
  auto script = [this](uint32_t proc, uint32_t msg, Action a) { Script(proc, msg, std::move(a)); };
  Case cases[] = {
      {"top answers", [&](FrKit&, FrId f) {
         script(0, kMsg, Answer(5));
         return FrSendMsg(f, kMsg, 0, 0);
       }, 5, {0}},
      {"passed on to the base", [&](FrKit&, FrId f) {
         script(0, kMsg, CallNext());
         script(1, kMsg, Answer(6));
         return FrSendMsg(f, kMsg, 0, 0);
       }, 6, {0, 1}},
      {"passed on from the bottom", [&](FrKit&, FrId f) {
         script(0, kMsg, CallNext());
         script(1, kMsg, CallNext());
         return FrSendMsg(f, kMsg, 0, 0);
       }, 0, {0, 1}},
      {"only handlers detached", [&](FrKit&, FrId f) {
         for (FrHandlerEntry& e : FrGetRecord(f)->handlers.entries) e.flags &= ~FR_HANDLER_ATTACHED;
         script(0, kMsg, Answer(5));
         return FrSendMsg(f, kMsg, 0, 0);
       }, 0, {}},
      {"a detached top is stepped over", [&](FrKit&, FrId f) {
         FrGetRecord(f)->handlers.entries[1].flags &= ~FR_HANDLER_ATTACHED;
         script(1, kMsg, Answer(4));
         return FrSendMsg(f, kMsg, 0, 0);
       }, 4, {1}},
      {"flag in both masks stays set", [&](FrKit&, FrId f) {
         FrSetHandlerFlags(f, Proc(1), 0x24, 0x21);
         script(0, kMsg, CallNext());
         script(1, kMsg, [](const FrMsgRec* m, uintptr_t, uintptr_t) { return m->handlerFlags; });
         return FrSendMsg(f, kMsg, 0, 0);
       }, 0x24 | 0x2 | FR_HANDLER_ATTACHED, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script(0, FR_MSG_CLASS_QUERY, Base(1, 0x2));
    FrId f = Create(0, 0);
    ClearLog();
    EXPECT_EQ(c.run(*this, f), c.result);
    EXPECT_EQ(ProcsOf(calls, kMsg), c.procsCalled);
    for (uint32_t p : {0u, 1u}) Unscript(p, kMsg);
    FrDestroy(f);
  }
}

TEST_F(FrMsgTest, PassingOnFromAttachOrDetachCallsNothing) {
  Script(0, FR_MSG_CLASS_QUERY, Base(1));
  Script(0, FR_MSG_ATTACH, CallNext());
  Script(0, FR_MSG_DETACH, CallNext());
  FrId f = Create(0, 0);
  FrDestroy(f);
  EXPECT_EQ(ProcsOf(calls, FR_MSG_ATTACH), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(ProcsOf(calls, FR_MSG_DETACH), (std::vector<uint32_t>{0, 1}));
}

TEST_F(FrMsgTest, OwnNotificationAnsweredKeepsItFromTheParent) {
  FrId parent = Create(0, 1);
  FrId child = Create(parent, 0);
  ClearLog();
  Script(1, FR_MSG_CHILD_NOTIFY, Answer(9));
  EXPECT_EQ(FrNotifyParent(child, 6, 1, 2), 9u);  // unanswered: the parent's result
  EXPECT_EQ(CallsOf({46, 47}), (std::vector<std::pair<FrId, uint32_t>>{{child, 47}, {parent, 46}}));
  ClearLog();
  Script(0, FR_MSG_OWN_NOTIFY, SetResult(7));
  EXPECT_EQ(FrNotifyParent(child, 6, 1, 2), 7u);
  EXPECT_EQ(CallsOf({46, 47}), (std::vector<std::pair<FrId, uint32_t>>{{child, 47}}));
  EXPECT_XQ_ASSERT(FrNotifyParent(child, 5, 0, 0), "FrMsg");
}

// A detach of the tear-down may pop its own entry off the top or push
// another (attached by its push): every handler attached still hears its
// detach once, the top first.
TEST_F(FrMsgTest, DetachesOfATearDownMayPopOrPushHandlers) {
  const struct {
    const char* name;
    bool push;
    std::vector<uint32_t> detached;
  } cases[] = {{"pops its own entry", false, {1, 0}}, {"pushes another", true, {1, 2, 0}}};
  Script(2, FR_MSG_ATTACH, KeepUserData());
  Script(2, FR_MSG_DETACH, FreeUserData());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrId f = Create(0, 0);
    FrAddHandler(f, Proc(1), 0);
    Script(1, FR_MSG_DETACH, [push = c.push](const FrMsgRec* m, uintptr_t, uintptr_t) {
      if (push)
        FrAddHandlerEx(m->frameId, Proc(2), 0, 0x22);
      else
        FrPopHandler(m->frameId, 1);
      return 0u;
    });
    ClearLog();
    FrDestroy(f);
    EXPECT_FALSE(FrExists(f));
    EXPECT_EQ(ProcsOf(calls, FR_MSG_DETACH), c.detached);
    Unscript(1, FR_MSG_DETACH);
  }
}

TEST_F(FrMsgTest, ReplacingASlotWhoseObjectIsFreedOnDetach) {
  Script(0, FR_MSG_ATTACH, KeepUserData());
  Script(0, FR_MSG_DETACH, FreeUserData());
  FrId f = Create(0, 0, 0x1234);
  ASSERT_EQ(FrGetRecord(f)->handlers.entries[0].userData, 0x1234u);
  ClearLog();
  Script(1, FR_MSG_ATTACH, KeepUserData());
  FrSetHandlerEx(f, 0, Proc(1), 0, 0x77);
  EXPECT_EQ(CallsOf({9, 11}), (std::vector<std::pair<FrId, uint32_t>>{{f, 11}, {f, 9}}));
  EXPECT_TRUE(FrHasHandler(f, Proc(1)));
  EXPECT_FALSE(FrHasHandler(f, Proc(0)));
  EXPECT_EQ(FrGetRecord(f)->handlers.entries[0].userData, 0x77u);
  // A procedure that keeps its object past the detach is still a fault.
  EXPECT_XQ_ASSERT(FrSetHandler(f, 0, Proc(2), 0), "FrMsg");
}

// The detach of a slot being replaced may pop that slot off the top: the
// replacement has no slot left and is not attached.
TEST_F(FrMsgTest, ADetachPoppingTheSlotBeingReplacedEndsTheReplacement) {
  FrId f = Create(0, 0);
  FrAddHandler(f, Proc(1), 0);
  Script(1, FR_MSG_DETACH, [](const FrMsgRec* m, uintptr_t, uintptr_t) {
    FrPopHandler(m->frameId, 1);
    return 0u;
  });
  ClearLog();
  FrSetHandler(f, 1, Proc(2), 0);
  EXPECT_EQ(ProcsOf(calls, FR_MSG_DETACH), (std::vector<uint32_t>{1}));
  EXPECT_EQ(ProcsOf(calls, FR_MSG_ATTACH), (std::vector<uint32_t>{}));
  EXPECT_EQ(FrGetRecord(f)->handlers.entries.Count(), 1u);
  EXPECT_FALSE(FrHasHandler(f, Proc(2)));
}

TEST_F(FrMsgTest, AddedHandlersSitOnTopAndPopOnlyFromThere) {
  FrId f = Create(0, 0);
  EXPECT_EQ(FrAddHandler(f, Proc(1), 0), 1u);
  EXPECT_EQ(FrAddHandlerEx(f, Proc(2), 0, 5), 2u);
  Script(2, 70, Answer(2));
  EXPECT_EQ(FrSendMsg(f, 70, 0, 0), 2u);
  EXPECT_XQ_ASSERT(FrPopHandler(f, 1), "FrMsg");
  FrSetHandler(f, 2, nullptr, 0);
  FrPopHandler(f, 2);
  EXPECT_EQ(FrGetRecord(f)->handlers.entries.Count(), 2u);
  EXPECT_XQ_ASSERT(FrSendMsg(f, 69, 0, 0), "FrMsg");
  EXPECT_XQ_ASSERT(FrSendToTop(&FrGetRecord(f)->handlers, FR_MSG_ATTACH, 0, 0), "FrMsg");
  EXPECT_XQ_ASSERT(FrBroadcastMsg(69, 0, 0), "FrMsg");
  EXPECT_XQ_ASSERT(FrSetHandlerFlags(f, Proc(0), FR_HANDLER_ATTACHED, 0), "FrMsg");
  EXPECT_XQ_ASSERT(FrSetHandler(f, 5, Proc(1), 0), "FrMsg");
}

// Past the entries kept in the stack itself the entries move to the heap;
// every push and pop, also from inside a send, leaves sends at the new top.
TEST_F(FrMsgTest, SendsReachTheTopAsTheStackGrowsAndShrinks) {
  FrId f = Create(0, 0);
  for (uint32_t p = 0; p < 7; ++p) Script(p, 70, Answer(10 + p));
  EXPECT_EQ(FrSendMsg(f, 70, 0, 0), 10u);
  for (uint32_t p = 1; p < 7; ++p) {
    FrAddHandler(f, Proc(p), 0);
    EXPECT_EQ(FrSendMsg(f, 70, 0, 0), 10 + p);
  }
  for (uint32_t p = 6; p > 0; --p) {
    FrPopHandler(f, p);
    EXPECT_EQ(FrSendMsg(f, 70, 0, 0), 9 + p);
  }
  // A top that pushes past the inline entries, then passes on from its old place.
  FrAddHandler(f, Proc(1), 0);
  FrAddHandler(f, Proc(2), 0);
  Script(2, 70, [f](const FrMsgRec* m, uintptr_t p1, uintptr_t p2) {
    FrAddHandler(f, Proc(3), 0);
    FrAddHandler(f, Proc(4), 0);
    return FrCallNextProc(m, p1, p2);
  });
  EXPECT_EQ(FrSendMsg(f, 70, 0, 0), 11u);
  EXPECT_EQ(FrSendMsg(f, 70, 0, 0), 14u);
}

// A procedure writes its user data through the pointer it was handed, also
// after pushing handlers in the same call: the entry must not have moved,
// whether it lives in the stack itself or in the heap's first block.
TEST_F(FrMsgTest, UserDataWrittenAfterPushingHandlersIsKept) {
  for (uint32_t below : {0u, 4u}) {  // entries under the writer besides the frame's own
    SCOPED_TRACE(below);
    FrId f = Create(0, 0);
    for (uint32_t i = 0; i < below; ++i) FrAddHandler(f, Proc(1), 0);
    const uint32_t writer = FrAddHandler(f, Proc(2), 0);
    Script(2, 70, [f](const FrMsgRec* m, uintptr_t, uintptr_t) {
      for (int i = 0; i < 20; ++i) FrAddHandler(f, Proc(3), 0);
      *m->userData += 1;
      return 0u;
    });
    FrSendToTop(&FrGetRecord(f)->handlers, 70, 0, 0);
    EXPECT_EQ(FrGetRecord(f)->handlers.entries[writer].userData, 1u);
    Unscript(2, 70);
    FrDestroy(f);
  }
}

class FrBroadcastTest : public FrKit {
 protected:
  static constexpr uint32_t kMsg = 0x10000001;
  std::vector<FrId> Heard() {
    std::vector<FrId> out;
    for (const FrKitCall& c : calls)
      if (c.msg == kMsg) out.push_back(c.frame);
    calls.clear();
    return out;
  }
  void Broadcast() { FrBroadcastMsg(kMsg, 1, 2); }
};

TEST_F(FrBroadcastTest, ListenersAreCalledInSubscriptionOrder) {
  FrId a = Create(0, 0), b = Create(0, 0), c = Create(0, 0);
  for (FrId f : {b, a, c, b}) FrListen(f, kMsg);
  ClearLog();
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{b, a, c}));
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{b, a, c}));
  FrUnlisten(b, kMsg);
  FrListen(b, kMsg);
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, c, b}));
  FrUnlisten(a, kMsg);
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{c, b}));
}

TEST_F(FrBroadcastTest, ChangesDuringABroadcast) {
  FrId a = Create(0, 0), b = Create(0, 0), c = Create(0, 0);
  FrListen(a, kMsg);
  FrListen(b, kMsg);
  // c subscribes while a is being called: not called now, then between a and b.
  Script(0, kMsg, [c](const FrMsgRec*, uintptr_t, uintptr_t) {
    FrListen(c, kMsg);
    return 0u;
  }, a);
  ClearLog();
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, b}));
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, c, b}));

  // a destroys c before c's turn: the others keep their calls and order.
  Script(0, kMsg, Destroy(c), a);
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, b}));
  // b destroys itself in its own call.
  Unscript(0, kMsg, a);
  Script(0, kMsg, Destroy(), b);
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, b}));
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a}));
}

TEST_F(FrBroadcastTest, BroadcastFromInsideACallReachesOnlyThoseAlreadyCalled) {
  FrId a = Create(0, 0), b = Create(0, 0), c = Create(0, 0);
  for (FrId f : {a, b, c}) FrListen(f, kMsg);
  int depth = 0;
  Script(0, kMsg, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    if (depth++ == 0) Broadcast();
    return 0u;
  }, b);
  ClearLog();
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, b, a, b, c}));
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, b, c}));
}

TEST_F(FrBroadcastTest, SubscribingInsideANestedBroadcastSkipsBothWalks) {
  FrId a = Create(0, 0), b = Create(0, 0), c = Create(0, 0), d = Create(0, 0);
  for (FrId f : {a, b, c}) FrListen(f, kMsg);
  int depth = 0;
  // b broadcasts again; a, called in that inner walk, subscribes d.
  Script(0, kMsg, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    if (depth == 1) FrListen(d, kMsg);
    return 0u;
  }, a);
  std::vector<FrId> untilInnerEnds;
  Script(0, kMsg, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    if (depth++ == 0) {
      Broadcast();
      untilInnerEnds = Heard();
    }
    return 0u;
  }, b);
  ClearLog();
  Broadcast();
  // The inner walk still reaches b, moved up by d; the outer one goes on with c.
  EXPECT_EQ(untilInnerEnds, (std::vector<FrId>{a, b, a, b}));
  EXPECT_EQ(Heard(), (std::vector<FrId>{c}));
  Broadcast();
  EXPECT_EQ(Heard(), (std::vector<FrId>{a, d, b, c}));
}

TEST_F(FrBroadcastTest, ManyUnsubscribedLeaveTheOthersInOrder) {
  // Enough leave that the listener closes the gaps; each one left must
  // still find its own subscription afterwards.
  std::vector<FrId> frames, kept;
  for (int i = 0; i < 40; ++i) {
    frames.push_back(Create(0, 0));
    FrListen(frames.back(), kMsg);
  }
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 1)
      kept.push_back(frames[size_t(i)]);
    else
      FrUnlisten(frames[size_t(i)], kMsg);
  }
  ClearLog();
  Broadcast();
  EXPECT_EQ(Heard(), kept);
  FrUnlisten(kept[3], kMsg);
  kept.erase(kept.begin() + 3);
  FrListen(frames[0], kMsg);
  kept.push_back(frames[0]);
  FrDestroy(kept[0]);
  kept.erase(kept.begin());
  Broadcast();
  EXPECT_EQ(Heard(), kept);
}

TEST_F(FrBroadcastTest, SendingAndBroadcastingAllocateNothingOnceWarm) {
  Script(0, FR_MSG_CLASS_QUERY, Base(1));
  Script(0, 70, CallNext());
  std::vector<FrId> frames;
  for (int i = 0; i < 50; ++i) {
    frames.push_back(Create(0, 0));
    FrListen(frames.back(), kMsg);
  }
  Broadcast();
  AllocCounter counter;
  for (FrId f : frames) FrSendMsg(f, 70, 0, 0);
  Broadcast();
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

}  // namespace
