// The secondary portal authentication: its explanation by kind, the link's
// address, the code field and the toggle, submit to the portal stand-in,
// cancel, the login result, the centred layout.
#include "Ui/ActDlgSecondaryAuthApi.h"

#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitPortal.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class ActDlgSecondaryAuthTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    // Asked in SetUp and not in a constructor, where a derived fixture's override would not yet
    // take effect.
    if (Words())
      UseUiWords();
    else
      UseUiStrings(0);
    portal = std::make_unique<UiKitPortalScope>(std::vector<std::u16string>{u"main"}, u"04815");
  }
  // The words a person reads, rather than each text's id.
  virtual bool Words() const { return false; }
  void TearDown() override {
    portal.reset();
    UiKit::TearDown();
  }
  FrId Open(uint32_t kind = 1) {
    const FrId dlg = FrCreate(host, 0, 16, ActDlgSecondaryAuthProc, kind, u"SecondaryAuth");
    FrSetRect(dlg, {0, 0}, {400, 200});
    Frame();
    return dlg;
  }
  // The display text is what the player sees; the source text still has its markup, and that is
  // where a link's address can be found. An empty array gives an empty string, so its data is not
  // read.
  static std::u16string MarkedUp(FrId text, bool source = false) {
    Array<wchar> out;
    if (source)
      CtlTextMlGetSourceText(text, &out);
    else
      CtlTextMlGetDisplayText(text, &out);
    return out.Count() ? std::u16string(out.Data()) : std::u16string();
  }
  // Keeps what the dialog, child 16, told the host with code 6 or above. Lower codes are left out,
  // so a test can ask for an exact list.
  std::vector<uint32_t> Heard() const {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 16 && n.code >= 6) out.push_back(n.code);
    return out;
  }
  static std::u16string Code(FrId dlg) {
    wchar text[32] = {};
    CtlEditGetText(FrGetChild(dlg, 3), 32, text);
    return text;
  }
  std::unique_ptr<UiKitPortalScope> portal;
};

TEST_F(ActDlgSecondaryAuthTest, KindFourHasItsOwnExplanationAndTheLinkCarriesPageTen) {
  // Kinds 7 and 0 share one text, which shows that the general explanation is used for more than a
  // single value.
  const struct {
    uint32_t kind;
    std::u16string explanation;
  } cases[] = {{4, u"Text 99707"}, {7, u"Text 88922"}, {0, u"Text 88922"}};
  char address[256] = {};
  UrlFormatPage(10, sizeof address, address);
  // An empty address would be found in any text, and the search below would then prove nothing.
  ASSERT_TRUE(address[0]);
  wchar wide[256] = {};
  StrUtf8ToUtf16(wide, address, 256);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const FrId dlg = Open(c.kind);
    EXPECT_EQ(MarkedUp(FrGetChild(dlg, 0)), c.explanation);
    EXPECT_NE(MarkedUp(FrGetChild(dlg, 1), true).find(std::u16string(wide)), std::u16string::npos) << address;
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgSecondaryAuthTest, CodeStopsAtEightAndTheToggleStartsChecked) {
  const FrId dlg = Open();
  // Nine digits are typed; the ninth is dropped and the first eight stay.
  Type(FrGetChild(dlg, 3), u"123456789");
  EXPECT_EQ(Code(dlg), u"12345678");
  uint32_t checked = 0;
  // A toggle answers message 72 through the second parameter, unlike the text buttons of the login
  // dialog, which use 72 for the hover colour and the first. Starting at 0, a toggle that does not
  // answer counts as unchecked.
  FrSendMsg(FrGetChild(dlg, 4), 72, 0, reinterpret_cast<uintptr_t>(&checked));
  EXPECT_TRUE(checked);
}

// The player types the code as the dialog opens, and the field shows all of it.
TEST_F(ActDlgSecondaryAuthTest, TheCodeFieldHasTheFocusAndRoomForAWholeCode) {
  const FrId dlg = Open();
  const FrId code = FrGetChild(dlg, 3);
  EXPECT_EQ(FrGetFocus(), code);
  for (const std::u16string typed : {u"04815", u"00000000", u"88888888"}) {
    SCOPED_TRACE(std::string(typed.begin(), typed.end()));
    // The field is emptied between codes, or the eight-digit limit would cut the next one short.
    // TypeHere names no control and so depends on the focus checked above.
    CtlEditSetText(code, u"");
    TypeHere(typed);
    EXPECT_EQ(Code(dlg), typed);
    Frame();
    // The edit's own wish for the text it holds, its margins counted.
    Vec2 size{};
    FrGetGeometry(code, nullptr, &size, nullptr, nullptr);
    EXPECT_GE(size.x, FrGetPreferredSize(code, {0, 0}).x);
  }
}

TEST_F(ActDlgSecondaryAuthTest, SubmitHandsTheCodeToThePortalAndDisablesItself) {
  const FrId dlg = Open();
  Type(FrGetChild(dlg, 3), u"04815");
  ASSERT_EQ(Click(FrGetChild(dlg, 5)), 1u);
  EXPECT_EQ(HostPortalTestCalls().secondary, 1u);
  EXPECT_EQ(HostPortalTestCalls().secondaryRefused, 0u) << "the code goes as typed, its leading zero kept";
  // The disabled button keeps a second click from sending the code again while the answer is
  // awaited.
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 5)));
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ActDlgSecondaryAuthTest, TheFieldKeepsDigitsAndTheCodeNeverReachesALog) {
  const FrId dlg = Open();
  // The kit's secret code: the field keeps its digits; the secrets check reads every log line.
  Type(FrGetChild(dlg, 3), kUiKitCode);
  EXPECT_EQ(Code(dlg), u"481516");
  ASSERT_EQ(Click(FrGetChild(dlg, 5)), 1u);
  EXPECT_EQ(HostPortalTestCalls().secondary, 1u);
  // The portal counts the call and the refusal separately: 481516 does arrive, but it is not
  // 04815.
  EXPECT_EQ(HostPortalTestCalls().secondaryRefused, 1u) << "not the code the portal expects";
}

TEST_F(ActDlgSecondaryAuthTest, CancelDisablesItselfAndCloses) {
  const FrId dlg = Open();
  ASSERT_EQ(Click(FrGetChild(dlg, 6)), 1u);
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 6)));
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{ACT_SECONDARY_AUTH_CLOSE}));
}

// Every result closes the dialog, failures as well as success. What differs is the cancel button:
// it stays enabled for 42, 49, 241 and 244 and is disabled for 0 and 8.
TEST_F(ActDlgSecondaryAuthTest, TheLoginResultClosesIt) {
  const struct {
    uint32_t result;
    bool cancelStays;
  } cases[] = {{42, true}, {49, true}, {241, true}, {244, true}, {0, false}, {8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    UiKitNotes().clear();
    const FrId dlg = Open();
    GcLoginRecord rec{};
    rec.result = c.result;
    PostConn(GC_EVENT_LOGIN, 0, &rec, sizeof rec);
    Frame();
    EXPECT_EQ(Heard(), (std::vector<uint32_t>{ACT_SECONDARY_AUTH_CLOSE}));
    EXPECT_EQ(bool(FrIsEnabled(FrGetChild(dlg, 6))), c.cancelStays);
    FrDestroy(dlg);
  }
}

// The link line (child 1) wraps beside Log in and Cancel (children 5, 6),
// never under them, with the words a person reads.
class ActDlgSecondaryAuthWordsTest : public ActDlgSecondaryAuthTest {
  // Texts shown by id are short. Real words give the link line the length at which it could run
  // into the buttons.
  bool Words() const override { return true; }
};

TEST_F(ActDlgSecondaryAuthWordsTest, TheLinkLineKeepsClearOfTheButtons) {
  const FrId dlg = Open();
  auto rectOf = [](FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return FrRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  };
  const FrRect link = rectOf(FrGetChild(dlg, 1));
  ASSERT_GT(link.x1, link.x0);
  for (const int32_t button : {5, 6}) {
    const FrRect b = rectOf(FrGetChild(dlg, button));
    // Two rectangles are apart when one ends before the other begins on either axis. Touching
    // edges count as apart: a link ending at x 250 clears a button that starts at 250.
    const bool apart = link.x1 <= b.x0 || b.x1 <= link.x0 || link.y1 <= b.y0 || b.y1 <= link.y0;
    EXPECT_TRUE(apart) << "link (" << link.x0 << ", " << link.y0 << ")-(" << link.x1 << ", " << link.y1
                       << ") meets button " << button << " (" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", "
                       << b.y1 << ")";
  }
  // Wrapped, it still shows all its words inside the dialog.
  EXPECT_GE(link.x0, 0.0f);
  // Positions grow upward, so y0 is the lower edge. A line wrapped into too many rows would drop
  // below 0.
  EXPECT_GE(link.y0, 0.0f);
}

TEST_F(ActDlgSecondaryAuthTest, CentredAtFourHundredByTwoHundred) {
  const FrId dlg = Open();
  EXPECT_EQ(FrGetPreferredSize(dlg, {0, 0}).x, 400.0f);
  EXPECT_EQ(FrGetPreferredSize(dlg, {0, 0}).y, 200.0f);
  Vec2 pos{}, size{};
  FrGetGeometry(dlg, &pos, &size, nullptr, nullptr);
  const Vec2 screen = FrGetScreenSize();
  // Maps the dialog's origin to the screen. At 400 wide on a screen of 1024 the corner belongs at
  // 512 - 200 = 312; one unit of tolerance allows for rounding.
  const Vec2 corner = FrMapPoint(dlg, {0, 0}, 0);
  EXPECT_NEAR(corner.x, screen.x / 2 - size.x / 2, 1.0f);
  EXPECT_NEAR(corner.y, screen.y / 2 - size.y / 2, 1.0f);
}

}  // namespace
