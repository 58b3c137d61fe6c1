#pragma once
// Music under test: the cache-and-decode fixture (recording device, the
// in-memory archive, a fake clock, task passes run by the test) with a
// registry of its own and the stand-in music plug-in's variants, whose
// control record the tests reach through the loader.
#include "Engine/Sound/SndMusicApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Platform/Os/OsLibraryApi.h"
#include "Platform/Os/OsRegApi.h"
#include "SndDecodeTestSupport.h"
#include "support/musicplugin/StandInPlugin.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace sndmusic {

using snddecode::Bytes;

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The folder of a stand-in variant: "ok", "initfails", "novolume", "nologging".
inline std::string PluginFolder(const char* variant) {
  return std::string(XQ_MUSIC_PLUGIN_DIR) + "/" + variant;
}

class SndMusicTest : public snddecode::SndDecodeTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-music-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_regBase = tmpl;
    HostRegSetBase(tmpl);
    snddecode::SndDecodeTest::SetUp();
  }
  void TearDown() override {
    SndMusicSetPluginParams(0, 0, 0);
    snddecode::SndDecodeTest::TearDown();  // stops all music
    MusicPluginUnload();
    OsLibraryFree(m_held);
    HostRegSetBase(nullptr);
    EXPECT_EQ(system(("rm -rf '" + m_regBase + "'").c_str()), 0);
  }

  // Points the registry at a folder (empty: no value).
  static void SetPluginFolder(const std::string& folder, OsRegKey root = OsRegCurrentUser()) {
    OsRegKey key = OsRegCreateKey(root, u"Software\\MusicPlugin", OS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(OsRegSetString(key, u"MusicPath", Wide(folder).c_str()), 0u);
    OsRegCloseKey(key);
  }
  // The control record of the variant in `folder`, its answers reset; the
  // test holds the library until it ends.
  StandInPluginControl* Control(const std::string& folder) {
    if (!m_held) m_held = OsLibraryLoad(Wide(folder + "/" + SND_MUSIC_PLUGIN_FILE).c_str());
    EXPECT_NE(m_held, nullptr);
    if (!m_held) return nullptr;
    auto get = reinterpret_cast<StandInPluginControl* (*)()>(
        OsLibraryGetProc(m_held, STAND_IN_CONTROL_EXPORT));
    EXPECT_NE(get, nullptr);
    return get ? get() : nullptr;
  }
  // The ok variant loaded, with fresh answers and counts.
  StandInPluginControl* LoadOk() {
    SetPluginFolder(PluginFolder("ok"));
    StandInPluginControl* c = Control(PluginFolder("ok"));
    *c = StandInPluginControl{};
    EXPECT_EQ(MusicPluginLoad(), 1);
    return c;
  }

  bool Logged(const std::string& text) {
    std::vector<std::string> lines = LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::string m_regBase;
  OsLibrary* m_held = nullptr;
};

}  // namespace sndmusic
