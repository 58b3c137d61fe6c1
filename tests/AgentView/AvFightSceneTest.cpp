// The scripted fight on the scene of `make run`, from the server's messages
// to the agent view's frames: the game-event stream against the one written
// by hand beside the scene, health that drops when a blow lands (not when
// its notice arrives), the knock-down, death and resurrection slots, the
// kept item, the projectile's flight, the override look, the splash in the
// shallows, the footprints over the ridge, the cinematic view; and frames
// that make nothing allocate nothing.
#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvInternal.h"
#include "Game/Label/AtApi.h"
#include "support/agentview/AvFightScene.h"
#include "support/agentview/AvFootprintKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> AvFightExpectedStream() {
  std::ifstream in("tests/support/agentview/AvFightScene.stream");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// The archive file a ghost shows, by name.
std::u16string AvFightGhostFile(const AvGhost* g) {
  wchar name[FILE_NAME_CHARS] = {};
  ModelGetFileName(g->model, FILE_NAME_CHARS, name);
  return name;
}
std::u16string AvFightFileName(uint32_t file) {
  wchar name[FILE_NAME_CHARS] = {};
  FileIdToName(file, name);
  return name;
}

bool AvFightHas(const std::vector<uint32_t>& played, uint32_t slot) {
  return std::find(played.begin(), played.end(), slot) != played.end();
}

class AvFightSceneTest : public AvFightScene {
 protected:
  // The frame (from 1) of a step in which the agent's shown health first
  // differs from where it stood at the step's start; 0 when it never does.
  uint32_t HealthChangeFrame(const AvFightStep& step, uint32_t agent) {
    const float before = Health(agent);
    uint32_t frame = 0, changed = 0;
    RunStep(step, 0, [&] {
      ++frame;
      CheckNumbers();
      if (!changed && Health(agent) != before) changed = frame;
    });
    return changed;
  }
};

TEST_F(AvFightSceneTest, TheScriptedFight) {
  ClickAgent(AV_FIGHT_MONSTER);
  ASSERT_EQ(AvGetChosenTarget(), AV_FIGHT_MONSTER) << "the click targets the monster";
  std::map<std::string, AvFightStep> steps;
  for (const AvFightStep& s : Script()) steps.emplace(s.name, s);
  RunStep(steps.at("approach"), 0);
  RunStep(steps.at("maxima"), 0);
  RunStep(steps.at("rates"), 0);

  // The monster strikes at rate 1 (no rates yet): its blow lands 0.45 s
  // after the attack starts (in the first frame); the player's, at A 0.8,
  // 0.35 s on. The health shown drops then, not at the notice.
  struct Blow {
    const char* step;
    uint32_t target, landsMs;
  };
  for (const Blow& b : {Blow{"monster strikes", AV_FIGHT_PLAYER, 450}, Blow{"player strikes", AV_FIGHT_MONSTER, 350}}) {
    SCOPED_TRACE(b.step);
    const uint32_t frame = HealthChangeFrame(steps.at(b.step), b.target);
    EXPECT_GT(frame, 1 + b.landsMs / AV_FIGHT_FRAME_MS - 1) << "not before the blow";
    EXPECT_LE(frame, 1 + b.landsMs / AV_FIGHT_FRAME_MS + 1) << "with the blow";
    EXPECT_FLOAT_EQ(Health(b.target), 1 + AV_FIGHT_BLOW);
  }

  slots[AV_FIGHT_MONSTER].clear();
  RunStep(steps.at("knock-down"), 0, [&] { CheckNumbers(); });
  // Knocked down for 0.4 s: it falls (56) and gets up (58) in the time. The
  // lying (57) that the fall's end would start is held off by the fall's own
  // priority (513, above the lying's bar of 512): the fall's last pose stays.
  const std::vector<uint32_t>& knocked = slots[AV_FIGHT_MONSTER];
  const uint32_t down[] = {56, 58};
  EXPECT_NE(std::search(knocked.begin(), knocked.end(), std::begin(down), std::end(down)), knocked.end())
      << testing::PrintToString(knocked);
  EXPECT_FALSE(AvFightHas(knocked, 57)) << testing::PrintToString(knocked);
  RunStep(steps.at("death"), 0, [&] { CheckNumbers(); });
  EXPECT_TRUE(AvFightHas(slots[AV_FIGHT_MONSTER], 62)) << "dying";
  EXPECT_EQ(Health(AV_FIGHT_MONSTER), 0.0f);

  RunStep(steps.at("drop"), 0);
  const AvAgent* item = AvGetItemView(AV_FIGHT_ITEM_AGENT);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->flags & AV_FLAG_ITEM_KEPT);
  // The pick-up gesture plays; the item stays until the gesture's items
  // arrive, and goes in the frame its pick-up is announced.
  uint32_t gone = 0, announced = 0, gesture = 0;
  RunStep(steps.at("pick up"), 0, [&] {
    ++gesture;
    if (!gone && !AvGetItemView(AV_FIGHT_ITEM_AGENT)) gone = gesture;
    if (!announced && !events.Of<GameEvtAvItemPickedUp>().empty()) announced = gesture;
  });
  EXPECT_TRUE(AvFightHas(slots[AV_FIGHT_PLAYER], 33)) << "the gesture";
  EXPECT_GT(gone, 1u) << "kept while the gesture plays";
  EXPECT_EQ(announced, gone);

  slots[AV_FIGHT_MONSTER].clear();
  RunStep(steps.at("resurrection"), 0, [&] { CheckNumbers(); });
  EXPECT_TRUE(AvFightHas(slots[AV_FIGHT_MONSTER], 34)) << "raised";

  // The projectile flies for one second and its health change lands with it.
  bool flew = false;
  const float before = Health(AV_FIGHT_PLAYER);
  uint32_t frame = 0, landed = 0;
  RunStep(steps.at("projectile"), 0, [&] {
    ++frame;
    flew |= AvProjActiveList().First() != nullptr;
    if (!landed && Health(AV_FIGHT_PLAYER) != before) landed = frame;
  });
  EXPECT_TRUE(flew);
  EXPECT_EQ(AvProjActiveList().First(), nullptr);
  EXPECT_GE(landed, 1000u / AV_FIGHT_FRAME_MS);
  EXPECT_LE(landed, 1000u / AV_FIGHT_FRAME_MS + 2);

  // Mira's look (her figure, a person, at her record's scale) while the
  // override lasts, the monster's own (the grub's) after it.
  const float height = AvGetAgentHeight(AV_FIGHT_MONSTER);
  const float miras = AvGetAgentHeight(GM_SCENE_NPC_AGENT);
  ASSERT_GT(miras, 2 * height) << "a person over a grub";
  RunStep(steps.at("override look"), 0, [&] { CheckNumbers(); });
  const auto* monster = dynamic_cast<const AvCharView*>(AvGetAgentView(AV_FIGHT_MONSTER));
  ASSERT_NE(monster, nullptr);
  EXPECT_EQ(monster->overrideLook, CH_CLI_ID_NPC + 1);
  EXPECT_FLOAT_EQ(AvGetAgentHeight(AV_FIGHT_MONSTER), miras);
  RunStep(steps.at("override ends"), 0, [&] { CheckNumbers(); });
  EXPECT_EQ(monster->overrideLook, 0u);
  EXPECT_FLOAT_EQ(AvGetAgentHeight(AV_FIGHT_MONSTER), height);

  // Into the lake's shallows: the map's water (type 1) splashes.
  std::set<std::u16string> ghosts;
  RunStep(steps.at("walk"), 0, [&] {
    for (const AvGhost* g = AvGhostActiveList().First(); g; g = AvGhostActiveList().Next(g))
      ghosts.insert(AvFightGhostFile(g));
  });
  const auto* player = dynamic_cast<const AvCharView*>(AvGetAgentView(AV_FIGHT_PLAYER));
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->charFlags & AV_CHAR_IN_WATER);
  EXPECT_FALSE(player->charFlags & AV_CHAR_DEEP_WATER);
  EXPECT_TRUE(ghosts.count(AvFightFileName(AV_FIGHT_SPLASH_FILE))) << "the splash";
  EXPECT_TRUE(ghosts.count(AvFightFileName(AV_FIGHT_WAKE_FILE))) << "the wake";
  EXPECT_LT(AvGetAgentView(AV_FIGHT_MONSTER)->position.z, AV_FIGHT_FLOOR - 100) << "up the slope";

  // The player's feet printed the ground from the valley over the ridge to
  // the shore: both areas it crossed hold prints, the highest well up the
  // ridge, and they are drawn while the camera follows it; from the map's
  // far corner, whose areas and their neighbours hold none, they are not.
  const AvFpGroup* crossed[] = {AvFootprintKit::AvFootprintKitGroupAt(-1024, 1536),
                                AvFootprintKit::AvFootprintKitGroupAt(-2463, -1701)};
  float highest = INFINITY;
  for (const AvFpGroup* g : crossed) {
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->queue.size(), g->queueFirst);
    highest = std::min(highest, g->zMin + AV_FP_Z_MARGIN);
  }
  EXPECT_LT(highest, AV_FIGHT_FLOOR - 200) << "prints on the ridge";
  const auto drawn = [&] {
    uint32_t n = 0;
    for (const AvFpGroup* g : crossed) n += std::find(collected.begin(), collected.end(), g->model) != collected.end();
    return n;
  };
  EXPECT_EQ(drawn(), 2u);
  fixedCamera = true;
  fixedEye = {4600, 4600, AV_FIGHT_FLOOR - 1000};
  fixedTarget = {4600, 4800, AV_FIGHT_FLOOR};
  FightFrame(AV_FIGHT_FRAME_MS);
  EXPECT_EQ(drawn(), 0u) << "from the far corner";
  fixedCamera = false;
  FightFrame(AV_FIGHT_FRAME_MS);
  EXPECT_EQ(drawn(), 2u) << "back with the player";

  RunStep(steps.at("cinematic begins"), 0);
  EXPECT_TRUE(AvIsCinematicView());
  RunStep(steps.at("cinematic ends"), 0);
  EXPECT_FALSE(AvIsCinematicView());

  EXPECT_EQ(Stream(), AvFightExpectedStream());
}

// What the agent view shows that a frame may have made: its ghosts (by
// record and model), each footprint area's ring, which views are
// translucent (a fade's first frame takes the model's other materials) and
// how many labels are up (a plate that comes up makes its frames).
struct AvFightMade {
  std::set<std::pair<const AvGhost*, HModel>> ghosts;
  std::vector<std::array<size_t, 3>> prints;
  std::vector<uint32_t> translucent;
  uint32_t labels = 0;
  bool operator==(const AvFightMade&) const = default;
};
AvFightMade AvFightMadeNow() {
  AvFightMade m;
  m.labels = AtAttachmentCount();
  for (uint32_t agent = 0; agent < 64; ++agent)
    if (const AvAgent* v = AvGetAgentView(agent); v && v->currentOpacity != 255) m.translucent.push_back(agent);
  for (const AvGhost* g = AvGhostActiveList().First(); g; g = AvGhostActiveList().Next(g))
    m.ghosts.insert({g, g->model});
  // The demo map's areas: four a side.
  for (int32_t row = -2; row < 2; ++row)
    for (int32_t column = -2; column < 2; ++column)
      if (const AvFpGroup* g = AvFootprintFindGroup(column, row))
        m.prints.push_back({g->queue.size(), g->queueFirst, g->writePos});
  return m;
}

// After the fight's first 60 frames, the agent view's own calls (AvSetCamera,
// AvUpdate, AvRenderCollect, the pick) allocate nothing in a frame that makes
// nothing: no notice came in the last two seconds (blows, effects and their
// numbers, the item, the projectile), no footstep left a print or its dust
// and no view began or ended a fade. What does allocate is the making: a
// ghost's model, a print's upload, a hit's flash, a number's frame, the
// renderer's lists of a fading model's materials.
TEST_F(AvFightSceneTest, FramesThatMakeNothingAllocateNothing) {
  ClickAgent(AV_FIGHT_MONSTER);
  constexpr uint32_t kSettled = 60, kNoticeFrames = 40;
  uint32_t fightFrames = 0, quiet = 0, stepStart = 0;
  bool notices = false;
  std::vector<std::string> allocating;
  AvFightMade before = AvFightMadeNow();
  const auto each = [&] {
    ++fightFrames;
    const AvFightMade now = AvFightMadeNow();
    const bool madeNothing = now == before && !(notices && fightFrames - stepStart <= kNoticeFrames);
    if (counting && madeNothing) {
      ++quiet;
      if (counts.allocs + counts.reallocs)
        allocating.push_back("frame " + std::to_string(fightFrames) + ": " + std::to_string(counts.allocs) + " + " +
                             std::to_string(counts.reallocs));
    }
    before = now;
    counts = {};
    counting = fightFrames >= kSettled;
  };
  for (const AvFightStep& step : Script()) {
    stepStart = fightFrames;
    notices = !step.packets.empty() || step.cinematicBegins || step.cinematicEnds;
    RunStep(step, 0, each);
  }
  EXPECT_EQ(allocating, std::vector<std::string>{});
  EXPECT_GT(quiet, 200u) << "frames checked";
}

}  // namespace
