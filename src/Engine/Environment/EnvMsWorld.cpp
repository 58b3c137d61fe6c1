// The map's side of the mission block: the environment fade, the fireworks
// with their fixed archive files, and the music slot that the mission
// client fills with the agent view's player. Installed at start-up.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Net/Proto/MissionMsgApi.h"

namespace {

// Archive files of the fireworks: the textures of particle lists 0 to 3,
// the sky texture and the sound.
constexpr uint32_t kFwFiles[6] = {158346, 277110, 33265, 277110, 277110, 158358};

MapMusicProc s_music = nullptr;

class MapMsWorld : public MsWorld {
 public:
  void MapEnvFade(uint32_t a, uint32_t b, float seconds) override { ::MapEnvFade(a, b, seconds); }
  void MapStartFireworks(uint32_t set) override {
    wchar names[6][FILE_NAME_CHARS];
    for (int i = 0; i < 6; ++i) FileIdToName(kFwFiles[i], names[i]);
    const wchar* const textures[4] = {names[0], names[1], names[2], names[3]};
    ::MapStartFireworks(textures, names[4], names[5], set);
  }
  void MapStopFireworks() override { ::MapStopFireworks(); }
  void AvPlayMusic(uint32_t entry) override {
    if (s_music)
      s_music(entry);
    else
      LogMsg(2, "Map: music entry %u dropped, no music player", entry);
  }
};

MapMsWorld s_msWorld;

[[maybe_unused]] const bool s_msWorldSet = [] {
  MsWorldSet(&s_msWorld);
  return true;
}();

}  // namespace

void MapSetMusicHook(MapMusicProc play) { s_music = play; }
MapMusicProc MapGetMusicHook() { return s_music; }
