// The window template CtlInstance (creation, message order, the checks that
// guard it, destruction through the class) and the message senders shared
// by every control.
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// What the test window saw, in order; shared by the class and the test.
std::vector<std::string> g_log;
// Counted up by TestWindow's destructor. SetUp clears it together with the log, since globals
// outlive a single test.
int g_destroyed = 0;

class TestWindow : public CtlWindow {
 public:
  ~TestWindow() override { ++g_destroyed; }
  void BuildLayout(CLayout* l) override {
    // Both comparisons print as 1 when they hold: the layout handed over is the window's own
    // member, and it is already bound to the window's frame.
    g_log.push_back("build " + std::to_string(l == &layout) + " " + std::to_string(l->frame == frameId));
    CtlLayoutBeginColumn(l, CTL_ALIGN_NONE, CTL_ALIGN_NONE, 0);
    CtlLayoutAddSpace(l, 33, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
    CtlLayoutEndGroup(l);
  }
  void OnCreate(uintptr_t datum) {
    // A frame id other than 0 shows that the object knows its frame before OnCreate runs.
    g_log.push_back("create " + std::to_string(datum) + " " + std::to_string(frameId != 0));
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    // Just these two messages are logged, so whatever else the framework sends cannot disturb the
    // expected order.
    if (msg->message == 75 || msg->message == FR_MSG_PREFERRED_SIZE) g_log.push_back("msg " + std::to_string(msg->message));
    if (msg->message == FR_MSG_PREFERRED_SIZE) {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // Read before PtSizeFromLayout overwrites it: a 5 here means that the procedure below has
      // already answered 5 x 6.
      g_log.push_back("answer before " + std::to_string(int(rec->answer->x)));
      PtSizeFromLayout(this, rec);
    }
    return 0;
  }
};

// A window whose layout stays empty: its preferred size is left to the handlers below.
class EmptyWindow : public CtlWindow {};

class CtlInstanceTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    g_log.clear();
    g_destroyed = 0;
  }
  // A frame of scripted procedure 0 with the window procedure pushed above it.
  template <typename T>
  FrId Window(uintptr_t datum) {
    FrId f = Create(0, 0);
    // Pushed second, the window procedure becomes entry 1 of the frame's handlers, and the datum
    // comes out again as OnCreate's argument.
    FrAddHandlerEx(f, CtlInstance<T>::Proc, 0, datum);
    return f;
  }
};

TEST_F(CtlInstanceTest, CreatesBindsAndBuildsThenHandlesBeforePassingOn) {
  Script(0, 75, [](const FrMsgRec*, uintptr_t, uintptr_t) {
    g_log.push_back("next 75");
    return 0u;
  });
  Script(0, FR_MSG_PREFERRED_SIZE, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    g_log.push_back("next 52");
    *reinterpret_cast<FrPreferredSizeRec*>(p1)->answer = {5, 6};
    return 0u;
  });
  FrId f = Window<TestWindow>(1234);
  FrSendMsg(f, 75, 0, 0);
  Vec2 size = FrGetPreferredSize(f, {0, 0});
  // The layout measured a 33-high spacer in a column: the class's answer wins over 5 x 6.
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 33);
  // The two messages run in opposite orders. Message 75 reaches the window first and the procedure
  // below second; the preferred size (52) is answered below first, so the window has the last
  // word.
  const std::vector<std::string> expected = {
      "create 1234 1", "build 1 1", "msg 75", "next 75", "next 52", "msg 52", "answer before 5",
  };
  EXPECT_EQ(g_log, expected);
  FrDestroy(f);
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(CtlInstanceTest, EmptyLayoutLeavesTheAnswerBelow) {
  Script(0, FR_MSG_PREFERRED_SIZE, Prefer(5, 6));
  FrId f = Window<EmptyWindow>(0);
  // Entry 0 is the scripted procedure and entry 1 the window procedure, whose user data holds the
  // window object. The null check has to stop the test, because the pointer is used next.
  EmptyWindow* w = reinterpret_cast<EmptyWindow*>(FrFromId(f)->handlers.entries[1].userData);
  ASSERT_NE(w, nullptr);
  // The answer is preset as if a lower handler had filled it in. An empty layout must leave it
  // alone; writing its measured 0 x 0 would wipe out 5 x 6.
  Vec2 answer = {5, 6};
  FrPreferredSizeRec rec = {100, 100, &answer};
  PtSizeFromLayout(w, &rec);
  EXPECT_EQ(answer.x, 5);
  EXPECT_EQ(answer.y, 6);
}

TEST_F(CtlInstanceTest, SecondCreationAndMessagesWithoutAnObjectAreFatal) {
  FrId f = Create(0, 0);
  // The slot stands in for the handler's user data, so the procedure can be driven by hand through
  // states the framework would not normally produce.
  uintptr_t slot = 0, datum = 0;
  auto call = [&](uint32_t message, uintptr_t p1 = 0) {
    // The record is new for each call but points to the same slot, which is how the object
    // survives from one message to the next.
    FrMsgRec rec = {f, message, &slot, 0, 0, 0};
    return CtlInstance<TestWindow>::Proc(&rec, p1, 0);
  };
  call(FR_MSG_ATTACH, reinterpret_cast<uintptr_t>(&datum));
  ASSERT_NE(slot, 0u);
  // The slot is still filled, so a second creation is refused. The first object must stay in
  // place, as the detach below expects to destroy exactly one.
  EXPECT_XQ_ASSERT(call(FR_MSG_ATTACH, reinterpret_cast<uintptr_t>(&datum)), "created twice");
  call(FR_MSG_DETACH);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(g_destroyed, 1);
  // With the slot back at 0, ordinary messages and a second detach fail with different texts.
  EXPECT_XQ_ASSERT(call(75), "without its object");
  EXPECT_XQ_ASSERT(call(FR_MSG_KEY_DOWN), "without its object");
  EXPECT_XQ_ASSERT(call(FR_MSG_DETACH), "no window");
  // The class messages pass without any check.
  for (uint32_t m : {FR_MSG_CLASS_QUERY, FR_MSG_CLASS_FIRST_USE, FR_MSG_CLASS_LAST_GONE}) {
    // The slot pointer is null, so these messages have to be answered before the procedure looks
    // for an object.
    FrMsgRec rec = {0, m, nullptr, 0, 0, 0};
    EXPECT_EQ(CtlInstance<TestWindow>::Proc(&rec, 0, 0), 0u);
  }
}

// ---- Message senders -------------------------------------------------------------

class CtlSendTest : public FrKit {};

TEST_F(CtlSendTest, CommandsCarryTheirValueAtFullPointerWidth) {
  FrId f = Create(0, 0);
  // More than 32 bits wide: a sender that cut the value to 32 bits would deliver 0x9abcdef0 and
  // fail.
  const uintptr_t wide = uintptr_t(0x123456789abcdef0ull);
  int buffer = 0;
  struct Case {
    const char* what;
    std::function<void()> send;
    uint32_t msg;
    uintptr_t p1, p2;
  };
  // The colour has its top bit set, so it also shows that a 32-bit value is widened with zeros and
  // not with its sign.
  const Case cases[] = {
      {"70", [&] { CtlSendMsg70(f); }, 70, 0, 0},
      {"80", [&] { CtlSendMsg80(f); }, 80, 0, 0},
      {"71", [&] { CtlSendMsg71(f, wide); }, 71, wide, 0},
      {"74", [&] { CtlSendMsg74(f, wide); }, 74, wide, 0},
      {"75", [&] { CtlSendMsg75(f, wide); }, 75, wide, 0},
      {"76", [&] { CtlSendMsg76(f, wide); }, 76, wide, 0},
      {"77", [&] { CtlSendMsg77(f, wide); }, 77, wide, 0},
      {"78", [&] { CtlSendMsg78(f, wide); }, 78, wide, 0},
      {"79", [&] { CtlSendMsg79(f, uintptr_t(-1)); }, 79, uintptr_t(-1), 0},
      {"query into the buffer", [&] { CtlQueryMsg70(f, &buffer); }, 70, 0, reinterpret_cast<uintptr_t>(&buffer)},
      {"72", [&] { CtlSendMsg72(f); }, 72, 0, 0},
      {"72 with a value", [&] { CtlSendMsg72Arg(f, wide); }, 72, wide, 0},
      {"73 with a value", [&] { CtlSendMsg73Arg(f, wide); }, 73, wide, 0},
      {"73 into a result", [&] { CtlSendMsg73(f, &buffer); }, 73, 0, reinterpret_cast<uintptr_t>(&buffer)},
      {"74 as a colour", [&] { CtlTextMlSetColor(f, 0xFF102030); }, 74, 0xFF102030, 0},
      {"74 as an edit's limit", [&] { CtlEditSetLimit(f, 6); }, 74, 6, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ClearLog();
    k.send();
    // Stops here unless exactly one message was sent, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].msg, k.msg);
    EXPECT_EQ(calls[0].p1, k.p1);
    EXPECT_EQ(calls[0].p2, k.p2);
  }

  CtlPairRec got = {};
  Script(0, 73, [&got](const FrMsgRec*, uintptr_t p1, uintptr_t p2) {
    EXPECT_EQ(p2, 0u);
    // Copied while the message is handled, because p1 is merely a pointer to the record and got is
    // read after the send returns.
    got = *reinterpret_cast<const CtlPairRec*>(p1);
    return 0u;
  });
  CtlSendMsg73Pair(f, wide, reinterpret_cast<uintptr_t>(&buffer));
  EXPECT_EQ(got.first, wide);
  EXPECT_EQ(got.second, reinterpret_cast<uintptr_t>(&buffer));
}

TEST_F(CtlSendTest, GettersReturnThePresetUnlessAProcedureAnswers) {
  FrId silent = Create(0, 0);
  FrId answering = Create(0, 1);
  for (uint32_t m : {71u, 72u, 73u})
    Script(1, m, [m](const FrMsgRec*, uintptr_t, uintptr_t p2) {
      *reinterpret_cast<uint32_t*>(p2) = 1000 + m;
      return 0u;
    });
  EXPECT_EQ(CtlGetMsg71(silent), 0u);
  EXPECT_EQ(CtlGetMsg72(silent), 0u);
  EXPECT_EQ(CtlGetMsg73(silent), 0u);
  // Nobody handles message 90, so the caller's preset comes back unchanged. Further down, a preset
  // of 7 is replaced by 1072.
  EXPECT_EQ(CtlGetMsg(silent, 90, 0, 0xdeadbeef), 0xdeadbeefu);
  EXPECT_EQ(CtlGetMsg71(answering), 1071u);
  EXPECT_EQ(CtlGetMsg72(answering), 1072u);
  EXPECT_EQ(CtlGetMsg73(answering), 1073u);
  EXPECT_EQ(CtlGetMsg(answering, 72, 0, 7), 1072u);
}

}  // namespace
