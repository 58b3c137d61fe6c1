// The skill dialogs drawn through the whole chain into pixels, in the content
// set's art, texts and forms, as make run's dialogs account shows them: the
// tome of the player's profession with a skill chosen, the capture offer of
// two defeated agents, and the place dialog with a slot chosen.
#include "Client/Account/AcctCliInternal.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmSkListKit.h"
#include "support/gameui/GmUiArt.h"
#include "support/worldstate/WsKitCore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// make run's skills: the eight the account unlocks, the three the agents offer.
const std::vector<uint32_t> kSkillGoldenUnlocked = {36, 166, 208, 245, 253, 39, 67, 90};
const std::vector<uint32_t> kSkillGoldenOffered = {39, 67, 90};

class GmSkillDialogsGoldenTest : public GmSkListKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmSkListKit::SetUp();
    GmUiArt::LoadInto(archive_);
    for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
      if (const uint32_t icon = UiGetSkillIcon(skill); icon && !archive_.Has(icon, 0))
        archive_.Add(icon, 0, ContentSkImageIcon(icon));
    input().Move(Vec2{1000, 700});
    MsCliGetContext()->maskW1 = ~0u;
    // The player's professions, as the account reports them before the capture.
    WsKitCore::Send(184, {{1, std::to_string(kOwn)}, {2, "1"}, {3, "3"}, {4, "0"}});
    Frame();
  }
  void TearDown() override {
    if (window_ && FrExists(window_)) FrDestroy(window_);
    AcctCliGetContext()->skills.SetCount(0);
    GmSkListKit::TearDown();
  }
  bool Drawing() const { return chain && chain->Ready(); }
  // The window at the screen's bottom left with its row's dialog frame, drawn.
  FrId Show(int32_t row, FrProc proc, uintptr_t record, Vec2 size) {
    window_ = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + row, proc, record);
    FrAddHandler(window_, UiCtlDlgProc, 0x20);
    FrShow(window_, 1);
    FrSetRect(window_, Vec2{4, 4}, size);
    Draw();
    return window_;
  }
  void Draw() {
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
  }

  FrId window_ = 0;
};

TEST_F(GmSkillDialogsGoldenTest, TheTomeWithASkillChosen) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  for (uint32_t skill : kSkillGoldenUnlocked) AcctBitSet(&AcctCliGetContext()->skills, skill);
  const GmSkillTomeRec rec{31, 1, 0};
  const FrId tome = Show(45, SkillTomeProc, reinterpret_cast<uintptr_t>(&rec), Vec2{500, 376});
  FrSendMsg(FrGetChild(tome, GM_TOME_LIST), GM_SKLIST_SELECT, kSkillGoldenUnlocked[0], 0);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkillTome.png", 512, 384, 2);
}

TEST_F(GmSkillDialogsGoldenTest, TheCaptureOfTwoDefeatedAgents) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  ChCliSetAgentName(13, u"\u0108\u0107Wolf\u0001");
  ChCliSetAgentName(14, u"\u0108\u0107Imp\u0001");
  std::vector<uint32_t> agents = {13, 14}, skills = kSkillGoldenOffered;
  const GameEvtCharServiceListsBARec rec{uint32_t(agents.size()), agents.data(), uint32_t(skills.size()),
                                         skills.data()};
  const FrId capture = Show(43, DlgSkillCaptureProc, reinterpret_cast<uintptr_t>(&rec), Vec2{500, 376});
  FrSendMsg(FrGetChild(capture, GM_CAPTURE_LIST), GM_SKLIST_SELECT, skills[1], 0);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkillCapture.png", 512, 384, 2);
}

TEST_F(GmSkillDialogsGoldenTest, ThePlaceWithASlotChosen) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  WsKitCore::Send(219, {{1, std::to_string(kOwn)}, {3, WsHexWords({1, 2, 3, 4, 0, 0, 0, 0})},
             {5, WsHexWords(std::vector<uint32_t>(8, 0))}, {6, "1"}});
  Frame();
  const GameEvtCharSkillOwnedRec rec{kSkillGoldenUnlocked[0], kOwn, 1};
  const FrId place = Show(44, DlgSkillPlaceProc, reinterpret_cast<uintptr_t>(&rec), Vec2{400, 380});
  // The pointer chooses slot 3 and goes back to the corner.
  const FrId slot = FrGetChild(place, GM_PLACE_SLOT_FIRST + 3);
  input().Click(FrButtonLeft, FrMapPoint(slot, Vec2{GmSizeOf(slot).x / 2, GmSizeOf(slot).y / 2}, 0));
  input().Move(Vec2{1000, 700});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkillPlace.png", 512, 384, 2);
}

}  // namespace
