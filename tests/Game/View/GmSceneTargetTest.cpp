// The game view's targeting actions over the scene of `make run` on an
// explorable, through the view's own key handler and the real character
// views: nearest, next and previous with their reversing key flag, right
// and left on the screen, the own character, the clever target key (300),
// clearing, looking at the target and the interaction keys.
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/agentview/AvSceneKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class GmSceneTargetTest : public AvSceneKit {
 protected:
  void SetUp() override {
    AvSceneKit::SetUp();
    AsExplorable();
    Frames(30, 50);
    ViewStacks();  // right and left read the screen through the camera's view
  }
};

// Each row is one key press from the chosen target the rows before left.
// The monsters stand Grub (west), Wolf (ahead, farther), Imp (east); nearest
// first they are Grub, Imp, Wolf. The NPC is no foe: filter A never takes it.
TEST_F(GmSceneTargetTest, TargetKeysWalkTheFoesInTheirOrders) {
  const uint32_t grub = GM_SCENE_MONSTER_AGENTS[0], wolf = GM_SCENE_MONSTER_AGENTS[1],
                 imp = GM_SCENE_MONSTER_AGENTS[2];
  constexpr uint32_t kReverse = 4;
  struct Case {
    const char* name;
    uint32_t action, keyFlags;
    uint32_t chosen;
  };
  const Case cases[] = {
      {"158 from none: the previous, the last in order", 158, 0, wolf},
      {"227 clears", 227, 0, 0},
      {"147 nearest", 147, 0, grub},
      {"305 right of Grub", 305, 0, wolf},
      {"305 right of Wolf", 305, 0, imp},
      {"306 left of Imp", 306, 0, wolf},
      {"149 next", 149, 0, imp},
      {"149 reversed: previous", 149, kReverse, wolf},
      {"158 previous", 158, 0, grub},
      {"158 reversed: next", 158, kReverse, wolf},
      {"300 with a foe chosen: next", 300, 0, imp},
      {"160 the own character", 160, 0, GM_SCENE_OWN_AGENT},
      {"300 with a friend chosen: nearest foe", 300, 0, grub},
      {"302 with a target clears it", 302, 0, 0},
  };
  std::vector<std::string> got, want;
  for (const Case& c : cases) {
    Action(c.action, c.keyFlags);
    Frames(1, 50);
    ViewStacks();
    got.push_back(std::string(c.name) + ": " + std::to_string(AvGetChosenTarget()));
    want.push_back(std::string(c.name) + ": " + std::to_string(c.chosen));
  }
  EXPECT_EQ(got, want);
}

// The keys that act on the chosen target: filter B's nearest (188) takes
// the NPC, filter C's (195) nobody (the scene has no party). Interacting
// with the NPC talks to it (128, message 63 {NPC, not announced}); 204 is
// the attack key and attacks it (message 57 {NPC}). 301 turns the camera to
// the target; 302 clears it and the hovered agent; 175 stops the character.
TEST_F(GmSceneTargetTest, KeysOnTheChosenTargetInteractLookAndClear) {
  const uint32_t grub = GM_SCENE_MONSTER_AGENTS[0], imp = GM_SCENE_MONSTER_AGENTS[2];
  Action(195);
  EXPECT_EQ(AvGetChosenTarget(), 0u);
  Action(188);
  ASSERT_EQ(AvGetChosenTarget(), GM_SCENE_NPC_AGENT);
  for (const auto& [action, request] : {std::pair{128u, std::vector<uint32_t>{63, GM_SCENE_NPC_AGENT, 0}},
                                        std::pair{204u, std::vector<uint32_t>{57, GM_SCENE_NPC_AGENT}}}) {
    SCOPED_TRACE(action);
    requests.clear();
    Action(action);
    Frames(2, 50);
    ASSERT_EQ(requests.size(), 1u);
    std::vector<uint32_t> words(requests[0].size() / 4);
    std::memcpy(words.data(), requests[0].data(), words.size() * 4);
    EXPECT_EQ(words, request);
  }
  Action(147);
  ASSERT_EQ(AvGetChosenTarget(), grub);
  Action(301);
  EXPECT_EQ(GmCamGet()->lookAt, grub);
  AvSetHoverAgent(imp);
  Action(302);
  EXPECT_EQ(AvGetChosenTarget(), 0u);
  EXPECT_EQ(AvGetHoverAgent(), 0u);
  // The stop key: the own character's stop (46), then where it stands (77).
  requests.clear();
  Action(175);
  Frames(1, 50);
  EXPECT_EQ(RequestIds(), (std::vector<uint32_t>{46, 77}));
}

}  // namespace
