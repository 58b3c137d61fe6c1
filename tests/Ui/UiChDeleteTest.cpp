// The delete confirmation: the typed name gates the delete button, the two
// buttons' notifications, the name copy's lifetime and the measured size.
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/UiChDialogApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// What the parent heard: the code and, for a confirmation, the name as it read it during the call.
std::vector<std::pair<uint32_t, std::u16string>> s_uiChDeleteHeard;

// Runs as an extra handler on the host, so it sees what the dialog sends its parent. The name is
// copied while the call runs, since the pointer in p1 belongs to the sender, and the message is
// passed on afterwards so the host still handles it.
uint32_t UiChDeleteHearProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
    // 15 is the child id Open gives the dialog; codes below 6 are left out, so the size check in
    // the button test counts just the two buttons' notifications.
    if (note->childId == 15 && note->code >= 6)
      s_uiChDeleteHeard.emplace_back(note->code, note->code == UI_CH_NOTIFY_CONFIRMED
                                                     ? std::u16string(reinterpret_cast<const wchar*>(note->p1))
                                                     : std::u16string());
  }
  return FrCallNextProc(msg, p1, p2);
}

class UiChDeleteTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    // The list is file-wide and outlives a test, so it is emptied before the handler can add to
    // it.
    s_uiChDeleteHeard.clear();
    FrAddHandler(host, UiChDeleteHearProc, 0);
  }
  // The create datum is the address of a pointer to the name, not the name itself. That pointer is
  // a local, so the dialog has to read it before Open returns.
  FrId Open(const wchar* name = u"Mira Vale") {
    const wchar* datum = name;
    const FrId dlg = FrCreate(host, 48, 15, UiChDeleteProc, reinterpret_cast<uintptr_t>(&datum), u"Delete");
    FrSetRect(dlg, {0, 0}, {300, 200});
    Frame();
    return dlg;
  }
  static FrId Child(FrId dlg, int32_t id) { return FrGetChild(dlg, id); }
  // Typing adds to what the edit holds, so the text is emptied first.
  void Retype(FrId dlg, const std::u16string& text) {
    CtlEditSetText(Child(dlg, 1), u"");
    Type(Child(dlg, 1), text);
  }
};

TEST_F(UiChDeleteTest, TheDeleteButtonWorksExactlyWhileTheNormalisedTextIsTheName) {
  const FrId dlg = Open();
  EXPECT_FALSE(FrIsEnabled(Child(dlg, 2))) << "disabled until the name is typed";
  EXPECT_EQ(FrGetFocus(), Child(dlg, 1));
  const struct {
    std::u16string typed;
    bool enabled;
  } cases[] = {
      {u"Mira Vale", true},
      {u"  mira   VALE ", true},  // normalised: blanks collapsed, capitals put right
      {u"Mira Vald", false},      // a letter off
      {u"Mira", false},
      {u"", false},
  };
  // The cases share one dialog: "Mira Vald" follows two accepted texts, so it also checks that the
  // button is switched off again.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    Retype(dlg, c.typed);
    EXPECT_EQ(bool(FrIsEnabled(Child(dlg, 2))), c.enabled);
  }
  // Enabled, then one more letter: disabled again at once.
  Retype(dlg, u"Mira Vale");
  ASSERT_TRUE(FrIsEnabled(Child(dlg, 2)));
  Type(Child(dlg, 1), u"x");
  EXPECT_FALSE(FrIsEnabled(Child(dlg, 2)));
}

TEST_F(UiChDeleteTest, DeleteNotifiesTheNameAndCancelNotifiesSevenThenTheDialogGoes) {
  const struct {
    int32_t button;
    uint32_t code;
    std::u16string name;
  } cases[] = {{2, 6, u"Mira Vale"}, {3, 7, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    s_uiChDeleteHeard.clear();
    // A new dialog for each button, because the click ends the previous one.
    const FrId dlg = Open();
    Type(Child(dlg, 1), u"Mira Vale");
    ASSERT_EQ(Click(Child(dlg, c.button)), 1u);
    Frame();
    ASSERT_EQ(s_uiChDeleteHeard.size(), 1u);
    EXPECT_EQ(s_uiChDeleteHeard[0].first, c.code);
    EXPECT_EQ(s_uiChDeleteHeard[0].second, c.name);
    EXPECT_FALSE(FrExists(dlg));
  }
}

// Counts freed blocks that start with the name. The size test comes first, so blocks under 20
// bytes (nine letters and the terminator, two bytes each) are not read.
void UiChDeleteWatchName(const void* block, size_t size, void* user) {
  static const std::u16string kName = u"Mira Vale";
  if (size >= (kName.size() + 1) * sizeof(wchar) && std::u16string(static_cast<const wchar*>(block)) == kName)
    ++*static_cast<int*>(user);
}

TEST_F(UiChDeleteTest, TheDialogOwnsACopyOfTheNameAndFreesItWhenItGoes) {
  std::u16string name = u"Mira Vale";
  const FrId dlg = Open(name.data());
  // Both names have nine letters, so the assignment overwrites the same buffer and the pointer
  // given to Open now reads "Other One".
  name.assign(u"Other One");  // the caller's buffer changes: the dialog kept its own
  int freed = 0;
  MemTestWatchFrees(UiChDeleteWatchName, &freed);
  Type(Child(dlg, 1), u"Mira Vale");
  EXPECT_TRUE(FrIsEnabled(Child(dlg, 2)));
  // Frees made while typing are taken as the baseline, so that the final count covers just the
  // destruction.
  const int whileOpen = freed;
  FrDestroy(dlg);
  Frame();
  // The watch holds the address of a local, so it is removed before the test returns.
  MemTestWatchFrees(nullptr, nullptr);
  EXPECT_EQ(freed - whileOpen, 1) << "the copy is freed once, when the dialog goes";
}

TEST_F(UiChDeleteTest, ANullNameIsAProgramError) {
  // Called as the framework calls it, so a frame half made is not left behind.
  uintptr_t slot = 0;
  const wchar* none = nullptr;
  uintptr_t datum = reinterpret_cast<uintptr_t>(&none);
  const FrMsgRec attach = {host, FR_MSG_ATTACH, &slot, 48, 0, 0};
  EXPECT_XQ_ASSERT(UiChDeleteProc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), "no name");
  // First the datum pointed to a null name; now the datum itself is null. Both must stop at the
  // same assertion.
  datum = 0;
  EXPECT_XQ_ASSERT(UiChDeleteProc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), "no name");
  // Still zero: the assertion came before anything was stored in the frame's slot.
  EXPECT_EQ(slot, 0u);
}

TEST_F(UiChDeleteTest, LayoutAndPreferredSize) {
  const FrId dlg = Open();
  const Vec2 size = FrGetPreferredSize(dlg, {0, 0});
  EXPECT_GE(size.x, 240.0f);
  EXPECT_GT(size.y, 2 * FrGetLineHeight(dlg));
  const Vec2 longName = FrGetPreferredSize(Open(u"Abcdefghijklmnopqrs"), {0, 0});
  // Equal widths are allowed, as the least width may cover both names.
  EXPECT_GE(longName.x, size.x);
  Vec2 ok{}, cancel{};
  FrGetGeometry(Child(dlg, 2), nullptr, &ok, nullptr, nullptr);
  FrGetGeometry(Child(dlg, 3), nullptr, &cancel, nullptr, nullptr);
  EXPECT_GE(ok.x, 120.0f);
  EXPECT_GE(cancel.x, 120.0f);
  // The prompt over the edit, the buttons below it.
  Vec2 promptPos{}, editPos{}, editSize{}, okPos{};
  FrGetGeometry(Child(dlg, 0), &promptPos, nullptr, nullptr, nullptr);
  FrGetGeometry(Child(dlg, 1), &editPos, &editSize, nullptr, nullptr);
  FrGetGeometry(Child(dlg, 2), &okPos, &ok, nullptr, nullptr);
  // Positions are lower left corners with y growing upwards, so the larger y is the higher
  // control, and the edit's lower edge must not fall below the button's top, okPos.y + ok.y.
  EXPECT_GT(promptPos.y, editPos.y);
  EXPECT_GE(editPos.y, okPos.y + ok.y);
}

}  // namespace
