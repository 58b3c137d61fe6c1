// The character-select screen as the account and the list change under it:
// a rename, the account refresh and the offer, the click sound and the sort
// choice, a list that dropped the selected character or emptied under a
// request, and many characters whose summaries do not decode.
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiChDialogApi.h"
#include "Ui/UiChPurchaseApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/LogLines.h"
#include "support/ui/UiChSelectKit.h"
#include "support/worldstate/WsSound.h"

#include <string>
#include <vector>

namespace {

class UiChSelectChangeTest : public UiChSelectKit {};

TEST_F(UiChSelectChangeTest, RenameAccountRefreshAndOffer) {
  Add({u"Ada"});
  Account({{{89, 1}}, 0, 4, u"Ada"});
  Open();
  // A rename from the dialog.
  Heard().clear();
  UiChRenameNotifyRec names = {};
  StrCopyW(names.oldName, u"Ada", UI_CH_NAME_CHARS);
  StrCopyW(names.newName, u"Ida", UI_CH_NAME_CHARS);
  Note(UI_CH_SELECT_RENAME, CTL_NOTIFY_BTN_CLICKED);
  ASSERT_NE(Child(UI_CH_SELECT_PAID_RENAME_DIALOG), 0u);
  EXPECT_FALSE(FrIsEnabled(screen)) << "the dialog holds the screen";
  Note(UI_CH_SELECT_PAID_RENAME_DIALOG, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(&names));
  FrDestroy(Child(UI_CH_SELECT_PAID_RENAME_DIALOG));
  EXPECT_TRUE(FrIsEnabled(screen));
  EXPECT_EQ(Heard(), (std::vector<UiChSelectHeard>{{UI_CH_SELECT_NOTIFY_RENAMED, u"Ada>Ida"}}));
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Ida", u""}));

  // An upgrade raised the slots and the renames are used up.
  Heard().clear();
  Account({{{1, 1}, {89, 1}}, 0, 4, u"Ida", 1, 1});
  GameEvtSend<GameEvtMissionMasksSet>();
  EXPECT_EQ(Heard(), (std::vector<UiChSelectHeard>{{UI_CH_SELECT_NOTIFY_CARD, u"", 1}}));
  EXPECT_EQ(Cards().size(), 3u);
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_RENAME)));
  EXPECT_EQ(FrGetOpacity(Child(UI_CH_SELECT_RENAME)), 0.0f);
  // The content went: the restriction text replaces the title.
  Account({{{1, 1}}, 0, 4, u"Ida", 0});
  PostConn(GC_EVENT_MASKS_REPLACED, 0, nullptr, 0);
  Frame();
  EXPECT_EQ(Child(UI_CH_SELECT_TITLE), 0u);
  EXPECT_NE(Child(UI_CH_SELECT_ACCT_RESTRICT), 0u);
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_PLAY)));

  // The offer.
  const GcSelectInfoRecord offer = {0, 0x40};
  PostConn(GC_EVENT_SELECT_INFO, 0, &offer, sizeof offer);
  Frame();
  EXPECT_NE(Child(UI_CH_SELECT_PURCHASE), 0u);
  GameEvtUiSelectOfferQueryRec query = {7, 7, 7};
  GameEvtSend<GameEvtUiSelectOfferQuery>(&query);
  EXPECT_EQ((std::vector<uint32_t>{query.first, query.offer, query.third}), (std::vector<uint32_t>{0, 0x40, 0}));
}

// The purchase panel's button opens the in-game store (notification 12 with
// its opening record) in a run that has the store, and the purchase web page
// otherwise.
TEST_F(UiChSelectChangeTest, PurchasePanelOpensTheStoreOnlyWithTheRunSetting) {
  struct Case {
    int32_t store;
    std::vector<UiChSelectHeard> heard;
    size_t pagesOpened;
  };
  const Case cases[] = {
      {1, {{UI_CH_SELECT_NOTIFY_STORE, u"0,0,1", 0}}, 0},
      {0, {}, 1},
  };
  Add({u"Ada"});
  Account({{{89, 1}}, 0, 4, u"Ada"});
  Open();
  const GcSelectInfoRecord offer = {0, 0x40};
  PostConn(GC_EVENT_SELECT_INFO, 0, &offer, sizeof offer);
  Frame();
  const FrId panel = Child(UI_CH_SELECT_PURCHASE);
  ASSERT_NE(panel, 0u);
  // The web pages the program opens: the text messages sent for the root.
  static size_t s_pages = 0;
  Script(0, GameEvtUiTextMsg::kNumber, [](const FrMsgRec*, uintptr_t, uintptr_t) {
    ++s_pages;
    return 0u;
  });
  FrListen(Create(0, 0), GameEvtUiTextMsg::kNumber);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    UiChSelectOpensStoreSetForTest(c.store);
    Heard().clear();
    s_pages = 0;
    Click(FrGetChild(panel, UI_CH_PURCHASE_BUTTON));
    Frame();
    std::vector<UiChSelectHeard> heard;
    for (const UiChSelectHeard& h : Heard())
      if (h.code == UI_CH_SELECT_NOTIFY_STORE) heard.push_back(h);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(s_pages, c.pagesOpened);
  }
  UiChSelectOpensStoreSetForTest(-1);
}

TEST_F(UiChSelectChangeTest, ClicksSoundAndSortModeIsStored) {
  Add({u"Ada"}), Add({u"Bea", 1});
  Account({{}, 0, 4, u"Ada"});
  Open();
  Sound().Start();
  // The cards' flip-in sounds are over before the clicks are counted.
  for (int i = 0; i < 150; ++i) Frame();
  const size_t before = WsSound::Plays();
  Heard().clear();
  size_t clicks = 0;
  for (int32_t id : {UI_CH_SELECT_LOGOUT, UI_CH_SELECT_EDIT_ACCOUNT}) {
    ASSERT_EQ(Click(Child(id)), 1u);
    // Its sound, decoded off the thread, may come some frames late; the
    // sound system's step (the root's, in the program) starts it.
    EXPECT_TRUE(WsSound::AwaitPlays(before + ++clicks, [this] { Frame(), SndUpdate(); }));
  }
  Note(UI_CH_SELECT_TITLE, CTL_NOTIFY_BTN_CLICKED);  // the title is no button: no sound
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(WsSound::Plays(), before + 2);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{UI_CH_SELECT_NOTIFY_LOGOUT, UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT}));

  Heard().clear();
  const FrId sortList = FrGetChild(Child(UI_CH_SELECT_SORT), 0);
  FrNotifyParent(sortList, 6, UI_CH_SELECT_SORT_PVP, 0);
  EXPECT_EQ(PrGetOption(PR_OPTION_CHAR_SORT_ORDER), int32_t(UI_CH_SELECT_SORT_PVP));
  EXPECT_EQ(CardsHeard(), (std::vector<std::u16string>{u"Bea", u"Ada"}));
  EXPECT_EQ(Heard().front().code, uint32_t(UI_CH_SELECT_NOTIFY_REFRESHED));
}

TEST_F(UiChSelectChangeTest, TheListChangingUnderTheScreen) {
  // Play after the account dropped the selected character: a refresh, no request.
  Add({u"Ada"}), Add({u"Bea"});
  Account({{}, 0, 4, u"Bea"});
  Open();
  SelectName(u"Ada");
  GcAccountFindCharacter(u"Ada")->status = GC_STATUS_DELETED;
  Heard().clear();
  LogLines log;
  ASSERT_EQ(Click(Child(UI_CH_SELECT_PLAY)), 1u);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Bea", u""}));
  EXPECT_FALSE(Heard().empty());
  EXPECT_EQ(Heard().front().code, uint32_t(UI_CH_SELECT_NOTIFY_REFRESHED));
  EXPECT_TRUE(log.Has("no longer lists"));

  // A delete answer after a relist emptied the list is ignored.
  GcAccountTestReset();
  Add({u"Ada"});
  Account({{}, 0, 4, u"Ada"});
  FrDestroy(screen);
  Open();
  StartDelete(u"Ada");
  GcAccountFindCharacter(u"Ada")->status = GC_STATUS_DELETED;
  PostConn(36, 0, nullptr, 0);
  Frame();
  Heard().clear();
  Answer(GC_EVENT_CHARACTER_DELETED, 0, u"Ada");
  EXPECT_TRUE(Heard().empty());
  EXPECT_TRUE(FrIsEnabled(screen));
  EXPECT_TRUE(log.Has("no character listed"));

  // A select answer this screen did not ask for (character creation's play
  // of the character it made): nothing, not even a log line.
  Answer(GC_EVENT_CHARACTER_PLAY, 0, u"Ada");
  EXPECT_TRUE(Heard().empty());
  EXPECT_FALSE(log.Has("select answer"));
}

TEST_F(UiChSelectChangeTest, FortyUndecodableCharactersSortTheSameTwice) {
  for (int i = 0; i < 40; ++i) {
    const int scrambled = (i * 7) % 40;
    std::u16string name = u"Zed ";
    name.push_back(char16_t(u'A' + scrambled % 26));
    name.push_back(char16_t(u'a' + scrambled / 26));
    Add({name.c_str(), 0, 1, 1, i % 3 != 0});
  }
  Account({});
  PrSetOption(PR_OPTION_CHAR_SORT_ORDER, UI_CH_SELECT_SORT_PVP);
  Open();
  const std::vector<std::u16string> first = Cards();
  ASSERT_EQ(first.size(), 40u);
  Note(UI_CH_SELECT_SORT, 6, UI_CH_SELECT_SORT_PVP);
  EXPECT_EQ(Cards(), first);
  // The decodable ones (not a multiple of 3) come first, each group by name.
  UiChSummary s;
  for (size_t k = 1; k < first.size(); ++k) {
    GcCharacterEntry a = {}, b = {};
    GcGetCharacterByName(first[k - 1].c_str(), &a);
    GcGetCharacterByName(first[k].c_str(), &b);
    UiChSummaryInit(&s);
    const bool da = UiChSummaryDecodeEntry(&s, a, nullptr);
    UiChSummaryInit(&s);
    const bool db = UiChSummaryDecodeEntry(&s, b, nullptr);
    EXPECT_TRUE(da > db || (da == db && first[k - 1] < first[k])) << k;
  }
}

}  // namespace
