// The character-select screen's actions under a recording parent: play with
// its refusals and the select request, and delete with its answers.
#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/UiChDialogApi.h"
#include "Ui/UiChSelectApi.h"
#include "support/ui/UiChSelectKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

class UiChSelectActionTest : public UiChSelectKit {};

TEST_F(UiChSelectActionTest, PlayRefusalsSelectRequestAndItsAnswers) {
  const struct {
    const char* what;
    uint32_t refusal;
    const char16_t* current;
    uint32_t answer;  // the select answer's result; -1 none
    int32_t child;    // the dialog child left open, 0 none
    bool plays;
  } cases[] = {
      {"must rename first", 107, u"Ada", ~0u, UI_CH_SELECT_RENAME_DIALOG, false},
      {"another refusal", 9, u"Ada", ~0u, UI_CH_SELECT_ERROR, false},
      {"the current character", 0, u"Ada", ~0u, 0, true},
      {"another character, selected", 0, u"Bea", 0, 0, true},
      {"another character, cancelled", 0, u"Bea", 1, 0, false},
      {"another character, refused", 0, u"Bea", 5, UI_CH_SELECT_ERROR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Add({u"Ada", 0, 1, 1, true, 0, c.refusal});
    Add({u"Bea"});
    Account({{}, 0, 4, c.current});
    Open();
    SelectName(u"Ada");
    CtlSendMsg81(Child(UI_CH_SELECT_STATUS), 1);  // the second status: value 3
    Heard().clear();
    const size_t queued = Queued().size();
    const size_t selecting = Events().Of<GameEvtUiPlayState>().size();
    ASSERT_EQ(Click(Child(UI_CH_SELECT_PLAY)), 1u);
    if (c.answer != ~0u) {
      EXPECT_EQ(Queued().size(), queued + 1);
      EXPECT_EQ(Queued().back(), uint32_t(GC_REQ_PLAY_CHARACTER));
      EXPECT_NE(Child(UI_CH_SELECT_PLAY_WAIT), 0u);
      EXPECT_FALSE(FrIsEnabled(screen));
      const auto sent = Events().Of<GameEvtUiPlayState>();
      ASSERT_EQ(sent.size(), selecting + 1);
      const auto* rec = sent.back()->RecordAs<GameEvtUiPlayState>();
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->travelling + rec->second, 0u);
      EXPECT_TRUE(Heard().empty()) << "nothing played before the answer";
      Answer(GC_EVENT_CHARACTER_PLAY, c.answer, u"Ada");
      EXPECT_EQ(Child(UI_CH_SELECT_PLAY_WAIT), 0u);
      EXPECT_TRUE(FrIsEnabled(screen));
    } else {
      EXPECT_EQ(Queued().size(), queued);
    }
    if (c.child) EXPECT_NE(Child(c.child), 0u);
    const std::vector<UiChSelectHeard> played = {{UI_CH_SELECT_NOTIFY_PLAY, u"Ada", 3}};
    EXPECT_EQ(Heard(), c.plays ? played : std::vector<UiChSelectHeard>{});
    if (c.plays) {
      EXPECT_EQ(LastPlay().identity[0], uint8_t(u'A'));
      EXPECT_GT(LastPlay().summaryLength, 0u);
    }
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectActionTest, MessageSeventyOnePlaysByName) {
  Add({u"Ada"}), Add({u"Bea"});
  Account({{}, 0, 4, u"Bea"});
  Open();
  Heard().clear();
  FrSendMsg(screen, UI_CH_SELECT_MSG_PLAY, reinterpret_cast<uintptr_t>(u"Bea"), 0);
  EXPECT_EQ(Heard(), (std::vector<UiChSelectHeard>{{UI_CH_SELECT_NOTIFY_PLAY, u"Bea", 1}}))
      << "selected without a notification, played with the first status";
}

TEST_F(UiChSelectActionTest, DeleteKeepsTheOtherCardsInTheirSlots) {
  Add({u"Ada"}), Add({u"Bea"}), Add({u"Cyd"});
  Account({{{1, 2}}, 0, 4, u"Bea"});
  Saved("\x03\x01\x02");
  Open();
  ASSERT_EQ(Cards(), (std::vector<std::u16string>{u"Bea", u"Cyd", u"Ada", u""}));
  Note(UI_CH_SELECT_DELETE, CTL_NOTIFY_BTN_CLICKED);
  const FrId confirm = Child(UI_CH_SELECT_DELETE_DIALOG);
  ASSERT_NE(confirm, 0u);
  EXPECT_FALSE(FrIsEnabled(screen)) << "the confirmation holds the screen";
  FrNotifyParent(confirm, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(u"Bea"), 0);
  FrDestroy(confirm);
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{GC_REQ_DELETE_CHARACTER}));
  EXPECT_NE(Child(UI_CH_SELECT_DELETE_WAIT), 0u);
  EXPECT_FALSE(FrIsEnabled(screen));
  Heard().clear();
  GcAccountFindCharacter(u"Bea")->status = GC_STATUS_DELETED;  // as the layer marks it
  Answer(GC_EVENT_CHARACTER_DELETED, 0, u"Bea");
  ASSERT_FALSE(Heard().empty());
  EXPECT_EQ(Heard().front(), (UiChSelectHeard{UI_CH_SELECT_NOTIFY_DELETED, u"Bea"}));
  EXPECT_EQ(Child(UI_CH_SELECT_DELETE_WAIT), 0u);
  EXPECT_TRUE(FrIsEnabled(screen));
  EXPECT_EQ(SavedNow(), "\x03\x02");
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"", u"Cyd", u"Ada", u""}));
}

TEST_F(UiChSelectActionTest, DeletingTheLastCharacterAsksForANewOne) {
  Add({u"Ada"});
  Account({{}, 0, 4, u"Ada"});
  Open();
  FrNotifyParent(Child(UI_CH_SELECT_DELETE), CTL_NOTIFY_BTN_CLICKED, 0, 0);
  FrNotifyParent(Child(UI_CH_SELECT_DELETE_DIALOG), UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(u"Ada"), 0);
  Heard().clear();
  GcAccountFindCharacter(u"Ada")->status = GC_STATUS_DELETED;
  Answer(GC_EVENT_CHARACTER_DELETED, 0, u"Ada");
  const std::vector<uint32_t> codes = Codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>(codes.begin(), codes.begin() + 2)),
            (std::vector<uint32_t>{UI_CH_SELECT_NOTIFY_DELETED, UI_CH_SELECT_NOTIFY_CREATE}));
  EXPECT_EQ(Heard()[1].value, 0u);
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"", u""}));
}

TEST_F(UiChSelectActionTest, DeleteAnswersAndCancel) {
  const struct {
    uint32_t result;
    bool error;
  } cases[] = {{1, false}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    Add({u"Ada"});
    Account({{}, 0, 4, u"Ada"});
    Open();
    StartDelete(u"Ada");
    Heard().clear();
    Answer(GC_EVENT_CHARACTER_DELETED, c.result, u"Ada");
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Child(UI_CH_SELECT_ERROR) != 0, c.error);
    EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Ada", u""}));
    FrDestroy(screen);
  }
  // The wait dialog's cancel cancels the queued delete.
  GcCommandCancel(GC_CANCEL_ALL);
  GcRunCommands();
  Open();
  StartDelete(u"Ada");
  ASSERT_EQ(GcTestQueueLength(), 1u);
  Note(UI_CH_SELECT_DELETE_WAIT, DLG_MSG_RESULT_BUTTON2);
  GcRunCommands();
  EXPECT_EQ(GcTestQueueLength(), 0u);
}

}  // namespace
