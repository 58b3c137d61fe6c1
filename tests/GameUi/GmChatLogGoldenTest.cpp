// The chat window open for reading, drawn through the whole chain into
// pixels: five lines of three channels in its log, the mode button's icon,
// the filter bar and the tabs over the chat pages' background; and where the
// content's forms put the tabs at the HUD's size.
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmChatKit.h"
#include "support/gameui/GmUiGoldenKit.h"

#include <gtest/gtest.h>

namespace {

class GmChatLogGoldenTest : public GmUiGoldenKit<GmChatKit> {};

TEST_F(GmChatLogGoldenTest, OpenWithFiveLinesAndTheTabs) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  PrSetBool(47, 0);
  Open();
  FrSetRect(frame(), Vec2{8, 8}, Vec2{480, 232});
  GmChatSetMode(chat(), GM_CHAT_MODE_OPEN, 0);
  const struct {
    uint32_t channel;
    const char16_t* text;
  } lines[] = {{3, u"<a=1>Ann</a>: <quote>well met"},
               {0, u"<a=1>Bo</a>: <quote>anyone for the ruins?"},
               {14, u"<a=1>Ann</a>: <quote>psst, over here"},
               {9, u"<a=1>Cy</a>: <quote>the guild meets at dusk"},
               {3, u"<a=1>Hero</a>: <quote>on my way"}};
  for (const auto& l : lines) {
    GameEvtCommTextRec rec{l.channel, TextFormatId(8, 7, l.text, 0)};
    GameEvtSend<GameEvtCommText>(&rec);
  }
  for (int i = 0; i < 3; ++i) TextCacheUpdate(16), Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmChatLogOpen.png", 512, 256, 2);
}

// With the content's forms at the HUD's size the tab row overlaps neither
// the log nor the edits: a tab reaching into an edit has its caption cut.
TEST_F(GmChatLogGoldenTest, TheTabsOverlapNeitherLogNorEdits) {
  PrSetBool(47, 0);
  Open();
  FrSetRect(frame(), Vec2{8, 8}, Vec2{300, 240});
  for (uint32_t mode : {GM_CHAT_MODE_OPEN, GM_CHAT_MODE_TYPING}) {
    SCOPED_TRACE(mode);
    GmChatSetMode(chat(), mode, GM_CHAT_TAB_WHISPER);
    Frame(0);
    const FrId page = Child(GM_CHAT_CHILD_TABS);
    ASSERT_NE(page, 0u);
    // Each rectangle in the window's units, y upwards: (bottom, top).
    auto span = [](FrId frame, float base) {
      Vec2 pos{}, size{};
      FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
      return std::pair<float, float>{base + pos.y, base + pos.y + size.y};
    };
    const float pageBottom = span(page, 0).first;
    uint32_t tabs = 0;
    for (FrId tab = FrGetRelative(page, 1, 0); tab; tab = FrGetRelative(page, 5, tab)) {
      if (FrGetChildId(tab) >= 0 || !FrIsVisible(tab)) continue;
      ++tabs;
      const auto [bottom, top] = span(tab, pageBottom);
      for (FrId other : {Message(), Name(), Child(GM_CHAT_CHILD_LOG)}) {
        if (!FrIsVisible(other)) continue;
        const auto [otherBottom, otherTop] = span(other, 0);
        EXPECT_TRUE(bottom >= otherTop || top <= otherBottom) << FrGetChildId(other) << " under tab " << FrGetChildId(tab);
      }
    }
    EXPECT_EQ(tabs, 6u);
  }
}

}  // namespace
