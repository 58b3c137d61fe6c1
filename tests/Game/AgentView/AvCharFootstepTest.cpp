// Footsteps of the character: the surface under it or the water, the
// sound of the step by profession and surface, and the detail character's
// footstep ghosts.
#include "Base/rtl/FileApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Game/AgentView/AvCharActInternal.h"
#include "Game/AgentView/AvFootprintInternal.h"
#include "Game/AgentView/AvGhostInternal.h"
#include "support/agentview/AvActKit.h"
#include "support/agentview/AvKitMission.h"
#include "support/agentview/AvSoundKit.h"
#include "support/content/ContentEnv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class AvCharFootstepTest : public AvActKit {};

TEST_F(AvCharFootstepTest, FootstepsSoundBySurfaceAndLeaveTheDetailCharactersGhosts) {
  AvSoundRecorder sounds;
  AvSoundKitPutModels(&archive);
  PutGhostFiles({9167});
  AvCharView* v = ActChar(30, AV_KIT_SOUND_FILE);
  // Action key 17 = 2 x profession 9 + 20 x (surface 4 / 4) + foot 1 - 22.
  v->data->primary = 9;
  AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, 1);
  AvTriggerStep(0);
  ASSERT_FALSE(sounds.Made().empty());
  EXPECT_EQ(sounds.Made()[0].name, u"action.wav");
  EXPECT_TRUE(AvGhostActiveList().IsEmpty());  // no ghost but for the detail character
  v->charFlags |= AV_CHAR_DETAIL;
  v->velocity = {100, 0, 0};
  AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, 1);
  AvTriggerStep(0);
  // Ghost file 9167 0.06 s ahead.
  const AvGhost* ghost = AvGhostActiveList().First();
  ASSERT_NE(ghost, nullptr);
  wchar file[FILE_NAME_CHARS] = {};
  ModelGetFileName(ghost->model, FILE_NAME_CHARS, file);
  EXPECT_EQ(FileNameToId(file), 9167u);
  EXPECT_NEAR(ghost->position.x, v->position.x + 6, 1e-3f);
  // In water the surface is 32 (key 2 x 9 + 20 x 8 + 1 - 22: none), unless on map 677.
  sounds.Clear();
  log.Clear();
  v->charFlags |= AV_CHAR_IN_WATER;
  AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, 1);
  AvTriggerStep(0);
  EXPECT_TRUE(sounds.Made().empty());
  EXPECT_EQ(AvGhostActiveList().First(), AvGhostActiveList().Last());  // water leaves no ghost
  if (MsCliContext* mission = MsCliGetContext()) {
    mission->mapId = AV_CHAR_NO_SURFACE_MAP;
    AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, 1);
    AvTriggerStep(0);
    ASSERT_FALSE(sounds.Made().empty());
    EXPECT_EQ(sounds.Made()[0].name, u"action.wav");
  }
}

// The footprint module started for one test and stopped whatever happens.
struct AvCharFootprintScope {
  explicit AvCharFootprintScope(MemArchive* archive) {
    archive->Add(AV_FP_PLAIN_TEXTURE, 0, ContentSolidDds(16, 0x80604020));
    AvFootprintInit();
  }
  ~AvCharFootprintScope() { AvFootprintShutdown(); }
};

TEST_F(AvCharFootstepTest, AFootstepLeavesAPrintOfTheSexAndFootUnderTheCharacter) {
  const AvCharFootprintScope prints(&archive);
  AvCharView* v = ActChar(31);
  struct Case {
    bool sex1;
    uint32_t foot;
    float uLow;   // the print's texture columns: kinds 0 and 1 from 0.5, kinds 2 and 3 from 0
    bool mirrored;
  };
  const Case cases[] = {{true, 0, 0.5f, false}, {true, 1, 0.5f, true}, {false, 0, 0, false}, {false, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sex1 " << c.sex1 << " foot " << c.foot);
    v->position.x += 10;  // a step away from the last print
    if (c.sex1) v->charFlags |= AV_CHAR_SEX1;
    else v->charFlags &= ~AV_CHAR_SEX1;
    AvCharAddTrigger(v, 0, AV_TRIG_FOOTSTEP, c.foot);
    AvTriggerStep(0);
    const AvFpGroup* g = AvFootprintFindGroup(int32_t(std::floor(v->position.x / AV_FP_AREA)),
                                              int32_t(std::floor(v->position.y / AV_FP_AREA)));
    ASSERT_NE(g, nullptr);
    const AvFpPrint last = g->queue.back();
    auto* set = dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(g->geometry));
    std::vector<AvFpPlainVertex> held(set->vertexCount);
    std::memcpy(static_cast<void*>(held.data()), set->vertexBytes.Data(), held.size() * sizeof(AvFpPlainVertex));
    // The print's first vertex is its front corner on the +side, which has the higher u unless mirrored.
    const size_t first = g->vertexCount - last.vertices;
    float uMin = 1, cx = 0, cy = 0;
    for (size_t i = first; i < g->vertexCount; ++i) uMin = std::min(uMin, held[i].u);
    for (size_t i = first; i < first + 4; ++i) {  // the quad's corners come first
      cx += held[i].x / 4;
      cy += held[i].y / 4;
    }
    EXPECT_GE(uMin, c.uLow);
    EXPECT_LT(uMin, c.uLow + 0.5f);
    EXPECT_EQ(held[first].u > held[first + 1].u, !c.mirrored);
    EXPECT_NEAR(cx, v->position.x, 1e-3f);
    EXPECT_NEAR(cy, v->position.y, 1e-3f);
  }
}

}  // namespace
