#pragma once
// What the music plug-in tests share: a scratch registry in which the
// "MusicPath" value points at a folder, and the stand-in plug-in's control
// record, reached through the loader (the library is held until the end).
#include "Engine/Sound/SndMusicApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Platform/Os/OsLibraryApi.h"
#include "Platform/Os/OsRegApi.h"
#include "support/fixtures/ScratchRegistry.h"
#include "support/musicplugin/StandInPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

class StandInSetup {
 public:
  StandInSetup() = default;
  ~StandInSetup() { OsLibraryFree(m_held); }
  StandInSetup(const StandInSetup&) = delete;
  StandInSetup& operator=(const StandInSetup&) = delete;

  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  // The folder of a variant: "ok", "initfails", "novolume", "nologging".
  static std::string Folder(const char* variant) {
    return std::string(XQ_MUSIC_PLUGIN_DIR) + "/" + variant;
  }
  // A scratch folder for the test's own files.
  const std::string& Base() const { return m_registry.Base(); }

  // Points the registry value at a folder.
  static void PointAt(const std::string& folder, OsRegKey root = OsRegCurrentUser()) {
    OsRegKey key = OsRegCreateKey(root, u"Software\\MusicPlugin", OS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(OsRegSetString(key, u"MusicPath", Wide(folder).c_str()), 0u);
    OsRegCloseKey(key);
  }
  // The control record of the library in `folder` with fresh answers and
  // counts (null when it cannot be loaded).
  StandInPluginControl* Control(const std::string& folder) {
    if (!m_held) m_held = OsLibraryLoad(Wide(folder + "/" + SND_MUSIC_PLUGIN_FILE).c_str());
    EXPECT_NE(m_held, nullptr);
    if (!m_held) return nullptr;
    auto get = reinterpret_cast<StandInPluginControl* (*)()>(
        OsLibraryGetProc(m_held, STAND_IN_CONTROL_EXPORT));
    EXPECT_NE(get, nullptr);
    if (!get) return nullptr;
    *get() = StandInPluginControl{};
    return get();
  }

 private:
  ScratchRegistry m_registry;
  OsLibrary* m_held = nullptr;
};
