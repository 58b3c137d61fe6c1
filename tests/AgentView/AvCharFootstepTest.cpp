// Footsteps of the character: the surface under it or the water, the
// sound of the step by profession and surface, and the detail character's
// footstep ghosts.
#include "Base/rtl/FileApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "support/agentview/AvActKit.h"
#include "support/agentview/AvKitMission.h"
#include "support/agentview/AvSoundKit.h"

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

}  // namespace
