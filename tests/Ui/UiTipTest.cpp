// Tooltips: the width limits by style, the text child deaf to the mouse, a
// dynamic tooltip kept current by its source and ending it once, the fixed
// text provider's copy, and the callers' errors.
#include "Ui/Controls/UiTipApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// Reaches a tooltip only when its source lists this number among its broadcasts; kUiTipTestMessage
// is instead sent straight to the tooltip's frame.
constexpr uint32_t kUiTipTestBroadcast = 0x10000066;
constexpr uint32_t kUiTipTestMessage = 75;

// An encoded text that shows `literal` as it is.
std::u16string UiTipTestEncoded(const std::u16string& literal) {
  // Copied into a string at once, so the result does not depend on how long the returned pointer
  // stays good. The last unit counted by TextTermOf is left out, as c_str() supplies the
  // terminator again.
  const wchar* text = TextFormatId(8, 7, literal.c_str(), 0);
  return std::u16string(text, TextTermOf(text) - 1);
}

std::u16string UiTipTestSource(FrId text) {
  Array<wchar> source;
  CtlTextMlGetSourceText(text, &source);
  // An empty array is answered separately, so that no string is built from its data pointer.
  return source.IsEmpty() ? std::u16string() : std::u16string(source.Data());
}

// What the test's source shows and answers, and what was asked of it.
struct UiTipTestScript {
  std::u16string text = u"first";
  std::vector<uint32_t> broadcasts;
  // Zero at the start, so both test messages are refused until a test sets one of them.
  uint32_t affects = 0;  // the message number it accepts
  std::vector<uint32_t> asked;
  std::vector<uint32_t> destroyed;  // the flags of every Destroy
  uint32_t made = 0;
};

class UiTipTestSourceImpl : public UiTipSource {
 public:
  explicit UiTipTestSourceImpl(UiTipTestScript* script) : m_script(script) {}
  void Destroy(uint32_t flags) override {
    // Noted before the base class ends the object; no member is touched after that call.
    m_script->destroyed.push_back(flags);
    UiTipSource::Destroy(flags);
  }
  const wchar* GetText() override {
    // Kept in a member because the caller gets a bare pointer, which stays valid until the next
    // GetText or the end of the source.
    m_text = UiTipTestEncoded(m_script->text);
    return m_text.c_str();
  }
  bool Affects(const FrMsgRec* msg, uintptr_t, uintptr_t) override {
    // Refused messages are recorded too, so a test can tell a message that was refused from one
    // that never arrived.
    m_script->asked.push_back(msg->message);
    return msg->message == m_script->affects;
  }
  void GetBroadcasts(Array<uint32_t>* out) override {
    for (uint32_t number : m_script->broadcasts) out->Add(number);
  }

 private:
  // Not owned. The script lives in the test's body and outlasts the source, so its records can
  // still be read once the tooltip is gone.
  UiTipTestScript* m_script;
  std::u16string m_text;
};

// The provider's argument carries the script's address. The new source is handed to the tooltip,
// which ends it through Destroy.
UiTipSource* UiTipTestMake(const UiTipProvider* provider) {
  auto* script = reinterpret_cast<UiTipTestScript*>(provider->argument);
  ++script->made;
  return new UiTipTestSourceImpl(script);
}

class UiTipTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    // Covers x 100 to 200 and y 100 to 150: Hover points at its centre, 150, 125, and Leave at a
    // place well outside it.
    owner = FrCreate(host, 0, 1, Proc(2), 0, u"Owner");
    FrSetRect(owner, {100, 100}, {100, 50});
    Frame();
  }
  // The mouse over the owner: its tooltip opens.
  FrId Hover() {
    MouseAt(EVT_MOUSE_MOVE, 150, 125, 0);
    // The tooltip is looked up only after a frame has run with the mouse in its new place.
    Frame();
    return FrGetChild(0, FR_CHILD_TOOLTIP);
  }
  void Leave() {
    MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
    Frame();
  }
  FrId owner = 0;
};

TEST_F(UiTipTest, StaticTipWrapsAtTheWidthOfItsStyleWithinTheOfferedWidth) {
  const std::u16string words = u"a tooltip text long enough to need several lines at any of the three widths, "
                               u"even the widest of them all, and a little more";
  const std::u16string text = UiTipTestEncoded(words);
  struct Case {
    uint32_t style;
    // The limit is the smaller of the style's width and the offered one, where an offer of 0 sets
    // no bound: wide is 600 alone but 300 when 300 is offered, while the default 400 stays 400
    // when 1000 is offered.
    float offered, limit;
  };
  for (const Case& c : {Case{UI_TIP_NARROW, 0, 200}, Case{UI_TIP_WIDE, 0, 600}, Case{0, 0, 400},
                        Case{UI_TIP_WIDE, 300, 300}, Case{0, 1000, 400}, Case{UI_TIP_NARROW, 150, 150}}) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " offered " << c.offered);
    const FrId tip = FrCreate(host, c.style, 2, UiTipStaticProc, reinterpret_cast<uintptr_t>(text.c_str()), u"Tip");
    const FrId child = FrGetChild(tip, 0);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(FrHasHandler(tip, UiCtlTipProc));
    EXPECT_TRUE(FrHasHandler(child, CtlTextMlProc));
    EXPECT_EQ(FrTestStyle(child, ~0u) & 0xFFFF, 640u);
    EXPECT_EQ(UiTipTestSource(child), text);
    Frame();
    // Measured on the text child directly, as the reference for the procedure's own answer further
    // down.
    const Vec2 wrapped = FrGetPreferredSize(child, {c.limit, 0});
    // So wide that the text fits on one line; a wrapped text must be higher than this.
    const Vec2 oneLine = FrGetPreferredSize(child, {100000, 0});
    EXPECT_LE(wrapped.x, c.limit);
    // The line may end short of the limit by less than 60, so a limit of 200 needs a width above
    // 140. This catches a narrower limit used by mistake.
    EXPECT_GT(wrapped.x, c.limit - 60) << "wrapped well short of the limit";
    EXPECT_GT(wrapped.y, oneLine.y) << "no wrap";
    Vec2 answer = {};
    // The procedure writes its answer through the pointer in this record, so the message can be
    // built by hand and sent past the framework.
    const FrPreferredSizeRec rec = {c.offered, 0, &answer};
    const FrMsgRec msg = {tip, FR_MSG_PREFERRED_SIZE, nullptr, c.style, 0, 0};
    // The answer of the procedure itself, before the framework adds the margins.
    UiTipStaticProc(&msg, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(answer.x, wrapped.x);
    EXPECT_EQ(answer.y, wrapped.y);
    FrDestroy(tip);
  }
}

TEST_F(UiTipTest, HoverOpensAStaticTipWhoseTextIsDeafToTheMouse) {
  const std::u16string text = UiTipTestEncoded(u"hello");
  // The size is in bytes and includes the terminator, hence one unit more than the string's
  // length.
  FrSetTooltip(owner, UI_TIP_WIDE, UiTipProc, text.c_str(), uint32_t((text.size() + 1) * sizeof(wchar)));
  const FrId tip = Hover();
  ASSERT_NE(tip, 0u);
  EXPECT_TRUE(FrHasHandler(tip, UiTipStaticProc));
  const FrId child = FrGetChild(tip, 0);
  ASSERT_NE(child, 0u);
  // An empty mask means the text child takes no mouse messages of its own.
  EXPECT_EQ(FrGetRecord(child)->mouse.mask, 0u);
  EXPECT_EQ(UiTipTestSource(child), text);
  EXPECT_EQ(UiKitControlText(child), u"hello");
  Leave();
  EXPECT_FALSE(FrExists(tip));
}

TEST_F(UiTipTest, DynamicTipFollowsItsSourceAndEndsItOnce) {
  struct Case {
    const char* what;
    std::vector<uint32_t> broadcasts;
  };
  for (const Case& c : {Case{"listed broadcast", {kUiTipTestBroadcast}}, Case{"no broadcasts", {}}}) {
    SCOPED_TRACE(c.what);
    UiTipTestScript script;
    script.broadcasts = c.broadcasts;
    const UiTipProvider provider = {UiTipTestMake, reinterpret_cast<uintptr_t>(&script)};
    FrSetTooltip(owner, 0, UiTipObjectProc, &provider, sizeof provider);
    const FrId tip = Hover();
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(script.made, 1u);
    const FrId child = FrGetChild(tip, 0);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(FrGetRecord(child)->mouse.mask, 0u);
    EXPECT_EQ(UiTipTestSource(child), UiTipTestEncoded(u"first"));

    // Refused: the text stays.
    script.text = u"second";
    // Emptied so that only the questions caused by the next broadcast are compared.
    script.asked.clear();
    FrBroadcastMsg(kUiTipTestBroadcast, 0, 0);
    const bool listens = !c.broadcasts.empty();
    // A source without a broadcast list must not even be asked, whereas a listening one is asked
    // exactly once and refuses.
    EXPECT_EQ(script.asked, listens ? std::vector<uint32_t>{kUiTipTestBroadcast} : std::vector<uint32_t>{});
    EXPECT_EQ(UiTipTestSource(child), UiTipTestEncoded(u"first"));

    // Accepted: the text is replaced, by a broadcast it listens to or by any
    // message that reaches the frame.
    script.affects = listens ? kUiTipTestBroadcast : kUiTipTestMessage;
    if (listens) FrBroadcastMsg(kUiTipTestBroadcast, 0, 0);
    else FrSendMsg(tip, kUiTipTestMessage, 0, 0);
    EXPECT_EQ(UiTipTestSource(child), UiTipTestEncoded(u"second"));

    // Replacing the text must keep the same source alive; it ends only with the tooltip.
    EXPECT_TRUE(script.destroyed.empty());
    Leave();
    EXPECT_FALSE(FrExists(tip));
    EXPECT_EQ(script.destroyed, std::vector<uint32_t>{1});
    // The provider and script belong to this round of the loop while the owner stays for the next,
    // so the owner must not keep a tooltip that refers to them.
    FrClearTooltip(owner);
  }
}

TEST_F(UiTipTest, FixedTextProviderKeepsItsCopy) {
  std::u16string buffer = UiTipTestEncoded(u"kept");
  const UiTipText provider(buffer.c_str(), uint32_t((buffer.size() + 1) * sizeof(wchar)));
  // Changed after the provider was made, so the old text can only come from the provider's own
  // copy.
  buffer = UiTipTestEncoded(u"changed");
  FrSetTooltip(owner, 0, UiTipObjectProc, &provider, 0);
  const FrId tip = Hover();
  ASSERT_NE(tip, 0u);
  EXPECT_EQ(UiTipTestSource(FrGetChild(tip, 0)), UiTipTestEncoded(u"kept"));
  // It never changes and listens to nothing.
  FrBroadcastMsg(kUiTipTestBroadcast, 0, 0);
  FrSendMsg(tip, kUiTipTestMessage, 0, 0);
  EXPECT_EQ(UiTipTestSource(FrGetChild(tip, 0)), UiTipTestEncoded(u"kept"));
  Leave();
  // A byte size short of the text keeps that much of it.
  const std::u16string plain = u"abcdef";
  // Three of the six units and no terminator among them; the kept text must still end properly to
  // read as "abc".
  const UiTipText cut(plain.c_str(), 3 * sizeof(wchar));
  EXPECT_EQ(std::u16string(cut.Text()), u"abc");
}

TEST_F(UiTipTest, MissingTextOrProviderIsFatalBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    FrProc proc;
    uintptr_t datum;
    const char* text;
  };
  const UiTipProvider noFactory = {nullptr, 0};
  for (const Case& c : {Case{"null text", UiTipStaticProc, 0, "without a text"},
                        Case{"null provider", UiTipDynamicProc, 0, "without a provider"},
                        Case{"provider without a factory", UiTipDynamicProc, reinterpret_cast<uintptr_t>(&noFactory),
                             "makes no source"}}) {
    SCOPED_TRACE(c.what);
    uintptr_t slot = 0, datum = c.datum;
    // The attach message is made by hand with the host as its frame, so a child created too early
    // would appear among the host's children.
    const FrMsgRec attach = {host, FR_MSG_ATTACH, &slot, 0, 0, 0};
    EXPECT_XQ_ASSERT(c.proc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), c.text);
    // Still zero, so nothing was stored for the frame before the assertion. The owner made in
    // SetUp is the one child expected.
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(UiKitChildren(host), std::vector<FrId>{owner}) << "a child was made";
  }
}

}  // namespace
