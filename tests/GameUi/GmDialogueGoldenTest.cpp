// The NPC dialogue and the mission selection drawn through the whole chain
// into pixels, in the content set's art and texts ("[id]"): Mira's dialogue
// with four answers (two plain, a skill answer with its icon, one as the
// window's button) and the text's link; the mission selection with three
// missions and the variant list open.
#include "Engine/Controls/CtlApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmDialogueKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class GmDialogueGoldenTest : public GmWindowGoldenOn<GmDialogueKit> {};

TEST_F(GmDialogueGoldenTest, MirasDialogueWithFourAnswers) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  NameSpeaker();
  OpenNpc(1, kSpeaker, u"Welcome, traveller. The road north is safe again. <a=128>Goodbye</a>");
  Answer(0, "Tell me about the road.", 1);
  Answer(1, "What can I do here?", 2);
  Answer(27, "Teach me a skill.", 3, 3);
  Answer(12, "Farewell", 4);
  Place(npc, Vec2{360, 372}, 0x1);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmNpcInteract.png", 512, 384, 2);
}

TEST_F(GmDialogueGoldenTest, MissionSelectionWithTheVariantListOpen) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const uint32_t missions[] = {5, 7, 9};
  const GmSelectMissionVariant variants[] = {{100, 731, 732}, {200, 733, 734}};
  const GmSelectMissionRec rec{missions, 3, variants, 2};
  const FrId window = view().Open(kMissionChild, SelectMissionProc, reinterpret_cast<uintptr_t>(&rec), 0x20);
  Place(window, Vec2{500, 372}, 0x59);
  const FrId drop = FrGetChild(FrGetChild(window, GM_SELMIS_CHILD_PANEL), GM_SELMIS_PANEL_DROP);
  CtlDropListOpen(drop);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSelectMission.png", 512, 384, 2);
}

}  // namespace
