// The Game frame on the mission's skill files: it looks each file up in the
// icon cache and gives back the reference every look-up hands out.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/ui/UiGameKit.h"

#include <string>
#include <vector>

namespace {

class UiGameSkillFilesObject : public CHandleObject {};

std::vector<uint32_t> s_uiGameSkillFilesAsked;
int s_uiGameSkillFilesOpen = 0;

void UiGameSkillFilesClosed(HandleRec*) { --s_uiGameSkillFilesOpen; }

// Every id is cached but 3: a new reference of the caller's own.
HGrTexture UiGameSkillFilesFind(uint32_t id) {
  s_uiGameSkillFilesAsked.push_back(id);
  if (id == 3) return nullptr;
  ++s_uiGameSkillFilesOpen;
  return HandleCreate(new UiGameSkillFilesObject, "HGrTexture", 0, UiGameSkillFilesClosed);
}

using UiGameSkillFilesTest = UiGameKit;

TEST_F(UiGameSkillFilesTest, EveryLookUpsReferenceIsGivenBack) {
  MakeGame();
  const UiNeighbourTable find{.gmCtlTextureCacheFind = UiGameSkillFilesFind};
  UiNeighbourFill(find);
  s_uiGameSkillFilesAsked.clear();
  s_uiGameSkillFilesOpen = 0;
  const uint32_t ids[] = {7, 3, 9};
  GameEvtMissionSkillFilesRec files{3, ids};
  GameEvtSend<GameEvtMissionSkillFiles>(&files);
  GameEvtMissionSkillFilesRec none{2, nullptr};  // a record without its list: nothing to look up
  GameEvtSend<GameEvtMissionSkillFiles>(&none);
  UiNeighbourUnfill(find);
  EXPECT_EQ(s_uiGameSkillFilesAsked, (std::vector<uint32_t>{7, 3, 9}));
  EXPECT_EQ(s_uiGameSkillFilesOpen, 0);
}

}  // namespace
