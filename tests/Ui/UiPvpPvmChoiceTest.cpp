// The play-type choice: cards enabled by the account's masks, the grey face
// of a disabled card (on a copy, never on the shared texture), restriction
// texts over a disabled card, and what the screen reports.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiPvpPvmChoiceApi.h"
#include "support/ui/UiKit.h"

#include <vector>

namespace {

// Opens the play-type choice for accounts with different masks and checks which of its two cards
// are enabled, how they look and what the screen reports to its host. Open writes the masks into
// the mission context and then creates the screen, so the order matters: the masks decide the
// cards' state. The tests then act as the card row through CardNote or click the real buttons, and
// read the answers back from the notes the host received. Card 0 stands for campaigns and card 1
// for PvP.
class UiPvpPvmChoiceTest : public UiKit {
 protected:
  void TearDown() override {
    // The masks live in the mission context, which outlasts the screen, so they are reset before
    // the next test can read them.
    MsCliResetDerivedMasks();
    UiKit::TearDown();
  }
  // An account whose campaign mask is `a` and PvP mask `b`, and its screen.
  FrId Open(uint32_t a, uint32_t b) {
    MsCliContext* ctx = MsCliGetContext();
    // The third mask is zeroed so that only `a` and `b` decide which cards are enabled.
    ctx->maskW1 = a, ctx->maskW3 = 0, ctx->maskW4 = b;
    screen = FrCreate(host, 0, 2, UiPvpPvmChoiceProc, 0, u"PvpPvm");
    FrSetRect(screen, {0, 0}, {1200, 900});
    return screen;
  }
  // The lookup is dereferenced unchecked, so a screen must be open whenever this or its callers
  // run.
  UiCardSelect& Cards() { return *UiCardSelectOf(FrGetChild(screen, UI_PVP_PVM_CARDS)); }
  bool Enabled(uint32_t i) { return (Cards().cards[i]->flags & UI_CARD_ENABLED) != 0; }
  int32_t Selected() {
    // -2 differs from -1, the answer for no selection, so a message left unanswered cannot pass
    // for one.
    int32_t s = -2;
    FrSendMsg(FrGetChild(screen, UI_PVP_PVM_CARDS), UI_CARD_SELECT_MSG_SELECTED, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  // A card-select notification as the card row sends it.
  void CardNote(uint32_t code, uintptr_t flag, uintptr_t index) {
    FrNotifyParent(FrGetChild(screen, UI_PVP_PVM_CARDS), code, flag, index);
  }
  // The program's notifications the host heard, as (code, value).
  std::vector<std::pair<uint32_t, int32_t>> Heard() {
    std::vector<std::pair<uint32_t, int32_t>> out;
    // Codes below the first program code belong to the framework and are left out. The cast to a
    // signed value turns an index sent as -1 back into -1.
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.code >= FR_NOTIFY_FIRST_PROGRAM)
        out.push_back({n.code, int32_t(n.p1)});
    return out;
  }
  uint32_t FaceTexel(uint32_t i) {
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = ModelTexels(Cards().cards[i]->face, &w, &h);
    // One texel from the middle of the array stands for the whole face; 0 means there were no
    // texels to read.
    return texels.empty() ? 0 : texels[texels.size() / 2];
  }
  FrId screen = 0;
};

TEST_F(UiPvpPvmChoiceTest, MasksEnableAndSelectTheCards) {
  // The first enabled card is selected: 0 when both are enabled, 1 when only PvP is, and -1 when
  // neither is.
  const struct {
    const char* what;
    uint32_t a, b;
    bool enabled0, enabled1;
    int32_t selected;
  } cases[] = {
      {"both", 0x3, 0x3, true, true, 0},
      {"campaigns only", 0x3, 0, true, false, 0},
      {"PvP only", 0, 0x5, false, true, 1},
      {"neither", 0, 0, false, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UiKitNotes().clear();
    Open(c.a, c.b);
    ASSERT_EQ(Cards().cards.Count(), 2u);
    EXPECT_EQ(Enabled(0), c.enabled0);
    EXPECT_EQ(Enabled(1), c.enabled1);
    EXPECT_EQ(Selected(), c.selected);
    // The next button reports the selected index as it is, so with no card enabled the host hears
    // -1.
    Click(FrGetChild(screen, UI_PVP_PVM_NEXT));
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, int32_t>>{{UI_PVP_PVM_NOTIFY_CHOSEN, c.selected}}));
    FrDestroy(screen);
  }
}

TEST_F(UiPvpPvmChoiceTest, HoveringADisabledCardFadesItsRestrictionInAndOut) {
  // A PvP mask of 0 leaves card 1 disabled, the only one here that has a restriction to show.
  Open(0x3, 0);
  CardNote(UI_CARD_SELECT_NOTIFY_HIGHLIGHT, 1, 0);
  EXPECT_EQ(FrGetChild(screen, UI_PVP_PVM_PVM_RESTRICT), 0u) << "the enabled card has no restriction";
  CardNote(UI_CARD_SELECT_NOTIFY_HIGHLIGHT, 0, 0);
  EXPECT_EQ(FrGetChild(screen, UI_PVP_PVM_PVM_RESTRICT), 0u);

  // The flag is 1 when the highlight begins and 0 when it ends; the last argument is the card.
  CardNote(UI_CARD_SELECT_NOTIFY_HIGHLIGHT, 1, 1);
  const FrId text = FrGetChild(screen, UI_PVP_PVM_PVP_RESTRICT);
  ASSERT_NE(text, 0u);
  EXPECT_TRUE(UiKitFrameHasName(text, "TxtPvpRestrict"));
  EXPECT_EQ(UiKitOpacityTarget(text), 1.0f);
  // The target changes at once but the opacity follows frame by frame, so the fade gets 40 frames
  // to arrive at 1.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_NEAR(FrGetOpacity(text), 1.0f, 1e-3);
  CardNote(UI_CARD_SELECT_NOTIFY_HIGHLIGHT, 0, 1);
  // Ending the highlight keeps the same text frame and only turns its target to 0, ready for the
  // next hover.
  EXPECT_EQ(FrGetChild(screen, UI_PVP_PVM_PVP_RESTRICT), text) << "made once";
  EXPECT_EQ(UiKitOpacityTarget(text), 0.0f);
}

TEST_F(UiPvpPvmChoiceTest, ActivationBackAndDisabledClicks) {
  Open(0x3, 0x3);
  CardNote(UI_CARD_SELECT_NOTIFY_DISABLED, 1, 0);
  CardNote(UI_CARD_SELECT_NOTIFY_SELECTED, 0, 1);  // a single click: no choice yet
  EXPECT_TRUE(Heard().empty());
  // The notes are sent by hand and do not touch the row's own selection, which is still card 0.
  EXPECT_EQ(Selected(), 0);
  // The row is moved to card 1 first, so that its selection and the activation that follows agree.
  FrSendMsg(FrGetChild(screen, UI_PVP_PVM_CARDS), UI_CARD_SELECT_MSG_SELECT, 1, 0);
  CardNote(UI_CARD_SELECT_NOTIFY_SELECTED, 1, 1);
  EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, int32_t>>{{UI_PVP_PVM_NOTIFY_CHOSEN, 1}}));

  UiKitNotes().clear();
  Click(FrGetChild(screen, UI_PVP_PVM_BACK));
  EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, int32_t>>{{UI_PVP_PVM_NOTIFY_BACK, 0}}));
  // Going back also disables the screen, so it takes no more input after its answer.
  EXPECT_FALSE(FrIsEnabled(screen));
}

TEST_F(UiPvpPvmChoiceTest, ShowingTheScreenAgainRestartsTheFlipIn) {
  Open(0x3, 0x3);
  // Enough frames pass for card 1's flip to have started; without that, the check after showing
  // would prove nothing.
  for (int i = 0; i < 60; ++i) Frame();
  ASSERT_TRUE(Cards().cards[1]->flags & UI_CARD_FLIP_STARTED);
  FrShow(screen, 0);
  EXPECT_TRUE(Cards().cards[1]->flags & UI_CARD_FLIP_STARTED) << "hiding keeps the cards";
  // Showing, not hiding, clears the started flag, so the flip plays from its beginning each time
  // the screen appears.
  FrShow(screen, 1);
  EXPECT_FALSE(Cards().cards[1]->flags & UI_CARD_FLIP_STARTED);
}

TEST_F(UiPvpPvmChoiceTest, TheGreyFaceIsACopy) {
  // Held here, the PvP face stays in the texture cache from screen to screen.
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_PLAY_TYPE_PVP_FACE, name);
  HGrTexture held = GrTextureLoad(name, 64);
  ASSERT_NE(held, nullptr);
  // Later checks compare with this count, so copies made before the test do not matter.
  const uint32_t copies = GrTexGetCopyCount();
  Open(0x3, 0x3);
  Frame();
  const uint32_t plain = FaceTexel(1);
  // 0 would mean that no texel was read, and the comparisons with `plain` below would then be
  // empty.
  ASSERT_NE(plain, 0u);
  FrDestroy(screen);
  EXPECT_EQ(GrTexGetCopyCount(), copies) << "enabled faces are the loaded textures";

  Open(0x3, 0);
  Frame();
  EXPECT_NE(FaceTexel(1), plain) << "the disabled card is grey";
  EXPECT_EQ(GrTexGetCopyCount(), copies + 1) << "on a copy of its own";
  FrDestroy(screen);

  // The held handle makes this screen use the same cached texture again, so greying done in place
  // would still show here.
  Open(0x3, 0x3);
  Frame();
  EXPECT_EQ(FaceTexel(1), plain) << "the shared texture kept its colours";
  HandleClose(held);
}

}  // namespace
