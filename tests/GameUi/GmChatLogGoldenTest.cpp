// The chat window open for reading, drawn through the whole chain into
// pixels: five lines of three channels in its log, the mode button's icon,
// the filter bar and the tabs over the chat pages' background.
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

}  // namespace
