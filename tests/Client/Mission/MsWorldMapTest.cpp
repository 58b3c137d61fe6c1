// The map's side of the mission block end to end: the server's messages 431,
// 404 and 416 go through the real packer, parser and handlers into the
// map's own services (put back in place of the kit's stub) and reach the
// current map's environment and the music slot.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Environment/EnvFireworksInternal.h"
#include "Engine/Map/MapApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "support/content/ContentEnv.h"
#include "support/fakes/SoundSvcRecorder.h"
#include "support/worldstate/WsKit.h"

#include <string>
#include <vector>

namespace {

constexpr MapRect kMsWorldArea{-3072, -3072, 3072, 3072};
constexpr wchar kMsWorldEnvNames[] = u"fogA\0";

// The map's services as installed at start-up, taken before the kit's
// stub stands in for them.
struct MsWorldTaken {
  MsWorld* original = MsWorldGet();
};

std::string MsWorldNarrowId(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  std::string out;
  for (const wchar* c = name; *c; ++c) out += char(*c);
  return out;
}

int32_t g_msWorldMusic = -1;
void MsWorldMusic(uint32_t entry) { g_msWorldMusic = int32_t(entry); }

class MsWorldMapTest : public MsWorldTaken, public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    ASSERT_NE(original, nullptr) << "the map installs its services at start-up";
    MsWorldSet(original);
    // Two tagged regions: tag 1 with fog end 2000, tag 2 with fog end 9000.
    ContentEnv block;
    block.fogs.push_back({{1, 2, 3}, 100, 2000, 0, 0});
    block.fogs.push_back({{4, 5, 6}, 100, 9000, 0, 0});
    block.regions = {{{0, 0, 1, 0, 0, 0, 0, 0}, 10, 20, 3, 4}, {{0, 0, 2, 0, 0, 0, 0, 0}, 0, 0, 5, 6}};
    block.tags = {{1, 0, 0}, {2, 1, 0}};
    const std::vector<uint8_t> bytes = ContentEnvBlock(block);
    map.environment = EnvImport(kMsWorldArea, uint32_t(bytes.size()), bytes.data(), kMsWorldEnvNames);
    ASSERT_TRUE(map.environment);
    PropSetSlot(PROP_SLOT_MAP, &map);
    savedMusic = MapGetMusicHook();
  }
  void TearDown() override {
    MapSetMusicHook(savedMusic);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    EnvDestroy(map.environment);
    map.environment = nullptr;
    WsKit::TearDown();
  }

  MapState map;
  SoundSvcRecorder sounds;
  MapMusicProc savedMusic = nullptr;
};

TEST_F(MsWorldMapTest, FireworksStartAndStopWithTheirSixFiles) {
  EnvState* env = map.environment;
  Send(431, {{1, "0"}});
  ASSERT_NE(env->fireworks, nullptr);
  EXPECT_EQ(env->fireworks->variant, 0u);
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"create " + MsWorldNarrowId(158358) + " 1 #1"});
  wchar sky[FILE_NAME_CHARS];
  FileIdToName(277110, sky);
  EXPECT_EQ(env->sky.cache.count(sky), 1u) << "the fifth file is the sky texture";
  EXPECT_EQ(env->defaults.s.ambientColor[0], 118);

  Send(431, {{1, "3"}});  // other values do nothing
  EXPECT_NE(env->fireworks, nullptr);
  Send(431, {{1, "2"}});
  EXPECT_EQ(env->fireworks, nullptr);
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"release #1"});
  EXPECT_NE(env->defaults.s.ambientColor[0], 118);

  Send(431, {{1, "1"}});
  ASSERT_NE(env->fireworks, nullptr);
  EXPECT_EQ(env->fireworks->variant, 1u);
  Send(431, {{1, "2"}});
  EXPECT_EQ(env->fireworks, nullptr);
}

TEST_F(MsWorldMapTest, FadeIsAppliedAtOnce) {
  EnvState* env = map.environment;
  ASSERT_EQ(env->regions[0]->s.fogEnd, 2000.0f);
  Send(404, {{1, "1"}, {2, "2"}, {3, "1500"}});
  EXPECT_EQ(env->regions[0]->s.fogEnd, 9000.0f) << "tag 1 takes tag 2's settings";
  EXPECT_EQ(env->skyKey, ENV_KEY_REBUILD);
}

TEST_F(MsWorldMapTest, WithoutAMapNothingHappens) {
  PropSetSlot(PROP_SLOT_MAP, nullptr);
  Send(431, {{1, "1"}});
  Send(404, {{1, "1"}, {2, "2"}, {3, "10"}});
  Send(431, {{1, "2"}});
  EXPECT_EQ(map.environment->fireworks, nullptr);
  EXPECT_EQ(map.environment->regions[0]->s.fogEnd, 2000.0f);
  EXPECT_TRUE(sounds.Take().empty());
}

TEST_F(MsWorldMapTest, MusicGoesToTheFilledSlotOrIsDroppedWithALine) {
  MapSetMusicHook(nullptr);
  g_msWorldMusic = -1;
  log.Clear();
  Send(416, {{1, "12"}});
  EXPECT_EQ(g_msWorldMusic, -1);
  EXPECT_TRUE(log.Has("music entry 12 dropped")) << "the empty slot says so";
  MapSetMusicHook(MsWorldMusic);
  Send(416, {{1, "40"}});  // the player, not the map, decides which entries play
  EXPECT_EQ(g_msWorldMusic, 40);
}

}  // namespace
