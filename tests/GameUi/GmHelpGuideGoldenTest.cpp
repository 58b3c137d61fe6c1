// The help guide drawn through the whole chain into pixels, in the content
// set's art and texts: on the demo map with a quest and the current mission
// (group 0), a profession and a bar skill (group 4), the topics
// (group 5), and the recent missions collapsed under their header (group 2).
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Base/rtl/FileApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmContentStrings.h"
#include "support/gameui/GmHelpGuideStub.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

namespace {

// The content set has no quest, skill or profession names: the links name
// them by texts it has (shown as "[id]").
class GmHelpGuideGoldenPeers : public GmHelpGuideStub {
 public:
  const wchar* QuestName(uint32_t quest) override { return TextFromId(quest == 3 ? 746 : 747); }
  uint32_t SkillNameId(uint32_t skill) override { return skill == 11 ? 748 : 749; }
  uint32_t ProfessionNameId(uint32_t) override { return 750; }
};

class GmHelpGuideGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmSkIconKit::SetUp();
    GmUseContentStrings(archive_);
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    // The forms, as the program loads them at its start (the group header's among them).
    if (!archive_.Has(UI_ART_FORM_FILE, 0)) archive_.Add(UI_ART_FORM_FILE, 0, ContentUiFormFile());
    wchar name[FILE_NAME_CHARS];
    FileIdToName(UI_ART_FORM_FILE, name);
    FrLoadFormFile(name);
  }
  GmHelpGuideGoldenPeers peers;
};

TEST_F(GmHelpGuideGoldenTest, DemoMapWithRecentMissionsCollapsed) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  peers.quests = {3};
  peers.missionEntry = true;
  peers.instanceType = 1;
  peers.missions[peers.mapId] = {0, 752};
  peers.missions[7] = {5, 795};
  peers.primary = 2;
  peers.bar = {{3, 11}};
  GmHelpGuideNoteMission(7, 0);
  const FrId w = view().Open(GM_CHILD_WINDOW_FIRST + 16, HelpGuideProc);
  FrSetRect(w, {0, 0}, {256, 352});  // tall enough that nothing scrolls
  // The game view's window frame gives the guide its panel.
  FrAddHandler(w, UiWindowBackgroundProc, 0);
  Frame(0);
  const FrId list = FrGetChild(CtlViewGetContent(FrGetChild(w, GM_HELP_CHILD_VIEW)), GM_HELP_BODY_GROUPS);
  FrNotifyParent(FrGetChild(CtlFrameListGetItem(list, 2), GM_HELP_GROUP_HEADER), 6, 0, 0);
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmHelpGuide.png", 256, 352, 2);
}

}  // namespace
