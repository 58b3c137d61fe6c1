// Music from the stand-in plug-in with the real decode thread: the thread
// reads the plug-in's stream while the game thread starts, fades and
// replaces pieces (and with them the plug-in's current stream).
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "support/musicplugin/StandInSetup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class SndMusicConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    m_plugin = std::make_unique<StandInSetup>();
    StandInSetup::PointAt(StandInSetup::Folder("ok"));
    m_control = m_plugin->Control(StandInSetup::Folder("ok"));
    ASSERT_NE(m_control, nullptr);
    SndTestReset();
    SndDecodeTestReset();
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInit(1);
    ASSERT_TRUE(SndDecodeThreadRunning());
  }
  void TearDown() override {
    SndTestReset();
    SndDecodeTestReset();
    m_plugin.reset();
  }
  // Steps the sound update until the current piece plays (at most 20 s).
  static bool UntilPlaying() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      SndUpdate();
      SndMusicInfo info{};
      if (SndMusicGetInfo(0, &info) && info.state == SND_MUSIC_PLAYING) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static void UpdateFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      SndUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<StandInSetup> m_plugin;
  StandInPluginControl* m_control = nullptr;
};

TEST_F(SndMusicConcurrency, ThePluginStreamIsReadWhilePiecesChange) {
  ASSERT_EQ(MusicPluginGetState(), uint32_t(SND_PLUGIN_READY));
  SndPlayDesc desc{};
  desc.voice.flags = SND_CATEGORY_MUSIC;
  std::vector<HMusic> handles;
  for (int piece = 0; piece < 3; ++piece) {
    handles.push_back(SndMusicPlay(u"music", &desc));
    ASSERT_TRUE(UntilPlaying()) << piece;
    EXPECT_EQ(MusicPluginGetState(), uint32_t(SND_PLUGIN_STREAMING));
    UpdateFor(200);  // the thread refills at least once
    SndMusicFadeAll(30);
  }
  for (HMusic h : handles) HandleClose(h);
  SndTestReset();  // stops the thread, which ends the last stream and unloads
  EXPECT_EQ(m_control->startCalls, 3);
  EXPECT_EQ(m_control->stopCalls, 3);
  EXPECT_EQ(m_control->destroyCalls, 1);
  EXPECT_GT(m_control->dataCalls, 3);
  EXPECT_EQ(MusicPluginGetState(), uint32_t(SND_PLUGIN_NONE));
}

}  // namespace
