// The character-select screen against the loopback authentication server:
// the signed-in account's two characters as cards, and a delete that the
// server confirms.
#include "Base/rtl/StrApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiChDialogApi.h"
#include "Ui/UiChSelectApi.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"

#include <string>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, std::u16string>> s_chSelLoopHeard;

uint32_t ChSelLoopHearProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
  if (msg->message == FR_MSG_CHILD_NOTIFY && note->code == UI_CH_SELECT_NOTIFY_DELETED)
    s_chSelLoopHeard.push_back({note->code, reinterpret_cast<const wchar*>(note->p1)});
  return FrCallNextProc(msg, p1, p2);
}

class UiChSelectLoopbackTest : public UiLoopbackKit {
 protected:
  std::vector<std::u16string> Cards() {
    std::vector<std::u16string> out;
    InContext([&] {
      for (const UiChSelectorEntry* e : UiChSelectorOf(FrGetChild(screen, UI_CH_SELECT_SELECTOR))->entries)
        out.push_back(e ? e->entry.name : u"");
    });
    return out;
  }
  bool Heard(size_t count) {
    return StepUntil([&] {
      size_t n = 0;
      InContext([&] { n = s_chSelLoopHeard.size(); });
      return n >= count;
    });
  }
  FrId host = 0, screen = 0;
};

TEST_F(UiChSelectLoopbackTest, TheAccountsCardsAndADeleteThroughTheServer) {
  SignIn();
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  uint32_t savedReset = 0;
  std::u16string current, other;
  InContext([&] {
    savedReset = ParamGetFlag(PARAM_PREFRESETLOCAL);
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrLoad();
    s_chSelLoopHeard.clear();
    host = UiKitHostCreate(0, {1200, 900});
    FrAddHandler(host, ChSelLoopHearProc, 0);
    screen = FrCreate(host, 0, 1, UiChSelectProc, 0, u"ChSelect");
    FrSetRect(screen, {0, 0}, {1200, 900});
    wchar name[GC_CHARACTER_NAME_CHARS] = {};
    GcGetCurrentCharacterName(name, GC_CHARACTER_NAME_CHARS);
    current = name;
  });
  const std::vector<std::u16string> cards = Cards();
  ASSERT_EQ(cards.size(), 2u) << "the kit's account has two characters";
  ASSERT_NE(current, u"");
  other = cards[0] == current ? cards[1] : cards[0];
  ASSERT_NE(other, u"");

  // The current character is deleted: the server drops it, the card goes.
  InContext([&] {
    FrNotifyParent(FrGetChild(screen, UI_CH_SELECT_DELETE), 6, 0, 0);
    const FrId confirm = FrGetChild(screen, UI_CH_SELECT_DELETE_DIALOG);
    ASSERT_NE(confirm, 0u);
    FrNotifyParent(confirm, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(current.c_str()), 0);
    FrDestroy(confirm);
  });
  ASSERT_TRUE(Heard(1));
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{other, u""}));
  size_t deletes = 0;
  for (const LoopbackMessage& m : ServerLog().Messages()) deletes += m.id == 7;
  EXPECT_EQ(deletes, 1u) << "the delete request reached the server";

  InContext([&] {
    EXPECT_EQ(s_chSelLoopHeard,
              (std::vector<std::pair<uint32_t, std::u16string>>{{UI_CH_SELECT_NOTIFY_DELETED, current}}));
    EXPECT_TRUE(FrIsEnabled(screen));
    FrDestroy(host);
    PrTestReset();
    ParamSetFlag(PARAM_PREFRESETLOCAL, savedReset);
  });
}

}  // namespace
