// The chat window drawn through the whole chain into pixels: open for typing
// on the whisper tab with a name and a line carrying a refused character (its
// mark in the edit), the window's own background left out as that mode
// wants; and collapsed, where only the log's area is left (the log draws
// nothing of its own yet).
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmChatKit.h"

#include <gtest/gtest.h>

namespace {

class GmChatGoldenTest : public GmChatKit {
 protected:
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    GmChatKit::SetUp();
  }
  void TearDown() override {
    GmChatKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  bool OnScreen() const override { return true; }
  // The window on the whisper tab with a name and a line holding a refused
  // character, then put in `mode` and drawn.
  void Show(uint32_t mode) {
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    PrSetBool(47, 0);
    Open();
    FrSetRect(frame(), Vec2{8, 8}, Vec2{240, 112});
    GmChatSetMode(chat(), GM_CHAT_MODE_OPEN, GM_CHAT_TAB_WHISPER);
    Type(Name(), u"Ann");
    Type(Message(), u"hi \uFFFF there");
    GmChatSetMode(chat(), mode, GM_CHAT_TAB_WHISPER);
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
  }

  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
};

TEST_F(GmChatGoldenTest, WhisperTabWithAWarning) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Show(GM_CHAT_MODE_TYPING);
  ASSERT_NE(chat()->checkFlags, 0u);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmChatWhisperOpen.png", 256, 128, 2);
}

TEST_F(GmChatGoldenTest, CollapsedShowsOnlyTheLog) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Show(GM_CHAT_MODE_COLLAPSED);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmChatCollapsed.png", 256, 128, 2);
}

}  // namespace
