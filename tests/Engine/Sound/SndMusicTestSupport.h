#pragma once
// Music under test: the cache-and-decode fixture (recording device, the
// in-memory archive, a fake clock, task passes run by the test) with a
// registry of its own and the stand-in music plug-in's variants, whose
// control record the tests reach through the loader.
#include "Engine/Sound/SndMusicApi.h"
#include "SndDecodeTestSupport.h"
#include "support/musicplugin/StandInSetup.h"

#include <algorithm>
#include <memory>
#include <string>

namespace sndmusic {

using snddecode::Bytes;

inline std::string PluginFolder(const char* variant) { return StandInSetup::Folder(variant); }

class SndMusicTest : public snddecode::SndDecodeTest {
 protected:
  void SetUp() override {
    m_plugin = std::make_unique<StandInSetup>();
    snddecode::SndDecodeTest::SetUp();
  }
  void TearDown() override {
    SndMusicSetPluginParams(0, 0, 0);
    snddecode::SndDecodeTest::TearDown();  // stops all music and unloads the plug-in
    m_plugin.reset();
  }

  static void SetPluginFolder(const std::string& folder, OsRegKey root = OsRegCurrentUser()) {
    StandInSetup::PointAt(folder, root);
  }
  StandInPluginControl* Control(const std::string& folder) { return m_plugin->Control(folder); }
  // The ok variant loaded, with fresh answers and counts.
  StandInPluginControl* LoadOk() {
    SetPluginFolder(PluginFolder("ok"));
    StandInPluginControl* c = Control(PluginFolder("ok"));
    EXPECT_EQ(MusicPluginLoad(), 1);
    return c;
  }
  bool Logged(const std::string& text) {
    std::vector<std::string> lines = LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::unique_ptr<StandInSetup> m_plugin;
};

}  // namespace sndmusic
