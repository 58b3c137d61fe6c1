// The UI control instance: each message reaches its operation with the right
// argument and then the handler below; control messages and game events stay
// with the class; the object's life from attach to detach and the checks
// that guard it.
#include "Engine/Frame/FrInternal.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// Checks how UiCtlInstanceProc<T> turns frame messages into calls on an object that it creates at
// attach and destroys at detach. UiInstLogger appends a line to this log for its operations, and
// scripted procedure 0, sitting below it, appends a "next" line, so a single list shows which
// calls were made, with which arguments and in what order. The log is global because the procedure
// owns the objects, and some lines are written while they are being destroyed. SetUp empties it,
// and tests clear it again after attaching. The last test leaves the framework out and drives the
// procedure with a record of its own.
std::vector<std::string> g_uiInstLog;

// For example, "OnTick" with 11 gives "OnTick 11".
std::string UiInstEntry(const char* what, uintptr_t a) { return std::string(what) + " " + std::to_string(a); }

// Logs every operation with its argument; answers control message 72 and
// game event 0x10000010 through r.
class UiInstLogger : public UiCtlInstance {
 public:
  // The default name lets the procedure create the object without arguments. Only the pointer is
  // kept and the destructor still reads it, so the name must outlive the object; string literals
  // do.
  explicit UiInstLogger(const char* name = "obj") : m_name(name) {}
  ~UiInstLogger() override { g_uiInstLog.push_back(std::string(m_name) + " destroyed"); }
  void OnPreDraw(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnPreDraw", p)); }
  void OnTick(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnTick", p)); }
  void OnBackground(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnBackground", p)); }
  void OnChar(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnChar", p)); }
  // Receives the message's second parameter, as OnMargins does; the case table marks both with R.
  void OnCloseQuery(uintptr_t r) override { g_uiInstLog.push_back(UiInstEntry("OnCloseQuery", r)); }
  void OnPaint(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnPaint", p)); }
  // Logs the object's own frame id and not the argument, which shows that the id is already set
  // when this operation runs.
  void OnAttach(uintptr_t) override { g_uiInstLog.push_back("OnAttach " + std::to_string(frameId)); }
  void OnDetach() override { g_uiInstLog.push_back(std::string(m_name) + " OnDetach"); }
  void OnEnable(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnEnable", p)); }
  void OnMargins(uintptr_t r) override { g_uiInstLog.push_back(UiInstEntry("OnMargins", r)); }
  void OnKeyDown(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnKeyDown", p)); }
  void OnKeyMapChanged() override { g_uiInstLog.push_back("OnKeyMapChanged"); }
  void OnFontsChanged(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnFontsChanged", p)); }
  void OnButtonDown(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnButtonDown", p)); }
  void OnHover(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnHover", p)); }
  void OnMouseMove(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnMouseMove", p)); }
  void OnButtonUp(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnButtonUp", p)); }
  void OnNetEvent(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnNetEvent", p)); }
  void OnChildNotify(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnChildNotify", p)); }
  void OnNotify(uintptr_t p, uintptr_t r) override {
    // The framework's own notices (destroying) carry addresses: only the table's values are logged.
    if (p == 11) g_uiInstLog.push_back(UiInstEntry("OnNotify", p) + " " + std::to_string(r));
  }
  void OnPlaced(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnPlaced", p)); }
  void OnDraw(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnDraw", p)); }
  void OnCustomRender(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnCustomRender", p)); }
  void OnShow(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnShow", p)); }
  void OnLayout(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnLayout", p)); }
  void OnPreferredSize(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnPreferredSize", p)); }
  void OnDecodedText(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnDecodedText", p)); }
  void OnTimer(uintptr_t p) override { g_uiInstLog.push_back(UiInstEntry("OnTimer", p)); }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    g_uiInstLog.push_back(UiInstEntry("OnControl", message) + " " + std::to_string(p));
    // The answer depends on the argument, so a test can tell that both pointers arrived in their
    // places: argument 7 gives 507. The returned 1 is what the sender gets back.
    if (r) *reinterpret_cast<uint32_t*>(r) = 500 + uint32_t(p);
    return 1;
  }

 private:
  const char* m_name;
};
// The procedure is chosen by type and passes no name, so two objects on one frame need two types
// to be told apart in the log.
class UiInstUpper : public UiInstLogger {
 public:
  UiInstUpper() : UiInstLogger("upper") {}
};
class UiInstLower : public UiInstLogger {
 public:
  UiInstLower() : UiInstLogger("lower") {}
};

class UiCtlInstanceTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    g_uiInstLog.clear();
  }
  // A frame of scripted procedure 0 with the class's procedure pushed above it.
  template <typename T>
  FrId Bound(uintptr_t userData = 0) {
    // Procedure 0 has to be there first, since a handler added later sits above the earlier ones
    // and sees messages before them. Attaching already logs an OnAttach line, so callers clear the
    // log before they send anything.
    const FrId f = Create(0, 0);
    FrAddHandlerEx(f, UiCtlInstanceProc<T>, 0, userData);
    return f;
  }
  // Procedure 0 logs that it saw `msg` with its parameters.
  void LogNext(uint32_t msg) {
    // Ends the chain with 0 and passes nothing further. It captures nothing and writes to the
    // global log, so it does not depend on the fixture.
    Script(0, msg, [](const FrMsgRec* m, uintptr_t p1, uintptr_t p2) {
      g_uiInstLog.push_back("next " + std::to_string(m->message) + " " + std::to_string(p1) + " " + std::to_string(p2));
      return 0u;
    });
  }
  // Starts at the topmost handler, which is the class's procedure on a frame made by Bound.
  static uint32_t Send(FrId f, uint32_t msg, uintptr_t p1, uintptr_t p2) {
    return FrSendToTop(FrStackFromId(f), msg, p1, p2);
  }
};

struct UiInstCase {
  uint32_t msg;
  const char* op;  // null: no operation
  // Which message parameters the operation is given: P the first, R the second, BOTH the two in
  // order, NONE neither. With 11 and 22 sent, P expects "OnPreDraw 11" and R expects "OnCloseQuery
  // 22".
  enum { P, R, BOTH, NONE } arg;
};

TEST_F(UiCtlInstanceTest, EachMessageReachesItsOperationThenTheHandlerBelow) {
  const UiInstCase cases[] = {
      {60, "OnPreDraw", UiInstCase::P},      {61, "OnTick", UiInstCase::P},
      {1, "OnBackground", UiInstCase::P},    {3, "OnChar", UiInstCase::P},
      {7, "OnCloseQuery", UiInstCase::R},    {8, "OnPaint", UiInstCase::P},
      {12, "OnEnable", UiInstCase::P},       {19, "OnMargins", UiInstCase::R},
      {30, "OnKeyDown", UiInstCase::P},      {63, "OnKeyMapChanged", UiInstCase::NONE},
      {64, "OnFontsChanged", UiInstCase::P}, {34, "OnButtonDown", UiInstCase::P},
      {35, "OnHover", UiInstCase::P},        {42, "OnMouseMove", UiInstCase::P},
      {44, "OnButtonUp", UiInstCase::P},     {66, "OnNetEvent", UiInstCase::P},
      {46, "OnChildNotify", UiInstCase::P},  {47, "OnNotify", UiInstCase::BOTH},
      {48, "OnPlaced", UiInstCase::P},       {67, "OnDraw", UiInstCase::P},
      {49, "OnCustomRender", UiInstCase::P}, {50, "OnShow", UiInstCase::P},
      {51, "OnLayout", UiInstCase::P},       {52, "OnPreferredSize", UiInstCase::P},
      {54, "OnDecodedText", UiInstCase::P},  {55, "OnTimer", UiInstCase::P},
      {20, nullptr, UiInstCase::NONE},       {53, nullptr, UiInstCase::NONE},
  };
  // Scripted for the rows without an operation too, since those messages must also arrive below.
  for (const UiInstCase& c : cases) LogNext(c.msg);
  const FrId f = Bound<UiInstLogger>();
  for (const UiInstCase& c : cases) {
    SCOPED_TRACE(c.msg);
    g_uiInstLog.clear();
    // 11 and 22 are plain numbers and not addresses, which works because the logger prints them
    // without reading through them. The 11 also has to match the filter in OnNotify, or its line
    // would be missing.
    Send(f, c.msg, 11, 22);
    std::vector<std::string> expected;
    if (c.op) {
      std::string entry = c.op;
      if (c.arg == UiInstCase::P) entry += " 11";
      if (c.arg == UiInstCase::R) entry += " 22";
      if (c.arg == UiInstCase::BOTH) entry += " 11 22";
      expected.push_back(entry);
    }
    // Expected in every row and after the operation's line, with both parameters unchanged.
    expected.push_back("next " + std::to_string(c.msg) + " 11 22");
    EXPECT_EQ(g_uiInstLog, expected);
  }
}

TEST_F(UiCtlInstanceTest, ControlMessagesAndGameEventsStayWithTheClass) {
  // Procedure 0 would log these two messages if they reached it, so the exact comparison below
  // also proves that they were not passed on.
  LogNext(72);
  LogNext(0x10000010);
  const FrId f = Bound<UiInstLogger>();
  for (uint32_t msg : {72u, 0x10000010u}) {
    SCOPED_TRACE(msg);
    g_uiInstLog.clear();
    uint32_t answer = 0;
    // The 1 is OnControl's own result; the script below would have answered 0.
    EXPECT_EQ(FrSendMsg(f, msg, 7, uintptr_t(&answer)), 1u);
    EXPECT_EQ(answer, 507u);
    EXPECT_EQ(g_uiInstLog, (std::vector<std::string>{"OnControl " + std::to_string(msg) + " 7"}));
  }
}

TEST_F(UiCtlInstanceTest, LivesFromAttachToDetachInOneBlock) {
  LogNext(FR_MSG_DETACH);
  const FrId f = Create(0, 0);
  // Counting starts after the frame exists, so that only the allocations of adding the handler are
  // included. The single one expected is the object's block.
  MemTestCountStart(false);
  FrAddHandlerEx(f, UiCtlInstanceProc<UiInstLogger>, 0, 0);
  const MemTestCounts attached = MemTestCountStop();
  EXPECT_EQ(g_uiInstLog, (std::vector<std::string>{"OnAttach " + std::to_string(f)}));
  g_uiInstLog.clear();
  MemTestCountStart(false);
  FrDestroy(f);
  const MemTestCounts detached = MemTestCountStop();
  // Destroyed once the class has seen 11, before the handler below sees it.
  EXPECT_EQ(g_uiInstLog, (std::vector<std::string>{"obj OnDetach", "obj destroyed", "next 11 0 0"}));
  EXPECT_EQ(attached.allocs, 1u);
  // Only a lower bound, because destroying the frame may release other memory besides the object.
  EXPECT_GE(detached.frees, 1u);
}

TEST_F(UiCtlInstanceTest, UpperObjectIsGoneBeforeTheLowerHandlerSeesDetach) {
  const FrId f = Create(0, 0);
  // Added first and therefore the lower of the two.
  FrAddHandlerEx(f, UiCtlInstanceProc<UiInstLower>, 0, 0);
  FrAddHandlerEx(f, UiCtlInstanceProc<UiInstUpper>, 0, 0);
  // Drops the two OnAttach lines, so that only the teardown is compared.
  g_uiInstLog.clear();
  FrDestroy(f);
  // Each object is destroyed within its own procedure before detach is passed on. If the procedure
  // passed the message on first, the lower object's lines would come before the upper one's.
  EXPECT_EQ(g_uiInstLog, (std::vector<std::string>{"upper OnDetach", "upper destroyed", "lower OnDetach",
                                                   "lower destroyed"}));
}

// The checks, on a record made by hand so the framework's state stays whole.
TEST_F(UiCtlInstanceTest, BrokenPatternIsFatal) {
  // Takes the place of the handler's user data, where the procedure keeps the pointer to its
  // object; zero means there is none.
  uintptr_t slot = 0;
  FrMsgRec rec{0, FR_MSG_ATTACH, &slot, 0, 0, 0};  // frame 0: no handler below
  // The object's block carries the header's name: an exhausted heap reports it.
  MemTestFailNextAllocs(1);
  try {
    UiCtlInstanceProc<UiCtlInstance>(&rec, 0, 0);
    // Reached only if the attach returned normally; the test then still goes on to turn the
    // failing allocations off.
    ADD_FAILURE() << "no out-of-memory report";
  } catch (const XqAssertion& e) {
    EXPECT_EQ(e.file, "UiCtlInstanceApi.h");
  }
  // Allocation has to work again and the out-of-memory guard has to be reset before the attach
  // below, which must succeed.
  MemTestFailNextAllocs(0);
  MemTestResetOutOfMemoryGuard();
  // A failed attach leaves the slot at zero, so the next one is not taken for a second object.
  EXPECT_EQ(slot, 0u);

  UiCtlInstanceProc<UiCtlInstance>(&rec, 0, 0);
  ASSERT_NE(slot, 0u);
  // The slot is still occupied from the line above, and attaching again must assert instead of
  // replacing the object.
  EXPECT_XQ_ASSERT(UiCtlInstanceProc<UiCtlInstance>(&rec, 0, 0), "second object");
  rec.message = FR_MSG_DETACH;
  // Destroys the object made above and sets the slot back to zero, which the next check relies on.
  UiCtlInstanceProc<UiCtlInstance>(&rec, 0, 0);
  EXPECT_EQ(slot, 0u);
  rec.message = 72;
  // The slot exists but is empty: a message after detach must assert and not call through a null
  // object.
  EXPECT_XQ_ASSERT(UiCtlInstanceProc<UiCtlInstance>(&rec, 0, 0), "without its object");
  // A different case from the empty slot: here there is no slot at all, and the procedure reports
  // it with a message of its own.
  rec.userData = nullptr;
  EXPECT_XQ_ASSERT(UiCtlInstanceProc<UiCtlInstance>(&rec, 0, 0), "without a user-data slot");
}

}  // namespace
