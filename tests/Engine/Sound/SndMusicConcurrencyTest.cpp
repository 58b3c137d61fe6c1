// Music from the stand-in plug-in with the real decode thread: the thread
// reads the plug-in's stream while the game thread starts, fades and
// replaces pieces (and with them the plug-in's current stream).
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Platform/Os/OsLibraryApi.h"
#include "Platform/Os/OsRegApi.h"
#include "support/musicplugin/StandInPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class SndMusicConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-music-mt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_regBase = tmpl;
    HostRegSetBase(tmpl);
    std::string folder = std::string(XQ_MUSIC_PLUGIN_DIR) + "/ok";
    std::u16string wide(folder.begin(), folder.end());
    OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), u"Software\\MusicPlugin", OS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    OsRegSetString(key, u"MusicPath", wide.c_str());
    OsRegCloseKey(key);
    std::u16string path = wide + u"/" + std::u16string(SND_MUSIC_PLUGIN_FILE,
                                                       SND_MUSIC_PLUGIN_FILE + sizeof SND_MUSIC_PLUGIN_FILE - 1);
    m_held = OsLibraryLoad(path.c_str());
    ASSERT_NE(m_held, nullptr);
    m_control = reinterpret_cast<StandInPluginControl* (*)()>(
        OsLibraryGetProc(m_held, STAND_IN_CONTROL_EXPORT))();
    *m_control = StandInPluginControl{};

    SndTestReset();
    SndDecodeTestReset();
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInit(1);
    ASSERT_TRUE(SndDecodeThreadRunning());
  }
  void TearDown() override {
    SndTestReset();
    SndDecodeTestReset();
    OsLibraryFree(m_held);
    HostRegSetBase(nullptr);
    EXPECT_EQ(system(("rm -rf '" + m_regBase + "'").c_str()), 0);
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

  std::string m_regBase;
  OsLibrary* m_held = nullptr;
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
